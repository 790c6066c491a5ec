/*
 * Creates, resets and ends the printer DC's plug-in PDEV together with the render record it owns.
 * The bodies of EnablePDEV, GetSurfaceSize, ResetPDEV and DisablePDEV work on the COemPDEVUni and
 * its settings manager, and call the Render functions, which work on the RenderPdev. Settings flow
 * from the DEVOBJ's DEVMODEs through MakePdev into the manager, from there into the record, and at
 * last into GDIINFO and DEVINFO. A surface-size call may leave its PDEV behind for an EnablePDEV
 * with the same input. A reset moves the job from the old record to the new one and marks both, so
 * that ending the old record does not close the job's output. The call trace and the font hooks
 * are process-wide and may change between calls.
 */
#include "render/pdev/PdevLifecycle.h"

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "framework/ddm/DeviceModelMgrDdm.h"
#include "framework/description/DXDSingleton.h"
#include "framework/features/FeatureLogic.h"
#include "framework/settings/ModifyDevmode.h"
#include "framework/settings/OemDevmode.h"
#include "framework/settings/SettingsStore.h"
#include "framework/swb/SwbHandler.h"
#include "framework/util/Log.h"
#include "render/description/DescriptionData.h"
#include "render/description/DescriptionReader.h"
#include "render/driverfiles/DriverFiles.h"
#include "render/escape/DirectPng.h"
#include "render/items/DdmItems.h"
#include "render/job/DocumentFlow.h"
#include "render/job/JobOptions.h"
#include "render/job/PageSetup.h"
#include "render/output/JobSettingAccessors.h"
#include "render/paper/HLPaperUtility.h"
#include "render/paper/PaperRecords.h"
#include "render/pdev/EscapeOverrides.h"
#include "render/pdev/OemPDEV.h"
#include "render/pdev/RenderPdev.h"
#include "render/support/FailureLog.h"
#include "render/support/HostProcess.h"
#include "render/support/IndexedLocks.h"
#include "render/support/ModuleFiles.h"
#include "windows.h"

