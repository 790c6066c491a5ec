// Messages, message queues, timers, focus and input of the headless window system.
// Each thread that makes windows or calls a queue function has one queue. A send within a thread calls the
// window's procedure at once; a send to another thread's window waits until that thread takes it (in
// GetMessageW, PeekMessageW or a send of its own) and meanwhile answers sends to the sender's own windows.
// WM_PAINT and WM_TIMER are made when the queue is otherwise empty. Messages queued for a window that is
// destroyed are dropped. Sends nested deeper than 200 on one thread fail with 0 and ERROR_STACK_OVERFLOW, and
// the debug log names the message (Windows ends the process with a stack overflow).
// Time is the platform's clock (win/sync.h: "clock.fixed"): with a fixed clock, timers fire only when a test or
// the driver moves it.
#pragma once

#include "win/types.h"
#include "win/window.h"

#define ERROR_MESSAGE_SYNC_ONLY 1159L
#define ERROR_INVALID_THREAD_ID 1444L

typedef struct tagMSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
} MSG, *PMSG, *LPMSG;

typedef struct tagNMHDR {
    HWND hwndFrom;
    UINT_PTR idFrom;
    UINT code;
} NMHDR, *LPNMHDR;

// Messages.
#define WM_NULL 0x0000
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_MOVE 0x0003
#define WM_SIZE 0x0005
#define WM_ACTIVATE 0x0006
#define WM_SETFOCUS 0x0007
#define WM_KILLFOCUS 0x0008
#define WM_ENABLE 0x000A
#define WM_SETREDRAW 0x000B
#define WM_SETTEXT 0x000C
#define WM_GETTEXT 0x000D
#define WM_GETTEXTLENGTH 0x000E
#define WM_PAINT 0x000F
#define WM_CLOSE 0x0010
#define WM_QUIT 0x0012
#define WM_ERASEBKGND 0x0014
#define WM_SYSCOLORCHANGE 0x0015
#define WM_SHOWWINDOW 0x0018
#define WM_SETTINGCHANGE 0x001A
#define WM_ACTIVATEAPP 0x001C
#define WM_CANCELMODE 0x001F
#define WM_SETCURSOR 0x0020
#define WM_MOUSEACTIVATE 0x0021
#define WM_CHILDACTIVATE 0x0022
#define WM_GETMINMAXINFO 0x0024
#define WM_DRAWITEM 0x002B
#define WM_MEASUREITEM 0x002C
#define WM_DELETEITEM 0x002D
#define WM_VKEYTOITEM 0x002E
#define WM_CHARTOITEM 0x002F
#define WM_SETFONT 0x0030
#define WM_GETFONT 0x0031
#define WM_COMPAREITEM 0x0039
#define WM_WINDOWPOSCHANGING 0x0046
#define WM_WINDOWPOSCHANGED 0x0047
#define WM_NOTIFY 0x004E
#define WM_INPUTLANGCHANGEREQUEST 0x0050
#define WM_INPUTLANGCHANGE 0x0051
#define WM_HELP 0x0053
#define WM_NOTIFYFORMAT 0x0055
#define WM_CONTEXTMENU 0x007B
#define WM_STYLECHANGING 0x007C
#define WM_STYLECHANGED 0x007D
#define WM_GETICON 0x007F
#define WM_SETICON 0x0080
#define WM_NCCREATE 0x0081
#define WM_NCDESTROY 0x0082
#define WM_NCCALCSIZE 0x0083
#define WM_NCHITTEST 0x0084
#define WM_NCPAINT 0x0085
#define WM_NCACTIVATE 0x0086
#define WM_GETDLGCODE 0x0087
#define WM_NCMOUSEMOVE 0x00A0
#define WM_NCLBUTTONDOWN 0x00A1
#define WM_NCLBUTTONUP 0x00A2
#define WM_NCLBUTTONDBLCLK 0x00A3
#define WM_NCRBUTTONDOWN 0x00A4
#define WM_NCRBUTTONUP 0x00A5
#define WM_KEYFIRST 0x0100
#define WM_KEYDOWN 0x0100
#define WM_KEYUP 0x0101
#define WM_CHAR 0x0102
#define WM_DEADCHAR 0x0103
#define WM_SYSKEYDOWN 0x0104
#define WM_SYSKEYUP 0x0105
#define WM_SYSCHAR 0x0106
#define WM_SYSDEADCHAR 0x0107
#define WM_UNICHAR 0x0109
#define WM_KEYLAST 0x0109
#define WM_INITDIALOG 0x0110
#define WM_COMMAND 0x0111
#define WM_SYSCOMMAND 0x0112
#define WM_TIMER 0x0113
#define WM_HSCROLL 0x0114
#define WM_VSCROLL 0x0115
#define WM_INITMENU 0x0116
#define WM_INITMENUPOPUP 0x0117
#define WM_MENUSELECT 0x011F
#define WM_MENUCHAR 0x0120
#define WM_ENTERIDLE 0x0121
#define WM_CHANGEUISTATE 0x0127
#define WM_UPDATEUISTATE 0x0128
#define WM_QUERYUISTATE 0x0129
#define WM_CTLCOLORMSGBOX 0x0132
#define WM_CTLCOLOREDIT 0x0133
#define WM_CTLCOLORLISTBOX 0x0134
#define WM_CTLCOLORBTN 0x0135
#define WM_CTLCOLORDLG 0x0136
#define WM_CTLCOLORSCROLLBAR 0x0137
#define WM_CTLCOLORSTATIC 0x0138
#define WM_MOUSEFIRST 0x0200
#define WM_MOUSEMOVE 0x0200
#define WM_LBUTTONDOWN 0x0201
#define WM_LBUTTONUP 0x0202
#define WM_LBUTTONDBLCLK 0x0203
#define WM_RBUTTONDOWN 0x0204
#define WM_RBUTTONUP 0x0205
#define WM_RBUTTONDBLCLK 0x0206
#define WM_MBUTTONDOWN 0x0207
#define WM_MBUTTONUP 0x0208
#define WM_MBUTTONDBLCLK 0x0209
#define WM_MOUSEWHEEL 0x020A
#define WM_MOUSELAST 0x020A
#define WM_PARENTNOTIFY 0x0210
#define WM_ENTERMENULOOP 0x0211
#define WM_EXITMENULOOP 0x0212
#define WM_CAPTURECHANGED 0x0215
#define WM_MOUSEHOVER 0x02A1
#define WM_MOUSELEAVE 0x02A3
#define WM_CUT 0x0300
#define WM_COPY 0x0301
#define WM_PASTE 0x0302
#define WM_CLEAR 0x0303
#define WM_UNDO 0x0304
#define WM_PRINT 0x0317
#define WM_PRINTCLIENT 0x0318
#define WM_THEMECHANGED 0x031A
#define WM_USER 0x0400
#define WM_APP 0x8000

