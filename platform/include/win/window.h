// Windows and window classes of the headless window system: one desktop per process, sized by the settings
// "screen.width", "screen.height" and "screen.dpi" (win/gdi.h), and a real tree of windows under it. Window
// handles come from the platform's handle table, so qvp::OpenHandleCount(HandleKind::Window) counts them.
// A handle that is not a live window gets the function's failure value and ERROR_INVALID_WINDOW_HANDLE.
#pragma once

#include "win/error.h"
#include "win/types.h"

#define ERROR_CLASS_ALREADY_EXISTS 1410L
#define ERROR_CLASS_DOES_NOT_EXIST 1411L
#define ERROR_CLASS_HAS_WINDOWS 1412L
#define ERROR_INVALID_INDEX 1413L
#define ERROR_TLW_WITH_WSCHILD 1406L
#define ERROR_CANNOT_FIND_WND_CLASS 1407L
#define ERROR_WINDOW_OF_OTHER_THREAD 1408L
#define ERROR_INVALID_MENU_HANDLE 1401L
#define ERROR_NO_WILDCARD_CHARACTERS 1417L
#define ERROR_STACK_OVERFLOW 1001L
#define ERROR_NOT_ENOUGH_QUOTA 1816L

typedef LRESULT(CALLBACK* WNDPROC)(HWND, UINT, WPARAM, LPARAM);

// Window styles.
#define WS_OVERLAPPED 0x00000000L
#define WS_POPUP 0x80000000L
#define WS_CHILD 0x40000000L
#define WS_MINIMIZE 0x20000000L
#define WS_VISIBLE 0x10000000L
#define WS_DISABLED 0x08000000L
#define WS_CLIPSIBLINGS 0x04000000L
#define WS_CLIPCHILDREN 0x02000000L
#define WS_MAXIMIZE 0x01000000L
#define WS_CAPTION 0x00C00000L
#define WS_BORDER 0x00800000L
#define WS_DLGFRAME 0x00400000L
#define WS_VSCROLL 0x00200000L
#define WS_HSCROLL 0x00100000L
#define WS_SYSMENU 0x00080000L
#define WS_THICKFRAME 0x00040000L
#define WS_GROUP 0x00020000L
#define WS_TABSTOP 0x00010000L
#define WS_MINIMIZEBOX 0x00020000L
#define WS_MAXIMIZEBOX 0x00010000L
#define WS_CHILDWINDOW WS_CHILD
#define WS_SIZEBOX WS_THICKFRAME
#define WS_OVERLAPPEDWINDOW \
    (WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX)
#define WS_POPUPWINDOW (WS_POPUP | WS_BORDER | WS_SYSMENU)

#define WS_EX_DLGMODALFRAME 0x00000001L
#define WS_EX_NOPARENTNOTIFY 0x00000004L
#define WS_EX_TOPMOST 0x00000008L
#define WS_EX_ACCEPTFILES 0x00000010L
#define WS_EX_TRANSPARENT 0x00000020L
#define WS_EX_MDICHILD 0x00000040L
#define WS_EX_TOOLWINDOW 0x00000080L
#define WS_EX_WINDOWEDGE 0x00000100L
#define WS_EX_CLIENTEDGE 0x00000200L
#define WS_EX_CONTEXTHELP 0x00000400L
#define WS_EX_RIGHT 0x00001000L
#define WS_EX_RTLREADING 0x00002000L
#define WS_EX_LEFTSCROLLBAR 0x00004000L
#define WS_EX_CONTROLPARENT 0x00010000L
#define WS_EX_STATICEDGE 0x00020000L
#define WS_EX_APPWINDOW 0x00040000L
#define WS_EX_LAYERED 0x00080000L
#define WS_EX_NOINHERITLAYOUT 0x00100000L
#define WS_EX_LAYOUTRTL 0x00400000L
#define WS_EX_COMPOSITED 0x02000000L
#define WS_EX_NOACTIVATE 0x08000000L

