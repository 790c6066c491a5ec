#include "ui/sheet/SystemUIInfo.h"

#include "framework/util/DriverInfo.h"
#include "ui/host/HostChecks.h"

namespace Qvui {

CSystemUIInfo::CSystemUIInfo(HANDLE comPropSheet, OEMUIPSPARAM* parameters, PFNCOMPROPSHEET callback, int sheetKind)
    : hostMode_(kHostUndetermined),
      sheetKind_(sheetKind),
      comPropSheet_(comPropSheet),
      parameters_(parameters),
      callback_(callback),
      hasParameters_(parameters != nullptr)
{
    if (!parameters) return;
    printer_ = parameters->hPrinter;
    if (parameters->pPrinterName) printerName_ = parameters->pPrinterName;
    const DWORD denied = sheetKind == kDocumentSheet ? DM_NOPERMISSION : DPS_NOPERMISSION;
    permission_ = (parameters->dwFlags & denied) == 0;
}

bool CSystemUIInfo::GetHelpFile(std::u16string* path)
{
    if (!path) return false;
    *path = Qvpf::FindDependentFile(printer_, u".chm");
    return !path->empty();
}

int CSystemUIInfo::GetHostMode(HWND window, int* detail)
{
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
