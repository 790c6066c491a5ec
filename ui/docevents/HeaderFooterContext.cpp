/*
 * Collects the texts and positions of up to six header and footer items of a print job and draws
 * them on the page's DC. The record can be filled from two sources: FillHeaderFooterRecord takes
 * the settings, the log-on name and the local clock, and BuildHeaderFooterFromJob takes the
 * settings and the spooler's job. Both write context.record, whose non-zero flag says that it is
 * ready and has something to print. DrawHeaderFooter first asks the DC for a finished record,
 * builds one from the job when there is none, and draws between entering and leaving the DC's
 * header mode.
 */
#include "ui/docevents/HeaderFooterContext.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "framework/description/ResourceHandler.h"
#include "framework/features/FeatureLogic.h"
#include "framework/features/HostHelpers.h"
#include "framework/util/TextConversion.h"
#include "ui/docevents/FormatPositional.h"
#include "win/error.h"
#include "win/sync.h"
#include "win/sysinfo.h"
#include "win/text.h"

namespace Qvui {
namespace {

using Qvpf::HeaderFooterRecord;
using Qvpf::PageInfo;

// Differs from every code in the position rows, the smallest of which is 0x0101, so it can't be
// taken for a place on the page.
constexpr int16_t kNotPrinted = -1;
// These limits count characters without the NUL, for which StoreItemText needs one more place in
// the field.
constexpr size_t kUserNameChars = 63;
constexpr size_t kUserIdChars = 32;
constexpr size_t kDocumentNameChars = 260;
constexpr size_t kPageFormatChars = 9;
constexpr DWORD kPageFormatString = 26101;
// This code and the next must equal those of "OwnerNameForAllUser" and "Administrator" in
// kOptionCodes, because SetUserIdItem compares them with what GetOptionCode read from there.
constexpr int16_t kOwnerNameForAllUser = 7;
constexpr int16_t kAccountAdministrator = 0;
// A spooler job's level-1 block is a few hundred bytes; a larger answer is not read.
constexpr DWORD kMaxJobBlock = 1u << 20;

// One table serves three kinds of option, and the codes 0 and 1 occur twice in it, so a code has a
// meaning only together with the feature it was read for.
struct OptionCode {
    const char* option;
    int16_t code;
};
// Positions (column × 256 + row), owner-name modes and account modes.
constexpr OptionCode kOptionCodes[] = {
    {"LeftTop", 0x0101},
    {"Top", 0x0201},
    {"RightTop", 0x0301},
    {"LeftBottom", 0x0103},
    {"Bottom", 0x0203},
    {"RightBottom", 0x0303},
    {"UseLoginName", 0},
    {"EnterOwnerName", 1},
    {"NotUse", 2},
    {"UseLoginNameANDIPAddress", 3},
    {"OwnerNameANDIPAddressForAdministrator", 4},
    {"OwnerNameForUser", 5},
    {"OwnerNameAndIPAddressForUser", 6},
    {"OwnerNameForAllUser", 7},
    {"Administrator", 0},
    {"User", 1},
};
// The positions must stay the first six rows: PositionOf looks no further, so that an owner-name
// or account mode is not taken for a position.
constexpr size_t kPositionRows = 6;

struct ColorRow {
    const char* option;
    COLORREF color;  // 0x00BBGGRR
};
// The lowest byte is red: "Orange", 0x3399FF, has red 0xFF, green 0x99 and blue 0x33.
constexpr ColorRow kColors[] = {
    {"Black", 0x000000}, {"Red", 0x0033FF},  {"Orange", 0x3399FF}, {"Yellow", 0x00CCFF},
    {"Green", 0x658963}, {"Blue", 0xCC6633}, {"Purple", 0x93518D},
};

// The six items in the record's order.
struct Item {
    const char* toPrint;
    const char* position;
};
// ItemIndex, the record's positions and the texts in DrawItems use the same numbering, so a row
// can't be moved or added here alone.
constexpr Item kItems[] = {
    {"HFUserNameToPrint", "HFUserNamePosition"}, {"HFUserIDToPrint", "HFUserIDPosition"},
    {"HFDocNameToPrint", "HFDocNamePosition"},   {"HFPageNumberToPrint", "HFPageNumberPosition"},
    {"HFDateToPrint", "HFDatePosition"},         {"HFTimeToPrint", "HFTimePosition"},
};
enum ItemIndex { kUserName, kUserId, kDocName, kPageNumber, kDate, kTime };

// The static object serves the contexts that bring no access of their own.
IHeaderFooterDc& Access(HeaderFooterContext& context)
{
    static CPlatformHeaderFooterDc platform;
    return context.dcAccess ? *context.dcAccess : platform;
}

IHeaderFooterPainter& Painter(HeaderFooterContext& context)
{
    static CHeaderFooterPaintSeam seam;
    return context.painter ? *context.painter : seam;
}

// A missing model or an unreadable option gives an empty text, which matches no name in the tables
// here, so an item whose option can't be read counts as off.
std::string Option(HeaderFooterContext& context, const char* feature)
{
    std::string option;
    if (!context.model || FAILED(context.model->GetOption(std::string(feature), &option))) option.clear();
    return option;
}

std::u16string TextOption(HeaderFooterContext& context, const char* feature)
{
    std::u16string text;
    if (!context.model || FAILED(context.model->GetOption(std::string(feature), &text))) text.clear();
    return text;
}

bool ItemOn(HeaderFooterContext& context, ItemIndex item) { return OptionIs(context, kItems[item].toPrint, "On"); }

// The item's position code; -1 when its option is not one of the six positions.
int16_t PositionOf(HeaderFooterContext& context, ItemIndex item)
{
    int16_t code = kNotPrinted;
    const std::string option = Option(context, kItems[item].position);
    for (size_t i = 0; i < kPositionRows; ++i)
        if (option == kOptionCodes[i].option) code = kOptionCodes[i].code;
    return code;
}

// The text of a record field: up to its NUL, never beyond the field.
template <size_t N>
std::u16string FieldText(const char16_t (&field)[N])
{
    size_t n = 0;
    while (n < N && field[n]) ++n;
    return std::u16string(field, n);
}

template <size_t N>
void ClearField(char16_t (&field)[N])
{
    std::memset(field, 0, sizeof field);
}

// The text, cut to the field's characters without splitting a character, NUL-terminated.
template <size_t N>
void CopyToField(char16_t (&field)[N], std::u16string text)
{
    // N - 1 leaves the last place for the NUL. Clearing the whole field supplies it and also
    // removes the rest of a longer earlier text.
    Qvpf::TruncateAtCharBoundary(&text, N - 1, true);
    ClearField(field);
    std::memcpy(field, text.data(), text.size() * sizeof(char16_t));
}

// Keeps the last two decimal digits, so 7 gives "07".
std::u16string TwoDigits(int n)
{
    return std::u16string{static_cast<char16_t>(u'0' + n / 10 % 10), static_cast<char16_t>(u'0' + n % 10)};
}

// LOCALE_IDATE of the user's locale: 0 month-day-year, 1 day-month-year, 2 year-month-day (also when the
// locale cannot be read or answers another order).
int DateOrder()
{
    char16_t text[8] = {};
    // The answer counts the NUL, so 2 means exactly one digit.
    if (GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_IDATE, text, 8) != 2) return 2;
    const int order = text[0] - u'0';
    return order >= 0 && order <= 2 ? order : 2;
}

// The arguments keep one order, year, month, day, and the format picks from them: 5 March 2024
// gives "03/05/2024" for order 0, "05/03/2024" for 1 and "2024/03/05" for 2. These 10 characters
// and the NUL fill the field exactly.
void WriteDate(char16_t (&field)[11], const SYSTEMTIME& time)
{
    constexpr const char16_t* kFormats[] = {u"%2s/%3s/%1d", u"%3s/%2s/%1d", u"%1d/%2s/%3s"};
    const std::u16string month = TwoDigits(time.wMonth), day = TwoDigits(time.wDay);
    ClearField(field);
    FormatPositional(field, std::size(field), kFormats[DateOrder()], static_cast<int>(time.wYear), month.c_str(),
                     day.c_str());
}

// Five characters, as in "09:05", and the NUL fill the field.
void WriteTime(char16_t (&field)[6], const SYSTEMTIME& time)
{
    CopyToField(field, TwoDigits(time.wHour) + u":" + TwoDigits(time.wMinute));
}

// The log-on name, and whether a source gave one; an empty text when none did.
std::u16string LoginName(HeaderFooterContext& context, bool* ok)
{
    char16_t buffer[1024];
    DWORD length = 1024;
    *ok = GetLoginUserName(context, buffer, &length);
    // On failure the buffer holds the stand-by name "UnknownUser", which is dropped here so that
    // callers can tell it from a real one.
    return *ok ? std::u16string(buffer, length) : std::u16string();
}

// The string 26101 of the model's string DLLs, else "Page %d"; at most 9 characters.
std::u16string PageNumberFormat(HeaderFooterContext& context)
{
    std::u16string format;
    bool loaded = false;
    if (context.description) {
        Qvpf::CResourceHandler resources(context.description->GetSourceFolder());
        loaded = resources.LoadDescriptionString(context.description, kPageFormatString, &format);
    }
    if (!loaded) format = u"Page %d";
    // Cut before the number goes in, so its digits don't count towards the 9: "Page %d" has 7
    // characters, and page 12 then gives "Page 12".
    Qvpf::TruncateAtCharBoundary(&format, kPageFormatChars, true);
    return format;
}

// The format with its first "%d" replaced by the number; everything else of it is text (the format is a
// resource, never a printf format).
std::u16string PageNumberText(const std::u16string& format, uint16_t number)
{
    const size_t at = format.find(u"%d");
    // A format without "%d" prints the same text on every page.
    if (at == std::u16string::npos) return format;
    return format.substr(0, at) + Qvpf::Utf8ToWide(std::to_string(number)) + format.substr(at + 2);
}

// Whether the text starts inside the block, 2-aligned, and ends with a NUL within it.
bool TextWithinBlock(const char16_t* text, const std::vector<BYTE>& block)
{
    const auto begin = reinterpret_cast<uintptr_t>(block.data());
    const auto end = begin + block.size();
    const auto at = reinterpret_cast<uintptr_t>(text);
    // The spooler puts the texts behind the fixed structure, so a pointer into the structure
    // itself is refused as well.
    if (at < begin + sizeof(JOB_INFO_1W) || at >= end || (at - begin) % 2 != 0) return false;
    // Both bytes of a character must lie inside the block, so an odd last byte is not read.
    for (uintptr_t p = at; p + 1 < end; p += 2)
        if (*reinterpret_cast<const char16_t*>(p) == 0) return true;
    return false;
}

// The job's machine name without the two backslashes the spooler puts before it: the same form as the
// computer name that the settings-filled record uses.
std::u16string MachineName(const JOB_INFO_1W& job)
{
    std::u16string name = JobText(job.pMachineName);
    // A name of backslashes alone, or an empty one, makes the search answer npos; the minimum
    // turns that into the name's end and the result into an empty text.
    return name.substr(std::min(name.find_first_not_of(u'\\'), name.size()));
}

// Answers 1 when every item to print was painted and 0 as soon as one fails; items painted before
// the failure stay on the page. Items that share a position are joined into one text and painted
// once, at the turn of the first of them.
int DrawItems(HeaderFooterContext& context, HDC dc, const PageInfo& page, bool final,
              const HeaderFooterRecord& record)
{
    COLORREF color = 0;
    if (!GetHeaderFooterColor(context, "HFFontColor", &color)) color = 0;  // a colour the table lacks: black
    const int resolution = context.devmode ? context.devmode->dmPrintQuality : 0;
    LOGFONTW font{};
    Painter(context).GetHeaderFooterFont(context, &font);
    int16_t positions[6];
    // A copy, because joining items marks the later ones as not printed, and the caller's record
    // must keep its positions.
    std::memcpy(positions, record.positions, sizeof positions);
    // With one page on each side the painter is told about the booklet and uses the page
    // information passed in; with several, the flag stays false and the information is asked for
    // per item below.
    const bool bookletLayout = OptionIs(context, "PageLayout", "Booklet");
    const bool singleUp = OptionIs(context, "MultipleUp", "None");
    const bool booklet = bookletLayout && singleUp;
    // The application's name is removed only from this copy, so the record keeps the document name
    // as it was stored.
    std::u16string documentName = FieldText(record.documentName);
    Qvpf::RemoveAppNameFromDocName(context.model, &documentName);
    const std::u16string texts[6] = {FieldText(record.userName),
                                     FieldText(record.userId),
                                     documentName,
                                     PageNumberText(PageNumberFormat(context), record.pageNumber),
                                     FieldText(record.date),
                                     FieldText(record.time)};
    PageInfo info = page;
    for (size_t i = 0; i < 6; ++i) {
        if (positions[i] == kNotPrinted) continue;
        std::u16string text = texts[i];
        // With the user name "anna" and the date "05/03/2024" both at "LeftTop", the user name's
        // turn paints "anna : 05/03/2024" and the date's own turn is skipped.
        for (size_t j = i + 1; j < 6; ++j) {
            if (positions[j] != positions[i]) continue;
            positions[j] = kNotPrinted;
            // An empty user ID adds no separator, but its position is already cleared, so it isn't
            // painted alone either.
            if (j == kUserId && texts[j].empty()) continue;
            text += u" : " + texts[j];
        }
        if (bookletLayout && !singleUp) {
            // Several pages on each side of a booklet sheet: the page the item belongs to is asked again.
            uint32_t finalFlag = final ? 1 : 0;
            info = PageInfo{};
            if (Access(context).Escape(dc, Qvpf::kRkqGetPageInfo, sizeof finalFlag, &finalFlag, sizeof info, &info) <=
                0)
                return 0;
        }
        if (!Painter(context).PaintHeaderFooterText(context, dc, info, resolution, font, text, color, positions[i],
                                                    booklet))
            return 0;
    }
    return 1;
}

}  // namespace