// WM_ACTIVATE states.
#define WA_INACTIVE 0
#define WA_ACTIVE 1
#define WA_CLICKACTIVE 2

// WM_SIZE kinds.
#define SIZE_RESTORED 0
#define SIZE_MINIMIZED 1
#define SIZE_MAXIMIZED 2

// WM_MOUSEACTIVATE answers.
#define MA_ACTIVATE 1
#define MA_ACTIVATEANDEAT 2
#define MA_NOACTIVATE 3
#define MA_NOACTIVATEANDEAT 4

// WM_NCHITTEST answers.
#define HTERROR (-2)
#define HTTRANSPARENT (-1)
#define HTNOWHERE 0
#define HTCLIENT 1
#define HTCAPTION 2
#define HTSYSMENU 3
#define HTMENU 5
#define HTHSCROLL 6
#define HTVSCROLL 7
#define HTBORDER 18
#define HTHELP 21

// WM_SYSCOMMAND codes.
#define SC_SIZE 0xF000
#define SC_MOVE 0xF010
#define SC_MINIMIZE 0xF020
#define SC_MAXIMIZE 0xF030
#define SC_CLOSE 0xF060
#define SC_KEYMENU 0xF100
#define SC_RESTORE 0xF120
#define SC_CONTEXTHELP 0xF180

