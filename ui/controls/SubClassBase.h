// Window subclassing through the window property "QvpfSubClassInfo": any class can take over the procedure of a
// window it does not own. One object per window: attaching a second one to a subclassed window replaces the
// property but keeps the procedure that the first one saved.
#pragma once

#include "win/types.h"
#include "win/window.h"

namespace Qvui {

// The one procedure installed on every subclassed window: the messages go to the object of the window's
// property (without one, to the default procedure); after WM_DESTROY, which the object still sees, the saved
// procedure is put back and the property removed.
LRESULT CALLBACK SubClassWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

class CSubClassBase {
public:
    CSubClassBase() = default;
    virtual ~CSubClassBase() = default;
    CSubClassBase(const CSubClassBase&) = delete;
    CSubClassBase& operator=(const CSubClassBase&) = delete;

    // Sets the property to this object and installs SubClassWindowProc unless it is already there; false for a
    // null window.
    bool Attach(HWND window);
    // Passes the message on: to the procedure that Attach replaced, or to the default procedure.
    virtual LRESULT WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    HWND GetWindow() const { return window_; }
    WNDPROC GetSavedProc() const { return savedProc_; }

private:
    friend LRESULT CALLBACK SubClassWindowProc(HWND, UINT, WPARAM, LPARAM);

    HWND window_ = nullptr;
    WNDPROC savedProc_ = nullptr;
};

}  // namespace Qvui