// ExtEscape answers a value above 0 on success, 0 for an escape the driver doesn't support and a
// negative one on error; the callers here treat 0 and below alike as failure.
int CPlatformHeaderFooterDc::Escape(HDC dc, uint32_t escape, uint32_t inSize, const void* in, uint32_t outSize,
                                    void* out)
{
    // ExtEscape counts in int: a larger buffer cannot be passed, and is refused rather than cut.
    constexpr uint32_t kLargest = 0x7FFFFFFF;
    if (escape > kLargest || inSize > kLargest || outSize > kLargest) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    return ExtEscape(dc, static_cast<int>(escape), static_cast<int>(inSize), static_cast<LPCSTR>(in),
                     static_cast<int>(outSize), static_cast<LPSTR>(out));
}

BOOL CPlatformHeaderFooterDc::GetJob(HANDLE printer, DWORD jobId, DWORD level, BYTE* buffer, DWORD size,
                                     DWORD* needed)
{
    return GetJobW(printer, jobId, level, buffer, size, needed);
}

// The print-time painting (the font from the settings through the screen's font families, the placement of
// the text within the page's printable area and its output on the DC) comes with the document events.
bool CHeaderFooterPaintSeam::GetHeaderFooterFont(HeaderFooterContext&, LOGFONTW*) { return false; }

