/*
 * Draws a feature's picture by taking over the painting of a static window. Refresh loads the
 * value, puts SharedBitmapProc on the window and invalidates the picture's area of the dialog; the
 * WM_PAINT that follows reaches OnPaint, which rebuilds layers_ and passes them through
 * PaintLayers to DrawLayers. There the window's present content is copied into an off-screen
 * buffer, the layers are blended over it through their masks, and PresentBuffer puts the result on
 * the screen. The drawn size is remembered so that OnPaint can grow a single picture's window
 * afterwards, and the background cache is kept between paints.
 */
#include "ui/controls/BitmapCtrl.h"
#include "ui/controls/MaskedBitmap.h"

#include <algorithm>
#include <exception>

#include "framework/model/IDataMgr.h"
#include "framework/util/TextConversion.h"
#include "win/gdi.h"
#include "win/gdidraw.h"
#include "win/message.h"
#include "win/resource.h"
#include "win/window.h"

namespace Qvui {
namespace {

// A whole number read with overflow checks; false for anything else.
bool ReadNumber(const std::string& text, int* value)
{
    int32_t number = 0;
    // On failure *value is left as it was, so callers must set their own default or test the
    // result.
    if (text.empty() || !Qvpf::ParseSigned(text.c_str(), &number)) return false;
    *value = number;
    return true;
}

// The first value of an option's attribute as a number; 0 when it cannot be read or is no number.
int OptionNumber(Qvpf::IDataMgr* dataMgr, const std::string& feature, const std::string& option, const char* key)
{
    std::vector<std::string> values;
    int number = 0;
    if (FAILED(dataMgr->GetOptionAttribute(feature, option, key, &values)) || values.empty() ||
        !ReadNumber(values[0], &number))
        return 0;
    return number;
}

}  // namespace

int PictureIdOfValues(const std::vector<std::string>& values)
{
    int id = 0;
    // Resource ids passed through MAKEINTRESOURCEW have 16 bits, so a second value of "70000"
    // gives 0 instead of being cut to another picture's id.
    if (values.size() != 2 || !ReadNumber(values[1], &id) || id < 1 || id > 0xFFFF) return 0;
    return id;
}

CBitmapCtrl::CBitmapCtrl(CSystemUIInfo* uiInfo, Qvpf::IDataMgr* dataMgr, HWND dialog, const std::string& name)
    : CCtrlBase(uiInfo, dataMgr, dialog, name, 3)
{
    // 96 DPI is the unscaled size: a 120 DPI screen gives a factor of 1.25. Without a screen
    // context both factors keep their default of 1.0.
    if (HDC screen = GetDC(nullptr)) {
        dpiFactorX_ = GetDeviceCaps(screen, LOGPIXELSX) / 96.0;
        dpiFactorY_ = GetDeviceCaps(screen, LOGPIXELSY) / 96.0;
        ReleaseDC(nullptr, screen);
    }
}

CBitmapCtrl::~CBitmapCtrl()
{
    // The window forgets the control even when another procedure was put over this one since.
    if (savedProc_ && IsWindow(subclassed_)) {
        // The old procedure goes back only while this one is still on top; otherwise a procedure
        // installed later would be cut out of the chain. SharedBitmapProc may then still be
        // called, and the cleared user data sends it to the default procedure.
        if (reinterpret_cast<WNDPROC>(GetWindowLongPtrW(subclassed_, GWLP_WNDPROC)) == &CBitmapCtrl::SharedBitmapProc)
            SetWindowLongPtrW(subclassed_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(savedProc_));
        SetWindowLongPtrW(subclassed_, GWLP_USERDATA, 0);
    }
    DeleteBackgroundCache();
    ClearLayers();
}

void CBitmapCtrl::InitControl(CMsgInfo& msg)
{
    PrepareImage();
    Refresh(msg);
}

bool CBitmapCtrl::Refresh(CMsgInfo& /*msg*/)
{
    const int flags = GetRefreshFlags();
    // The value is loaded whatever the flags say, because either a flag or a changed value is
    // enough for a redraw.
    const bool loaded = GetDspInfo() && GetDspInfo()->LoadValue();
    Subclass();
    UpdateDisplayState();
    return NeedsRedraw(flags, loaded) ? InvalidatePicture() : false;
}

void CBitmapCtrl::MoveToRect(const RECT& rect)
{
    // FALSE suppresses repainting, so moving the window from within OnPaint does not start another
    // paint.
    if (GetWindow())
        MoveWindow(GetWindow(), rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, FALSE);
}

LRESULT CBitmapCtrl::BitmapWindowProc(CMsgInfo& msg)
{
    // WM_PAINT is kept from the static window's own procedure, which would draw over the picture;
    // every other message goes on to it.
    if (msg.message != WM_PAINT) return CallSavedProc(msg);
    OnPaint(msg);
    return 0;
}

bool CBitmapCtrl::OnPaint(CMsgInfo& /*msg*/)
{
    // The layers are rebuilt on each paint; without clearing them first they would pile up from
    // one WM_PAINT to the next.
    ClearLayers();
    bool result = true;
    if (IsImageMixed()) {
        result = BuildLayers();
        PaintLayers(layers_);
    } else {
        // Drawing must come before GetPictureRect, since DrawLayers sets the drawn size from which
        // that rectangle is widened.
        DrawSingleBitmap(GetBitmapId(), 0, 0);
        RECT rect{};
        GetPictureRect(&rect);
        MoveToRect(rect);
    }
    UpdateDisplayState();
    return result;
}

void CBitmapCtrl::GetPictureRect(RECT* rect)
{
    *rect = RECT{};
    if (!GetWindow()) return;
    GetWindowRect(GetWindow(), rect);
    POINT corners[2] = {{rect->left, rect->top}, {rect->right, rect->bottom}};
    ScreenToClient(GetDlgWindow(), &corners[0]);
    ScreenToClient(GetDlgWindow(), &corners[1]);
    *rect = RECT{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
    // A mixed picture is drawn to the window's client size, so its window is not grown.
    if (IsImageMixed()) return;
    // The rectangle only grows here: with left 10, right 90 and a drawn width of 150, right
    // becomes 160, while a drawn width of 50 leaves it at 90. Before the first paint the drawn
    // size is 0 and changes nothing.
    rect->right = std::max<LONG>(rect->right, rect->left + drawnWidth_);
    rect->bottom = std::max<LONG>(rect->bottom, rect->top + drawnHeight_);
}

bool CBitmapCtrl::InvalidatePicture()
{
    // The dialog's area is invalidated and erased, not just the control's window, because
    // CaptureBackground takes what is on the screen as the background, and remains of an old
    // picture would show through transparent pixels.
    RECT rect{};
    GetPictureRect(&rect);
    return RedrawWindow(GetDlgWindow(), &rect, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_FRAME) !=
           FALSE;
}

bool CBitmapCtrl::NeedsRedraw(int flags, bool loaded) { return flags != 0 || loaded; }

bool CBitmapCtrl::LoadMaskedBitmap(HMODULE module, int id, CMaskedBitmap* out)
{
    return MaskBitmap(LoadBitmapResource(module, id), out);
}

void CBitmapCtrl::FreeMaskedBitmap(CMaskedBitmap* bitmap) { FreeMaskBitmap(bitmap); }

void CBitmapCtrl::Subclass()
{
    HWND window = GetWindow();
    // A saved procedure marks the work as done; subclassing again would save SharedBitmapProc as
    // its own predecessor and make CallSavedProc recurse. While there is no window yet, the next
    // Refresh tries again.
    if (savedProc_ || !window) return;
    subclassed_ = window;
    // The user data is set before the procedure, so that the first message to arrive at
    // SharedBitmapProc already finds its control.
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    savedProc_ = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CBitmapCtrl::SharedBitmapProc)));
}