// Class styles.
#define CS_VREDRAW 0x0001
#define CS_HREDRAW 0x0002
#define CS_DBLCLKS 0x0008
#define CS_OWNDC 0x0020
#define CS_CLASSDC 0x0040
#define CS_PARENTDC 0x0080
#define CS_NOCLOSE 0x0200
#define CS_SAVEBITS 0x0800
#define CS_GLOBALCLASS 0x4000

#define CW_USEDEFAULT ((int)0x80000000)
#define HWND_DESKTOP ((HWND)0)
#define HWND_MESSAGE ((HWND)-3)
#define HWND_TOP ((HWND)0)
#define HWND_BOTTOM ((HWND)1)
#define HWND_TOPMOST ((HWND)-1)
#define HWND_NOTOPMOST ((HWND)-2)

#define MAKEINTATOM(i) (LPWSTR)((ULONG_PTR)((WORD)(i)))

typedef struct tagWNDCLASSEXW {
    UINT cbSize;
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCWSTR lpszMenuName;
    LPCWSTR lpszClassName;
    HICON hIconSm;
} WNDCLASSEXW, *PWNDCLASSEXW, *LPWNDCLASSEXW;

typedef struct tagWNDCLASSW {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCWSTR lpszMenuName;
    LPCWSTR lpszClassName;
} WNDCLASSW, *PWNDCLASSW, *LPWNDCLASSW;

typedef struct tagCREATESTRUCTW {
    LPVOID lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    int cy;
    int cx;
    int y;
    int x;
    LONG style;
    LPCWSTR lpszName;
    LPCWSTR lpszClass;
    DWORD dwExStyle;
} CREATESTRUCTW, *LPCREATESTRUCTW;

typedef struct tagWINDOWPOS {
    HWND hwnd;
    HWND hwndInsertAfter;
    int x;
    int y;
    int cx;
    int cy;
    UINT flags;
} WINDOWPOS, *LPWINDOWPOS, *PWINDOWPOS;

typedef struct tagMINMAXINFO {
    POINT ptReserved;
    POINT ptMaxSize;
    POINT ptMaxPosition;
    POINT ptMinTrackSize;
    POINT ptMaxTrackSize;
} MINMAXINFO, *PMINMAXINFO, *LPMINMAXINFO;

typedef struct tagNCCALCSIZE_PARAMS {
    RECT rgrc[3];
    PWINDOWPOS lppos;
} NCCALCSIZE_PARAMS, *LPNCCALCSIZE_PARAMS;

typedef struct tagSTYLESTRUCT {
    DWORD styleOld;
    DWORD styleNew;
} STYLESTRUCT, *LPSTYLESTRUCT;

typedef struct tagWINDOWPLACEMENT {
    UINT length;
    UINT flags;
    UINT showCmd;
    POINT ptMinPosition;
    POINT ptMaxPosition;
    RECT rcNormalPosition;
} WINDOWPLACEMENT;

// Window words (Get/SetWindowLongPtrW).
#define GWLP_WNDPROC (-4)
#define GWLP_HINSTANCE (-6)
#define GWLP_HWNDPARENT (-8)
#define GWLP_USERDATA (-21)
#define GWLP_ID (-12)
#define GWL_STYLE (-16)
#define GWL_EXSTYLE (-20)
#define GWL_ID GWLP_ID
#define GWL_USERDATA GWLP_USERDATA

// Class words (Get/SetClassLongPtrW).
#define GCLP_MENUNAME (-8)
#define GCLP_HBRBACKGROUND (-10)
#define GCLP_HCURSOR (-12)
#define GCLP_HICON (-14)
#define GCLP_HMODULE (-16)
#define GCL_CBWNDEXTRA (-18)
#define GCL_CBCLSEXTRA (-20)
#define GCLP_WNDPROC (-24)
#define GCL_STYLE (-26)
#define GCW_ATOM (-32)
#define GCLP_HICONSM (-34)

// GetWindow relations.
#define GW_HWNDFIRST 0
#define GW_HWNDLAST 1
#define GW_HWNDNEXT 2
#define GW_HWNDPREV 3
#define GW_OWNER 4
#define GW_CHILD 5
#define GW_ENABLEDPOPUP 6

