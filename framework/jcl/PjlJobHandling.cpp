/*
 * Turns the job's settings and its job record into PJL header lines for holding, ownership,
 * banner, notification, tab shift, fax and sheet layout. The factory at the end looks a class name
 * up in a table and builds that command on the manager and record it is given. Generate then
 * appends the command's lines to the caller's string. Most commands first ask for the job type,
 * which decides whether they write and what. Option words become printer words through the tables
 * here, and an option without a row gives no line.
 */
#include "framework/jcl/PjlJobHandling.h"

#include <charconv>
#include <cstdio>

#include "framework/jcl/JobInfoRecord.h"
#include "framework/jcl/PjlCommandFactory.h"
#include "framework/model/IDeviceModelMgr.h"
#include "framework/util/SecureText.h"
#include "win/sync.h"

namespace Qvpf {

namespace {

// One fax resolution option with the two values written for it. Both come from the same row, so
// RESOLUTION and FARE cannot disagree.
struct FaxResolutionRow {
    const char* option;
    const char* resolution;
    const char* fare;
};
// Standard and Fine both send 200 as the resolution, so only the FARE value tells them apart.
constexpr FaxResolutionRow kFaxResolutions[] = {
    {"Standard", "200", "NORMAL"},
    {"Fine", "200", "FINE"},
    {"Superfine400dpi", "400", "SUPERFINE"},
    {"Superfine600dpi", "600", "ULTRAFINE"},
};

constexpr PjlWord kFaxPrintReports[] = {
    {"Always", "ON"},
    {"OnError", "ONERROR"},
    {"NoReport", "OFF"},
};
constexpr PjlWord kFaxSendMarkers[] = {
    {"On", "ON"},
    {"Off", "OFF"},
};
constexpr PjlWord kBannerSheets[] = {
    {"Printer", "DEVICE"},
    {"StartPage", "START"},
    {"None", "OFF"},
};
// The number after P is the count of sheets in the poster, so 1x4 and 2x2 both give P4 and 3x3
// gives P9.
constexpr PjlWord kPosterModes[] = {
    {"1x2", "P2"}, {"1x3", "P3"}, {"1x4", "P4"}, {"2x2", "P4"}, {"3x3", "P9"}, {"4x4", "P16"},
};

// The current option of a setting; empty when it does not read.
std::string ReadOption(IDeviceModelMgr* manager, const char* feature)
{
    // A missing manager and a failed read both come back as an empty string, so callers can pass a
    // null manager and need only one test.
    std::string option;
    if (!manager || FAILED(manager->GetOption(std::string(feature), &option))) return {};
    return option;
}

// Writes the table's value for the setting's option as a job attribute; nothing for another option or a
// setting that does not read.
template <size_t N>
void WriteTableAttr(CPJLCommand* command, std::string* out, const char* setting, const char* code,
                    const PjlWord (&table)[N])
{
    if (const char* value = LookUpWord(table, ReadOption(command->Manager(), setting)))
        WriteJobAttr(command, out, code, value);
}

// Whether a value can stand unquoted after "=": printable ASCII without blanks or quotes.
bool IsUnquotedToken(const std::string& value)
{
    if (value.empty()) return false;
    for (unsigned char c : value)
        if (c <= 0x20 || c >= 0x7F || c == '"') return false;
    return true;
}

// A FILETIME counts units of 100 nanoseconds, so a day is 86,400 seconds times 10,000,000.
constexpr int64_t kTicksPerDay = 864'000'000'000LL;

}  // namespace

bool FormatDelayedPrintTime(const SYSTEMTIME& localNow, int setting, std::string* text)
{
    if (!text) return false;
    // A setting of 3358 is 0x0D1E: hour 0x0D is 13 and minute 0x1E is 30. Bits above the low
    // sixteen are ignored.
    const int hour = (setting >> 8) & 0xFF;
    const int minute = setting & 0xFF;
    if (hour > 23 || minute > 59) return false;

    // The day is worked out on the calendar: the local date becomes a day count and back, so the end of a
    // month, a year or February 29 roll over as dates do, whatever the clock's offset or daylight saving.
    SYSTEMTIME day = {};
    // Only the date is copied. The time stays at midnight, so adding one day lands on the next
    // midnight. An impossible date such as February 30 makes the conversion fail before the
    // caller's text is touched.
    day.wYear = localNow.wYear;
    day.wMonth = localNow.wMonth;
    day.wDay = localNow.wDay;
    FILETIME count;
    if (!SystemTimeToFileTime(&day, &count)) return false;
    // Both times are compared as minutes since midnight and seconds play no part. A setting of
    // 13:30 (810) at 14:05 (845) moves to tomorrow, while at 13:30:45 it still means today.
    if (hour * 60 + minute < localNow.wHour * 60 + localNow.wMinute) {
        // The two halves are joined into 64 bits before adding, so that a carry out of the low
        // half reaches the high half.
        const uint64_t next = ((static_cast<uint64_t>(count.dwHighDateTime) << 32) | count.dwLowDateTime) +
                              static_cast<uint64_t>(kTicksPerDay);
        count.dwLowDateTime = static_cast<DWORD>(next);
        count.dwHighDateTime = static_cast<DWORD>(next >> 32);
        if (!FileTimeToSystemTime(&count, &day)) return false;
    }
    // For 13:30 set at 14:05 on December 31, 2023 this gives "2024:01:01:13:30".
    char buffer[64];
    std::snprintf(buffer, sizeof(buffer), "%4d:%02d:%02d:%02d:%02d", day.wYear, day.wMonth, day.wDay, hour, minute);
    *text = buffer;
    return true;
}

bool IsPassableFaxLine(std::string_view line)
{
    // The blank at the end of each prefix is part of the match, so a longer word that merely
    // starts with SET is refused. The comparison is case-sensitive, and a line shorter than a
    // prefix simply fails to match.
    constexpr std::string_view kPassable[] = {"@PJL SET ", "@PJL COMMENT "};
    bool known = false;
    for (std::string_view prefix : kPassable)
        if (line.substr(0, prefix.size()) == prefix) known = true;
    if (!known) return false;
    // The bytes are read as unsigned. As signed values, bytes above 0x7F could be negative and
    // would be refused as control bytes. A tab counts as a control byte here.
    for (unsigned char c : line)
        if (c < 0x20 || c == 0x7F) return false;
    return true;
}

void CPJLCommand_Hold::Generate(std::string* out)
{
    IDeviceModelMgr* manager = Manager();
    switch (GetJobTypeIndex(this)) {
    case kJobTypeSecurePrint: {
        // HOLD goes out before the pass code is looked at, so a job whose code is empty or cannot
        // be encoded still carries HOLD=STORE, but neither of the two lines below.
        WritePJLSet(this, out, "HOLD", "STORE", false);
        const std::string passcode = Record() ? Record()->GetString(kSecurePrintPasscode) : std::string();
        if (passcode.empty()) return;
        // The printer takes the pass code only in its protected form; the plain code never reaches the header.
        const std::string key = EncodePrinterSecureText(manager ? manager->GetPrinter() : nullptr, passcode);
        // HOLDTYPE waits until the key exists, so PRIVATE is not announced without the key that
        // belongs to it.
        if (key.empty()) return;
        WritePJLSet(this, out, "HOLDTYPE", "PRIVATE", false);
        WritePJLSet(this, out, "HOLDENCRYPTKEY", key, true);
        return;
    }
    case kJobTypeSamplePrint: WritePJLSet(this, out, "HOLD", "PROOF", false); return;
    case kJobTypeDelayedPrint: {
        int setting = 0;
        if (!manager || FAILED(manager->GetOption(std::string("DelayedPrintTime"), &setting))) return;
        // The setting is a wall-clock time, so it is compared with local time rather than UTC.
        SYSTEMTIME now;
        GetLocalTime(&now);
        std::string when;
        if (FormatDelayedPrintTime(now, setting, &when)) WriteJobAttr(this, out, "PRTM", when);
        return;
    }
    case kJobTypeSaveToMailBox: {
        WritePJLSet(this, out, "HOLD", "BOXSTORE", false);
        const std::string password = ReadOption(manager, "MailboxPassword");
        if (!password.empty()) {
            // The manager needs no null test here: a password that is not empty can only have been
            // read through a manager.
            const std::string key = EncodePrinterSecureText(manager->GetPrinter(), password);
            if (!key.empty()) {
                WritePJLSet(this, out, "HOLDTYPE", "PRIVATE", false);
                WritePJLSet(this, out, "BOXENCRYPTKEY", key, true);
            }
        }
        // The box number goes out unquoted, so it must be one token: a blank or a quote would end the value.
        const std::string number = ReadOption(manager, "MailboxNumber");
        if (IsUnquotedToken(number)) WritePJLSet(this, out, "BOXNUMBER", number, false);
        return;
    }
    default: return;
    }
}

void CPJLCommand_UserName::Generate(std::string* out)
{
    const int type = GetJobTypeIndex(this);
    // Sample print jobs take their owner from the same record field as secure print jobs. Without
    // a record there is no name to write.
    if ((type != kJobTypeSecurePrint && type != kJobTypeSamplePrint) || !Record()) return;
    const std::string user = Record()->GetString(kSecurePrintUserId);
    if (!user.empty()) WritePJLSet(this, out, "USERNAME", user, true);
}

void CPJLCommand_BannerSheet::Generate(std::string* out)
{
    switch (GetJobTypeIndex(this)) {
    case kJobTypeSecurePrint:
    case kJobTypeDelayedPrint:
    case kJobTypeSaveToMailBox:
        // A held job has no banner: it would come out long before the job itself.
        WriteJobAttr(this, out, "BANR", "OFF");
        return;
    case kJobTypeFax:
    case kJobTypeForm: return;
    default: WriteTableAttr(this, out, "BannerSheet", "BANR", kBannerSheets); return;
    }
}

void CPJLCommand_MailNotify::Generate(std::string* out)
{
    // The address comes from the job record and not from a setting, and the job type makes no
    // difference.
    if (!Record()) return;
    const std::string address = Record()->GetString(kNotifyAddress);
    if (!address.empty()) WriteJobAttr(this, out, "JCRQ", address);
}

void CPJLCommand_TabShift::Generate(std::string* out)
{
    const int type = GetJobTypeIndex(this);
    if (type == kJobTypeFax || type == kJobTypeForm) return;
    IDeviceModelMgr* manager = Manager();
    std::string shift;
    if (!manager || FAILED(manager->GetOption(std::string("TabMarginShift"), &shift))) return;
    // NoShift is settled before the shift value is read, so OFF is written even when that value
    // does not read.
    if (shift == "NoShift") {
        WriteJobAttr(this, out, "TABS", "OFF");
        return;
    }
    std::string value;
    if (FAILED(manager->GetOption(std::string("TabMarginShiftValue"), &value))) return;
    // The leading decimal digits, with an optional sign; none read as 0. A number beyond the 32-bit range is
    // no shift the printer could make, so nothing is written for it.
    const char* first = value.c_str();
    // std::from_chars accepts a minus sign but no plus sign, so the plus is stepped over first.
    // "+12" gives 12, "-7mm" gives -7 and "abc" gives 0.
    if (*first == '+') ++first;
    int number = 0;
    const auto [end, error] = std::from_chars(first, value.c_str() + value.size(), number);
    if (error == std::errc::result_out_of_range) return;
    if (error != std::errc()) number = 0;
    (void)end;
    // The longest value, -2147483648, takes 11 characters and the terminator, so 16 bytes are
    // enough.
    char buffer[16];
    std::snprintf(buffer, sizeof(buffer), "%d", number);
    WriteJobAttr(this, out, "TABS", buffer);
}

void CPJLCommand_Fax::Generate(std::string* out)
{
    if (GetJobTypeIndex(this) != kJobTypeFax) return;
    IDeviceModelMgr* manager = Manager();
    const std::string resolution = ReadOption(manager, "FaxResolution");
    // An option without a row writes neither RESOLUTION nor FARE, and the attributes below still
    // follow.
    for (const auto& row : kFaxResolutions) {
        if (resolution != row.option) continue;
        WritePJLSet(this, out, "RESOLUTION", row.resolution, false);
        WriteJobAttr(this, out, "FARE", row.fare);
        break;
    }
    WriteTableAttr(this, out, "FaxPrintReport", "TRRE", kFaxPrintReports);
    WriteTableAttr(this, out, "FaxSendMarker", "TXHE", kFaxSendMarkers);

    if (!Record()) return;
    const std::string text = Record()->GetString(kFaxJobText);
    // Each line is a view into the local text, which outlives it. From "@PJL SET A=1\r\n@PJL
    // EOJ\n" the first line goes out without its CR and the second is refused.
    size_t start = 0;
    for (size_t end = text.find('\n'); end != std::string::npos; start = end + 1, end = text.find('\n', start)) {
        std::string_view line(text.data() + start, end - start);
        // A text written with CR LF line ends gives the same lines.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // This test has to follow the removal of the CR, since it would take the CR for a control
        // byte and refuse the line. A refused line is skipped and the next ones are still tried.
        if (!IsPassableFaxLine(line)) continue;
        WritePJLLine(this, out, line);
    }
}

void CPJLCommand_PagesPerSheet::Generate(std::string* out)
{
    if (GetJobTypeIndex(this) == kJobTypeForm) {
        WriteJobAttr(this, out, "NLPP", "1");
        return;
    }
    IDeviceModelMgr* manager = Manager();
    // A poster takes its value from the poster mode alone. If that mode has no row, no NLPP line
    // is written, and the page count is not used in its place.
    if (Pdl() != 0 && ReadOption(manager, "PageLayout") == "Poster") {
        WriteTableAttr(this, out, "PosterMode", "NLPP", kPosterModes);
        return;
    }
    WORD pages = 0;
    // A missing record or an unread count is set to 0, which the next test treats as one page per
    // sheet.
    if (!Record() || !Record()->GetWord(kNupCount, &pages)) pages = 0;
    if (pages <= 1) {
        WriteJobAttr(this, out, "NLPP", "1");
        return;
    }
    // Several pages carry an N before the count, so 4 pages give "N4", while a single page is
    // written as a bare "1".
    char buffer[16];
    std::snprintf(buffer, sizeof(buffer), "N%u", static_cast<unsigned>(pages));
    WriteJobAttr(this, out, "NLPP", buffer);
}

namespace {

// The class names here are the lookup keys. A new command of this family needs a row before it can
// be created by name.
constexpr PjlCommandEntry kJobHandlingCommands[] = {
    {"CPJLCommand_Hold", MakePjlCommand<CPJLCommand_Hold>},
    {"CPJLCommand_UserName", MakePjlCommand<CPJLCommand_UserName>},
    {"CPJLCommand_BannerSheet", MakePjlCommand<CPJLCommand_BannerSheet>},
    {"CPJLCommand_MailNotify", MakePjlCommand<CPJLCommand_MailNotify>},
    {"CPJLCommand_TabShift", MakePjlCommand<CPJLCommand_TabShift>},
    {"CPJLCommand_Fax", MakePjlCommand<CPJLCommand_Fax>},
    {"CPJLCommand_PagesPerSheet", MakePjlCommand<CPJLCommand_PagesPerSheet>},
};

}  // namespace

std::unique_ptr<CPJLCommand> CreateJobHandlingCommand(std::string_view className, IDeviceModelMgr* manager,
                                                      CJobInfoRecord* record)
{
    return CreateFromTable(kJobHandlingCommands, className, manager, record);
}

}  // namespace Qvpf
