// The helper interfaces that the printer-driver cores hand to their plug-ins: the rendering/UI helper of the
// Unidrv core (IPrintCoreHelperUni), of the PostScript core (IPrintCoreHelperPS) and the user-interface helper
// (IPrintCoreUI2). Features and options are 8-bit keywords of the core's model description (a GPD file under
// the Unidrv core, a PPD file under the PostScript core). Lists and texts handed out by a helper belong to it
// and stay valid as long as the helper lives.
//
// The core keeps its own settings in its part of the DEVMODE: after the public DEVMODEW (dmSize bytes) come
// dmDriverExtra bytes, of which the core's part is first and the plug-ins' private part follows. This
// platform's core part (see qvplatform/PrintCore.h for the creation side) is:
//   offset  0  DWORD  signature 'QVCD' (0x44435651)
//   offset  4  WORD   layout version (2)
//   offset  6  WORD   number of features (slots)
//   offset  8  WORD   size of the core part in bytes (header, slots and padding): where the Unidrv core keeps it
//   offset 10  WORD   reserved, 0
//   offset 12  DWORD  checksum of the model's feature and option keywords: a core part written for another
//                     model is not read, the core's defaults stand in for it
//   Unidrv:      the slots follow at offset 16.
//   PostScript:  offsets 16 to 119 are reserved (0) but for the WORD at offset 114, which repeats the size
//                where the PostScript core keeps it; the slots follow at offset 120.
//   slots      DWORD  slot[number of features]: for a pick-one feature the index of its option in the
//                     feature's option list; for a value feature ("%PSMemory", "%JobTimeout" …) the value
//   then       DWORD  custom page size of the PostScript core: width, height, width offset, height offset
//                     (thousandths of a point) and the feed direction (0 ShortEdge … 3 LongEdgeFlip); zero
//                     under the Unidrv core
// The part is padded to a multiple of 8 bytes.
#pragma once

#include "win/types.h"

struct IStream;  // byte streams of the GDL snapshot calls, which this platform does not offer

typedef struct _OEMUIOBJ {
    DWORD cbSize;
    void* pOemUIProcs;
} OEMUIOBJ, *POEMUIOBJ;

// SetOptions flags of IPrintCoreUI2 and results of both SetOptions forms.
#define SETOPTIONS_FLAG_RESOLVE_CONFLICT 0x00000001
#define SETOPTIONS_FLAG_KEEP_CONFLICT 0x00000002
#define SETOPTIONS_RESULT_NO_CONFLICT 0
#define SETOPTIONS_RESULT_CONFLICT_RESOLVED 1
#define SETOPTIONS_RESULT_CONFLICT_REMAINED 2

// The parameters of a PostScript custom page size ("ParamCustomPageSize", kADT_CUSTOMSIZEPARAMS): one entry
// per CUSTOMPARAM_ index, lengths in microns, the orientation 0 to 3.
#define CUSTOMPARAM_WIDTH 0
#define CUSTOMPARAM_HEIGHT 1
#define CUSTOMPARAM_WIDTHOFFSET 2
#define CUSTOMPARAM_HEIGHTOFFSET 3
#define CUSTOMPARAM_ORIENTATION 4
#define CUSTOMPARAM_MAX 5
typedef struct _CUSTOMSIZEPARAM {
    LONG dwOrder;
    LONG lMinVal;
    LONG lMaxVal;
} CUSTOMSIZEPARAM, *PCUSTOMSIZEPARAM;
static_assert(sizeof(CUSTOMSIZEPARAM) == 12);