LRESULT CBitmapCtrl::CallSavedProc(CMsgInfo& msg)
{
    if (!savedProc_) return E_FAIL;
    return CallWindowProcW(savedProc_, subclassed_, msg.message, msg.wParam, msg.lParam);
}

void CBitmapCtrl::PaintLayers(const std::vector<CBitmapLayer>& layers)
{
    // BeginPaint and EndPaint run even when there is nothing to draw; they validate the window,
    // which would otherwise be sent WM_PAINT again and again.
    PAINTSTRUCT paint{};
    HDC dc = BeginPaint(GetWindow(), &paint);
    if (dc) DrawLayers(dc, layers);
    EndPaint(GetWindow(), &paint);
}

void CBitmapCtrl::DrawSingleBitmap(int id, int x, int y)
{
    layers_.push_back(CBitmapLayer{id, x, y, 1});
    PaintLayers(layers_);
}

void CBitmapCtrl::DrawLayers(HDC dc, const std::vector<CBitmapLayer>& layers)
{
    int width = 0;
    int height = 0;
    GetImageSize(&width, &height);
    const bool mixed = IsImageMixed();
    HDC memory = CreateCompatibleDC(dc);
    // The bitmap is made compatible with the paint context, not with the memory context, whose
    // initial bitmap is monochrome. The sizes stay 0 when the picture cannot be loaded, and then
    // nothing is drawn.
    HBITMAP buffer = width > 0 && height > 0 ? CreateCompatibleBitmap(dc, width, height) : nullptr;
    if (!memory || !buffer) {
        if (buffer) DeleteObject(buffer);
        if (memory) DeleteDC(memory);
        return;
    }
    HGDIOBJ old = SelectObject(memory, buffer);
    const bool background = mixed ? CaptureBackground(memory, width, height)
                                  : CaptureBackground(memory, ScaleToDpiX(width), ScaleToDpiY(height));
    if (background) {
        for (const CBitmapLayer& layer : layers) {
            CMaskedBitmap bitmap;
            if (LoadMaskedBitmap(FindBitmapModule(layer.id), layer.id, &bitmap)) {
                // The mask is ORed in first and turns the opaque pixels white while transparent
                // ones keep the background. ANDing the image then puts its colours on the white
                // pixels, and its own white areas leave the background alone. The two steps cannot
                // be swapped.
                BitBlt(memory, layer.x, layer.y, bitmap.width, bitmap.height, bitmap.maskDC, 0, 0, SRCPAINT);
                BitBlt(memory, layer.x, layer.y, bitmap.width, bitmap.height, bitmap.imageDC, 0, 0, SRCAND);
                if (!mixed) {
                    // Only a single picture is scaled, so only its size on the screen is recorded
                    // for GetPictureRect.
                    drawnWidth_ = ScaleToDpiX(bitmap.width);
                    drawnHeight_ = ScaleToDpiY(bitmap.height);
                }
            }
            // This runs after a failed load too, so an override must cope with handles that are
            // still null.
            FreeMaskedBitmap(&bitmap);
        }
        PresentBuffer(dc, memory, width, height);
    }
    // A bitmap cannot be deleted while it is selected into a context, so the original one is
    // selected back first.
    SelectObject(memory, old);
    DeleteDC(memory);
    DeleteObject(buffer);
}