namespace Qvrend {

namespace {

// Setting items of the PDEV's set-up.
constexpr DdmId kItemScale = 11;
constexpr DdmId kItemCopies = 12;
constexpr DdmId kItemColorKind = 15;
constexpr DdmId kItemResolution = 20;
constexpr DdmId kItemHalftoneFormat = 270;
constexpr DdmId kItemNoDeviceFonts = 292;
constexpr DdmId kItemFullColor = 464;
constexpr DdmId kItemNoJournal = 1333;
constexpr DdmId kItemOverlayMode = 1343;

// Bit of setting item 6: the scale of setting item 11 applies.
constexpr uint32_t kFlagScale = 0x10;
// What a scale or a resolution of 0 counts as: they divide.
constexpr uint32_t kDefaultScale = 100;
constexpr uint32_t kDefaultResolution = 600;
// Setting item 15: a colour device.
constexpr uint32_t kColorKindColor = 2;
// The device mode of a direct-fax model (GetRenderDeviceMode).
constexpr uint32_t kDeviceModeDirectFax = 2;
// A DEVMODE that holds dmTTOption and dmICMMethod.
constexpr WORD kDevmodeSizeWithIcm = 220;

constexpr char kMetafileSpool[] = "MetafileSpool";
constexpr char kSealweave[] = "Sealweave";

// The halftone pattern size by resolution: the first row whose resolution the device reaches.
struct HalftoneRow {
    uint32_t resolution;
    ULONG patternSize;
};
// The rows must stay in falling order and end with resolution 0, because FillGdiInfo stops at the
// first row the device reaches. A 600 dpi device passes over 2400 to 900, stops at 400 and gets a
// pattern size of 7. Without the last row a device below 180 dpi would get 0.
constexpr HalftoneRow kHalftoneRows[] = {
    {2400, 15}, {1800, 13}, {1200, 11}, {900, 9}, {400, 7}, {180, 5}, {0, 3},
};

// The fixed colour information of the device, in 1/10000.
constexpr COLORINFO kDeviceColors = {
    {6380, 3350, 0},
    {2345, 6075, 0},
    {1410, 932, 0},
    {2000, 2450, 0},
    {5210, 2100, 0},
    {4750, 5100, 0},
    {3127, 3290, 0},
    12500,
    12500,
    12500,
    585,
    120,
    0,
    0,
    0,
    10000,
};

constexpr ULONG kGdiVersion = 0x400;
constexpr ULONG kTextCaps = 0x19F7;
constexpr FLONG kGraphicsCaps = GCAPS_BEZIERS | GCAPS_GEOMETRICWIDE | GCAPS_ALTERNATEFILL | GCAPS_WINDINGFILL |
                                GCAPS_HALFTONE | GCAPS_OPAQUERECT;
constexpr ULONG kDitherFormat = 5;  // BMF_24BPP

// One pointer can be swapped atomically, but the hooks are several pointers that must be seen as
// one set, so they need the lock.
std::atomic<IPdevCallTrace*> g_trace{nullptr};
std::mutex g_hooksLock;
DeviceFontHooks g_fontHooks;

DeviceFontHooks FontHooks()
{
    // The set is copied under the lock and called after the lock is released, so a hook may itself
    // call SetDeviceFontHooks without a deadlock.
    std::lock_guard<std::mutex> lock(g_hooksLock);
    return g_fontHooks;
}

// v (tenths of a millimetre) in dots at resolution r, rounded at half a dot the way the device rounds.
LONG TenthsToDots(LONG v, uint32_t r)
{
    // The 64-bit product keeps large lengths from overflowing. An inch is 254 tenths of a
    // millimetre, so 2970 at 600 dpi is 1782000 / 254 = 7015, remainder 190; 1900 / 254 = 7 is at
    // least 5, which rounds up to 7016. A negative v has a negative remainder and is cut towards
    // zero.
    const int64_t product = int64_t{v} * r;
    int64_t q = product / 254;
    if ((product % 254) * 10 / 254 >= 5) ++q;
    return static_cast<LONG>(q);
}

// v (tenths of a millimetre) in millimetres at scale s (percent), rounded the same way.
ULONG TenthsToMillimetres(LONG v, uint32_t s)
{
    // v / 10 millimetres divided by s / 100 is v * 10 / s. With v = 2970, a scale of 100 gives
    // 297, and 141 gives 210 with remainder 90, rounded up to 211. s must not be 0, which Scale
    // sees to.
    const int64_t product = int64_t{v} * 10;
    int64_t q = product / s;
    if ((product % s) * 10 / s >= 5) ++q;
    return static_cast<ULONG>(q);
}

uint32_t Resolution(RenderPdev* record)
{
    // The default is chosen after the mask, so a value whose low 16 bits are 0 also counts as 600.
    // Callers may divide by the result.
    const uint32_t r = GetSettingNumber(record, kItemResolution, 0, 0) & 0xFFFF;
    return r ? r : kDefaultResolution;
}

uint32_t Scale(RenderPdev* record)
{
    // Without the flag the stored scale is not read at all, so a value left over in item 11 has no
    // effect. A stored 0 becomes 100, since TenthsToMillimetres divides by the result.
    if (!(GetSettingFlags(record) & kFlagScale)) return kDefaultScale;
    const uint32_t s = GetSettingNumber(record, kItemScale, 0, 0) & 0xFFFF;
    return s ? s : kDefaultScale;
}

void TraceEnter(const char* call)
{
    if (IPdevCallTrace* t = GetPdevCallTrace()) t->Enter(call);
}

void TraceLeave(const char* line, const char* call)
{
    // The pointer is loaded once, so both calls go to the same trace object even when another
    // thread replaces it in between.
    if (IPdevCallTrace* t = GetPdevCallTrace()) {
        t->Leave(line);
        t->Elapsed(call);
    }
}

void TraceDump(uint32_t category, const char* title, RenderPdev* record)
{
    if (IPdevCallTrace* t = GetPdevCallTrace()) t->DumpSettings(category, title, record);
}

// The debug log's lines around an EnablePDEV or a surface-size run.
void LogPdevCall(const char* line, const DEVMODEW* devmode, Qvpf::IDeviceModelMgr* manager)
{
    // The flag word is tested before a CLog is made, so a switched-off log writes nothing. The
    // private settings need a second flag and a manager; the public DEVMODE's parts have their own
    // flags in DumpDevmodeToLog.
    const uint32_t flags = Qvpf::GetLogFlagWord();
    if (!(flags & Qvpf::kLogRenderEnablePdev)) return;
    Qvpf::CLog log;
    log << line << "\n";
    DumpDevmodeToLog(log, devmode);
    if ((flags & Qvpf::kLogPrivateSettings) && manager) Qvpf::DumpPrivateDevmode(log, manager);
}

// A plug-in PDEV over the DEVOBJ's printer and DEVMODEs with its data manager loaded with the PDEV's settings
// (kind 4); null when the PDEV, its description or its manager cannot be had.
// The public DEVMODE's bytes, its private ones included.
std::vector<BYTE> PublicDevmodeBytes(const DEVMODEW* devmode)
{
    if (!devmode) return {};
    const auto* bytes = reinterpret_cast<const BYTE*>(devmode);
    // The private bytes follow the public part directly, so the copy runs over dmSize +
    // dmDriverExtra bytes: 220 and 1000 give 1220. Both fields must be right for the buffer behind
    // devmode, as nothing else bounds the read.
    return std::vector<BYTE>(bytes, bytes + devmode->dmSize + devmode->dmDriverExtra);
}

// A plug-in PDEV over the DEVOBJ's printer and DEVMODEs with its data manager's settings loaded. With oemRead
// given, it receives the private part's bytes as they were copied (empty without a part).
std::unique_ptr<COemPDEVUni> MakePdev(PDEVOBJ pdevobj, IPrintCoreHelperUni* coreHelper,
                                      std::vector<BYTE>* oemRead = nullptr)
{
    // A null DEVOBJ gives a null PDEV. EnablePdevBody and GetSurfaceSizeBody rely on this: once
    // they hold a PDEV they use pdevobj without testing it again.
    if (!pdevobj) return nullptr;
    HANDLE printer = pdevobj->hPrinter;
    try {
        Qvpf::CDeviceDescription_PlugIn* description = Qvpf::CDXDSingleton::GetInstance()->GetDescription(printer);
        auto pdev = std::make_unique<COemPDEVUni>(printer, description);
        // The result is not tested: a missing part leaves the copy null, and the layout check
        // further down then puts the description's defaults in its place.
        pdev->SetOemDevmode(pdevobj->pOEMDM);
        // The bytes are taken before defaults can replace them. TakeKeptPdev compares them with
        // the caller's part, and defaults would not match a part of a foreign layout.
        if (oemRead && pdevobj->pOEMDM && pdev->GetOemDevmode())
            oemRead->assign(pdev->GetOemDevmode(), pdev->GetOemDevmode() + pdev->GetOemDevmodeSize());
        if (!description) {
            FailureLog("render: ") << "the printer's model description cannot be loaded\n";
            return nullptr;
        }
        auto store = std::make_unique<Qvpf::CPrinterDriverSettingsStore>(description, printer, nullptr,
                                                                         Qvpf::CoreKind::Unidrv);
        // A private part that is not of this description's layout is not read as one: the description's
        // defaults stand in its place.
        const DWORD partSize = store->CurrentPartSize();
        // The size is tested first, so IsCurrentOemPart is asked about a copy that holds at least
        // partSize bytes. A current size of 0 skips the check and keeps the part as it came.
        if (partSize &&
            (pdev->GetOemDevmodeSize() < partSize || !Qvpf::IsCurrentOemPart(pdev->GetOemDevmode(), partSize))) {
            if (pdev->GetOemDevmode())
                Qvpf::CLog()
                    << "render: the DEVMODE's private part is not of this model's layout; its defaults stand\n";
            std::vector<BYTE> defaults(partSize, 0);
            if (store->InitDefaultPart(defaults.data(), partSize)) pdev->SetOemDevmode(defaults.data(), partSize);
        }
        auto manager = std::make_unique<Qvpf::CDeviceModelMgrDdm>();
        manager->SetSettingsStore(std::move(store));
        manager->SetPublicDevmode(pdevobj->pPublicDM);
        // The manager is given the address of the PDEV's own copy, not the caller's part. This
        // must come after the last SetOemDevmode above, because replacing the copy can move its
        // buffer and leave the manager with a dead address.
        manager->SetOEMDevmode(const_cast<BYTE*>(pdev->GetOemDevmode()));
        manager->SetDeviceDescription(description);
        manager->SetCoreHelperUni(coreHelper);
        manager->SetPrinter(printer);
        // The store, DEVMODEs, description, core helper and printer are all set by now; Initialize
        // makes the settings from them and LoadSettings then fills them. If Initialize fails, the
        // local owners free both the manager and the PDEV.
        if (FAILED(manager->Initialize(0))) {
            FailureLog("render: ") << "the PDEV's settings cannot be made from the model description\n";
            return nullptr;
        }
        manager->LoadSettings(printer, 4, /*markLoaded=*/false, /*force=*/false);
        pdev->SetDataManager(std::move(manager));
        return pdev;
    } catch (const std::exception& e) {
        FailureLog("render: ") << "the PDEV cannot be made: " << e.what() << "\n";
        return nullptr;
    }
}

// The record's part of a ResetPDEV: the job's members of the old record go to the new one. Per-job objects
// leave the old record, so that its end does not end them.
void MoveJobState(RenderPdev* from, RenderPdev* to)
{
    // The counters and options are plain copies and stay readable in the old record, which
    // RenderResetPdev uses afterwards when it looks at the old page counts. Pointers to owned
    // objects are instead cleared in the old record once copied.
    to->jobWord = from->jobWord;
    to->jobCounter = from->jobCounter;
    // The job options.
    to->specVersion = from->specVersion;
    to->osMajorVersion = from->osMajorVersion;
    to->osMinorVersion = from->osMinorVersion;
    to->colorMode = from->colorMode;
    to->jobDuplex = from->jobDuplex;
    to->jobNupCount = from->jobNupCount;
    to->copies = from->copies;
    to->collate = from->collate;
    to->tonerSave = from->tonerSave;
    to->jobOutputType = from->jobOutputType;
    to->overlayMode = from->overlayMode;
    std::memcpy(to->documentName, from->documentName, sizeof to->documentName);
    to->docPrinterHandle = from->docPrinterHandle;
    // Counters and progress.
    to->sheetCount = from->sheetCount;
    to->physicalPageCount = from->physicalPageCount;
    to->logicalPageCount = from->logicalPageCount;
    to->jobFlags = from->jobFlags;
    to->jobIdentity = from->jobIdentity;
    to->escapeOverrides = from->escapeOverrides;
    std::memcpy(to->jobOwnerInfo, from->jobOwnerInfo, sizeof to->jobOwnerInfo);
    // The new record's own buffers go first, because the assignment below overwrites their
    // pointers. The assignment copies pointers, not what they point to, so the old record's are
    // cleared right after; otherwise both records would own the same memory.
    delete[] to->escapeState.swbData;
    delete to->escapeState.directPng;
    to->escapeState = from->escapeState;
    from->escapeState.swbData = nullptr;
    from->escapeState.swbDataSize = 0;
    from->escapeState.directPng = nullptr;
    // The job's objects.
    to->dataStream = from->dataStream;
    from->dataStream = nullptr;
    to->operatorLayer = from->operatorLayer;
    from->operatorLayer = nullptr;
    to->colorState = from->colorState;
    from->colorState = nullptr;
    // The recorded items stay the job's: a recorded job replays every one of them at its end.
    to->segmentState = from->segmentState;
    to->segmentBaseIndex = from->segmentBaseIndex;
    to->segmentItemCount = from->segmentItemCount;
    to->colorMode = from->colorMode;
    to->pageColorMode = from->pageColorMode;
    to->pageColorFlag = from->pageColorFlag;
    to->dualColor = from->dualColor;
    to->dualColorMode = from->dualColorMode;
    to->nearGrayAsGray = from->nearGrayAsGray;
    // The rest of the job options and the page set-up's values: one run of members from pageColorCounting to
    // imageQuarterTurn, which the job-option loader fills at the document start and the page control reads.
    constexpr size_t kOptionsBegin = offsetof(RenderPdev, pageColorCounting);
    constexpr size_t kOptionsEnd = offsetof(RenderPdev, imageQuarterTurn) + sizeof(uint32_t);
    // Stops the build when a reordering of RenderPdev takes these two members out of their order
    // in the run or lets the run reach into job, which is moved separately below.
    static_assert(offsetof(RenderPdev, faxFiller) < offsetof(RenderPdev, firstPageTray) &&
                  offsetof(RenderPdev, firstPageTray) < kOptionsEnd && kOptionsEnd <= offsetof(RenderPdev, job));
    std::memcpy(reinterpret_cast<BYTE*>(to) + kOptionsBegin, reinterpret_cast<const BYTE*>(from) + kOptionsBegin,
                kOptionsEnd - kOptionsBegin);
    // The job and page control's state, its objects with it.
    to->job = from->job;
    // The old record's job state goes back to its initial values, so it no longer refers to the
    // job's objects. This also drops the job.setup that MakeRecord gave it; the new record has it
    // from the assignment above.
    from->job = JobState{};
}

// The palette of DEVINFO: the record's previous one goes first.
HPALETTE ReplacePalette(RenderPdev* record)
{
    if (record->palette) {
        EngDeletePalette(record->palette);
        record->palette = nullptr;
    }
    // The result is stored in the record even when it is null, so ReleaseRenderRecord deletes
    // exactly what is held. Null makes FillDevInfo fail.
    record->palette = EngCreatePalette(PAL_BGR, 0, nullptr, 0, 0, 0);
    return record->palette;
}

void FreeFontSubstitution(RenderPdev* record)
{
    delete record->fontSubstitution;
    record->fontSubstitution = nullptr;
}


// The job set-up of a record of this plug-in: the job options and the first page's set-up read the PDEV's
// settings and its public DEVMODE.
Qvpf::IDeviceModelMgr* SettingsOf(RenderPdev* record)
{
    // A record without a plug-in PDEV has no settings; the two functions below then pass null for
    // both the settings and the public DEVMODE.
    return record->oemPdev ? record->oemPdev->GetDataManager() : nullptr;
}

int LoadPlugInJobOptions(RenderPdev* record, uint32_t specVersion)
{
    Qvpf::IDeviceModelMgr* settings = SettingsOf(record);
    return LoadJobOptions(record, specVersion, settings, settings ? settings->GetPublicDevmode() : nullptr);
}

int SetupPlugInJob(RenderPdev* record)
{
    Qvpf::IDeviceModelMgr* settings = SettingsOf(record);
    return SetupJobFromSettings(record, settings, settings ? settings->GetPublicDevmode() : nullptr);
}

// MakeRecord stores the address of this table in the record, and a reset hands it on with the job
// state, so it must have static lifetime and not belong to any one PDEV.
constexpr JobSetupServices kPlugInJobSetup{&LoadPlugInJobOptions, &SetupPlugInJob};

// The record's set-up up to the settings (RenderEnablePdev's steps 2 to 6, without the resource module for a
// temporary record); null on failure with everything given back.
RenderPdev* MakeRecord(HANDLE engine, HANDLE printer, COemPDEVUni* pdev, bool withResources, bool* marginsRead)
{
    // The record refers to the PDEV for its settings but does not own it, so the PDEV has to live
    // as long as the record is used.
    RenderPdev* record = CreateRenderPdev(printer, pdev);
    if (!record) return nullptr;
    record->engine = engine;
    record->job.setup = &kPlugInJobSetup;
    if (withResources) record->resourceDll = LoadResourceDll(pdev);
    record->userMargins = {};
    *marginsRead = GetUserPaperMargins(pdev, &record->userMargins) != 0;
    record->preconfiguredColor = GetPreConfigOutputColor(printer) ? 1 : 0;
    {
        // The lock covers the opening alone and is released at the end of the block, before the
        // failure path gives the record back.
        IndexedLockHolder lock(0);
        record->descriptionData = OpenDescriptionData(printer);
    }
    if (!record->descriptionData) {
        FailureLog("render: ") << "the printer's render description cannot be opened\n";
        ReleaseRenderRecord(record);
        return nullptr;
    }
    // Both pointers are borrowed from descriptionData. They end with it, which is why
    // RenderDisablePdev clears them when it closes the data instead of freeing them.
    record->dddFile = record->descriptionData->ddd;
    record->cddFile = record->descriptionData->cdd;
    return record;
}

}  // namespace

// The trace object is not owned. A call that has loaded the pointer may still be using it after it
// is replaced here, so the object must outlive such calls.
void SetPdevCallTrace(IPdevCallTrace* trace) { g_trace.store(trace); }

IPdevCallTrace* GetPdevCallTrace() { return g_trace.load(); }

void SetDeviceFontHooks(const DeviceFontHooks& hooks)
{
    std::lock_guard<std::mutex> lock(g_hooksLock);
    g_fontHooks = hooks;
}

std::ostream& DumpDevmodeToLog(std::ostream& log, const DEVMODEW* devmode)
{
    const uint32_t flags = Qvpf::GetLogFlagWord();
    if (flags & Qvpf::kLogPublicDevmode) {
        // A null DEVMODE is written as text, so the log still shows that the call came without
        // one. The two flags are independent and can each write that line.
        if (devmode) Qvpf::DumpPublicDevmode(log, devmode);
        else log << "lpDevmode = NULL";
        log << "\n";
    }
    if (flags & Qvpf::kLogDmFields) {
        if (devmode) Qvpf::DumpDmFields(log, devmode);
        else log << "lpDevmode = NULL";
        log << "\n";
    }
    return log;
}

bool IsRawOnlyPrinter(HANDLE printer)
{
    DWORD needed = 0;
    // The first call has no buffer and is expected to fail while reporting the size; success here
    // or a size below the structure counts as failure. The buffer is larger than PRINTER_INFO_2W
    // because the strings it points to follow it.
    if (!printer || GetPrinterW(printer, 2, nullptr, 0, &needed) || needed < sizeof(PRINTER_INFO_2W)) return false;
    std::vector<BYTE> buffer(needed);
    // A printer that cannot be queried counts as not raw-only, so ApplyBridgeProcessDecisions then
    // goes on to make its choices for it.
    if (!GetPrinterW(printer, 2, buffer.data(), needed, &needed)) return false;
    const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(buffer.data());
    return (info->Attributes & PRINTER_ATTRIBUTE_RAW_ONLY) != 0;
}

void ApplyBridgeProcessDecisions(COemPDEVUni* pdev)
{
    // Outside the bridge process, and for a raw-only printer, the settings stay as they are. The
    // decisions below end in one changed option at most: "MetafileSpool" set to "True", or
    // "Sealweave" set to "Off".
    if (!pdev || !IsSplwow64Host() || IsRawOnlyPrinter(pdev->GetPrinter())) return;
    Qvpf::CDeviceModelMgrDdm* manager = pdev->GetDdmManager();
    if (!manager) return;
    // The bridge process draws what the application draws; pages with a watermark or header and footer, or
    // a job the security-marking product looks at, must go through the spooler's metafile instead.
    if (Qvpf::IsWatermarkSet(manager) || Qvpf::HasHeaderFooterItems(manager)) {
        manager->SetOption(std::string(kMetafileSpool), std::string("True"));
        return;
    }
    std::string pdl, sealweave;
    // An option that cannot be read counts as one that does not match, and the settings are left
    // alone. The security-marking handler is made only for a job with both values, after the
    // watermark and header/footer test has failed.
    if (FAILED(manager->GetOption(std::string("PDLKind"), &pdl)) || pdl != "RKQ") return;
    if (FAILED(manager->GetOption(std::string(kSealweave), &sealweave)) || sealweave != "On") return;
    Qvpf::CSwbHandler swb(pdev->GetPrinter(), manager);
    // With interaction enabled the job keeps "Sealweave" and goes through the metafile. Without it
    // "Sealweave" is turned off and the job stays on the direct path.
    if (swb.IsInteractionEnabled()) manager->SetOption(std::string(kMetafileSpool), std::string("True"));
    else manager->SetOption(std::string(kSealweave), std::string("Off"));
}

void ApplyApplicationColor(COemPDEVUni* pdev)
{
    Qvpf::IDeviceModelMgr* manager = pdev ? pdev->GetDataManager() : nullptr;
    std::string on, color;
    // The colour is stored in the PDEV, apart from the settings, because the settings of a new
    // PDEV are overlaid with the document's stored ones at a reset. ResetPdevBody then sets this
    // value again. It stays empty when the application did not choose.
    if (!manager || FAILED(manager->GetOption(std::string("ApplicationSpecifyDmColor"), &on)) || on != "On") return;
    if (SUCCEEDED(manager->GetOption(std::string("OutputColor"), &color))) pdev->applicationColor = color;
}

KeptSurfacePdev::KeptSurfacePdev() = default;

// Destroying the kept PDEV needs the full COemPDEVUni type, which is known here.
KeptSurfacePdev::~KeptSurfacePdev() = default;

void KeptSurfacePdev::Clear()
{
    // The PDEV is owned and destroyed here. The printer, core helper and DEVMODE pointers are keys
    // for comparison and belong to the caller, so they are just forgotten.
    pdev.reset();
    printer = nullptr;
    coreHelper = nullptr;
    publicDevmode = nullptr;
    oemDevmode = nullptr;
    publicBytes.clear();
    oemBytes.clear();
}

namespace {

// The kept PDEV when it was made over this input, else null; kept is empty afterwards.
std::unique_ptr<COemPDEVUni> TakeKeptPdev(KeptSurfacePdev* kept, PDEVOBJ pdevobj, IPrintCoreHelperUni* coreHelper)
{
    if (!kept || !kept->pdev) return nullptr;
    std::unique_ptr<COemPDEVUni> pdev;
    // Addresses and contents must both agree. MakePdev gave the manager the address of the public
    // DEVMODE and the core helper, so equal bytes at another address are not enough; and the
    // caller may have changed the bytes at the same address since. The size test comes before
    // memcmp and keeps it within the kept copy. A private part with no kept bytes counts as
    // different.
    const bool same =
        pdevobj && pdevobj->hPrinter == kept->printer && coreHelper == kept->coreHelper &&
        pdevobj->pPublicDM == kept->publicDevmode && pdevobj->pOEMDM == kept->oemDevmode &&
        (!pdevobj->pPublicDM ||
         (kept->publicBytes.size() == size_t{pdevobj->pPublicDM->dmSize} + pdevobj->pPublicDM->dmDriverExtra &&
          std::memcmp(pdevobj->pPublicDM, kept->publicBytes.data(), kept->publicBytes.size()) == 0)) &&
        (!pdevobj->pOEMDM || (!kept->oemBytes.empty() &&
                              std::memcmp(pdevobj->pOEMDM, kept->oemBytes.data(), kept->oemBytes.size()) == 0));
    if (same) pdev = std::move(kept->pdev);
    // Cleared on a mismatch too, which destroys the PDEV that does not fit, so it cannot be
    // offered to a later call.
    kept->Clear();
    return pdev;
}

}  // namespace

COemPDEVUni* EnablePdevBody(PDEVOBJ pdevobj, PWSTR printerName, ULONG cPatterns, HSURF* phsurfPatterns,
                            ULONG cjGdiInfo, GDIINFO* pGdiInfo, ULONG cjDevInfo, DEVINFO* pDevInfo,
                            DRVENABLEDATA* /*pded*/, IPrintCoreHelperUni* coreHelper, PdevAdjustmentCache* cache,
                            KeptSurfacePdev* kept)
{
    // A kept PDEV is in the state MakePdev left it in: the surface-size run used a temporary
    // record and changed no options here, so the steps below apply equally to a kept and a new
    // PDEV.
    std::unique_ptr<COemPDEVUni> pdev = TakeKeptPdev(kept, pdevobj, coreHelper);
    if (!pdev) pdev = MakePdev(pdevobj, coreHelper);
    if (!pdev) return nullptr;
    Qvpf::CDeviceModelMgrDdm* manager = pdev->GetDdmManager();
    LogPdevCall("<COemUni3::EnablePDEV> in", pdevobj->pPublicDM, manager);

    // These steps come before the record is made, because RenderEnablePdev reads its values
    // through the manager. The application's colour is read last, as it stands after the two steps
    // before it.
    ApplyBridgeProcessDecisions(pdev.get());
    Qvpf::CModifyDevmode(manager, nullptr, Qvpf::CoreKind::Unidrv).ApplyPublicDevmode();
    ApplyApplicationColor(pdev.get());

    if (IPdevCallTrace* t = GetPdevCallTrace()) t->LoadSettings(pdevobj->hPrinter);
    TraceEnter("DrvEnablePDEV");
    RenderPdev* record = RenderEnablePdev(pdevobj->pPublicDM, cPatterns, phsurfPatterns, cjGdiInfo, pGdiInfo,
                                          cjDevInfo, pDevInfo, pdevobj->hEngine, printerName, pdevobj->hPrinter,
                                          pdev.get());
    char line[64];
    // The text shows the low 32 bits of the record's address, so on a 64-bit system it identifies
    // a record in the trace but is not its full address.
    std::snprintf(line, sizeof line, "DrvEnablePDEV RetValue = 0x%08X",
                  static_cast<unsigned>(reinterpret_cast<uintptr_t>(record) & 0xFFFFFFFF));
    TraceLeave(line, "DrvEnablePDEV");
    // From here the PDEV owns the record, and a failing return destroys both through the
    // unique_ptr.
    pdev->SetRenderPdev(record);

    LogPdevCall("<COemUni3::EnablePDEV> out", pdevobj->pPublicDM, manager);
    // The stored surface size serves up to the EnablePDEV that follows it and is dropped here, so
    // that it cannot be taken for the size of a later PDEV.
    if (cache && cache->valid) *cache = {};
    if (!record) {
        // A PDEV without a record could only refuse every call; the core is told at once instead.
        FailureLog("render: ") << "EnablePDEV fails: no render record could be made\n";
        return nullptr;
    }
    // Ownership passes to the caller. DisablePdevBody deletes the PDEV through pdevobj->pdevOEM,
    // so the pointer has to be stored there.
    return pdev.release();
}

HRESULT DisablePdevBody(PDEVOBJ pdevobj)
{
    auto* pdev = pdevobj ? static_cast<COemPDEVUni*>(pdevobj->pdevOEM) : nullptr;
    // Nothing to end counts as success. As pdevOEM is cleared below, a second call on the same
    // DEVOBJ ends here.
    if (!pdev) return S_OK;
    TraceEnter("DrvDisablePDEV");
    RenderPdev* record = pdev->GetRenderPdev();
    if (IsValidRenderPdev(record)) {
        // A job still open here ends without output, unless a newer record took it over.
        if (!(record->stateFlags & kStateJobHandedOver)) CloseDocumentOutput(record);
        ReleaseRenderRecord(record);
    } else {
        // A damaged record is not touched, nor is any resource-string use given up for it: another PDEV's
        // module could be freed under it.
        SetLastError(ERROR_INVALID_PARAMETER);
    }
    TraceLeave("DrvDisablePDEV", "DrvDisablePDEV");
    // The record is already released, or is damaged and must be left alone. Detaching it keeps the
    // PDEV's destructor from letting go of it a second time.
    pdev->DetachRenderPdev();
    delete pdev;
    pdevobj->pdevOEM = nullptr;
    return S_OK;
}

HRESULT ResetPdevBody(PDEVOBJ oldPdevobj, PDEVOBJ newPdevobj)
{
    auto* oldPdev = oldPdevobj ? static_cast<COemPDEVUni*>(oldPdevobj->pdevOEM) : nullptr;
    auto* newPdev = newPdevobj ? static_cast<COemPDEVUni*>(newPdevobj->pdevOEM) : nullptr;
    if (!oldPdev || !newPdev) return S_OK;
    PDEVMODEW oldDm = oldPdevobj->pPublicDM;
    PDEVMODEW newDm = newPdevobj->pPublicDM;
    // Both structures must be long enough, since the size decides whether these fields exist; with
    // a shorter one on either side the new DEVMODE keeps its own values.
    if (oldDm && newDm && oldDm->dmSize >= kDevmodeSizeWithIcm && newDm->dmSize >= kDevmodeSizeWithIcm) {
        newDm->dmTTOption = oldDm->dmTTOption;
        newDm->dmICMMethod = oldDm->dmICMMethod;
    }

    TraceEnter("DrvResetPDEV");
    // The record's move comes first because it can refuse without having changed anything: a job
    // with an open page then stays whole on the old PDEV. TakeOverFrom, which empties the old
    // PDEV's document information, runs after it has succeeded.
    const int moved = RenderResetPdev(oldPdev->GetRenderPdev(), newPdev->GetRenderPdev());
    char line[48];
    std::snprintf(line, sizeof line, "DrvResetPDEV RetValue = %d", moved);
    TraceLeave(line, "DrvResetPDEV");
    if (!moved) return E_FAIL;
    if (!newPdev->TakeOverFrom(oldPdev)) return E_FAIL;

    if (RenderPdev* record = newPdev->GetRenderPdev()) {
        // Values the new record cached at its creation were read before TakeOverFrom applied the
        // document's stored settings. The cache is emptied without refilling, so the "OutputColor"
        // set below is also in place before values are read again.
        ResetDdmCache(record, /*fill=*/false);
        record->stateFlags &= ~kStateDdmCacheValid;
    }
    DocumentInfoBase* info = newPdev->GetDocumentInfo();
    // The information is present when a document came over from the old PDEV. The colour is the
    // one the new PDEV noted at its own EnablePDEV, and it is left alone once a page has started.
    if (info && !info->pageStarted && !newPdev->applicationColor.empty()) {
        if (Qvpf::IDeviceModelMgr* manager = newPdev->GetDataManager())
            manager->SetOption(std::string("OutputColor"), newPdev->applicationColor);
    }
    return S_OK;
}

int GetSurfaceSizeBody(PDEVOBJ pdevobj, HANDLE engine, HANDLE printer, IPrintCoreHelperUni* coreHelper,
                       LONG* printableWidth, LONG* printableHeight, SIZEL* paperSize, PdevAdjustmentCache* cache,
                       KeptSurfacePdev* kept)
{
    // A PDEV kept by an earlier call goes first, so a failing run does not leave an outdated one
    // behind.
    if (kept) kept->Clear();
    // What the PDEV is made from, taken before it is made: the EnablePDEV that follows compares its input with it.
    std::vector<BYTE> publicBytes, oemBytes;
    if (kept && pdevobj) publicBytes = PublicDevmodeBytes(pdevobj->pPublicDM);
    std::unique_ptr<COemPDEVUni> pdev = MakePdev(pdevobj, coreHelper, kept ? &oemBytes : nullptr);
    if (!pdev) return 0;
    LogPdevCall("<COemUni3::GetPDEVAdjustment> in", pdevobj->pPublicDM, pdev->GetDdmManager());
    TraceEnter("GetSurfaceSize");
    const int result = RenderGetSurfaceSize(engine, printer, pdev.get(), printableWidth, printableHeight, paperSize);
    char line[48];
    std::snprintf(line, sizeof line, "GetSurfaceSize RetValue = %d", result);
    TraceLeave(line, "GetSurfaceSize");
    // The measurement was made for the printer argument, while the PDEV was made over pdevobj's
    // printer. It is kept when the two are the same handle; otherwise it is destroyed below.
    if (result && kept && pdevobj->hPrinter == printer) {
        kept->pdev = std::move(pdev);
        kept->printer = printer;
        kept->coreHelper = coreHelper;
        kept->publicDevmode = pdevobj->pPublicDM;
        kept->oemDevmode = pdevobj->pOEMDM;
        kept->publicBytes = std::move(publicBytes);
        kept->oemBytes = std::move(oemBytes);
    }
    pdev.reset();
    // All three output pointers are needed, because RenderGetSurfaceSize fills just those that
    // were given and the cache stores all four numbers. The leading 1 marks the entry valid.
    if (result && cache && printableWidth && printableHeight && paperSize)
        *cache = {1, *printableWidth, *printableHeight, paperSize->cx, paperSize->cy};
    return result;
}

RenderPdev* RenderEnablePdev(PDEVMODEW /*publicDevmode*/, ULONG cPatterns, HSURF* phsurfPatterns, ULONG cjGdiInfo,
                             GDIINFO* pGdiInfo, ULONG cjDevInfo, DEVINFO* pDevInfo, HANDLE engine, PWSTR printerName,
                             HANDLE printer, COemPDEVUni* pdev)
{
    if (!pGdiInfo || !pDevInfo || !engine || !printer) return nullptr;
    bool marginsRead = false;
    RenderPdev* record = MakeRecord(engine, printer, pdev, /*withResources=*/true, &marginsRead);
    if (!record) return nullptr;

    const DeviceFontHooks fonts = FontHooks();
    // Missing device fonts are logged and do not fail the call. The hook runs before FillDevInfo,
    // which asks for the number of published fonts.
    if (fonts.load && !fonts.load(record)) Qvpf::CLog() << "render: the device fonts cannot be loaded\n";

    // The order matters: FillGdiInfo and FillDevInfo read settings through the cache that
    // LoadRenderSettings sets up. A failure in FillDevInfo leaves GDIINFO already written, so the
    // caller must go by the returned null.
    if (!LoadRenderSettings(record, printerName) ||
        !FillGdiInfo(record, marginsRead ? &record->userMargins : nullptr, cjGdiInfo, pGdiInfo) ||
        !FillDevInfo(record, cjDevInfo, pDevInfo)) {
        ReleaseRenderRecord(record);
        return nullptr;
    }
    // The plug-in offers the engine no fill patterns of its own.
    if (phsurfPatterns)
        for (ULONG i = 0; i < cPatterns; ++i) phsurfPatterns[i] = nullptr;
    TraceDump(0x10000, "<OUTPUT DEVMODE>", record);
    return record;
}

int RenderResetPdev(RenderPdev* oldRecord, RenderPdev* newRecord)
{
    // The two records must differ, since moving a job onto itself would clear the objects it had
    // just copied.
    if (!IsValidRenderPdev(oldRecord) || !IsValidRenderPdev(newRecord) || oldRecord == newRecord) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const bool started = (oldRecord->stateFlags & kStateDocumentStarted) != 0;
    // A record without a started document and without job resources has nothing to move, and the
    // reset succeeds with the new record as it was made.
    if (started || oldRecord->jobResources != 0) {
        // A job that was aborted or is in the middle of a page does not move. It is refused before anything
        // moves: the core keeps the old PDEV when the reset fails, and the job must still be there to end.
        if (oldRecord->jobFlags & (kJobAborted | kJobPageOpen)) return 0;
        if (started) {
            newRecord->jobValue64 = oldRecord->jobValue64;
            newRecord->jobValue32 = oldRecord->jobValue32;
        }
        MoveJobState(oldRecord, newRecord);
        // The job's paper stays while no page of it has been made.
        if ((newRecord->jobFlags & (kJobStarted | kJobOutputBegun)) == (kJobStarted | kJobOutputBegun) &&
            oldRecord->physicalPageCount == 0 && oldRecord->logicalPageCount == 0) {
            DescriptionRecord* replaced = newRecord->inputPaper.paper;
            FreeDescriptionRecord(&replaced, -1);
            newRecord->inputPaper = oldRecord->inputPaper;
            oldRecord->inputPaper.paper = nullptr;
        }
        newRecord->stateFlags |= kStateJobTakenOver | (oldRecord->stateFlags & kStateCarriedAtReset);
        // DisablePdevBody reads this flag and then skips CloseDocumentOutput, so ending the old
        // PDEV does not close the output of the job that now belongs to the new record.
        oldRecord->stateFlags |= kStateJobHandedOver;
        newRecord->jobFlags |= kJobResetOnto;
        newRecord->jobResources = oldRecord->jobResources;
        newRecord->colorDeviceKind = oldRecord->colorDeviceKind;
    }
    TraceDump(0x20000, "<OLD DEVMODE>", oldRecord);
    TraceDump(0x20000, "<NEW DEVMODE>", newRecord);
    return 1;
}

int RenderGetSurfaceSize(HANDLE engine, HANDLE printer, COemPDEVUni* pdev, LONG* printableWidth,
                         LONG* printableHeight, SIZEL* paperSize)
{
    if (!engine || !printer || !pdev) return 0;
    bool marginsRead = false;
    RenderPdev* record = MakeRecord(engine, printer, pdev, /*withResources=*/false, &marginsRead);
    if (!record) return 0;
    PrintableArea area{};
    // The outputs are written only when both steps succeed; on failure the caller's variables keep
    // their values.
    const bool ok = LoadRenderSettings(record, nullptr) &&
                    ComputePrintableArea(record, marginsRead ? &record->userMargins : nullptr, &area);
    if (ok) {
        const uint32_t r = Resolution(record);
        if (printableWidth) *printableWidth = TenthsToDots(area.width, r);
        if (printableHeight) *printableHeight = TenthsToDots(area.height, r);
        if (paperSize) *paperSize = {TenthsToDots(area.paperWidth, r), TenthsToDots(area.paperHeight, r)};
    }
    // RenderDisablePdev is enough for this record: it was made without the resource module, and
    // the palette is created in FillDevInfo, which does not run here.
    RenderDisablePdev(record);
    return ok ? 1 : 0;
}

void RenderDisablePdev(RenderPdev* record)
{
    if (!record) return;
    // The release hook runs first, while the record's description and font table still exist. It
    // is also called for records on which load did not run, such as those of RenderGetSurfaceSize,
    // and must cope with them.
    if (const DeviceFontHooks fonts = FontHooks(); fonts.release) fonts.release(record);
    FreeFontSubstitution(record);
    CloseDescriptionData(record->descriptionData);
    record->descriptionData = nullptr;
    record->dddFile = nullptr;
    record->cddFile = nullptr;
    // The output and input papers are freed one after the other, so the two must not share one
    // DescriptionRecord. After a reset that moved the input paper, the old record's pointer is
    // null here.
    DescriptionRecord* paper = record->outputPaper.paper;
    FreeDescriptionRecord(&paper, -1);
    record->outputPaper.paper = nullptr;
    paper = record->inputPaper.paper;
    FreeDescriptionRecord(&paper, -1);
    record->inputPaper.paper = nullptr;
    FreeRenderPdev(record);
}

void ReleaseRenderRecord(RenderPdev* record)
{
    if (!record) return;
    // The module handle is read out first, because RenderDisablePdev frees the record that holds
    // it. The module itself is released last, after the record's clean-up has run.
    HMODULE resource = record->resourceDll;
    if (record->palette) EngDeletePalette(record->palette);
    record->palette = nullptr;
    RenderDisablePdev(record);
    ReleaseResourceDll(resource);
}

int LoadRenderSettings(RenderPdev* record, PWSTR /*printerName*/)
{
    if (!record) return 0;
    // The whole flag word is cleared, so a flag set on the record before this call is lost. The
    // signatures at both ends are what IsValidRenderPdev later goes by.
    record->stateFlags = 0;
    record->signature = kRenderPdevSignature;
    record->endSignature = kRenderPdevSignature;
    // The variant must be set before the cache is filled, and the cache before the setting reads
    // below.
    SetDdmVariantFromDescription(record);
    ResetDdmCache(record, /*fill=*/true);

    record->workBuffer = AllocFromRenderPdev(record, kRenderWorkBufferSize);
    if (!record->workBuffer || !record->descriptionData || !LoadPaperRecords(record)) return 0;
    record->copyCount = static_cast<int16_t>(GetSettingItem16(record, kItemCopies) & 0xFFFF);

    try {
        // The table stored for the printer is preferred; without one it is built from the
        // description. If neither can be had the call fails, and the caller gives the record back.
        std::optional<FontSubstitutionTable> table = ReadStoredFontSubstitutionTable(record->printerHandle);
        if (!table) table = BuildFontSubstitutionTable(record->descriptionData);
        if (!table) {
            FailureLog("render: ") << "no font substitution table can be had\n";
            return 0;
        }
        FreeFontSubstitution(record);
        record->fontSubstitution = new FontSubstitutionTable(std::move(*table));
    } catch (const std::bad_alloc&) {
        return 0;
    }

    // The resolution applications see shrinks with the scale while the device resolution stays:
    // 600 dpi at 50 percent gives 300. FillGdiInfo reports this value as the logical pixels per
    // inch.
    record->logicalResolution = Resolution(record) * Scale(record) / 100;
    // RenderResetPdev takes a value other than 0 as a sign that there is a job to move, so a fresh
    // record has to start at 0.
    record->jobResources = 0;
    record->directFax = GetRenderDeviceMode(record) == kDeviceModeDirectFax ? 1 : 0;
    return 1;
}

int FillGdiInfo(RenderPdev* record, const UserPaperMargins* margins, ULONG cjGdiInfo, GDIINFO* pGdiInfo)
{
    if (!record || !pGdiInfo) return 0;
    PrintableArea area{};
    if (!ComputePrintableArea(record, margins, &area)) return 0;
    const uint32_t r = Resolution(record);
    const uint32_t s = Scale(record);
    const bool color = GetSettingNumber(record, kItemColorKind, 0, 0) == kColorKindColor;

    GDIINFO info{};
    info.ulVersion = kGdiVersion;
    info.ulTechnology = DT_RASPRINTER;
    // Millimetres follow the scale, dots do not. A width of 2100 at 50 percent and 600 dpi is 420
    // mm and 4961 dots, which agrees with the logical resolution of 300. Changing one of the three
    // alone would make text and graphics sizes disagree.
    info.ulHorzSize = TenthsToMillimetres(area.width, s);
    info.ulVertSize = TenthsToMillimetres(area.height, s);
    info.ulHorzRes = static_cast<ULONG>(TenthsToDots(area.width, r));
    info.ulVertRes = static_cast<ULONG>(TenthsToDots(area.height, r));
    info.cBitsPixel = color ? 24 : 1;
    info.cPlanes = 1;
    // A mono device reports 2 colours. A colour device reports 0xFFFFFF when item 464 is 1 and
    // otherwise 16, while cBitsPixel stays 24 in both cases.
    info.ulNumColors = !color ? 2 : GetSettingNumber(record, kItemFullColor, 0, 0) == 1 ? 0xFFFFFF : 16;
    info.ulLogPixelsX = record->logicalResolution;
    info.ulLogPixelsY = record->logicalResolution;
    info.flTextCaps = kTextCaps;
    info.ulAspectX = r;
    info.ulAspectY = r;
    // The diagonal is r times the square root of 2 in whole numbers: 600 gives 848400 / 1000 =
    // 848.
    info.ulAspectXY = r * 1414 / 1000;
    info.xStyleStep = 1;
    info.yStyleStep = 1;
    info.denStyleStep = static_cast<LONG>(r / 25);
    info.ptlPhysOffset = {TenthsToDots(area.x, r), TenthsToDots(area.y, r)};
    info.szlPhysSize = {TenthsToDots(area.paperWidth, r), TenthsToDots(area.paperHeight, r)};
    info.ciDevice = kDeviceColors;
    info.ulPrimaryOrder = PRIMARY_ORDER_ABC;
    for (const HalftoneRow& row : kHalftoneRows) {
        if (r >= row.resolution) {
            info.ulHTPatternSize = row.patternSize;
            break;
        }
    }
    // The condition as a whole is "colour and item 270 is not 1". A mono device therefore gets the
    // 1 bit format whatever the item says.
    info.ulHTOutputFormat =
        color && GetSettingNumber(record, kItemHalftoneFormat, kDdmUInt8, 1) != 1 ? HT_FORMAT_4BPP : HT_FORMAT_1BPP;
    info.flHTFlags = HT_FLAG_HAS_BLACK_DYE;

    // A record starts without overrides. When it takes over a job at a reset, MoveJobState copies
    // the old record's overrides onto it afterwards.
    ResetEscapeOverrides(record);
    // The structure is built in full and then copied up to the size the caller has, so a shorter
    // GDIINFO loses the last fields and is not overrun. Bytes of a longer one beyond it stay
    // untouched.
    std::memcpy(pGdiInfo, &info, cjGdiInfo < sizeof info ? cjGdiInfo : sizeof info);
    return 1;
}

int FillDevInfo(RenderPdev* record, ULONG cjDevInfo, DEVINFO* pDevInfo)
{
    if (!record || !pDevInfo) return 0;
    DEVINFO info{};
    // GCAPS_DONTJOURNAL is added when the item reads 0; any other value leaves it out.
    info.flGraphicsCaps = GetSettingNumber(record, kItemNoJournal, kDdmSwitch, 4) != 0
                              ? kGraphicsCaps
                              : kGraphicsCaps | GCAPS_DONTJOURNAL;

    const DeviceFontHooks fonts = FontHooks();
    const ULONG published = fonts.publishedCount ? fonts.publishedCount(record) : 0;
    // Without published fonts the three LOGFONTs stay zero and no default font is asked for. With
    // them, the default font is required and the variable and fixed fonts are made from it.
    if (published != 0) {
        if (!fonts.defaultLogfont || !fonts.defaultLogfont(record, &info.lfDefaultFont)) {
            FailureLog("render: ") << "the default device font cannot be made\n";
            return 0;
        }
        info.lfAnsiVarFont = info.lfDefaultFont;
        // The whole name field is cleared first, so nothing of a longer default name remains
        // behind the new one. The copied size includes the terminating zero.
        std::memset(info.lfAnsiVarFont.lfFaceName, 0, sizeof info.lfAnsiVarFont.lfFaceName);
        std::memcpy(info.lfAnsiVarFont.lfFaceName, u"Helvetica", sizeof u"Helvetica");
        info.lfAnsiVarFont.lfCharSet = 0;
        info.lfAnsiVarFont.lfPitchAndFamily = 0x22;
        info.lfAnsiFixFont = info.lfDefaultFont;
        std::memset(info.lfAnsiFixFont.lfFaceName, 0, sizeof info.lfAnsiFixFont.lfFaceName);
        std::memcpy(info.lfAnsiFixFont.lfFaceName, u"Courier", sizeof u"Courier");
        info.lfAnsiFixFont.lfCharSet = 0;
        info.lfAnsiFixFont.lfPitchAndFamily = 0x31;
    }
    const bool fontsOff = GetSettingNumber(record, kItemNoDeviceFonts, 0, 0) == 1 ||
                          GetSettingNumber(record, kItemOverlayMode, kDdmSwitch, 4) == 1;
    // Turning the device fonts off hides their number from the engine, but the default LOGFONTs
    // filled above are still reported.
    info.cFonts = fontsOff ? 0 : published;
    info.iDitherFormat = kDitherFormat;
    if (!ReplacePalette(record)) {
        FailureLog("render: ") << "the default palette cannot be made\n";
        return 0;
    }
    // The engine gets the handle, while the record keeps ownership: the palette is deleted in
    // ReleaseRenderRecord, or here when DEVINFO is filled again for the same record.
    info.hpalDefault = record->palette;
    std::memcpy(pDevInfo, &info, cjDevInfo < sizeof info ? cjDevInfo : sizeof info);
    return 1;
}

}  // namespace Qvrend
