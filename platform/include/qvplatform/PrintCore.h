// The emulated printer-driver cores for the host and the tests: a core over its model description (a GPD file
// for the Unidrv core, a PPD file for the PostScript core) with its current DEVMODE, and the helper interfaces
// that the core hands to plug-ins (win/printcore.h). The core's DEVMODE handling lives here once, for the
// helpers and for the core's own DEVMODE calls.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "win/printcore.h"
#include "win/printoemui.h"
#include "win/types.h"

namespace qvp {

enum class CoreKind { Unidrv, PostScript };

namespace printcore {
struct CoreState;

// Test hook: makes the next call of the helper (any of the three interfaces of one core) fail inside the
// helper, so that tests can see the guard at work. Answers false for an object that is not one of this
// platform's helpers.
QVPLATFORM_API bool InjectHelperFault(IUnknown* helper);
}

// A printer driver's user-interface plug-in as the core loads it: the module the driver names as its
// configuration file, the class factory for CLSID_OEMUI from the module's DllGetClassObject, and one plug-in
// object (IPrintOemUI), made for one use. The object is released before the module is given back.
class QVPLATFORM_API UiPlugIn {
public:
    // The plug-in of the printer's driver. Null when the driver names no configuration file (*error empty) or
    // the plug-in cannot be loaded or makes no object (the reason in *error); the core then answers alone.
    static std::unique_ptr<UiPlugIn> ForPrinter(HANDLE printer, std::string* error);
    // The plug-in in the module of that name (a Windows name, found as LoadLibraryW finds it).
    static std::unique_ptr<UiPlugIn> Load(std::u16string_view module, std::string* error);
    ~UiPlugIn();
    UiPlugIn(const UiPlugIn&) = delete;
    UiPlugIn& operator=(const UiPlugIn&) = delete;

    IPrintOemUI* Object() const { return object_; }
    HMODULE Module() const { return module_; }

private:
    UiPlugIn() = default;
    HMODULE module_ = nullptr;
    IPrintOemUI* object_ = nullptr;
};

// What the spooler does through a printer's driver when the printer is installed (PRINTER_EVENT_INITIALIZE,
// after it was added) or removed (PRINTER_EVENT_DELETE, before it goes): the driver's core loads its user-interface
// plug-in and hands the event on (PrintCore::PrinterEventWith). Answers the plug-in's result, with its code in
// *error when it failed; S_OK when the driver names no plug-in. A printer or core that cannot be opened, or a
// plug-in that cannot be loaded, answers E_FAIL with the reason in *error.
QVPLATFORM_API HRESULT SendPrinterEvent(std::u16string_view printerName, INT event, DWORD flags, std::string* error);

class QVPLATFORM_API PrintCore {
public:
    // Opens a core over its description file, given as a host path or a Windows path (mapped with MapPath).
    // devmode (devmodeSize bytes) becomes the current DEVMODE: its public part and its plug-in part are kept,
    // its core part when it was written for this model, else the core's defaults; a null devmode gives the
    // core's default DEVMODE. plugInExtra bytes (zero-filled when not taken over) follow the core's part.
    // Answers null and the reason ("file:line: problem") in *error when the description cannot be used.
    static std::shared_ptr<PrintCore> Open(CoreKind kind, std::u16string_view path, const DEVMODEW* devmode,
                                           DWORD devmodeSize, WORD plugInExtra, std::string* error);

    CoreKind Kind() const;
    // Bytes of the core's own part of the DEVMODE (after the public part, before the plug-ins' part).
    WORD CoreExtraSize() const;
    // The current DEVMODE: public part, core part, plug-in part; it stays where it is for the core's life.
    PDEVMODEW Devmode() const;
    DWORD DevmodeSize() const;

    // The core's default DEVMODE for a device name: public fields from the description's defaults, the core's
    // part with its default options, plugInExtra zero bytes for the plug-ins.
    std::vector<BYTE> DefaultDevmode(std::u16string_view deviceName, WORD plugInExtra) const;
    // Brings a caller's DEVMODE to this core's layout: the public part is kept (one of an older, shorter version,
    // dmSize below 220, is brought to this version with the fields it lacks unset), the core part is kept when it
    // was written for this model (else defaulted), plugInExtra bytes of plug-in data follow, copied from the
    // input as far as it has them. Answers an empty vector for a DEVMODE too short for its own sizes.
    std::vector<BYTE> ConvertDevmode(const DEVMODEW* devmode, DWORD devmodeSize, WORD plugInExtra) const;
    // Why a caller's DEVMODE of devmodeSize bytes is none the cores take, naming the size field that is wrong
    // ("its dmSize 72 is below the 76 bytes of the shortest public part"); empty when its sizes are sound.
    static std::string DevmodeSizeFault(const DEVMODEW* devmode, DWORD devmodeSize);

