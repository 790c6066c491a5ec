// A device-model manager over a printer installed through qvhost, as the plug-ins bind one: the description the
// loader gives for the printer, and the driver's data file as the core's description.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "framework/description/DXDSingleton.h"
#include "host/model/BoundManager.h"
#include "windows.h"

namespace qvtest {

// Null, with `error` set, when the printer has no description or the manager cannot be made; `description`
// receives the printer's description.
inline std::unique_ptr<qvhost::BoundManager> OpenInstalledManager(Qvpf::CDXDSingleton& loader, HANDLE printer,
                                                                  Qvpf::CDeviceDescription_PlugIn** description,
                                                                  std::string* error)
{
    *description = loader.GetDescription(printer);
    if (!*description) {
        *error = "the printer has no description";
        return nullptr;
    }
    DWORD needed = 0;
    GetPrinterDriverW(printer, nullptr, 2, nullptr, 0, &needed);
    std::vector<BYTE> driver(needed);
    if (!needed || !GetPrinterDriverW(printer, nullptr, 2, driver.data(), needed, &needed)) {
        *error = "the printer's driver cannot be read";
        return nullptr;
    }
    return qvhost::BoundManager::Open(*description, printer, qvp::CoreKind::Unidrv,
                                      reinterpret_cast<DRIVER_INFO_2W*>(driver.data())->pDataFile, error);
}

}  // namespace qvtest
