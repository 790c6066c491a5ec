// Message boxes and message texts. The boxes are headless: an answer provider decides each answer
// (qvplatform/MessageBoxes.h) and every box shown is recorded.
#pragma once

#include <cstdarg>

#include "win/types.h"
#include "win/error.h"

#define MB_OK 0x00000000L
#define MB_OKCANCEL 0x00000001L
#define MB_ABORTRETRYIGNORE 0x00000002L
#define MB_YESNOCANCEL 0x00000003L
#define MB_YESNO 0x00000004L
#define MB_RETRYCANCEL 0x00000005L
#define MB_CANCELTRYCONTINUE 0x00000006L
#define MB_TYPEMASK 0x0000000FL
#define MB_ICONHAND 0x00000010L
#define MB_ICONQUESTION 0x00000020L
#define MB_ICONEXCLAMATION 0x00000030L
#define MB_ICONASTERISK 0x00000040L
#define MB_ICONERROR MB_ICONHAND
#define MB_ICONSTOP MB_ICONHAND
#define MB_ICONWARNING MB_ICONEXCLAMATION
#define MB_ICONINFORMATION MB_ICONASTERISK
#define MB_ICONMASK 0x000000F0L
#define MB_DEFBUTTON1 0x00000000L
#define MB_DEFBUTTON2 0x00000100L
#define MB_DEFBUTTON3 0x00000200L
#define MB_DEFBUTTON4 0x00000300L
#define MB_DEFMASK 0x00000F00L
#define MB_APPLMODAL 0x00000000L
#define MB_SYSTEMMODAL 0x00001000L
#define MB_TASKMODAL 0x00002000L
#define MB_HELP 0x00004000L
#define MB_SETFOREGROUND 0x00010000L
#define MB_DEFAULT_DESKTOP_ONLY 0x00020000L
#define MB_TOPMOST 0x00040000L
#define MB_RIGHT 0x00080000L
#define MB_RTLREADING 0x00100000L
#define MB_SERVICE_NOTIFICATION 0x00200000L

#define IDOK 1
#define IDCANCEL 2
#define IDABORT 3
#define IDRETRY 4
#define IDIGNORE 5
#define IDYES 6
#define IDNO 7
#define IDCLOSE 8
#define IDHELP 9
#define IDTRYAGAIN 10
#define IDCONTINUE 11

#define ERROR_INVALID_MSGBOX_STYLE 1438L

// MessageBoxW: the answer provider picks one of the style's buttons; a null caption is "Error" as on
// Windows. While windows are driven (qvplatform/UiDriver.h), the box is instead a real modal "#32770" window
// owned by hWnd (MB_APPLMODAL: the active window when hWnd is null), whose text and buttons the driver reads and
// presses; Esc answers IDCANCEL, or IDOK on a box with OK alone. Either way the box is recorded with its answer. A
// style with an unknown button set fails with ERROR_INVALID_MSGBOX_STYLE.
QVPLATFORM_API int MessageBoxW(HWND hWnd, LPCWSTR lpText, LPCWSTR lpCaption, UINT uType);
// MessageBoxA: the texts are converted from the ANSI code page.
QVPLATFORM_API int MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType);
// SHMessageBoxCheckW: when the current user's registry holds the value pszRegVal under
// "Software\Microsoft\Windows\CurrentVersion\Explorer\DontShowMeThisDialogAgain", answers iDefault and
// shows nothing; otherwise shows a box with a "do not show again" check box, and when the answer
// ticks it, stores that value (REG_SZ "no"). Answers the button, or -1 when the box cannot be shown.
QVPLATFORM_API int SHMessageBoxCheckW(HWND hwnd, LPCWSTR pszText, LPCWSTR pszCaption, UINT uType, int iDefault,
                                      LPCWSTR pszRegVal);

#define FORMAT_MESSAGE_ALLOCATE_BUFFER 0x00000100
#define FORMAT_MESSAGE_IGNORE_INSERTS 0x00000200
#define FORMAT_MESSAGE_FROM_STRING 0x00000400
#define FORMAT_MESSAGE_FROM_HMODULE 0x00000800
#define FORMAT_MESSAGE_FROM_SYSTEM 0x00001000
#define FORMAT_MESSAGE_ARGUMENT_ARRAY 0x00002000
#define FORMAT_MESSAGE_MAX_WIDTH_MASK 0x000000FF

// FormatMessageW: FROM_STRING, or FROM_SYSTEM for the error codes the platform knows a text for
// (ERROR_MR_MID_NOT_FOUND otherwise; modules hold no message tables here). Inserts %1 … %99 with
// an optional printf form "!s!", "!S!", "!d!", "!u!", "!x!", "!X!", "!c!", "!ld!" … (width and
// precision allowed, '*' not), and the escapes %0 %% %n %r %t %b %. %!. With ARGUMENT_ARRAY,
// Arguments points to an array of DWORD_PTR values, one per insert (cast to va_list* as on Windows);
// without it, to a va_list. ALLOCATE_BUFFER stores a LocalAlloc'd text in *(LPWSTR*)lpBuffer, which
// the caller frees with LocalFree. Line width 0 keeps the source's line breaks and
// FORMAT_MESSAGE_MAX_WIDTH_MASK turns them into blanks; other widths (wrapping) are not offered
// (ERROR_INVALID_PARAMETER).
QVPLATFORM_API DWORD FormatMessageW(DWORD dwFlags, LPCVOID lpSource, DWORD dwMessageId, DWORD dwLanguageId,
                                    LPWSTR lpBuffer, DWORD nSize, va_list* Arguments);
