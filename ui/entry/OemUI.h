// The user-interface plug-in's object: what the printer-driver core talks to (IPrintOemUI2, and through it
// IPrintOemUI). The core makes one per use (a DEVMODE request, a capability question, a sheet, an event) through
// the class factory. The object owns one device-model manager and binds to it what each call hands over (the
// printer, the public and private DEVMODE, the core's helper) before it uses it; the DEVMODE handler and the
// capability handler are made on first need and kept for the object's life.
//
// Threads: calls arrive on the caller's thread; DevMode holds the module's DevModeLock for the whole call, so
// the DEVMODE work of every object of the process is serialised. The other calls take no lock: one object is
// used by one thread at a time.
#pragma once

#include <memory>
#include <vector>

#include "framework/constraints/CstHandler.h"
#include "framework/description/ResourceHandler.h"
#include "framework/devcaps/DevCapsHandler.h"
#include "framework/facade/DataMgr.h"
#include "framework/facade/LayoutHandler.h"
#include "framework/model/DeviceModelMgr.h"
#include "framework/settings/DevmodeHandler.h"
#include "win/printcore.h"
#include "win/printoemui.h"

namespace Qvpf {
class CPrinterDriverSettingsStore;
}

namespace Qvui {

class CPropSheet;

class IOemUI final : public IPrintOemUI2 {
public:
    // One reference, the creator's; counted as a live object of the module until destroyed.
    IOemUI();

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    // Signature, version and the requested helper interfaces, each a DWORD. Every error sets the thread's last
    // error (ERROR_INVALID_PARAMETER, ERROR_INSUFFICIENT_BUFFER, ERROR_NOT_SUPPORTED) and answers E_FAIL.
    HRESULT STDMETHODCALLTYPE GetInfo(DWORD dwMode, PVOID pBuffer, DWORD cbSize, PDWORD pcbNeeded) override;
    // The private DEVMODE part: its size, default, conversion and merge (OEMDM_*); any other mode changes
    // nothing and answers S_OK. Takes DevModeLock.
    HRESULT STDMETHODCALLTYPE DevMode(DWORD dwMode, POEMDMPARAM pOemDMParam) override;
    // The first helper published (PostScript or Unidrv) fixes the object's core for its life; after it only the
    // core UI interface can be added, once. E_FAIL for anything else.
    HRESULT STDMETHODCALLTYPE PublishDriverInterface(IUnknown* pIUnknown) override;
    // The plug-in adds no items to the core's tree-view pages: a null item array gets the count 0. Modes other
    // than OEMCUIP_DOCPROP and OEMCUIP_PRNPROP set ERROR_INVALID_PARAMETER and answer E_FAIL.
    HRESULT STDMETHODCALLTYPE CommonUIProp(DWORD dwMode, POEMCUIPPARAM pOemCUIPParam) override;
    // The sheets' reasons. The first call binds the printer, the DEVMODE and the model services of the
    // OEMUIPSPARAM in lParamInit and makes the sheet object (document or printer sheet), which answers this and
    // every later reason (CPropSheet::HandleReason). A missing or wrong-version PROPSHEETUI_INFO sets
    // ERROR_INVALID_PARAMETER and answers S_OK, its Result untouched; a missing or short parameter block, or
    // one without a printer, is "no sheet" and is never read further; without a sheet object the answer is S_OK.
    HRESULT STDMETHODCALLTYPE DocumentPropertySheets(PPROPSHEETUI_INFO pPSUIInfo, LPARAM lParam) override;
    HRESULT STDMETHODCALLTYPE DevicePropertySheets(PPROPSHEETUI_INFO pPSUIInfo, LPARAM lParam) override;
    HRESULT STDMETHODCALLTYPE DevQueryPrintEx(POEMUIOBJ poemuiobj, PDEVQUERYPRINT_INFO pDQPInfo, PDEVMODEW pPublicDM,
                                              PVOID pOEMDM) override;
    // The plug-in's answer for the indices its capability handler takes: first from the capabilities cache
    // without the device model, then from the model bound to the call's printer and DEVMODE. S_OK or
    // S_DEVCAP_OUTPUT_FULL_REPLACEMENT as the capability says; every failure is E_NOTIMPL (the core's answer
    // stands). pOutput, when given, holds as many elements as the count question of the same object allowed.
    HRESULT STDMETHODCALLTYPE DeviceCapabilities(POEMUIOBJ poemuiobj, HANDLE hPrinter, PWSTR pDeviceName,
                                                 WORD wCapability, PVOID pOutput, PDEVMODEW pPublicDM, PVOID pOEMDM,
                                                 DWORD dwOld, DWORD* dwResult) override;
    // After a driver upgrade, on an object that has loaded settings: the settings of the printer the record
    // names stored again (kind 8), "DeviceFontTable" dropped and the capability cache refreshed. Always
    // E_NOTIMPL, so that the core does its own work too.
    HRESULT STDMETHODCALLTYPE UpgradePrinter(DWORD dwLevel, PBYTE pDriverUpgradeInfo) override;
    // PRINTER_EVENT_INITIALIZE prepares a newly installed printer (its printer data, settings, font
    // substitutions and capability cache); PRINTER_EVENT_DELETE and PRINTER_EVENT_DELETE_CONNECTION forget the
    // current user's data of the printer. S_OK also when the printer cannot be opened (nothing is done);
    // E_NOTIMPL for every other event.
    HRESULT STDMETHODCALLTYPE PrinterEvent(PWSTR pPrinterName, INT iDriverEvent, DWORD dwFlags,
                                           LPARAM lParam) override;
    HRESULT STDMETHODCALLTYPE DriverEvent(DWORD dwDriverEvent, DWORD dwLevel, LPBYTE pDriverInfo,
                                          LPARAM lParam) override;
    HRESULT STDMETHODCALLTYPE QueryColorProfile(HANDLE hPrinter, POEMUIOBJ poemuiobj, PDEVMODEW pPublicDM,
                                                PVOID pOEMDM, ULONG ulQueryMode, VOID* pvProfileData,
                                                ULONG* pcbProfileData, FLONG* pflProfileData) override;
    HRESULT STDMETHODCALLTYPE FontInstallerDlgProc(HWND hWnd, UINT usMsg, WPARAM wParam, LPARAM lParam) override;
    HRESULT STDMETHODCALLTYPE UpdateExternalFonts(HANDLE hPrinter, HANDLE hHeap, PWSTR pwstrCartridges) override;
    // Tells the spooler what the driver does itself: no extra blank pages for duplex (level 4), no colour
    // optimisation under Unidrv (level 2), and under the PostScript core one copy per job when the printer
    // collates without a disk. The record is an ATTRIBUTE_INFO_<level>. E_NOTIMPL when "Collate" cannot be read.
    HRESULT STDMETHODCALLTYPE QueryJobAttributes(HANDLE hPrinter, PDEVMODEW pDevmode, DWORD dwLevel,
                                                 LPBYTE lpAttributeInfo) override;
    // The core's standard pages are hidden in every mode: S_OK.
    HRESULT STDMETHODCALLTYPE HideStandardUI(DWORD dwMode) override;
    HRESULT STDMETHODCALLTYPE DocumentEvent(HANDLE hPrinter, HDC hdc, INT iEsc, ULONG cbIn, PVOID pvIn, ULONG cbOut,
                                            PVOID pvOut, PINT piResult) override;

private:
    ~IOemUI();

