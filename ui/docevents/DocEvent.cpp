/*
 * Answers the print system's document events for one printer, from DC creation to the end of the
 * job, by handing each one to its handler. The handlers share one copy of the job's DEVMODE, a
 * pointer to the plug-in's block inside it, and a device model that is given both. A newer DEVMODE
 * is fetched from the rendering side through escapes, and AttachSettings then points the model at
 * the new copy. STARTDOC resets the job's flags, and STARTDOCPOST fills the job record and sends
 * the job data. A DC reset during a document is only noted and is carried out at the next ENDPAGE.
 */
#include "ui/docevents/DocEvent.h"

#include <cstring>
#include <limits>

#include "framework/description/DXDSingleton.h"
#include "framework/features/FeatureLogic.h"
#include "framework/features/HostHelpers.h"
#include "framework/settings/SettingsStore.h"
#include "framework/settings/SwbInfo.h"
#include "framework/util/Log.h"
#include "ui/docevents/DocPropFile.h"
#include "win/printcore.h"
#include "windows.h"

namespace Qvui {

namespace {

// Copies the bytes instead of casting the pointer, because the values read here lie in byte
// buffers that need not be aligned for a 32-bit read.
uint32_t Read32(const void* at)
{
    uint32_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

// Whether a 'QPDm' 5 list is pairs ended by one more NUL: its last two bytes within the size are NULs.
bool IsTerminatedPairList(const std::vector<BYTE>& list)
{
    return list.size() >= 2 && list[list.size() - 1] == 0 && list[list.size() - 2] == 0;
}

}  // namespace

// Kind 1 selects PostScript, and every other value is treated as Unidrv, both for the settings
// store and for the core helper interface.
CDocEvent::CDocEvent(HANDLE printer, int kind) : printer_(printer), kind_(kind) {}

CDocEvent::~CDocEvent() { CloseEscapeSession(escapeSession_); }

// Goes through the DC of the event under way, so it depends on OnDocumentEvent having stored that
// DC first.
int CDocEvent::Escape(uint32_t escape, uint32_t inSize, const void* in, uint32_t outSize, void* out)
{
    return DocEventDc().Escape(hdc_, escape, inSize, in, outSize, out);
}

bool CDocEvent::ReadOption(const char* feature, std::string* option)
{
    return SUCCEEDED(deviceModel_.GetOption(std::string(feature), option));
}

bool CDocEvent::ReadNumber(const char* feature, int* value)
{
    return SUCCEEDED(deviceModel_.GetOption(std::string(feature), value));
}

int CDocEvent::OnDocumentEvent(int event, HDC dc, ULONG inSize, void* in, ULONG outSize, void* out,
                               IUnknown* coreHelper)
{
    hdc_ = dc;
    // Only a change of the helper pointer attaches here. Handlers that replace the DEVMODE copy
    // call AttachSettings themselves.
    if (coreHelper != coreHelper_) {
        coreHelper_ = coreHelper;
        AttachSettings();
    }
    switch (event) {
    case kEventCreateDcPre: return OnCreateDCPre(inSize, in, outSize, out);
    case kEventCreateDcPost: return OnCreateDCPost(inSize, in, outSize, out);
    case kEventResetDcPre: return OnResetDCPre(inSize, in, outSize, out);
    case kEventResetDcPost: return OnResetDCPost(inSize, in, outSize, out);
    case kEventStartDoc: return OnStartDoc(inSize, in, outSize, out);
    case kEventStartPage: return OnStartPage(inSize, in, outSize, out);
    case kEventEndPage: return OnEndPage(inSize, in, outSize, out);
    case kEventEndDoc: return OnEndDoc(inSize, in, outSize, out);
    case kEventAbortDoc: return OnAbortDoc(inSize, in, outSize, out);
    case kEventDeleteDc: return OnDeleteDC(inSize, in, outSize, out);
    case kEventEscape: return OnEscape(inSize, in, outSize, out);
    case kEventEndDocPost: return OnEndDocPost(inSize, in, outSize, out);
    case kEventStartDocPost: return OnStartDocPost(inSize, in, outSize, out);
    default: return kEventUnsupported;
    }
}

// Called repeatedly: the description and the store are set up once, while the helper and the
// DEVMODE pointers are handed over on each call, since a newly taken DEVMODE lies at another
// address.
int CDocEvent::AttachSettings()
{
    if (!settingsAttached_) {
        if (!description_) {
            try {
                // An exception while the description is sought leaves it null. The events still
                // run, but the model gets no settings store.
                description_ = Qvpf::CDXDSingleton::GetInstance()->GetDescription(printer_);
            } catch (const std::exception&) {
                description_ = nullptr;
            }
        }
        deviceModel_.SetDeviceDescription(description_);
        deviceModel_.SetPrinter(printer_);
    }
    // The store reads the description's own settings (those of the plug-in's DEVMODE block and the printer
    // data); it goes to the model that the first Initialize makes.
    if (!storeGiven_ && description_) {
        deviceModel_.SetSettingsStore(
            std::make_unique<Qvpf::CPrinterDriverSettingsStore>(description_, printer_, nullptr,
                                                                kind_ == 1 ? Qvpf::CoreKind::PostScript
                                                                           : Qvpf::CoreKind::Unidrv));
        // The model has taken ownership of the store, so a later call must not make a second one.
        storeGiven_ = true;
    }
    if (coreHelper_) {
        // The helper of the event is the core's own; the model keeps it without a reference of its own.
        if (kind_ == 1) {
            IPrintCoreHelperPS* ps = nullptr;
            if (SUCCEEDED(coreHelper_->QueryInterface(IID_IPrintCoreHelperPS, reinterpret_cast<void**>(&ps))) && ps) {
                deviceModel_.SetCoreHelperPS(ps);
                // Gives back the reference that QueryInterface added.
                ps->Release();
            }
        } else {
            IPrintCoreHelperUni* uni = nullptr;
            if (SUCCEEDED(coreHelper_->QueryInterface(IID_IPrintCoreHelperUni, reinterpret_cast<void**>(&uni))) &&
                uni) {
                deviceModel_.SetCoreHelperUni(uni);
                uni->Release();
            }
        }
    }
    if (!devmodeCopy_.empty()) deviceModel_.SetPublicDevmode(Devmode());
    if (oemDevmode_) deviceModel_.SetOEMDevmode(oemDevmode_);
    HRESULT hr = S_OK;
    // The model is initialised only once both the public part and the plug-in's block are known.
    // Settings already loaded are not read again by a later attach.
    if (!devmodeCopy_.empty() && oemDevmode_) {
        hr = deviceModel_.Initialize(1);
        if (SUCCEEDED(hr) && !deviceModel_.IsSettingsLoaded()) {
            deviceModel_.LoadSettings(printer_, 4, /*markLoaded=*/true, /*force=*/false);
            if (Qvpf::CSwbInfo* swb = deviceModel_.GetSwbInfo()) swb->Load(printer_, 4);
        }
    }
    settingsAttached_ = true;
    return FAILED(hr) ? kEventFailure : kEventSuccess;
}

// Replaces the job's DEVMODE copy and returns the bytes taken, or 0 when the input is refused,
// which leaves the old copy and block pointer as they were. With keepPrivate, an old private part
// whose block was located outlives the new one if both have the same size.
size_t CDocEvent::TakeDevmode(const DEVMODEW* devmode, bool keepPrivate, size_t available)
{
    // Both size fields must be readable before they are used. dmDriverExtra lies after dmSize, so
    // one check covers the two.
    if (!devmode || available < offsetof(DEVMODEW, dmDriverExtra) + sizeof(WORD)) return 0;
    // A DEVMODE comes from an application or the rendering side: its sizes must be those of a DEVMODE and fit
    // what was handed over.
    const WORD publicSize = devmode->dmSize;
    const size_t total = size_t{publicSize} + devmode->dmDriverExtra;
    if (publicSize < kSmallestPublicDevmode || publicSize > kLargestPublicDevmode || total > available) return 0;
    std::vector<BYTE> copy(reinterpret_cast<const BYTE*>(devmode), reinterpret_cast<const BYTE*>(devmode) + total);
    // Where the plug-in's block lay in the old copy: it moves to the same place in the new one when the private
    // parts are the same, and is never left pointing into the released copy.
    std::ptrdiff_t keptAt = -1;
    if (!devmodeCopy_.empty()) {
        const auto* old = reinterpret_cast<const DEVMODEW*>(devmodeCopy_.data());
        if (oemDevmode_ && keepPrivate) {
            if (old->dmDriverExtra == devmode->dmDriverExtra) {
                // The equal dmDriverExtra makes this copy fit both buffers, even where the public
                // sizes differ.
                std::memcpy(copy.data() + publicSize, devmodeCopy_.data() + old->dmSize, old->dmDriverExtra);
                const std::ptrdiff_t privateAt = oemDevmode_ - (devmodeCopy_.data() + old->dmSize);
                // The offset counts from the private part, not from the start of the DEVMODE. With
                // a block 100 bytes into the private part, an old dmSize of 220 and a new one of
                // 188, the pointer moves from offset 320 to 288.
                if (privateAt >= 0 && privateAt < old->dmDriverExtra) keptAt = publicSize + privateAt;
            }
            // Cleared also when the private sizes differ, so that the block is then looked for
            // afresh in the new copy.
            keepPrivate = false;
        }
    }
    // The old buffer is released here. Its private bytes and the block's offset had to be taken
    // before this.
    devmodeCopy_ = std::move(copy);
    if (keptAt >= 0) {
        oemDevmode_ = devmodeCopy_.data() + keptAt;
        return total;
    }
    // Still set only if there was no old copy or no block had been located in it. The new private
    // bytes stay as they arrived.
    if (keepPrivate) {
        // Only a first copy keeps its block unlocated: there is no old pointer to move.
        if (oemDevmode_) oemDevmode_ = nullptr;
        return total;
    }
    oemDevmode_ = nullptr;
    // Private bytes no longer than the core's own part cannot hold a plug-in block, and the
    // pointer then stays null.
    if (devmode->dmDriverExtra > GetCorePrivateSize(Devmode())) LocateOEMDevmode();
    return total;
}

// Asks twice: first without a buffer to learn the size, then with one of that size. The caller's
// block is untouched unless both answers agree.
bool CDocEvent::FetchQuery(uint32_t subCode, uint32_t smallest, std::vector<BYTE>* block)
{
    const uint32_t query[2] = {subCode, 0};
    const int size = Escape(Qvpf::kEscapeQuery, sizeof query, query, 0, nullptr);
    // The sign is tested first, since a negative answer would turn into a huge number in the
    // casts.
    if (size <= 0 || static_cast<uint32_t>(size) < smallest || static_cast<uint32_t>(size) > kLargestFetchedBlock)
        return false;
    std::vector<BYTE> data(static_cast<size_t>(size), 0);
    if (Escape(Qvpf::kEscapeQuery, sizeof query, query, static_cast<uint32_t>(size), data.data()) != size)
        return false;
    *block = std::move(data);
    return true;
}

void CDocEvent::FetchRenderDevmode(bool keepPrivate)
{
    std::vector<BYTE> block;
    if (!FetchQuery(GetDevmodeQueryCode(), kSmallestFetchedDevmode, &block)) return;
    // Taken only when the DEVMODE is exactly what was answered.
    const auto* devmode = reinterpret_cast<const DEVMODEW*>(block.data());
    // A DEVMODE with sizes 220 and 1000 must come as exactly 1220 bytes. With any other length the
    // present copy stays.
    if (size_t{devmode->dmSize} + devmode->dmDriverExtra != block.size()) return;
    TakeDevmode(devmode, keepPrivate, block.size());
}

void CDocEvent::ApplyStoredSettingsBlob()
{
    // Makes up for the fetch and attach when no earlier event has marked the document active, so
    // that the pairs are applied over the job's own settings.
    if (!docActive_) {
        FetchRenderDevmode(false);
        AttachSettings();
        docActive_ = true;
    }
    if (storedBlobApplied_) return;
    std::vector<BYTE> list;
    if (FetchQuery(Qvpf::kQueryStoredSettings, 1, &list) && IsTerminatedPairList(list))
        Qvpf::SetFeaturesFromPairs(&deviceModel_, static_cast<DWORD>(list.size()),
                                   reinterpret_cast<const char*>(list.data()));
    // Set even when the query failed or the list was malformed: there is one attempt per job, and
    // OnStartDoc allows the next.
    storedBlobApplied_ = true;
}

bool CDocEvent::IsProxyHost()
{
    // 0 means not asked yet, 1 no and 2 yes. The answer cannot change within a process, so it is
    // asked for once.
    if (proxyHostState_ == 0) proxyHostState_ = Qvpf::IsSplwow64Process() ? 2 : 1;
    return proxyHostState_ == 2;
}

void CDocEvent::LocateAfterCorePart(DWORD corePrivate)
{
    oemDevmode_ = nullptr;
    const DEVMODEW* devmode = Devmode();
    if (!devmode) return;
    // The first comparison keeps the unsigned subtraction from wrapping. With 100 private bytes
    // and a core part of 96, only 4 remain and no block is looked for.
    const DWORD extra = devmode->dmDriverExtra;
    // The block's header (its size and its signature) must lie within the private bytes after the core's part.
    if (corePrivate > extra || extra - corePrivate < 8) return;
    BYTE* block = devmodeCopy_.data() + devmode->dmSize + corePrivate;
    if (Read32(block + 4) == 0x51565046) oemDevmode_ = block;  // 'QVPF'
}

int CDocEvent::OnCreateDCPre(ULONG inSize, void* in, ULONG, void*)
{
    if (!in || inSize < sizeof(DocEventCreateDcPre)) return kEventSuccess;
    const auto* pre = static_cast<const DocEventCreateDcPre*>(in);
    // Private bytes are kept as they came, so a first copy leaves the block unlocated until a
    // later fetch that does not keep them.
    if (pre->devmode && pre->devmode->dmDriverExtra > 0)
        TakeDevmode(pre->devmode, true, std::numeric_limits<size_t>::max());
    return kEventSuccess;
}

int CDocEvent::OnCreateDCPost(ULONG, void*, ULONG, void*) { return kEventSuccess; }
int CDocEvent::OnResetDCPre(ULONG, void*, ULONG, void*) { return kEventUnsupported; }

int CDocEvent::OnResetDCPost(ULONG, void*, ULONG, void*)
{
    if (docActive_) {
        // The fetch waits for OnEndPage.
        resetPending_ = true;
    } else {
        const uint32_t query[2] = {Qvpf::kQueryStarted, 0};
        // Starts as zeros, so an escape that writes nothing reads as a job not started.
        uint32_t answer[2] = {0, 0};
        Escape(Qvpf::kEscapeQuery, sizeof query, query, sizeof answer, answer);
        if (answer[0] == 1) {
            docActive_ = true;
            renderState_ = 3;
            // Once the job has started, the rendering side's private part replaces the present
            // one. Before that, the located private part is preferred.
            FetchRenderDevmode(false);
        } else {
            FetchRenderDevmode(true);
        }
        AttachSettings();
    }
    // Set only by an OnStartDocPost that has sent its job data or had none to send, so an earlier
    // reset sends nothing.
    if (!jobPrepared_) return kEventSuccess;
    int result = kEventSuccess;
    if (renderState_ == 3 && !IsProxyHost()) {
        int jobType = 0;
        // An unreadable job type fails the event here, while the two STARTDOC handlers treat it as
        // 0.
        if (!ReadNumber("DocEventCreateJobType", &jobType)) result = kEventFailure;
        else if (jobType == 0 && SendJobData() == kEventFailure) return kEventFailure;
    }
    return result;
}

int CDocEvent::OnStartDoc(ULONG, void*, ULONG, void*)
{
    jobPrepared_ = false;
    storedBlobApplied_ = false;
    docActive_ = true;
    resetPending_ = false;
    CDocPropFile(printer_).CleanUp();
    const uint32_t announce[2] = {1, 0};
    Escape(Qvpf::kEscapeSetJobAnnounced, sizeof announce, announce, 0, nullptr);
    renderState_ = 1;
    FetchRenderDevmode(false);
    int result = AttachSettings();
    // Done after the attach, so that the record and the UTF-8 choice work from the job's settings.
    jobRecord_.SetManager(&deviceModel_);
    jobRecord_.SetUtf8(Qvpf::IsPjlUtf8EnabledForModel(&deviceModel_));
    int jobType = 0;
    if (!ReadNumber("DocEventCreateJobType", &jobType) || jobType == 0) {
        StoreJobType();
        result = RunPrintTimeDialogs();
        if (result == kEventSuccess) result = CheckPrintTimeSettings();
    }
    return result;
}

int CDocEvent::OnStartDocPost(ULONG inSize, void* in, ULONG, void*)
{
    const uint32_t query[2] = {Qvpf::kQueryAnnounced, 0};
    uint32_t answer[2] = {0, 0};
    Escape(Qvpf::kEscapeQuery, sizeof query, query, sizeof answer, answer);
    // State 3 is the one in which OnResetDCPost may send the job data again.
    renderState_ = answer[0] == 2 ? 3 : 2;
    if (in && inSize >= 4) jobId_ = static_cast<int>(Read32(in));
    int jobType = 0;
    if (!ReadNumber("DocEventCreateJobType", &jobType) || jobType == 0) {
        if (!ConfirmSharedFormRegistration()) return kEventFailure;
        // The record must be filled before SendJobData.
        FillJobRecordAtStartDocPost(jobId_);
        NotifyPageWarden();
        if (SendJobData() == kEventFailure) return kEventFailure;
        std::string browser;
        if (ReadOption("LaunchWebBrowser", &browser) && browser == "On") OpenAccountingWebPage();
    }
    jobPrepared_ = true;
    std::string names;
    if (ReadOption("pfsst_RQ4520", &names) && names == "On" &&
        (!IsJobStringSettingValid("WBTOName") || !IsJobStringSettingValid("RMKDName")))
        return kEventFailure;
    return kEventSuccess;
}

int CDocEvent::OnStartPage(ULONG, void*, ULONG, void*) { return kEventUnsupported; }

int CDocEvent::OnEndPage(ULONG, void*, ULONG, void*)
{
    if (resetPending_) {
        // The attach has to follow the fetch, which may have moved the DEVMODE.
        FetchRenderDevmode(false);
        AttachSettings();
        resetPending_ = false;
    }
    return kEventSuccess;
}

int CDocEvent::OnEscape(ULONG inSize, void* in, ULONG, void*)
{
    if (!in || inSize < sizeof(DocEventEscape)) return kEventUnsupported;
    const auto* escape = static_cast<const DocEventEscape*>(in);
    // The first escape that opens a session is handed to OpenEscapeSession. Later ones go to that
    // session, which lives until the destructor closes it. If none opens, the next escape tries
    // again.
    if (escapeSession_)
        return escapeSession_->HandleRequest(coreHelper_, escape->escape, escape->input, kind_ == 1)
                   ? kEventSuccess
                   : kEventUnsupported;
    escapeSession_ = OpenEscapeSession(printer_, coreHelper_, escape->escape, escape->input);
    return escapeSession_ ? kEventSuccess : kEventUnsupported;
}

int CDocEvent::OnAbortDoc(ULONG, void*, ULONG, void*) { return kEventUnsupported; }
int CDocEvent::OnEndDoc(ULONG, void*, ULONG, void*) { return kEventUnsupported; }
int CDocEvent::OnEndDocPost(ULONG, void*, ULONG, void*) { return kEventUnsupported; }
int CDocEvent::OnDeleteDC(ULONG, void*, ULONG, void*) { return kEventUnsupported; }

// The print-time prompts, checks and the completion of the job record at STARTDOCPOST come with the
// print-time prompts; until then the job goes on, with the record the printer and the spooler's job give.
int CDocEvent::RunPrintTimeDialogs() { return kEventSuccess; }
void CDocEvent::StoreJobType() {}
int CDocEvent::CheckPrintTimeSettings() { return kEventSuccess; }
bool CDocEvent::ConfirmSharedFormRegistration() { return true; }

void CDocEvent::FillJobRecordAtStartDocPost(int jobId)
{
    jobRecord_.FillForPrintJob(printer_);
    // Spooler job ids are positive, so without one the record keeps only what the printer gives.
    if (jobId > 0) jobRecord_.FillFromSpoolerJob(printer_, static_cast<DWORD>(jobId));
}

void CDocEvent::NotifyPageWarden() {}
void CDocEvent::OpenAccountingWebPage() {}
bool CDocEvent::IsJobStringSettingValid(const char*) { return true; }

}  // namespace Qvui
