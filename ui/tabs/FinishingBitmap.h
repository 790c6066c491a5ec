// The finishing preview picture: one composed image of what the output settings will produce (the sheet, the
// page images, duplex and binding marks, staples, holes, booklet, poster and perfect-binding views) with a column
// of summary icons and their tooltips. It never changes a setting: it condenses them into a FinishingState, picks
// its layers from constant tables (FinishingLayers.h) and paints them over a textured background. The picture is
// designed for 203 x 132 pixels; its layers lie at their table positions whatever the control's size.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>

#include "ui/controls/BitmapCtrl.h"
#include "ui/tabs/FinishingBitmapTT.h"
#include "ui/tabs/FinishingState.h"

namespace Qvui {

class CFinishingBitmap : public CBitmapCtrl {
public:
    // The bitmap of the background texture, in the "Layout" resource modules.
    static constexpr int kTextureId = 24257;

    // Reads "PDLKind" once.
    CFinishingBitmap(CSystemUIInfo* uiInfo, Qvpf::IDataMgr* dataMgr, HWND dialog, const std::string& name);
    ~CFinishingBitmap() override;

    // Binds the feature as every control does, with the summary tooltips in place of the control's own tool
    // (made when the page has a tooltip window). False (the control hidden) when the model lacks the feature.
    bool Init(CToolTip* toolTip) override;
    // Makes the six tooltip tools, then the client edge and the first refresh.
    void InitControl(CMsgInfo& msg) override;
    // Collects the settings and redraws only when the record differs from the last one in any byte; the
    // tooltips are recomputed every time. False when no record can be collected.
    bool Refresh(CMsgInfo& msg) override;
    bool WantsToolTip() override { return true; }

    void MoveToRect(const RECT& rect) override;
    void PrepareImage() override;
    bool BuildLayers() override;
    bool CaptureBackground(HDC memory, int width, int height) override;
    bool IsImageMixed() override { return true; }
    void PresentBuffer(HDC dc, HDC memory, int width, int height) override;
    // A layer's masked bitmap is made at its first paint and kept for the control's life: a paint after a change
    // then only composes. The ids come from the constant tables alone, so the cache holds at most their bitmaps.
    bool LoadMaskedBitmap(HMODULE module, int id, CMaskedBitmap* out) override;
    void FreeMaskedBitmap(CMaskedBitmap* bitmap) override;

    // Fills the record from the settings (zeroed first, gaps included); false for a null record. A feature the
    // model lacks takes its row's "else" code.
    virtual bool CollectState(FinishingState* state);
    // False when "ColorSwitch" is "Mono" or, failing that, "OutputColor" is "Gray".
    virtual bool IsColourOutput();

    // The record of the last refresh; null before the first.
    const FinishingState* GetState() const { return state_.get(); }
    CFinishingBitmapTT* GetToolTips() const { return toolTips_.get(); }
    // The picture's design size over the control's client size; 1 for a control without extent. Kept for the
    // pictures that are scaled; this one never is.
    double GetScaleX() const { return scaleX_; }
    double GetScaleY() const { return scaleY_; }

private:
    // The background texture's brush, made at the first paint that finds the texture and kept with the control.
    HBRUSH TextureBrush();

    std::map<std::pair<HMODULE, int>, CMaskedBitmap> masked_;
    HBITMAP texture_ = nullptr;
    HBRUSH textureBrush_ = nullptr;
    std::unique_ptr<FinishingState> state_;
    std::unique_ptr<CFinishingBitmapTT> toolTips_;
    std::string pdlKind_;
    double scaleX_ = 1.0;
    double scaleY_ = 1.0;
};

}  // namespace Qvui
