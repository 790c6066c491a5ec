/*
 * Translates "PaperSize" options to the decimal paper numbers of a DEVMODE and back, sizes
 * data-type texts, and answers questions about model families and the user's country. Both paper
 * directions count positions in the manager's option lists, so a form's number holds only while
 * its list keeps its order. Description sizes use their own mapped number instead, and 10000 and
 * 20000 separate the two kinds of form from them. No state is kept, so the functions can be called
 * in any order.
 */
#include "framework/features/PaperMapping.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "framework/description/DXDAccess.h"
#include "framework/features/Feature_PaperSize.h"
#include "framework/util/TextConversion.h"
#include "win/error.h"
#include "win/sysinfo.h"

namespace Qvpf {

namespace {

constexpr char kPaperSize[] = "PaperSize";
constexpr char kNotDefined[] = "NotDefined";
constexpr char kDdmMap[] = "*DdmMap:";
// Local forms take 10000 to 19999 and common forms 20000 upwards, so the number alone tells which
// list to index.
constexpr uint32_t kLocalFormBase = 10000;
constexpr uint32_t kCommonFormBase = 20000;
constexpr uint32_t kUserPaper = 256;

bool ListOptions(IDeviceModelMgr* manager, int selection, std::vector<std::string>* options)
{
    return SUCCEEDED(manager->EnumOptions(kPaperSize, options, selection));
}

// A missing attribute and an empty value list both count as failure and leave *value untouched; of
// several values just the first is used.
bool FirstDdmValue(IDeviceModelMgr* manager, const std::string& option, std::string* value)
{
    std::vector<std::string> values;
    if (FAILED(manager->GetOptionAttribute(kPaperSize, option, kDdmMap, &values)) || values.empty()) return false;
    *value = values.front();
    return true;
}

// The position of option in options, or -1.
ptrdiff_t Position(const std::vector<std::string>& options, const std::string& option)
{
    auto it = std::find(options.begin(), options.end(), option);
    return it == options.end() ? -1 : it - options.begin();
}

struct DataTypeRow {
    const char* name;
    uint32_t size;
};

// Compared in this order, each over its own length.
constexpr DataTypeRow kDataTypes[] = {
    {"BOOL", 1},  {"BYTE", 1}, {"WORD", 2},  {"DWORD", 4},  {"CHAR", 1},
    {"SHORT", 2}, {"LONG", 4}, {"FLOAT", 4}, {"DOUBLE", 8}, {"STR", 2},
};

// Each entry is a multiple of 16, the form in which GetModelIdFamily answers; an id with low bits
// still set would not be found.
constexpr uint16_t kSpecialPaperFamilies[] = {1968, 1984, 2000, 2048, 2064, 2080, 2096, 2112, 2128, 2144};

// With LOCALE_RETURN_NUMBER the call writes a DWORD into the buffer instead of text, yet the
// buffer size is still counted in WCHARs, here 2.
bool UserCountry(uint32_t* country)
{
    DWORD number = 0;
    if (GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_RETURN_NUMBER | LOCALE_ICOUNTRY, reinterpret_cast<LPWSTR>(&number),
                       sizeof number / sizeof(WCHAR)) == 0)
        return false;
    *country = number;
    return true;
}

}  // namespace

std::string GetPaperDdmValue(IDeviceModelMgr* manager, const std::string& option)
{
    if (!manager || option == kNotDefined) return "0";
    std::vector<std::string> sizes;
    if (!ListOptions(manager, PaperSelection_DescriptionSizes, &sizes)) return "0";
    std::string value;
    // A description size wins over a form of the same name, and one without a mapping gets 256
    // here without the form lists being searched.
    if (Position(sizes, option) >= 0)
        return FirstDdmValue(manager, option, &value) ? std::to_string(StringToUInt(value))
                                                      : std::to_string(kUserPaper);

    // A form's number is its place in its list; one so far down that it would leave its range of 10000
    // numbers has none (it would read back as another paper).
    struct FormRange {
        int selection;
        uint32_t base;
    };
    // Common forms come first, so an option in both lists gets the common number; the third common
    // form gives 20002.
    for (FormRange range : {FormRange{PaperSelection_CommonForms, kCommonFormBase},
                            FormRange{PaperSelection_LocalForms, kLocalFormBase}}) {
        std::vector<std::string> forms;
        if (!ListOptions(manager, range.selection, &forms)) return "0";
        ptrdiff_t i = Position(forms, option);
        if (i < 0) continue;
        // Local index 9999 gives 19999, the last local number; index 10000 would give 20000, which
        // FindPaperByDdmValue reads as the first common form.
        if (range.selection == PaperSelection_LocalForms &&
            i >= static_cast<ptrdiff_t>(kCommonFormBase - kLocalFormBase))
            return std::to_string(kUserPaper);
        return std::to_string(range.base + static_cast<uint64_t>(i));
    }
    // An option in none of the three lists is still asked for its own mapping before 256 is given.
    return FirstDdmValue(manager, option, &value) ? std::to_string(StringToUInt(value)) : std::to_string(kUserPaper);
}

