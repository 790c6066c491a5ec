/*
 * Moves watermark settings between the device-model manager's options and the embedded
 * WatermarkRecord, and writes the time-stamp text. Building reads one option after another into
 * the embedded record and copies it out only once the last one has been accepted. Storing goes the
 * other way, turning indices back into keywords through the same tables. A time-stamp watermark
 * takes its text from the clock: the time is shifted to local time, its offset is named as a zone,
 * and the result is formatted under the user's locale. FormatTimeStamp and BuildWatermarkRecord
 * share that path, so both cut the text to the same limit.
 */
#include "ui/watermark/WatermarkInfo.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <iomanip>
#include <locale>
#include <sstream>
#include <string>

#include "framework/features/HostHelpers.h"
#include "framework/model/IDeviceModelMgr.h"
#include "framework/util/Log.h"
#include "framework/util/TextConversion.h"
#include "win/sync.h"
#include "win/sysinfo.h"

namespace Qvui {
namespace {

// The wide time formatting's conversions of each time format, in the order of kWatermarkTimeFormatNames.
constexpr const char* kTimeFormatStrings[] = {"%x %X", "%x",          "%X",       "%a %x %X",
                                              "%a %x", "%a %x %X %Z", "%x %X %Z", "%X %Z"};
// One index serves both tables, so a format added to one of them without the other stops the build
// here.
static_assert(std::size(kTimeFormatStrings) == std::size(kWatermarkTimeFormatNames));

// Both limits leave one unit of the field for the terminator.
constexpr size_t kTextLimit = kWatermarkTextUnits - 1;
constexpr size_t kBitmapLimit = kWatermarkBitmapUnits - 1;

// Writes at most N - 1 units, so the field ends in a terminator whatever the text's length.
template <size_t N>
void CopyToField(WCHAR (&field)[N], const std::u16string& text)
{
    // The whole field is cleared, not just the unit after the text, so a shorter text leaves
    // nothing of a longer earlier one in a record that is later copied byte for byte.
    std::fill(std::begin(field), std::end(field), u'\0');
    std::copy_n(text.begin(), std::min(text.size(), N - 1), field);
}

// The text cut to the field's length without splitting a character.
template <size_t N>
void CopyCut(WCHAR (&field)[N], std::u16string text)
{
    // The cut comes before the copy because CopyToField counts plain units and could keep the
    // first half of a surrogate pair.
    Qvpf::TruncateAtCharBoundary(&text, N - 1, /*check=*/true);
    CopyToField(field, text);
}

// The keyword is emptied first, so a value from an earlier read cannot pass for this one.
bool ReadKeyword(Qvpf::IDeviceModelMgr* manager, const char* feature, std::string* keyword)
{
    keyword->clear();
    return SUCCEEDED(manager->GetOption(feature, keyword));
}

// An unknown keyword leaves -1 in *index together with the false result, so callers must test the
// result before they use the index.
template <size_t N>
bool ReadIndex(Qvpf::IDeviceModelMgr* manager, const char* feature, const char* const (&table)[N], int* index)
{
    std::string keyword;
    if (!ReadKeyword(manager, feature, &keyword)) return false;
    *index = WatermarkKeywordIndex(table, keyword);
    return *index >= 0;
}

// Like ReadKeyword, it resets the output first; a caller reusing one variable for several options
// does not see the previous number.
bool ReadNumber(Qvpf::IDeviceModelMgr* manager, const char* feature, int* value)
{
    *value = 0;
    return SUCCEEDED(manager->GetOption(feature, value));
}

// The keyword of a value; null outside the table.
template <size_t N>
const char* KeywordOf(const char* const (&table)[N], int value)
{
    return value >= 0 && static_cast<size_t>(value) < N ? table[value] : nullptr;
}

// UTF-32 from the wide formatting to UTF-16.
std::u16string FromWide(const std::wstring& text)
{
    // A code point above 0xFFFF becomes a surrogate pair. For 0x1F600 the remainder is 0xF600: its
    // upper ten bits, 0x3D, give 0xD83D and its lower ten, 0x200, give 0xDE00.
    std::u16string out;
    for (wchar_t c : text) {
        const auto code = static_cast<uint32_t>(c);
        // Values that are no Unicode character, lone surrogates included, are dropped so that the
        // result stays well-formed UTF-16.
        if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) continue;
        if (code < 0x10000) {
            out.push_back(static_cast<char16_t>(code));
        } else {
            out.push_back(static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF)));
        }
    }
    return out;
}

// The user's locale as the platform sets it ("ll_CC.UTF-8"), as a locale object; the classic locale when the
// system has none of that name. Nothing here touches the process's global locale.
std::locale UserLocale()
{
    char16_t language[16] = {}, country[16] = {};
    if (GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SISO639LANGNAME, language, 16) <= 0 ||
        GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SISO3166CTRYNAME, country, 16) <= 0)
        return std::locale::classic();
    // The invariant locale is the classic one.
    if (std::u16string(language) == u"iv") return std::locale::classic();
    const std::string name = Qvpf::WideToUtf8(language) + "_" + Qvpf::WideToUtf8(country) + ".UTF-8";
    // The constructor throws std::runtime_error for a name the system does not know. Caught here,
    // a missing locale changes the look of the time stamp but does not stop it.
    try {
        return std::locale(name);
    } catch (const std::runtime_error&) {
        return std::locale::classic();
    }
}

