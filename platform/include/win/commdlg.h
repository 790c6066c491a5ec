// The common dialogs: open and save file, font and colour, with their records (64-bit layouts), flags, control ids
// and the extended error of the last call.
//
// They are real modal "#32770" windows of the window system, made of its standard controls. While a driver
// (qvplatform/UiDriver.h) lives on the thread, a user answers them; without one nobody can, and each of them is
// answered as cancelled at once (FALSE, CommDlgExtendedError 0) with a debug-log line.
#pragma once

#include <cstddef>

#include "win/message.h"
#include "win/types.h"

// CommDlgExtendedError -------------------------------------------------------------------------------------------
#define CDERR_DIALOGFAILURE 0xFFFF
#define CDERR_GENERALCODES 0x0000
#define CDERR_STRUCTSIZE 0x0001
#define CDERR_INITIALIZATION 0x0002
#define CDERR_NOTEMPLATE 0x0003
#define CDERR_NOHINSTANCE 0x0004
#define CDERR_LOADSTRFAILURE 0x0005
#define CDERR_FINDRESFAILURE 0x0006
#define CDERR_LOADRESFAILURE 0x0007
#define CDERR_LOCKRESFAILURE 0x0008
#define CDERR_MEMALLOCFAILURE 0x0009
#define CDERR_MEMLOCKFAILURE 0x000A
#define CDERR_NOHOOK 0x000B
#define CDERR_REGISTERMSGFAIL 0x000C
#define CFERR_NOFONTS 0x2001
#define CFERR_MAXLESSTHANMIN 0x2002
#define FNERR_SUBCLASSFAILURE 0x3001
#define FNERR_INVALIDFILENAME 0x3002
#define FNERR_BUFFERTOOSMALL 0x3003
#define CCERR_CHOOSECOLORCODES 0x5000

// Windows: the error of the calling thread's last common-dialog call; 0 after success or a cancel. As Windows.
QVPLATFORM_API DWORD CommDlgExtendedError();

// Control ids of the dialogs' windows (Windows' numbers) ------------------------------------------------------------
#define chx1 0x0410
#define chx2 0x0411
#define pshHelp 0x040E
#define psh15 0x040E
#define stc1 0x0440
#define stc2 0x0441
#define stc3 0x0442
#define stc4 0x0443
#define stc5 0x0444
#define lst1 0x0460
#define lst2 0x0461
#define cmb1 0x0470
#define cmb2 0x0471
#define cmb3 0x0472
#define cmb4 0x0473
#define edt1 0x0480
#define edt2 0x0481
#define grp1 0x0430
#define COLOR_BOX1 0x02D0
#define COLOR_CUSTOM1 0x02D1
#define COLOR_RED 0x02C2
#define COLOR_GREEN 0x02C3
#define COLOR_BLUE 0x02C4
#define COLOR_ADD 0x02C8
#define COLOR_MIX 0x02CF

// Open and save -------------------------------------------------------------------------------------------------
typedef UINT_PTR(CALLBACK* LPOFNHOOKPROC)(HWND, UINT, WPARAM, LPARAM);

typedef struct tagOFNW {
    DWORD lStructSize;
    HWND hwndOwner;
    HINSTANCE hInstance;
    LPCWSTR lpstrFilter;
    LPWSTR lpstrCustomFilter;
    DWORD nMaxCustFilter;
    DWORD nFilterIndex;
    LPWSTR lpstrFile;
    DWORD nMaxFile;
    LPWSTR lpstrFileTitle;
    DWORD nMaxFileTitle;
    LPCWSTR lpstrInitialDir;
    LPCWSTR lpstrTitle;
    DWORD Flags;
    WORD nFileOffset;
    WORD nFileExtension;
    LPCWSTR lpstrDefExt;
    LPARAM lCustData;
    LPOFNHOOKPROC lpfnHook;
    LPCWSTR lpTemplateName;
    void* pvReserved;
    DWORD dwReserved;
    DWORD FlagsEx;
} OPENFILENAMEW, *LPOPENFILENAMEW;
static_assert(sizeof(OPENFILENAMEW) == 152);
static_assert(offsetof(OPENFILENAMEW, Flags) == 96);
static_assert(offsetof(OPENFILENAMEW, lpTemplateName) == 128);
// The record without its last three fields, which Windows accepts too.
#define OPENFILENAME_SIZE_VERSION_400W offsetof(OPENFILENAMEW, pvReserved)

