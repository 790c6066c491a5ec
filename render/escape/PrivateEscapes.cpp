#include "render/escape/PrivateEscapes.h"

#include <cstring>
#include <string>

#include "framework/util/Log.h"
#include "render/escape/HandOverFile.h"
#include "render/escape/RenderEscape.h"
#include "render/job/DocumentFlow.h"
#include "render/pdev/OemPDEV.h"
#include "windows.h"

namespace Qvpf {

namespace {

constexpr ULONG kFailed = static_cast<ULONG>(-1);

uint32_t Read32(const void* at)
{
    uint32_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

Qvrend::COemPDEVUni* PlugInPdevOf(SURFOBJ* pso)
{
    auto* devobj = pso ? reinterpret_cast<DEVOBJ*>(pso->dhpdev) : nullptr;
    return devobj ? static_cast<Qvrend::COemPDEVUni*>(devobj->pdevOEM) : nullptr;
}

// The hand-over file being written goes: closed, and deleted since it is incomplete.
void DropHandOverFile(Qvrend::COemPDEVBase* oem, bool remove)
{
    if (!oem->handOverFile) return;
    CloseHandle(oem->handOverFile);
    if (remove) DeleteFileW(oem->handOverPath.c_str());
    oem->handOverFile = nullptr;
    oem->handOverPath.clear();
}

// The whole DEVMODE of the job as one core keeps it: the public part, the core's private part (its size the
// 16-bit word at sizeOffset of that part, 0 when dmDriverExtra is at most `none`), and the plug-in's part (its
// size its first 32-bit word). Either size must fit dmDriverExtra and the bytes the part really has; a part that
// does not fit gives -1. The total size, copied out when the output holds it.
ULONG CopyJobDevmode(DEVOBJ* devobj, Qvrend::COemPDEVBase* oem, size_t sizeOffset, DWORD none, ULONG outSize,
                     void* out)
{
    const DEVMODEW* dm = devobj->pPublicDM;
    if (!dm || dm->dmSize < 2 * 32) return kFailed;
    const BYTE* core = reinterpret_cast<const BYTE*>(dm) + dm->dmSize;
    const DWORD extra = dm->dmDriverExtra;
    DWORD coreSize = 0;
    if (extra > none) {
        WORD word;
        std::memcpy(&word, core + sizeOffset, sizeof word);
        coreSize = word;
    }
    if (coreSize > extra) return kFailed;
    // The plug-in's part: the PDEV's copy, or the core's, which lies within the DEVMODE's private bytes.
    const BYTE* plugIn = oem->GetOemDevmode();
    size_t plugInHas = oem->GetOemDevmodeSize();
    if (!plugIn) {
        plugIn = static_cast<const BYTE*>(devobj->pOEMDM);
        const BYTE* end = core + extra;
        plugInHas = plugIn && plugIn >= core && plugIn < end ? static_cast<size_t>(end - plugIn) : 0;
    }
    if (!plugIn || plugInHas < 4) return kFailed;
    const DWORD plugInSize = Read32(plugIn);
    if (plugInSize > plugInHas || plugInSize > extra - coreSize) return kFailed;
    const ULONG total = dm->dmSize + coreSize + plugInSize;
    if (out && outSize >= total) {
        BYTE* to = static_cast<BYTE*>(out);
        std::memcpy(to, dm, dm->dmSize);
        std::memcpy(to + dm->dmSize, core, coreSize);
        std::memcpy(to + dm->dmSize + coreSize, plugIn, plugInSize);
    }
    return total;
}

}  // namespace

ULONG CEscapeBase::Dispatch(SURFOBJ* pso, ULONG escape, ULONG inSize, PVOID in, ULONG outSize, PVOID out)
{
    if (!pso || !pso->dhpdev || !PlugInPdevOf(pso)) return 0;
    switch (escape) {
    case kEscapeQuerySupport: return QuerySupport(in, inSize);
    case kEscapeJobInfo: return OnJobInfo(pso, escape, inSize, in, outSize, out);
    case kEscapeStreamData: return OnStreamData(pso, escape, inSize, in, outSize, out);
    case kEscapeSetJobAnnounced: return OnSetJobAnnounced(pso, escape, inSize, in, outSize, out);
    case kEscapeQuery: return OnQuery(pso, escape, inSize, in, outSize, out);
    case kEscapeOpenJobInfoFile: return OnOpenJobInfoFile(pso, escape, inSize, in, outSize, out);
    case kEscapeReserved: return OnReserved(pso, escape, inSize, in, outSize, out);
    default: return 0;
    }
}

ULONG CEscapeBase::QuerySupport(PVOID in, ULONG inSize)
{
    // The code asked for is a 32-bit word: a shorter input asks for nothing this class knows.
    if (!in || inSize < 4) return 0;
    static const ULONG kList[] = {kEscapeJobInfo,         kEscapeStreamData,      kEscapeQuery,
                                  kEscapeSetJobAnnounced, kEscapeOpenJobInfoFile, 0};
    return IsCodeInList(Read32(in), kList) ? 1 : 0;
}

bool CEscapeBase::IsCodeInList(ULONG code, const ULONG* list)
{
    for (; list && *list; ++list)
        if (*list == code) return true;
    return false;
}

ULONG CEscapeBase::OnJobInfo(SURFOBJ* pso, ULONG, ULONG inSize, PVOID in, ULONG, PVOID)
{
    Qvrend::DocumentInfoBase* info = PlugInPdevOf(pso)->GetDocumentInfo();
    // The blob after the tag is read with the bytes the input really has.
    if (info && in && inSize >= 4 && Read32(in) == kJobInfoTag)
        if (info->jobInfo.Deserialize(static_cast<const BYTE*>(in) + 4, inSize - 4)) info->jobInfoReceived = true;
    return 1;
}

ULONG CEscapeBase::OnStreamData(SURFOBJ* pso, ULONG, ULONG inSize, PVOID in, ULONG outSize, PVOID out)
{
    Qvrend::COemPDEVUni* oem = PlugInPdevOf(pso);
    if (oem->jobSuppressed == 1 && oem->handOverFile) {
        DWORD written = 0;
        const bool whole = (inSize == 0 || (in && WriteFile(oem->handOverFile, in, inSize, &written, nullptr))) &&
                           written == inSize;
        // A short file would be read as a damaged stream by the later job: it goes.
        DropHandOverFile(oem, !whole);
        if (!whole) CLog() << "hand-over file: " << written << " of " << inSize << " bytes written; it is deleted\n";
        return whole ? 1 : kFailed;
    }
    Qvrend::DocumentInfoBase* info = oem->GetDocumentInfo();
    if (!info) return 1;
    if (info->ParseEscapeStream(oem->GetDataManager(), inSize, static_cast<const BYTE*>(in), pso) !=
        static_cast<int>(inSize))
        return kFailed;
    if (info->statusReceived) {
        const ULONG status = Qvrend::RenderEscape(pso, info->statusEscape,
                                                  static_cast<ULONG>(info->statusBlob.size()),
                                                  info->statusBlob.data(), outSize, out);
        if (status == kFailed) return kFailed;
    }
    return 1;
}

ULONG CEscapeBase::OnQuery(SURFOBJ* pso, ULONG, ULONG inSize, PVOID in, ULONG outSize, PVOID out)
{
    if (!in || inSize != 8) return kFailed;
    Qvrend::COemPDEVUni* oem = PlugInPdevOf(pso);
    const uint32_t subCode = Read32(in);
    switch (subCode) {
    case kQueryAnnounced:
    case kQueryStarted: {
        if (!out || outSize != 8) return kFailed;
        const uint32_t state = oem->jobState;
        uint32_t answer = 0;
        if (subCode == kQueryAnnounced) answer = state == Qvrend::kJobStateAnnounced ? 2 : 0;
        else
            answer = state == Qvrend::kJobStateStartedAnnounced || state == Qvrend::kJobStateStartedUnannounced ? 1
                                                                                                                : 0;
        std::memcpy(out, &answer, sizeof answer);
        return 8;
    }
    case kQueryDevmodeUni:
    case kQueryDevmodePs: {
        auto* devobj = reinterpret_cast<DEVOBJ*>(pso->dhpdev);
        return subCode == kQueryDevmodeUni ? CopyJobDevmode(devobj, oem, 8, 10, outSize, out)
                                           : CopyJobDevmode(devobj, oem, 114, 116, outSize, out);
    }
    case kQueryStoredSettings: {
        Qvrend::DocumentInfoBase* info = oem->GetDocumentInfo();
        if (!info) return kFailed;
        const std::vector<BYTE>& stored = info->jobInfo.deviceOptions.bytes;
        if (out && outSize >= stored.size() && !stored.empty()) std::memcpy(out, stored.data(), stored.size());
        return static_cast<ULONG>(stored.size());
    }
    default: return kFailed;
    }
}

ULONG CEscapeBase::OnSetJobAnnounced(SURFOBJ* pso, ULONG, ULONG inSize, PVOID in, ULONG, PVOID)
{
    if (!in || inSize < 8 || Read32(in) != 1) return kFailed;
    PlugInPdevOf(pso)->jobState = Qvrend::kJobStateAnnounced;
    return 1;
}

ULONG CEscapeBase::OnOpenJobInfoFile(SURFOBJ* pso, ULONG, ULONG inSize, PVOID in, ULONG, PVOID)
{
    Qvrend::COemPDEVUni* oem = PlugInPdevOf(pso);
    if (oem->jobSuppressed != 1 || !in || inSize == 0) return 1;
    // The name must end within the input and be a hand-over file name, with no folder: the file can only be
    // one of the user's own hand-over files.
    const size_t units = inSize / sizeof(char16_t);
    std::u16string given(units, u'\0');
    std::memcpy(given.data(), in, units * sizeof(char16_t));
    const size_t end = given.find(u'\0');
    if (end == std::u16string::npos || !IsJobInfoFileName(std::u16string_view(given).substr(0, end))) {
        CLog() << "'QPDn' refused: the input is no terminated hand-over file name\n";
        return kFailed;
    }
    const std::u16string folder = JobInfoFolder();
    if (folder.empty()) {
        CLog() << "'QPDn' refused: the user's temporary folder cannot be had\n";
        return kFailed;
    }
    DropHandOverFile(oem, true);
    const std::u16string path = folder + given.substr(0, end);
    // Created anew and never through a link: an existing file, whoever made it, is not written into.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                              FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        CLog() << "'QPDn' refused: the hand-over file cannot be created (error " << GetLastError() << ")\n";
        return kFailed;
    }
    oem->handOverFile = file;
    oem->handOverPath = path;
    return 1;
}

ULONG CEscapeBase::OnReserved(SURFOBJ*, ULONG, ULONG, PVOID, ULONG, PVOID) { return 0; }

}  // namespace Qvpf
