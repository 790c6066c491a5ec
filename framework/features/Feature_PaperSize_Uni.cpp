// The paper-size feature under the Unidrv core: paper data are GPD keywords of the options ("*PageDimensions:",
// "*PrintableOrigin:", "*PrintableArea:", the "SpecifySize" keywords) read through the manager, in device
// master units; a user size is written into the public DEVMODE; the user's margin settings shape the area.
#include <algorithm>
#include <climits>
#include <string>

#include "framework/features/Feature_PaperSize.h"
#include "framework/features/PaperInfo.h"
#include "framework/util/TextConversion.h"
#include "qvplatform/PaperUnits.h"
#include "win/error.h"

namespace Qvpf {

namespace {

constexpr char kSpecifySize[] = "SpecifySize";
constexpr DWORD kDefaultMasterUnits = 1200;
// The highest margin entry number that is looked for.
constexpr int kMaxMarginsEntry = 99;

int32_t Clamp32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// An area with the left and right origin x and the top and bottom origin y on a sheet of width by length;
// a printable width of at most maxWidth (0: no limit) widens both side margins equally.
FormArea CustomArea(int32_t x, int32_t y, int32_t maxWidth, int32_t width, int32_t length)
{
    // Both side margins grow alike; an odd excess rounds them up, so that the area never passes the maximum.
    if (maxWidth > 0 && int64_t{maxWidth} < int64_t{width} - 2 * int64_t{x})
        x = Clamp32((int64_t{width} - maxWidth + 1) / 2);
    return FormArea{x, Clamp32(int64_t{length} - y), Clamp32(int64_t{width} - x), y};
}

}  // namespace

CFeature_PaperSize_Uni::~CFeature_PaperSize_Uni() = default;

DWORD CFeature_PaperSize_Uni::GetCustomPaperId() { return GetUserPaperIdBase(); }

DWORD CFeature_PaperSize_Uni::GetMasterUnits()
{
    if (!masterUnitsRead_) {
        masterUnitsRead_ = true;
        std::string text;
        if (!owner_ || FAILED(owner_->GetGlobalAttribute(std::string("*MasterUnits:"), &text))) {
            masterUnits_ = kDefaultMasterUnits;
        } else {
            uint64_t first = 0, second = 0;
            ReadNumberPair(text, &first, &second);
            // A description of fewer than 100 units per inch is taken to be broken: it gives no lengths at all
            // rather than made-up sizes.
            masterUnits_ = first >= 100 && first <= UINT32_MAX ? static_cast<DWORD>(first) : 0;
        }
    }
    return masterUnits_;
}

bool CFeature_PaperSize_Uni::MasterUnitsToLength(uint64_t value, int32_t* length)
{
    const DWORD units = GetMasterUnits();
    if (units < 100 || !length) return false;
    // value is at most 2^32 (kGpdNumberLimit); the conversion holds its result within 32 bits.
    *length = std::max(0, qvp::UnitsToMicrons(static_cast<int64_t>(std::min<uint64_t>(value, 1ull << 32)), units));
    return true;
}

bool CFeature_PaperSize_Uni::ReadOptionKeyword(PCSTR option, PCSTR keyword, std::string* text)
{
    DWORD type = 0, size = 0;
    PBYTE data = nullptr;
    if (!owner_ || !option || owner_->GetOptionAttribute(GetName(), option, keyword, &type, &data, &size) != S_OK ||
        !data)
        return false;
    if (type == kADT_ASCII) {
        const char* narrow = reinterpret_cast<const char*>(data);
        text->assign(narrow, strnlen(narrow, size));
        return true;
    }
    if (type == kADT_UNICODE) {
        std::u16string wide(reinterpret_cast<const char16_t*>(data), size / sizeof(char16_t));
        wide.resize(std::char_traits<char16_t>::length(wide.c_str()));
        *text = WideToUtf8(wide);
        return true;
    }
    return false;
}

bool CFeature_PaperSize_Uni::ReadOptionPair(PCSTR option, PCSTR keyword, int32_t pair[2])
{
    std::string text;
    uint64_t first = 0, second = 0;
    if (!ReadOptionKeyword(option, keyword, &text)) return false;
    ReadNumberPair(text, &first, &second);
    return MasterUnitsToLength(first, &pair[0]) && MasterUnitsToLength(second, &pair[1]);
}

bool CFeature_PaperSize_Uni::ReadSpecifySizeValue(PCSTR keyword, int32_t* value)
{
    std::string text;
    return ReadOptionKeyword(kSpecifySize, keyword, &text) && MasterUnitsToLength(ReadGpdDecimal(text), value);
}

int32_t CFeature_PaperSize_Uni::GetSpecifySizeValue(PCSTR keyword)
{
    int32_t value = 0;
    return ReadSpecifySizeValue(keyword, &value) ? value : 0;
}

int32_t CFeature_PaperSize_Uni::GetCustPrintableOriginX() { return GetSpecifySizeValue("*CustPrintableOriginX:"); }
int32_t CFeature_PaperSize_Uni::GetCustPrintableOriginY() { return GetSpecifySizeValue("*CustPrintableOriginY:"); }
int32_t CFeature_PaperSize_Uni::GetMaxPrintableWidth() { return GetSpecifySizeValue("*MaxPrintableWidth:"); }

HRESULT CFeature_PaperSize_Uni::GetPaperDimension(PCSTR option, int32_t dimension[2])
{
    return dimension && ReadOptionPair(option, "*PageDimensions:", dimension) ? S_OK : E_FAIL;
}

bool CFeature_PaperSize_Uni::GetOptionNameText(PCSTR option, std::u16string* name)
{
    std::string text;
    if (!name || !ReadOptionKeyword(option, "*rcRegisterNameID:", &text)) return false;
    *name = Utf8ToWide(text);
    return true;
}

HRESULT CFeature_PaperSize_Uni::ApplyCustomSize(PDEVMODEW devmode, DWORD devmodeSize, int32_t width, int32_t length,
                                                DWORD* pairsWritten, DWORD* result)
{
    return SetDevmodePaperFields(devmode, devmodeSize, width, length, pairsWritten, result);
}

HRESULT CFeature_PaperSize_Uni::GetCurrentOptionPlain(const DEVMODEW* devmode, DWORD devmodeSize, PCSTR* option)
{
    HRESULT hr = CFeature_PaperSize::GetCurrentOptionPlain(devmode, devmodeSize, option);
    // The Unidrv core writes every user size as paper 256.
    if (GetDmPaperSize(devmode, devmodeSize) == GetUserPaperIdBase()) {
        const FormRecord* custom = FindRecord(kSpecifySize);
        if (custom && custom->storeType == kPaperStoreCustom) {
            *option = custom->internalName.c_str();
            return S_OK;
        }
    }
    return hr;
}

bool CFeature_PaperSize_Uni::ComputeCustomPrintableArea()
{
    int32_t x = 0, y = 0, maxWidth = 0;
    if (!ReadSpecifySizeValue("*CustPrintableOriginX:", &x) || !ReadSpecifySizeValue("*CustPrintableOriginY:", &y) ||
        !ReadSpecifySizeValue("*MaxPrintableWidth:", &maxWidth))
        return false;
    customArea_ = CustomArea(x, y, maxWidth, customWidth_, customLength_);
    return true;
}

bool CFeature_PaperSize_Uni::ApplyHardwareMargins(FormRecord* record)
{
    // Without usable master units no origin can be converted: the record keeps its area.
    if (!record || GetMasterUnits() < 100) return false;
    // Missing keywords count as 0; a missing maximum width sets no limit.
    record->area = CustomArea(GetCustPrintableOriginX(), GetCustPrintableOriginY(), GetMaxPrintableWidth(),
                              record->width, record->length);
    return true;
}

bool CFeature_PaperSize_Uni::GetImageableArea(FormRecord* record)
{
    int32_t origin[2], size[2];
    if (!record || !ReadOptionPair(record->internalName.c_str(), "*PrintableOrigin:", origin) ||
        !ReadOptionPair(record->internalName.c_str(), "*PrintableArea:", size))
        return false;
    record->area =
        FormArea{origin[0], Clamp32(int64_t{origin[1]} + size[1]), Clamp32(int64_t{origin[0]} + size[0]), origin[1]};
    return true;
}

bool CFeature_PaperSize_Uni::ApplyMarginsNone(FormRecord* record)
{
    std::string margins;
    if (!record || !ReadSetting("Margins", &margins)) return false;
    if (margins == "None") record->area = FormArea{0, record->length, record->width, 0};
    return true;
}

bool CFeature_PaperSize_Uni::ApplyUserMargins(FormRecord* record)
{
    std::string specify;
    if (!record || !ReadSetting("SpecifyMargins", &specify)) return false;
    if (specify != "On") return true;
    const std::string entry = GetMarginsEntryForPaper(*record);
    auto margin = [&](const char* side) {
        int32_t tenths = 0;
        if (!ReadIntSetting((entry + side).c_str(), &tenths)) tenths = 0;
        return int64_t{tenths} * 100;
    };
    const int64_t left = margin("_Left"), right = margin("_Right"), top = margin("_Top"), bottom = margin("_Bottom");
    record->area =
        FormArea{Clamp32(left), Clamp32(record->length - top), Clamp32(record->width - right), Clamp32(bottom)};
    return true;
}

std::string CFeature_PaperSize_Uni::GetMarginsEntryForPaper(const FormRecord& record)
{
    std::string perPaper;
    if (ReadSetting("SpecifyMarginsPaperSize", &perPaper) && perPaper == "On") {
        for (int n = 1; n <= kMaxMarginsEntry; ++n) {
            const std::string entry = "MarginsEntry" + std::to_string(n);
            std::string paper;
            if (!ReadSetting((entry + "_PaperSize").c_str(), &paper)) break;
            if (paper == record.internalName) return entry;
        }
    }
    return "Margins";
}

}  // namespace Qvpf