// GetAncestor.
#define GA_PARENT 1
#define GA_ROOT 2
#define GA_ROOTOWNER 3

// ShowWindow commands.
#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_NORMAL 1
#define SW_SHOWMINIMIZED 2
#define SW_SHOWMAXIMIZED 3
#define SW_MAXIMIZE 3
#define SW_SHOWNOACTIVATE 4
#define SW_SHOW 5
#define SW_MINIMIZE 6
#define SW_SHOWMINNOACTIVE 7
#define SW_SHOWNA 8
#define SW_RESTORE 9
#define SW_SHOWDEFAULT 10

// SetWindowPos flags.
#define SWP_NOSIZE 0x0001
#define SWP_NOMOVE 0x0002
#define SWP_NOZORDER 0x0004
#define SWP_NOREDRAW 0x0008
#define SWP_NOACTIVATE 0x0010
#define SWP_FRAMECHANGED 0x0020
#define SWP_SHOWWINDOW 0x0040
#define SWP_HIDEWINDOW 0x0080
#define SWP_NOCOPYBITS 0x0100
#define SWP_NOOWNERZORDER 0x0200
#define SWP_NOSENDCHANGING 0x0400
#define SWP_DRAWFRAME SWP_FRAMECHANGED
#define SWP_NOREPOSITION SWP_NOOWNERZORDER
#define SWP_DEFERERASE 0x2000
#define SWP_ASYNCWINDOWPOS 0x4000

// RedrawWindow / InvalidateRect.
#define RDW_INVALIDATE 0x0001
#define RDW_INTERNALPAINT 0x0002
#define RDW_ERASE 0x0004
#define RDW_VALIDATE 0x0008
#define RDW_NOINTERNALPAINT 0x0010
#define RDW_NOERASE 0x0020
#define RDW_NOCHILDREN 0x0040
#define RDW_ALLCHILDREN 0x0080
#define RDW_UPDATENOW 0x0100
#define RDW_ERASENOW 0x0200
#define RDW_FRAME 0x0400
#define RDW_NOFRAME 0x0800

typedef BOOL(CALLBACK* WNDENUMPROC)(HWND, LPARAM);

// Classes -------------------------------------------------------------------------------------------------
// Class names compare without case. A class belongs to the process (the module handle is kept and answered,
// but two modules cannot register one name: ERROR_CLASS_ALREADY_EXISTS). Built-in classes ("#32770" and the
// standard controls) cannot be unregistered. Answers the class atom (0xC000 and up), 0 on failure
// (ERROR_INVALID_PARAMETER for a wrong cbSize, no procedure, no name, or negative extra sizes).
QVPLATFORM_API ATOM RegisterClassExW(const WNDCLASSEXW* lpwcx);
QVPLATFORM_API ATOM RegisterClassW(const WNDCLASSW* lpWndClass);
// As on Windows; ERROR_CLASS_DOES_NOT_EXIST for an unknown name, ERROR_CLASS_HAS_WINDOWS while windows of the
// class live (Windows leaves that case undefined).
QVPLATFORM_API BOOL UnregisterClassW(LPCWSTR lpClassName, HINSTANCE hInstance);
// As on Windows, for registered and built-in classes (by name or atom); the instance is not compared.
QVPLATFORM_API BOOL GetClassInfoExW(HINSTANCE hInstance, LPCWSTR lpszClass, LPWNDCLASSEXW lpwcx);
QVPLATFORM_API BOOL GetClassInfoW(HINSTANCE hInstance, LPCWSTR lpClassName, LPWNDCLASSW lpWndClass);
QVPLATFORM_API int GetClassNameW(HWND hWnd, LPWSTR lpClassName, int nMaxCount);
QVPLATFORM_API ULONG_PTR GetClassLongPtrW(HWND hWnd, int nIndex);
QVPLATFORM_API ULONG_PTR SetClassLongPtrW(HWND hWnd, int nIndex, LONG_PTR dwNewLong);
#define GetClassLongW(h, i) ((DWORD)GetClassLongPtrW(h, i))

