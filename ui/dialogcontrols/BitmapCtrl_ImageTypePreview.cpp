#include "ui/dialogcontrols/BitmapCtrl_ImageTypePreview.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace Qvui {
namespace {

struct OptionCodeRow {
    std::string_view option;
    int32_t code;
};

// The option names of "OutputColor", "ImageType", "ImageQuality", "GraphicsMode", "RGBColorCorrection" and
// "ImageAdjustmentMode" with their codes. The codes occupy separate bits, so a key is their sum. "Standard"
// names an image type and a quality; both are 0.
constexpr OptionCodeRow kOptionCodes[] = {
    {"Gray", 0},
    {"Auto", 128},
    {"Standard", 0},
    {"Photo", 8},
    {"Presentation", 16},
    {"Web", 24},
    {"CAD", 32},
    {"POP", 40},
    {"HighSpeed", 1},
    {"HighResolution", 2},
    {"HighQuality", 3},
    {"HalfSpeed", 4},
    {"General", 0},
    {"Expert", 64},
    {"Perceptual", 0},
    {"Saturation", 8},
    {"RelativeColorimetric", 16},
    {"AbsoluteColorimetric", 24},
    {"Recommended", 0},
    {"ICMAdjustment", 256},
    {"CMSAdjustment", 512},
    {"ComplementaryColorConversion", 768},
};

// A block of five keys from its first key, one per image-quality code 0 to 4: qualities 0 and 1 share a picture,
// 2 has its own, 3 and 4 share one.
struct PreviewBlock {
    int32_t firstKey;
    uint32_t ps[3];
    uint32_t other[3];
};

constexpr PreviewBlock kPreviewBlocks[] = {
    {0, {59029, 59030, 59031}, {59029, 59030, 59031}},    // output colour other than "Auto"
    {128, {59026, 59027, 59028}, {59063, 59065, 59064}},  // "Auto", "Standard"
    {136, {59032, 59033, 59034}, {59066, 59068, 59067}},  // "Auto", "Photo"
    {144, {59035, 59036, 59037}, {59072, 59074, 59073}},  // "Auto", "Presentation"
    {152, {59038, 59039, 59040}, {59078, 59080, 59079}},  // "Auto", "Web"
    {160, {59041, 59042, 59043}, {59075, 59077, 59076}},  // "Auto", "CAD"
    {168, {59044, 59045, 59046}, {59069, 59071, 59070}},  // "Auto", "POP"
    {192, {59038, 59039, 59040}, {59078, 59080, 59079}},  // "Auto", "Expert", "Perceptual"
    {200, {59047, 59048, 59049}, {59047, 59048, 59049}},  // "Auto", "Expert", "Saturation"
    {208, {59032, 59033, 59034}, {59066, 59068, 59067}},  // "Auto", "Expert", "RelativeColorimetric"
    {216, {59050, 59051, 59052}, {59050, 59051, 59052}},  // "Auto", "Expert", "AbsoluteColorimetric"
};

// "Auto" with an adjustment: the quality is not part of these keys; the same in both columns.
constexpr ImageTypePreviewEntry kAdjustmentPictures[] = {{384, 59054}, {640, 59053}, {896, 59055}};

constexpr size_t kColumnSize = std::size(kPreviewBlocks) * 5 + std::size(kAdjustmentPictures);
static_assert(kColumnSize == 58);

constexpr std::array<ImageTypePreviewEntry, kColumnSize> MakeColumn(bool postScript)
{
    constexpr int kPictureOfQuality[5] = {0, 0, 1, 2, 2};
    std::array<ImageTypePreviewEntry, kColumnSize> column{};
    size_t at = 0;
    for (const PreviewBlock& block : kPreviewBlocks)
        for (int quality = 0; quality < 5; ++quality)
            column[at++] = {block.firstKey + quality,
                            (postScript ? block.ps : block.other)[kPictureOfQuality[quality]]};
    for (const ImageTypePreviewEntry& entry : kAdjustmentPictures) column[at++] = entry;
    return column;
}

constexpr std::array<ImageTypePreviewEntry, kColumnSize> kPostScriptColumn = MakeColumn(true);
constexpr std::array<ImageTypePreviewEntry, kColumnSize> kOtherColumn = MakeColumn(false);

}  // namespace

int32_t CBitmapCtrl_ImageTypePreview::OptionCode(const std::string& option)
{
    for (const OptionCodeRow& row : kOptionCodes)
        if (row.option == option) return row.code;
    return 0;
}

std::span<const ImageTypePreviewEntry> CBitmapCtrl_ImageTypePreview::Column(bool postScript)
{
    return postScript ? std::span<const ImageTypePreviewEntry>(kPostScriptColumn)
                      : std::span<const ImageTypePreviewEntry>(kOtherColumn);
}

CBitmapCtrl_ImageTypePreview::CBitmapCtrl_ImageTypePreview(CSystemUIInfo* uiInfo, Qvpf::IDataMgr* dataMgr,
                                                           HWND dialog, const std::string& name)
    : CBitmapCtrl(uiInfo, dataMgr, dialog, name), column_(Column(ReadSetting("PDLKind") == "PS"))
{
}

CBitmapCtrl_ImageTypePreview::~CBitmapCtrl_ImageTypePreview() = default;

bool CBitmapCtrl_ImageTypePreview::NeedsRedraw(int, bool) { return true; }

int32_t CBitmapCtrl_ImageTypePreview::PostScriptKey()
{
    const int32_t quality = OptionCode(ReadSetting("ImageQuality"));
    if (OptionCode(ReadSetting("OutputColor")) == 0) return quality;
    if (OptionCode(ReadSetting("GraphicsMode")) != 0)
        return OptionCode(ReadSetting("RGBColorCorrection")) + 192 + quality;
    return OptionCode(ReadSetting("ImageType")) + 128 + quality;
}

int32_t CBitmapCtrl_ImageTypePreview::AdjustmentKey()
{
    const int32_t quality = OptionCode(ReadSetting("ImageQuality"));
    if (OptionCode(ReadSetting("OutputColor")) == 0) return quality;
    if (const int32_t adjustment = OptionCode(ReadSetting("ImageAdjustmentMode"))) return adjustment + 128;
    return OptionCode(ReadSetting("ImageType")) + 128 + quality;
}

int CBitmapCtrl_ImageTypePreview::GetBitmapId()
{
    const std::string kind = ReadSetting("PDLKind");
    int32_t key = 0;
    if (kind == "PS") key = PostScriptKey();
    else if (kind == "RKQ" || kind == "PCL") key = AdjustmentKey();
    else return 0;
    auto it = std::lower_bound(column_.begin(), column_.end(), key,
                               [](const ImageTypePreviewEntry& entry, int32_t k) { return entry.key < k; });
    return it != column_.end() && it->key == key ? static_cast<int>(it->bitmapId) : 0;
}

}  // namespace Qvui
