// The UI context of one property sheet: the printer, the user's permission, the sheet kind, how the sheet was
// opened, and the core's common property-sheet UI handle and callback. Every page, dialog and control of the
// sheet reads it; the display framework records the first page's window in it.
#pragma once

#include <string>

#include "framework/util/CoreKind.h"
#include "win/compstui.h"
#include "win/types.h"

namespace Qvpf {
class IDeviceModelMgr;
}

namespace Qvui {

// The core the manager's printer runs on, as the manager knows it (Unidrv when it cannot tell).
Qvpf::CoreKind CoreKindOf(Qvpf::IDeviceModelMgr* manager);

enum SheetKind : int { kDocumentSheet = 1, kPrinterSheet = 2 };

class CSystemUIInfo {
public:
    // With a parameter block, the printer and its name come from it, and the permission is the absence of
    // DM_NOPERMISSION (document sheet) or DPS_NOPERMISSION (printer sheet) in its flags.
    CSystemUIInfo(HANDLE comPropSheet, OEMUIPSPARAM* parameters, PFNCOMPROPSHEET callback, int sheetKind);
    virtual ~CSystemUIInfo() = default;

    // The printer driver's dependent file with the extension ".chm" (its full path); false when there is none.
    virtual bool GetHelpFile(std::u16string* path);

    // How the sheet was opened (the host modes of ui/host/HostChecks.h), worked out once from the window at the
    // first request; the detail tells which window title matched.
    int GetHostMode(HWND window, int* detail = nullptr);

    HANDLE GetPrinter() const { return printer_; }
    const std::u16string& GetPrinterName() const { return printerName_; }
    HWND GetWindow() const { return window_; }
    void SetWindow(HWND window) { window_ = window; }
    bool HasPermission() const { return permission_; }
    void SetPermission(bool permission) { permission_ = permission; }
    int GetSheetKind() const { return sheetKind_; }
    HANDLE GetComPropSheet() const { return comPropSheet_; }
    PFNCOMPROPSHEET GetComPropSheetCallback() const { return callback_; }
    OEMUIPSPARAM* GetParameters() const { return parameters_; }
    bool HasParameters() const { return hasParameters_; }

protected:
    // The context of a print-time prompt (CPrintingUIInfo): no sheet, no parameter block.
    explicit CSystemUIInfo(HANDLE printer);

    HANDLE printer_ = nullptr;
    HWND window_ = nullptr;
    std::u16string printerName_;
    bool permission_ = false;
    int hostMode_;
    int hostDetail_ = 0;
    int sheetKind_;
    HANDLE comPropSheet_;
    OEMUIPSPARAM* parameters_;
    PFNCOMPROPSHEET callback_;
    bool hasParameters_ = false;
};

// The UI context at print time: the printer alone, a document sheet with permission, the name from GetPrinterW
// level 4.
class CPrintingUIInfo : public CSystemUIInfo {
public:
    explicit CPrintingUIInfo(HANDLE printer);
};

}  // namespace Qvui
