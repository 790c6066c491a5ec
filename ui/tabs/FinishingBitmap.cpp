/*
 * Draws a preview picture of the current finishing settings. Refresh collects the settings into a
 * FinishingState of small codes and asks for a repaint only when they differ from the kept ones.
 * BuildLayers turns the kept state into bitmap layers, CaptureBackground fills the buffer with a
 * key colour, and PresentBuffer puts a texture where that colour is left. Refresh and BuildLayers
 * share state_, so there are no layers before the first successful Refresh. Masked bitmaps and the
 * texture are kept until the destructor.
 */
#include "ui/tabs/FinishingBitmap.h"

#include <new>
#include <vector>

#include "framework/features/FeatureLogic.h"
#include "framework/model/IDataMgr.h"
#include "ui/tabs/FinishingLayers.h"
#include "win/gdi.h"
#include "win/gdidraw.h"
#include "win/resource.h"
#include "win/window.h"

namespace Qvui {

namespace {

// The key colour: a buffer pixel that still has it when presented shows the texture, so a visible
// part of a layer must not use this exact magenta.
constexpr COLORREF kTransparent = RGB(255, 0, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);

// One setting's code: the code of the first listed option the setting has, else the "else" code. A setting that
// cannot be read has no option and takes the "else" code.
struct OptionCode {
    const char* option;
    int code;
};

// N is deduced, so tables of different lengths share this function. With kDuplex and an "else"
// code of 3, "DuplexLongEdge" gives 2 and an unlisted text gives 3.
template <size_t N>
int CodeOf(const std::string& option, bool read, const OptionCode (&codes)[N], int otherwise)
{
    if (read)
        for (const OptionCode& c : codes)
            if (option == c.option) return c.code;
    return otherwise;
}

constexpr OptionCode kNupOrientation[] = {{"Auto", 0}, {"Portrait", 1}};
constexpr OptionCode kPortrait[] = {{"Portrait", 1}};
constexpr OptionCode kDuplex[] = {{"None", 1}, {"DuplexLongEdge", 2}};
constexpr OptionCode kPagesPerSheet[] = {{"None", 1}, {"2Up", 2}, {"4Up", 4}, {"8Up", 8}, {"9Up", 9}, {"16Up", 16}};
// The two image-order tables use separate codes, 1 and 2 here and 3 to 5 below, so a code also
// tells which table it came from.
constexpr OptionCode kImageOrder2Up[] = {{"Regular_Horz", 1}, {"Converse_Horz", 2}};
constexpr OptionCode kImageOrder[] = {{"Regular_Horz", 3}, {"Regular_Vert", 4}, {"Converse_Horz", 5}};
constexpr OptionCode kPageLayout[] = {{"None", 0}, {"Poster", 1}};
// The first number is in the high byte and the second in the low byte: "1x3" is 0x0103.
constexpr OptionCode kPosterMode[] = {{"1x2", 0x0102},
                                      {"1x3", 0x0103},
                                      {"1x4", 0x0104},
                                      {"2x2", 0x0202},
                                      {"3x3", 0x0303}};
constexpr OptionCode kSubsets[] = {{"NoSubsets", 0}, {"AutoSubsets", 1}};
constexpr OptionCode kImageRotation[] = {{"Off", 0}, {"Landscape", 1}, {"Portrait", 2}};
constexpr OptionCode kPunchHoles[] = {{"3Hole", 2}, {"4Hole", 1}};
constexpr OptionCode kBannerSheet[] = {{"None", 2}, {"StartPage", 1}};
constexpr OptionCode kOutsideFold[] = {{"CTriFoldSingleOutside", 1},
                                       {"ZTriFoldSingleOutside", 1},
                                       {"BiFoldSingleOutside", 1}};
constexpr OptionCode kBindingPosition[] = {{"TopBind", 1}, {"RightBind", 2}};
constexpr OptionCode kCoverPrinting[] = {{"None", 0}, {"FrontOnly", 1}, {"BackOnly", 2}};

constexpr const char* kHeaderFooterItems[] = {"HFUserNameToPrint",   "HFUserIDToPrint", "HFDocNameToPrint",
                                              "HFPageNumberToPrint", "HFDateToPrint",   "HFTimeToPrint"};

// Deselects and deletes what one paint made, on every path.
struct PaintObjects {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ old = nullptr;
    ~PaintObjects()
    {
        // GDI does not delete a bitmap that is still selected into a device context, so the old
        // object goes back first.
        if (dc && old) SelectObject(dc, old);
        if (dc) DeleteDC(dc);
        if (bitmap) DeleteObject(bitmap);
    }
    // After a failure the half that was made stays in the members for the destructor. The colour
    // bitmap is made like the given context and not like the new one, because a fresh memory
    // context holds a monochrome bitmap and would yield another.
    bool Make(HDC like, int width, int height, bool monochrome)
    {
        dc = CreateCompatibleDC(like);
        bitmap = monochrome ? CreateBitmap(width, height, 1, 1, nullptr)
                            : CreateCompatibleBitmap(like, width, height);
        if (!dc || !bitmap) return false;
        old = SelectObject(dc, bitmap);
        return true;
    }
};

}  // namespace

CFinishingBitmap::CFinishingBitmap(CSystemUIInfo* uiInfo, Qvpf::IDataMgr* dataMgr, HWND dialog,
                                   const std::string& name)
    : CBitmapCtrl(uiInfo, dataMgr, dialog, name)
{
    // An unreadable kind is cleared, so BuildLayers does not take it for "RKQ".
    if (dataMgr && FAILED(dataMgr->GetOption("PDLKind", &pdlKind_))) pdlKind_.clear();
    RECT client{};
    if (GetWindow() && GetClientRect(GetWindow(), &client)) {
        // A client area 406 wide gives 203.0 / 406 = 0.5; an empty side is skipped, which avoids a
        // division by zero.
        if (client.right > 0) scaleX_ = 203.0 / client.right;
        if (client.bottom > 0) scaleY_ = 132.0 / client.bottom;
    }
}

CFinishingBitmap::~CFinishingBitmap()
{
    // The base class's function is named in full because this class's own one only clears a copy
    // and would free nothing.
    for (auto& [key, bitmap] : masked_) CBitmapCtrl::FreeMaskedBitmap(&bitmap);
    if (textureBrush_) DeleteObject(textureBrush_);
    if (texture_) DeleteObject(texture_);
}

// Built when a paint first needs it and then reused, so the resource is not looked up for each
// paint. Null is a possible answer, for which PresentBuffer falls back to the key colour.
HBRUSH CFinishingBitmap::TextureBrush()
{
    if (textureBrush_) return textureBrush_;
    Qvpf::IDataMgr* dataMgr = GetDataMgr();
    if (!dataMgr) return nullptr;
    std::u16string layoutDlls;
    if (!dataMgr->GetDefaultResourceDll("Layout", &layoutDlls)) layoutDlls.clear();
    texture_ = LoadBitmapResource(dataMgr->FindResourceModule(layoutDlls, kTextureId, RT_BITMAP), kTextureId);
    if (texture_) textureBrush_ = CreatePatternBrush(texture_);
    return textureBrush_;
}

bool CFinishingBitmap::LoadMaskedBitmap(HMODULE module, int id, CMaskedBitmap* out)
{
    // Module and id form the key together, since two modules can use the same id for different
    // bitmaps.
    const auto key = std::make_pair(module, id);
    if (auto it = masked_.find(key); it != masked_.end()) {
        *out = it->second;
        return true;
    }
    CMaskedBitmap made;
    if (!CBitmapCtrl::LoadMaskedBitmap(module, id, &made)) {
        // Whatever a failed load left behind is freed and not kept, so a later call tries again.
        CBitmapCtrl::FreeMaskedBitmap(&made);
        return false;
    }
    masked_[key] = made;
    *out = made;
    return true;
}

// The kept bitmaps are freed with the control; a paint only lets go of its copy.
void CFinishingBitmap::FreeMaskedBitmap(CMaskedBitmap* bitmap) { *bitmap = CMaskedBitmap{}; }

bool CFinishingBitmap::Init(CToolTip* toolTip)
{
    if (HasDspInfo()) return true;
    // The picture's own window is no tool: the summary icons are, each over its place.
    const bool inModel = CBitmapCtrl::Init(nullptr);
    // The tool tips are optional: if the allocation fails the pointer stays null, which each use
    // tests, and the answer is still the base class's.
    if (toolTip && !toolTips_) toolTips_.reset(new (std::nothrow) CFinishingBitmapTT(toolTip, GetDataMgr(), this));
    return inModel;
}

void CFinishingBitmap::InitControl(CMsgInfo& msg)
{
    if (toolTips_) toolTips_->CreateTools();
    CBitmapCtrl::InitControl(msg);
}

bool CFinishingBitmap::Refresh(CMsgInfo& /*msg*/)
{
    GetRefreshFlags();
    if (!state_) {
        // CollectState answers false for null, so a failed allocation leaves by the same way as a
        // failed collection.
        state_.reset(new (std::nothrow) FinishingState);
        if (!CollectState(state_.get())) {
            state_.reset();
            return false;
        }
    }
    Subclass();
    UpdateDisplayState();
    FinishingState fresh;
    // An unchanged state causes no redraw. Right after the first collection above, the two states
    // normally agree.
    if (CollectState(&fresh) && !SameFinishingState(fresh, *state_)) {
        *state_ = fresh;
        RedrawWindow(GetWindow(), nullptr, nullptr, RDW_INVALIDATE | RDW_INTERNALPAINT | RDW_ERASE | RDW_FRAME);
    }
    if (toolTips_) toolTips_->UpdateTools(GetDlgWindow(), GetCtrlId());
    return true;
}

// Does nothing, so a rectangle passed here does not move the picture.
void CFinishingBitmap::MoveToRect(const RECT& /*rect*/) {}

void CFinishingBitmap::PrepareImage()
{
    HWND window = GetWindow();
    if (!window) return;
    SetWindowLongPtrW(window, GWL_EXSTYLE, GetWindowLongPtrW(window, GWL_EXSTYLE) | WS_EX_CLIENTEDGE);
    // Windows caches frame data, so the new edge takes effect only with SWP_FRAMECHANGED; the
    // other flags keep size, place and order.
    SetWindowPos(window, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_FRAMECHANGED);
    UpdateWindow(window);
}

bool CFinishingBitmap::BuildLayers()
{
    if (!state_) return false;
    std::vector<CBitmapLayer> layers;
    // The layers are appended in the order the selection gives them, whatever its answer is.
    const bool result = SelectFinishingLayers(*state_, pdlKind_ == "RKQ", &layers);
    for (const CBitmapLayer& layer : layers) AppendLayer(layer);
    return result;
}

// Copies nothing from the screen: the buffer starts in the key colour, so that PresentBuffer can
// tell where no layer has painted.
bool CFinishingBitmap::CaptureBackground(HDC memory, int width, int height)
{
    HBRUSH magenta = CreateSolidBrush(kTransparent);
    if (!magenta) return false;
    RECT all{0, 0, width, height};
    FillRect(memory, &all, magenta);
    DeleteObject(magenta);
    return true;
}

// Joins picture and texture by blacking out in each what the other shows and then combining them
// with OR. The buffer is changed on the way: its key-coloured pixels end up black, so it must be
// filled and drawn again before another call.
void CFinishingBitmap::PresentBuffer(HDC dc, HDC memory, int width, int height)
{
    if (width <= 0 || height <= 0) return;
    PaintObjects texture;
    PaintObjects mask;
    if (!texture.Make(dc, width, height, false) || !mask.Make(dc, width, height, true)) return;

    // The texture where the picture is transparent; without it the key colour itself stays.
    RECT all{0, 0, width, height};
    if (HBRUSH pattern = TextureBrush()) {
        FillRect(texture.dc, &all, pattern);
    } else if (HBRUSH magenta = CreateSolidBrush(kTransparent)) {
        FillRect(texture.dc, &all, magenta);
        DeleteObject(magenta);
    }

    // The mask: 1 where the picture has the key colour.
    const COLORREF memoryBack = SetBkColor(memory, kTransparent);
    // In a copy from colour to monochrome, GDI sets 1 for pixels of the source's background colour
    // and 0 for the others, hence the key colour set above.
    BitBlt(mask.dc, 0, 0, width, height, memory, 0, 0, SRCCOPY);
    // The picture turned black where it is transparent.
    SetBkColor(memory, kBlack);
    const COLORREF memoryText = SetTextColor(memory, kWhite);
    // In a copy from monochrome to colour, 1 takes the target's background colour and 0 its text
    // colour. A key pixel is thus ANDed with black and vanishes, and a picture pixel is ANDed with
    // white and stays.
    BitBlt(memory, 0, 0, width, height, mask.dc, 0, 0, SRCAND);
    SetBkColor(memory, memoryBack);
    SetTextColor(memory, memoryText);
    // The texture kept only where the picture is transparent, then the picture over it.
    SetBkColor(texture.dc, kWhite);
    SetTextColor(texture.dc, kBlack);
    // With the two colours swapped the same mask does the reverse: the texture stays under key
    // pixels and turns black under the picture.
    BitBlt(texture.dc, 0, 0, width, height, mask.dc, 0, 0, SRCAND);
    // At each pixel one of the two images is now black, so OR gives the other one unchanged.
    StretchBlt(texture.dc, 0, 0, width, height, memory, 0, 0, width, height, SRCPAINT);
    BitBlt(dc, 0, 0, width, height, texture.dc, 0, 0, SRCCOPY);
}

// Only a readable "Mono" or "Gray" makes the output grey; a setting that cannot be read counts as
// colour.
bool CFinishingBitmap::IsColourOutput()
{
    Qvpf::IDataMgr* dataMgr = GetDataMgr();
    std::string option;
    if (!dataMgr) return true;
    if (SUCCEEDED(dataMgr->GetOption("ColorSwitch", &option)) && option == "Mono") return false;
    return !(SUCCEEDED(dataMgr->GetOption("OutputColor", &option)) && option == "Gray");
}

// Fails only for a null state; without a data manager the cleared state is a valid result. The
// helpers below share one option string, which each read overwrites.
bool CFinishingBitmap::CollectState(FinishingState* state)
{
    if (!state) return false;
    ClearFinishingState(state);
    Qvpf::IDataMgr* dataMgr = GetDataMgr();
    if (!dataMgr) return true;
    Qvpf::IDeviceModelMgr* manager = dataMgr->GetDeviceModelMgr();
    std::string option;
    // Reads the feature's option; an unreadable one reads as no option at all.
    auto read = [&](const char* feature) {
        if (FAILED(dataMgr->GetOption(feature, &option))) {
            option.clear();
            return false;
        }
        return true;
    };
    auto is = [&](const char* feature, const char* value) { return read(feature) && option == value; };
    // Not the plain opposite in effect: for an unreadable setting "is" gives false but "isNot"
    // gives true, so unreadable crop marks count as switched on.
    auto isNot = [&](const char* feature, const char* value) { return !(read(feature) && option == value); };
    auto code = [&](const char* feature, const auto& codes, int otherwise) {
        const bool ok = read(feature);
        return CodeOf(option, ok, codes, otherwise);
    };

    state->nupOrientation = static_cast<uint16_t>(code("NupOrientation", kNupOrientation, 2));
    state->orientation = static_cast<uint16_t>(code("Orientation", kPortrait, 2));
    state->sheetOrientation = manager && Qvpf::GetNupOrientationText(manager) == "Portrait" ? 1 : 2;
    state->collate = is("Collate", "On");
    state->duplex = static_cast<uint16_t>(code("Duplex", kDuplex, 3));
    state->monochrome = IsColourOutput() ? 0 : 1;
    state->transparencyInserts = is("OHPInsertEnabled", "On");
    state->pages = static_cast<uint16_t>(code("MultipleUp", kPagesPerSheet, 32));
    // The page count has to be read before the image order, because it picks the table:
    // "Regular_Horz" is 1 for two pages and 3 for any other count.
    const bool twoUp = state->pages == 2;
    state->imageOrder =
        static_cast<uint16_t>(twoUp ? code("ImageOrder", kImageOrder2Up, 0) : code("ImageOrder", kImageOrder, 6));
    state->drawOutlines = is("DrawOutlines", "On");
    state->pageLayout = static_cast<uint16_t>(code("PageLayout", kPageLayout, 2));
    state->posterMode = static_cast<uint16_t>(code("PosterMode", kPosterMode, 0x0404));
    state->posterCropMarks = isNot("PosterCropMarks", "Off");
    std::u16string watermark;
    // A watermark counts as set only when its name can be read and is not empty.
    state->watermark = SUCCEEDED(dataMgr->GetOption("wmName", &watermark)) && !watermark.empty() ? 1 : 0;
    state->stapleCode = manager ? Qvpf::GetStaplePositionCode(manager) : 0;
    state->punchCode = manager ? Qvpf::GetPunchPositionCode(manager) : 0;
    state->bindEdge = isNot("BindEdge", "LeftTop");
    state->subsets = static_cast<uint8_t>(code("Divide", kSubsets, 2));
    state->imageRotation = static_cast<uint8_t>(code("ImageRotation", kImageRotation, 3));
    state->transparencyInsertsPrinted = is("OHPInsertPrint", "Printed");
    state->punchHoles = static_cast<uint8_t>(code("PunchHoleInMenu", kPunchHoles, 0));
    state->foldAndStaple = is("BookletFinishing", "FoldAndStaple");
    state->bannerSheet = static_cast<uint8_t>(code("BannerSheet", kBannerSheet, 0));
    state->frontCover = is("AddFrontCover", "On");
    state->printOnFrontCover = is("PrintOnFrontCover", "On");
    state->backCover = is("AddBackCover", "On");
    state->separators = isNot("InsertSeparators", "Off");
    state->formOverlay = is("FormOverlay", "On");
    state->mixedSizes = isNot("EnableMixSizePrint", "False");
    state->foldingCode = manager ? Qvpf::GetFoldingCode(manager) : 0;
    state->zFoldOrientation = isNot("ZFoldHalfSheetOrientation", "LeftBind");
    state->outsideFold = static_cast<uint8_t>(code("FoldingType", kOutsideFold, 0));
    // The six items share one flag, so a single item that is on sets it.
    for (const char* item : kHeaderFooterItems)
        if (is(item, "On")) state->headerFooter = 1;
    state->perfectBinding = is("EnablePerfectBinding", "True");
    // Without perfect binding these two fields keep their cleared values, so changing either
    // setting then does not alter the state or cause a repaint.
    if (state->perfectBinding == 1) {
        state->bindingPosition = static_cast<uint8_t>(code("BindingPosition", kBindingPosition, 0));
        state->coverPrinting = static_cast<uint8_t>(code("CoverPaperPrintingOptions", kCoverPrinting, 3));
    }
    return true;
}

}  // namespace Qvui
