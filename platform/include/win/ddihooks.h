// How a graphics driver hands the engine its entry points: the table of DDI functions a driver fills in at
// DrvEnableDriver (DRVENABLEDATA of DRVFN entries, each an INDEX_Drv* number and the function). Which drawing
// calls of a surface the driver takes itself are the HOOK_* flags of win/ddi.h. The numbers are Windows' own: a
// table made for Windows reads the same here.
#pragma once

#include "win/types.h"

typedef LONG_PTR (*PFN)();

typedef struct _DRVFN {
    ULONG iFunc;  // an INDEX_Drv* number
    PFN pfn;      // the driver's function of that number, cast to PFN
} DRVFN, *PDRVFN;
static_assert(sizeof(DRVFN) == 16);

typedef struct tagDRVENABLEDATA {
    ULONG iDriverVersion;  // the DDI version the driver was written for
    ULONG c;               // entries in pdrvfn
    DRVFN* pdrvfn;         // owned by the driver; stays valid while the driver is enabled
} DRVENABLEDATA, *PDRVENABLEDATA;
static_assert(sizeof(DRVENABLEDATA) == 16);

// The DDI version of the engine that enables a printer driver and its rendering plug-ins.
#define DDI_DRIVER_VERSION_NT5 0x00030000
#define DDI_DRIVER_VERSION_NT5_01 0x00030100

// DDI function numbers of the calls a rendering plug-in hooks.
#define INDEX_DrvRealizeBrush 12L
#define INDEX_DrvDitherColor 13L
#define INDEX_DrvStrokePath 14L
#define INDEX_DrvFillPath 15L
#define INDEX_DrvStrokeAndFillPath 16L
#define INDEX_DrvBitBlt 18L
#define INDEX_DrvCopyBits 19L
#define INDEX_DrvStretchBlt 20L
#define INDEX_DrvTextOut 23L
#define INDEX_DrvEscape 24L
#define INDEX_DrvQueryFont 26L
#define INDEX_DrvQueryFontTree 27L
#define INDEX_DrvQueryFontData 28L
#define INDEX_DrvLineTo 31L
#define INDEX_DrvSendPage 32L
#define INDEX_DrvStartPage 33L
#define INDEX_DrvEndDoc 34L
#define INDEX_DrvStartDoc 35L
#define INDEX_DrvGetGlyphMode 37L
#define INDEX_DrvQueryAdvanceWidths 53L
#define INDEX_DrvGradientFill 68L
#define INDEX_DrvStretchBltROP 69L
#define INDEX_DrvPlgBlt 70L
#define INDEX_DrvAlphaBlend 71L
#define INDEX_DrvTransparentBlt 74L
// One past the highest DDI function number.
#define INDEX_LAST 89L

// DrvEndDoc flags: the application aborted the document.
#define ED_ABORTDOC 0x00000001