#define OFN_READONLY 0x00000001
#define OFN_OVERWRITEPROMPT 0x00000002
#define OFN_HIDEREADONLY 0x00000004
#define OFN_NOCHANGEDIR 0x00000008
#define OFN_SHOWHELP 0x00000010
#define OFN_ENABLEHOOK 0x00000020
#define OFN_ENABLETEMPLATE 0x00000040
#define OFN_ENABLETEMPLATEHANDLE 0x00000080
#define OFN_NOVALIDATE 0x00000100
#define OFN_ALLOWMULTISELECT 0x00000200
#define OFN_EXTENSIONDIFFERENT 0x00000400
#define OFN_PATHMUSTEXIST 0x00000800
#define OFN_FILEMUSTEXIST 0x00001000
#define OFN_CREATEPROMPT 0x00002000
#define OFN_SHAREAWARE 0x00004000
#define OFN_NOREADONLYRETURN 0x00008000
#define OFN_NOTESTFILECREATE 0x00010000
#define OFN_NONETWORKBUTTON 0x00020000
#define OFN_NOLONGNAMES 0x00040000
#define OFN_EXPLORER 0x00080000
#define OFN_NODEREFERENCELINKS 0x00100000
#define OFN_LONGNAMES 0x00200000
#define OFN_ENABLEINCLUDENOTIFY 0x00400000
#define OFN_ENABLESIZING 0x00800000
#define OFN_DONTADDTORECENT 0x02000000
#define OFN_FORCESHOWHIDDEN 0x10000000

// The notifications an explorer-style hook gets (WM_NOTIFY with an OFNOTIFYW), and the messages it may send its
// parent, the file dialog.
typedef struct _OFNOTIFYW {
    NMHDR hdr;
    LPOPENFILENAMEW lpOFN;
    LPWSTR pszFile;
} OFNOTIFYW, *LPOFNOTIFYW;
static_assert(sizeof(OFNOTIFYW) == 40);

#define CDN_FIRST (0U - 601U)
#define CDN_INITDONE (CDN_FIRST - 0x0000)
#define CDN_SELCHANGE (CDN_FIRST - 0x0001)
#define CDN_FOLDERCHANGE (CDN_FIRST - 0x0002)
#define CDN_HELP (CDN_FIRST - 0x0004)
#define CDN_FILEOK (CDN_FIRST - 0x0005)
#define CDN_TYPECHANGE (CDN_FIRST - 0x0006)

#define CDM_FIRST (WM_USER + 100)
#define CDM_GETSPEC (CDM_FIRST + 0x0000)
#define CDM_GETFILEPATH (CDM_FIRST + 0x0001)
#define CDM_GETFOLDERPATH (CDM_FIRST + 0x0002)
#define CDM_SETCONTROLTEXT (CDM_FIRST + 0x0004)
#define CDM_HIDECONTROL (CDM_FIRST + 0x0005)
#define CDM_SETDEFEXT (CDM_FIRST + 0x0006)

