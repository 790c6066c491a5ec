/*
 * Translates integer and text settings between callers, who name them by numeric id, and the place
 * where each value is kept. Stamp text and colour are passed to the manager under a second id,
 * while the scale and the two font sizes are read and written as decimal text of a named option.
 * Where a value is converted, getter and setter hold inverse conversions and must be changed
 * together. Ids are compared before anything is read or written, and a foreign id gets E_FAIL.
 */
#include "framework/ddm/DdmAdpt_Watermark.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>

#include "framework/util/TextConversion.h"
#include "win/error.h"

namespace Qvpf {

namespace {

constexpr DDMID kTransparentId = 1287;
constexpr DDMID kBackgroundId = 1338;
constexpr DDMID kStampNameListId = 298;
constexpr DDMID kStampNameId = 297;
constexpr DDMID kStampColorId = 301;
constexpr DDMID kStampColorValueId = 1855;
constexpr DDMID kStampScaleId = 1856;
constexpr DDMID kFontSizeId = 385;
constexpr DDMID kHeaderFontSizeId = 359;

constexpr DWORD kStampNameBytes = 64;  // 32 characters

// A whole number as decimal text reads it (leading blanks and a sign allowed, no digits: 0), held to 32 bits.
int LeadingInt(const std::string& text) { return static_cast<int>(StringToUInt(text)); }

}  // namespace

// ---- CDdmAdpt_WatermarkOptions ------------------------------------------------------------------------

HRESULT CDdmAdpt_WatermarkOptions::SetValue(PDEVMODEW devmode, DWORD size, DDMID id, int value)
{
    // Both ids are plain switches, so a value such as 2 is refused before any setting is read.
    if ((id != kTransparentId && id != kBackgroundId) || (value != 0 && value != 1)) return E_FAIL;
    int current = 0;
    // The current state decides below whether a 0 has any work to do, so a read that gives
    // anything but S_OK, S_FALSE included, ends the call with nothing written.
    if (GetValue(devmode, size, id, &current) != S_OK) return E_FAIL;
    // "Not transparent" while the watermark is behind the page (and the reverse) is in force already.
    if (value == 0 && current == 0) return S_OK;
    // A model without a background watermark cannot take one.
    if (id == kBackgroundId && !IsOptionListed("WatermarkOptions", "Background")) return S_FALSE;
    // Reached for a 1, or for a 0 whose id now reads as nonzero; a 0 for a state that is already
    // off has returned S_OK above, even on a model that lists no "Background".
    return SetMultiIdsValue(devmode, size, id, value);
}

// ---- CDdmAdpt_StampNameList ---------------------------------------------------------------------------

CDdmAdpt_StampNameList::CDdmAdpt_StampNameList(CDeviceModelMgr* manager)
    : CDdmAdapter(manager, DdmValueKind_Text, kStampNameBytes)
{
}

// Appends without clearing, so ids already in the list stay; a null list is ignored.
void CDdmAdpt_StampNameList::GetIds(std::vector<DDMID>* ids)
{
    if (ids) ids->push_back(kStampNameListId);
}

HRESULT CDdmAdpt_StampNameList::GetText(PDEVMODEW devmode, DWORD size, DDMID id, std::u16string* text)
{
    if (id != kStampNameListId || !text || !Manager()) return E_FAIL;
    PCWSTR name = nullptr;
    HRESULT hr = Manager()->GetDdmStringPtr(devmode, size, kStampNameId, &name);
    // A success code other than S_OK, such as S_FALSE, becomes E_FAIL, so a caller that tests only
    // FAILED does not take an unfilled text for a result.
    if (hr != S_OK) return FAILED(hr) ? hr : E_FAIL;
    if (!name) return E_FAIL;
    *text = name;
    return S_OK;
}

HRESULT CDdmAdpt_StampNameList::SetText(PDEVMODEW devmode, DWORD size, DDMID id, const std::u16string& text)
{
    if (id != kStampNameListId || !Manager()) return E_FAIL;
    const std::string ansi = WideToAnsi(text);
    // The manager takes the length as an int, so a longer text is refused rather than changed by
    // the cast. The length counts ANSI bytes without the terminator, not UTF-16 characters.
    if (ansi.size() > INT_MAX) return E_FAIL;
    return Manager()->SetDdmString(devmode, size, kStampNameId, ansi.c_str(), static_cast<int>(ansi.size()));
}

// ---- CDdmAdpt_StampColor ------------------------------------------------------------------------------

CDdmAdpt_StampColor::CDdmAdpt_StampColor(CDeviceModelMgr* manager) : CDdmAdapter(manager, DdmValueKind_Integer) {}

void CDdmAdpt_StampColor::GetIds(std::vector<DDMID>* ids)
{
    if (ids) ids->push_back(kStampColorId);
}

HRESULT CDdmAdpt_StampColor::GetValue(PDEVMODEW devmode, DWORD size, DDMID id, int* value)
{
    if (id != kStampColorId || !Manager()) return E_FAIL;
    // The number goes through unconverted, and the manager's own result code is the answer.
    return Manager()->GetDdmValue(devmode, size, kStampColorValueId, value);
}

HRESULT CDdmAdpt_StampColor::SetValue(PDEVMODEW devmode, DWORD size, DDMID id, int value)
{
    if (id != kStampColorId || !Manager()) return E_FAIL;
    return Manager()->SetDdmValue(devmode, size, kStampColorValueId, value);
}

// ---- CDdmAdpt_StampScale ------------------------------------------------------------------------------

CDdmAdpt_StampScale::CDdmAdpt_StampScale(CDeviceModelMgr* manager) : CDdmAdapter(manager, DdmValueKind_Integer) {}

void CDdmAdpt_StampScale::GetIds(std::vector<DDMID>* ids)
{
    if (ids) ids->push_back(kStampScaleId);
}

HRESULT CDdmAdpt_StampScale::GetValue(PDEVMODEW devmode, DWORD size, DDMID id, int* value)
{
    if (id != kStampScaleId || !value) return E_FAIL;
    std::string keyword;
    if (FAILED(ReadOption(devmode, size, "wmScale", &keyword))) return E_FAIL;
    // Multiplied in 64 bits because ten times a 32-bit number can leave the int range: "100" gives
    // 1000, but "300000000" gives 3000000000, which the next test refuses.
    const int64_t scaled = int64_t{LeadingInt(keyword)} * 10;
    if (scaled > INT_MAX || scaled < INT_MIN) return E_FAIL;  // no scale this large fits the value
    *value = static_cast<int>(scaled);
    return S_OK;
}

HRESULT CDdmAdpt_StampScale::SetValue(PDEVMODEW devmode, DWORD size, DDMID id, int value)
{
    if (id != kStampScaleId) return E_FAIL;
    // Integer division drops the last digit toward zero: 1005 is stored as "100" and reads back as
    // 1000.
    return WriteOption(devmode, size, "wmScale", IntToString(value / 10).c_str());
}

// ---- CDdmAdpt_DefaultFontSize -------------------------------------------------------------------------

CDdmAdpt_DefaultFontSize::CDdmAdpt_DefaultFontSize(CDeviceModelMgr* manager)
    : CDdmAdapter(manager, DdmValueKind_Integer)
{
}

void CDdmAdpt_DefaultFontSize::GetIds(std::vector<DDMID>* ids)
{
    if (ids) ids->push_back(kFontSizeId);
}

HRESULT CDdmAdpt_DefaultFontSize::GetValue(PDEVMODEW devmode, DWORD size, DDMID id, int* value)
{
    if (id != kFontSizeId || !value) return E_FAIL;
    std::string text;
    // The failure code of the read is passed on here, unlike in the scale getter, which turns it
    // into E_FAIL.
    if (HRESULT hr = ReadOption(devmode, size, "FontSetupNotAppFontSize", &text); FAILED(hr)) return hr;
    // The size read the same way whatever the process's locale; an unparsable text is 0.
    size_t start = text.find_first_not_of(" \t");
    double points = 0;
    if (start != std::string::npos) {
        const char* first = text.data() + start;
        // from_chars accepts neither leading blanks nor a plus sign, so both are stepped over
        // first.
        if (*first == '+') ++first;
        // Parsing stops at the first character that does not belong to the number, so text after
        // it is ignored.
        if (std::from_chars(first, text.data() + text.size(), points).ec != std::errc()) points = 0;
    }
    // Tenths written with one decimal are exact: a little room keeps "10.7" from reading as 106.999…
    double tenths = points * 10;
    // Further decimals are cut toward zero, with ceil mirroring floor for negative sizes: "10.75"
    // gives 107.5 and then 107, "-10.75" gives -107.
    tenths = tenths < 0 ? std::ceil(tenths - 1e-6) : std::floor(tenths + 1e-6);
    // Written as a negated range test so that NaN, for which both comparisons are false, is
    // refused along with infinities and oversized numbers; casting any of these to int would be
    // undefined.
    if (!(tenths >= INT_MIN && tenths <= INT_MAX)) return E_FAIL;
    *value = static_cast<int>(tenths);
    return S_OK;
}

HRESULT CDdmAdpt_DefaultFontSize::SetValue(PDEVMODEW devmode, DWORD size, DDMID id, int value)
{
    if (id != kFontSizeId) return E_FAIL;
    const float points = static_cast<float>(value / 10.0);
    char text[32];
    // to_chars writes no terminator, so one byte of the buffer is kept back for it. One fixed
    // decimal gives the form the getter reads: 105 becomes "10.5" and 100 becomes "10.0".
    auto [end, ec] = std::to_chars(text, text + sizeof text - 1, points, std::chars_format::fixed, 1);
    if (ec != std::errc()) return E_FAIL;
    *end = '\0';
    return WriteOption(devmode, size, "FontSetupNotAppFontSize", text);
}

// ---- CDdmAdpt_HeaderLFHeight --------------------------------------------------------------------------

CDdmAdpt_HeaderLFHeight::CDdmAdpt_HeaderLFHeight(CDeviceModelMgr* manager)
    : CDdmAdapter(manager, DdmValueKind_Integer)
{
}

void CDdmAdpt_HeaderLFHeight::GetIds(std::vector<DDMID>* ids)
{
    if (ids) ids->push_back(kHeaderFontSizeId);
}

HRESULT CDdmAdpt_HeaderLFHeight::GetValue(PDEVMODEW devmode, DWORD size, DDMID id, int* value)
{
    if (id != kHeaderFontSizeId || !value) return E_FAIL;
    std::string keyword;
    // No scaling, unlike the other font size: "12" is 12 here, and a text without digits is 0.
    if (FAILED(ReadOption(devmode, size, "HFFontSize", &keyword))) return E_FAIL;
    *value = LeadingInt(keyword);
    return S_OK;
}

HRESULT CDdmAdpt_HeaderLFHeight::SetValue(PDEVMODEW devmode, DWORD size, DDMID id, int value)
{
    if (id != kHeaderFontSizeId) return E_FAIL;
    // The number is not range-checked here; the result of WriteOption is the answer.
    return WriteOption(devmode, size, "HFFontSize", IntToString(value).c_str());
}

}  // namespace Qvpf
