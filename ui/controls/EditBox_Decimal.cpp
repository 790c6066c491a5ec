/*
 * Edits fixed-point numbers: a value is an integer that counts fractions of a unit, and the scale
 * says how many make a whole. A stored value is converted to display units, rounded and formatted
 * for the field; typed text is parsed and checked in display units, then converted back and
 * stored. The display value last shown or accepted stays in current_, so FilterInput must accept a
 * text before the focus loss may store it. Boxes that do not follow the units setting skip the
 * conversion.
 */
#include "ui/controls/EditBox_Decimal.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "framework/description/DeviceDescription.h"
#include "framework/model/IDataMgr.h"
#include "framework/util/TextConversion.h"
#include "win/dialog.h"
#include "win/window.h"

namespace Qvui {
namespace {

// The whole number of decimal digits of a scale: 1 for 10, 2 for 100.
int ScaleDigits(int scale)
{
    int digits = 0;
    for (int64_t s = scale; s >= 10; s /= 10) ++digits;
    return digits;
}

// Stops growing once the result passes the 32-bit range, so a large exponent gives at most 10^10;
// a negative one gives 1.
int64_t PowerOfTen(int exponent)
{
    int64_t result = 1;
    for (int i = 0; i < exponent && result <= std::numeric_limits<int32_t>::max(); ++i) result *= 10;
    return result;
}

bool FitsInt(int64_t value)
{
    return value >= std::numeric_limits<int32_t>::min() && value <= std::numeric_limits<int32_t>::max();
}

int HoldInInt(int64_t value)
{
    return static_cast<int>(
        std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

}  // namespace

// Turns text into a scaled integer: with scale 100, "12.5" gives 12 * 100 + 50 = 1250. The output
// is written only on success. A text that starts with the separator, holds a second one or leaves
// the int range is refused.
bool ParseDecimalText(const std::u16string& text, int* value, int scale, int maxDecimals,
                      const std::u16string& separator, bool allowMoreDecimals)
{
    if (scale <= 0 || separator.empty()) return false;
    const size_t found = text.find(separator);
    if (found == std::u16string::npos) {
        int whole = 0;
        if (!ParseWholeNumber(text, &whole)) return false;
        // Multiplied in 64 bits so that the range test sees the true product: 300000000 at scale
        // 10 is 3000000000, which no int holds.
        const int64_t scaled = static_cast<int64_t>(whole) * scale;
        if (!FitsInt(scaled)) return false;
        *value = static_cast<int>(scaled);
        return true;
    }
    if (!allowMoreDecimals &&
        text.size() - (found + separator.size()) > static_cast<size_t>(std::max(maxDecimals, 0)))
        return false;
    if (found == 0) return false;
    // A second separator: some character of the separator occurs after the one found.
    if (text.find_last_of(separator) != found + separator.size() - 1 && text.find_last_of(separator) != found)
        return false;
    int whole = 0;
    if (!ParseWholeNumber(text.substr(0, found), &whole, true)) return false;
    std::u16string fraction = text.substr(found + separator.size());
    const auto digits = static_cast<size_t>(ScaleDigits(scale));
    // Pads or cuts the fraction to the digits of the scale: at scale 100 "5" becomes "50", and at
    // scale 10 an allowed "29" becomes "2", cut and not rounded.
    fraction.resize(digits, u'0');
    int part = 0;
    if (!ParseWholeNumber(fraction, &part, true) || (!fraction.empty() && fraction[0] == u'-')) return false;
    int64_t result = std::llabs(static_cast<int64_t>(whole)) * scale + part;
    // The sign comes from the text because the whole part can lose it: "-0.5" has a whole part of
    // 0 but must give -5 at scale 10.
    if (text[0] == u'-') result = -result;
    if (!FitsInt(result)) return false;
    *value = static_cast<int>(result);
    return true;
}

// Cuts surplus digits instead of rounding: 129 at scale 100 with one decimal gives "1.2". Callers
// that want rounding apply RoundDecimalForDisplay first.
std::u16string FormatDecimal(int value, int scale, int decimals, const std::u16string& separator,
                             bool omitZeroFraction)
{
    if (scale <= 0) scale = 1;
    if (decimals <= 0) return Qvpf::Utf8ToWide(std::to_string(value / scale));
    const int64_t magnitude = std::llabs(static_cast<int64_t>(value));
    const int64_t whole = magnitude / scale;
    const int64_t part = (magnitude % scale) * PowerOfTen(decimals) / scale;
    std::string digits = std::to_string(whole);
    if (part != 0 || !omitZeroFraction) {
        std::string fraction = std::to_string(part);
        // Leading zeros keep the place value: 105 at scale 100 has the part 5, which must read
        // "1.05" and not "1.5".
        fraction.insert(0,
                        static_cast<size_t>(std::max<int64_t>(0, decimals - static_cast<int64_t>(fraction.size()))),
                        '0');
        digits += "." + fraction;
    }
    // The sign is added last since the digits come from the magnitude; -5 at scale 10 would
    // otherwise lose it and show "0.5".
    if (value < 0) digits = "-" + digits;
    std::u16string text = Qvpf::Utf8ToWide(digits);
    if (const size_t point = text.find(u'.'); point != std::u16string::npos) text.replace(point, 1, separator);
    return text;
}

// Adds half of the last shown digit so that the later cut rounds: 129 at scale 100 with one
// decimal becomes 134, shown as "1.3". The half is left out where it would pass a limit.
int RoundDecimalForDisplay(int value, int maximum, int minimum, int scale, int decimals)
{
    // The limits are put in order first, because std::clamp requires a lower bound not above the
    // upper one.
    int v = std::clamp(value, std::min(minimum, maximum), std::max(minimum, maximum));
    if (v == 0) return 0;
    const int digits = ScaleDigits(scale);
    if (decimals >= digits) return v;
    const int64_t half = 5 * PowerOfTen(digits - decimals - 1);
    if (v > 0) return static_cast<int64_t>(v) + half <= maximum ? static_cast<int>(v + half) : v;
    return static_cast<int64_t>(v) - half >= minimum ? static_cast<int>(v - half) : v;
}

CEditBox_Decimal::CEditBox_Decimal(CSystemUIInfo* uiInfo, Qvpf::IDataMgr* dataMgr, HWND dialog,
                                   const std::string& name, uint16_t decimals, int scale, bool followsUnits)
    : CEditBox_Value(uiInfo, dataMgr, dialog, name), decimals_(decimals), followsUnits_(followsUnits)
{
    SetScale(scale);
    // Without a readable separator no text could be parsed and no value would show its decimals.
    if (!dataMgr || FAILED(dataMgr->GetOption("DecimalComma", &separator_)) || separator_.empty()) separator_ = u".";
}

CEditBox_Decimal::~CEditBox_Decimal() = default;

void CEditBox_Decimal::RefreshState()
{
    if (CDspInfo* info = GetDspInfo()) {
        current_ = ToDisplayValue(info->GetValue());
        WriteValue(current_);
    }
    UpdateDisplayState();
}

// A label with "%s" gets the permitted range, in the units and format of the field; any other
// label is returned as it is.
std::u16string CEditBox_Decimal::GetDisplayText()
{
    label_ = CCtrlBase::GetDisplayText();
    if (label_.find(u"%s") == std::u16string::npos) return label_;
    const int units = GetUnits();
    const char* unitFeature = units == kUnitsMillimeters ? "Units_Millimeter"
                              : units == kUnitsPoints    ? "Units_Points"
                                                         : "Units_Inches";
    std::u16string unitName, rangeFormat;
    if (!GetDataMgr()->GetFeatureDisplayName(unitFeature, &unitName)) unitName.clear();
    if (!GetDataMgr()->GetFeatureDisplayName("InputRange", &rangeFormat)) rangeFormat.clear();
    int maximum = 0, minimum = 0;
    GetDisplayRange(&maximum, &minimum);
    std::u16string high, low;
    FormatValue(maximum, &high);
    FormatValue(minimum, &low);
    // Description texts are texts, never formats: only "%s" is filled in.
    label_ = FillTextArguments(label_, {FillTextArguments(rangeFormat, {low, high, unitName})});
    return label_;
}

LRESULT CEditBox_Decimal::OnKillFocus(CMsgInfo& msg)
{
    CDspInfo* info = GetDspInfo();
    if (!info) return 1;
    std::u16string text = ReadText();
    if (!FilterInput(&text)) {
        // Converting back can pass a limit: a stored maximum of 1000 shows as 394 in inches, and
        // 394 converts to 1001.
        info->SetValue(WithinLimits(ToStoredValue(current_)));
        info->StoreValue();
        msg.PostRefresh();
    } else if (ShouldValidate(&msg)) {
        ShowInputError();
        std::u16string shown;
        FormatValue(ToDisplayValue(info->GetValue()), &shown);
        SetDlgItemTextW(GetDlgWindow(), GetCtrlId(), shown.c_str());
        SetFocusOnEdit();
    }
    return 1;
}

// True means refused. An accepted text leaves its value in current_; a refused one leaves current_
// alone, and the text itself is never rewritten.
bool CEditBox_Decimal::FilterInput(std::u16string* text)
{
    if (text->empty() || *text == u"-") return true;
    const size_t start = (*text)[0] == u'-' ? 1 : 0;
    for (size_t at = start; at < text->size(); ++at) {
        const char16_t c = (*text)[at];
        if ((c < u'0' || c > u'9') && separator_.find(c) == std::u16string::npos) return true;
    }
    int value = 0;
    if (!ParseDecimalText(*text, &value, GetDisplayScale(), GetDisplayDecimals(), separator_, false)) return true;
    int maximum = 0, minimum = 0;
    GetDisplayRange(&maximum, &minimum);
    // Both sides are in display units, so a typed text equal to a shown limit passes.
    if (value > maximum || value < minimum) return true;
    current_ = value;
    return false;
}

// Display units to tenths of a millimetre, rounded on the magnitude so that both signs behave
// alike. One inch is 100 and gives (100 * 254 / 10 + 5) / 10 = 254; 72 points also give 254.
int CEditBox_Decimal::ToStoredValue(int value)
{
    const int64_t magnitude = std::llabs(static_cast<int64_t>(value));
    int64_t stored = value;
    switch (ConversionUnits()) {
    case kUnitsInches: stored = (magnitude * 254 / 10 + 5) / 10; break;
    case kUnitsPoints: stored = ((magnitude * 1000 / 72) * 254 / 100 + 5) / 10; break;
    default: return value;
    }
    return HoldInInt(value < 0 ? -stored : stored);
}

// The reverse step: 254 gives (254 * 1000 / 254 + 5) / 10 = 100, which is 1.00 inch.
int CEditBox_Decimal::ToDisplayValue(int value)
{
    switch (ConversionUnits()) {
    case kUnitsInches: {
        const int64_t shown = (std::llabs(static_cast<int64_t>(value)) * 1000 / 254 + 5) / 10;
        return static_cast<int>(value < 0 ? -shown : shown);
    }
    case kUnitsPoints: return Qvpf::TenthMmToPoints(value);
    default: return value;
    }
}

void CEditBox_Decimal::WriteValue(int value)
{
    std::u16string text;
    if (followsUnits_) FormatForDisplay(value, &text);
    else FormatValue(value, &text);
    // Writing moves the caret to the end, so a field that already shows this text is left alone.
    if (text != ReadText()) WriteText(text);
}

void CEditBox_Decimal::GetDisplayRange(int* maximum, int* minimum)
{
    *maximum = ToDisplayValue(GetMaxValue());
    *minimum = ToDisplayValue(GetMinValue());
}

void CEditBox_Decimal::FormatValue(int value, std::u16string* text)
{
    *text = FormatDecimal(value, GetDisplayScale(), GetDisplayDecimals(), separator_, false);
}

// Must match the units of ToDisplayValue: a scale of 10 becomes 100 for inches and 1 for points.
int CEditBox_Decimal::GetDisplayScale()
{
    switch (ConversionUnits()) {
    case kUnitsInches: return HoldInInt(static_cast<int64_t>(GetScale()) * 10);
    case kUnitsPoints: return std::max(1, GetScale() / 10);
    default: return GetScale();
    }
}

int CEditBox_Decimal::RoundForDisplay(int value, int maximum, int minimum, int scale, int decimals)
{
    return RoundDecimalForDisplay(value, maximum, minimum, scale, decimals);
}

// Moves in step with the display scale: one decimal in millimetres becomes two in inches and none
// in points.
int CEditBox_Decimal::GetDisplayDecimals()
{
    switch (ConversionUnits()) {
    case kUnitsInches: return decimals_ + 1;
    // A box of whole millimetres shows whole points.
    case kUnitsPoints: return std::max(0, decimals_ - 1);
    default: return decimals_;
    }
}

// Rounds within the converted limits, then formats: in inches, with scale 100 and one decimal, 396
// becomes 401 and shows "4.0".
void CEditBox_Decimal::FormatForDisplay(int value, std::u16string* text)
{
    int maximum = 0, minimum = 0;
    GetDisplayRange(&maximum, &minimum);
    FormatValue(RoundForDisplay(value, maximum, minimum, GetDisplayScale(), GetDisplayDecimals()), text);
}

// Millimetres stand for no conversion, so a box that does not follow the units keeps its own scale
// and decimals.
int CEditBox_Decimal::ConversionUnits() { return followsUnits_ ? GetUnits() : kUnitsMillimeters; }

}  // namespace Qvui