HBITMAP CBitmapCtrl::LoadBitmapResource(HMODULE module, int id)
{
    if (!module || id <= 0) return nullptr;
    // Zero sizes without LR_DEFAULTSIZE keep the resource's own dimensions. Without LR_SHARED the
    // handle belongs to the caller, who must have it deleted.
    return static_cast<HBITMAP>(LoadImageW(module, MAKEINTRESOURCEW(id), IMAGE_BITMAP, 0, 0, 0));
}

// A hook for subclasses: InitControl calls it before the first Refresh.
void CBitmapCtrl::PrepareImage() {}

bool CBitmapCtrl::ReadBitmapValues(std::vector<std::string>* values)
{
    CDspInfo* info = GetDspInfo();
    if (!info || !GetDataMgr()) return false;
    // A feature with options takes the picture of the selected one; a feature without any has its
    // picture on the feature itself.
    const HRESULT read = info->GetOptionCount() != 0
                             ? GetDataMgr()->GetOptionAttribute(GetFeatureName(),
                                                                info->GetOptionName(info->GetSelectedIndex()),
                                                                "*Bitmap:", values)
                             : GetDataMgr()->GetFeatureAttribute(GetFeatureName(), "*Bitmap:", values);
    return SUCCEEDED(read);
}

int CBitmapCtrl::GetBitmapId()
{
    std::vector<std::string> values;
    return ReadBitmapValues(&values) ? PictureIdOfValues(values) : 0;
}

