// The worker behind both plug-ins' DevMode entries: sizes the private DEVMODE part, gives its default (kept in
// the handler, in printer data and in the driver's ".dxdm" file), builds a new default from the description,
// converts a part written by another version and merges an application's part into the core's.
//
// Everything that arrives here from outside (an application's or a document's DEVMODE, a stored default, the
// ".dxdm" file) is checked against its real size before a byte of it is used: a stored default must hold the
// bytes its size word claims, an input part's second size copy may not pass its size word, and a public
// DEVMODE is read only within its dmSize.
//
// The handler keeps no printer handle: every operation that needs the printer is handed it by its caller (the
// core's OEMDMPARAM carries one), so a handle closed after the call that gave it is never used again. The
// description, once bound, stays bound: a handler serves the printer of one plug-in object.
//
// Private parts of the current version also carry a stamp of the values layout they were written with (the
// 16 bits the header leaves reserved at offset 30): a part of the same version whose stamp differs from the
// current layout (a document written under another description) is never copied byte for byte into this
// layout; the default's values stand instead.
//
// A handler takes no lock; the user-interface entry (RunUserInterfaceDevMode) serialises every call of the
// process with one critical section, the render entry (RunRenderDevMode) takes none.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "framework/settings/DmeMap.h"
#include "framework/settings/OemDevmode.h"
#include "framework/settings/Preservation_Devmode.h"
#include "framework/util/CoreKind.h"
#include "win/printoem.h"
#include "win/types.h"

namespace Qvpf {

class CDMLiteAccess;
class CDXDSingleton;
class CDeviceModel;
class IDeviceModelMgr;

// Who calls the handler: the render plug-in or the user-interface plug-in.
enum class DevmodeCaller { Render = 1, UserInterface = 2 };

// The largest default either store and the cache hold; a larger stored value is not read.
constexpr DWORD kMaxDefaultDevmodeSize = 65536;
// A stored default shorter than this holds no value at all and is ignored.
constexpr DWORD kMinStoredDefaultSize = kOemHeaderSize + 1;
// Where the header keeps the stamp of the values layout (two bytes the original layout reserved).
constexpr DWORD kLayoutStampOffset = 30;
// The printer-data value of the default, directly under "PrinterDriverData".
inline constexpr char16_t kDefaultDevmodeValueName[] = u"Default OEM Devmode";
// The extension of the dependent file that keeps the default.
inline constexpr char16_t kDefaultDevmodeFileExtension[] = u".dxdm";
// The identity (the source hash) of the description both stored defaults were built from, a 4-byte REG_BINARY
// value directly under "PrinterDriverData". A default is taken from either store only while this names the
// printer's description as it is now: a driver update that adds or reorders features without changing the
// part's size would otherwise have its values read at the old layout's offsets.
inline constexpr char16_t kDefaultDevmodeIdName[] = u"Default OEM Devmode ID";

class CDevmodeHandler {
public:
    // The printer is used during construction only (the driver's ".cfg" file, the log settings). The
    // description comes from the holder (the process-wide one when null) on first need. The core kind decides
    // where a full DEVMODE's private part lies.
    CDevmodeHandler(HANDLE printer, DevmodeCaller caller, CoreKind core = CoreKind::Unidrv,
                    CDXDSingleton* holder = nullptr);
    virtual ~CDevmodeHandler();
    CDevmodeHandler(const CDevmodeHandler&) = delete;
    CDevmodeHandler& operator=(const CDevmodeHandler&) = delete;