bool CHeaderFooterPaintSeam::PaintHeaderFooterText(HeaderFooterContext&, HDC, const PageInfo&, int, const LOGFONTW&,
                                                   const std::u16string&, COLORREF, int16_t, bool)
{
    return true;
}

bool OptionIs(HeaderFooterContext& context, const char* feature, const char* option)
{
    return Option(context, feature) == option;
}

// Searches the whole table, not only the positions. On false *out is untouched, so a caller can
// preset a value that stands for "not known".
bool GetOptionCode(HeaderFooterContext& context, const char* feature, int16_t* out)
{
    if (!out) return false;
    const std::string option = Option(context, feature);
    for (const OptionCode& row : kOptionCodes) {
        if (option != row.option) continue;
        *out = row.code;
        return true;
    }
    return false;
}

bool GetHeaderFooterColor(HeaderFooterContext& context, const char* feature, COLORREF* out)
{
    if (!out) return false;
    const std::string option = Option(context, feature);
    for (const ColorRow& row : kColors) {
        if (option != row.option) continue;
        *out = row.color;
        return true;
    }
    return false;
}

// A null text, such as one that ReadDcJob has rejected, reads as an empty one.
std::u16string JobText(const LPWSTR text) { return text ? std::u16string(text) : std::u16string(); }

