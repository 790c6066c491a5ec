// A printer's device context that prints, with the document events of its user-interface plug-in.
#include "PrinterDc.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "gdi/DeviceContexts.h"
#include "qvplatform/Platform.h"
#include "win/error.h"
#include "win/spooler.h"

namespace qvp::printcore {

namespace {

// The most events a filter may ask room for; a larger count is no list of events and is not asked again.
constexpr UINT kMaxFilterElements = 64;

// The events whose -1 refuses the call they belong to; an exception out of the plug-in counts as that refusal.
bool CanRefuse(int event)
{
    return event == DOCUMENTEVENT_CREATEDCPRE || event == DOCUMENTEVENT_STARTDOC ||
           event == DOCUMENTEVENT_STARTDOCPOST;
}

// A DEVMODE's whole size as its own fields give it; 0 for none or one too short for its public part.
DWORD DevmodeBytes(const DEVMODEW* devmode)
{
    if (!devmode || !PrintCore::DevmodeSizeFault(devmode, DWORD{devmode->dmSize} + devmode->dmDriverExtra).empty())
        return 0;
    return DWORD{devmode->dmSize} + devmode->dmDriverExtra;
}

}  // namespace

std::shared_ptr<PrinterDc> PrinterDc::Begin(LPCWSTR device, const DEVMODEW* devmode)
{
    std::shared_ptr<PrinterDc> dc(new PrinterDc);
    dc->name_ = device;
    if (!OpenPrinterW(device, Out(dc->printer_), nullptr)) {
        SetLastError(ERROR_INVALID_PRINTER_NAME);
        return nullptr;
    }
    if (const DWORD size = DevmodeBytes(devmode)) {
        const BYTE* bytes = reinterpret_cast<const BYTE*>(devmode);
        dc->givenDevmode_.assign(bytes, bytes + size);
    }
    // A driver without a user-interface plug-in, or with one that cannot be loaded, prints without events, as a
    // driver whose interface library has no DrvDocumentEvent.
    std::string why;
    dc->plugIn_ = UiPlugIn::ForPrinter(dc->printer_.get(), &why);
    void* events = nullptr;
    if (dc->plugIn_ && SUCCEEDED(dc->plugIn_->Object()->QueryInterface(IID_IPrintOemUI2, &events)) && events) {
        dc->events_ = static_cast<IPrintOemUI2*>(events);
        dc->core_ = PrintCore::OpenForPrinter(dc->printer_.get(), devmode, &why);
        if (dc->core_) dc->core_->PublishHelper(dc->events_);
    }
    dc->QueryFilter();

    DOCEVENT_CREATEDCPRE pre{nullptr, dc->name_.data(),
                             dc->givenDevmode_.empty() ? nullptr
                                                       : reinterpret_cast<PDEVMODEW>(dc->givenDevmode_.data()),
                             FALSE};
    PDEVMODEW chosen = nullptr;
    SetLastError(ERROR_SUCCESS);
    if (dc->Event(DOCUMENTEVENT_CREATEDCPRE, sizeof pre, &pre, sizeof chosen, &chosen) == DOCUMENTEVENT_FAILURE) {
        if (GetLastError() == ERROR_SUCCESS) SetLastError(ERROR_CANCELLED);
        return nullptr;
    }
    // The plug-in's DEVMODE stands for the application's; it stays the plug-in's, handed back at CREATEDCPOST,
    // so the context keeps a copy.
    if (const DWORD size = DevmodeBytes(chosen)) {
        const BYTE* bytes = reinterpret_cast<const BYTE*>(chosen);
        dc->givenDevmode_.assign(bytes, bytes + size);
    }
    PrintDeviceOptions options;
    options.printer = dc->name_;
    if (!dc->givenDevmode_.empty()) {
        options.devmode = reinterpret_cast<const DEVMODEW*>(dc->givenDevmode_.data());
        options.devmodeSize = static_cast<DWORD>(dc->givenDevmode_.size());
    }
    dc->device_ = PrintDevice::Open(options, &dc->deviceFailure_);
    // The context measures all the same; what it would print says why it cannot.
    if (!dc->device_) dc->failure_ = dc->deviceFailure_;
    // CREATEDCPOST hands the plug-in's DEVMODE pointer back; the context is told by Created.
    dc->chosen_ = chosen;
    return dc;
}

PrinterDc::~PrinterDc()
{
    // The rendering side ends before the user-interface plug-in lets its module go.
    device_.reset();
    if (events_) events_->Release();
    plugIn_.reset();
    core_.reset();
}

const DEVMODEW* PrinterDc::Devmode() const
{
    if (device_) return device_->Devmode();
    return givenDevmode_.empty() ? nullptr : reinterpret_cast<const DEVMODEW*>(givenDevmode_.data());
}

void PrinterDc::Created(HDC hdc)
{
    hdc_ = hdc;
    PDEVMODEW chosen = chosen_;
    chosen_ = nullptr;
    Event(DOCUMENTEVENT_CREATEDCPOST, sizeof chosen, hdc ? &chosen : nullptr);
}

void PrinterDc::Deleting()
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (doc_ != Doc::None) AbortDoc();
    Event(DOCUMENTEVENT_DELETEDC, 0, nullptr);
}