// Mouse key flags of the mouse messages' wParam.
#define MK_LBUTTON 0x0001
#define MK_RBUTTON 0x0002
#define MK_SHIFT 0x0004
#define MK_CONTROL 0x0008
#define MK_MBUTTON 0x0010

#define GET_X_LPARAM(lp) ((int)(short)LOWORD(lp))
#define GET_Y_LPARAM(lp) ((int)(short)HIWORD(lp))
#define MAKELPARAM(l, h) ((LPARAM)(DWORD)MAKELONG(l, h))
#define MAKEWPARAM(l, h) ((WPARAM)(DWORD)MAKELONG(l, h))
#define MAKELRESULT(l, h) ((LRESULT)(DWORD)MAKELONG(l, h))

// Virtual keys.
#define VK_LBUTTON 0x01
#define VK_RBUTTON 0x02
#define VK_CANCEL 0x03
#define VK_MBUTTON 0x04
#define VK_BACK 0x08
#define VK_TAB 0x09
#define VK_CLEAR 0x0C
#define VK_RETURN 0x0D
#define VK_SHIFT 0x10
#define VK_CONTROL 0x11
#define VK_MENU 0x12
#define VK_PAUSE 0x13
#define VK_CAPITAL 0x14
#define VK_ESCAPE 0x1B
#define VK_SPACE 0x20
#define VK_PRIOR 0x21
#define VK_NEXT 0x22
#define VK_END 0x23
#define VK_HOME 0x24
#define VK_LEFT 0x25
#define VK_UP 0x26
#define VK_RIGHT 0x27
#define VK_DOWN 0x28
#define VK_SELECT 0x29
#define VK_INSERT 0x2D
#define VK_DELETE 0x2E
#define VK_HELP 0x2F
#define VK_APPS 0x5D
#define VK_F1 0x70
#define VK_F2 0x71
#define VK_F3 0x72
#define VK_F4 0x73
#define VK_F5 0x74
#define VK_F6 0x75
#define VK_F7 0x76
#define VK_F8 0x77
#define VK_F9 0x78
#define VK_F10 0x79
#define VK_F11 0x7A
#define VK_F12 0x7B
#define VK_LSHIFT 0xA0
#define VK_RSHIFT 0xA1
#define VK_LCONTROL 0xA2
#define VK_RCONTROL 0xA3
#define VK_LMENU 0xA4
#define VK_RMENU 0xA5
#define VK_PACKET 0xE7

// WM_HELP's record.
#define HELPINFO_WINDOW 0x0001
#define HELPINFO_MENUITEM 0x0002
typedef struct tagHELPINFO {
    UINT cbSize;
    int iContextType;
    int iCtrlId;
    HANDLE hItemHandle;
    DWORD_PTR dwContextId;
    POINT MousePos;
} HELPINFO, *LPHELPINFO;

// Queue functions ----------------------------------------------------------------------------------------

#define PM_NOREMOVE 0x0000
#define PM_REMOVE 0x0001
#define PM_NOYIELD 0x0002

#define QS_KEY 0x0001
#define QS_MOUSEMOVE 0x0002
#define QS_MOUSEBUTTON 0x0004
#define QS_POSTMESSAGE 0x0008
#define QS_TIMER 0x0010
#define QS_PAINT 0x0020
#define QS_SENDMESSAGE 0x0040
#define QS_HOTKEY 0x0080
#define QS_ALLPOSTMESSAGE 0x0100
#define QS_MOUSE (QS_MOUSEMOVE | QS_MOUSEBUTTON)
#define QS_INPUT (QS_MOUSE | QS_KEY)
#define QS_ALLEVENTS (QS_INPUT | QS_POSTMESSAGE | QS_TIMER | QS_PAINT | QS_HOTKEY)
#define QS_ALLINPUT (QS_ALLEVENTS | QS_SENDMESSAGE)

