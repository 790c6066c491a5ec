// A printer over the sample model's GPD alone (Letter at 600 dpi by default; the paper's printable area starts
// 200 master units, 1/6 inch, from each edge), for tests and benchmarks of what reads a printer through its core:
// installed in the current platform root under the names given, its driver module a placeholder file.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include "qvplatform/Platform.h"
#include "qvplatform/Spooler.h"
#include "windows.h"

namespace qvtest {

// False when the spooler refuses the driver or the printer.
inline bool InstallSampleGpdPrinter(const std::u16string& printer, const std::u16string& driver,
                                    const std::string& module)
{
    const std::string folder = qvp::MapPath(qvp::DriverFolder());
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(std::string(QV_SOURCE_DIR) + "/models/qvsample/qvsample.gpd", folder + "/qvsample.gpd",
                               std::filesystem::copy_options::overwrite_existing);
    std::ofstream(folder + "/" + module) << "x";
    std::u16string moduleName = qvp::ToUtf16(module), driverName = driver, printerName = printer;
    std::u16string port = u"C:\\" + moduleName + u".prn";
    DRIVER_INFO_3W d{};
    d.cVersion = 3;
    d.pName = driverName.data();
    d.pDriverPath = d.pConfigFile = moduleName.data();
    d.pDataFile = const_cast<LPWSTR>(u"qvsample.gpd");
    if (!AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&d))) return false;
    PRINTER_INFO_2W p{};
    p.pPrinterName = printerName.data();
    p.pDriverName = driverName.data();
    p.pPortName = port.data();
    HANDLE h = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&p));
    if (!h) return false;
    ClosePrinter(h);
    return true;
}

}  // namespace qvtest
