// CModifyDevmode: keeps the settings that exist twice, once as a plug-in feature with the driver's own options
// ("TrueTypeFont", "InputBin", "OutputColor" …) and once as a public DEVMODE field that the device model shows
// as a pseudo-feature ("TTOption", "DefaultSource", "ColorMode", "DMFields" …), in step, in either direction.
//
// It works over a device-model manager or a lite DEVMODE access (the manager when both are given), reading
// and writing values by name; with neither every step fails except SyncCustomPageSize. It owns neither
// source and is made on the stack for one synchronisation. The core whose rules apply (Unidrv or PostScript)
// is the printer's own and is given at construction, so printers of both cores can be served in one process.
//
// Every step answers a truth value and leaves what it already wrote in place when a later part fails; the
// composite operations run all their steps and AND the results.
#pragma once

#include <cstdint>
#include <string>

#include "framework/util/CoreKind.h"
#include "win/printcore.h"
#include "win/types.h"

namespace Qvpf {

class CDMLiteAccess;
class IDeviceModelMgr;

class CModifyDevmode {
public:
    CModifyDevmode(IDeviceModelMgr* manager, CDMLiteAccess* lite, CoreKind core)
        : manager_(manager), lite_(lite), core_(core)
    {
    }
    virtual ~CModifyDevmode() = default;
    CModifyDevmode(const CModifyDevmode&) = delete;
    CModifyDevmode& operator=(const CModifyDevmode&) = delete;

    // The features' state into the public DEVMODE fields (a property sheet's settings are applied): the steps
    // below, and dmCopies from "Copies" (SyncCopies) under both cores.
    bool ApplyPublicDevmode();
    // The public DEVMODE fields into the features (an application's document settings are loaded).
    bool UpdatePublicDevmode();

    // "TTOption" from "TrueTypeFont" (name "TTOption") or the reverse (name "TrueTypeFont").
    bool SyncTrueTypeOption(const std::string& name);
    // Under "PaperTraySelectionMethod" "Application": "InputBin" from "DefaultSource" or the reverse.
    bool SyncInputBin(const std::string& name);
    // "ICMMethod" from the PDL, graphics and image-adjustment modes; adds DM_ICMMETHOD to dmFields.
    bool SyncICMMethod();
    // "ColorMode" (dmColor) from "OutputColor" and the colour limits.
    bool UpdateColorMode();
    // The application's dmColor into "OutputColor", where the colour rules let it apply.
    bool ApplyDmColor();
    // DM_SCALE in dmFields from "ApplyZoomToApplication".
    bool SyncApplyZoom();
    // dmCopies, with DM_COPIES, from the settings' "Copies": no core feature keeps the number of copies, so the
    // public field is written from the feature the sheet shows. Without a public DEVMODE (the printer's sheet) or
    // a "Copies" value there is nothing to keep in step: true. A number dmCopies cannot hold (below 1, above
    // 32767) is not written: false.
    bool SyncCopies();
    // PostScript rules: DM_COLLATE leaves dmFields when collation is off and neither metafile spooling nor the
    // printer's cached DC_COLLATE answer collates. The core helper is used only over a lite access.
    bool SyncCollate(IPrintCoreHelper* helper, HANDLE printer);
    // "CustomPageWidth" and "CustomPageLength" from the public paper width and length under "SpecifySize".
    bool SyncCustomPageSize();
    // Unidrv: sets "PaperSize" again so that the public paper fields are written again.
    bool SyncPaperSize();
    // Sets "PaperSize" again to its own value.
    bool ReselectPaperSize();
    // The "PaperSize" option whose "FormID" is the paper size number and whose "PaperDimension" matches the
    // public paper width and length; needs a manager.
    bool FindPaperSizeForDmPaper(uint16_t paperSize, std::string* option);

    // The value "TTOption" takes for a "TrueTypeFont" option.
    std::string MapTrueTypeFontToTTOption(const std::string& trueTypeFont);

    // The value accessors: through the manager, else the lite access, else E_FAIL.
    HRESULT GetValueText(const std::string& name, std::string* value);
    HRESULT GetValueInt(const std::string& name, int* value);
    HRESULT SetValueText(const std::string& name, const std::string& value);
    HRESULT SetValueInt(const std::string& name, int value);

private:
    bool IsDmColorApplicable(const std::string& outputColor, const std::string& appSpecify, DWORD fields);
    bool IsSetByPrintTicket();
    // "PDLKind" is "PCL" and the user's country is Cyrillic or Greek.
    bool IsPclInCyrillicGreekCountry();
    // Whether the text value of a feature reads and equals the expected text.
    bool Reads(const std::string& name, const char* expected);

    IDeviceModelMgr* manager_;
    CDMLiteAccess* lite_;
    CoreKind core_;
};

}  // namespace Qvpf