// Windows: the open and save dialogs. The dialog lists the folders and files of one folder through FindFirstFileW,
// so it reaches only the root's drives and the host folders the host imported (a drive list offers both); the
// typed name is taken against the folder shown (a pattern such as "*.icc" filters the list instead, and a folder
// is opened). What is kept from the record: the filter pairs and nFilterIndex, the initial name in lpstrFile (its
// folder, when it has one, is the first shown; a pattern filters), lpstrInitialDir, lpstrTitle, lpstrDefExt (at
// most three characters appended to a name without an extension), and the flags OFN_READONLY, OFN_HIDEREADONLY,
// OFN_SHOWHELP, OFN_ENABLEHOOK (with OFN_EXPLORER a child dialog inside, from lpTemplateName under
// OFN_ENABLETEMPLATE or the template in hInstance under OFN_ENABLETEMPLATEHANDLE, that gets WM_INITDIALOG with the
// record, the CDN_ notifications (a non-zero answer to CDN_FILEOK keeps the dialog open) and answers to the CDM_
// messages it sends; without OFN_EXPLORER the hook sees the dialog's messages first), OFN_FILEMUSTEXIST,
// OFN_PATHMUSTEXIST, OFN_CREATEPROMPT, OFN_OVERWRITEPROMPT and OFN_NOREADONLYRETURN (each with its message box;
// the dialog stays open after it), OFN_NOVALIDATE (no check of the name's characters), OFN_FORCESHOWHIDDEN. On
// OK: the full path in lpstrFile, nFileOffset, nFileExtension, the name in lpstrFileTitle (cut to its size),
// nFilterIndex, OFN_READONLY and OFN_EXTENSIONDIFFERENT. FALSE with CDERR_STRUCTSIZE (and ERROR_INVALID_PARAMETER)
// for a record size other than 152 or 136, before any other field is read; CDERR_INITIALIZATION for no file
// buffer, CDERR_NOHOOK for a hook asked for and not given; FNERR_BUFFERTOOSMALL when the path does not fit
// nMaxFile (its size in characters, the terminator included, is put in the buffer's first two characters as a
// 32-bit number, as far as the buffer has them; nothing longer is written). Differs: one file is chosen even with
// OFN_ALLOWMULTISELECT; no custom filter; the process's current directory never changes; a template replacing the
// whole dialog (OFN_ENABLETEMPLATE without OFN_EXPLORER) is refused with CDERR_NOTEMPLATE and a debug-log line.
QVPLATFORM_API BOOL GetOpenFileNameW(LPOPENFILENAMEW lpofn);
QVPLATFORM_API BOOL GetSaveFileNameW(LPOPENFILENAMEW lpofn);

// Fonts ---------------------------------------------------------------------------------------------------------
typedef UINT_PTR(CALLBACK* LPCFHOOKPROC)(HWND, UINT, WPARAM, LPARAM);

typedef struct tagCHOOSEFONTW {
    DWORD lStructSize;
    HWND hwndOwner;
    HDC hDC;
    LPLOGFONTW lpLogFont;
    INT iPointSize;
    DWORD Flags;
    COLORREF rgbColors;
    LPARAM lCustData;
    LPCFHOOKPROC lpfnHook;
    LPCWSTR lpTemplateName;
    HINSTANCE hInstance;
    LPWSTR lpszStyle;
    WORD nFontType;
    WORD ___MISSING_ALIGNMENT__;
    INT nSizeMin;
    INT nSizeMax;
} CHOOSEFONTW, *LPCHOOSEFONTW;
static_assert(sizeof(CHOOSEFONTW) == 104);
static_assert(offsetof(CHOOSEFONTW, nFontType) == 88);

#define CF_SCREENFONTS 0x00000001
#define CF_PRINTERFONTS 0x00000002
#define CF_BOTH (CF_SCREENFONTS | CF_PRINTERFONTS)
#define CF_SHOWHELP 0x00000004
#define CF_ENABLEHOOK 0x00000008
#define CF_ENABLETEMPLATE 0x00000010
#define CF_ENABLETEMPLATEHANDLE 0x00000020
#define CF_INITTOLOGFONTSTRUCT 0x00000040
#define CF_USESTYLE 0x00000080
#define CF_EFFECTS 0x00000100
#define CF_APPLY 0x00000200
#define CF_ANSIONLY 0x00000400
#define CF_SCRIPTSONLY CF_ANSIONLY
#define CF_NOVECTORFONTS 0x00000800
#define CF_NOSIMULATIONS 0x00001000
#define CF_LIMITSIZE 0x00002000
#define CF_FIXEDPITCHONLY 0x00004000
#define CF_WYSIWYG 0x00008000
#define CF_FORCEFONTEXIST 0x00010000
#define CF_SCALABLEONLY 0x00020000
#define CF_TTONLY 0x00040000
#define CF_NOFACESEL 0x00080000
#define CF_NOSTYLESEL 0x00100000
#define CF_NOSIZESEL 0x00200000