// "UTC", or "UTC+hh:mm" / "UTC-hh:mm": the zone of the platform's local time, by its offset.
std::string ZoneName(int offsetMinutes)
{
    if (offsetMinutes == 0) return "UTC";
    // The sign is taken off before dividing, so that it appears once: -210 minutes gives 210 / 60
    // = 3 and 210 % 60 = 30, hence "UTC-03:30".
    const int magnitude = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
    char text[24];
    std::snprintf(text, sizeof text, "UTC%c%02d:%02d", offsetMinutes < 0 ? '-' : '+', magnitude / 60, magnitude % 60);
    return text;
}

}  // namespace

std::u16string FormatWatermarkTime(int timeFormat, const SYSTEMTIME& local, int offsetMinutes)
{
    const char* format = KeywordOf(kTimeFormatStrings, timeFormat);
    if (!format) return {};
    // The zone's name goes into the conversion text itself, so that no library's idea of the host's zone is used.
    std::string conversions = format;
    if (size_t at = conversions.find("%Z"); at != std::string::npos)
        conversions.replace(at, 2, ZoneName(offsetMinutes));
    std::tm tm{};
    // std::tm counts years from 1900 and months from 0, so March 2024 is stored as 124 and 2. Both
    // structures count weekdays from Sunday as 0, so that field is taken as it is.
    tm.tm_year = local.wYear - 1900;
    tm.tm_mon = local.wMonth - 1;
    tm.tm_mday = local.wDay;
    tm.tm_hour = local.wHour;
    tm.tm_min = local.wMinute;
    tm.tm_sec = local.wSecond;
    tm.tm_wday = local.wDayOfWeek;
    tm.tm_isdst = 0;
    std::wostringstream out;
    out.imbue(UserLocale());
    // Widening unit by unit is enough because the conversion strings and zone names are plain
    // ASCII.
    const std::wstring wide(conversions.begin(), conversions.end());
    out << std::put_time(&tm, wide.c_str());
    return FromWide(out.str());
}

CWatermarkInfo::CWatermarkInfo(Qvpf::IDeviceModelMgr* manager) : manager_(manager), record_{} {}

CWatermarkInfo::~CWatermarkInfo() = default;