int PrinterDc::Event(int event, ULONG inSize, void* in, ULONG outSize, void* out)
{
    if (!events_ || event < DOCUMENTEVENT_FIRST || event >= DOCUMENTEVENT_LAST || !wanted_[event]) return 0;
    INT result = DOCUMENTEVENT_UNSUPPORTED;
    try {
        const HRESULT hr = events_->DocumentEvent(printer_.get(), event == DOCUMENTEVENT_CREATEDCPRE ? nullptr : hdc_,
                                                  event, inSize, in, outSize, out, &result);
        if (FAILED(hr)) return DOCUMENTEVENT_UNSUPPORTED;
    } catch (...) {
        return CanRefuse(event) ? DOCUMENTEVENT_FAILURE : DOCUMENTEVENT_UNSUPPORTED;
    }
    return result;
}

// Windows: the spooler asks for the list with room for every event (DOCUMENTEVENT_LAST - 1) and both counts
// set to 0xFFFFFFFF; a driver that changes neither, answers other than DOCUMENTEVENT_SUCCESS or does not take
// the event gets every event; one that needs more room is asked once more with that room. The list written is
// read no further than the room given, whatever count the driver claims.
void PrinterDc::QueryFilter()
{
    std::fill(std::begin(wanted_), std::end(wanted_), true);
    if (!events_) return;
    UINT room = DOCUMENTEVENT_LAST - 1;
    for (int ask = 0; ask < 2; ++ask) {
        std::vector<DWORD> buffer(offsetof(DOCEVENT_FILTER, aDocEventCall) / sizeof(DWORD) + room, 0);
        auto* filter = reinterpret_cast<DOCEVENT_FILTER*>(buffer.data());
        filter->cbSize = sizeof(DOCEVENT_FILTER);
        filter->cElementsAllocated = room;
        filter->cElementsNeeded = 0xFFFFFFFF;
        filter->cElementsReturned = 0xFFFFFFFF;
        wanted_[DOCUMENTEVENT_QUERYFILTER] = true;
        const int result =
            Event(DOCUMENTEVENT_QUERYFILTER, 0, nullptr, static_cast<ULONG>(buffer.size() * 4), filter);
        if (result != DOCUMENTEVENT_SUCCESS) return;
        const UINT needed = filter->cElementsNeeded, returned = filter->cElementsReturned;
        if (ask == 0 && needed != 0xFFFFFFFF && needed > room && needed <= kMaxFilterElements) {
            room = needed;
            continue;
        }
        if (returned == 0xFFFFFFFF) return;
        std::fill(std::begin(wanted_), std::end(wanted_), false);
        for (UINT i = 0; i < std::min(returned, room); ++i)
            if (filter->aDocEventCall[i] >= DOCUMENTEVENT_FIRST && filter->aDocEventCall[i] < DOCUMENTEVENT_LAST)
                wanted_[filter->aDocEventCall[i]] = true;
        return;
    }
}

int PrinterDc::Fail(DWORD error, std::string why)
{
    failure_ = std::move(why);
    SetLastError(error);
    return SP_ERROR;
}

