// Menus: popup menus made and filled in code, and TrackPopupMenu's modal loop over a real "#32768" window.
// A menu handle is counted by the leak check (qvp::HandleKind::Menu) until DestroyMenu; destroying a menu
// destroys its submenus. Nothing is drawn here; owner-drawn items are still measured and asked to draw.
// A menu holds at most 65,535 items, the most its 16-bit command ids tell apart (more fail with
// ERROR_NOT_ENOUGH_MEMORY).
#pragma once

#include "win/controls.h"
#include "win/message.h"
#include "win/window.h"

#define MF_INSERT 0x00000000L
#define MF_CHANGE 0x00000080L
#define MF_APPEND 0x00000100L
#define MF_DELETE 0x00000200L
#define MF_REMOVE 0x00001000L
#define MF_BYCOMMAND 0x00000000L
#define MF_BYPOSITION 0x00000400L
#define MF_SEPARATOR 0x00000800L
#define MF_ENABLED 0x00000000L
#define MF_GRAYED 0x00000001L
#define MF_DISABLED 0x00000002L
#define MF_UNCHECKED 0x00000000L
#define MF_CHECKED 0x00000008L
#define MF_USECHECKBITMAPS 0x00000200L
#define MF_STRING 0x00000000L
#define MF_BITMAP 0x00000004L
#define MF_OWNERDRAW 0x00000100L
#define MF_POPUP 0x00000010L
#define MF_MENUBARBREAK 0x00000020L
#define MF_MENUBREAK 0x00000040L
#define MF_UNHILITE 0x00000000L
#define MF_HILITE 0x00000080L
#define MF_DEFAULT 0x00001000L
#define MF_RIGHTJUSTIFY 0x00004000L
#define MF_MOUSESELECT 0x00008000L

#define MFT_STRING MF_STRING
#define MFT_BITMAP MF_BITMAP
#define MFT_MENUBARBREAK MF_MENUBARBREAK
#define MFT_MENUBREAK MF_MENUBREAK
#define MFT_OWNERDRAW MF_OWNERDRAW
#define MFT_RADIOCHECK 0x00000200L
#define MFT_SEPARATOR MF_SEPARATOR
#define MFT_RIGHTORDER 0x00002000L
#define MFT_RIGHTJUSTIFY MF_RIGHTJUSTIFY

#define MFS_GRAYED 0x00000003L
#define MFS_DISABLED MFS_GRAYED
#define MFS_CHECKED MF_CHECKED
#define MFS_HILITE MF_HILITE
#define MFS_ENABLED MF_ENABLED
#define MFS_UNCHECKED MF_UNCHECKED
#define MFS_UNHILITE MF_UNHILITE
#define MFS_DEFAULT MF_DEFAULT

#define MIIM_STATE 0x00000001
#define MIIM_ID 0x00000002
#define MIIM_SUBMENU 0x00000004
#define MIIM_CHECKMARKS 0x00000008
#define MIIM_TYPE 0x00000010
#define MIIM_DATA 0x00000020
#define MIIM_STRING 0x00000040
#define MIIM_BITMAP 0x00000080
#define MIIM_FTYPE 0x00000100

#define TPM_LEFTBUTTON 0x0000L
#define TPM_RIGHTBUTTON 0x0002L
#define TPM_LEFTALIGN 0x0000L
#define TPM_CENTERALIGN 0x0004L
#define TPM_RIGHTALIGN 0x0008L
#define TPM_TOPALIGN 0x0000L
#define TPM_VCENTERALIGN 0x0010L
#define TPM_BOTTOMALIGN 0x0020L
#define TPM_HORIZONTAL 0x0000L
#define TPM_VERTICAL 0x0040L
#define TPM_NONOTIFY 0x0080L
#define TPM_RETURNCMD 0x0100L
#define TPM_RECURSE 0x0001L
#define TPM_NOANIMATION 0x4000L

// WM_MENUSELECT's flags that close the menu (the high word 0xFFFF and a null menu).
#define MENU_CLOSED_FLAGS 0xFFFF

typedef struct tagMENUITEMINFOW {
    UINT cbSize;
    UINT fMask;
    UINT fType;
    UINT fState;
    UINT wID;
    HMENU hSubMenu;
    HBITMAP hbmpChecked;
    HBITMAP hbmpUnchecked;
    ULONG_PTR dwItemData;
    LPWSTR dwTypeData;
    UINT cch;
    HBITMAP hbmpItem;
} MENUITEMINFOW, *LPMENUITEMINFOW;
typedef const MENUITEMINFOW* LPCMENUITEMINFOW;
static_assert(sizeof(MENUITEMINFOW) == 80);

typedef struct tagTPMPARAMS {
    UINT cbSize;
    RECT rcExclude;
} TPMPARAMS, *LPTPMPARAMS;
static_assert(sizeof(TPMPARAMS) == 20);

