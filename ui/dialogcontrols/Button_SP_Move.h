// The special-pages buttons that move the selected elements one place up (direction 0) or down (1). The face
// shows only a picture: the feature's "*Bitmap:" while the selection can move, else the dimmed arrow (54448 up,
// 54449 down), drawn centred over the button after it painted itself. When a button that had the focus cannot
// move any further, the focus passes to the other one.
#pragma once

#include <string>
#include <vector>

#include "ui/controls/Button.h"

namespace Qvui {

class CButton_SP_Move : public CButton {
public:
    CButton_SP_Move(CSystemUIInfo* uiInfo, Qvpf::IDataMgr* dataMgr, HWND dialog, const std::string& name,
                    std::string ownerName, int direction);
    ~CButton_SP_Move() override;
    void UpdateDisplayState() override;
    bool Refresh(CMsgInfo& msg) override;
    LRESULT OnCommand(CMsgInfo& msg) override;
    // The arrows always have a tooltip: the face has no text.
    bool WantsToolTip() override;
    void ShowText() override;
    LRESULT ButtonWindowProc(CMsgInfo& msg) override;
    virtual void PaintBitmap();
    virtual void Redraw();
    virtual bool NeedsRedraw(int flags);
    virtual RECT GetCtrlRect();
    virtual bool CanMove();
    virtual bool Move();

    int GetDirection() const { return direction_; }
    // The picture the face showed at its last display update; 0 for none.
    int GetShownBitmapId() const { return shownBitmap_; }

private:
    void DrawBitmap(const std::vector<std::string>& values, int id);

    int direction_;
    int shownBitmap_ = 0;
};

}  // namespace Qvui
