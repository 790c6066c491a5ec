// The tooltip window of a page or dialog: each page makes one when its window is attached, and its controls
// register their windows or rectangles as tools. Every operation sends one message to the tooltip window and
// answers what the tooltip control answers; without a window (creation failed) the operations fail.
#pragma once

#include <string>

#include "win/types.h"

namespace Qvui {

class CToolTip {
public:
    CToolTip() = default;
    virtual ~CToolTip() = default;
    CToolTip(const CToolTip&) = delete;
    CToolTip& operator=(const CToolTip&) = delete;

    // Makes the topmost always-tip window owned by the owner (with the module's activation context active);
    // a width that is not 0 becomes the maximum tip width. False when the window cannot be made.
    virtual bool Create(HWND owner, int maxTipWidth);
    // A tool by number over a rectangle of the owner, with its text.
    virtual bool AddToolRect(UINT_PTR id, const RECT& rect, const std::u16string& text);
    // A window as its own tool, with a fixed text.
    virtual bool AddToolWithText(HWND window, const std::u16string& text);
    // A window as its own tool whose text the owner is asked for (TTN_GETDISPINFOW), every time it shows.
    virtual bool AddToolForWindow(HWND window);
    virtual bool UpdateWindowTipText(HWND window, const std::u16string& text);
    virtual bool UpdateTipText(UINT_PTR id, const std::u16string& text);
    virtual bool NewToolRect(UINT_PTR id, const RECT& rect);
    virtual bool Update();

    HWND GetOwner() const { return owner_; }
    HWND GetWindow() const { return window_; }
    UINT GetToolRecordSize() const { return toolRecordSize_; }

private:
    enum class ToolKind { Window, Rect };
    LRESULT Send(UINT message, ToolKind kind, UINT_PTR id, const RECT* rect, bool withModule, LPWSTR text);

    HWND owner_ = nullptr;
    HWND window_ = nullptr;
    // The tool record's size: the older common controls of Windows 2000 take the record without its last member.
    UINT toolRecordSize_ = 72;
};

}  // namespace Qvui
