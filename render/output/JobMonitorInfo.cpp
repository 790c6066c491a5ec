/*
 * Registers a print job with the job-monitor library and hands the caller an open connection to
 * it. SwbJobMonitorRecord decides whether an output is registered at all and fills a request from
 * the pdev; FillJobMonitorJobInfo completes it from the printer and the settings and cuts every
 * text to its limit in ANSI bytes; SwbJobMonitorInfo checks the result, turns it back into UTF-16
 * and writes two byte records, the first carrying the address of the second. The returned handle
 * belongs to the caller, who must end it with SwbFinishJobMonitor, with or without sending the
 * report.
 */
#include "render/output/JobMonitorInfo.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <vector>

#include "framework/ddm/DeviceModelMgrDdm.h"
#include "framework/jcl/JobMonitorClient.h"
#include "framework/jcl/JobMonitorLibrary.h"
#include "framework/util/Log.h"
#include "render/driverfiles/DriverFiles.h"
#include "render/items/DdmItemTable.h"
#include "render/items/DdmItems.h"
#include "render/job/CoverLayout.h"
#include "render/output/JobSettingAccessors.h"
#include "render/pdev/OemPDEV.h"
#include "render/pdev/RenderPdev.h"
#include "render/support/IndexedLocks.h"
#include "render/support/RenderText.h"
#include "windows.h"