// Windows -------------------------------------------------------------------------------------------------
// CreateWindowExW: sends WM_GETMINMAXINFO (top-level), WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, then
// WM_SHOWWINDOW/WM_WINDOWPOSCHANGED for WS_VISIBLE, and WM_PARENTNOTIFY (WM_CREATE) to each ancestor of a child
// unless WS_EX_NOPARENTNOTIFY. A WM_NCCREATE answer of FALSE or a WM_CREATE answer of -1 destroys the window and
// answers NULL. CW_USEDEFAULT gives a top-level window half the desktop's size, and an overlapped one (neither
// WS_POPUP nor WS_CHILD) the default place: one cascade step (caption and frame) right of and below the last window
// placed so that is still there; a popup's is (0, 0). At most 10,000 windows per process: the next fails with
// ERROR_NOT_ENOUGH_QUOTA. A child needs a live parent
// (ERROR_TLW_WITH_WSCHILD without one). A window may be made from any thread; the thread that makes it owns it.
// Here a window has a 1-pixel border for WS_BORDER, WS_DLGFRAME, WS_THICKFRAME and the modal frame and no
// caption bar or menu bar of its own, so client areas differ from Windows' by those heights.
QVPLATFORM_API HWND CreateWindowExW(DWORD dwExStyle, LPCWSTR lpClassName, LPCWSTR lpWindowName, DWORD dwStyle, int X,
                                    int Y, int nWidth, int nHeight, HWND hWndParent, HMENU hMenu, HINSTANCE hInstance,
                                    LPVOID lpParam);
#define CreateWindowW(c, n, s, x, y, w, h, p, m, i, a) CreateWindowExW(0, c, n, s, x, y, w, h, p, m, i, a)
// DestroyWindow: hides a visible window, sends WM_DESTROY to it and then to its children (parents first), then
// WM_NCDESTROY to the children and last to it; owned windows go first, as on Windows. Only the owning thread may
// destroy a window (ERROR_ACCESS_DENIED). Messages still queued for it are dropped.
QVPLATFORM_API BOOL DestroyWindow(HWND hWnd);
QVPLATFORM_API BOOL IsWindow(HWND hWnd);
QVPLATFORM_API HWND GetDesktopWindow();

// Tree. GetParent answers the parent of a child and the owner of a popup, NULL for others, as on Windows.
QVPLATFORM_API HWND GetParent(HWND hWnd);
QVPLATFORM_API HWND SetParent(HWND hWndChild, HWND hWndNewParent);
QVPLATFORM_API HWND GetAncestor(HWND hwnd, UINT gaFlags);
QVPLATFORM_API HWND GetWindow(HWND hWnd, UINT uCmd);
QVPLATFORM_API HWND GetTopWindow(HWND hWnd);
QVPLATFORM_API BOOL IsChild(HWND hWndParent, HWND hWnd);
QVPLATFORM_API BOOL EnumChildWindows(HWND hWndParent, WNDENUMPROC lpEnumFunc, LPARAM lParam);
// EnumWindows / EnumThreadWindows: the top-level windows (of the thread), topmost first.
QVPLATFORM_API BOOL EnumWindows(WNDENUMPROC lpEnumFunc, LPARAM lParam);
QVPLATFORM_API BOOL EnumThreadWindows(DWORD dwThreadId, WNDENUMPROC lpfn, LPARAM lParam);
// FindWindowExW: by class (name or atom) and/or exact window text among the children of a parent (NULL: the
// top-level windows).
QVPLATFORM_API HWND FindWindowExW(HWND hWndParent, HWND hWndChildAfter, LPCWSTR lpszClass, LPCWSTR lpszWindow);
QVPLATFORM_API HWND FindWindowW(LPCWSTR lpClassName, LPCWSTR lpWindowName);
QVPLATFORM_API DWORD GetWindowThreadProcessId(HWND hWnd, LPDWORD lpdwProcessId);

