// Font enumeration of the screen (EnumFontFamiliesW) and its records.
#pragma once

#include "win/types.h"

// Font enumeration -------------------------------------------------------------------------------------------
// The screen's fonts are the fonts fontconfig knows on the host (unless the platform setting
// "screen.systemfonts" is "0") together with the font files in the root's "C:\Windows\Fonts" folder, which
// are the whole list when the setting is "0" (so tests know exactly what the screen offers).

#define RASTER_FONTTYPE 0x0001
#define DEVICE_FONTTYPE 0x0002
#define TRUETYPE_FONTTYPE 0x0004

#define NTM_ITALIC 0x00000001
#define NTM_BOLD 0x00000020
#define NTM_REGULAR 0x00000040
#define NTM_PS_OPENTYPE 0x00020000
#define NTM_TT_OPENTYPE 0x00040000

#define LF_FULLFACESIZE 64

#ifndef DEFAULT_CHARSET
#define DEFAULT_CHARSET 1
#endif
#ifndef FIXED_PITCH
#define FIXED_PITCH 1
#define VARIABLE_PITCH 2
#endif
#define DEFAULT_PITCH 0
// Font families: the high nibble of a pitch-and-family byte.
#define FF_DONTCARE 0x00
#define FF_ROMAN 0x10
#define FF_SWISS 0x20
#define FF_MODERN 0x30
#define FF_SCRIPT 0x40
#define FF_DECORATIVE 0x50

typedef struct tagTEXTMETRICW {
    LONG tmHeight;
    LONG tmAscent;
    LONG tmDescent;
    LONG tmInternalLeading;
    LONG tmExternalLeading;
    LONG tmAveCharWidth;
    LONG tmMaxCharWidth;
    LONG tmWeight;
    LONG tmOverhang;
    LONG tmDigitizedAspectX;
    LONG tmDigitizedAspectY;
    WCHAR tmFirstChar;
    WCHAR tmLastChar;
    WCHAR tmDefaultChar;
    WCHAR tmBreakChar;
    BYTE tmItalic;
    BYTE tmUnderlined;
    BYTE tmStruckOut;
    BYTE tmPitchAndFamily;
    BYTE tmCharSet;
} TEXTMETRICW, *PTEXTMETRICW, *LPTEXTMETRICW;
static_assert(sizeof(TEXTMETRICW) == 60);

typedef struct tagNEWTEXTMETRICW {
    LONG tmHeight;
    LONG tmAscent;
    LONG tmDescent;
    LONG tmInternalLeading;
    LONG tmExternalLeading;
    LONG tmAveCharWidth;
    LONG tmMaxCharWidth;
    LONG tmWeight;
    LONG tmOverhang;
    LONG tmDigitizedAspectX;
    LONG tmDigitizedAspectY;
    WCHAR tmFirstChar;
    WCHAR tmLastChar;
    WCHAR tmDefaultChar;
    WCHAR tmBreakChar;
    BYTE tmItalic;
    BYTE tmUnderlined;
    BYTE tmStruckOut;
    BYTE tmPitchAndFamily;
    BYTE tmCharSet;
    DWORD ntmFlags;
    UINT ntmSizeEM;
    UINT ntmCellHeight;
    UINT ntmAvgWidth;
} NEWTEXTMETRICW, *PNEWTEXTMETRICW, *LPNEWTEXTMETRICW;
static_assert(sizeof(NEWTEXTMETRICW) == 76);

typedef struct tagENUMLOGFONTW {
    LOGFONTW elfLogFont;
    WCHAR elfFullName[LF_FULLFACESIZE];
    WCHAR elfStyle[LF_FACESIZE];
} ENUMLOGFONTW, *LPENUMLOGFONTW;
static_assert(sizeof(ENUMLOGFONTW) == 284);

// The callback gets an ENUMLOGFONTW and a NEWTEXTMETRICW for TrueType and OpenType faces, as on Windows.
typedef int(CALLBACK* FONTENUMPROCW)(const LOGFONTW* lpelf, const TEXTMETRICW* lpntm, DWORD FontType, LPARAM lParam);

