/*
 * Collects the facts about a printer and its sheet that pages and prompts ask for later. The
 * constructors take the printer, its name and the permission once, from the parameter block or, at
 * print time, from the spooler. The host mode is left undetermined there and worked out at the
 * first request, as it takes a window the constructors do not have.
 */
#include "ui/sheet/SystemUIInfo.h"

#include "framework/model/DeviceModelMgr.h"
#include "framework/util/DriverInfo.h"
#include "ui/host/HostChecks.h"
#include "win/spooler.h"

namespace Qvui {

Qvpf::CoreKind CoreKindOf(Qvpf::IDeviceModelMgr* manager)
{
    auto* full = dynamic_cast<Qvpf::CDeviceModelMgr*>(manager);
    return full && full->IsPostScriptCore() ? Qvpf::CoreKind::PostScript : Qvpf::CoreKind::Unidrv;
}

CSystemUIInfo::CSystemUIInfo(HANDLE comPropSheet, OEMUIPSPARAM* parameters, PFNCOMPROPSHEET callback, int sheetKind)
    : hostMode_(kHostUndetermined),
      sheetKind_(sheetKind),
      comPropSheet_(comPropSheet),
      parameters_(parameters),
      callback_(callback),
      hasParameters_(parameters != nullptr)
{
    // Without a block the sheet has no printer, an empty name and no permission.
    if (!parameters) return;
    printer_ = parameters->hPrinter;
    if (parameters->pPrinterName) printerName_ = parameters->pPrinterName;
    // The flag word holds DM_ bits for a document sheet and DPS_ bits for a printer sheet, so the
    // kind decides which bit to test.
    const DWORD denied = sheetKind == kDocumentSheet ? DM_NOPERMISSION : DPS_NOPERMISSION;
    permission_ = (parameters->dwFlags & denied) == 0;
}

CSystemUIInfo::CSystemUIInfo(HANDLE printer)
    : printer_(printer),
      hostMode_(kHostUndetermined),
      sheetKind_(kDocumentSheet),
      comPropSheet_(nullptr),
      parameters_(nullptr),
      callback_(nullptr)
{
}

CPrintingUIInfo::CPrintingUIInfo(HANDLE printer) : CSystemUIInfo(printer)
{
    permission_ = true;
    Qvpf::PrinterInfoBuffer info;
    info.printer = printer;
    info.level = 4;
    if (Qvpf::LoadPrinterInfo(&info)) {
        const auto* record = reinterpret_cast<const PRINTER_INFO_4W*>(info.Data());
        if (record && record->pPrinterName) printerName_ = record->pPrinterName;
    }
}

bool CSystemUIInfo::GetHelpFile(std::u16string* path)
{
    if (!path) return false;
    *path = Qvpf::FindDependentFile(printer_, u".chm");
    return !path->empty();
}

int CSystemUIInfo::GetHostMode(HWND window, int* detail)
{
    // The detail is kept with the mode. A result that is itself undetermined is not held, so the
    // next call asks again.
    if (hostMode_ == kHostUndetermined) {
        int sheetType = kSheetNoParameters;
        if (parameters_) {
            if (sheetKind_ == kPrinterSheet) sheetType = kSheetPrinter;
            else sheetType = (parameters_->dwFlags & DM_USER_DEFAULT) ? kSheetDocumentUserDefault : kSheetDocument;
        }
        hostMode_ = GetHostUiMode(window, Qvpf::GetDriverName(printer_), sheetType, &hostDetail_);
    }
    if (detail) *detail = hostDetail_;
    return hostMode_;
}

}  // namespace Qvui
