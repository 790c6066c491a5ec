// The paper-size feature under the PostScript core: paper sizes, registered names and imageable areas come
// from the core's PPD model (device model 1) under the feature's and the option's core keywords; a user size
// becomes the core's custom page size.
#include <cstring>
#include <string>

#include "framework/features/Feature_PaperSize.h"
#include "win/error.h"

namespace Qvpf {

namespace {

constexpr char kSpecifySize[] = "SpecifySize";

// An area from hardware margins m (left, top, right, bottom of the core's answer) on a sheet of width by
// length: the left margin serves both sides, the fourth value both the top and the bottom.
FormArea AreaFromMargins(const int32_t m[4], int32_t width, int32_t length)
{
    return FormArea{m[0], length - m[3], width - m[0], m[3]};
}

}  // namespace

CFeature_PaperSize_PS::~CFeature_PaperSize_PS() = default;

DWORD CFeature_PaperSize_PS::GetCustomPaperId() { return 32767; }

bool CFeature_PaperSize_PS::CoreOptionAnswer(PCSTR option, PCSTR attribute, DWORD type, DWORD minSize, PBYTE* data)
{
    CDeviceModel* core = GetModel(DeviceModelKind_Core);
    if (!core || !option) return false;
    PCSTR feature = GetKeyword();
    if (!feature || !*feature) feature = GetName();
    PCSTR keyword = option;
    MapOptionToKeyword(option, &keyword);
    DWORD answerType = 0, size = 0;
    PBYTE answer = nullptr;
    if (core->GetOptionAttribute(feature, keyword, attribute, &answerType, &answer, &size) != S_OK || !answer ||
        answerType != type || size < minSize)
        return false;
    *data = answer;
    return true;
}

HRESULT CFeature_PaperSize_PS::GetPaperDimension(PCSTR option, int32_t dimension[2])
{
    PBYTE data = nullptr;
    if (!dimension || !CoreOptionAnswer(option, "PaperDimension", kADT_SIZE, 2 * sizeof(int32_t), &data))
        return E_FAIL;
    std::memcpy(dimension, data, 2 * sizeof(int32_t));
    return S_OK;
}

bool CFeature_PaperSize_PS::GetOptionNameText(PCSTR option, std::u16string* name)
{
    CDeviceModel* core = GetModel(DeviceModelKind_Core);
    if (!core || !option || !name) return false;
    PCSTR feature = GetKeyword();
    if (!feature || !*feature) feature = GetName();
    PCSTR keyword = option;
    MapOptionToKeyword(option, &keyword);
    DWORD type = 0, size = 0;
    PBYTE data = nullptr;
    if (core->GetOptionAttribute(feature, keyword, "DisplayName", &type, &data, &size) != S_OK || !data ||
        type != kADT_UNICODE)
        return false;
    // Up to the terminator, never past the size the core gave.
    name->assign(reinterpret_cast<const char16_t*>(data), size / sizeof(char16_t));
    name->resize(std::char_traits<char16_t>::length(name->c_str()));
    return true;
}

DWORD CFeature_PaperSize_PS::FindSpoolerFormIndex(PCSTR option, const FORM_INFO_1W* forms, DWORD count)
{
    std::u16string name;
    if (!forms || !GetOptionNameText(option, &name)) return count;
    for (DWORD i = 0; i < count; ++i)
        if (forms[i].pName && name == forms[i].pName) return i;
    return count;
}

HRESULT CFeature_PaperSize_PS::ApplyCustomSize(PDEVMODEW devmode, DWORD devmodeSize, int32_t width, int32_t length,
                                               DWORD* pairsWritten, DWORD* result)
{
    CDeviceModel* core = GetModel(DeviceModelKind_Core);
    if (!core) return E_FAIL;
    // Width, height, the two offsets and the feed direction, as the core's custom page size reads them.
    const std::string size = std::to_string(LengthToPoints(width, 1000, true)) + " " +
                             std::to_string(LengthToPoints(length, 1000, true)) + " 0 0 ShortEdge";
    const PRINT_FEATURE_OPTION pairs[2] = {{"PageSize", "CustomPageSize"}, {"%CustomPageSize", size.c_str()}};
    return core->SetOptions(devmode, devmodeSize, TRUE, pairs, 2, pairsWritten, result);
}

bool CFeature_PaperSize_PS::ReadHardwareMargins(int32_t margins[4])
{
    // The feature's own attribute: the description may give the margins before the core does.
    DWORD type = 0, size = 0;
    PBYTE data = nullptr;
    if (GetOptionAttribute(kSpecifySize, "HWMargins", &type, &data, &size) != S_OK || !data || type != kADT_RECT ||
        size < 4 * sizeof(int32_t))
        return false;
    std::memcpy(margins, data, 4 * sizeof(int32_t));
    return true;
}

bool CFeature_PaperSize_PS::ComputeCustomPrintableArea()
{
    int32_t margins[4];
    if (!ReadHardwareMargins(margins)) return false;
    customArea_ = AreaFromMargins(margins, customWidth_, customLength_);
    return true;
}

bool CFeature_PaperSize_PS::ApplyHardwareMargins(FormRecord* record)
{
    int32_t margins[4];
    if (!record || !ReadHardwareMargins(margins)) return false;
    record->area = AreaFromMargins(margins, record->width, record->length);
    return true;
}

bool CFeature_PaperSize_PS::GetImageableArea(FormRecord* record)
{
    PBYTE data = nullptr;
    if (!record ||
        !CoreOptionAnswer(record->internalName.c_str(), "ImageableArea", kADT_RECT, 4 * sizeof(int32_t), &data))
        return false;
    int32_t area[4];
    std::memcpy(area, data, sizeof area);
    record->area = FormArea{area[0], area[1], area[2], area[3]};
    return true;
}

}  // namespace Qvpf
