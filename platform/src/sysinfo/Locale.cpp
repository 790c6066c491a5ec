// Locale identifiers and locale information.
#include <algorithm>
#include <optional>
#include <string>

#include "qvplatform/Platform.h"
#include "sysinfo/AnsiText.h"
#include "sysinfo/Settings.h"
#include "win/muilang.h"
#include "win/sysinfo.h"

namespace {

// The locales this platform knows, with the items the system asks for. Separators are those of current
// Windows versions.
struct LocaleRow {
    LCID lcid;
    const char16_t* language;  // LOCALE_SISO639LANGNAME
    const char16_t* country;   // LOCALE_SISO3166CTRYNAME
    const char16_t* englishLanguage;
    const char16_t* englishCountry;
    DWORD countryCode;  // LOCALE_ICOUNTRY
    DWORD measure;      // LOCALE_IMEASURE: 0 metric, 1 U.S.
    DWORD paperSize;    // LOCALE_IPAPERSIZE: 1 Letter, 9 A4
    const char16_t* decimal;
    const char16_t* thousand;
    DWORD ansiCodePage;
    DWORD oemCodePage;
    DWORD dateOrder;  // LOCALE_IDATE: 0 M-D-Y, 1 D-M-Y, 2 Y-M-D
    const char16_t* dateSeparator;
    const char16_t* shortDate;
};

constexpr LocaleRow kLocales[] = {
    {0x0409, u"en", u"US", u"English", u"United States", 1, 1, 1, u".", u",", 1252, 437, 0, u"/", u"M/d/yyyy"},
    {0x0809, u"en", u"GB", u"English", u"United Kingdom", 44, 0, 9, u".", u",", 1252, 850, 1, u"/", u"dd/MM/yyyy"},
    {0x1009, u"en", u"CA", u"English", u"Canada", 2, 0, 1, u".", u",", 1252, 850, 2, u"-", u"yyyy-MM-dd"},
    {0x0c09, u"en", u"AU", u"English", u"Australia", 61, 0, 9, u".", u",", 1252, 850, 1, u"/", u"d/MM/yyyy"},
    {0x0407, u"de", u"DE", u"German", u"Germany", 49, 0, 9, u",", u".", 1252, 850, 1, u".", u"dd.MM.yyyy"},
    {0x040c, u"fr", u"FR", u"French", u"France", 33, 0, 9, u",", u"\u202f", 1252, 850, 1, u"/", u"dd/MM/yyyy"},
    {0x0410, u"it", u"IT", u"Italian", u"Italy", 39, 0, 9, u",", u".", 1252, 850, 1, u"/", u"dd/MM/yyyy"},
    {0x0c0a, u"es", u"ES", u"Spanish", u"Spain", 34, 0, 9, u",", u".", 1252, 850, 1, u"/", u"dd/MM/yyyy"},
    {0x080a, u"es", u"MX", u"Spanish", u"Mexico", 52, 0, 1, u".", u",", 1252, 850, 1, u"/", u"dd/MM/yyyy"},
    {0x0416, u"pt", u"BR", u"Portuguese", u"Brazil", 55, 0, 9, u",", u".", 1252, 850, 1, u"/", u"dd/MM/yyyy"},
    {0x0413, u"nl", u"NL", u"Dutch", u"Netherlands", 31, 0, 9, u",", u".", 1252, 850, 1, u"-", u"d-M-yyyy"},
    {0x0419, u"ru", u"RU", u"Russian", u"Russia", 7, 0, 9, u",", u"\u00a0", 1251, 866, 1, u".", u"dd.MM.yyyy"},
    {0x0408, u"el", u"GR", u"Greek", u"Greece", 30, 0, 9, u",", u".", 1253, 737, 1, u"/", u"d/M/yyyy"},
    {0x0402, u"bg", u"BG", u"Bulgarian", u"Bulgaria", 359, 0, 9, u",", u"\u00a0", 1251, 866, 1, u".", u"d.M.yyyy"},
    {0x0415, u"pl", u"PL", u"Polish", u"Poland", 48, 0, 9, u",", u"\u00a0", 1250, 852, 1, u".", u"dd.MM.yyyy"},
    {0x0411, u"ja", u"JP", u"Japanese", u"Japan", 81, 0, 9, u".", u",", 932, 932, 2, u"/", u"yyyy/MM/dd"},
    {0x0804, u"zh", u"CN", u"Chinese", u"China", 86, 0, 9, u".", u",", 936, 936, 2, u"/", u"yyyy/M/d"},
    {0x0404, u"zh", u"TW", u"Chinese", u"Taiwan", 886, 0, 9, u".", u",", 950, 950, 2, u"/", u"yyyy/M/d"},
    {0x0412, u"ko", u"KR", u"Korean", u"Korea", 82, 0, 9, u".", u",", 949, 949, 2, u"-", u"yyyy-MM-dd"},
    {0x007f, u"iv", u"IV", u"Invariant Language", u"Invariant Country", 1, 0, 9, u".", u",", 1252, 437, 0, u"/",
     u"MM/dd/yyyy"},
};

// How each item is read from a row; numeric items also answer LOCALE_RETURN_NUMBER.
struct ItemRow {
    LCTYPE type;
    const char* setting;  // the user's override: "locale.<setting>"
    bool numeric;
    bool hex;  // LOCALE_ILANGUAGE is written in hexadecimal
};

constexpr ItemRow kItems[] = {
    {LOCALE_ILANGUAGE, "ilanguage", true, true},
    {LOCALE_SENGLANGUAGE, "senglanguage", false, false},
    {LOCALE_SENGCOUNTRY, "sengcountry", false, false},
    {LOCALE_ICOUNTRY, "icountry", true, false},
    {LOCALE_IDEFAULTANSICODEPAGE, "idefaultansicodepage", true, false},
    {LOCALE_IDEFAULTCODEPAGE, "idefaultcodepage", true, false},
    {LOCALE_SDECIMAL, "sdecimal", false, false},
    {LOCALE_STHOUSAND, "sthousand", false, false},
    {LOCALE_IMEASURE, "imeasure", true, false},
    {LOCALE_IDATE, "idate", true, false},
    {LOCALE_SDATE, "sdate", false, false},
    {LOCALE_SSHORTDATE, "sshortdate", false, false},
    {LOCALE_IPAPERSIZE, "ipapersize", true, false},
    {LOCALE_SISO639LANGNAME, "siso639langname", false, false},
    {LOCALE_SISO3166CTRYNAME, "siso3166ctryname", false, false},
};

std::u16string Number(DWORD n, bool hex)
{
    char text[16];
    std::snprintf(text, sizeof text, hex ? "%04x" : "%u", n);
    return qvp::ToUtf16(text);
}

std::u16string ItemOf(const LocaleRow& row, LCTYPE type)
{
    switch (type) {
    case LOCALE_ILANGUAGE: return Number(LANGIDFROMLCID(row.lcid), true);
    case LOCALE_SENGLANGUAGE: return row.englishLanguage;
    case LOCALE_SENGCOUNTRY: return row.englishCountry;
    case LOCALE_ICOUNTRY: return Number(row.countryCode, false);
    case LOCALE_IDEFAULTANSICODEPAGE: return Number(row.ansiCodePage, false);
    case LOCALE_IDEFAULTCODEPAGE: return Number(row.oemCodePage, false);
    case LOCALE_SDECIMAL: return row.decimal;
    case LOCALE_STHOUSAND: return row.thousand;
    case LOCALE_IMEASURE: return Number(row.measure, false);
    case LOCALE_IDATE: return Number(row.dateOrder, false);
    case LOCALE_SDATE: return row.dateSeparator;
    case LOCALE_SSHORTDATE: return row.shortDate;
    case LOCALE_IPAPERSIZE: return Number(row.paperSize, false);
    case LOCALE_SISO639LANGNAME: return row.language;
    case LOCALE_SISO3166CTRYNAME: return row.country;
    }
    return {};
}

LCID UserLcid() { return qvp::TryNumberSetting("locale.lcid").value_or(0x0409); }

// The row for an LCID: the default locales resolve to the user's; a language-neutral LCID (English,
// sub-language neutral) takes the first row of its language.
const LocaleRow* FindLocale(LCID lcid, bool* isUser)
{
    LCID user = UserLcid();
    if (lcid == LOCALE_USER_DEFAULT || lcid == LOCALE_SYSTEM_DEFAULT || lcid == LOCALE_CUSTOM_DEFAULT ||
        lcid == LOCALE_NEUTRAL)
        lcid = user;
    *isUser = lcid == user;
    for (const auto& row : kLocales)
        if (row.lcid == (lcid & 0xFFFF)) return &row;
    if (SUBLANGID(LANGIDFROMLCID(lcid)) == SUBLANG_NEUTRAL)
        for (const auto& row : kLocales)
            if (PRIMARYLANGID(row.lcid) == PRIMARYLANGID(LANGIDFROMLCID(lcid))) return &row;
    return nullptr;
}

struct Answer {
    std::u16string text;
    const ItemRow* item = nullptr;
    DWORD ansiCodePage = 1252;
};

// Finds the item's text; 0 and the error to set when the locale or the item is unknown.
DWORD Lookup(LCID locale, LCTYPE type, Answer* answer)
{
    LCTYPE base = type & ~(LOCALE_NOUSEROVERRIDE | LOCALE_USE_CP_ACP | LOCALE_RETURN_NUMBER);
    bool isUser = false;
    const LocaleRow* row = FindLocale(locale, &isUser);
    if (!row) return ERROR_INVALID_PARAMETER;
    auto item = std::find_if(std::begin(kItems), std::end(kItems), [&](const ItemRow& r) { return r.type == base; });
    if (item == std::end(kItems)) return ERROR_INVALID_FLAGS;
    if ((type & LOCALE_RETURN_NUMBER) && !item->numeric) return ERROR_INVALID_FLAGS;
    answer->item = &*item;
    answer->ansiCodePage = row->ansiCodePage;
    answer->text = ItemOf(*row, base);
    if (isUser && !(type & LOCALE_NOUSEROVERRIDE))
        if (auto own = qvp::TrySetting(std::string("locale.") + item->setting); own && !own->empty())
            answer->text = qvp::ToUtf16(*own);
    return ERROR_SUCCESS;
}

DWORD AsNumber(const Answer& answer)
{
    try {
        return static_cast<DWORD>(std::stoul(qvp::ToUtf8(answer.text), nullptr, answer.item->hex ? 16 : 10));
    } catch (const std::exception&) {
        return 0;
    }
}

}  // namespace