// Asks the DC for its job number and the spooler for that job's level-1 data. The result points
// into *block, so it is valid only while the block lives and isn't changed. Null means that there
// is no job or it couldn't be read.
const JOB_INFO_1W* ReadDcJob(HeaderFooterContext& context, HDC dc, std::vector<BYTE>* block)
{
    if (!block) return nullptr;
    block->clear();
    uint32_t jobId = 0;
    IHeaderFooterDc& access = Access(context);
    if (access.Escape(dc, Qvpf::kRkqGetJobId, 0, nullptr, sizeof jobId, &jobId) <= 0 || jobId == 0) return nullptr;
    DWORD needed = 0;
    // Reset so that an error left by an earlier call can't pass for the one tested below.
    SetLastError(ERROR_SUCCESS);
    // The first call, without a buffer, is expected to fail and name the size it needs. Success,
    // another error, or a size below the structure or above the limit ends the attempt.
    if (access.GetJob(context.printer, jobId, 1, nullptr, 0, &needed) ||
        GetLastError() != ERROR_INSUFFICIENT_BUFFER || needed < sizeof(JOB_INFO_1W) || needed > kMaxJobBlock)
        return nullptr;
    block->assign(needed, 0);
    DWORD written = 0;
    // The job can change or end between the two calls, so the second one may fail although the
    // size was right a moment ago.
    if (!access.GetJob(context.printer, jobId, 1, block->data(), needed, &written)) {
        block->clear();
        return nullptr;
    }
    auto* job = reinterpret_cast<JOB_INFO_1W*>(block->data());
    // The texts are read up to their NUL later, so each pointer is checked once here, and one that
    // fails becomes null.
    for (LPWSTR* text :
         {&job->pPrinterName, &job->pMachineName, &job->pUserName, &job->pDocument, &job->pDatatype, &job->pStatus})
        if (*text && !TextWithinBlock(*text, *block)) *text = nullptr;
    return job;
}