    Qvpf::CoreKind Core() const { return postScript_ ? Qvpf::CoreKind::PostScript : Qvpf::CoreKind::Unidrv; }
    IPrintCoreHelper* Helper() const;
    // The description of the printer's model, asked of the process's description holder once; false when it
    // cannot be loaded.
    bool LoadDescription(HANDLE printer);
    // What the manager gets when the call hands no private part of the current layout: none, or one holding the
    // description's defaults (the settings such a DEVMODE stands for).
    enum class MissingPart { None, Default };
    // Hands the private DEVMODE and the description to the manager and initialises it (mode 1). A private part
    // is taken (as a copy) only when it is one of this plug-in's current layout and of the size the description
    // gives. E_FAIL without a description.
    HRESULT LoadModel(HANDLE printer, const void* privateDevmode, MissingPart missing);
    // The layout, constraint and resource handlers over the description, each made once, and the data manager
    // wired to them and to the manager. A layout that cannot be read is left out (the data manager then answers
    // from the description); false without a description.
    bool InitModelServices();
    // The sheets' common part: while the object has no sheet object, each call binds the block's printer and
    // DEVMODE and the model services, as the call that makes the sheet object does.
    HRESULT PropertySheets(PPROPSHEETUI_INFO info, LPARAM lParam, bool document);
    // Whether the printer is of the model the object is bound to: an object bound to one printer's model never
    // loads or stores another model's settings for a printer an event names.
    bool IsOwnModel(HANDLE printer);
    // The eight long-time capability entries of the printer recomputed from its default DEVMODE.
    void RefreshCapabilityCache(HANDLE printer);
    // The steps of PrinterEvent(PRINTER_EVENT_INITIALIZE) on a printer opened with full access.
    void InitializePrinter(HANDLE printer);
    void SubstituteFonts(HANDLE printer);
    void DumpDevmodes(const char* title, const DEVMODEW* publicDevmode, const void* privateDevmode, HANDLE printer);

    LONG volatile refs_ = 1;
    IPrintCoreHelperUni* uni_ = nullptr;
    IPrintCoreHelperPS* ps_ = nullptr;
    IPrintCoreUI2* coreUI_ = nullptr;
    bool postScript_ = false;
    Qvpf::CDeviceDescription_PlugIn* description_ = nullptr;
    // The driver of the printer the description was loaded for: the model the object serves.
    std::u16string driverName_;
    // The manager's private DEVMODE part: the object's own copy, so that it outlives the call that handed it.
    std::vector<BYTE> privatePart_;
    // The bytes of a private part of the current layout, known once the manager has its settings store.
    DWORD partSize_ = 0;
    // The settings store the manager's description model owns (null before LoadModel made it).
    Qvpf::CPrinterDriverSettingsStore* store_ = nullptr;
    // Declared after the part and before the handlers, which read the manager: destroyed in the opposite order.
    Qvpf::CDeviceModelMgr manager_;
    std::unique_ptr<Qvpf::CDevmodeHandler> devmodeHandler_;
    std::unique_ptr<Qvpf::CDevCaps_Handler> capsHandler_;
    // The model services of the sheets and the printer events, and the facade that hands them out; the
    // facade is declared last, so that it goes before what it points at.
    std::unique_ptr<Qvpf::CLayoutHandler> layout_;
    std::unique_ptr<Qvpf::CCstHandler> constraints_;
    std::unique_ptr<Qvpf::CResourceHandler> resources_;
    Qvpf::CDataMgr dataMgr_;
    // The sheet object of the object's property sheet, made at its first call; its pages read the facade, so it
    // goes first.
    std::unique_ptr<CPropSheet> sheet_;
    // The sheet's DEVMODE part (the core's, for the sheet's lifetime) that OK hands the settings back into; null
    // when the sheet's settings did not come from it.
    void* sheetPart_ = nullptr;
};

}  // namespace Qvui
