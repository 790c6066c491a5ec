// The PostScript core's handler: the page decorations go to the core's rendering side as text chunks ('QPDo')
// at the core's injection points.
#include <cstdlib>
#include <cstring>

#include "framework/features/FeatureLogic.h"
#include "ui/docevents/DocEvent.h"

namespace Qvui {

namespace {

// The PostScript core's injection points.
constexpr uint16_t kInjectEndSetup = 17;
constexpr uint16_t kInjectEndPageSetup = 102;
constexpr uint16_t kInjectShowPage = 105;

// The u16 at byte 114 of the core's part names its size once dmDriverExtra can hold it.
constexpr DWORD kPsSizeOffset = 114;
constexpr DWORD kPsSmallestExtra = 117;

void Put32(BYTE* at, uint32_t value) { std::memcpy(at, &value, sizeof value); }
void Put16(BYTE* at, uint16_t value) { std::memcpy(at, &value, sizeof value); }

}  // namespace

DWORD CDocEventPS::GetCorePrivateSize(const DEVMODEW* devmode) const
{
    if (!devmode || devmode->dmDriverExtra < kPsSmallestExtra) return 0;
    uint16_t size;
    std::memcpy(&size, reinterpret_cast<const BYTE*>(devmode) + devmode->dmSize + kPsSizeOffset, sizeof size);
    return size;
}

void CDocEventPS::LocateOEMDevmode() { LocateAfterCorePart(GetCorePrivateSize(Devmode())); }

int CDocEventPS::OnStartPage(ULONG, void*, ULONG, void*)
{
    if (resetPending_) {
        FetchRenderDevmode(false);
        AttachSettings();
        resetPending_ = false;
    }
    ApplyStoredSettingsBlob();
    // A page is never failed for its decoration.
    DecoratePostScriptPage();
    ++pageIndex_;
    return kEventSuccess;
}

bool CDocEventPS::GetImageableAreaOfPaper(int32_t area[4])
{
    PCSTR paper = nullptr;
    const DEVMODEW* devmode = Devmode();
    if (!devmode ||
        FAILED(deviceModel_.GetOption(devmode, static_cast<DWORD>(devmodeCopy_.size()), "PaperSize", &paper)) ||
        !paper)
        return false;
    std::vector<std::string> values;
    if (FAILED(deviceModel_.GetOptionAttribute("PaperSize", paper, "ImageableArea", &values)) || values.size() < 4)
        return false;
    // The producers take the area in the order of the fourth, second, third and first values.
    area[0] = std::atoi(values[3].c_str());
    area[1] = std::atoi(values[1].c_str());
    area[2] = std::atoi(values[2].c_str());
    area[3] = std::atoi(values[0].c_str());
    return true;
}

bool CDocEventPS::DecoratePostScriptPage()
{
    if (!Qvpf::IsWatermarkSet(&deviceModel_)) return false;
    PostScriptPageContext page;
    if (!GetImageableAreaOfPaper(page.imageableArea)) return false;
    const DEVMODEW* devmode = Devmode();
    page.pagesPerSheet = GetPagesPerSheet(&deviceModel_);
    page.printQuality = devmode->dmPrintQuality;
    page.model = &deviceModel_;
    page.devmode = devmode;
    page.landscape = devmode->dmOrientation == 2 ? 1 : 0;
    page.paperLength = devmode->dmPaperLength;
    page.paperWidth = devmode->dmPaperWidth;
    page.printer = printer_;
    page.pageIndex = pageIndex_;
    std::string text;
    AppendWatermarkPageSetupPS(page, &text);
    SendDecorationText(kInjectEndPageSetup, text, pageIndex_);
    if (pageIndex_ == 0) {
        text.clear();
        AppendWatermarkProcSetPS(page, &text);
        SendDecorationText(kInjectEndSetup, text, pageIndex_);
    }
    text.clear();
    AppendWatermarkDrawingPS(page, &text);
    SendDecorationText(kInjectShowPage, text, pageIndex_);
    return true;
}

int CDocEventPS::SendDecorationText(uint16_t point, const std::string& text, uint16_t pageIndex)
{
    static_assert(kChunkSize == 12 + kChunkText + 1, "a chunk is its header and a text area of 65,536 bytes");
    if (decorationBuffer_.empty()) decorationBuffer_.assign(kChunkSize, 0);
    const size_t full = text.size() / kChunkText;
    const size_t rest = text.size() % kChunkText;
    int answer = 0;
    auto send = [&](size_t index, size_t from, size_t length) {
        std::memset(decorationBuffer_.data(), 0, kChunkSize);
        Put32(decorationBuffer_.data(), index > 0 ? 1 : 0);
        Put32(decorationBuffer_.data() + 4, 0x10000);
        Put16(decorationBuffer_.data() + 8, point);
        Put16(decorationBuffer_.data() + 10, pageIndex);
        if (length) std::memcpy(decorationBuffer_.data() + 12, text.data() + from, length);
        answer =
            Escape(Qvpf::kEscapeReserved, static_cast<uint32_t>(kChunkSize), decorationBuffer_.data(), 0, nullptr);
    };
    for (size_t i = 0; i < full; ++i) send(i, i * kChunkText, kChunkText);
    // The rest goes in one more chunk; an empty text still sends one, a text of whole chunks none.
    if (text.empty() || rest != 0) send(full, full * kChunkText, rest);
    return answer;
}

}  // namespace Qvui