QVPLATFORM_API HMENU CreateMenu();
QVPLATFORM_API HMENU CreatePopupMenu();
// DestroyMenu: the menu and its submenus; FALSE with ERROR_INVALID_MENU_HANDLE for a handle that is not a menu.
QVPLATFORM_API BOOL DestroyMenu(HMENU hMenu);
QVPLATFORM_API BOOL IsMenu(HMENU hMenu);
// AppendMenuW / InsertMenuW: MF_STRING, MF_SEPARATOR, MF_OWNERDRAW (lpNewItem is then the item data) and
// MF_POPUP (uIDNewItem is the submenu), with MF_CHECKED, MF_GRAYED and MF_DISABLED.
QVPLATFORM_API BOOL AppendMenuW(HMENU hMenu, UINT uFlags, UINT_PTR uIDNewItem, LPCWSTR lpNewItem);
QVPLATFORM_API BOOL InsertMenuW(HMENU hMenu, UINT uPosition, UINT uFlags, UINT_PTR uIDNewItem, LPCWSTR lpNewItem);
QVPLATFORM_API BOOL ModifyMenuW(HMENU hMnu, UINT uPosition, UINT uFlags, UINT_PTR uIDNewItem, LPCWSTR lpNewItem);
// InsertMenuItemW / GetMenuItemInfoW / SetMenuItemInfoW: the record's cbSize must be 80 (or Windows' older 72,
// without hbmpItem); another size fails with ERROR_INVALID_PARAMETER before any field is read.
QVPLATFORM_API BOOL InsertMenuItemW(HMENU hmenu, UINT item, BOOL fByPosition, LPCMENUITEMINFOW lpmi);
QVPLATFORM_API BOOL GetMenuItemInfoW(HMENU hmenu, UINT item, BOOL fByPosition, LPMENUITEMINFOW lpmii);
QVPLATFORM_API BOOL SetMenuItemInfoW(HMENU hmenu, UINT item, BOOL fByPositon, LPCMENUITEMINFOW lpmii);
QVPLATFORM_API BOOL DeleteMenu(HMENU hMenu, UINT uPosition, UINT uFlags);
QVPLATFORM_API BOOL RemoveMenu(HMENU hMenu, UINT uPosition, UINT uFlags);
QVPLATFORM_API int GetMenuItemCount(HMENU hMenu);
QVPLATFORM_API UINT GetMenuItemID(HMENU hMenu, int nPos);
QVPLATFORM_API HMENU GetSubMenu(HMENU hMenu, int nPos);
QVPLATFORM_API UINT GetMenuState(HMENU hMenu, UINT uId, UINT uFlags);
QVPLATFORM_API int GetMenuStringW(HMENU hMenu, UINT uIDItem, LPWSTR lpString, int cchMax, UINT flags);
// CheckMenuItem / EnableMenuItem: the previous state (MF_CHECKED / MF_GRAYED | MF_DISABLED bits), -1 when there
// is no such item.
QVPLATFORM_API DWORD CheckMenuItem(HMENU hMenu, UINT uIDCheckItem, UINT uCheck);
QVPLATFORM_API BOOL EnableMenuItem(HMENU hMenu, UINT uIDEnableItem, UINT uEnable);
QVPLATFORM_API BOOL CheckMenuRadioItem(HMENU hmenu, UINT first, UINT last, UINT check, UINT flags);

// TrackPopupMenuEx: shows the menu as a "#32768" popup at the point (TPM_*ALIGN) and runs a modal loop on the
// owner's thread until an item is chosen (a click, or Enter on the highlighted item) or the menu is dismissed
// (Esc, a click outside it). Before it shows, the owner gets WM_ENTERMENULOOP, WM_INITMENUPOPUP and, for
// owner-drawn items, WM_MEASUREITEM (each item once, before its first WM_DRAWITEM); a submenu opened gets its own
// WM_INITMENUPOPUP. WM_MENUSELECT follows the highlight; at the end WM_MENUSELECT with 0xFFFF and a null menu,
// WM_EXITMENULOOP, and, without TPM_RETURNCMD, WM_COMMAND of the chosen id (posted). Answers the chosen id with
// TPM_RETURNCMD (0 when none), else TRUE / FALSE. A grayed or disabled item, a separator and an item opening a
// submenu cannot be chosen. The owner must be a live window of the calling thread (ERROR_INVALID_WINDOW_HANDLE);
// lptpm, when given, must have cbSize 20 (ERROR_INVALID_PARAMETER).
QVPLATFORM_API BOOL TrackPopupMenuEx(HMENU hMenu, UINT uFlags, int x, int y, HWND hwnd, LPTPMPARAMS lptpm);
QVPLATFORM_API BOOL TrackPopupMenu(HMENU hMenu, UINT uFlags, int x, int y, int nReserved, HWND hWnd,
                                   const RECT* prcRect);
// EndMenu: dismisses the menu the calling thread shows.
QVPLATFORM_API BOOL EndMenu();
