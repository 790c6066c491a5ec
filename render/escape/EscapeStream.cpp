// The escape record stream as the rendering plug-in receives it ('QPDj', or the content of a hand-over file):
// {u32 0xFFFFFFFE, u32 header length} and the header {u32 version, u32 record count, u32 payload size}; records
// {u32 id, u32 data length, data zero-padded to 4}; the end record {u32 0xFFFFFFFF, u32 0}. The stream is outside
// input (any application may send one, anyone who can write the user's temporary folder may leave a file), so
// its whole structure is checked before anything of it is applied.
#include <cstring>
#include <vector>

#include "framework/features/FeatureLogic.h"
#include "framework/jcl/EscapeStream.h"
#include "framework/util/Log.h"
#include "render/escape/EscapeStream.h"
#include "render/escape/RenderEscape.h"
#include "render/pdev/OemPDEV.h"

namespace Qvrend {

namespace {

using Qvpf::kRecordDeviceOptions;
using Qvpf::kRecordFaxCover;
using Qvpf::kRecordHeaderFooter;
using Qvpf::kRecordJobInfo;
using Qvpf::kRecordJobOwner;
using Qvpf::kRecordMarkingData;
using Qvpf::kRecordMarkingOutputs;
using Qvpf::kRecordMarkingSettings;
using Qvpf::kRecordPescStatus;

// The render escapes the records are handed to.
constexpr ULONG kEscapeSetHeaderFooter = Qvpf::kRkqSetHeaderFooter;
constexpr ULONG kEscapeSetStatus = Qvpf::kRkqSetPescStatus;
constexpr ULONG kEscapeSetJobOwner = Qvpf::kRkqSetJobOwnerInfo;

uint32_t Read32(const BYTE* at)
{
    return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 | static_cast<uint32_t>(at[2]) << 16 |
           static_cast<uint32_t>(at[3]) << 24;
}

}  // namespace

bool WalkEscapeStream(const BYTE* bytes, size_t size, std::vector<EscapeStreamRecord>* records)
{
    if (records) records->clear();
    if (!bytes || size < 16) return false;
    if (Read32(bytes) != Qvpf::kStreamSignature) return false;
    const uint32_t headerLength = Read32(bytes + 4);
    if (headerLength < Qvpf::kStreamHeaderLength || headerLength > size - 8) return false;
    if (Read32(bytes + 8) < Qvpf::kStreamVersion || static_cast<int32_t>(Read32(bytes + 12)) < 0) return false;
    size_t at = 8 + static_cast<size_t>(headerLength);
    // Each record, its padding and the record head after it must lie within the stream; the walk ends at the
    // end record, and a stream that ends before it is damaged.
    for (;;) {
        if (size - at < Qvpf::kStreamRecordHead) return false;
        const uint32_t id = Read32(bytes + at);
        if (id == Qvpf::kStreamEndId) return true;
        const uint32_t length = Read32(bytes + at + 4);
        const size_t padded = (static_cast<size_t>(length) + 3) & ~static_cast<size_t>(3);
        if (padded > size - at - Qvpf::kStreamRecordHead) return false;
        if (records) records->push_back({id, length, bytes + at + Qvpf::kStreamRecordHead});
        at += Qvpf::kStreamRecordHead + padded;
    }
}

int DocumentInfoBase::ParseEscapeStream(Qvpf::IDeviceModelMgr* manager, DWORD size, const BYTE* bytes, SURFOBJ* pso)
{
    std::vector<EscapeStreamRecord> records;
    if (!WalkEscapeStream(bytes, size, &records)) {
        Qvpf::CLog() << "escape stream of " << size << " bytes refused: its header or a record does not fit it, or "
                     << "it has no end record; nothing of it is applied\n";
        return -1;
    }
    bool failed = false;
    for (const EscapeStreamRecord& r : records) {
        bool ok = true;
        switch (r.id) {
        case kRecordJobInfo:
            ok = jobInfo.Deserialize(r.data, r.length);
            if (ok) jobInfoReceived = true;
            break;
        case kRecordDeviceOptions: ok = ApplySettingsBlob(manager, r.length, r.data); break;
        case kRecordFaxCover: ok = jobInfo.faxCoverSheet.Assign(r.length, r.data); break;
        case kRecordHeaderFooter: ok = OnHeaderFooterRecord(pso, r.length, r.data); break;
        case kRecordMarkingSettings: ok = jobInfo.securityMarkingSettings.Assign(r.length, r.data); break;
        case kRecordMarkingData: ok = jobInfo.securityMarkingData.Assign(r.length, r.data); break;
        case kRecordMarkingOutputs:
            // Two values or none: a shorter record cannot give them.
            if (auto* uni = dynamic_cast<DocumentInfoUni*>(this); uni && r.length >= 8) {
                uni->extraValues[0] = Read32(r.data);
                uni->extraValues[1] = Read32(r.data + 4);
            }
            break;
        case kRecordPescStatus:
            statusReceived = true;
            statusEscape = kEscapeSetStatus;
            statusBlob.assign(r.data, r.data + r.length);
            break;
        case kRecordJobOwner:
            ok = static_cast<LONG>(
                     RenderEscape(pso, kEscapeSetJobOwner, r.length, const_cast<BYTE*>(r.data), 0, nullptr)) != -1;
            break;
        default: break;
        }
        if (!ok) {
            // The record's content is not logged: it may hold passwords.
            Qvpf::CLog() << "escape stream: record 0x" << std::hex << r.id << std::dec << " of " << r.length
                         << " bytes could not be applied\n";
            failed = true;
        }
    }
    return failed ? -1 : static_cast<int>(size);
}

bool DocumentInfoBase::ApplySettingsBlob(Qvpf::IDeviceModelMgr* manager, DWORD size, const BYTE* bytes)
{
    // Each pair goes through the manager's own change, which holds a feature the administrator locked to its
    // value and refuses names the model does not know.
    Qvpf::SetFeaturesFromPairs(manager, size, reinterpret_cast<const char*>(bytes));
    if (!jobInfo.deviceOptions.Assign(size, bytes)) return false;
    if (size) storedSettings.assign(reinterpret_cast<const char*>(bytes), size);
    return true;
}

bool DocumentInfoBase::OnHeaderFooterRecord(SURFOBJ*, DWORD, const BYTE*) { return true; }

bool DocumentInfoUni::OnHeaderFooterRecord(SURFOBJ* pso, DWORD size, const BYTE* bytes)
{
    return RenderEscape(pso, kEscapeSetHeaderFooter, size, const_cast<BYTE*>(bytes), 0, nullptr) == 1;
}

}  // namespace Qvrend