std::string FindPaperByDdmValue(IDeviceModelMgr* manager, const std::string& number)
{
    uint32_t n = 0;
    if (!manager || !ParseUnsigned(number.c_str(), &n) || n == 0) return kNotDefined;
    if (n >= kLocalFormBase) {
        const bool local = n < kCommonFormBase;
        const uint32_t base = local ? kLocalFormBase : kCommonFormBase;
        std::vector<std::string> forms;
        if (!ListOptions(manager, local ? PaperSelection_LocalForms : PaperSelection_CommonForms, &forms))
            return kNotDefined;
        // n is at least base, so the subtraction cannot wrap: 20003 picks forms[3]. An index past
        // the list falls through to the description sizes, whose mapped numbers may also be 10000
        // or more.
        if (n - base < forms.size()) return forms[n - base];
    }
    std::vector<std::string> sizes;
    if (!ListOptions(manager, PaperSelection_DescriptionSizes, &sizes)) return kNotDefined;
    // When several sizes share a number, the first in list order is answered.
    for (const std::string& option : sizes) {
        std::string value;
        uint32_t mapped = 0;
        if (FirstDdmValue(manager, option, &value) && ParseNumber(value.c_str(), &mapped) && mapped == n)
            return option;
    }
    return kNotDefined;
}

uint32_t GetDataTypeSize(const std::string& dataType)
{
    if (dataType.size() > kMaxDataTypeLength) return 0;
    uint64_t count = 1;
    size_t open = dataType.find('(');
    size_t close = open == std::string::npos ? std::string::npos : dataType.find(')', open + 1);
    // Without a closing parenthesis the count stays 1, so "WORD(4" gives 2; empty parentheses give
    // a count and size of 0.
    if (close != std::string::npos) {
        // The count as decimal digits after leading blanks; a count beyond 32 bits gives no size.
        size_t i = dataType.find_first_not_of(' ', open + 1);
        count = 0;
        for (; i < close && dataType[i] >= '0' && dataType[i] <= '9'; ++i) {
            count = count * 10 + static_cast<uint64_t>(dataType[i] - '0');
            // Checking after each digit keeps the 64-bit count from overflowing, however many
            // digits follow.
            if (count > UINT32_MAX) return 0;
        }
    }
    for (const DataTypeRow& row : kDataTypes) {
        // Just the start of the text is compared, which lets "STR(64)" match "STR" and give 64 × 2
        // = 128. No name in the table begins another, so the row order does not affect the answer.
        if (dataType.compare(0, std::char_traits<char>::length(row.name), row.name) != 0) continue;
        uint64_t size = count * row.size;
        return size > UINT32_MAX ? 0 : static_cast<uint32_t>(size);
    }
    return 0;
}

uint16_t GetModelIdFamily(CDeviceDescription_PlugIn* description)
{
    if (!description) return 0;
    CDXDAccess access(description);
    std::string value;
    if (!access.GetAttribute(nullptr, "*ModelID:", 0, &value)) return 0;
    // The mask also drops everything above 16 bits; an id of 1973 gives family 1968.
    return static_cast<uint16_t>(StringToUInt(value) & 0xFFF0);
}

bool IsSpecialPaperId(uint16_t family)
{
    return std::find(std::begin(kSpecialPaperFamilies), std::end(kSpecialPaperFamilies), family) !=
           std::end(kSpecialPaperFamilies);
}

bool IsCyrillicGreekCountryNumber(uint32_t country) { return country == 7 || country == 30 || country == 359; }

// The paper-size features' country rule, so that both answer alike.
bool IsLetterCountry() { return UserCountryUsesLetter(); }

bool IsCyrillicGreekCountry()
{
    uint32_t country = 0;
    return UserCountry(&country) && IsCyrillicGreekCountryNumber(country);
}

}  // namespace Qvpf
