// The handler of one printer DC's document events: its own copy of the job's DEVMODE and a device model bound
// to it, kept in step with the rendering plug-in through the private escapes; at the document's start the
// announcement, the print-time checks and the job's record stream; at each page end the decorations. One
// handler per DC lives in the dispatcher's map (DocumentEvents.h) from CREATEDCPRE to DELETEDC.
//
// The PostScript core's handler (CDocEventPS) decorates each page with PostScript text chunks; the Unidrv
// core's (CDocEventPCLRKQ) adds the header and footer, the private-escape status, the security marking and the
// job-owner data, and stamps the watermark at page ends.
//
// Everything the rendering side answers is outside input: sizes are checked against the buffers, and a
// DEVMODE or block is taken only when it fits what it claims. Threads: a handler is used by the thread that
// delivers its DC's events; its fields take no lock.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/jcl/EscapeStream.h"
#include "framework/jcl/JobInfoRecord.h"
#include "framework/model/DeviceModelMgr.h"
#include "framework/util/CoreKind.h"
#include "framework/util/RkqEscapes.h"
#include "ui/docevents/DocEventDc.h"
#include "ui/docevents/HeaderFooterContext.h"
#include "ui/docevents/PrintTimeSeams.h"
#include "win/types.h"

namespace Qvui {

// Document-event numbers and results.
inline constexpr int kEventCreateDcPre = 1;
inline constexpr int kEventCreateDcPost = 2;
inline constexpr int kEventResetDcPre = 3;
inline constexpr int kEventResetDcPost = 4;
inline constexpr int kEventStartDoc = 5;
inline constexpr int kEventStartPage = 6;
inline constexpr int kEventEndPage = 7;
inline constexpr int kEventEndDoc = 8;
inline constexpr int kEventAbortDoc = 9;
inline constexpr int kEventDeleteDc = 10;
inline constexpr int kEventEscape = 11;
inline constexpr int kEventEndDocPost = 12;
inline constexpr int kEventStartDocPost = 13;
inline constexpr int kEventQueryFilter = 14;
inline constexpr int kEventSuccess = 1;
inline constexpr int kEventUnsupported = 0;
inline constexpr int kEventFailure = -1;

// The event inputs and the filter output, as the document-event interface lays them out.
struct DocEventCreateDcPre {
    const char16_t* driver;
    const char16_t* device;
    DEVMODEW* devmode;
    BOOL informationContext;
};
struct DocEventEscape {
    int escape;
    int inputSize;
    const void* input;
};
struct DocEventFilter {
    DWORD size;
    DWORD elementsAllocated;
    DWORD elementsNeeded;
    DWORD elementsReturned;
    DWORD events[1];
};

// The smallest DEVMODE the core's escapes hand over (the public DEVMODEW) and the largest public part any
// version of it has had: a dmSize outside these is no DEVMODE.
inline constexpr DWORD kSmallestFetchedDevmode = 220;
inline constexpr WORD kSmallestPublicDevmode = 68;
inline constexpr WORD kLargestPublicDevmode = 220;
// The largest block taken from a rendering-side answer (device options, marking and job-owner data).
inline constexpr uint32_t kLargestFetchedBlock = 1u << 20;
// Document names kept for the header and footer and in the job record.
inline constexpr size_t kLongestDocumentName = 260;
// The last error a cancelled prompt leaves; never set for anything else.
inline constexpr DWORD kErrorPrintCancelled = 63;

class CDocEvent {
public:
    CDocEvent(HANDLE printer, int kind);
    virtual ~CDocEvent();
    CDocEvent(const CDocEvent&) = delete;
    CDocEvent& operator=(const CDocEvent&) = delete;

