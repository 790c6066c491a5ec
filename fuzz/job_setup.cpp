// The job options and the first page's set-up of a render record over settings that come from the input: every
// setting item the two read answers a value of the input, and so do the named settings, the job's papers and
// the security-marking blocks of its job information. LoadJobOptions and SetupJobFromSettings, then the sheet
// side's refresh, must neither crash nor divide by zero, and must end in bounded time.
//
// The input: 48 bytes of job (the stream version, the two papers, custom margins, the marking's blocks and the
// named settings' choices), then records of a u16 setting item and its i32 value (little-endian). An item the
// input does not give answers "cannot be read".
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>

#include "FuzzPlatform.h"
#include "render/description/DescriptionReader.h"
#include "render/items/DdmItems.h"
#include "render/job/JobControl.h"
#include "render/job/JobOptions.h"
#include "render/job/PageSetup.h"
#include "render/pdev/OemPDEV.h"
#include "render/pdev/RenderPdev.h"
#include "support/FakeDdmManager.h"

namespace {

using namespace Qvrend;

class Input {
public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    template <typename T>
    T Take()
    {
        T value{};
        if (at_ + sizeof value <= size_) std::memcpy(&value, data_ + at_, sizeof value);
        at_ += sizeof value;
        return value;
    }
    bool More() const { return at_ < size_; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

// The named settings the options and the page set-up read, each with the options that change what they do.
struct NamedSetting {
    const char* feature;
    const char* options[6];
};
constexpr NamedSetting kNamed[] = {
    {"MultipleUp", {"1Up", "2Up", "6Up", "8Up", "32Up"}},
    {"Orientation", {"Portrait", "Landscape"}},
    {"StapleInMenu", {"Off", "Staple1", "Staple2", "Staple4"}},
    {"PunchHoleInMenu", {"None", "2Hole"}},
    {"BindPosition", {"Pattern1", "Pattern2"}},
    {"MixPageSize_RM", {"A3", "B4", "A4"}},
    {"pfsst_MixSizeSettingPattern", {"First", "Second"}},
    {"FitToOrientation", {"On", "Off"}},
    {"DualColorPrint", {"On", "Off"}},
    {"OutputColor", {"DualColorRed", "DualColorBlue", "DualColorYellow", "Color"}},
    {"DualColorMode", {"Saturation", "Hue"}},
    {"TransparentProcessMethod", {"Type1", "Type2", "Type3", "Type4"}},
    {"UniversalEmphasisPrint", {"ShadeRedTextLight", "ShadeRedTextDark", "UnderlineRedText", "Off"}},
    {"pfsst_PJLJobInfoCommentExtention", {"On", "Off"}},
    {"ImageableAreaSetting", {"On", "Off"}},
    {"FoldingType", {"BiFoldAndStapleMultiple", "None"}},
};

// A paper record of the input's sizes (1/256 point, any values) with a description paper of the input's codes.
void TakePaper(Input& in, PaperRecord* paper)
{
    auto* description = new DescriptionPaperRecord();
    description->type = in.Take<uint8_t>() & 1 ? kDescriptionPaperType : 0;
    description->id = in.Take<uint16_t>();
    description->code1 = in.Take<uint16_t>();
    description->paperSize = {in.Take<uint16_t>(), in.Take<uint16_t>()};
    description->paperSizeSecond = description->paperSize;
    if (description->code1 & 0x100) description->paperSizeSecond.x += 1;
    paper->paper = description;
    paper->width = in.Take<int32_t>();
    paper->length = in.Take<int32_t>();
    paper->left = in.Take<int16_t>();
    paper->top = in.Take<int16_t>();
    paper->right = static_cast<LONG>(static_cast<uint32_t>(paper->width) - in.Take<uint16_t>());
    paper->bottom = static_cast<LONG>(static_cast<uint32_t>(paper->length) - in.Take<uint16_t>());
    paper->turned = in.Take<uint8_t>() & 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096) return 0;
    qvfuzz::PrivateFolder();
    Input in(data, size);
    qvtest::FakeDdmManager manager;
    COemPDEVUni pdev(nullptr, nullptr);
    pdev.AttachDataManager(&manager);
    RenderPdev* record = CreateRenderPdev(nullptr, &pdev);
    if (!record) return 0;
    pdev.SetRenderPdev(record);
    ResetDdmCache(record, /*fill=*/false);

    const uint32_t version = in.Take<uint32_t>();
    TakePaper(in, &record->inputPaper);
    TakePaper(in, &record->outputPaper);
    for (int16_t& margin : record->customMargins) margin = in.Take<int16_t>();
    const uint8_t blocks = in.Take<uint8_t>();
    auto info = std::make_unique<DocumentInfoUni>();
    if (blocks & 1) info->jobInfo.securityMarkingSettings.bytes = {1, 2, 3};
    if (blocks & 2) info->jobInfo.securityMarkingData.bytes = {4, 5};
    info->swbOutputCount = blocks >> 4;
    info->extraValues[1] = in.Take<uint8_t>();
    pdev.SetDocumentInfo(std::move(info));
    record->jobOwnerInfo[0] = in.Take<uint8_t>();
    for (const NamedSetting& named : kNamed) {
        const uint8_t choice = in.Take<uint8_t>();
        size_t count = 0;
        while (count < std::size(named.options) && named.options[count]) ++count;
        if (choice % (count + 1) < count) manager.options[named.feature] = named.options[choice % (count + 1)];
    }
    // The rest: setting items and their values; a write of the code lands there too.
    while (in.More()) {
        const uint16_t id = in.Take<uint16_t>();
        manager.values[id] = in.Take<int32_t>();
    }

    DEVMODEW devmode{};
    LoadJobOptions(record, version, &manager, &devmode);
    record->specVersion = version;
    SetupJobFromSettings(record, &manager, &devmode);
    for (uint32_t side = 0; side < 4; ++side) {
        RefreshPageSettings(record);
        ++record->physicalPageCount;
    }
    UnsupportedJobReason(record);
    GetOutputResolution(record);
    FreeJobResources(record);
    pdev.SetDocumentInfo(nullptr);
    return 0;
}