// State. EnableWindow sends WM_ENABLE (and takes the focus off a window it disables, as on Windows); answers
// whether the window was disabled before. ShowWindow sends WM_SHOWWINDOW and the position messages; answers
// whether it was visible before. IsWindowVisible is true when the window and its ancestors are visible.
QVPLATFORM_API BOOL EnableWindow(HWND hWnd, BOOL bEnable);
QVPLATFORM_API BOOL IsWindowEnabled(HWND hWnd);
QVPLATFORM_API BOOL ShowWindow(HWND hWnd, int nCmdShow);
QVPLATFORM_API BOOL IsWindowVisible(HWND hWnd);
QVPLATFORM_API BOOL IsIconic(HWND hWnd);
QVPLATFORM_API BOOL IsZoomed(HWND hWnd);

// Geometry. Rectangles of a child are kept in its parent's client coordinates; screen coordinates put the
// desktop's top-left corner at (0, 0). SetWindowPos sends WM_WINDOWPOSCHANGING, WM_NCCALCSIZE (size changes),
// WM_WINDOWPOSCHANGED; DefWindowProcW turns the latter into WM_MOVE and WM_SIZE, as on Windows.
QVPLATFORM_API BOOL GetWindowRect(HWND hWnd, LPRECT lpRect);
QVPLATFORM_API BOOL GetClientRect(HWND hWnd, LPRECT lpRect);
QVPLATFORM_API BOOL SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int X, int Y, int cx, int cy, UINT uFlags);
QVPLATFORM_API BOOL MoveWindow(HWND hWnd, int X, int Y, int nWidth, int nHeight, BOOL bRepaint);
QVPLATFORM_API BOOL BringWindowToTop(HWND hWnd);
QVPLATFORM_API BOOL ClientToScreen(HWND hWnd, LPPOINT lpPoint);
QVPLATFORM_API BOOL ScreenToClient(HWND hWnd, LPPOINT lpPoint);
// MapWindowPoints: answers the offset as MAKELONG(dx, dy); 0 with the error set for a bad handle.
QVPLATFORM_API int MapWindowPoints(HWND hWndFrom, HWND hWndTo, LPPOINT lpPoints, UINT cPoints);
QVPLATFORM_API BOOL AdjustWindowRectEx(LPRECT lpRect, DWORD dwStyle, BOOL bMenu, DWORD dwExStyle);
QVPLATFORM_API BOOL GetWindowPlacement(HWND hWnd, WINDOWPLACEMENT* lpwndpl);
// WindowFromPoint: the deepest visible, enabled window under a screen point whose WM_NCHITTEST does not answer
// HTTRANSPARENT; ChildWindowFromPoint: the child of a parent under a client point (the parent itself when none).
QVPLATFORM_API HWND WindowFromPoint(POINT Point);
QVPLATFORM_API HWND ChildWindowFromPoint(HWND hWndParent, POINT Point);
#define CWP_ALL 0x0000
#define CWP_SKIPINVISIBLE 0x0001
#define CWP_SKIPDISABLED 0x0002
#define CWP_SKIPTRANSPARENT 0x0004
QVPLATFORM_API HWND ChildWindowFromPointEx(HWND hwnd, POINT pt, UINT flags);

// Rectangles (the helpers of Windows' user library).
QVPLATFORM_API BOOL SetRect(LPRECT lprc, int xLeft, int yTop, int xRight, int yBottom);
QVPLATFORM_API BOOL SetRectEmpty(LPRECT lprc);
QVPLATFORM_API BOOL CopyRect(LPRECT lprcDst, const RECT* lprcSrc);
QVPLATFORM_API BOOL OffsetRect(LPRECT lprc, int dx, int dy);
QVPLATFORM_API BOOL InflateRect(LPRECT lprc, int dx, int dy);
QVPLATFORM_API BOOL IsRectEmpty(const RECT* lprc);
QVPLATFORM_API BOOL PtInRect(const RECT* lprc, POINT pt);
QVPLATFORM_API BOOL IntersectRect(LPRECT lprcDst, const RECT* lprcSrc1, const RECT* lprcSrc2);
QVPLATFORM_API BOOL UnionRect(LPRECT lprcDst, const RECT* lprcSrc1, const RECT* lprcSrc2);
QVPLATFORM_API BOOL EqualRect(const RECT* lprc1, const RECT* lprc2);