    virtual int OnDocumentEvent(int event, HDC dc, ULONG inSize, void* in, ULONG outSize, void* out,
                                IUnknown* coreHelper);
    virtual int OnCreateDCPre(ULONG inSize, void* in, ULONG outSize, void* out);
    virtual int OnCreateDCPost(ULONG inSize, void* in, ULONG outSize, void* out);
    virtual int OnResetDCPre(ULONG inSize, void* in, ULONG outSize, void* out);
    virtual int OnResetDCPost(ULONG inSize, void* in, ULONG outSize, void* out);
    virtual int OnStartDoc(ULONG inSize, void* in, ULONG outSize, void* out);
    virtual int OnStartDocPost(ULONG inSize, void* in, ULONG outSize, void* out);
    virtual int OnStartPage(ULONG inSize, void* in, ULONG outSize, void* out);
    virtual int OnEndPage(ULONG inSize, void* in, ULONG outSize, void* out);
    virtual int OnEscape(ULONG inSize, void* in, ULONG outSize, void* out);
    virtual int OnAbortDoc(ULONG inSize, void* in, ULONG outSize, void* out);
    virtual int OnEndDoc(ULONG inSize, void* in, ULONG outSize, void* out);
    virtual int OnEndDocPost(ULONG inSize, void* in, ULONG outSize, void* out);
    virtual int OnDeleteDC(ULONG inSize, void* in, ULONG outSize, void* out);
    // The plug-in's block within the DEVMODE copy by the core's rule (null when there is none); the core's own
    // private size of a DEVMODE (0 when dmDriverExtra cannot hold its size field).
    virtual void LocateOEMDevmode() = 0;
    virtual DWORD GetCorePrivateSize(const DEVMODEW* devmode) const = 0;
    // The stream of the job's records, built and delivered; 1, or -1 when the security marking failed.
    virtual int SendJobData();
    virtual uint32_t GetDevmodeQueryCode() const = 0;
    virtual int AddDeviceOptionsRecord(Qvpf::CRenderSendData& stream);
    virtual int AddJobInfoRecord(Qvpf::CRenderSendData& stream);
    virtual bool CollectDeviceOptions(std::vector<BYTE>* options);
    // The fax cover sheet's record once the print-time fax prompt gives its data; nothing before.
    virtual void AddFaxCoverSheetRecord(Qvpf::CRenderSendData& stream);
    virtual int SendRenderData(Qvpf::CRenderSendData& stream);
    // The print-time prompts and checks and the job record's completion. Until the prompts are built each
    // answers "go on": 1 or true, the record filled from the printer and the spooler's job.
    virtual int RunPrintTimeDialogs();
    virtual void StoreJobType();
    virtual int CheckPrintTimeSettings();
    virtual bool ConfirmSharedFormRegistration();
    virtual void FillJobRecordAtStartDocPost(int jobId);
    virtual void NotifyPageWarden();
    virtual void OpenAccountingWebPage();
    virtual bool IsJobStringSettingValid(const char* feature);

    // 1, or -1 when the device model cannot be initialised over the DEVMODE.
    int AttachSettings();
    // Copies the DEVMODE (public part and dmDriverExtra bytes) when it is one; the bytes copied, or 0 when
    // nothing was taken and the old copy stays.
    size_t TakeDevmode(const DEVMODEW* devmode, bool keepPrivate, size_t available);
    void FetchRenderDevmode(bool keepPrivate);
    void ApplyStoredSettingsBlob();
    bool IsProxyHost();

    // The state the Parts of the print-time work read and write.
    HANDLE Printer() const { return printer_; }
    HDC Dc() const { return hdc_; }
    int Kind() const { return kind_; }
    Qvpf::CDeviceModelMgr& Model() { return deviceModel_; }
    const std::vector<BYTE>& DevmodeCopy() const { return devmodeCopy_; }
    DEVMODEW* Devmode() { return devmodeCopy_.empty() ? nullptr : reinterpret_cast<DEVMODEW*>(devmodeCopy_.data()); }
    BYTE* OemDevmode() const { return oemDevmode_; }
    uint8_t RenderState() const { return renderState_; }
    bool DocActive() const { return docActive_; }
    bool JobPrepared() const { return jobPrepared_; }
    int JobId() const { return jobId_; }
    Qvpf::CJobInfoRecord& JobRecord() { return jobRecord_; }

    // An escape on the DC through the current access.
    int Escape(uint32_t escape, uint32_t inSize, const void* in, uint32_t outSize, void* out);
    // A setting read as text or number; false when it cannot be read.
    bool ReadOption(const char* feature, std::string* option);
    bool ReadNumber(const char* feature, int* value);
    // A 'QPDm' query of two steps into *block: the size, then the data of that size; false, *block untouched,
    // when the size is not at least `smallest` or above kLargestFetchedBlock, or the second answer differs.
    bool FetchQuery(uint32_t subCode, uint32_t smallest, std::vector<BYTE>* block);

protected:
    // Whether the DEVMODE copy, with the core's private size given, holds the plug-in's block at its end; sets
    // oemDevmode_ to it or null.
    void LocateAfterCorePart(DWORD corePrivate);
    // The record stream of both cores: the job information, the device options and the fax cover sheet.
    void AddCommonRecords(Qvpf::CRenderSendData& stream);
    bool IsRenderedLocally();
    bool WriteHandOverFile(uint32_t size, const BYTE* data);