#define HWND_BROADCAST ((HWND)0xffff)

#define SMTO_NORMAL 0x0000
#define SMTO_BLOCK 0x0001
#define SMTO_ABORTIFHUNG 0x0002

// SendMessageW: the procedure's answer; 0 with ERROR_INVALID_WINDOW_HANDLE for a bad window (and for a window
// destroyed, or whose thread ended, while the send waited).
QVPLATFORM_API LRESULT SendMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
// SendMessageTimeoutW: as SendMessageW; a send to another thread that is not taken within uTimeout
// milliseconds answers 0 with ERROR_TIMEOUT.
QVPLATFORM_API LRESULT SendMessageTimeoutW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam, UINT fuFlags,
                                           UINT uTimeout, DWORD_PTR* lpdwResult);
// SendNotifyMessageW: a send within the thread, a post-like send (not waited for) to another thread.
QVPLATFORM_API BOOL SendNotifyMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
// PostMessageW: queues for the window's thread; a null window posts to the calling thread (as
// PostThreadMessageW). HWND_BROADCAST is not offered (ERROR_INVALID_PARAMETER).
QVPLATFORM_API BOOL PostMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
QVPLATFORM_API BOOL PostThreadMessageW(DWORD idThread, UINT Msg, WPARAM wParam, LPARAM lParam);
QVPLATFORM_API void PostQuitMessage(int nExitCode);
// GetMessageW: waits for a message; FALSE for WM_QUIT, -1 with ERROR_INVALID_WINDOW_HANDLE for a filter
// window that is not live. With a fixed clock and nothing queued, it waits for another thread to post.
QVPLATFORM_API BOOL GetMessageW(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax);
QVPLATFORM_API BOOL PeekMessageW(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg);
QVPLATFORM_API BOOL WaitMessage();
QVPLATFORM_API DWORD GetQueueStatus(UINT flags);
// TranslateMessage: WM_CHAR (WM_SYSCHAR with Alt) for a key-down of a key that types a character under the
// key state (a US keyboard layout: letters, digits, space, Enter, Tab, Backspace, Esc).
QVPLATFORM_API BOOL TranslateMessage(const MSG* lpMsg);
QVPLATFORM_API LRESULT DispatchMessageW(const MSG* lpMsg);
QVPLATFORM_API BOOL InSendMessage();
QVPLATFORM_API BOOL ReplyMessage(LRESULT lResult);
QVPLATFORM_API DWORD GetMessagePos();
QVPLATFORM_API LONG GetMessageTime();

// CallWindowProcW: calls a procedure (as from GWLP_WNDPROC) with the message.
QVPLATFORM_API LRESULT CallWindowProcW(WNDPROC lpPrevWndFunc, HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
// DefWindowProcW: Windows' default answers: text (WM_SETTEXT, WM_GETTEXT, WM_GETTEXTLENGTH), WM_SETFONT and
// WM_GETFONT kept for every window (Windows' own default ignores them), WM_CLOSE destroys, WM_NCHITTEST
// (HTCLIENT inside the client area, HTVSCROLL and HTHSCROLL on the scroll bars, HTBORDER on the frame),
// WM_NCCALCSIZE takes the frame and the scroll bars (win/scrollbar.h), WM_NCLBUTTONDOWN on a scroll bar tracks it,
// WM_CANCELMODE and WM_CAPTURECHANGED end that tracking, WM_WINDOWPOSCHANGED into WM_MOVE and WM_SIZE,
// WM_PAINT validates, WM_SETCURSOR asks the parent first and sets the class cursor, WM_MOUSEACTIVATE asks the
// parent, WM_RBUTTONUP and Shift+F10 into WM_CONTEXTMENU, WM_CONTEXTMENU and WM_HELP passed to the parent,
// WM_KEYDOWN of F1 into WM_HELP, Shift+F10 and the menu key into WM_CONTEXTMENU, WM_ACTIVATE focuses the window.
// WM_CTLCOLOR* answers no brush: the controls draw with the system colours.
QVPLATFORM_API LRESULT DefWindowProcW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);