    // The size of the private part: the stored default's size word when one is found (the description is not
    // loaded then), else 32 plus the values size rounded up to 4; 0 when neither can be had.
    virtual DWORD GetOEMDevmodeSize(HANDLE printer);
    // Copies the default into pOEMDMOut. E_FAIL without param or without a stored default, and with the
    // locale check when the default was built for the other locale paper and the caller may rebuild it;
    // E_OUTOFMEMORY when cbBufSize is below its size.
    virtual HRESULT GetDefaultOEMDevmode(POEMDMPARAM param, bool checkLocale);
    // Builds the default from the description's defaults through the manager, returns it in pOEMDMOut, keeps
    // it in the cache and stores it in printer data and the file (failures of the stores are not reported).
    virtual HRESULT CreateDefaultOEMDevmode(POEMDMPARAM param, IDeviceModelMgr* manager);
    // Converts pOEMDMIn into pOEMDMOut (which holds a part of this version, normally the default). A part of
    // another signature is not read: the output gets a fresh header and keeps its values. A value copied from
    // the input that this layout does not take gives way to its default (ResetUnreadableValues). E_FAIL for a missing
    // param or part, and for an input of this signature whose header is cut short or whose sizes disagree.
    virtual HRESULT ConvertOEMDevmode(POEMDMPARAM param);
    // Convert, then a fresh header; under Unidrv the paper of the public input is carried over and DM_NUP
    // leaves the public output's dmFields.
    virtual HRESULT MergeOEMDevmode(POEMDMPARAM param);
    // Render side, after every merge: the ".cfg" file's DEVMODE emulation turns the standard values of the
    // public output into the driver's own, when the map's section is there and "DevmodeEmulation" is "On".
    // E_FAIL at the first step that fails (what was rewritten stays).
    virtual HRESULT ApplyDevmodeEmulation(POEMDMPARAM param);
    // User-interface side, after a successful merge: the first synchronisation of a new private part (paper,
    // duplex, TrueType handling, core options), the customized defaults, and the public fields kept in step
    // with the features; InitialSyncPending is cleared.
    virtual void SyncMergedDevmode(HANDLE printer, PDEVMODEW publicDevmode, void* privateDevmode,
                                   IPrintCoreHelper* helper);
    // True when printer data holds a valid default afterwards (copied from the file when it held none).
    virtual bool EnsureDefaultInPrinterData(HANDLE printer);
    // Render side, after every merge: the locked customized defaults of a customized driver written to the
    // core's options. False when the driver is not customized.
    virtual bool ApplyCustomizedDefaults(HANDLE printer, PDEVMODEW publicDevmode, void* privateDevmode,
                                         IPrintCoreHelper* helper);
    // At printer initialisation under the PostScript core, for a customized driver: the customized defaults of
    // the PostScript printer features set through the manager. True when the last set succeeded or none was made.
    virtual bool ApplyCustomizedPSPrinterFeatures(IDeviceModelMgr* manager);
    // The default from printer data (kept in the cache), or null.
    virtual const BYTE* LoadDefaultFromPrinterData(HANDLE printer);

    // Header of a new or refreshed part: size, signature and version twice, and the layout stamp.
    void WriteHeader(HANDLE printer, BYTE* part);
    // InitialSyncPending 1, LocalePaperIsLetter from the user's locale, the model id from the manager's
    // "*ModelID:" when it reads as a number (else unchanged).
    void InitHeaderDefaults(BYTE* part, IDeviceModelMgr* manager);
    // Copies the values of an input part of this signature into output by the input's version. False when the
    // input must be refused (sizes that disagree); true when it was copied or deliberately left alone.
    // outputCapacity bounds the bytes written.
    bool CopyByVersion(HANDLE printer, const BYTE* input, BYTE* output, DWORD outputCapacity);
    const BYTE* LoadDefaultFromFile(HANDLE printer);
    bool StoreDefaultToPrinterData(HANDLE printer, const BYTE* part);
    bool StoreDefaultToFile(HANDLE printer, const BYTE* part);
    bool EnsureDescription(HANDLE printer);
    bool EnsureValuesLayout(HANDLE printer);
    // Sets every feature's default option (skipping byte strings and features without a text default) into
    // the full DEVMODE of devmodeSize bytes through the manager.
    bool FillDefaultValues(DEVMODEW* devmode, DWORD devmodeSize, IDeviceModelMgr* manager);
    bool IsLocalePaperChanged(const BYTE* part, HANDLE printer);
    // Puts every value of a part of the current layout that its value object does not read back (an option
    // number that names no option, a number or text outside its limits) to its description default; secrets
    // are left as they are (a slot that does not open reads as empty). Nothing for a part of another layout or
    // one too short for the values (capacity bounds the bytes touched), or without the description.
    void ResetUnreadableValues(HANDLE printer, BYTE* part, DWORD capacity);
    void ApplyPaperInfoHandling(POEMDMPARAM param);
    void MatchPaperSizeToForm(HANDLE printer, const DEVMODEW* input, DEVMODEW* output);
    // The shorter and longer side (tenths of a millimetre) of the printer's form number index (from 1).
    bool GetFormDimensions(HANDLE printer, DWORD index, LONG* shorter, LONG* longer);
    // The stamp of the values layout the current default was written with, else of the description's layout;
    // 0 when neither is known.
    WORD CurrentLayoutStamp(HANDLE printer);