#define BOLD_FONTTYPE 0x0100
#define ITALIC_FONTTYPE 0x0200
#define REGULAR_FONTTYPE 0x0400
#define SCREEN_FONTTYPE 0x2000
#define PRINTER_FONTTYPE 0x4000
#define SIMULATED_FONTTYPE 0x8000

// Windows: the font dialog. Faces come from EnumFontFamiliesW on the screen, and under CF_PRINTERFONTS also on
// hDC when it is given (TrueType faces alone under CF_TTONLY, scalable ones under CF_SCALABLEONLY, fixed-pitch ones
// under CF_FIXEDPITCHONLY), the styles Regular, Italic, Bold and Bold Italic, point
// sizes from 8 to 72 (within nSizeMin to nSizeMax under CF_LIMITSIZE; a typed size outside them gets a message
// box and the dialog stays open), and under CF_EFFECTS underline, strikeout and a colour of the sixteen basic
// ones. CF_INITTOLOGFONTSTRUCT starts from *lpLogFont. On OK: *lpLogFont (lfHeight negative, in pixels of the
// screen's LOGPIXELSY), iPointSize in tenths, nFontType, rgbColors under CF_EFFECTS, and lpszStyle under
// CF_USESTYLE. CF_ENABLEHOOK: the hook sees the dialog's messages first, WM_INITDIALOG with the record. FALSE
// with CDERR_STRUCTSIZE for a size other than 104, CDERR_INITIALIZATION without lpLogFont, CFERR_MAXLESSTHANMIN
// for limits the wrong way round, CFERR_NOFONTS when no face qualifies. Differs: without hDC the screen's faces
// stand in for the printer's; there is no sample text; templates are refused with CDERR_NOTEMPLATE.
QVPLATFORM_API BOOL ChooseFontW(LPCHOOSEFONTW lpcf);

// Colours -------------------------------------------------------------------------------------------------------
typedef UINT_PTR(CALLBACK* LPCCHOOKPROC)(HWND, UINT, WPARAM, LPARAM);

typedef struct tagCHOOSECOLORW {
    DWORD lStructSize;
    HWND hwndOwner;
    HWND hInstance;
    COLORREF rgbResult;
    COLORREF* lpCustColors;
    DWORD Flags;
    LPARAM lCustData;
    LPCCHOOKPROC lpfnHook;
    LPCWSTR lpTemplateName;
} CHOOSECOLORW, *LPCHOOSECOLORW;
static_assert(sizeof(CHOOSECOLORW) == 72);

#define CC_RGBINIT 0x00000001
#define CC_FULLOPEN 0x00000002
#define CC_PREVENTFULLOPEN 0x00000004
#define CC_SHOWHELP 0x00000008
#define CC_ENABLEHOOK 0x00000010
#define CC_ENABLETEMPLATE 0x00000020
#define CC_ENABLETEMPLATEHANDLE 0x00000040
#define CC_SOLIDCOLOR 0x00000080
#define CC_ANYCOLOR 0x00000100

// Windows: the colour dialog: 48 basic colours (a list box, each row "R, G, B"), the 16 custom colours of
// lpCustColors, and, once opened fully ("Define Custom Colors >>", disabled under CC_PREVENTFULLOPEN; CC_FULLOPEN
// opens it at once), edits for red, green and blue (0 to 255) and "Add to Custom Colors", which puts the colour
// into the selected custom slot. CC_RGBINIT starts from rgbResult (else black). On OK: rgbResult, and the custom
// colours written back. CC_ENABLEHOOK as for the font dialog. FALSE with CDERR_STRUCTSIZE for a size other than
// 72, CDERR_INITIALIZATION without lpCustColors. Differs: templates are refused with CDERR_NOTEMPLATE; there is no
// hue and saturation field.
QVPLATFORM_API BOOL ChooseColorW(LPCHOOSECOLORW lpcc);