bool CWatermarkInfo::FormatTimeStamp(WCHAR* buffer)
{
    if (!buffer || !manager_) return false;
    int format = -1;
    if (!ReadIndex(manager_, "wmTimeFormat", kWatermarkTimeFormatNames, &format)) return false;
    // Now by the platform's clock, in its local time; the offset names the zone.
    FILETIME utc{}, local{};
    GetSystemTimeAsFileTime(&utc);
    SYSTEMTIME now{};
    if (!FileTimeToLocalFileTime(&utc, &local) || !FileTimeToSystemTime(&local, &now)) return false;
    // FILETIME counts in steps of 100 nanoseconds, so a minute is 600,000,000 ticks. A local time
    // two hours ahead differs by 72,000,000,000 ticks, which gives an offset of 120.
    const auto ticks = [](const FILETIME& t) {
        return static_cast<int64_t>((static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime);
    };
    const int offset = static_cast<int>((ticks(local) - ticks(utc)) / (60 * 10'000'000LL));
    std::u16string text = FormatWatermarkTime(format, now, offset);
    Qvpf::TruncateAtCharBoundary(&text, kTextLimit, /*check=*/true);
    // The buffer must have room for kWatermarkTextUnits units, since all of them are cleared. The
    // copy below adds no terminator of its own and relies on this fill.
    std::fill_n(buffer, kWatermarkTextUnits, u'\0');
    std::copy(text.begin(), text.end(), buffer);
    return true;
}

// The settings are decoded in place, so a failure part way leaves the embedded record with some
// new fields and some old ones, and a later StoreWatermarkRecord would write that mixture.
bool CWatermarkInfo::BuildWatermarkRecord(WatermarkRecord* record)
{
    if (!record || !manager_) return false;
    int value = 0;
    if (!ReadIndex(manager_, "wmType", kWatermarkTypeNames, &value)) return false;
    record_.type = value;
    if (record_.type == kWatermarkTimeStamp) {
        if (!ReadIndex(manager_, "wmTimeFormat", kWatermarkTimeFormatNames, &value)) return false;
        record_.timeFormat = value;
        // Reads the format option a second time and writes straight into the record's text; for
        // this type "wmText" is not consulted. For the other types timeFormat keeps its earlier
        // value.
        if (!FormatTimeStamp(record_.text)) return false;
    } else {
        std::u16string text;
        if (FAILED(manager_->GetOption("wmText", &text))) return false;
        CopyCut(record_.text, text);
    }
    std::u16string path;
    if (FAILED(manager_->GetOption("wmBitmap", &path))) return false;
    if (path.size() > kBitmapLimit) {
        Qvpf::CLog() << "watermark: the picture path of " << path.size() << " units is longer than " << kBitmapLimit
                     << "; no picture is used\n";
        path.clear();
    }
    CopyToField(record_.bitmap, path);
    // Exactly one LOGFONTW: a longer value fails the read, a shorter one is no font.
    DWORD length = sizeof(LOGFONTW);
    // Read into a local first, so a failed or short read leaves the record's font as it was.
    LOGFONTW font{};
    if (FAILED(manager_->GetOptionBinary("wmLogfont", reinterpret_cast<BYTE*>(&font), &length)) ||
        length != sizeof(LOGFONTW))
        return false;
    record_.logfont = font;
    if (!ReadNumber(manager_, "wmColor", &value)) return false;
    // The option is a signed number, and the cast keeps its bits; storing casts them back the same
    // way.
    record_.color = static_cast<uint32_t>(value);
    // Angle, scale and density keep their low 16 bits.
    if (!ReadNumber(manager_, "wmAngle", &value)) return false;
    record_.angle = static_cast<int16_t>(static_cast<uint16_t>(value));
    if (!ReadNumber(manager_, "wmScale", &value)) return false;
    record_.scale = static_cast<int16_t>(static_cast<uint16_t>(value));
    if (!ReadNumber(manager_, "wmDensity", &value)) return false;
    record_.density = static_cast<int16_t>(static_cast<uint16_t>(value));
    if (!ReadIndex(manager_, "wmPosition", kWatermarkPositionNames, &value)) return false;
    record_.position = value;
    if (!ReadNumber(manager_, "wmHorizontal", &value)) return false;
    record_.horizontal = value;
    if (!ReadNumber(manager_, "wmVertical", &value)) return false;
    record_.vertical = value;
    if (!ReadIndex(manager_, "wmBorder", kWatermarkBorderNames, &value)) return false;
    record_.border = value;
    std::string repeat;
    if (!ReadKeyword(manager_, "wmRepeatOnWholePage", &repeat)) return false;
    // Two spellings are accepted for each state, but StoreWatermarkRecord writes just "On" or
    // "Off".
    if (repeat == "On" || repeat == "True") record_.repeatOnWholePage = 1;
    else if (repeat == "Off" || repeat == "False") record_.repeatOnWholePage = 0;
    else return false;
    // The caller's record is written here and nowhere earlier, which is what keeps it untouched on
    // failure.
    std::memcpy(record, &record_, sizeof(WatermarkRecord));
    return true;
}

bool CWatermarkInfo::StoreWatermarkRecord()
{
    if (!manager_) return false;
    bool any = false;
    // The write is an argument, so it has already run when the || is evaluated; an earlier success
    // does not skip later writes.
    auto note = [&any](HRESULT hr) { any = any || SUCCEEDED(hr); };
    auto text = [](const WCHAR* field, size_t units) {
        // The search stops at the field's end, so a field without a terminator is stored at full
        // length.
        return std::u16string(field, std::find(field, field + units, u'\0'));
    };
    // An index outside its table leaves the stored setting alone here, and likewise for position
    // and border; the time format is written in either case.
    if (const char* type = KeywordOf(kWatermarkTypeNames, record_.type))
        note(manager_->SetOption("wmType", std::string(type)));
    note(manager_->SetOption("wmText", text(record_.text, kWatermarkTextUnits)));
    const char* format = KeywordOf(kWatermarkTimeFormatNames, record_.timeFormat);
    note(manager_->SetOption("wmTimeFormat", std::string(format ? format : "")));
    note(manager_->SetOption("wmBitmap", text(record_.bitmap, kWatermarkBitmapUnits)));
    note(manager_->SetOptionBinary("wmLogfont", reinterpret_cast<const BYTE*>(&record_.logfont), sizeof(LOGFONTW)));
    note(manager_->SetOption("wmColor", static_cast<int>(record_.color)));
    note(manager_->SetOption("wmAngle", static_cast<int>(record_.angle)));
    note(manager_->SetOption("wmScale", static_cast<int>(record_.scale)));
    note(manager_->SetOption("wmDensity", static_cast<int>(record_.density)));
    if (const char* position = KeywordOf(kWatermarkPositionNames, record_.position))
        note(manager_->SetOption("wmPosition", std::string(position)));
    note(manager_->SetOption("wmHorizontal", static_cast<int>(record_.horizontal)));
    note(manager_->SetOption("wmVertical", static_cast<int>(record_.vertical)));
    if (const char* border = KeywordOf(kWatermarkBorderNames, record_.border))
        note(manager_->SetOption("wmBorder", std::string(border)));
    note(manager_->SetOption("wmRepeatOnWholePage", std::string(record_.repeatOnWholePage ? "On" : "Off")));
    return any;
}

}  // namespace Qvui