namespace Qvrend {

namespace {

namespace R = Qvpf::JobMonitorRecordLayout;
namespace X = Qvpf::JobMonitorExtensionLayout;

// Limits of the description's texts in bytes: a text must stay below the first four, the detail and the fax
// texts may reach the last two.
constexpr size_t kPortNameBelow = 260;
constexpr size_t kDocumentNameBelow = 260;
constexpr size_t kPrinterNameBelow = 257;
constexpr size_t kUserNameBelow = 65;
constexpr size_t kDetailMost = 80;
constexpr size_t kFaxTextMost = 32;
// The client id and the job id are each taken to at most this many bytes.
constexpr size_t kIdPartBytes = 64;
// The user-name buffer of the description, in characters.
constexpr size_t kUserBufferChars = 132;
constexpr char16_t kUnknownUser[] = u"UnknownUser";

uint32_t Setting(RenderPdev* pdev, DdmId id) { return GetSettingNumber(pdev, id, 0, 0); }

// The setting's value is the address of a text carried as a number, so it is copied into a string
// at once and callers hold no pointer into the settings. Not set and a zero address both give an
// empty text.
std::u16string SettingText(RenderPdev* pdev, DdmId id)
{
    const uint64_t value = GetDdmValue(pdev, id, kDdmText, 8);
    if (value == kDdmNotSet || value == 0) return {};
    return reinterpret_cast<const char16_t*>(static_cast<uintptr_t>(value));
}

// A failed conversion gives an empty text, which callers cannot tell from a text that was empty to
// begin with.
std::string Ansi(const std::u16string& text)
{
    std::string out;
    return WideToAnsiAlloc(text.c_str(), &out) ? out : std::string();
}

std::u16string Wide(const char* text)
{
    std::u16string out;
    return text && AnsiToWideAlloc(text, &out) ? out : std::u16string();
}

// Writes the least significant byte first, whatever the alignment of the field: 0x12345678 becomes
// 78 56 34 12.
void PutU32(BYTE* at, uint32_t value)
{
    for (int i = 0; i < 4; ++i) at[i] = static_cast<BYTE>(value >> (8 * i));
}

// The text into a field of `chars` UTF-16 characters, cut to leave its terminator.
void PutText(BYTE* at, size_t chars, const std::u16string& text)
{
    // The terminator is not written here: the record must be zeroed beforehand, and stopping at
    // chars - 1 leaves its last character zero. With chars 33 a text of 40 characters is cut to
    // 32. A field of 0 characters is not allowed, since chars - 1 would wrap around.
    const size_t n = std::min(text.size(), chars - 1);
    for (size_t i = 0; i < n; ++i) {
        at[2 * i] = static_cast<BYTE>(text[i]);
        at[2 * i + 1] = static_cast<BYTE>(text[i] >> 8);
    }
}

// A tab is not a blank here, so a name that starts with one keeps it.
bool Blank(char16_t c) { return c == u' ' || c == u'\u3000'; }

// The order of the tests is the precedence: fax hides everything else, and item 336 is looked at
// before item 334. A job with 336 = 1 and 334 = 4 is therefore a form job, and no delay is
// recorded for it. Values of 334 outside 1 to 4 count as a normal job.
uint32_t JobKind(RenderPdev* pdev, bool faxJob)
{
    if (faxJob) return Setting(pdev, 1800) == 1 ? Qvpf::kJobMonitorFaxWithDestination : Qvpf::kJobMonitorFax;
    if (Setting(pdev, 336) == 1) return Qvpf::kJobMonitorForm;
    switch (Setting(pdev, 334)) {
    case 1: return Qvpf::kJobMonitorSecurePrint;
    case 2: return Qvpf::kJobMonitorSamplePrint;
    case 3: return Qvpf::kJobMonitorSaveToMailBox;
    case 4: return Qvpf::kJobMonitorDelayedPrint;
    default: return Qvpf::kJobMonitorNormal;
    }
}

// The display text of the current "OutputBin" option, up to its first CR.
std::u16string OutputBinText(RenderPdev* pdev)
{
    // No manager, no current option or no display name gives an empty detail text, which does not
    // stop the registration.
    Qvpf::CDeviceModelMgrDdm* manager = pdev->oemPdev ? pdev->oemPdev->GetDdmManager() : nullptr;
    if (!manager) return {};
    std::string option;
    std::u16string name;
    if (FAILED(manager->GetOption("OutputBin", &option)) ||
        !manager->GetOptionDisplayName("OutputBin", option, &name))
        return {};
    // A display name such as "Tray 1\rUpper" is cut to "Tray 1"; one without a CR is taken whole.
    const size_t cr = name.find(u'\r');
    return cr == std::u16string::npos ? name : name.substr(0, cr);
}

}  // namespace

// Everything that can be checked without the library is checked first, so those failures have
// nothing to undo. Once the library is open, each failure path must end the connection before it
// returns. The id text and the handle are written only after the library has taken the records, so
// on failure the id buffer stays as the caller left it and the handle is null.
int SwbJobMonitorInfo(Qvpf::ZorLibDll** handle, char* idText, const JobMonitorJobInfo& info)
{
    if (!handle || !idText) return kJobMonitorInfoMissing;
    *handle = nullptr;
    if (info.faxJob > 1) return kJobMonitorInfoBadKind;
    const bool fax = info.faxJob == 1;
    // The detail text is required only for a job that is no fax, the two fax texts only for a fax;
    // the other kind's pointers may be null. This has to precede the length checks, as strlen must
    // not be given a null pointer.
    if (!info.portName || !info.documentName || !info.printerName || !info.userName || (!fax && !info.detail) ||
        (fax && (!info.faxName || !info.faxNumber)))
        return kJobMonitorInfoMissing;
    // A port name of 259 bytes passes and one of 260 is refused, while a detail text of exactly 80
    // bytes still passes.
    if (std::strlen(info.portName) >= kPortNameBelow || std::strlen(info.documentName) >= kDocumentNameBelow ||
        std::strlen(info.printerName) >= kPrinterNameBelow || std::strlen(info.userName) >= kUserNameBelow ||
        (!fax && std::strlen(info.detail) > kDetailMost) ||
        (fax && (std::strlen(info.faxName) > kFaxTextMost || std::strlen(info.faxNumber) > kFaxTextMost)))
        return kJobMonitorInfoTooLong;

    Qvpf::ZorLibDll* library = Qvpf::ZorLibLoader_Init();
    if (!library) return kJobMonitorInfoLibrary;
    const LPCWSTR clientId = Qvpf::ZorLibLoader_GetClientId(library);
    WCHAR jobId[Qvpf::kZorLibJobIdChars] = {};
    if (!clientId || Qvpf::ZorLibLoader_GetJobId(library, jobId) != 1) {
        Qvpf::ZorLibLoader_Uninit(library);
        return kJobMonitorInfoLibrary;
    }
    // An id that is too long is refused, not shortened: parts of 20 and 26 bytes make 20 + 1 + 26
    // = 47 and pass, one byte more makes 48 and fails. Two parts at their own limit of 64 would
    // make 129.
    const std::string id = CutAnsi(Ansi(clientId), kIdPartBytes) + "." + CutAnsi(Ansi(jobId), kIdPartBytes);
    if (id.size() >= kJobMonitorIdTextLimit) {
        Qvpf::ZorLibLoader_Uninit(library);
        return kJobMonitorInfoTooLong;
    }

    // Both records start zeroed, which gives PutText its terminators and leaves fields not set
    // below at 0.
    std::vector<BYTE> record(R::kSize, 0);
    std::vector<BYTE> detail(X::kSize, 0);
    {
        IndexedLockHolder lock(5);
        // One reading of the clock serves both the time stamp and the delay, so the two agree with
        // each other.
        const int64_t now = static_cast<int64_t>(std::time(nullptr));
        PutU32(detail.data() + X::kRecordSize, X::kSize);
        PutText(detail.data() + X::kJobId, X::kJobIdChars, jobId);
        PutText(detail.data() + X::kDocumentName, X::kDocumentNameChars, Wide(info.documentName));
        if (fax) {
            PutText(detail.data() + X::kFaxLine1, X::kFaxLineChars, Wide(info.faxName));
            PutText(detail.data() + X::kFaxLine2, X::kFaxLineChars, Wide(info.faxNumber));
        } else {
            PutText(detail.data() + X::kFormName, X::kFormNameChars, Wide(info.detail));
        }
        PutU32(detail.data() + X::kJobKind, info.jobKind);
        PutU32(detail.data() + X::kTimeStamp, static_cast<uint32_t>(now));
        // Hour and minute are packed into one word, the hour in the high byte: 13:30 is 13 << 8 |
        // 30 = 0x0D1E. For other job kinds the field stays 0.
        if (info.jobKind == Qvpf::kJobMonitorDelayedPrint)
            PutU32(detail.data() + X::kDelay,
                   Qvpf::CJobMonitorClient::DelaySeconds(now, static_cast<WORD>(info.item451 << 8 | info.item452)));
        PutU32(detail.data() + X::kStapleOffered, fax ? 0 : info.markFlag);
        PutText(detail.data() + X::kPortName, X::kPortNameChars, Wide(info.portName));
    }
    PutU32(record.data() + R::kRecordSize, R::kSize);
    PutText(record.data() + R::kPrinterName, R::kPrinterNameChars, Wide(info.printerName));
    PutText(record.data() + R::kPortName, R::kPortNameChars, Wide(info.portName));
    PutText(record.data() + R::kUserName, R::kUserNameChars, Wide(info.userName));
    PutU32(record.data() + R::kFixed1, 2);
    PutU32(record.data() + R::kFixed2, 1);
    PutU32(record.data() + R::kFixed3, 1);
    // The address takes eight bytes in the record whatever the pointer size of the build. From
    // here on the detail vector must not be resized or moved from, and it has to outlive the
    // ZorLibLoader_Set call below.
    const uint64_t address = reinterpret_cast<uintptr_t>(detail.data());
    std::memcpy(record.data() + R::kExtension, &address, sizeof address);
    if (Qvpf::ZorLibLoader_Set(library, record.data()) != 1) {
        Qvpf::ZorLibLoader_Uninit(library);
        return kJobMonitorInfoLibrary;
    }
    // The whole buffer of kJobMonitorIdTextBytes is cleared, so the id of at most 47 bytes is
    // terminated without a further write.
    std::memset(idText, 0, kJobMonitorIdTextBytes);
    std::memcpy(idText, id.data(), id.size());
    *handle = library;
    return kJobMonitorInfoOk;
}

int SwbFinishJobMonitor(Qvpf::ZorLibDll** handle, bool send)
{
    if (!handle || !*handle) return 0;
    // The caller's handle is cleared before the library is called, so a second call finds null and
    // answers 0 instead of ending the connection twice.
    Qvpf::ZorLibDll* library = *handle;
    *handle = nullptr;
    bool ok = true;
    if (send) ok = Qvpf::ZorLibLoader_Send(library) == 1;
    // The connection is ended even when the send failed; either failure alone makes the answer -1.
    if (Qvpf::ZorLibLoader_Uninit(library) != 1) ok = false;
    return ok ? 0 : -1;
}

WCHAR* GetJobUserName(WCHAR* buffer, size_t size, const WCHAR* jobUser)
{
    if (!buffer || size == 0) return nullptr;
    std::u16string name;
    // GetUserNameW fails when the name does not fit, which leaves the name empty and falls back to
    // jobUser below.
    std::vector<WCHAR> own(size + 1, WCHAR{0});
    DWORD length = static_cast<DWORD>(own.size());
    if (GetUserNameW(own.data(), &length)) name = own.data();
    // Only this copy is upper-cased, and only in its ASCII letters, so the name handed out keeps
    // its own spelling.
    std::u16string upper = name;
    for (char16_t& c : upper)
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    // The service account runs the job for its owner: the owner is the spooler job's user, never whoever
    // logged on last.
    if (name.empty() || upper == u"SYSTEM") name = jobUser ? jobUser : u"";
    size_t first = 0;
    while (first < name.size() && Blank(name[first])) ++first;
    // Clearing the whole buffer supplies the terminator, because both copies below write at most
    // size - 1 characters.
    std::fill(buffer, buffer + size, WCHAR{0});
    // Reached for an empty name and for one made of blanks only. The answer is null although the
    // buffer holds a text, so a caller that wants the substitute must read the buffer.
    if (first == name.size()) {
        const size_t n = std::min(std::char_traits<char16_t>::length(kUnknownUser), size - 1);
        std::copy(kUnknownUser, kUnknownUser + n, buffer);
        return nullptr;
    }
    // For "  Ann" the first character taken is at index 2, and n is 5 - 2 = 3.
    const size_t n = std::min(name.size() - first, size - 1);
    std::copy(name.begin() + static_cast<std::ptrdiff_t>(first),
              name.begin() + static_cast<std::ptrdiff_t>(first + n), buffer);
    return buffer;
}

Qvpf::ZorLibDll* FillJobMonitorJobInfo(const JobMonitorRequest& request, RenderPdev* pdev, char* idText)
{
    if (!pdev || !idText) return nullptr;
    // Cleared first, so that each later failure leaves an empty id text.
    std::memset(idText, 0, kJobMonitorIdTextBytes);
    std::u16string printerName = request.printerName ? request.printerName : u"";
    std::u16string portName = request.portName ? request.portName : u"";
    if (printerName.empty() || portName.empty()) {
        // The printer is asked only when a name is missing, and its answer fills only the missing
        // one. The names in the structure point into this vector, so they are copied out before it
        // goes away.
        const std::vector<BYTE> info = GetPrinterInfo5Alloc(request.printer);
        if (info.size() >= sizeof(PRINTER_INFO_5W)) {
            const auto* five = reinterpret_cast<const PRINTER_INFO_5W*>(info.data());
            if (printerName.empty() && five->pPrinterName) printerName = five->pPrinterName;
            if (portName.empty() && five->pPortName) portName = five->pPortName;
        }
    }
    std::u16string user;
    // Sources 1 and 4 take the name from item 5121, 5 and 6 from item 5150. These do not fall back
    // when the item is empty; the request's name and then the thread's user are used only for the
    // other values.
    const uint32_t userSource = Setting(pdev, 5127);
    if (userSource == 1 || userSource == 4) user = SettingText(pdev, 5121);
    else if (userSource == 5 || userSource == 6) user = SettingText(pdev, 5150);
    else if (request.userName && *request.userName) user = request.userName;
    else {
        WCHAR buffer[kUserBufferChars] = {};
        // No owner is passed, so a thread running as SYSTEM ends with "UnknownUser", read from the
        // buffer because the answer is then null.
        const WCHAR* name = GetJobUserName(buffer, kUserBufferChars, nullptr);
        user = name ? name : buffer;
    }

    JobMonitorJobInfo info;
    // A direct fax with item 381 equal to 1 is described as an ordinary job, with a detail text
    // and no fax texts.
    info.faxJob = request.directFax && Setting(pdev, 381) != 1 ? 1 : 0;
    info.jobKind = JobKind(pdev, info.faxJob == 1);
    // Cutting to one byte less than each limit keeps SwbJobMonitorInfo from refusing a long name:
    // 259 for the port, 64 for the user. The info holds bare pointers into these strings, so they
    // must stay alive and unchanged until that call returns.
    const std::string port = CutAnsi(Ansi(portName), kPortNameBelow - 1);
    const std::string document =
        CutAnsi(Ansi(request.documentName ? request.documentName : u""), kDocumentNameBelow - 1);
    const std::string printer = CutAnsi(Ansi(printerName), kPrinterNameBelow - 1);
    const std::string userText = CutAnsi(Ansi(user), kUserNameBelow - 1);
    // Declared outside the branches below because info keeps pointers into them after the branches
    // end.
    std::string detail, faxName, faxNumber;
    info.portName = port.c_str();
    info.documentName = document.c_str();
    info.printerName = printer.c_str();
    info.userName = userText.c_str();
    info.extra = "";
    if (info.faxJob) {
        if (!FormatFaxDestinationTexts(request.destinationList, request.destinationListSize, request.destinationIndex,
                                       request.destinationCount, request.resources, &faxName, &faxNumber)) {
            Qvpf::CLog() << "<FillJobMonitorJobInfo> the fax destination's texts cannot be had\n";
            return nullptr;
        }
        info.faxName = faxName.c_str();
        info.faxNumber = faxNumber.c_str();
    } else {
        std::u16string text;
        if (info.jobKind == Qvpf::kJobMonitorForm) {
            text = SettingText(pdev, 338);
        } else if (info.jobKind == Qvpf::kJobMonitorSaveToMailBox) {
            WCHAR mailbox[512] = {};
            WCHAR joiner[256] = {};
            // GetMailboxNumber refuses a name that does not fit its 512 characters instead of
            // cutting it. The detail is the mailbox name, the joining text from the resources and
            // item 435, in that order.
            if (!GetMailboxNumber(pdev->oemPdev, mailbox, 512) || !request.resources ||
                LoadStringW(request.resources, 26100, joiner, 256) <= 0) {
                Qvpf::CLog() << "<FillJobMonitorJobInfo> the mailbox text cannot be had\n";
                return nullptr;
            }
            text = std::u16string(mailbox) + joiner + SettingText(pdev, 435);
        } else {
            text = OutputBinText(pdev);
        }
        detail = CutAnsi(Ansi(text), kDetailMost);
        info.detail = detail.c_str();
        info.markFlag = info.jobKind == Qvpf::kJobMonitorForm ? 0 : (Setting(pdev, 326) != 0 ? 1 : 0);
    }
    if (info.jobKind == Qvpf::kJobMonitorDelayedPrint) {
        // Narrowed to a byte each, so that the minute cannot spill into the hour when the two are
        // packed.
        info.item451 = static_cast<uint8_t>(Setting(pdev, 451));
        info.item452 = static_cast<uint8_t>(Setting(pdev, 452));
    }
    Qvpf::ZorLibDll* handle = nullptr;
    const int result = SwbJobMonitorInfo(&handle, idText, info);
    if (result != kJobMonitorInfoOk) {
        Qvpf::CLog() << "<FillJobMonitorJobInfo> the job was not registered (" << result << ")\n";
        return nullptr;
    }
    return handle;
}

std::string SwbJobMonitorRecord(RenderPdev* pdev, size_t outputIndex, Qvpf::ZorLibDll** handle)
{
    // Cleared before any test, so that every early return leaves the caller a null handle, for
    // which SwbFinishJobMonitor does nothing.
    if (handle) *handle = nullptr;
    if (!pdev || !handle || outputIndex == 0) return {};
    if (Setting(pdev, 8201) == 0 || Setting(pdev, 1321) == 0) return {};
    // A probe: a library that cannot be loaded is not asked to describe anything.
    Qvpf::ZorLibDll* probe = Qvpf::ZorLibLoader_Init();
    if (!probe) return {};
    Qvpf::ZorLibLoader_Uninit(probe);
    // No port name is set here, so FillJobMonitorJobInfo looks it up through the printer handle.
    JobMonitorRequest request;
    request.printer = pdev->printerHandle;
    request.directFax = pdev->directFax != 0;
    request.userName = pdev->jobIdentity.userName;
    request.documentName = pdev->jobIdentity.documentName;
    request.printerName = pdev->jobIdentity.printerName;
    request.destinationList = pdev->faxJobSetList;
    request.destinationListSize = pdev->faxJobSetListSize;
    request.destinationCount = pdev->directFax ? pdev->faxJobCount : 0;
    request.resources = pdev->resourceDll;
    char idText[kJobMonitorIdTextBytes] = {};
    *handle = FillJobMonitorJobInfo(request, pdev, idText);
    return *handle ? std::string(idText) : std::string();
}

}  // namespace Qvrend
