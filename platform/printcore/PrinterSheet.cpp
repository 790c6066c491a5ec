// The core's printer sheets: the user-interface plug-in's DocumentPropertySheets or DevicePropertySheets run
// through CommonPropertySheetUIW, with the DEVMODE the core keeps for the sheet and the settings written back
// after OK.
#include "qvplatform/PrinterSheet.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "CommonSheet.h"
#include "qvplatform/Platform.h"
#include "qvplatform/PrintCore.h"
#include "qvplatform/Scoped.h"
#include "win/debug.h"
#include "windows.h"

namespace qvp {

namespace {

struct SheetContext {
    IPrintOemUI* plugIn = nullptr;
    PrinterSheetKind kind = PrinterSheetKind::Document;
    OEMUIPSPARAM param{};
    PROPSHEETUI_INFO plugInInfo{};  // the plug-in's own view, kept across the reasons (its UserData lives here)
    std::u16string title;
};

// Windows: the core's sheet function hands each reason on to the plug-in, with the OEMUIPSPARAM as lParamInit.
LONG CALLBACK ForwardToPlugIn(PPROPSHEETUI_INFO info, LPARAM lParam)
{
    auto* ctx = reinterpret_cast<SheetContext*>(info->lParamInit);
    PROPSHEETUI_INFO& mine = ctx->plugInInfo;
    mine.cbSize = sizeof mine;
    mine.Version = PROPSHEETUI_INFO_VERSION;
    mine.Flags = info->Flags;
    mine.Reason = info->Reason;
    mine.hComPropSheet = info->hComPropSheet;
    mine.pfnComPropSheet = info->pfnComPropSheet;
    mine.lParamInit = reinterpret_cast<LPARAM>(&ctx->param);
    mine.Result = 0;
    LPARAM argument = lParam;
    if (info->Reason == PROPSHEETUI_REASON_INIT) argument = reinterpret_cast<LPARAM>(&ctx->param);
    auto* header = info->Reason == PROPSHEETUI_REASON_GET_INFO_HEADER
                       ? reinterpret_cast<PROPSHEETUI_INFO_HEADER*>(lParam)
                       : nullptr;
    if (header) header->pTitle = ctx->title.data();
    const HRESULT hr = ctx->kind == PrinterSheetKind::Document ? ctx->plugIn->DocumentPropertySheets(&mine, argument)
                                                               : ctx->plugIn->DevicePropertySheets(&mine, argument);
    if (header) {
        // Windows: the core is the sheet's top-level caller, so its header titles the window; the plug-in is
        // asked as for a part of a sheet it joins, and what it answers for the title is not shown.
        header->pTitle = ctx->title.data();
        header->Flags &= static_cast<WORD>(~(PSUIHDRF_PROPTITLE | PSUIHDRF_DEFTITLE));
    }
    info->Result = mine.Result;
    info->UserData = mine.UserData;
    return SUCCEEDED(hr) ? 1 : -1;
}

std::u16string PrinterName(HANDLE printer)
{
    DWORD needed = 0;
    GetPrinterW(printer, 4, nullptr, 0, &needed);
    std::vector<BYTE> buffer(needed ? needed : 1);
    if (!needed || !GetPrinterW(printer, 4, buffer.data(), needed, &needed)) return {};
    const auto* info = reinterpret_cast<const PRINTER_INFO_4W*>(buffer.data());
    return info->pPrinterName ? info->pPrinterName : u"";
}

void DebugLine(const std::string& text)
{
    const std::u16string wide = ToUtf16("printer sheet: " + text + "\n");
    OutputDebugStringW(wide.c_str());
}

}  // namespace

PrinterSheetOutcome OpenPrinterSheet(HANDLE printer, PrinterSheetKind kind, const DEVMODEW* devmode, DWORD flags,
                                     HWND owner)
{
    PrinterSheetOutcome out;
    std::string error;
    // 1. The plug-in, through its class factory, and the core of the printer's model.
    std::unique_ptr<UiPlugIn> plugIn = UiPlugIn::ForPrinter(printer, &error);
    if (!plugIn) {
        out.error = error.empty() ? "the printer's driver names no user-interface plug-in" : error;
        return out;
    }
    std::shared_ptr<PrintCore> core = PrintCore::OpenForPrinter(printer, nullptr, &error);
    if (!core) {
        out.error = error;
        return out;
    }
    const std::u16string name = PrinterName(printer);
    // The sheet's DEVMODE: the document's taken in with the plug-in's part, else the default with it. Both publish
    // the core's helper to the plug-in first.
    std::vector<BYTE> working;
    if (devmode) {
        std::string note;
        working = core->TakeInDevmodeWith(plugIn->Object(), printer, name, devmode,
                                          DWORD(devmode->dmSize) + devmode->dmDriverExtra, true, &error, &note);
        if (working.empty()) error = "the DEVMODE " + error;
    } else {
        working = core->DefaultDevmodeWith(plugIn->Object(), printer, name, &error);
    }
    if (working.empty()) {
        out.error = error;
        return out;
    }
    const WORD plugInPart = static_cast<WORD>(working.size() - sizeof(DEVMODEW) - core->CoreExtraSize());
    core->ResetDevmode(reinterpret_cast<const DEVMODEW*>(working.data()), static_cast<DWORD>(working.size()),
                       plugInPart);
    {
        ComPtr<IPrintCoreUI2> coreUi;
        coreUi.Attach(core->CreateCoreUI());
        plugIn->Object()->PublishDriverInterface(coreUi.get());
    }
    // 2. The core's standard pages: the plug-in hides them, or the sheet is shown without them all the same.
    ComPtr<IPrintOemUI2> second;
    HRESULT hidden = E_NOINTERFACE;
    if (SUCCEEDED(plugIn->Object()->QueryInterface(IID_IPrintOemUI2, second.PutVoid())) && second)
        hidden = second->HideStandardUI(static_cast<DWORD>(kind));
    if (hidden != S_OK) DebugLine("the plug-in does not hide the core's standard pages; they are not offered here");
    // 3. to 7. The plug-in's sheet function through the common property-sheet UI.
    SheetContext ctx;
    ctx.plugIn = plugIn->Object();
    ctx.kind = kind;
    ctx.title = name + (kind == PrinterSheetKind::Document ? u" Printing Preferences" : u" Properties");
    DEVMODEW* current = core->Devmode();
    ctx.param.cbSize = sizeof ctx.param;
    ctx.param.poemuiobj = core->UIObject();
    ctx.param.hPrinter = printer;
    std::u16string nameCopy = name;
    ctx.param.pPrinterName = nameCopy.data();
    ctx.param.hModule = plugIn->Module();
    ctx.param.hOEMHeap = GetProcessHeap();
    ctx.param.pPublicDM = current;
    ctx.param.pOEMDM = reinterpret_cast<BYTE*>(current) + core->DevmodeSize() - plugInPart;
    ctx.param.dwFlags = flags;
    DWORD result = CPSUI_CANCEL;
    if (CommonPropertySheetUIW(owner, ForwardToPlugIn, reinterpret_cast<LPARAM>(&ctx), &result) < 0) {
        const DWORD code = GetLastError();
        const std::string why = printcore::LastSheetFailure();
        out.error = why == printcore::kNoPageAdded ? "the plug-in added no pages"
                                                   : "the plug-in's sheet failed (error " + std::to_string(code) +
                                                         ")" + (why.empty() ? "" : ": " + why);
        return out;
    }
    out.ran = true;
    out.result = result;
    if (result != CPSUI_OK) return out;
    const BYTE* bytes = reinterpret_cast<const BYTE*>(core->Devmode());
    std::vector<BYTE> settings(bytes, bytes + core->DevmodeSize());
    if (kind == PrinterSheetKind::Document) {
        out.devmode = std::move(settings);
    } else if (!(flags & DPS_NOPERMISSION)) {
        // The printer sheet's settings become the printer's default, as the core stores them for the printer.
        PRINTER_INFO_8W info{reinterpret_cast<DEVMODEW*>(settings.data())};
        if (!SetPrinterW(printer, 8, reinterpret_cast<LPBYTE>(&info), 0))
            out.error =
                "the printer's default DEVMODE cannot be written (error " + std::to_string(GetLastError()) + ")";
    }
    return out;
}

}  // namespace qvp