bool CBitmapCtrl::BuildLayers()
{
    CDspInfo* info = GetDspInfo();
    if (!info) return true;
    for (uint32_t i = 0; i < info->GetOptionCount(); ++i) {
        // The hidden state is what selects a layer here, so options in other states add nothing.
        // As later layers are drawn over earlier ones, the option order is also the stacking
        // order.
        if (info->GetOptionState(i) != kStateHidden) continue;
        const std::string& option = info->GetOptionName(i);
        std::vector<std::string> values;
        const int id = SUCCEEDED(GetDataMgr()->GetOptionAttribute(GetFeatureName(), option, "*Bitmap:", &values))
                           ? PictureIdOfValues(values)
                           : 0;
        // An option without a usable picture still gets a layer, with id 0, for which
        // FindBitmapModule finds no module and nothing is drawn. Unreadable offsets count as 0.
        layers_.push_back(CBitmapLayer{id, OptionNumber(GetDataMgr(), GetFeatureName(), option, "*XOffset:"),
                                       OptionNumber(GetDataMgr(), GetFeatureName(), option, "*YOffset:"), 1});
    }
    return true;
}

bool CBitmapCtrl::CaptureBackground(HDC memory, int width, int height)
{
    if (width <= 0 || height <= 0) return true;
    HDC windowDC = GetDC(GetWindow());
    if (!windowDC) return false;
    int copyWidth = width;
    int copyHeight = height;
    if (IsImageMixed()) {
        if (!cacheDC_) {
            RECT client{};
            GetClientRect(GetWindow(), &client);
            cacheWidth_ = std::max<int>(client.right, 1);
            cacheHeight_ = std::max<int>(client.bottom, 1);
            cacheDC_ = CreateCompatibleDC(windowDC);
            cacheBitmap_ = cacheDC_ ? CreateCompatibleBitmap(windowDC, cacheWidth_, cacheHeight_) : nullptr;
            if (cacheBitmap_) cacheOld_ = SelectObject(cacheDC_, cacheBitmap_);
        }
    } else {
        RECT rect{};
        GetPictureRect(&rect);
        const int rectWidth = rect.right - rect.left;
        const int rectHeight = rect.bottom - rect.top;
        copyWidth = rectWidth;
        copyHeight = rectHeight;
        // The cache must hold both the window's rectangle and the requested size. With an 80x60
        // window and a scaled picture of 150x90 it is created as 150x90; once the window has grown
        // to 150x90 it still fits and is reused.
        if (cacheDC_ &&
            (cacheWidth_ < rectWidth || cacheHeight_ < rectHeight || cacheWidth_ < width || cacheHeight_ < height))
            DeleteBackgroundCache();
        if (!cacheDC_) {
            cacheWidth_ = std::max(std::max(rectWidth, width), 1);
            cacheHeight_ = std::max(std::max(rectHeight, height), 1);
            copyWidth = cacheWidth_;
            copyHeight = cacheHeight_;
            cacheDC_ = CreateCompatibleDC(windowDC);
            cacheBitmap_ = cacheDC_ ? CreateCompatibleBitmap(windowDC, cacheWidth_, cacheHeight_) : nullptr;
            if (cacheBitmap_) cacheOld_ = SelectObject(cacheDC_, cacheBitmap_);
        }
    }
    if (!cacheBitmap_) {
        // Dropping the half-made cache resets cacheDC_, so the next paint tries to create it
        // again.
        DeleteBackgroundCache();
        ReleaseDC(GetWindow(), windowDC);
        return false;
    }
    BitBlt(cacheDC_, 0, 0, copyWidth, copyHeight, windowDC, 0, 0, SRCCOPY);
    BitBlt(memory, 0, 0, width, height, cacheDC_, 0, 0, SRCCOPY);
    ReleaseDC(GetWindow(), windowDC);
    return true;
}

