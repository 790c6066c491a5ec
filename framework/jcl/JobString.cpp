#include "framework/jcl/JobString.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "framework/features/FeatureLogic.h"
#include "framework/model/IDeviceModelMgr.h"
#include "framework/util/TextConversion.h"
#include "win/text.h"

namespace Qvpf {

namespace {

constexpr UINT kShiftJis = 932;

// The texts up to their first zero.
std::string UpToZero(const std::string& text) { return text.substr(0, strnlen(text.c_str(), text.size())); }
std::u16string UpToZero(const std::u16string& text) { return text.substr(0, text.find(u'\0')); }

// The text in the code page, without best-fit substitutes; *usedDefault tells whether a character had to
// be replaced by the default character. False when the text cannot be converted at all. The UTF code pages
// have no default character and are asked without one, as Windows requires.
bool ToCodePage(const std::u16string& text, UINT codePage, std::string* out, bool* usedDefault)
{
    *usedDefault = false;
    if (text.empty() || text.size() > INT_MAX / 4) return false;
    const bool utf = codePage == CP_UTF8 || codePage == CP_UTF7;
    const DWORD flags = utf ? 0 : WC_NO_BEST_FIT_CHARS;
    BOOL used = FALSE;
    int needed = WideCharToMultiByte(codePage, flags, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                     utf ? nullptr : &used);
    if (needed <= 0) return false;
    out->assign(static_cast<size_t>(needed), '\0');
    used = FALSE;
    if (WideCharToMultiByte(codePage, flags, text.data(), static_cast<int>(text.size()), out->data(), needed, nullptr,
                            utf ? nullptr : &used) != needed)
        return false;
    *usedDefault = used != FALSE;
    return true;
}

// Double-byte classes of the ANSI code page for cutting and the blank test. The Japanese code page has its
// lead ranges and a double-byte blank; another double-byte code page has its own lead bytes; under a
// single-byte code page (1252 and the like) no byte is a lead byte, so a cut never drops an accented letter
// for looking like half of a Japanese character.
class AnsiBytes {
public:
    explicit AnsiBytes(DWORD flags) : codePage_(GetACP()), singleBytes_((flags & kJobStringSingleBytes) != 0) {}
    bool IsLead(BYTE b) const
    {
        if (singleBytes_) return false;
        if (codePage_ == kShiftJis) return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
        return IsDBCSLeadByteEx(codePage_, b) != FALSE;
    }
    bool IsDoubleBlank(BYTE lead, BYTE trail) const
    {
        return codePage_ == kShiftJis && lead == 0x81 && trail == 0x40;
    }

private:
    UINT codePage_;
    bool singleBytes_;
};

bool ListHoldsPair(const std::vector<BYTE>& list, BYTE first, BYTE second)
{
    for (size_t i = 0; i + 1 < list.size(); i += 2)
        if (list[i] == first && list[i + 1] == second) return true;
    return false;
}

bool ListHolds(const std::vector<BYTE>& list, BYTE value)
{
    for (BYTE b : list)
        if (b == value) return true;
    return false;
}

}  // namespace

// CCheckStringCode -------------------------------------------------------------------------------------------

CCheckStringCode::CCheckStringCode(IDeviceModelMgr* manager, const std::string& feature)
    : manager_(manager), feature_(feature)
{
    LoadLists(/*byOption=*/false);
}

CCheckStringCode::CCheckStringCode(IDeviceModelMgr* manager, const std::string& feature, const std::string& option)
    : manager_(manager), feature_(feature), option_(option)
{
    LoadLists(/*byOption=*/true);
}

void CCheckStringCode::LoadLists(bool byOption)
{
    LoadList("*MinMaxSb:", &singleRanges_, byOption);
    LoadList("*MinMaxDb:", &doubleRanges_, byOption);
    LoadList("*MinMaxUnicode:", &unicodeRanges_, byOption);
    LoadList("*InhibitCharsSb:", &inhibitedSingles_, byOption);
    LoadList("*InhibitCharsDb:", &inhibitedDoubles_, byOption);
}

void CCheckStringCode::LoadList(const std::string& key, std::vector<BYTE>* list, bool byOption)
{
    if (!list) return;
    list->clear();
    if (!manager_) return;
    std::vector<std::string> values;
    HRESULT hr = byOption ? manager_->GetOptionAttribute(feature_, option_, key, &values)
                          : manager_->GetFeatureAttribute(feature_, key, &values);
    if (FAILED(hr)) return;
    // Each item of a value is a hexadecimal number (blanks, a sign and "0x" before it are accepted) whose low
    // byte counts; an item without digits adds nothing and text after a number up to the next comma is
    // ignored.
    for (const std::string& value : values) {
        const char* item = value.c_str();
        while (*item) {
            char* end = nullptr;
            unsigned long number = strtoul(item, &end, 16);
            if (end != item) list->push_back(static_cast<BYTE>(number & 0xFF));
            if (*end == '\0') break;
            const char* comma = strchr(end, ',');
            if (!comma) break;
            item = comma + 1;
        }
    }
}

bool CCheckStringCode::InDoubleByteRange(BYTE lead, BYTE trail) const
{
    if (doubleRanges_.size() % 4 != 0) return false;
    const unsigned code = lead * 256u + trail;
    for (size_t i = 0; i < doubleRanges_.size(); i += 4) {
        const unsigned low = doubleRanges_[i] * 256u + doubleRanges_[i + 1];
        const unsigned high = doubleRanges_[i + 2] * 256u + doubleRanges_[i + 3];
        if (low <= code && code <= high) return true;
    }
    return false;
}

bool CCheckStringCode::SingleByteAllowed(BYTE value) const
{
    // Pairs in order; an odd last byte is no range.
    bool inRange = false;
    for (size_t i = 0; i + 1 < singleRanges_.size() && !inRange; i += 2)
        inRange = singleRanges_[i] <= value && value <= singleRanges_[i + 1];
    return inRange && !ListHolds(inhibitedSingles_, value);
}

bool CCheckStringCode::DoubleByteInhibited(BYTE lead, BYTE trail) const
{
    return ListHoldsPair(inhibitedDoubles_, lead, trail);
}

int CCheckStringCode::IsValid(const std::u16string& text, bool singleByteOnly)
{
    const UINT codePage = GetFeatureSetCodePage(manager_);
    if (!singleByteOnly && IsPjlUtf8EnabledForModel(manager_)) return IsValidUnicode(text) ? 1 : 0;
    const std::u16string whole = UpToZero(text);
    if (whole.empty()) return 1;
    if (singleRanges_.empty() && (doubleRanges_.empty() || singleByteOnly)) return 1;
    // The feature restricts its characters: a text that cannot be put into the code page cannot be shown to
    // keep to them, and is refused rather than sent unchecked.
    std::string bytes;
    bool usedDefault = false;
    if (!ToCodePage(whole, codePage, &bytes, &usedDefault) || usedDefault) return 0;
    for (size_t i = 0; i < bytes.size();) {
        const BYTE b = static_cast<BYTE>(bytes[i]);
        if (IsDBCSLeadByteEx(codePage, b)) {
            if (singleByteOnly || i + 1 >= bytes.size()) return 0;
            const BYTE trail = static_cast<BYTE>(bytes[i + 1]);
            if (!InDoubleByteRange(b, trail) || DoubleByteInhibited(b, trail)) return 0;
            i += 2;
            continue;
        }
        if (!SingleByteAllowed(b)) return 0;
        ++i;
    }
    return 1;
}

bool CCheckStringCode::IsValidUnicode(const std::u16string& text)
{
    const std::u16string whole = UpToZero(text);
    if (whole.empty()) return true;
    if (!unicodeRanges_.empty()) {
        if (unicodeRanges_.size() % 4 != 0) return false;
        for (char16_t unit : whole) {
            bool inRange = false;
            for (size_t i = 0; i < unicodeRanges_.size() && !inRange; i += 4) {
                const unsigned low = unicodeRanges_[i] * 256u + unicodeRanges_[i + 1];
                const unsigned high = unicodeRanges_[i + 2] * 256u + unicodeRanges_[i + 3];
                inRange = low <= unit && unit <= high;
            }
            if (!inRange) return false;
        }
    }
    if (singleRanges_.empty()) return true;
    std::string bytes;
    bool usedDefault = false;
    if (!ToCodePage(whole, CP_ACP, &bytes, &usedDefault)) return false;
    const UINT ansi = GetACP();
    for (size_t i = 0; i < bytes.size();) {
        const BYTE b = static_cast<BYTE>(bytes[i]);
        if (IsDBCSLeadByteEx(ansi, b)) {
            i += 2;  // double-byte characters are left to the printer's UTF-8 reading
            continue;
        }
        if (!SingleByteAllowed(b)) return false;
        ++i;
    }
    return true;
}

// Length checks --------------------------------------------------------------------------------------------

DWORD IsBlankJobString(const std::string& text, DWORD flags)
{
    const std::string whole = UpToZero(text);
    if (whole.empty()) return 0;
    const AnsiBytes classes(flags);
    for (size_t i = 0; i < whole.size();) {
        const BYTE b = static_cast<BYTE>(whole[i]);
        if (classes.IsLead(b)) {
            if (i + 1 >= whole.size() || !classes.IsDoubleBlank(b, static_cast<BYTE>(whole[i + 1]))) return 0;
            i += 2;
            continue;
        }
        if (b != 0x20) return 0;
        ++i;
    }
    return kJobStringMaxOnly;
}

int CheckJobStringAnsi(std::string* text, DWORD flags, int minimum, int maximum, WORD* error)
{
    WORD ignored = 0;
    WORD& err = error ? *error : ignored;
    err = kJobStringOk;
    if (!text) return 0;
    *text = UpToZero(*text);
    if (text->empty()) return 0;
    if (flags & kJobStringMaxOnly) {
        if (static_cast<long long>(text->size()) <= maximum) return 1;
        err = kJobStringTooLong;
        return 0;
    }
    if ((flags & kJobStringCut) && maximum >= 0) {
        const size_t limit = static_cast<size_t>(maximum);
        if (text->size() > limit) text->resize(limit);
        if ((flags & kJobStringDropLeadByte) && maximum >= 1) {
            // Walk what is left: a lead byte waits for its trail byte; a byte that is no trail byte breaks
            // the pair. A lead byte still waiting at the end lost its trail byte to the cut.
            const AnsiBytes classes(flags);
            bool pending = false;
            for (char c : *text) {
                const BYTE b = static_cast<BYTE>(c);
                if (!pending) pending = classes.IsLead(b);
                else pending = false;  // a trail byte completes the pair, any other byte breaks it
            }
            if (pending && limit - 1 < text->size()) text->resize(limit - 1);
        }
        if (text->empty()) return 0;
    }
    if (maximum > 0 && static_cast<long long>(text->size()) > maximum) {
        err = kJobStringTooLong;
        return 0;
    }
    if ((flags & 0xFFFF) != 0 && (flags & kJobStringNoBlank) && IsBlankJobString(*text, flags)) {
        err = kJobStringInvalid;
        return 0;
    }
    if (minimum > 0 && static_cast<long long>(text->size()) < minimum) {
        err = kJobStringTooShort;
        return 0;
    }
    return 1;
}

int CheckJobStringW(std::u16string* text, DWORD flags, int minimum, int maximum, WORD* error)
{
    WORD ignored = 0;
    WORD& err = error ? *error : ignored;
    err = kJobStringOk;
    if (!text) return 0;
    const std::u16string whole = UpToZero(*text);
    if (whole.empty()) return 0;
    std::string ansi;
    bool usedDefault = false;
    if (!ToCodePage(whole, CP_ACP, &ansi, &usedDefault) || usedDefault) {
        err = kJobStringInvalid;
        return 0;
    }
    const int result = CheckJobStringAnsi(&ansi, flags, minimum, maximum, &err);
    if (result == 1) {
        std::u16string back = MultiByteToWide(ansi, CP_ACP);
        if (back.size() <= whole.size()) *text = back;
    }
    return result;
}

int TruncateMbcsString(WORD maximum, std::string* text)
{
    if (!text) return 0;
    *text = UpToZero(*text);
    const UINT ansi = GetACP();
    size_t count = 0;
    while (count < text->size()) {
        const size_t width =
            IsDBCSLeadByteEx(ansi, static_cast<BYTE>((*text)[count])) && count + 1 < text->size() ? 2 : 1;
        if (count + width > maximum) break;
        count += width;
    }
    text->resize(count);
    return 1;
}

}  // namespace Qvpf
