// The dialog manager: dialogs made from templates in Windows' extended binary form (DLGTEMPLATEEX, below),
// the "#32770" class and its default procedure, modal loops and the dialog keyboard.
#pragma once

#include "win/message.h"
#include "win/types.h"
#include "win/window.h"

#define ERROR_CONTROL_ID_NOT_FOUND 1421L

typedef INT_PTR(CALLBACK* DLGPROC)(HWND, UINT, WPARAM, LPARAM);

// The dialog class, by atom.
#define WC_DIALOG MAKEINTATOM(0x8002)

// Dialog styles.
#define DS_ABSALIGN 0x01L
#define DS_SYSMODAL 0x02L
#define DS_LOCALEDIT 0x20L
#define DS_SETFONT 0x40L
#define DS_MODALFRAME 0x80L
#define DS_NOIDLEMSG 0x100L
#define DS_SETFOREGROUND 0x200L
#define DS_3DLOOK 0x0004L
#define DS_FIXEDSYS 0x0008L
#define DS_NOFAILCREATE 0x0010L
#define DS_CONTROL 0x0400L
#define DS_CENTER 0x0800L
#define DS_CENTERMOUSE 0x1000L
#define DS_CONTEXTHELP 0x2000L
#define DS_SHELLFONT (DS_SETFONT | DS_FIXEDSYS)

// Dialog words: the window extra bytes of "#32770" (GetWindowLongPtrW / SetWindowLongPtrW).
#define DWLP_MSGRESULT 0
#define DWLP_DLGPROC (DWLP_MSGRESULT + (int)sizeof(LRESULT))
#define DWLP_USER (DWLP_DLGPROC + (int)sizeof(DLGPROC))
#define DLGWINDOWEXTRA 48

// Dialog messages.
#define DM_GETDEFID (WM_USER + 0)
#define DM_SETDEFID (WM_USER + 1)
#define DM_REPOSITION (WM_USER + 2)
#define DC_HASDEFID 0x534B
#define WM_NEXTDLGCTL 0x0028

// WM_GETDLGCODE answers.
#define DLGC_WANTARROWS 0x0001
#define DLGC_WANTTAB 0x0002
#define DLGC_WANTALLKEYS 0x0004
#define DLGC_WANTMESSAGE 0x0004
#define DLGC_HASSETSEL 0x0008
#define DLGC_DEFPUSHBUTTON 0x0010
#define DLGC_UNDEFPUSHBUTTON 0x0020
#define DLGC_RADIOBUTTON 0x0040
#define DLGC_WANTCHARS 0x0080
#define DLGC_STATIC 0x0100
#define DLGC_BUTTON 0x2000

// The binary template, extended form. The records are variable-sized and follow one another, each aligned as
// Windows lays them out:
//   WORD dlgVer (1), WORD signature (0xFFFF), DWORD helpID, DWORD exStyle, DWORD style, WORD cDlgItems,
//   short x, y, cx, cy (dialog units);
//   menu, windowClass: each 0x0000 (none), 0xFFFF and a WORD ordinal, or a terminated UTF-16 string;
//   title: a terminated UTF-16 string;
//   with DS_SETFONT or DS_SHELLFONT: WORD pointsize, WORD weight, BYTE italic, BYTE charset, typeface (string);
//   then cDlgItems items, each aligned on a DWORD:
//     DWORD helpID, DWORD exStyle, DWORD style, short x, y, cx, cy, DWORD id;
//     windowClass: 0xFFFF and an ordinal (0x0080 Button, 0x0081 Edit, 0x0082 Static, 0x0083 ListBox,
//       0x0084 ScrollBar, 0x0085 ComboBox) or a string;
//     title: 0xFFFF and a resource ordinal, or a string;
//     WORD extraCount, then that many bytes of creation data, handed to WM_CREATE through lpCreateParams
//       (a pointer to the count word, as on Windows).
// The fixed header, for reading.
#pragma pack(push, 2)
typedef struct {
    WORD dlgVer;
    WORD signature;
    DWORD helpID;
    DWORD exStyle;
    DWORD style;
    WORD cDlgItems;
    short x;
    short y;
    short cx;
    short cy;
} DLGTEMPLATEEX_HEADER;
typedef struct {
    DWORD helpID;
    DWORD exStyle;
    DWORD style;
    short x;
    short y;
    short cx;
    short cy;
    DWORD id;
} DLGITEMTEMPLATEEX_HEADER;
#pragma pack(pop)
static_assert(sizeof(DLGTEMPLATEEX_HEADER) == 26 && sizeof(DLGITEMTEMPLATEEX_HEADER) == 24);
// The classic form's header (dialog templates older than the extended form): only recognised, so that it is
// refused with a clear error.
typedef struct DLGTEMPLATE DLGTEMPLATE;
typedef const void* LPCDLGTEMPLATEW;

// Creating dialogs ------------------------------------------------------------------------------------------
// From a template in memory. The template is read once and checked: a template that breaks the layout above (a
// wrong signature or version, records past the given size where a size is known, an unknown class ordinal,
// more than 65,535 items, a font size of 0 or above 1,638 points) answers -1 / NULL with ERROR_BAD_EXE_FORMAT
// and makes no window. The dialog gets WM_SETFONT (DS_SETFONT: the template's font, mapped through the font
// substitutes; otherwise the system font) and its items, made in order with their ids and styles, get
// WM_SETFONT each; then WM_INITDIALOG, whose TRUE answer gives the focus to the first tab stop. A top-level
// dialog's client area is placed at the template's position in dialog units from its owner's client origin (the
// screen's without an owner or with DS_ABSALIGN); an x of 0x8000 (CW_USEDEFAULT in 16 bits) opens it at the
// default place of a new overlapped window (CreateWindowExW); DS_CENTER centres it in the work area of the monitor
// that holds its owner. DS_CONTROL makes a child page that takes part in its parent's dialog keyboard.
QVPLATFORM_API HWND CreateDialogIndirectParamW(HINSTANCE hInstance, LPCDLGTEMPLATEW lpTemplate, HWND hWndParent,
                                               DLGPROC lpDialogFunc, LPARAM dwInitParam);
