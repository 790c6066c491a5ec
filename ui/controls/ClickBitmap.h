// A picture that is clicked: the hand cursor while it is enabled and visible, and a click handed to OnClick. A
// double click counts as two clicks: the window's own procedure takes the second press of a double click as a
// press of its own, so the static window class of the process keeps its double clicks.
#pragma once

#include <string>

#include "ui/controls/BitmapCtrl.h"

namespace Qvui {

class CClickBitmap : public CBitmapCtrl {
public:
    using CBitmapCtrl::CBitmapCtrl;
    ~CClickBitmap() override;

    void InitControl(CMsgInfo& msg) override;
    // WM_SETCURSOR and the presses; everything else as the picture handles it.
    LRESULT BitmapWindowProc(CMsgInfo& msg) override;

    virtual LRESULT OnSetCursor(CMsgInfo& msg);
    // A press of the picture: 1 when it was taken (always; nothing happens here), 0 to pass it on.
    LRESULT OnClick(CMsgInfo& msg) override;
};

}  // namespace Qvui