HMODULE CBitmapCtrl::FindBitmapModule(int id)
{
    Qvpf::IDataMgr* dataMgr = GetDataMgr();
    if (!dataMgr || id <= 0) return nullptr;
    std::vector<std::string> values;
    HMODULE module = nullptr;
    if (ReadBitmapValues(&values) && !values.empty())
        module = dataMgr->FindResourceModule(Qvpf::Utf8ToWide(values[0]), static_cast<DWORD>(id), RT_BITMAP);
    // The module named by the attribute's first value has precedence; the default "Layout" modules
    // are searched only when it gives no result.
    if (!module) {
        std::u16string dlls;
        if (!dataMgr->GetDefaultResourceDll("Layout", &dlls)) dlls.clear();
        module = dataMgr->FindResourceModule(dlls, static_cast<DWORD>(id), RT_BITMAP);
    }
    return module;
}

void CBitmapCtrl::ClearLayers() { layers_.clear(); }

bool CBitmapCtrl::IsImageMixed()
{
    std::vector<std::string> values;
    // The comparison is exact: an unreadable attribute or a value such as "true" means a single
    // picture.
    return GetDataMgr() && SUCCEEDED(GetDataMgr()->GetFeatureAttribute(GetFeatureName(), "*ImageMixed:", &values)) &&
           !values.empty() && values[0] == "True";
}

bool CBitmapCtrl::GetImageSize(int* width, int* height)
{
    if (IsImageMixed()) {
        RECT client{};
        GetClientRect(GetWindow(), &client);
        *width = client.right;
        *height = client.bottom;
        return true;
    }
    RECT rect{};
    // When the bitmap cannot be measured the outputs are not written, so the caller must set them
    // beforehand, as DrawLayers does with 0.
    if (GetBitmapSize(&rect)) {
        *width = rect.right;
        *height = rect.bottom;
    }
    return false;
}

// Adding 0.5 rounds to the nearest pixel: at 144 DPI the factor is 1.5, and 33 becomes 49.5 and
// then 50.
int CBitmapCtrl::ScaleToDpiX(int value) { return static_cast<int>(value * dpiFactorX_ + 0.5); }

int CBitmapCtrl::ScaleToDpiY(int value) { return static_cast<int>(value * dpiFactorY_ + 0.5); }

bool CBitmapCtrl::GetBitmapSize(RECT* rect)
{
    const int id = GetBitmapId();
    HBITMAP bitmap = LoadBitmapResource(FindBitmapModule(id), id);
    if (!bitmap) return false;
    BITMAP info{};
    const bool read = GetObjectW(bitmap, sizeof(info), &info) == sizeof(info);
    // The bitmap was loaded only to be measured and is deleted before the result is checked, so
    // neither outcome leaks it.
    DeleteObject(bitmap);
    if (!read) return false;
    *rect = RECT{0, 0, info.bmWidth, info.bmHeight};
    return true;
}

void CBitmapCtrl::PresentBuffer(HDC dc, HDC memory, int width, int height)
{
    // Layers of a mixed picture are shown pixel for pixel, while a single picture is stretched
    // from bitmap pixels to the screen's resolution.
    if (IsImageMixed()) BitBlt(dc, 0, 0, width, height, memory, 0, 0, SRCCOPY);
    else StretchBlt(dc, 0, 0, ScaleToDpiX(width), ScaleToDpiY(height), memory, 0, 0, width, height, SRCCOPY);
}

LRESULT CALLBACK CBitmapCtrl::SharedBitmapProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* control = reinterpret_cast<CBitmapCtrl*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!control) return DefWindowProcW(window, message, wParam, lParam);
    CMsgInfo msg(message, wParam, lParam, control->GetDlgWindow());
    // Nothing thrown inside a control may unwind through the window system.
    try {
        return control->BitmapWindowProc(msg);
    } catch (const std::exception&) {
        return 0;
    }
}

void CBitmapCtrl::DeleteBackgroundCache()
{
    if (cacheDC_) {
        // The cache bitmap has to leave its context before it can be deleted. All fields are reset
        // afterwards, because CaptureBackground takes a non-null cacheDC_ to mean a usable cache.
        if (cacheOld_) SelectObject(cacheDC_, cacheOld_);
        DeleteDC(cacheDC_);
    }
    if (cacheBitmap_) DeleteObject(cacheBitmap_);
    cacheDC_ = nullptr;
    cacheBitmap_ = nullptr;
    cacheOld_ = nullptr;
    cacheWidth_ = 0;
    cacheHeight_ = 0;
}

}  // namespace Qvui
