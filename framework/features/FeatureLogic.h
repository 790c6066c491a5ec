// Free functions that answer recurring questions about the current settings: the numeric finishing codes
// that the output-bin rules and finishing previews work with, the paper of a booklet, tray numbers, mailbox
// redirection and common switches. They read options as narrow texts through the device-model manager; a
// read that fails counts as an empty option (so a missing feature takes the "any other value" answers).
// Option and feature names compare exactly. None of them throws, shows a message or keeps state.
#pragma once

#include <string>
#include <string_view>

#include "framework/model/IDeviceModelMgr.h"
#include "win/types.h"

namespace Qvpf {

class IDataMgr;

// Staple position codes.
enum StaplePositionCode : BYTE {
    Staple_None = 0,
    Staple_SideLeft2 = 1,
    Staple_CornerTopLeft = 2,
    Staple_SideTop2 = 3,
    Staple_CornerTopRight = 4,
    Staple_SideRight2 = 5,
    Staple_CornerBottomRight = 6,
    Staple_SideBottom2 = 7,
    Staple_CornerBottomLeft = 8,
    Staple_MixedSizeOne = 9,
    Staple_MixedSizeOther = 10,
    Staple_FoldBooklet = 11,
    Staple_SideLeft = 12,
    Staple_SideTop = 13,
    Staple_SideRight = 14,
    Staple_SideBottom = 15,
};

// Punch position codes.
enum PunchPositionCode : BYTE {
    Punch_None = 0,
    Punch_Left = 1,
    Punch_Top = 2,
    Punch_Right = 3,
    Punch_Bottom = 4,
    Punch_MixedSize = 5,
};

// Folding codes.
enum FoldingCode : BYTE {
    Fold_None = 0,
    Fold_ZHalfSheet = 1,
    Fold_ZTri = 2,
    Fold_CTri = 3,
    Fold_BiSingle = 4,
    Fold_BiMultiple = 5,
    Fold_ZHalfSheetMixedSize = 6,
};

// Finishing and layout codes ----------------------------------------------------------------------------

// "Portrait" or "Landscape" for an option of "Orientation", whichever layer answers that setting: the public
// DEVMODE field and a PostScript core name them "Portrait", "Landscape" and "RotatedLandscape", a Unidrv core
// "PORTRAIT", "LANDSCAPE_CC90" and "LANDSCAPE_CC270". Empty for any other option.
std::string_view OrientationWord(std::string_view option);

// "Portrait" or "Landscape": the sheet's orientation after N-up ("Orientation" turned by every N-up value
// but "None", "4Up", "9Up" and "16Up"; no N-up setting at all keeps it).
std::string GetNupOrientationText(IDeviceModelMgr* manager);
BYTE GetStaplePositionCode(IDeviceModelMgr* manager);
BYTE GetPunchPositionCode(IDeviceModelMgr* manager);
BYTE GetFoldingCode(IDeviceModelMgr* manager);

// Booklet paper ---------------------------------------------------------------------------------------------

// False only when "pfsst_A3Device" reads "False" (also true without a manager).
bool IsA3Device(IDeviceModelMgr* manager);
// Whether (paper size, booklet output paper size) is a pair of the device's booklet table.
bool IsPaperPairAllowed(IDeviceModelMgr* manager, const std::string& paper, const std::string& outputPaper);
// The paper of a booklet before the signature-size checks; always true.
bool ChooseBookletPaper(IDeviceModelMgr* manager, const std::string& paper, const std::string& outputPaper,
                        std::string* out);
// The paper of the booklet signature; always true.
bool IsBookletSignatureSupported(IDeviceModelMgr* manager, const std::string& paper, const std::string& outputPaper,
                                 std::string* out);

// Trays and output bins -------------------------------------------------------------------------------------

// The tray number of tray ordinal n used in the names of the "PaperSize_Tray" features; n when the tray
// composition cannot be read.
int GetTrayCount(IDataMgr* data, int ordinal);
bool IsCenterTrayDefaultOutput(IDeviceModelMgr* manager);
// Redirects output to the requested mailbox when "SpecifyMailboxBin" is "System" and the request is a mailbox
// other than the present output method; true when both settings were changed.
bool GetMailboxOutputBin(IDeviceModelMgr* manager, std::string requested);

// Setting switches ------------------------------------------------------------------------------------------

// The first "*CodePage:" value of the current "pfsst_FeatureSet" option, else GetACP().
UINT GetFeatureSetCodePage(IDeviceModelMgr* manager);
bool IsWatermarkSet(IDeviceModelMgr* manager);
bool HasHeaderFooterItems(IDeviceModelMgr* manager);
bool IsWarningDisplayOn(IDeviceModelMgr* manager);
// False without a manager.
bool IsPjlUtf8EnabledForModel(IDeviceModelMgr* manager);
// Whether the description's global flag "*<name>:" reads exactly "True"; false without a manager or the flag.
bool IsDescriptionFlagTrue(IDeviceModelMgr* manager, const std::string& name);
bool IsPjlUtf8Enabled(IDataMgr* data);
// The feature the device query reads to know whether it may ask the printer: S_OK with the name for the
// feature sets that have one, E_FAIL with *name unchanged otherwise.
HRESULT GetBidiQueryMethod(IDataMgr* data, std::string* name);
bool IsCurrentOption(IDataMgr* data, const std::string& feature, const std::string& option);
// StringToUInt of the text.
uint32_t ParseIntText(std::string text);
// Sets each (feature, option) pair of a block of zero-terminated names; an empty feature name ends the
// walk, and so does a name that does not end inside the block. Failed sets, and options a choice feature does
// not list, are skipped.
void SetFeaturesFromPairs(IDeviceModelMgr* manager, DWORD length, const char* block);

}  // namespace Qvpf