// The capacity leaves out the NUL, so the field must hold capacity + 1 characters. It limits
// characters when the model takes UTF-8 and bytes of the ANSI code page otherwise: 32 bytes hold
// 32 Latin letters, but only 16 characters of two bytes each.
void StoreItemText(HeaderFooterContext& context, const std::u16string& text, char16_t* field, size_t capacity)
{
    if (!field) return;
    std::u16string stored = text;
    if (Qvpf::IsPjlUtf8EnabledForModel(context.model)) {
        Qvpf::TruncateAtCharBoundary(&stored, capacity, true);
    } else {
        // What the ANSI code page carries in capacity bytes; characters it lacks come back as its default one.
        Qvpf::TruncateToByteLength(&stored, GetACP(), capacity);
        stored = Qvpf::AnsiToWide(Qvpf::WideToAnsi(stored));
        Qvpf::TruncateAtCharBoundary(&stored, capacity, true);
    }
    // Only the text and its NUL are written; what lies behind them stays, so readers must stop at
    // the NUL as FieldText does.
    std::memcpy(field, stored.data(), stored.size() * sizeof(char16_t));
    field[stored.size()] = 0;
}

// *length is the buffer's size in characters on entry and the name's length without the NUL on
// return. The name is the process's user or, for the system account or when that can't be read,
// the owner of the job on context.dc. On false the buffer still holds a usable text, unless the
// arguments themselves were refused.
bool GetLoginUserName(HeaderFooterContext& context, char16_t* buffer, DWORD* length)
{
    // A length of 0 has to be refused, since *length - 1 would wrap to the largest DWORD.
    if (!buffer || !length || *length == 0) return false;
    std::u16string name;
    char16_t user[1024];
    DWORD size = 1024;
    bool ok = GetUserNameW(user, &size) != FALSE;
    if (ok) name = user;
    // A process running as the system account (the spooler's) prints for the job's owner, never for whoever
    // last logged on to the machine.
    if (!ok || Qvpf::ToUpperAscii(Qvpf::WideToUtf8(name)) == "SYSTEM") {
        name.clear();
        ok = false;
        std::vector<BYTE> block;
        if (context.dc) {
            if (const JOB_INFO_1W* job = ReadDcJob(context, context.dc, &block)) {
                name = JobText(job->pUserName);
                ok = !name.empty();
            }
        }
    }
    // Also replaces a name that was read but is blank, and in that case the answer stays true.
    if (Qvpf::IsBlankText(name)) name = u"UnknownUser";
    Qvpf::TruncateAtCharBoundary(&name, *length - 1, true);
    std::memcpy(buffer, name.data(), name.size() * sizeof(char16_t));
    buffer[name.size()] = 0;
    *length = static_cast<DWORD>(name.size());
    return ok;
}