// GetUserDefaultLCID: the setting "locale.lcid" (hexadecimal "0x0407" or decimal), default en-US 0x0409.
LCID GetUserDefaultLCID() { return UserLcid(); }
// GetSystemDefaultLCID: this platform has one locale for user and system.
LCID GetSystemDefaultLCID() { return UserLcid(); }
// GetUserDefaultLangID / GetSystemDefaultLangID: the language half of the locale above.
LANGID GetUserDefaultLangID() { return LANGIDFROMLCID(UserLcid()); }
LANGID GetSystemDefaultLangID() { return LANGIDFROMLCID(UserLcid()); }
// GetUserDefaultUILanguage: the language of the user's locale (Windows keeps a separate display language).
LANGID GetUserDefaultUILanguage() { return LANGIDFROMLCID(UserLcid()); }
// GetThreadLocale: threads start with the user's locale and nothing here changes it.
LCID GetThreadLocale() { return UserLcid(); }

namespace {

// What GetLocaleInfo writes, in the family's units, terminator included: the text, or the number's
// four bytes for LOCALE_RETURN_NUMBER (two wide units, four narrow ones).
std::u16string Reply(const Answer& answer, LCTYPE type, char16_t)
{
    if (!(type & LOCALE_RETURN_NUMBER)) return answer.text + u'\0';
    DWORD n = AsNumber(answer);
    std::u16string units(sizeof n / sizeof(char16_t), u'\0');
    std::memcpy(units.data(), &n, sizeof n);
    return units;
}

std::string Reply(const Answer& answer, LCTYPE type, char)
{
    if (!(type & LOCALE_RETURN_NUMBER))
        return qvp::ToAnsi(answer.text, (type & LOCALE_USE_CP_ACP) ? CP_ACP : answer.ansiCodePage) + '\0';
    DWORD n = AsNumber(answer);
    return std::string(reinterpret_cast<const char*>(&n), sizeof n);
}

template <typename Char>
int LocaleInfo(LCID locale, LCTYPE type, Char* out, int count)
{
    if (count < 0 || (count > 0 && !out)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    Answer answer;
    if (DWORD error = Lookup(locale, type, &answer)) {
        SetLastError(error);
        return 0;
    }
    auto units = Reply(answer, type, Char{});
    int needed = static_cast<int>(units.size());
    if (count == 0) return needed;
    if (count < needed) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::copy(units.begin(), units.end(), out);
    return needed;
}

}  // namespace

// GetLocaleInfoW: as on Windows for the items of the table; ERROR_INVALID_PARAMETER for an unknown locale,
// ERROR_INVALID_FLAGS for an unknown item, ERROR_INSUFFICIENT_BUFFER for a short buffer.
int GetLocaleInfoW(LCID Locale, LCTYPE LCType, LPWSTR lpLCData, int cchData)
{
    return LocaleInfo(Locale, LCType, lpLCData, cchData);
}

// GetLocaleInfoA: the text in the locale's own ANSI code page (or GetACP with LOCALE_USE_CP_ACP), counted
// in bytes; LOCALE_RETURN_NUMBER answers 4 bytes.
int GetLocaleInfoA(LCID Locale, LCTYPE LCType, LPSTR lpLCData, int cchData)
{
    return LocaleInfo(Locale, LCType, lpLCData, cchData);
}

// GetUserPreferredUILanguages: one language, the user's (the display language is the locale's here), as its
// name ("en-US") or its id in four hexadecimal digits, in a double-terminated list. A null buffer asks the
// size; *pcchLanguagesBuffer counts characters with both terminators.
BOOL GetUserPreferredUILanguages(DWORD dwFlags, PULONG pulNumLanguages, PZZWSTR pwszLanguagesBuffer,
                                 PULONG pcchLanguagesBuffer)
{
    bool byName = dwFlags & MUI_LANGUAGE_NAME;
    bool byId = dwFlags & MUI_LANGUAGE_ID;
    if (!pulNumLanguages || !pcchLanguagesBuffer || (byName && byId)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    bool isUser = false;
    const LocaleRow* row = FindLocale(LOCALE_USER_DEFAULT, &isUser);
    std::u16string list = byId || !row ? Number(LANGIDFROMLCID(UserLcid()), true)
                                       : std::u16string(row->language) + u'-' + row->country;
    list += u'\0';
    list += u'\0';
    ULONG need = static_cast<ULONG>(list.size());
    if (pwszLanguagesBuffer) {
        if (*pcchLanguagesBuffer < need) {
            *pcchLanguagesBuffer = need;
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return FALSE;
        }
        std::copy(list.begin(), list.end(), pwszLanguagesBuffer);
    }
    *pulNumLanguages = 1;
    *pcchLanguagesBuffer = need;
    return TRUE;
}
