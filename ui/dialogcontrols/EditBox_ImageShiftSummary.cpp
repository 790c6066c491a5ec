/*
 * Builds the summary string from the current settings at each refresh and writes it to the window.
 * Refresh takes the stored shifts in tenths of a millimetre, has them converted when the default
 * unit is inches, and gives them to FormatShiftValue, which places the decimal point with integer
 * arithmetic. The class itself keeps only the number of decimals.
 */
#include "ui/dialogcontrols/EditBox_ImageShiftSummary.h"

#include <string>
#include <vector>

#include "framework/model/IDataMgr.h"
#include "framework/util/TextConversion.h"
#include "win/window.h"

namespace Qvui {

CEditBox_ImageShiftSummary::CEditBox_ImageShiftSummary(CSystemUIInfo* uiInfo, Qvpf::IDataMgr* dataMgr, HWND dialog,
                                                       const std::string& name, int16_t decimalPlaces)
    : CEditBox_Summary(uiInfo, dataMgr, dialog, name), decimalPlaces_(decimalPlaces)
{
}

CEditBox_ImageShiftSummary::~CEditBox_ImageShiftSummary() = default;

std::string CEditBox_ImageShiftSummary::GetMenuName() { return {}; }

// Working on the magnitude makes both signs round alike. For 10 (1 mm): 10000 / 254 = 39
// thousandths, plus 5 is 44, divided by 10 gives 4, so -10 gives -4.
int64_t CEditBox_ImageShiftSummary::TenthsMmToHundredthsInch(int64_t value)
{
    const int64_t magnitude = value < 0 ? -value : value;
    const int64_t hundredths = (magnitude * 1000 / 254 + 5) / 10;
    return value < 0 ? -hundredths : hundredths;
}

std::u16string CEditBox_ImageShiftSummary::FormatShiftValue(int64_t value, bool inches)
{
    // Inch values arrive in hundredths and millimetres in tenths, hence the extra decimal: with
    // decimalPlaces_ 1 the divisor is 10 for millimetres and 100 for inches.
    int decimals = decimalPlaces_ + (inches ? 1 : 0);
    if (decimals < 0) decimals = 0;
    if (decimals > 9) decimals = 9;
    uint64_t divisor = 1;
    for (int i = 0; i < decimals; ++i) divisor *= 10;
    // The negation is done unsigned because the smallest int64_t has no positive counterpart.
    const uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    // The sign is written separately, since a whole part of 0 would lose it: -5 with two decimals
    // must read "-0.05".
    std::string text = value < 0 ? "-" : "";
    text += std::to_string(magnitude / divisor);
    if (decimals > 0) {
        std::string fraction = std::to_string(magnitude % divisor);
        // Zeros restore the places that to_string drops: 105 with two decimals leaves 5, which
        // becomes "05" and so "1.05". The remainder is below the divisor, so it has at most
        // `decimals` digits and the subtraction cannot wrap.
        text += '.' + std::string(static_cast<size_t>(decimals) - fraction.size(), '0') + fraction;
    }
    return std::u16string(text.begin(), text.end());
}

bool CEditBox_ImageShiftSummary::IsInches()
{
    std::vector<std::string> values;
    Qvpf::IDataMgr* dataMgr = GetDataMgr();
    return dataMgr && SUCCEEDED(dataMgr->GetFeatureAttribute("Units", "DefaultOption", &values)) && !values.empty() &&
           values.front() == "Inches";
}

bool CEditBox_ImageShiftSummary::Refresh(CMsgInfo& /*msg*/)
{
    const int flags = GetRefreshFlags();
    RefreshValue(flags, false);
    Qvpf::IDataMgr* dataMgr = GetDataMgr();
    std::u16string text;
    std::string position;
    if (dataMgr && SUCCEEDED(dataMgr->GetOption("SpecifyPrintPosition", &position))) {
        std::u16string title;
        std::u16string option;
        dataMgr->GetFeatureDisplayName("PrintPositionTitle", &title);
        dataMgr->GetOptionDisplayName("SpecifyPrintPosition", position, &option);
        text = Qvpf::RemoveMnemonics(title) + u": " + option + u"\r\n";
    }
    if (ReadSetting("PrintPosition") == "Adjust") {
        const bool inches = IsInches();
        const std::u16string unit = inches ? u"\"" : u"mm";
        std::u16string title;
        dataMgr->GetFeatureDisplayName("AdjustPrintPosition", &title);
        text += title + u": ";
        auto shift = [&](const char* feature) {
            int stored = 0;
            // A shift that cannot be read is shown as zero, so the line keeps both its X and Y
            // parts.
            if (FAILED(dataMgr->GetOption(feature, &stored))) stored = 0;
            const int64_t value = inches ? TenthsMmToHundredthsInch(stored) : stored;
            return FormatShiftValue(value, inches) + unit;
        };
        text += u"X:" + shift("LeftRightShift");
        text += u", Y:" + shift("UpDownShift");
    }
    if (HWND window = GetWindow()) SetWindowTextW(window, text.c_str());
    UpdateDisplayState();
    return true;
}

}  // namespace Qvui