// The common part of both rendering helpers.
struct IPrintCoreHelper : public IUnknown {
    // The option of a feature in pDevmode (cbSize bytes), or in the helper's current DEVMODE when pDevmode is
    // null. E_INVALIDARG for an unknown feature or a DEVMODE that is too small.
    virtual HRESULT STDMETHODCALLTYPE GetOption(const DEVMODEW* pDevmode, DWORD cbSize, PCSTR pszFeatureRequested,
                                                PCSTR* ppszOption) = 0;
    // Sets feature/option pairs in pDevmode (or the current DEVMODE); with bResolveConflicts the core changes
    // other features until no constraint is broken. *pdwResult is a SETOPTIONS_RESULT_ value.
    virtual HRESULT STDMETHODCALLTYPE SetOptions(PDEVMODEW pDevmode, DWORD cbSize, BOOL bResolveConflicts,
                                                 const PRINT_FEATURE_OPTION* pFOPairs, DWORD cPairs,
                                                 PDWORD pcPairsWritten, PDWORD pdwResult) = 0;
    // The options of a feature that a constraint rules out under the settings of pDevmode.
    virtual HRESULT STDMETHODCALLTYPE EnumConstrainedOptions(const DEVMODEW* pDevmode, DWORD cbSize,
                                                             PCSTR pszFeatureKeyword, PCSTR** pConstrainedOptionList,
                                                             DWORD* pdwNumOptions) = 0;
    // The feature/option pairs that rule out one option under the settings of pDevmode.
    virtual HRESULT STDMETHODCALLTYPE WhyConstrained(const DEVMODEW* pDevmode, DWORD cbSize, PCSTR pszFeatureKeyword,
                                                     PCSTR pszOptionKeyword,
                                                     const PRINT_FEATURE_OPTION** ppFOConstraints,
                                                     DWORD* pdwNumOptions) = 0;
    virtual HRESULT STDMETHODCALLTYPE EnumFeatures(PCSTR** pFeatureList, DWORD* pdwNumFeatures) = 0;
    virtual HRESULT STDMETHODCALLTYPE EnumOptions(PCSTR pszFeatureKeyword, PCSTR** pOptionList,
                                                  DWORD* pdwNumOptions) = 0;
    // The device font substituted for a TrueType face: *ppszDevFontName is null when there is none.
    virtual HRESULT STDMETHODCALLTYPE GetFontSubstitution(PCWSTR pszTrueTypeFontName, PCWSTR* ppszDevFontName) = 0;
    // Sets (or, with a null or empty device font, removes) the substitution of a TrueType face.
    virtual HRESULT STDMETHODCALLTYPE SetFontSubstitution(PCWSTR pszTrueTypeFontName, PCWSTR pszDevFontName) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateInstanceOfMSXMLObject(REFCLSID rclsid, LPUNKNOWN pUnkOuter,
                                                                  DWORD dwClsContext, REFIID riid, LPVOID* ppv) = 0;
};

struct IPrintCoreHelperUni : public IPrintCoreHelper {
    virtual HRESULT STDMETHODCALLTYPE CreateGDLSnapshot(PDEVMODEW pDevmode, DWORD cbSize, DWORD dwFlags,
                                                        IStream** ppSnapshotStream) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateDefaultGDLSnapshot(DWORD dwFlags, IStream** ppSnapshotStream) = 0;
};

// Attribute answers point into the helper's own data (*ppbData, *pcbSize bytes of type *pdwDataType).
struct IPrintCoreHelperPS : public IPrintCoreHelper {
    virtual HRESULT STDMETHODCALLTYPE GetGlobalAttribute(PCSTR pszAttribute, PDWORD pdwDataType, PBYTE* ppbData,
                                                         PDWORD pcbSize) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetFeatureAttribute(PCSTR pszFeatureKeyword, PCSTR pszAttribute,
                                                          PDWORD pdwDataType, PBYTE* ppbData, PDWORD pcbSize) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetOptionAttribute(PCSTR pszFeatureKeyword, PCSTR pszOptionKeyword,
                                                         PCSTR pszAttribute, PDWORD pdwDataType, PBYTE* ppbData,
                                                         PDWORD pcbSize) = 0;
};

// The core's services to user-interface plug-ins. Lists are MULTI_SZ buffers (texts each ended by a zero, the
// list by a further zero); a buffer that is too small answers E_OUTOFMEMORY with the size needed in *pcbNeeded.
struct IPrintOemDriverUI : public IUnknown {
    virtual BOOL STDMETHODCALLTYPE DrvGetDriverSetting(PVOID pci, PCSTR Feature, PVOID pOutput, DWORD cbSize,
                                                       PDWORD pcbNeeded, PDWORD pdwOptionsReturned) = 0;
    virtual BOOL STDMETHODCALLTYPE DrvUpgradeRegistrySetting(HANDLE hPrinter, PCSTR pFeature, PCSTR pOption) = 0;
    virtual BOOL STDMETHODCALLTYPE DrvUpdateUISetting(PVOID pci, PVOID pOptItem, DWORD dwPreviousSelection,
                                                      DWORD dwMode) = 0;
};