// Timers --------------------------------------------------------------------------------------------------
typedef void(CALLBACK* TIMERPROC)(HWND, UINT, UINT_PTR, DWORD);
#define USER_TIMER_MINIMUM 0x0000000A
#define USER_TIMER_MAXIMUM 0x7FFFFFFF
// SetTimer: due elapse ms from now on the platform's clock (clamped to USER_TIMER_MINIMUM …
// USER_TIMER_MAXIMUM); WM_TIMER is made, once per timer however late, when the queue is otherwise empty, and
// the timer is then due again elapse ms after that moment. A window's timer of the same id is replaced. A
// timer without a window answers a new id.
QVPLATFORM_API UINT_PTR SetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT uElapse, TIMERPROC lpTimerFunc);
QVPLATFORM_API BOOL KillTimer(HWND hWnd, UINT_PTR uIDEvent);

// Focus, activation, capture and key state -------------------------------------------------------------------
// Kept per thread, as Windows keeps them per input queue, from the input the driver gives. SetFocus sends
// WM_KILLFOCUS to the old focus and WM_SETFOCUS to the new; a disabled or hidden window cannot take it (NULL,
// nothing changes).
QVPLATFORM_API HWND SetFocus(HWND hWnd);
QVPLATFORM_API HWND GetFocus();
QVPLATFORM_API HWND SetActiveWindow(HWND hWnd);
QVPLATFORM_API HWND GetActiveWindow();
QVPLATFORM_API BOOL SetForegroundWindow(HWND hWnd);
QVPLATFORM_API HWND GetForegroundWindow();
QVPLATFORM_API HWND SetCapture(HWND hWnd);
QVPLATFORM_API HWND GetCapture();
QVPLATFORM_API BOOL ReleaseCapture();
// GetKeyState: bit 15 set while down, bit 0 toggled, as of the last message taken from the queue.
// GetAsyncKeyState: the same state as of the last input given.
QVPLATFORM_API SHORT GetKeyState(int nVirtKey);
QVPLATFORM_API SHORT GetAsyncKeyState(int vKey);
QVPLATFORM_API BOOL GetCursorPos(LPPOINT lpPoint);
QVPLATFORM_API BOOL SetCursorPos(int X, int Y);
// MessageBeep: records a beep (qvp::BeepCount, qvplatform/UiDriver.h); makes no sound.
QVPLATFORM_API BOOL MessageBeep(UINT uType);

#define TME_HOVER 0x00000001
#define TME_LEAVE 0x00000002
#define TME_NONCLIENT 0x00000010
#define TME_QUERY 0x40000000
#define TME_CANCEL 0x80000000
#define HOVER_DEFAULT 0xFFFFFFFF
typedef struct tagTRACKMOUSEEVENT {
    DWORD cbSize;
    DWORD dwFlags;
    HWND hwndTrack;
    DWORD dwHoverTime;
} TRACKMOUSEEVENT, *LPTRACKMOUSEEVENT;
// TrackMouseEvent: TME_LEAVE posts WM_MOUSELEAVE once the mouse leaves the window (or at once when it is not
// over it); TME_CANCEL ends it; TME_QUERY fills the record. TME_HOVER is not offered (ERROR_INVALID_FLAGS).
QVPLATFORM_API BOOL TrackMouseEvent(LPTRACKMOUSEEVENT lpEventTrack);
