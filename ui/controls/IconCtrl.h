// Icons painted into a static window: a background icon of 40 × 40 and a main icon of 32 × 32 over it (design
// pixels at 96 dots per inch, scaled by the paint context's resolution), both from the model's layout resource
// modules, and a tooltip that names the label and the current choice. Icons are loaded shared: they live as long
// as the process and are never destroyed here.
#pragma once

#include <string>

#include "ui/controls/CtrlBase.h"

namespace Qvui {

class CIconCtrl : public CCtrlBase {
public:
    CIconCtrl(CSystemUIInfo* uiInfo, Qvpf::IDataMgr* dataMgr, HWND dialog, const std::string& name);
    // Gives the window its procedure back.
    ~CIconCtrl() override;

    // Keeps the page's tooltip, then binds the feature.
    bool Init(CToolTip* toolTip) override;
    void InitControl(CMsgInfo& msg) override;
    // The icon and the tooltip text read again, the state shown, the icon area invalidated.
    bool Refresh(CMsgInfo& msg) override;
    // Points the tip at the text of the label and the current choice.
    LRESULT OnToolTipText(CMsgInfo& msg) override;
    bool WantsToolTip() override;

    virtual void SetIconId(int id);
    virtual void SetBackIconId(int id);
    virtual LRESULT IconWindowProc(CMsgInfo& msg);
    virtual bool InvalidateIcon();
    virtual void SetToolTip(CToolTip* toolTip);
    virtual CToolTip* GetToolTip();
    virtual void UpdateToolTipText();
    // Positions and sizes in design pixels.
    virtual POINT GetIconPos();
    virtual POINT GetBackIconPos();
    virtual SIZE GetBackIconSize();
    virtual SIZE GetIconSize();
    virtual void DrawIconAt(HMODULE module, HDC dc, int id, POINT position, SIZE size);
    // Design pixels to the context's pixels (rounded).
    virtual POINT ScaleToDpi(POINT point, HDC dc);
    virtual LRESULT OnPaint(CMsgInfo& msg);
    // The window's rectangle in the dialog's client coordinates.
    virtual void GetIconRect(RECT* rect);
    virtual bool NeedsRedraw(int flags, bool loaded);
    virtual LRESULT CallSavedProc(CMsgInfo& msg);
    virtual void Subclass();
    virtual void UpdateIcon();

    int GetMainIconId() const { return iconId_; }
    int GetBackIconId() const { return backIconId_; }
    const std::u16string& GetToolTipText() const { return toolTipText_; }

protected:
    static LRESULT CALLBACK SharedIconProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // The layout resource module that holds the icon; null for id 0 or when none holds it.
    HMODULE FindIconModule(int id);

private:
    WNDPROC savedProc_ = nullptr;
    HWND subclassed_ = nullptr;
    int iconId_ = 0;
    int backIconId_ = 0;
    CToolTip* toolTip_ = nullptr;
    std::u16string toolTipText_;
    bool wantsToolTip_ = true;
};

}  // namespace Qvui
