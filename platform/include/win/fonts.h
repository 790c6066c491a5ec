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
