#include "render/job/DocumentFlow.h"

#include <algorithm>
#include <memory>

#include "framework/ddm/DeviceModelMgrDdm.h"
#include "framework/util/Log.h"
#include "render/description/DescriptionData.h"
#include "render/draw/Paths.h"
#include "render/entry/BitBlt.h"
#include "render/entry/DdiHooks.h"
#include "render/escape/HandOverFile.h"
#include "render/items/DdmItems.h"
#include "render/items/StreamVersion.h"
#include "render/job/JobControl.h"
#include "render/job/JobSets.h"
#include "render/job/Overlay.h"
#include "render/job/PageControl.h"
#include "render/job/PageSetup.h"
#include "render/output/QvJobInfo.h"
#include "render/output/SecurityMarking.h"
#include "render/pdev/OemPDEV.h"
#include "render/pdev/RenderPdev.h"
#include "render/stream/PdlOperatorLayer.h"
#include "render/stream/PdlOutputStream.h"
#include "render/stream/PdlSegments.h"
#include "render/support/FailureLog.h"
#include "render/trace/CallTrace.h"
#include "windows.h"

namespace Qvrend {

// A reset onto a newer record marks the page geometry for recomputing: the two names are one bit.
static_assert(kJobGeometryDue == kJobResetOnto);

namespace {

constexpr DdmId kItemFormRegistration = 336;
constexpr DdmId kItemBandMode = 330;
// Debug-log flag word bits: the document and page hooks write their entry lines.
constexpr uint32_t kLogDocumentHooks = 0x100000;
constexpr uint32_t kLogPageHooks = 0x200000;
constexpr uint32_t kTraceDumpStartDoc = 0x80000;
constexpr uint32_t kTraceDumpStartPage = 0x100000;
// Bits of RenderPdev::segmentState: a set of recorded items is open; pages are being recorded.
constexpr uint32_t kSegmentSetOpenBit = 0x8000;
constexpr uint32_t kItemBeingRecorded = 0x8001;
// The document name keeps its terminating zero inside the record's 260 characters.
constexpr size_t kDocumentNameChars = 259;
constexpr uint32_t kJobBegunAndOutput = kJobStarted | kJobOutputBegun;
constexpr uint32_t kPageReady = kJobStarted | kJobOutputBegun | kJobSheetOpen | kJobPageOpen;

COemPDEVUni* PlugInPdevOf(SURFOBJ* pso)
{
    auto* devobj = pso ? reinterpret_cast<DEVOBJ*>(pso->dhpdev) : nullptr;
    return devobj ? static_cast<COemPDEVUni*>(devobj->pdevOEM) : nullptr;
}

bool IsSuppressed(const RenderPdev* pdev) { return pdev && pdev->oemPdev && pdev->oemPdev->jobSuppressed == 1; }

bool Aborted(const RenderPdev* pdev) { return (pdev->jobFlags & kJobAborted) != 0; }

BOOL Refuse(const char* hook, const char* why)
{
    FailureLog("<" + std::string(hook) + "> ") << "refused: " << why << "\n";
    SetLastError(ERROR_INVALID_FUNCTION);
    return FALSE;
}

}  // namespace

int IsStampOrHeaderMode(const RenderPdev* pdev)
{
    // The page-information escapes switch these on while the document events draw a stamp or header.
    return pdev && (pdev->escapeState.stampMode || pdev->escapeState.headerMode) ? 1 : 0;
}

int AbortDocument(RenderPdev* pdev, bool discard)
{
    if (!pdev || Aborted(pdev) || !(pdev->jobFlags & kJobStarted)) return -1;
    pdev->jobFlags |= kJobAborted;
    if (pdev->dataStream && pdev->dataStream->printerHandle) {
        if (discard) pdev->dataStream->fillCount = 0;
        PdlCloseStream(pdev->dataStream);
    }
    const int status = FreeJobResources(pdev);
    pdev->jobFlags &= ~kJobBegunAndOutput;
    return status;
}

int CloseDocumentOutput(RenderPdev* pdev)
{
    if (!pdev) return -1;
    pdev->docPrinterHandle = nullptr;
    pdev->jobFlags = 0;
    pdev->segmentState = 0;
    if (PdlOutputStream* stream = pdev->dataStream) {
        if (stream->printerHandle) PdlCloseStream(stream);
        PdlResetStream(stream);
        delete stream;
        pdev->dataStream = nullptr;
    }
    FreeJobResources(pdev);
    return 0;
}

int RenderStartDocPrepare(RenderPdev* pdev, HANDLE printer)
{
    if (!pdev) return -1;
    // What an earlier job may still hold goes first: the options block is cleared below.
    FreeJobResources(pdev);
    JobState& job = pdev->job;
    const JobSetupServices* setup = job.setup;
    const uint32_t documents = job.documentCount;
    job = JobState{};
    job.setup = setup;
    job.documentCount = documents;
    pdev->specVersion = GetSpecVersion(pdev);
    // The job options keep a deferred header once set within a job; a new job starts without one.
    pdev->deferJobHeader = 0;
    int status = 0;
    if (!setup || !setup->loadJobOptions) {
        FailureLog("<DrvStartDoc> ") << "the job options cannot be loaded: no job-option loader is bound\n";
        status = -1;
    } else if (setup->loadJobOptions(pdev, pdev->specVersion) != 0) {
        status = -1;
    }
    pdev->jobFlags = 0;
    pdev->segmentState = 0;
    pdev->sheetCount = 0;
    pdev->physicalPageCount = 0;
    pdev->logicalPageCount = 0;
    pdev->docPrinterHandle = printer;
    if (SelectFontSubstitutionSet(pdev) != 0) status = -1;
    if (!pdev->dataStream) {
        auto* stream = new PdlOutputStream;
        PdlInitStream(stream, pdev->resourceDll);
        stream->outputFile = INVALID_HANDLE_VALUE;
        pdev->dataStream = stream;
    }
    if (PdlResetStream(pdev->dataStream) != 0) status = -1;
    return status;
}

int RenderStartDoc(RenderPdev* pdev, const WCHAR* documentName)
{
    if (!pdev || !pdev->dataStream) return -1;
    pdev->jobFlags &= ~kJobAborted;
    int32_t fontStream = 0;
    if (GetSettingNumber(pdev, kItemFormRegistration, 3, 2) != 1 && pdev->oemPdev)
        if (GetFontStreamSetting(pdev->oemPdev->GetDataManager(), &fontStream) != 0) fontStream = 0;
    int status = 0;
    PdlOpFree(pdev->operatorLayer);
    pdev->operatorLayer = PdlOpCreate(pdev, static_cast<uint32_t>(std::max(fontStream, 0)));
    pdev->job.colorClassification = new uint32_t(0);
    if (!pdev->operatorLayer) status = -1;
    if (pdev->job.pageFrame) pdev->job.pageFrameState = new uint8_t[16]();
    WriteJobLogComment(pdev, nullptr, kLogRestartClock);
    LoadCompressionDll(pdev);
    // A document printed over a form overlay sends its raster uncompressed.
    const uint32_t bandMode = pdev->overlayMode ? 0 : GetSettingNumber(pdev, kItemBandMode, 3, 2);
    if (CreateBandState(&pdev->job.bandState, pdev, &pdev->job.bandList, bandMode, pdev->resourceDll) != 0)
        status = -1;
    pdev->jobFlags = kJobStarted;
    pdev->segmentState = 0;
    const size_t length = documentName ? std::min(std::char_traits<WCHAR>::length(documentName), kDocumentNameChars)
                                       : 0;
    std::fill(std::begin(pdev->documentName), std::end(pdev->documentName), u'\0');
    std::copy(documentName, documentName + length, pdev->documentName);
    std::fill(std::begin(pdev->job.outputName), std::end(pdev->job.outputName), u'\0');
    std::unique_ptr<QvJobInfoData> info;
    if (CreateQvJobInfo(&info) != 0) status = -1;
    pdev->job.qvJobInfo = info.release();
    if (status != 0) return status;
    return PdlOpenPrinterOutput(pdev, pdev->docPrinterHandle);
}

int BeginJobOutput(RenderPdev* pdev)
{
    if (!pdev || Aborted(pdev) || !(pdev->jobFlags & kJobStarted) ||
        (pdev->segmentState & kItemBeingRecorded) == kItemBeingRecorded)
        return -1;
    pdev->jobFlags |= kJobOutputBegun;
    const JobSetupServices* setup = pdev->job.setup;
    int status = setup && setup->setupJobFromSettings ? setup->setupJobFromSettings(pdev) : -1;
    pdev->job.savedLayout = pdev->job.layout;
    // The options of the first page may ask for what the start did not see: security marking comes with the
    // job information's data.
    if (status == 0)
        if (const char* reason = UnsupportedJobReason(pdev)) {
            FailureLog("<DrvStartPage> ") << "the job cannot be printed: " << reason << "\n";
            status = -1;
        }
    // A direct-fax job goes to the destinations its application handed over; without them it has none.
    if (status == 0 && pdev->directFax && !pdev->faxJobSets) {
        FailureLog("<DrvStartPage> ") << "the job cannot be printed: a direct-fax job needs its destination list\n";
        status = -1;
    }
    if (status == 0) {
        status = ResetGraphicsState(pdev, true);
        // A form-registration job, and a direct-fax job written once per destination, are recorded whole and
        // written at the end of the document.
        if (pdev->formRegistrationJob || (pdev->directFax && pdev->faxJobSets)) pdev->storedJob = 1;
        else if (status == 0 && !pdev->deferJobHeader) status = BeginJob(pdev, 0);
        // A recorded job writes its blank front cover when its pages are replayed.
        if (status == 0 && pdev->coverMode == 2 && !IsRecordedJob(pdev)) status = EmitFrontCover(pdev);
    }
    if (status != 0) {
        AbortDocument(pdev);
        return -1;
    }
    return 0;
}

int BeginPageOutput(RenderPdev* pdev)
{
    if (!pdev || Aborted(pdev) || !pdev->operatorLayer || !(pdev->jobFlags & kJobStarted) ||
        (pdev->jobFlags & kJobPageOpen))
        return -1;
    if (!(pdev->stateFlags & kStateDdmCacheValid)) ResetDdmCache(pdev, true);
    int status = 0;
    if (!(pdev->jobFlags & kJobOutputBegun)) {
        status = BeginJobOutput(pdev);
        if (Aborted(pdev)) return -1;
    }
    if (status == 0 && (pdev->jobFlags & kJobPageOpen)) status = -1;
    // After a reset between pages the page's paper and orientation are those of the newer DEVMODE.
    if (status == 0 && (pdev->jobFlags & kJobGeometryDue) && RecomputePageGeometry(pdev) != 0) {
        FailureLog("<DrvStartPage> ") << "the page's paper or orientation setting cannot be used\n";
        status = -1;
    }
    if (status == 0 && !(pdev->jobFlags & kJobSheetOpen)) status = StartLogicalPage(pdev);
    if (status == 0 && !(pdev->jobFlags & kJobPageOpen)) {
        pdev->jobFlags |= kJobPageOpen;
        status |= WriteJobLogComment(pdev, u"StartPage", kLogElapsed);
        if (pdev->defaultFontSet) status |= SelectDefaultFont(pdev);
        status |= EmitPageTransform(pdev);
        status |= EmitPrintModeFlags(pdev);
        const PageLayout& layout = pdev->job.layout;
        if (pdev->pageEdgeCheck)
            CheckBindingRotation(pdev, layout.paper, layout.outputPaper, layout.landscape,
                                 static_cast<uint16_t>(layout.tray), layout.nupCount);
    }
    if (status != 0) {
        AbortDocument(pdev);
        return -1;
    }
    return 0;
}

int PrepareDrawing(RenderPdev* pdev)
{
    if (!pdev || Aborted(pdev)) return -1;
    // A suppressed job's data come later from the hand-over file: nothing of this one may reach the printer.
    if (IsSuppressed(pdev)) return -1;
    if (!(pdev->jobFlags & kJobStarted)) {
        pdev->stateFlags |= kStateJobFailed;
        return -1;
    }
    pdev->jobFlags |= kJobPageDrawn;
    if (IsStampOrHeaderMode(pdev)) return 0;
    if (!(pdev->jobFlags & kJobPageOpen) && BeginPageOutput(pdev) != 0) {
        pdev->stateFlags |= kStateJobFailed;
        return -1;
    }
    if (!(pdev->jobFlags & kJobPageOpen)) return -1;
    if ((pdev->jobFlags & kPageReady) != kPageReady) {
        pdev->stateFlags |= kStateJobFailed;
        return -1;
    }
    return 0;
}

namespace {

// A security-marked job is written whole into its file, never to the printer, and the file handed to the
// marking library, which sends the marked outputs. Without the file nothing is written at all.
int OutputMarkedJob(RenderPdev* pdev)
{
    if (OpenSecurityMarkingFile(pdev) != 0) {
        FailureLog("<DrvEndDoc> ") << "the security-marked job cannot be written for its marking: nothing is sent\n";
        return -1;
    }
    int status = 0;
    if (pdev->deferJobHeader) status |= BeginJob(pdev, 0);
    status |= IsRecordedJob(pdev) || pdev->bookletOn ? OutputStoredPages(pdev) : -1;
    status |= EndJob(pdev);
    status |= CloseSecurityMarkingFile(pdev);
    if (status != 0) {
        FailureLog("<DrvEndDoc> ") << "the security-marked job could not be written whole: nothing is sent\n";
        return -1;
    }
    if (ApplySecurityMarking(pdev) != 0) {
        FailureLog("<DrvEndDoc> ") << "the security marking of the job failed\n";
        return -1;
    }
    return 0;
}

}  // namespace

int RenderEndDoc(RenderPdev* pdev)
{
    if (!pdev || Aborted(pdev) || !(pdev->jobFlags & kJobStarted)) return -1;
    int status = 0;
    if (pdev->jobFlags & kJobPageOpen) {
        status |= WriteJobLogComment(pdev, u"EndJob without EndPage", kLogElapsed);
        status |= EndLogicalPage(pdev);
        if (pdev->jobFlags & kJobPageOpen) return -1;
    }
    if (pdev->jobFlags & kJobSheetOpen) {
        status |= WriteJobLogComment(pdev, u"EndJob with left Nup", kLogElapsed);
        status |= EndPhysicalPage(pdev);
        if (pdev->jobFlags & kJobSheetOpen) return -1;
    }
    if (NeedsDuplexBackface(pdev, 1)) status |= SkipDuplexBackface(pdev, true);
    pdev->job.documentCount += 1;
    // Overlay mode merges each recorded page with its form as it is replayed: without the component bound no
    // page is written.
    const bool overlayReady = pdev->logicalPageCount == 0 || InitFormOverlay(pdev) == 0;
    if (pdev->logicalPageCount == 0) {
        // Nothing was counted: the stream is only closed.
    } else if (!overlayReady) {
        status = -1;
    } else if (pdev->segmentState & kSegmentSetOpenBit) {
        if (pdev->formRegistrationJob) {
            status |= FinishFormJob(pdev);
        } else if (pdev->directFax && pdev->faxJobSets) {
            status |= OutputJobSets(pdev);
        } else if (pdev->securityMarking) {
            status |= OutputMarkedJob(pdev);
        } else {
            if (pdev->deferJobHeader) status |= BeginJob(pdev, 0);
            status |= IsRecordedJob(pdev) || pdev->bookletOn ? OutputStoredPages(pdev) : -1;
            status |= EndJob(pdev);
        }
        if (pdev->segmentState & kSegmentSetOpenBit) status |= PdlSegmentEnd(pdev);
    } else {
        if (pdev->backCoverOn) status |= EmitBackCover(pdev);
        status |= EndJob(pdev);
    }
    if (pdev->dataStream && pdev->dataStream->printerHandle && PdlCloseStream(pdev->dataStream) != 0) status = -1;
    if (status == 0) status = ReleaseJobMonitorLibrary(pdev);
    FreeFormOverlay(pdev);
    FreeJobResources(pdev);
    pdev->escapeOverrides.overridesApplied = 0;
    pdev->jobFlags &= ~kJobBegunAndOutput;
    return status ? -1 : 0;
}

BOOL DocumentStartDoc(SURFOBJ* pso, LPWSTR documentName, DWORD jobId)
{
    if (Qvpf::GetLogFlagWord() & kLogDocumentHooks) Qvpf::CLog() << "<UNI::OEMStartDoc> in\n";
    COemPDEVUni* oem = PlugInPdevOf(pso);
    RenderPdev* candidate = oem ? oem->GetRenderPdev() : nullptr;
    const bool valid = IsValidRenderPdev(candidate);
    // A second start while a document runs is refused before it changes anything.
    const bool secondStart = valid && (candidate->stateFlags & kStateDocumentStarted) &&
                             !(candidate->stateFlags & kStateJobTakenOver);
    if (oem && !secondStart) {
        if (Qvpf::CDeviceModelMgrDdm* manager = oem->GetDdmManager()) {
            manager->ReloadSettingsAndResolve();
            if (valid) ResetDdmCache(candidate, true);
        }
        if (jobId != 0) {
            auto info = std::make_unique<DocumentInfoUni>();
            int createJobType = 0;
            if (Qvpf::IDeviceModelMgr* manager = oem->GetDataManager())
                if (SUCCEEDED(manager->GetOption("DocEventCreateJobType", &createJobType)) && createJobType == 1)
                    oem->jobSuppressed = 1;
            info->jobInfo.SetLong(Qvpf::kJobId, static_cast<int32_t>(jobId));
            oem->SetDocumentInfo(std::move(info));
            // The hand-over file of an unannounced job is read when the user-interface side writes one.
            oem->jobState = oem->jobState == kJobStateAnnounced ? kJobStateStartedAnnounced
                                                                : kJobStateStartedUnannounced;
            if (oem->jobState == kJobStateStartedUnannounced && !oem->jobSuppressed) {
                Qvpf::CEscapeStreamData handOver;
                handOver.Run(reinterpret_cast<DEVOBJ*>(pso->dhpdev), jobId, pso);
                // The file's settings are those the job starts with.
                if (valid) ResetDdmCache(candidate, true);
            }
        }
    }
    TraceEnter(u"DrvStartDoc");
    TraceDumpSettings(kTraceDumpStartDoc, u"<INPUT  DEVMODE>", valid ? candidate : nullptr);
    BOOL result = TRUE;
    RenderPdev* pdev = RenderPdevOf(pso);
    if (!pdev) {
        result = FALSE;
    } else if (secondStart) {
        result = Refuse("DrvStartDoc", "a document is already started");
    } else {
        pdev->stateFlags |= kStateDocumentStarted;
        if (jobId) pdev->job.spoolerJobId = jobId;
        if (!(pdev->stateFlags & kStateJobTakenOver)) {
            const int prepared = RenderStartDocPrepare(pdev, pdev->printerHandle);
            const int started = RenderStartDoc(pdev, documentName);
            pdev->job.monitorJobId = jobId;
            pdev->job.jobMonitor = nullptr;
            pdev->stateFlags &= ~(kStatePageOutputBegun | kStatePageOpen);
            const char* unsupported = prepared == 0 && started == 0 ? UnsupportedJobReason(pdev) : nullptr;
            if (unsupported) FailureLog("<DrvStartDoc> ") << "the job cannot be printed: " << unsupported << "\n";
            if (prepared != 0 || started != 0 || unsupported) {
                AbortDocument(pdev, /*discard=*/true);
                pdev->stateFlags |= kStateJobFailed;
                result = FALSE;
            }
        }
    }
    TraceLeave(u"DrvStartDoc RetValue = %d", result);
    TraceElapsed(u"DrvStartDoc");
    if (Qvpf::GetLogFlagWord() & kLogDocumentHooks) Qvpf::CLog() << "<UNI::OEMStartDoc> out\n";
    return result;
}

BOOL DocumentStartPage(SURFOBJ* pso)
{
    COemPDEVUni* oem = PlugInPdevOf(pso);
    if (Qvpf::GetLogFlagWord() & kLogPageHooks) Qvpf::CLog() << "<UNI::OEMStartPage>\tin\n";
    if (oem && oem->jobSuppressed == 1) return TRUE;
    if (oem && oem->GetDocumentInfo()) oem->GetDocumentInfo()->pageStarted = true;
    TraceEnter(u"DrvStartPage");
    RenderPdev* record = oem ? oem->GetRenderPdev() : nullptr;
    TraceDumpSettings(kTraceDumpStartPage, u"<INPUT  DEVMODE>", IsValidRenderPdev(record) ? record : nullptr);
    BOOL result = TRUE;
    RenderPdev* pdev = RenderPdevOf(pso);
    if (!pdev || (pdev->stateFlags & kStateJobFailed)) {
        result = FALSE;
    } else if (!(pdev->stateFlags & kStateDocumentStarted)) {
        result = Refuse("DrvStartPage", "no document is started");
    } else if (!(pdev->stateFlags & kStatePageOpen)) {
        if ((pdev->jobFlags & kJobBegunAndOutput) != kJobBegunAndOutput) pdev->stateFlags |= kStatePageOutputBegun;
        pdev->stateFlags |= kStatePageOpen;
        pdev->stateFlags &= ~kStateJobTakenOver;
        // What the device's clip is at the new page is not known: the first clip begins with a reset.
        ResetClipState(pdev);
    }
    TraceLeave(u"DrvStartPage RetValue = %d", result);
    TraceElapsed(u"DrvStartPage");
    return result;
}

BOOL DocumentSendPage(SURFOBJ* pso)
{
    COemPDEVUni* oem = PlugInPdevOf(pso);
    if (oem && oem->jobSuppressed == 1) return TRUE;
    TraceEnter(u"DrvSendPage");
    BOOL result = TRUE;
    RenderPdev* pdev = RenderPdevOf(pso);
    if (!pdev) {
        result = FALSE;
    } else if (!(pdev->stateFlags & kStatePageOpen)) {
        result = Refuse("DrvSendPage", "no page is started");
    } else {
        if (Aborted(pdev) || !pdev->operatorLayer) {
            result = FALSE;
        } else if (((pdev->jobFlags & kJobOutputBegun) && FlushPendingRaster(pdev, 1) != 0) ||
                   EndLogicalPage(pdev) != 0) {
            AbortDocument(pdev);
            result = FALSE;
        }
        pdev->stateFlags &= ~kStatePageOpen;
    }
    TraceLeave(u"DrvSendPage RetValue = %d", result);
    TraceElapsed(u"DrvSendPage");
    return result;
}

BOOL DocumentEndDoc(SURFOBJ* pso, FLONG flags)
{
    COemPDEVUni* oem = PlugInPdevOf(pso);
    TraceEnter(u"DrvEndDoc");
    BOOL result = FALSE;
    if (RenderPdev* pdev = RenderPdevOf(pso)) {
        const bool suppressed = IsSuppressed(pdev);
        int status = 0;
        if ((flags | (suppressed ? kEndDocAbort : 0)) == kEndDocAbort) {
            // An abort the application asked for, or the planned end of a suppressed job: neither is a failure,
            // and a suppressed job's stream holds nothing that may be printed.
            AbortDocument(pdev, suppressed);
        } else if (pdev->stateFlags & kStatePageOutputBegun) {
            status = RenderEndDoc(pdev);
        }
        const bool failed = status != 0 || (pdev->stateFlags & kStateJobFailed);
        CloseDocumentOutput(pdev);
        pdev->stateFlags &=
            ~(kStateDocumentStarted | kStateDdmCacheValid | kStatePageOutputBegun | kStateJobTakenOver);
        result = failed ? FALSE : TRUE;
        if (failed) SetLastError(ERROR_GEN_FAILURE);
    }
    TraceLeave(u"DrvEndDoc RetValue = %d", result);
    TraceElapsed(u"DrvEndDoc");
    if (oem) oem->SetDocumentInfo(nullptr);
    return result;
}

}  // namespace Qvrend