// Fills the record from the settings, before any job is read. Answers -1 without a model and 1
// otherwise, even when nothing is to be printed; that is told by record.flag alone.
int FillHeaderFooterRecord(HeaderFooterContext& context)
{
    if (!context.model) return -1;
    HeaderFooterRecord& record = context.record;
    bool placed = false;

    if (ItemOn(context, kUserName)) {
        bool ok = false;
        const std::u16string name = LoginName(context, &ok);
        StoreItemText(context, name, record.userName, kUserNameChars);
        // When no log-on name was found the text is empty, and the item doesn't make the record
        // worth printing.
        placed = placed || record.userName[0] != 0;
    } else {
        ClearField(record.userName);
    }

    if (ItemOn(context, kUserId)) {
        if (Qvpf::IsDescriptionFlagTrue(context.model, "CapSupport_JBA")) {
            const bool admin = OptionIs(context, "AccountMode", "Administrator");
            std::u16string text;
            bool taken = false;
            // The popup's name goes before the name entered in the settings, and the account mode
            // decides which pair of options is asked.
            if (OptionIs(context, admin ? "AccountPopup_Admin" : "AccountPopup_User", "On")) {
                text = TextOption(context, "JobOwnerName_Popup");
                taken = true;
            } else if (OptionIs(context, admin ? "SpecifyJobOwnerName_Admin" : "SpecifyJobOwnerName_User",
                                "EnterName")) {
                text = TextOption(context, admin ? "JobOwnerName_Admin" : "JobOwnerName_User");
                taken = true;
            }
            // An empty name from the settings gives way to the log-on name, and is stored as it is
            // only when that can't be had either.
            if (!taken || text.empty()) {
                bool ok = false;
                const std::u16string login = LoginName(context, &ok);
                if (ok) StoreItemText(context, login, record.userId, kUserIdChars);
                else if (taken) StoreItemText(context, text, record.userId, kUserIdChars);
            } else {
                StoreItemText(context, text, record.userId, kUserIdChars);
            }
        } else {
            bool ok = false;
            const std::u16string login = LoginName(context, &ok);
            char16_t computer[256];
            DWORD size = 256;
            const std::u16string host = GetComputerNameW(computer, &size) ? std::u16string(computer, size)
                                                                          : std::u16string(u"UnknownHost");
            // Stored as "anna\PC7", and cut to the user ID's limit. The backslash is there even
            // without a log-on name, so this text is not empty.
            StoreItemText(context, login + u"\\" + host, record.userId, kUserIdChars);
        }
        placed = placed || record.userId[0] != 0;
    } else {
        ClearField(record.userId);
    }

    if (!ItemOn(context, kDocName)) {
        ClearField(record.documentName);
    } else if (!context.documentName.empty()) {
        // Without a document name in the context the field is left alone, and the item doesn't
        // count as placed.
        CopyToField(record.documentName, context.documentName);
        placed = true;
    }

    const bool page = ItemOn(context, kPageNumber);
    const bool date = ItemOn(context, kDate), time = ItemOn(context, kTime);
    if (!date) ClearField(record.date);
    if (!time) ClearField(record.time);
    if (date || time) {
        // Read once for both, so that the date and the time can't fall on different sides of
        // midnight.
        SYSTEMTIME now{};
        GetLocalTime(&now);
        if (date) WriteDate(record.date, now);
        if (time) WriteTime(record.time, now);
    }
    // The page number counts although its value is not known yet; SetPageNumberItem fetches it
    // when the page is drawn.
    record.flag = date || time || page || placed ? 1 : 0;

    // The positions, as the job's record has them: an item that is off, or placed outside the table, is not
    // printed.
    for (size_t i = 0; i < 6; ++i) {
        const auto item = static_cast<ItemIndex>(i);
        record.positions[i] = ItemOn(context, item) ? PositionOf(context, item) : kNotPrinted;
    }
    return 1;
}

