// CActionBitmap_BidiLink: the picture of the paper/output page that shows while the status monitor reports a live
// link to the printer. The monitor writes "BidiLink" = 1 under the printer's "Printer Bidi" key while its link is
// up; with bidirectional communication on, the picture reads it every 5 seconds on a window timer and asks the page
// for a refresh when it changed. A click starts the monitor with its update switch.
#pragma once

#include <memory>
#include <string>

#include "ui/controls/ActionBitmap.h"

namespace Qvui {

inline constexpr UINT_PTR kBidiLinkTimer = 1;
inline constexpr UINT kBidiLinkPollMs = 5000;

class CActionBitmap_BidiLink : public CActionBitmap {
public:
    using CActionBitmap::CActionBitmap;
    // Stops the poll.
    ~CActionBitmap_BidiLink() override;

    // Starts the poll (once) when "BiDirectionalCommunication" is "On", then the control's own Init.
    bool Init(CToolTip* toolTip) override;
    // The picture as its feature shows it, then shown and enabled only while the link state is 1; true.
    bool Refresh(CMsgInfo& msg) override;
    // WM_TIMER of the poll reads the link state; everything goes on to the clickable picture.
    LRESULT BitmapWindowProc(CMsgInfo& msg) override;
    // Starts the status monitor with its update switch; 1.
    LRESULT OnClick(CMsgInfo& msg) override;

    DWORD GetLinkState() const { return linkState_; }

private:
    // The printer whose link is watched; set once the poll runs.
    struct Watcher {
        HANDLE printer;
        std::u16string subKey;
    };
    // Reads "BidiLink" (0 when it cannot be read as a 32-bit value) and asks for a refresh when it changed.
    void Poll();

    std::unique_ptr<Watcher> watcher_;
    DWORD linkState_ = 0;
};

}  // namespace Qvui