    DevmodeCaller GetCaller() const { return caller_; }
    CoreKind GetCoreKind() const { return core_; }
    void SetCoreKind(CoreKind core) { core_ = core; }
    // The description once bound; null before.
    CDeviceDescription_PlugIn* GetDescription() const { return description_; }
    // The DEVMODE area as laid out for the bound description (empty before EnsureValuesLayout).
    CPreservation_Devmode& ValuesLayout() { return layout_; }

protected:
    // A default of the cache, printer data or the file, in that order; null when none is valid.
    const BYTE* FindDefault(HANDLE printer);
    // Checks bytes read from a store and keeps them in the cache: at least kMinStoredDefaultSize, the size
    // word within the bytes read, this signature, the current version in its first three components, and a
    // record (kDefaultDevmodeIdName) naming the printer's current description.
    const BYTE* AcceptStoredDefault(HANDLE printer, DWORD bytesRead);
    // The identity of the printer's description: the bound description's, else the hash of its files'
    // directory entries, which needs no load. False when the files cannot be listed.
    bool CurrentDescriptionId(HANDLE printer, uint32_t* identity);
    // A feature's value read straight from the DEVMODE pair and the printer's data (the lite access); false when
    // it cannot be read.
    virtual bool ReadFeatureValue(HANDLE printer, PDEVMODEW publicDevmode, void* privateDevmode, const char* feature,
                                  std::string* value);
    // The lite access over this call's printer and DEVMODE pair, its item tables loaded; null without a
    // description. It lives until the caller resets lite_ at the end of the call.
    CDMLiteAccess* PointLiteAccess(HANDLE printer, PDEVMODEW publicDevmode, void* privateDevmode,
                                   IPrintCoreHelper* helper, bool withUserAreas);

    // The steps of the follow-ups.
    bool IsDevmodeEmulationOn(CDeviceModel* model);
    HRESULT ApplyDmePrintQuality(HANDLE printer, DEVMODEW* out);
    HRESULT ApplyDmeColor(CDeviceModel* model, const DEVMODEW* in);
    HRESULT ApplyDmeMediaType(CDeviceModel* model, const DEVMODEW* out);
    HRESULT ApplyPreconfiguredDuplex(HANDLE printer, PDEVMODEW publicDevmode, IPrintCoreHelper* helper);
    HRESULT ApplyDefaultTrueTypeOption(HANDLE printer, CDMLiteAccess* lite, void* privateDevmode);
    bool ApplyCustomizedCoreFeatures(CDMLiteAccess* lite, IPrintCoreHelper* helper, bool initial);
    bool ApplyCustomizedCoreFeature(CDMLiteAccess* lite, IPrintCoreHelper* helper, const std::string& name,
                                    bool initial, bool postScriptList);
    bool ApplyCustomizedResolution(CDMLiteAccess* lite, bool initial);
    bool ApplyCustomizedInputBin(PDEVMODEW publicDevmode, CDMLiteAccess* lite, IPrintCoreHelper* helper,
                                 bool initial);
    // On a first synchronisation: a customized default or a lock; otherwise a lock.
    bool IsFeatureCustomized(CDMLiteAccess* lite, const std::string& feature, bool initial);

private:
    // The stamp of the layout of layout_.
    WORD ComputeLayoutStamp();

    DevmodeCaller caller_;
    CoreKind core_;
    CDXDSingleton* holder_;
    CDeviceDescription_PlugIn* description_ = nullptr;
    CPreservation_Devmode layout_;
    bool layoutLoaded_ = false;
    WORD layoutStamp_ = 0;
    bool cacheValid_ = false;
    std::unique_ptr<std::array<BYTE, kMaxDefaultDevmodeSize>> cache_;
    std::u16string configPath_;
    std::unique_ptr<CDMLiteAccess> lite_;
    // The ".cfg" file's emulation map; null when the file or its section is missing.
    ScopedDmeMap emulation_;
};

// The user-interface plug-in's DevMode entry: one process-wide critical section held for the whole call (the
// handler's creation included). The handler is made on the first call (caller kind 2). OEMDM_DEFAULT without
// a stored default builds one through the manager (pointed at the printer, settings loaded with kind 0). A
// successful merge is followed by SyncMergedDevmode with the core's helper; the manager then learns the merged
// paper size.
HRESULT RunUserInterfaceDevMode(std::unique_ptr<CDevmodeHandler>* handler, DWORD mode, POEMDMPARAM param,
                                IDeviceModelMgr* manager, CoreKind core, IPrintCoreHelper* helper = nullptr);
// The render plug-in's DevMode entry: no lock; the handler is made on the first call (caller kind 1). A merge is
// followed by ApplyDevmodeEmulation and ApplyCustomizedDefaults; it answers the OR of the merge's and the
// emulation's results.
HRESULT RunRenderDevMode(std::unique_ptr<CDevmodeHandler>* handler, DWORD mode, POEMDMPARAM param,
                         IDeviceModelMgr* manager, CoreKind core, IPrintCoreHelper* helper = nullptr);

}  // namespace Qvpf