// Windows: with a null family, the callback once per font family (with one face of it); with a family name
// (compared without regard to case), once per face of that family; the enumeration stops when the callback
// answers 0, and the result is the callback's last answer (1 when it was not called). Here for screen device
// contexts and for printers' information contexts (CreateICW); 0 with ERROR_INVALID_HANDLE for anything else.
// Faces come in the order of family then style names. What is filled: the face name (family, cut to 31
// characters), full name and style, weight, italic, pitch, DEFAULT_CHARSET, and the font type:
// TRUETYPE_FONTTYPE for TrueType and OpenType faces (an OpenType face with PostScript outlines also has
// NTM_PS_OPENTYPE in ntmFlags), RASTER_FONTTYPE for bitmap faces, 0 for other outline formats. A printer's
// information context adds the printer's resident fonts as DEVICE_FONTTYPE faces, one regular face each, named
// as its description names them (a PPD's "*Font" entries), ahead of a screen family of the same name. Sizes
// and metrics are 0: nothing here measures glyphs.
QVPLATFORM_API int EnumFontFamiliesW(HDC hdc, LPCWSTR lpLogfont, FONTENUMPROCW lpProc, LPARAM lParam);
// Windows: as EnumFontFamiliesW, the family from lpLogfont's lfFaceName (empty: one call per family) and the
// character set from its lfCharSet; dwFlags must be 0. Differs: the faces here carry no character-set
// information, so every face is listed for any character set asked, reported with the one asked (one call per
// family, not one per family and set, for DEFAULT_CHARSET). 0 with ERROR_INVALID_PARAMETER without lpLogfont
// or with flags.
QVPLATFORM_API int EnumFontFamiliesExW(HDC hdc, LPLOGFONTW lpLogfont, FONTENUMPROCW lpProc, LPARAM lParam,
                                       DWORD dwFlags);

// Character sets, code pages and font signatures ---------------------------------------------------------------

#define ANSI_CHARSET 0
#define SYMBOL_CHARSET 2
#define SHIFTJIS_CHARSET 128
#define HANGUL_CHARSET 129
#define JOHAB_CHARSET 130
#define GB2312_CHARSET 134
#define CHINESEBIG5_CHARSET 136
#define GREEK_CHARSET 161
#define TURKISH_CHARSET 162
#define VIETNAMESE_CHARSET 163
#define HEBREW_CHARSET 177
#define ARABIC_CHARSET 178
#define BALTIC_CHARSET 186
#define RUSSIAN_CHARSET 204
#define THAI_CHARSET 222
#define EASTEUROPE_CHARSET 238
#define MAC_CHARSET 77
#define OEM_CHARSET 255

// The other LOGFONT fields' values: output and clipping precision, quality.
#define OUT_DEFAULT_PRECIS 0
#define OUT_STRING_PRECIS 1
#define OUT_CHARACTER_PRECIS 2
#define OUT_STROKE_PRECIS 3
#define OUT_TT_PRECIS 4
#define OUT_DEVICE_PRECIS 5
#define OUT_RASTER_PRECIS 6
#define OUT_TT_ONLY_PRECIS 7
#define OUT_OUTLINE_PRECIS 8
#define OUT_PS_ONLY_PRECIS 10
#define CLIP_DEFAULT_PRECIS 0
#define CLIP_CHARACTER_PRECIS 1
#define CLIP_STROKE_PRECIS 2
#define CLIP_MASK 0xf
#define CLIP_LH_ANGLES (1 << 4)
#define CLIP_TT_ALWAYS (2 << 4)
#define CLIP_DFA_DISABLE (4 << 4)
#define CLIP_EMBEDDED (8 << 4)
#define CLIP_DFA_OVERRIDE (4 << 4)
#define DEFAULT_QUALITY 0
#define DRAFT_QUALITY 1
#define PROOF_QUALITY 2
#define NONANTIALIASED_QUALITY 3
#define ANTIALIASED_QUALITY 4
#define CLEARTYPE_QUALITY 5

#define TCI_SRCCHARSET 1
#define TCI_SRCCODEPAGE 2
#define TCI_SRCFONTSIG 3

typedef struct tagFONTSIGNATURE {
    DWORD fsUsb[4];
    DWORD fsCsb[2];
} FONTSIGNATURE, *PFONTSIGNATURE, *LPFONTSIGNATURE;
static_assert(sizeof(FONTSIGNATURE) == 24);

typedef struct tagCHARSETINFO {
    UINT ciCharset;
    UINT ciACP;
    FONTSIGNATURE fs;
} CHARSETINFO, *PCHARSETINFO, *LPCHARSETINFO;
static_assert(sizeof(CHARSETINFO) == 32);

// Windows: one entry of the table of character sets, their ANSI code pages and their code-page bits of a font
// signature (fsCsb[0]), found by what dwFlags names: TCI_SRCCHARSET takes the character set as the value of
// lpSrc itself (its low word), TCI_SRCCODEPAGE the code page likewise, TCI_SRCFONTSIG points lpSrc at the
// fsCsb member of a FONTSIGNATURE and takes the lowest code-page bit of the table that it sets. The entry is
// written to *lpCs with only its own bit in fs.fsCsb[0] (fsUsb and fsCsb[1] 0). FALSE, *lpCs unchanged, for a
// value the table does not have, for another flag, or without lpCs (or lpSrc for TCI_SRCFONTSIG).
QVPLATFORM_API BOOL TranslateCharsetInfo(DWORD* lpSrc, LPCHARSETINFO lpCs, DWORD dwFlags);