    BYTE* oemDevmode_ = nullptr;
    std::vector<BYTE> devmodeCopy_;
    HANDLE printer_ = nullptr;
    HDC hdc_ = nullptr;
    Qvpf::CDeviceDescription_PlugIn* description_ = nullptr;
    Qvpf::CDeviceModelMgr deviceModel_;
    IUnknown* coreHelper_ = nullptr;
    bool jobPrepared_ = false;
    bool docActive_ = false;
    bool resetPending_ = false;
    bool jobTypeLocked_ = false;
    uint8_t renderState_ = 0;
    uint8_t proxyHostState_ = 0;
    int kind_ = 0;
    Qvpf::CJobInfoRecord jobRecord_;
    bool externalAuthDone_ = false;
    int jobId_ = 0;
    bool settingsAttached_ = false;
    bool storedBlobApplied_ = false;
    CEscapeSession* escapeSession_ = nullptr;

private:
    bool storeGiven_ = false;
};

class CDocEventPS : public CDocEvent {
public:
    // The size of one 'QPDo' chunk and of its text area.
    static constexpr size_t kChunkSize = 65548;
    static constexpr size_t kChunkText = 65535;

    CDocEventPS(HANDLE printer) : CDocEvent(printer, 1) {}
    ~CDocEventPS() override = default;
    int OnStartPage(ULONG inSize, void* in, ULONG outSize, void* out) override;
    void LocateOEMDevmode() override;
    DWORD GetCorePrivateSize(const DEVMODEW* devmode) const override;
    uint32_t GetDevmodeQueryCode() const override { return Qvpf::kQueryDevmodePs; }

    // The watermark's texts of this page at their injection points; false when no watermark is due.
    bool DecoratePostScriptPage();
    // The text as 'QPDo' chunks at the injection point; the answer of the last escape.
    int SendDecorationText(uint16_t point, const std::string& text, uint16_t pageIndex);
    bool GetImageableAreaOfPaper(int32_t area[4]);
    uint16_t PageIndex() const { return pageIndex_; }

private:
    uint16_t pageIndex_ = 0;
    std::vector<BYTE> decorationBuffer_;
};

class CDocEventPCLRKQ : public CDocEvent {
public:
    CDocEventPCLRKQ(HANDLE printer) : CDocEvent(printer, 3) {}
    ~CDocEventPCLRKQ() override = default;
    int OnResetDCPost(ULONG inSize, void* in, ULONG outSize, void* out) override;
    int OnStartDoc(ULONG inSize, void* in, ULONG outSize, void* out) override;
    int OnStartDocPost(ULONG inSize, void* in, ULONG outSize, void* out) override;
    int OnEndPage(ULONG inSize, void* in, ULONG outSize, void* out) override;
    int OnEndDoc(ULONG inSize, void* in, ULONG outSize, void* out) override;
    void LocateOEMDevmode() override;
    DWORD GetCorePrivateSize(const DEVMODEW* devmode) const override;
    int SendJobData() override;
    uint32_t GetDevmodeQueryCode() const override { return Qvpf::kQueryDevmodeUni; }
    // The refusal of a job whose security marking cannot be kept; shown with the print-time messages.
    virtual void ShowMarkingRefusal();

    // The page-end decorations; the result of the last stamp or header/footer drawing, 1 when none ran.
    int DecorateEndOfPage(bool final);
    bool BeginExtraPage();
    bool EndExtraPage();
    int StampWatermark(const Qvpf::PageInfo& page);
    HeaderFooterContext* HeaderFooter() { return headerFooterContext_.get(); }
    const std::vector<BYTE>& SwbData() const { return swbData_; }
    const std::vector<BYTE>& JobOwnerData() const { return jobOwnerData_; }

private:
    HeaderFooterContext& EnsureHeaderFooter();
    // RKQESC_GET_SWBDATA or RKQESC_GET_JOBOWNERINFO in two steps; the bytes, or empty.
    std::vector<BYTE> FetchSizedBlock(uint32_t escape);
    // False when the job must be refused for its security marking.
    bool CheckSecurityMarking();
    // The marking records; false when the number of outputs could not be had.
    bool AddMarkingRecords(Qvpf::CRenderSendData& stream);

    std::unique_ptr<HeaderFooterContext> headerFooterContext_;
    BYTE pescStatus_[Qvpf::kPescStatusSize] = {};
    bool pescStatusValid_ = false;
    std::vector<BYTE> swbData_;
    std::vector<BYTE> jobOwnerData_;
};

}  // namespace Qvui
