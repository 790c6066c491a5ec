#include "ui/specialpages/SPElement.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "framework/description/DeviceDescription.h"
#include "framework/model/IDataMgr.h"
#include "framework/util/TextConversion.h"

namespace Qvui {

namespace {

constexpr unsigned kCustomColorPrefix = 54444;
constexpr unsigned kCustomTypePrefix = 54445;

// One number formatted into a bounded buffer.
std::string Format(const char* format, double value)
{
    char buffer[256] = {};
    std::snprintf(buffer, sizeof(buffer), format, value);
    return buffer;
}

// Tenths of a millimetre to hundredths of an inch, rounded half away from zero.
int TenthMmToHundredthInch(int value)
{
    const long long magnitude = (std::llabs(static_cast<long long>(value)) * 1000 / 254 + 5) / 10;
    return static_cast<int>(value < 0 ? -magnitude : magnitude);
}

}  // namespace

std::u16string SPOptionDisplayName(Qvpf::IDataMgr* dataMgr, const std::string& feature, const std::string& option)
{
    std::u16string name;
    if (!dataMgr || !dataMgr->GetOptionDisplayName(feature, option, &name)) name.clear();
    return name;
}

std::u16string SPFeatureDisplayName(Qvpf::IDataMgr* dataMgr, const std::string& feature)
{
    std::u16string name;
    if (!dataMgr || !dataMgr->GetFeatureDisplayName(feature, &name)) name.clear();
    return name;
}

std::u16string SPDescriptionString(Qvpf::IDataMgr* dataMgr, unsigned id)
{
    std::u16string text;
    if (!dataMgr || !dataMgr->LoadDescriptionString(id, &text)) text.clear();
    return text;
}

CSPElement::CSPElement(std::string paperSize, std::string paperColor, std::string paperType, std::string units,
                       int customLength, int customWidth, int kind, int itemState)
    : paperSize_(std::move(paperSize)),
      paperColor_(std::move(paperColor)),
      paperType_(std::move(paperType)),
      units_(std::move(units)),
      customLength_(customLength),
      customWidth_(customWidth),
      kind_(kind),
      itemState_(itemState)
{
}

const std::string& CSPElement::NoOption()
{
    static const std::string none;
    return none;
}

std::u16string CSPElement::GetPageText(Qvpf::IDataMgr* /*dataMgr*/) const { return {}; }
std::u16string CSPElement::GetKindText(Qvpf::IDataMgr* /*dataMgr*/) const { return {}; }
std::u16string CSPElement::GetDetailsText(Qvpf::IDataMgr* /*dataMgr*/) const { return {}; }

bool CSPElement::IsDifferent(const CSPElement* /*other*/) const { return true; }

bool CSPElement::IsPaperDifferent(const CSPElement& other) const
{
    return paperSize_ != other.GetPaperSize() || paperColor_ != other.GetPaperColor() ||
           paperType_ != other.GetPaperType() || units_ != other.GetUnits() ||
           customLength_ != other.GetCustomLength() || customWidth_ != other.GetCustomWidth();
}

std::u16string CSPElement::PaperText(Qvpf::IDataMgr* dataMgr) const
{
    std::u16string text;
    // Display names always come from the first-cover features, whatever the element.
    if (paperSize_ != "SpecifySize") text += SPOptionDisplayName(dataMgr, "SPPaperSize", paperSize_);
    else text += FormatCustomSizeText(customWidth_, customLength_, units_, dataMgr);
    text += u", ";
    if (paperColor_.find("Custom") != std::string::npos) text += SPDescriptionString(dataMgr, kCustomColorPrefix);
    text += SPOptionDisplayName(dataMgr, "SPPaperColor", paperColor_);
    text += u", ";
    if (paperType_.find("Custom") != std::string::npos) text += SPDescriptionString(dataMgr, kCustomTypePrefix);
    text += SPOptionDisplayName(dataMgr, "SPPaperType", paperType_);
    text += GetTabNumberText(dataMgr, paperType_);
    return text;
}

std::u16string CSPElement::FormatCustomSizeText(int customWidth, int customLength, const std::string& units,
                                                Qvpf::IDataMgr* dataMgr)
{
    std::u16string comma;
    // A separator that cannot be read keeps the point, so that the digits stay apart.
    if (!dataMgr || FAILED(dataMgr->GetOption("DecimalComma", &comma)) || comma.empty()) comma = u".";
    std::string width, length, word;
    if (units == "Millimeter") {
        width = Format("%.1f", customWidth / 10.0);
        length = Format("%.1f", customLength / 10.0);
        word = "mm";
    } else if (units == "Inches") {
        width = Format("%.2f", TenthMmToHundredthInch(customWidth) / 100.0);
        length = Format("%.2f", TenthMmToHundredthInch(customLength) / 100.0);
        word = "Inches";
    } else if (units == "Point") {
        width = Format("%.0f", Qvpf::TenthMmToPoints(customWidth) / 1.0);
        length = Format("%.0f", Qvpf::TenthMmToPoints(customLength) / 1.0);
        word = "Points";
    } else {
        return {};
    }
    std::u16string text = Qvpf::Utf8ToWide(width + " x " + length + " " + word);
    // The first point and then the last one (the same one when there is only one).
    const size_t first = text.find(u'.');
    if (first != std::u16string::npos) text.replace(first, 1, comma);
    const size_t last = text.rfind(u'.');
    if (last != std::u16string::npos) text.replace(last, 1, comma);
    return text;
}

std::u16string GetTabNumberText(Qvpf::IDataMgr* dataMgr, const std::string& paperType)
{
    static const char* const kTabTypes[] = {"Tab1", "Tab2", "Tab3", "Tab4", "Tab1Exception", "Tab2Exception"};
    bool tab = false;
    for (const char* name : kTabTypes) tab = tab || paperType == name;
    if (!tab || !dataMgr) return {};
    int number = 0;
    if (FAILED(dataMgr->GetOption("NumberInSequence", &number))) number = 0;
    return SPFeatureDisplayName(dataMgr, "Parentheses_Left") + Qvpf::Utf8ToWide(std::to_string(number)) +
           SPFeatureDisplayName(dataMgr, "Parentheses_Right");
}

}  // namespace Qvui