    // The printer's default DEVMODE with a user-interface plug-in's private part, as the core builds it: the
    // plug-in is given the core's helper, says its part's size (OEMDM_SIZE) and fills its default part over the
    // core's default DEVMODE (OEMDM_DEFAULT), whose public fields it may change. printer is the handle the
    // plug-in receives for the call. Answers an empty vector and the reason in *error when the plug-in refuses.
    std::vector<BYTE> DefaultDevmodeWith(IPrintOemUI* plugIn, HANDLE printer, std::u16string_view deviceName,
                                         std::string* error);
    // A caller's DEVMODE (an application's document's) as the core takes it in with the plug-in: the core brings
    // it to its layout, the plug-in converts its own part of it into a copy of its default part (OEMDM_CONVERT)
    // and, with merge, merges the converted part into the default part (OEMDM_MERGE). Without a part of this
    // plug-in in the input, the default part stands and *note says so. Its dmDeviceName is deviceName (cut to
    // CCHDEVICENAME - 1 characters) whatever the input held; an empty deviceName keeps the input's. Empty vector
    // and *error when the input is no DEVMODE or the plug-in refuses its part; nothing half-converted is answered.
    // Both texts are said of the input ("is not a DEVMODE: …"), for the caller to put its name in front.
    std::vector<BYTE> TakeInDevmodeWith(IPrintOemUI* plugIn, HANDLE printer, std::u16string_view deviceName,
                                        const DEVMODEW* devmode, DWORD devmodeSize, bool merge, std::string* error,
                                        std::string* note);

    // Replaces the current DEVMODE by devmode brought to this core's layout (as ConvertDevmode) with plugInExtra
    // bytes for the plug-ins; pointers from Devmode() end. False, and nothing changed, for a malformed DEVMODE.
    bool ResetDevmode(const DEVMODEW* devmode, DWORD devmodeSize, WORD plugInExtra);

    // New references to the helpers over this core's state (the caller releases them). The Unidrv helper is
    // null under the PostScript core and the PostScript helper null under the Unidrv core.
    IPrintCoreHelperUni* CreateUniHelper();
    IPrintCoreHelperPS* CreatePSHelper();
    IPrintCoreUI2* CreateCoreUI();
    // The user-interface object that IPrintCoreUI2 calls must name.
    POEMUIOBJ UIObject() const;

    // The page of the current DEVMODE as the rendering side sets up its surface: the selected paper's size in
    // microns (portrait, as the description gives it), the selected resolution in dots per inch and whether the
    // orientation is landscape. False when the description gives no size for the paper or no resolution.
    // printableMicrons, when given, receives the paper's printable area in microns from its top left corner
    // (portrait, left, top, right, bottom), the whole paper when the description gives none.
    bool PageSetup(SIZE* paperMicrons, POINT* dpi, bool* landscape, RECT* printableMicrons = nullptr) const;

    // Keeps the PostScript core's TrueType font substitution table (IPrintCoreHelperPS::Get/SetFontSubstitution)
    // in the printer's data, as the core of an installed printer does: the table kept there replaces the one
    // held now, and every later change is written there before it is taken. The handle must stay open for the
    // core's life; a change needs a handle that may change the printer. Nothing is done under the Unidrv core.
    void KeepFontSubstitutionsIn(HANDLE printer);

    // The printer's resident fonts as its description names them, in its order: a PPD's "*Font" entries under
    // the PostScript core. The GPD subset this core reads declares none, so the Unidrv core answers none.
    std::vector<std::u16string> DeviceFonts() const;

    // The core's own DeviceCapabilities answer for the index from its model and current DEVMODE: the count or
    // the value, with the elements written to output when it is not null (the caller sized it from a count
    // question). -1 for an index the core does not answer.
    int Capability(WORD index, void* output) const;
    // A core for an installed printer: the kind and file its driver's data file names, over the DEVMODE given or,
    // without one, the printer's default DEVMODE. Null with the reason in *error.
    static std::shared_ptr<PrintCore> OpenForPrinter(HANDLE printer, const DEVMODEW* devmode, std::string* error);
    // The answer with a user-interface plug-in, as the core gives it: the core's answer, offered to the plug-in's
    // DeviceCapabilities (S_OK or S_DEVCAP_OUTPUT_FULL_REPLACEMENT take the plug-in's, E_NOTIMPL leaves the
    // core's). Each side works in a buffer of its own count, and output (sized by the caller from the count
    // this call answers without output) never receives more elements than that count. -1 when neither answers.
    // plugInPart is the plug-in's private DEVMODE part of the caller's DEVMODE (null when it has none); the
    // plug-in is given the core's helper first, as before any call.
    int CapabilityWith(IPrintOemUI* plugIn, HANDLE printer, std::u16string_view deviceName, WORD index, void* output,
                       size_t elementSize, const void* plugInPart = nullptr);

    ~PrintCore();

    // A printer event as the core hands it to its plug-in: the plug-in is given the core's helper first, then
    // IPrintOemUI::PrinterEvent with the printer's name, the event and its flags; answers the plug-in's result.
    HRESULT PrinterEventWith(IPrintOemUI* plugIn, std::u16string_view printerName, INT event, DWORD flags);

    // Publishes a helper of this core's kind to the plug-in, as the core does before it asks the plug-in anything.
    void PublishHelper(IPrintOemUI* plugIn);

private:
    explicit PrintCore(std::shared_ptr<printcore::CoreState> state);
    std::shared_ptr<printcore::CoreState> state_;
};

}  // namespace qvp