// Fonts of the screen and text measures ----------------------------------------------------------------------
// A font's face name is first looked up under the key
// HKLM "SOFTWARE\Microsoft\Windows NT\CurrentVersion\FontSubstitutes" (a new root maps "MS Shell Dlg" and
// "MS Shell Dlg 2" to "DejaVu Sans" and "MS UI Gothic" to "IPAGothic"), then matched by fontconfig among the
// screen's fonts (see above), whose closest face serves.
// Sizes: a negative lfHeight is the em in pixels, a positive one the cell height (ascent + descent), 0 a
// cell of 16 pixels. Advances are whole pixels per character, as with hinted glyphs; there is no kerning.

#define FW_DONTCARE 0
#define FW_THIN 100
#define FW_EXTRALIGHT 200
#define FW_ULTRALIGHT 200
#define FW_LIGHT 300
#define FW_NORMAL 400
#define FW_REGULAR 400
#define FW_MEDIUM 500
#define FW_SEMIBOLD 600
#define FW_DEMIBOLD 600
#define FW_BOLD 700
#define FW_EXTRABOLD 800
#define FW_ULTRABOLD 800
#define FW_HEAVY 900
#define FW_BLACK 900

#define TMPF_FIXED_PITCH 0x01
#define TMPF_VECTOR 0x02
#define TMPF_TRUETYPE 0x04

// Windows: a font from a LOGFONTW; delete it with DeleteObject. NULL with ERROR_INVALID_PARAMETER for no record.
// The face is matched when the font is first measured and kept for the font's life.
QVPLATFORM_API HFONT CreateFontIndirectW(const LOGFONTW* lplf);
// Windows: the metrics of the context's font. FALSE with ERROR_INVALID_HANDLE for a context that is not live.
QVPLATFORM_API BOOL GetTextMetricsW(HDC hdc, LPTEXTMETRICW lptm);
// Windows: the width and height of c characters in the context's font (height: tmHeight). FALSE with
// ERROR_INVALID_PARAMETER for a negative count or no output, ERROR_INVALID_HANDLE for a context that is not live.
QVPLATFORM_API BOOL GetTextExtentPoint32W(HDC hdc, LPCWSTR lpString, int c, LPSIZE psizl);

// DrawTextW formats.
#define DT_TOP 0x00000000
#define DT_LEFT 0x00000000
#define DT_CENTER 0x00000001
#define DT_RIGHT 0x00000002
#define DT_VCENTER 0x00000004
#define DT_BOTTOM 0x00000008
#define DT_WORDBREAK 0x00000010
#define DT_SINGLELINE 0x00000020
#define DT_EXPANDTABS 0x00000040
#define DT_TABSTOP 0x00000080
#define DT_NOCLIP 0x00000100
#define DT_EXTERNALLEADING 0x00000200
#define DT_CALCRECT 0x00000400
#define DT_NOPREFIX 0x00000800
#define DT_INTERNAL 0x00001000
#define DT_EDITCONTROL 0x00002000
#define DT_PATH_ELLIPSIS 0x00004000
#define DT_END_ELLIPSIS 0x00008000
#define DT_MODIFYSTRING 0x00010000
#define DT_RTLREADING 0x00020000
#define DT_WORD_ELLIPSIS 0x00040000
#define DT_NOFULLWIDTHCHARBREAK 0x00080000
#define DT_HIDEPREFIX 0x00100000
#define DT_PREFIXONLY 0x00200000

// Windows: lays out text in a rectangle by GDI's rules, draws it and answers its height: lines end at CR, LF or
// CR LF (one line with DT_SINGLELINE); DT_WORDBREAK breaks after spaces where a line would pass the
// rectangle's width (a word wider than that stays whole on its own line, or is broken between characters with
// DT_EDITCONTROL); '&' marks a mnemonic, drawn underlined (the last one counts; DT_HIDEPREFIX draws no line,
// DT_PREFIXONLY only the line), and "&&" is a '&' unless DT_NOPREFIX; DT_EXPANDTABS sets tab stops every 8
// average character widths (DT_TABSTOP: the count in bits 8-15); every line is tmHeight high (plus
// tmExternalLeading with DT_EXTERNALLEADING). A line wider than the rectangle ends in "..." with
// DT_END_ELLIPSIS, after its last whole word that fits with DT_WORD_ELLIPSIS, or loses its middle before the
// last backslash with DT_PATH_ELLIPSIS. Lines are aligned by DT_LEFT, DT_CENTER, DT_RIGHT; a single line is
// placed by DT_TOP, DT_VCENTER, DT_BOTTOM (the answer is then the bottom of the text from the rectangle's top).
// Drawing is clipped to the rectangle unless DT_NOCLIP. DT_CALCRECT sets the rectangle's right and bottom to
// the text's extent (its width kept with an ellipsis format) and draws nothing. c -1: the text ends at its
// terminator. 0 with ERROR_INVALID_PARAMETER without a text or rectangle, ERROR_INVALID_HANDLE for a context
// that is not live. Differs: characters advance by their whole-pixel widths, without shaping; on the screen's
// own context nothing is drawn.
QVPLATFORM_API int DrawTextW(HDC hdc, LPCWSTR lpchText, int cchText, LPRECT lprc, UINT format);
