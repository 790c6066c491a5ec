/*
 * Wraps a tooltip window and the tools registered with it. Create must come first: it sets the
 * owner, record size and window that Send puts to use. The tool operations go through Send, which
 * builds one record from its arguments; a tool is found again by the same kind and id it was added
 * with.
 */
#include "ui/controls/ToolTip.h"

#include "ui/controls/ModuleContext.h"
#include "ui/host/HostChecks.h"
#include "win/cctips.h"
#include "win/ccviews.h"
#include "win/commctrl.h"
#include "win/message.h"
#include "win/window.h"

namespace Qvui {

bool CToolTip::Create(HWND owner, int maxTipWidth)
{
    owner_ = owner;
    // The control checks the record's size, so it must fit the common controls in use before the
    // first tool is added.
    toolRecordSize_ = GetOsVersionCode() == 1 ? TTTOOLINFOW_V2_SIZE : TTTOOLINFOW_V3_SIZE;
    {
        // The activation context must be active while the classes are registered and the window is
        // made, as it decides which common controls version serves them; the scope ends right
        // after.
        CModuleActCtxScope context;
        INITCOMMONCONTROLSEX classes{sizeof classes, 0xFF};
        InitCommonControlsEx(&classes);
        window_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX,
                                  CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, owner, nullptr,
                                  ModuleHandle(), nullptr);
    }
    if (!window_) return false;
    // Setting a width also lets long tips wrap onto several lines; 0 keeps the control's default.
    if (maxTipWidth != 0) SendMessageW(window_, TTM_SETMAXTIPWIDTH, 0, maxTipWidth);
    return true;
}

LRESULT CToolTip::Send(UINT message, ToolKind kind, UINT_PTR id, const RECT* rect, bool withModule, LPWSTR text)
{
    // The 0 turns into false in the wrappers that test Send's result.
    if (!window_) return 0;
    TTTOOLINFOW tool{};
    tool.cbSize = toolRecordSize_;
    // With TTF_IDISHWND the id is a window handle, otherwise a number chosen by the caller.
    // TTF_SUBCLASS lets the tooltip watch the mouse itself, so the owner need not relay messages.
    tool.uFlags = kind == ToolKind::Window ? (TTF_IDISHWND | TTF_SUBCLASS) : TTF_SUBCLASS;
    tool.hwnd = owner_;
    tool.uId = id;
    if (rect) tool.rect = *rect;
    if (withModule) tool.hinst = ModuleHandle();
    tool.lpszText = text;
    return SendMessageW(window_, message, 0, reinterpret_cast<LPARAM>(&tool));
}

bool CToolTip::AddToolRect(UINT_PTR id, const RECT& rect, const std::u16string& text)
{
    // The cast is needed only because the record's text member is not const; adding a tool does
    // not write to it.
    return Send(TTM_ADDTOOLW, ToolKind::Rect, id, &rect, false, const_cast<LPWSTR>(text.c_str())) != 0;
}

bool CToolTip::AddToolWithText(HWND window, const std::u16string& text)
{
    return Send(TTM_ADDTOOLW, ToolKind::Window, reinterpret_cast<UINT_PTR>(window), nullptr, false,
                const_cast<LPWSTR>(text.c_str())) != 0;
}

bool CToolTip::AddToolForWindow(HWND window)
{
    return Send(TTM_ADDTOOLW, ToolKind::Window, reinterpret_cast<UINT_PTR>(window), nullptr, true,
                LPSTR_TEXTCALLBACKW) != 0;
}

bool CToolTip::UpdateWindowTipText(HWND window, const std::u16string& text)
{
    Send(TTM_UPDATETIPTEXTW, ToolKind::Window, reinterpret_cast<UINT_PTR>(window), nullptr, true,
         const_cast<LPWSTR>(text.c_str()));
    return Update();
}

bool CToolTip::UpdateTipText(UINT_PTR id, const std::u16string& text)
{
    return Send(TTM_UPDATETIPTEXTW, ToolKind::Rect, id, nullptr, false, const_cast<LPWSTR>(text.c_str())) != 0;
}

bool CToolTip::NewToolRect(UINT_PTR id, const RECT& rect)
{
    // This message changes just the rectangle, so no text is passed.
    return Send(TTM_NEWTOOLRECTW, ToolKind::Rect, id, &rect, false, nullptr) != 0;
}

bool CToolTip::Update() { return window_ && SendMessageW(window_, TTM_UPDATE, 0, 0) != 0; }

}  // namespace Qvui
