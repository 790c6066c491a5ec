// A picture in a static window: the picture of the feature's current option (or of the feature), stretched to
// the screen's resolution and growing the window to fit, or for a mixed picture ("*ImageMixed: True") a stack of
// layers, one per option that the constraint engine has hidden, each at its own offset. Pictures are bitmaps of
// the model's resource modules; their magenta pixels show what the window showed before.
#pragma once

#include <string>
#include <vector>

#include "ui/controls/CtrlBase.h"

namespace Qvui {

// One picture to draw: its bitmap id and its offset in bitmap pixels from the picture's top-left corner.
struct CBitmapLayer {
    int id = 0;
    int x = 0;
    int y = 0;
    int flag = 1;
};

// A bitmap loaded for one drawing step with its mask: the image (whitened where it is transparent) selected into
// one memory context, the mask (black where transparent, white elsewhere) into another.
struct CMaskedBitmap {
    HDC imageDC = nullptr;
    HBITMAP image = nullptr;
    HGDIOBJ oldImage = nullptr;
    HDC maskDC = nullptr;
    HBITMAP mask = nullptr;
    HGDIOBJ oldMask = nullptr;
    int width = 0;
    int height = 0;
};

// The resource id of a picture attribute ("*Bitmap:", "*Icon:"): the second of exactly two values, a whole
// number from 1 to 65535; 0 (no picture) for anything else.
int PictureIdOfValues(const std::vector<std::string>& values);

class CBitmapCtrl : public CCtrlBase {
public:
    // The resolution factors come from the screen, once.
    CBitmapCtrl(CSystemUIInfo* uiInfo, Qvpf::IDataMgr* dataMgr, HWND dialog, const std::string& name);
    // Gives the window its procedure back and deletes the background cache.
    ~CBitmapCtrl() override;

    void InitControl(CMsgInfo& msg) override;
    // Subclasses the window (once) and shows the state; a change invalidates the picture.
    bool Refresh(CMsgInfo& msg) override;

    virtual void MoveToRect(const RECT& rect);
    virtual LRESULT BitmapWindowProc(CMsgInfo& msg);
    virtual bool OnPaint(CMsgInfo& msg);
    // The window's rectangle in the dialog's client coordinates; a single picture's is at least the size drawn.
    virtual void GetPictureRect(RECT* rect);
    virtual bool InvalidatePicture();
    virtual bool NeedsRedraw(int flags, bool loaded);
    virtual bool LoadMaskedBitmap(HMODULE module, int id, CMaskedBitmap* out);
    virtual void FreeMaskedBitmap(CMaskedBitmap* bitmap);
    virtual void Subclass();
    virtual LRESULT CallSavedProc(CMsgInfo& msg);
    virtual void PaintLayers(const std::vector<CBitmapLayer>& layers);
    virtual void DrawSingleBitmap(int id, int x, int y);
    virtual void DrawLayers(HDC dc, const std::vector<CBitmapLayer>& layers);
    virtual HBITMAP LoadBitmapResource(HMODULE module, int id);
    virtual void PrepareImage();
    virtual int GetBitmapId();
    // One layer per option in the hidden state, in option order.
    virtual bool BuildLayers();
    virtual bool CaptureBackground(HDC memory, int width, int height);
    virtual HMODULE FindBitmapModule(int id);
    virtual void ClearLayers();
    virtual bool IsImageMixed();
    virtual bool GetImageSize(int* width, int* height);
    virtual int ScaleToDpiX(int value);
    virtual int ScaleToDpiY(int value);
    virtual bool GetBitmapSize(RECT* rect);
    virtual void PresentBuffer(HDC dc, HDC memory, int width, int height);

    const std::vector<CBitmapLayer>& GetLayers() const { return layers_; }

protected:
    // The message's window procedure: the control of the window's user data, or the default procedure.
    static LRESULT CALLBACK SharedBitmapProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // The values of the "*Bitmap:" attribute of the current option (or of the feature); false when unreadable.
    bool ReadBitmapValues(std::vector<std::string>* values);
    // Adds a layer on top of those BuildLayers has added so far.
    void AppendLayer(const CBitmapLayer& layer) { layers_.push_back(layer); }

private:
    void DeleteBackgroundCache();

    std::vector<CBitmapLayer> layers_;
    double dpiFactorX_ = 1.0;
    double dpiFactorY_ = 1.0;
    HDC cacheDC_ = nullptr;
    HBITMAP cacheBitmap_ = nullptr;
    HGDIOBJ cacheOld_ = nullptr;
    int cacheWidth_ = 0;
    int cacheHeight_ = 0;
    WNDPROC savedProc_ = nullptr;
    int drawnWidth_ = 0;
    int drawnHeight_ = 0;
    HWND subclassed_ = nullptr;
};

}  // namespace Qvui