// From the module's RT_DIALOG resource (FindResourceW's error when it has none).
QVPLATFORM_API HWND CreateDialogParamW(HINSTANCE hInstance, LPCWSTR lpTemplateName, HWND hWndParent,
                                       DLGPROC lpDialogFunc, LPARAM dwInitParam);
// Modal: disables the owner's top-level window, shows the dialog and runs its own message loop (through
// IsDialogMessageW) until EndDialog; then enables the owner again, destroys the dialog and answers EndDialog's
// result. -1 when the dialog cannot be made. A WM_QUIT taken by the loop ends it and is posted again. On a thread
// where neither the driver (qvplatform/UiDriver.h) nor a script runs, nobody can answer the dialog: at its first
// idle moment it gets WM_COMMAND with IDCANCEL, as from the Escape key, and EndDialog(IDCANCEL) if still open,
// with a line in the debug log.
QVPLATFORM_API INT_PTR DialogBoxIndirectParamW(HINSTANCE hInstance, LPCDLGTEMPLATEW hDialogTemplate, HWND hWndParent,
                                               DLGPROC lpDialogFunc, LPARAM dwInitParam);
QVPLATFORM_API INT_PTR DialogBoxParamW(HINSTANCE hInstance, LPCWSTR lpTemplateName, HWND hWndParent,
                                       DLGPROC lpDialogFunc, LPARAM dwInitParam);
// EndDialog: records the result and hides the dialog; the modal loop returns it after the current message.
// Answers FALSE with ERROR_INVALID_WINDOW_HANDLE for a window that is no dialog.
QVPLATFORM_API BOOL EndDialog(HWND hDlg, INT_PTR nResult);
// DefDlgProcW: the procedure of the "#32770" class. It calls the dialog procedure (DWLP_DLGPROC) first; a
// TRUE answer means handled, and the result is then DWLP_MSGRESULT, except for WM_INITDIALOG, WM_CTLCOLOR*,
// WM_COMPAREITEM, WM_VKEYTOITEM, WM_CHARTOITEM, WM_QUERYDRAGICON and WM_GETDLGCODE answers, which are the
// procedure's own answer, as on Windows.
QVPLATFORM_API LRESULT DefDlgProcW(HWND hDlg, UINT Msg, WPARAM wParam, LPARAM lParam);

// The dialog keyboard --------------------------------------------------------------------------------------
// IsDialogMessageW: Tab and Shift+Tab over WS_TABSTOP items (skipping disabled and hidden ones); the arrow keys
// within a WS_GROUP group (checking a radio button that gets the focus); Enter for the default button
// (DM_GETDEFID, else IDOK) as WM_COMMAND; Esc as WM_COMMAND IDCANCEL; a mnemonic letter (with Alt, or alone
// when the focus does not want characters) clicks its button or focuses the item after its label. A control
// takes the keys it asks for through WM_GETDLGCODE. Answers TRUE when the message was for the dialog (and is
// then handled).
QVPLATFORM_API BOOL IsDialogMessageW(HWND hDlg, LPMSG lpMsg);
QVPLATFORM_API HWND GetNextDlgTabItem(HWND hDlg, HWND hCtl, BOOL bPrevious);
QVPLATFORM_API HWND GetNextDlgGroupItem(HWND hDlg, HWND hCtl, BOOL bPrevious);

// Items -----------------------------------------------------------------------------------------------------
QVPLATFORM_API HWND GetDlgItem(HWND hDlg, int nIDDlgItem);
QVPLATFORM_API int GetDlgCtrlID(HWND hWnd);
QVPLATFORM_API LRESULT SendDlgItemMessageW(HWND hDlg, int nIDDlgItem, UINT Msg, WPARAM wParam, LPARAM lParam);
QVPLATFORM_API BOOL SetDlgItemTextW(HWND hDlg, int nIDDlgItem, LPCWSTR lpString);
QVPLATFORM_API UINT GetDlgItemTextW(HWND hDlg, int nIDDlgItem, LPWSTR lpString, int cchMax);
QVPLATFORM_API BOOL SetDlgItemInt(HWND hDlg, int nIDDlgItem, UINT uValue, BOOL bSigned);
// GetDlgItemInt: the item's text as a number (leading and trailing blanks allowed); *lpTranslated FALSE for no
// number or one outside the range of the type.
QVPLATFORM_API UINT GetDlgItemInt(HWND hDlg, int nIDDlgItem, BOOL* lpTranslated, BOOL bSigned);

// Units -----------------------------------------------------------------------------------------------------
// MapDialogRect: dialog units to pixels by the dialog's font: x * cxChar / 4, y * cyChar / 8, rounded as
// MulDiv does. GetDialogBaseUnits: MAKELONG(cxChar, cyChar) of the system font.
QVPLATFORM_API BOOL MapDialogRect(HWND hDlg, LPRECT lpRect);
QVPLATFORM_API LONG GetDialogBaseUnits();