// Like the other setters below, this one leaves the record alone and answers true when its item is
// off. Otherwise it stores the text and position and raises the flag, even for an empty text.
bool SetUserNameItem(HeaderFooterContext& context, const JOB_INFO_1W& job)
{
    if (!ItemOn(context, kUserName)) return true;
    StoreItemText(context, JobText(job.pUserName), context.record.userName, kUserNameChars);
    context.record.positions[kUserName] = PositionOf(context, kUserName);
    context.record.flag = 1;
    return true;
}

// Unlike FillHeaderFooterRecord, this takes the user from the job and not from the process, which
// may run under another account. A name from the settings is used even when it is empty.
bool SetUserIdItem(HeaderFooterContext& context, const JOB_INFO_1W& job)
{
    if (!ItemOn(context, kUserId)) return true;
    std::u16string text;
    if (Qvpf::IsDescriptionFlagTrue(context.model, "CapSupport_JBA")) {
        const bool admin = OptionIs(context, "AccountMode", "Administrator");
        if (OptionIs(context, admin ? "AccountPopup_Admin" : "AccountPopup_User", "On"))
            text = TextOption(context, "JobOwnerName_Popup");
        else if (OptionIs(context, admin ? "SpecifyJobOwnerName_Admin" : "SpecifyJobOwnerName_User", "EnterName"))
            text = TextOption(context, admin ? "JobOwnerName_Admin" : "JobOwnerName_User");
        else text = JobText(job.pUserName);
    } else {
        // An account mode other than the administrator's takes the user's settings.
        int16_t mode = -1, owner = -1;
        const bool admin = GetOptionCode(context, "AccountMode", &mode) && mode == kAccountAdministrator;
        // An option outside the table leaves the owner mode at -1, which leads to the job's user
        // and machine name.
        GetOptionCode(context, admin ? "SpecifyJobOwnerName_Admin" : "SpecifyJobOwnerName_User", &owner);
        // Only this mode prints the entered name. The others give the user and machine: "anna" on
        // "\\PC7" becomes "anna\PC7".
        if (owner == kOwnerNameForAllUser)
            text = TextOption(context, admin ? "JobOwnerName_Admin" : "JobOwnerName_User");
        else text = JobText(job.pUserName) + u"\\" + MachineName(job);
    }
    StoreItemText(context, text, context.record.userId, kUserIdChars);
    context.record.positions[kUserId] = PositionOf(context, kUserId);
    context.record.flag = 1;
    return true;
}

bool SetDocNameItem(HeaderFooterContext& context, const JOB_INFO_1W& job)
{
    if (!ItemOn(context, kDocName)) return true;
    std::u16string name = JobText(job.pDocument);
    // Cut to the document-name limit first; CopyToField then cuts to what the field itself holds.
    Qvpf::TruncateAtCharBoundary(&name, kDocumentNameChars, true);
    CopyToField(context.record.documentName, name);
    context.record.positions[kDocName] = PositionOf(context, kDocName);
    context.record.flag = 1;
    return true;
}

