// The icon button: the current option's "*Icon:" over a button frame that follows the mouse (28300 normal, 28302
// under the mouse, 28301 pressed, the icon then one pixel down and right), and a click that steps the feature to
// its next selectable option. A double click counts as two clicks: the window's own procedure takes the second
// press of a double click as a press of its own, so the static window class of the process keeps its double
// clicks.
#pragma once

#include <string>

#include "ui/controls/IconCtrl.h"

namespace Qvui {

class CClickIconCtrl : public CIconCtrl {
public:
    // Mouse states.
    enum MouseState : int { kMouseNormal = 0, kMouseHot = 1, kMousePressed = 2, kMouseReleased = 3 };
    // Frame icons.
    enum FrameIcon : int { kFrameNormal = 28300, kFramePressed = 28301, kFrameHot = 28302 };

    // The main icon's offset in design pixels.
    CClickIconCtrl(CSystemUIInfo* uiInfo, Qvpf::IDataMgr* dataMgr, HWND dialog, const std::string& name, int x,
                   int y);
    ~CClickIconCtrl() override;

    // Subclasses, refreshes and shows the normal frame.
    void InitControl(CMsgInfo& msg) override;
    LRESULT IconWindowProc(CMsgInfo& msg) override;
    POINT GetIconPos() override;
    void UpdateIcon() override;

    virtual LRESULT OnSetCursor(CMsgInfo& msg);
    virtual void OnButtonDown(CMsgInfo& msg);
    virtual void OnButtonUp(CMsgInfo& msg);
    virtual void OnMouseMove(CMsgInfo& msg);
    virtual void OnMouseLeave(CMsgInfo& msg);
    // Selects the next selectable option through the constraint engine, with its messages; 1.
    LRESULT OnClick(CMsgInfo& msg) override;
    virtual void TrackMouseLeave();
    // The current option's "*Icon:" id; 0 without one.
    virtual int GetIconId();
    virtual void UpdateBackIcon();
    virtual POINT ShiftWhenPressed(POINT point);

    int GetMouseState() const { return mouseState_; }

private:
    int mouseState_ = kMouseNormal;
    int offsetX_;
    int offsetY_;
};

}  // namespace Qvui
