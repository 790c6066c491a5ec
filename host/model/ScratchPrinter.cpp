/*
 * Opens the named printer if the spooler already has it; otherwise it writes placeholder driver
 * files, registers a driver over them and adds a printer that uses it. The order matters, because
 * the driver registration names the files and the printer names the driver.
 */
#include "host/model/ScratchPrinter.h"

#include <filesystem>
#include <fstream>
#include <system_error>

#include "qvplatform/Platform.h"
#include "qvplatform/Spooler.h"
#include "win/error.h"
#include "win/spooler.h"

namespace qvhost {

namespace {

constexpr char16_t kDriver[] = u"QV Scratch Driver";

std::string Failure(const char* what)
{
    // Call this directly after the failed call, since another system call may replace the last
    // error.
    return std::string(what) + " failed (" + std::to_string(GetLastError()) + ")";
}

}  // namespace

qvp::ScopedPrinter OpenScratchPrinter(const std::u16string& name, std::string* error)
{
    qvp::ScopedPrinter printer;
    if (OpenPrinterW(name.c_str(), qvp::Out(printer), nullptr)) return printer;

    const std::string folder = qvp::MapPath(qvp::DriverFolder());
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    for (const char* file : {"scratch.dll", "scratch.gpd"}) std::ofstream(folder + "/" + file) << "x";
    DRIVER_INFO_3W driver{};
    driver.cVersion = 3;
    driver.pName = const_cast<LPWSTR>(kDriver);
    driver.pDriverPath = const_cast<LPWSTR>(u"scratch.dll");
    driver.pDataFile = const_cast<LPWSTR>(u"scratch.gpd");
    driver.pConfigFile = const_cast<LPWSTR>(u"scratch.dll");
    if (!AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&driver))) {
        if (error) *error = Failure("AddPrinterDriverW");
        return {};
    }
    // A named string, since pPortName takes a writable pointer that must stay valid through
    // AddPrinterW.
    std::u16string port = u"C:\\scratch.prn";
    PRINTER_INFO_2W info{};
    info.pPrinterName = const_cast<LPWSTR>(name.c_str());
    info.pDriverName = const_cast<LPWSTR>(kDriver);
    info.pPortName = port.data();
    HANDLE added = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
    if (!added) {
        if (error) *error = Failure("AddPrinterW");
        return {};
    }
    // From here the holder owns the handle and passes it to the caller.
    printer.reset(added);
    return printer;
}

}  // namespace qvhost