void PrinterDc::AbortDevice()
{
    if (device_) device_->EndDoc(/*abort=*/true, nullptr);
    doc_ = Doc::None;
}

std::string PrinterDc::LastFailure() const
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return failure_;
}

int PrinterDc::StartDoc(const DOCINFOW* info)
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    failure_.clear();
    if (doc_ != Doc::None) return Fail(ERROR_BUSY, "a document is already open on the context");
    if (!device_) return Fail(ERROR_NOT_SUPPORTED, deviceFailure_);
    // The name as the spooler keeps it: cut at MAX_PATH characters.
    std::u16string name;
    if (info->lpszDocName) {
        const std::u16string_view given(info->lpszDocName);
        name.assign(given.substr(0, std::min<size_t>(given.size(), MAX_PATH)));
    }
    DOCINFOW copy = *info;
    copy.lpszDocName = name.c_str();
    const DOCINFOW* pointer = &copy;
    SetLastError(ERROR_SUCCESS);
    if (Event(DOCUMENTEVENT_STARTDOC, sizeof pointer, &pointer) == DOCUMENTEVENT_FAILURE) {
        failure_ = "the document events refused the job";
        return SP_ERROR;  // the plug-in's last error stays
    }
    std::string why;
    if (!device_->StartDoc(name, &why)) {
        const DWORD error = GetLastError();
        AbortDevice();
        return Fail(error ? error : ERROR_GEN_FAILURE, why);
    }
    doc_ = Doc::Open;
    LONG job = static_cast<LONG>(device_->JobId());
    SetLastError(ERROR_SUCCESS);
    if (Event(DOCUMENTEVENT_STARTDOCPOST, sizeof job, &job) == DOCUMENTEVENT_FAILURE) {
        const DWORD error = GetLastError();
        // As the application's AbortDoc: the plug-in hears of it, the job goes; the refusal's error stays.
        AbortDoc();
        failure_ = "the document events refused the job";
        SetLastError(error);
        return SP_ERROR;
    }
    // A job id of 0 (a printer whose spooler makes no job) still starts the document.
    return job > 0 ? job : 1;
}

int PrinterDc::StartPage()
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (doc_ != Doc::Open)
        return Fail(ERROR_INVALID_PARAMETER, doc_ == Doc::None ? "no document is open" : "a page is already open");
    Event(DOCUMENTEVENT_STARTPAGE, 0, nullptr);
    std::string why;
    if (!device_->StartPage(&why)) return Fail(ERROR_GEN_FAILURE, why);
    doc_ = Doc::Page;
    return 1;
}

int PrinterDc::EndPage()
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (doc_ != Doc::Page) return Fail(ERROR_INVALID_PARAMETER, "no page is open");
    Event(DOCUMENTEVENT_ENDPAGE, 0, nullptr);
    doc_ = Doc::Open;
    std::string why;
    if (!device_->SendPage(&why)) return Fail(ERROR_GEN_FAILURE, why);
    return 1;
}

int PrinterDc::EndDoc()
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (doc_ == Doc::None) return Fail(ERROR_INVALID_PARAMETER, "no document is open");
    // The plug-in may open and end a page of its own while this event runs (a stamp on an extra page).
    Event(DOCUMENTEVENT_ENDDOC, 0, nullptr);
    std::string why;
    bool ended = true;
    if (doc_ == Doc::Page) ended = device_->SendPage(&why);
    ended = device_->EndDoc(/*abort=*/!ended, ended ? &why : nullptr) && ended;
    doc_ = Doc::None;
    Event(DOCUMENTEVENT_ENDDOCPOST, 0, nullptr);
    if (!ended) return Fail(ERROR_GEN_FAILURE, why);
    failure_.clear();
    return 1;
}

int PrinterDc::AbortDoc()
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (doc_ == Doc::None) return Fail(ERROR_INVALID_PARAMETER, "no document is open");
    Event(DOCUMENTEVENT_ABORTDOC, 0, nullptr);
    AbortDevice();
    return 1;
}