// On failure the record keeps its earlier number and position: in a fresh record the item stays
// unprinted, in a reused one the last number remains.
bool SetPageNumberItem(HeaderFooterContext& context, HDC dc)
{
    if (!ItemOn(context, kPageNumber)) return true;
    uint32_t number = 0;
    if (Access(context).Escape(dc, Qvpf::kRkqGetHeaderFooterPageNum, 0, nullptr, sizeof number, &number) <= 0)
        return false;
    // The record takes the low 16 bits of the number.
    context.record.pageNumber = static_cast<uint16_t>(number);
    context.record.positions[kPageNumber] = PositionOf(context, kPageNumber);
    context.record.flag = 1;
    return true;
}

// Prints when the job was submitted, not when the page is drawn, so the pages of a job agree.
bool SetDateTimeItems(HeaderFooterContext& context, const JOB_INFO_1W& job)
{
    const bool date = ItemOn(context, kDate), time = ItemOn(context, kTime);
    if (!date && !time) return true;
    SYSTEMTIME local{};
    // The spooler gives the submission time in UTC, and null means the machine's current time
    // zone. In a zone one hour ahead, 23:30 becomes 00:30 of the next day, so the date has to come
    // from the converted time too.
    if (!SystemTimeToTzSpecificLocalTime(nullptr, &job.Submitted, &local)) return false;
    if (date) {
        WriteDate(context.record.date, local);
        context.record.positions[kDate] = PositionOf(context, kDate);
    }
    if (time) {
        WriteTime(context.record.time, local);
        context.record.positions[kTime] = PositionOf(context, kTime);
    }
    context.record.flag = 1;
    return true;
}

// Called for each page that needs it: the first call reads the job, and later ones reuse
// context.record as long as its flag is set. False means that there was no job to read, and *out
// is then untouched.
bool BuildHeaderFooterFromJob(HeaderFooterContext& context, HDC dc, HeaderFooterRecord* out)
{
    if (!out) return false;
    // A ready record, whether from the settings or from an earlier page, needs only the current
    // page number.
    if (context.record.flag) {
        SetPageNumberItem(context, dc);
        *out = context.record;
        return true;
    }
    std::vector<BYTE> block;
    const JOB_INFO_1W* job = ReadDcJob(context, dc, &block);
    if (!job) return false;
    context.record = HeaderFooterRecord{};
    // The setters write a position only for items that are on and could be read, so all six must
    // start as not printed. This is also why their answers needn't be checked: a failed item is
    // left out and the others still print.
    for (int16_t& position : context.record.positions) position = kNotPrinted;
    SetUserNameItem(context, *job);
    SetUserIdItem(context, *job);
    SetDocNameItem(context, *job);
    SetPageNumberItem(context, dc);
    SetDateTimeItems(context, *job);
    *out = context.record;
    return true;
}

// Answers 1 when the items were painted or there was nothing to print, 0 when an item failed, and
// -1 when no record could be had or the DC refused the header mode.
int DrawHeaderFooter(HeaderFooterContext& context, HDC dc, const PageInfo& page, bool final)
{
    IHeaderFooterDc& access = Access(context);
    HeaderFooterRecord record{};
    int result = 1;
    // A record held on the DC's side goes before one built from the job.
    if (access.Escape(dc, Qvpf::kRkqGetHeaderFooter, 0, nullptr, sizeof record, &record) <= 0) {
        // Drops whatever the failed call may have written.
        record = HeaderFooterRecord{};
        if (!BuildHeaderFooterFromJob(context, dc, &record)) result = -1;
    }
    if (result == 1 && record.flag != 0) {
        uint32_t enter = 1, answer = 0;
        if (access.Escape(dc, Qvpf::kRkqGetSetHeaderMode, sizeof enter, &enter, sizeof answer, &answer) <= 0)
            result = -1;
        else result = DrawItems(context, dc, page, final, record);
    }
    // Sent on every path, after a failure too, so that the page's own drawing doesn't go on in
    // header mode. Its answer doesn't change the result.
    uint32_t leave = 0, answer = 0;
    access.Escape(dc, Qvpf::kRkqGetSetHeaderMode, sizeof leave, &leave, sizeof answer, &answer);
    return result;
}

}  // namespace Qvui
