/*
 * Routes a window's messages to an object: Attach puts the object into a window property and swaps
 * the procedure, and SubClassWindowProc finds the object again and calls its WindowProc. The
 * property holds a bare pointer, so the object must outlive the window's WM_DESTROY, after which
 * it is still read.
 */
#include "ui/controls/SubClassBase.h"

#include "win/message.h"
#include "win/window.h"

namespace Qvui {
namespace {

constexpr char16_t kSubClassProperty[] = u"QvpfSubClassInfo";

}  // namespace

bool CSubClassBase::Attach(HWND window)
{
    if (!window) return false;
    window_ = window;
    SetPropW(window, kSubClassProperty, this);
    const auto current = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(window, GWLP_WNDPROC));
    // Saving SubClassWindowProc as the replaced procedure would make WindowProc call it again
    // without end.
    if (current != &SubClassWindowProc) {
        savedProc_ = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&SubClassWindowProc)));
    }
    return true;
}

LRESULT CSubClassBase::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (savedProc_) return CallWindowProcW(savedProc_, window, message, wParam, lParam);
    return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT CALLBACK SubClassWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* object = static_cast<CSubClassBase*>(GetPropW(window, kSubClassProperty));
    if (!object) return DefWindowProcW(window, message, wParam, lParam);
    const LRESULT result = object->WindowProc(window, message, wParam, lParam);
    if (message == WM_DESTROY && object->window_) {
        if (object->savedProc_)
            SetWindowLongPtrW(object->window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(object->savedProc_));
        RemovePropW(object->window_, kSubClassProperty);
    }
    return result;
}

}  // namespace Qvui