bool PrinterDc::Reset(const DEVMODEW* devmode)
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (!device_ || doc_ == Doc::Page) {
        Fail(ERROR_INVALID_PARAMETER, device_ ? "a page is open" : deviceFailure_);
        return false;
    }
    const DEVMODEW* given = devmode;
    PDEVMODEW chosen = nullptr;
    Event(DOCUMENTEVENT_RESETDCPRE, sizeof given, &given, sizeof chosen, &chosen);
    const DEVMODEW* taken = chosen ? chosen : devmode;
    std::vector<BYTE> copy;
    if (const DWORD size = DevmodeBytes(taken))
        copy.assign(reinterpret_cast<const BYTE*>(taken), reinterpret_cast<const BYTE*>(taken) + size);
    std::string why;
    const bool reset = !copy.empty() && device_->Reset(reinterpret_cast<const DEVMODEW*>(copy.data()),
                                                       static_cast<DWORD>(copy.size()), &why);
    Event(DOCUMENTEVENT_RESETDCPOST, sizeof chosen, &chosen);
    if (!reset) {
        Fail(ERROR_INVALID_DATA, copy.empty() ? "the DEVMODE is too short for its own sizes" : why);
        return false;
    }
    return true;
}

int PrinterDc::Escape(int escape, int inSize, const void* in, int outSize, void* out)
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    DOCEVENT_ESCAPE call{escape, inSize, const_cast<void*>(in)};
    Event(DOCUMENTEVENT_ESCAPE, sizeof call, &call);
    if (!device_) return 0;
    return static_cast<int>(device_->Escape(static_cast<ULONG>(escape), static_cast<ULONG>(inSize), in,
                                            static_cast<ULONG>(outSize), out));
}

}  // namespace qvp::printcore

namespace {

using qvp::printcore::PrinterDc;

// The printing side of a live printer context from CreateDCW; null, with ERROR_INVALID_PARAMETER set, for any
// other handle.
std::shared_ptr<PrinterDc> JobOf(HDC hdc)
{
    std::shared_ptr<PrinterDc> job = qvp::gdi::PrinterJob(hdc);
    if (!job) SetLastError(ERROR_INVALID_PARAMETER);
    return job;
}

// A page or document call on the printing side of a printer context; SP_ERROR for any other handle.
int OnJob(HDC hdc, int (PrinterDc::*call)())
{
    std::shared_ptr<PrinterDc> job = JobOf(hdc);
    return job ? (job.get()->*call)() : SP_ERROR;
}

}  // namespace

qvp::PrintDevice* qvp::PrinterContextDevice(HDC hdc)
{
    std::shared_ptr<PrinterDc> job = qvp::gdi::PrinterJob(hdc);
    return job ? job->Device() : nullptr;
}

std::string qvp::PrinterContextFailure(HDC hdc)
{
    std::shared_ptr<PrinterDc> job = qvp::gdi::PrinterJob(hdc);
    return job ? job->LastFailure() : std::string();
}

int StartDocW(HDC hdc, const DOCINFOW* lpdi)
{
    std::shared_ptr<PrinterDc> job = JobOf(hdc);
    if (!job || !lpdi) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return SP_ERROR;
    }
    return job->StartDoc(lpdi);
}

int StartPage(HDC hdc) { return OnJob(hdc, &PrinterDc::StartPage); }
int EndPage(HDC hdc) { return OnJob(hdc, &PrinterDc::EndPage); }
int EndDoc(HDC hdc) { return OnJob(hdc, &PrinterDc::EndDoc); }
int AbortDoc(HDC hdc) { return OnJob(hdc, &PrinterDc::AbortDoc); }

HDC ResetDCW(HDC hdc, const DEVMODEW* lpdm)
{
    std::shared_ptr<PrinterDc> job = JobOf(hdc);
    if (!job || !lpdm) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return job->Reset(lpdm) ? hdc : nullptr;
}

int ExtEscape(HDC hdc, int iEscape, int cjInput, LPCSTR lpInData, int cjOutput, LPSTR lpOutData)
{
    if (cjInput < 0 || cjOutput < 0 || (cjInput && !lpInData) || (cjOutput && !lpOutData)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    std::shared_ptr<PrinterDc> job = qvp::gdi::PrinterJob(hdc);
    if (!job) return 0;
    return job->Escape(iEscape, cjInput, lpInData, cjOutput, lpOutData);
}