// Words. GWLP_WNDPROC replaces the procedure (subclassing) and answers the old one; GWLP_HWNDPARENT sets the
// owner of a top-level window; non-negative indexes address the class's cbWndExtra bytes
// (ERROR_INVALID_INDEX past them). Setting GWL_STYLE or GWL_EXSTYLE sends WM_STYLECHANGING and WM_STYLECHANGED.
QVPLATFORM_API LONG_PTR GetWindowLongPtrW(HWND hWnd, int nIndex);
QVPLATFORM_API LONG_PTR SetWindowLongPtrW(HWND hWnd, int nIndex, LONG_PTR dwNewLong);
QVPLATFORM_API LONG GetWindowLongW(HWND hWnd, int nIndex);
QVPLATFORM_API LONG SetWindowLongW(HWND hWnd, int nIndex, LONG dwNewLong);
QVPLATFORM_API WORD GetWindowWord(HWND hWnd, int nIndex);
QVPLATFORM_API WORD SetWindowWord(HWND hWnd, int nIndex, WORD wNewWord);

// Text, through WM_SETTEXT and WM_GETTEXT / WM_GETTEXTLENGTH of the window's procedure (DefWindowProcW keeps
// text of any length). GetWindowTextW copies at most nMaxCount - 1 characters and terminates.
QVPLATFORM_API BOOL SetWindowTextW(HWND hWnd, LPCWSTR lpString);
QVPLATFORM_API int GetWindowTextW(HWND hWnd, LPWSTR lpString, int nMaxCount);
QVPLATFORM_API int GetWindowTextLengthW(HWND hWnd);
// InternalGetWindowText: the text DefWindowProcW keeps, without sending a message.
QVPLATFORM_API int InternalGetWindowText(HWND hWnd, LPWSTR pString, int cchMaxCount);

// Properties: named handles kept with a window (names compare without case; an atom may stand for a name).
// Windows removes the properties left at WM_NCDESTROY; so does this platform.
QVPLATFORM_API BOOL SetPropW(HWND hWnd, LPCWSTR lpString, HANDLE hData);
QVPLATFORM_API HANDLE GetPropW(HWND hWnd, LPCWSTR lpString);
QVPLATFORM_API HANDLE RemovePropW(HWND hWnd, LPCWSTR lpString);

// Painting as on Windows: a window keeps an update region (what was invalidated, in client coordinates), and
// WM_PAINT is made for a visible invalid window when its thread's queue is otherwise empty. BeginPaint sends
// WM_NCPAINT when the frame is due and WM_ERASEBKGND when an erase was asked, validates the window and hands a
// context that draws into the window's picture, clipped to the update region (win/gdidraw.h); EndPaint
// releases it. Invalidating a window invalidates its children under the area too unless it has
// WS_CLIPCHILDREN. Without the drawing libraries the update region is the whole client area.
typedef struct tagPAINTSTRUCT {
    HDC hdc;
    BOOL fErase;
    RECT rcPaint;
    BOOL fRestore;
    BOOL fIncUpdate;
    BYTE rgbReserved[32];
} PAINTSTRUCT, *PPAINTSTRUCT, *LPPAINTSTRUCT;
QVPLATFORM_API BOOL InvalidateRect(HWND hWnd, const RECT* lpRect, BOOL bErase);
QVPLATFORM_API BOOL ValidateRect(HWND hWnd, const RECT* lpRect);
QVPLATFORM_API BOOL GetUpdateRect(HWND hWnd, LPRECT lpRect, BOOL bErase);
QVPLATFORM_API BOOL UpdateWindow(HWND hWnd);
QVPLATFORM_API BOOL RedrawWindow(HWND hWnd, const RECT* lprcUpdate, void* hrgnUpdate, UINT flags);
QVPLATFORM_API HDC BeginPaint(HWND hWnd, LPPAINTSTRUCT lpPaint);
QVPLATFORM_API BOOL EndPaint(HWND hWnd, const PAINTSTRUCT* lpPaint);