struct IPrintCoreUI2 : public IPrintOemDriverUI {
    // Feature/option pairs (MULTI_SZ: feature, option, feature, option …) of the requested features, or of all.
    virtual HRESULT STDMETHODCALLTYPE GetOptions(POEMUIOBJ poemuiobj, DWORD dwFlags, PCSTR pmszFeaturesRequested,
                                                 DWORD cbIn, PSTR pmszFeatureOptionBuf, DWORD cbSize,
                                                 PDWORD pcbNeeded) = 0;
    // Sets feature/option pairs (MULTI_SZ of cbIn bytes); dwFlags SETOPTIONS_FLAG_RESOLVE_CONFLICT or
    // SETOPTIONS_FLAG_KEEP_CONFLICT.
    virtual HRESULT STDMETHODCALLTYPE SetOptions(POEMUIOBJ poemuiobj, DWORD dwFlags, PCSTR pmszFeatureOptionBuf,
                                                 DWORD cbIn, PDWORD pdwResult) = 0;
    virtual HRESULT STDMETHODCALLTYPE EnumConstrainedOptions(POEMUIOBJ poemuiobj, DWORD dwFlags,
                                                             PCSTR pszFeatureKeyword, PSTR pmszConstrainedOptionList,
                                                             DWORD cbSize, PDWORD pcbNeeded) = 0;
    virtual HRESULT STDMETHODCALLTYPE WhyConstrained(POEMUIOBJ poemuiobj, DWORD dwFlags, PCSTR pszFeatureKeyword,
                                                     PCSTR pszOptionKeyword, PSTR pmszReasonList, DWORD cbSize,
                                                     PDWORD pcbNeeded) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetGlobalAttribute(POEMUIOBJ poemuiobj, DWORD dwFlags, PCSTR pszAttribute,
                                                         PDWORD pdwDataType, PBYTE pbData, DWORD cbSize,
                                                         PDWORD pcbNeeded) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetFeatureAttribute(POEMUIOBJ poemuiobj, DWORD dwFlags,
                                                          PCSTR pszFeatureKeyword, PCSTR pszAttribute,
                                                          PDWORD pdwDataType, PBYTE pbData, DWORD cbSize,
                                                          PDWORD pcbNeeded) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetOptionAttribute(POEMUIOBJ poemuiobj, DWORD dwFlags,
                                                         PCSTR pszFeatureKeyword, PCSTR pszOptionKeyword,
                                                         PCSTR pszAttribute, PDWORD pdwDataType, PBYTE pbData,
                                                         DWORD cbSize, PDWORD pcbNeeded) = 0;
    virtual HRESULT STDMETHODCALLTYPE EnumFeatures(POEMUIOBJ poemuiobj, DWORD dwFlags, PSTR pmszFeatureList,
                                                   DWORD cbSize, PDWORD pcbNeeded) = 0;
    virtual HRESULT STDMETHODCALLTYPE EnumOptions(POEMUIOBJ poemuiobj, DWORD dwFlags, PCSTR pszFeatureKeyword,
                                                  PSTR pmszOptionList, DWORD cbSize, PDWORD pcbNeeded) = 0;
    virtual HRESULT STDMETHODCALLTYPE QuerySimulationSupport(HANDLE hPrinter, DWORD dwLevel, PBYTE pCaps,
                                                             DWORD cbSize, PDWORD pcbNeeded) = 0;
};

inline constexpr IID IID_IPrintCoreHelper = {0xA89EC53E, 0x3905, 0x49C6, {0x9C, 0x1A, 0xC0, 0xA8, 0x81, 0x17, 0xFD, 0xB6}};
inline constexpr IID IID_IPrintCoreHelperUni = {0x7E8E51D6, 0xE5EE, 0x4426, {0x81, 0x7B, 0x95, 0x8B, 0x94, 0x44, 0xEB, 0x79}};
inline constexpr IID IID_IPrintCoreHelperPS = {0xC2C14F6F, 0x95D3, 0x4D63, {0x96, 0xCF, 0x6B, 0xD9, 0xE6, 0xC9, 0x07, 0xC2}};
inline constexpr IID IID_IPrintCoreUI2 = {0x085CCFCA, 0x3ADF, 0x4C9E, {0xB4, 0x91, 0xD8, 0x51, 0xA6, 0xED, 0xC9, 0x97}};
