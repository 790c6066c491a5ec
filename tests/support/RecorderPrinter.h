// A platform root with the recording rendering plug-in installed as the driver of a printer over the sample
// model's GPD, for the tests of the print core's document flow.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "qvplatform/Platform.h"
#include "qvplatform/Spooler.h"
#include "support/TempRoot.h"
#include "windows.h"

namespace qvtest {

// Sets up a print queue whose driver is the recording plug-in, so that a test can print by name
// and compare the bytes that reach a port file. SetUp fills the root's driver folder, registers
// the driver and adds the default printer; Output reads that printer's port file back.
// AddUnevenPrinter derives a second driver from the GPD that SetUp copied, so SetUp has to run
// first.
class RecorderPrinterTest : public RootedTest {
protected:
    static constexpr char16_t kPrinter[] = u"Recorder";
    static constexpr char16_t kDriver[] = u"Recorder Driver";

    void SetUp() override
    {
        std::string folder = qvp::MapPath(qvp::DriverFolder());
        std::filesystem::create_directories(folder);
        std::filesystem::copy_file(BinDir() + "/libqvddirec.so", folder + "/qvddirec.dll");
        std::filesystem::copy_file(SourceDir() + "/models/qvsample/qvsample.gpd", folder + "/qvsample.gpd");
        // The driver's configuration file only has to be present under this name; its content is a
        // bare "{}", not a library.
        std::ofstream(folder + "/ui.dll") << "{}";
        DRIVER_INFO_3W d{};
        d.cVersion = 3;
        d.pName = const_cast<LPWSTR>(kDriver);
        d.pDriverPath = const_cast<LPWSTR>(u"qvddirec.dll");
        d.pDataFile = const_cast<LPWSTR>(u"qvsample.gpd");
        d.pConfigFile = const_cast<LPWSTR>(u"ui.dll");
        // Registered after the copies, because the structure names its files without a path, and
        // before AddPrinter, which refers to the driver by name.
        ASSERT_TRUE(AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&d))) << GetLastError();
        AddPrinter(kPrinter, "C:\\out.prn");
    }

    // Any number of printers can share kDriver; Output reads only the file of port C:\out.prn.
    void AddPrinter(const std::u16string& name, const std::string& port)
    {
        std::u16string port16 = qvp::ToUtf16(port);
        PRINTER_INFO_2W p{};
        p.pPrinterName = const_cast<LPWSTR>(name.c_str());
        p.pDriverName = const_cast<LPWSTR>(kDriver);
        p.pPortName = port16.data();
        HANDLE h = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&p));
        ASSERT_NE(h, nullptr) << GetLastError();
        ClosePrinter(h);
    }

    // A printer with the recorder over the sample GPD whose Letter paper has a printable area of 9600 x 12600 at
    // (120, 240) and whose 600 dpi option is dpiX x dpiY (master units of 1/1200 in).
    void AddUnevenPrinter(const std::u16string& name, int dpiX, int dpiY)
    {
        std::string folder = qvp::MapPath(qvp::DriverFolder());
        std::string gpd = ReadFile(folder + "/qvsample.gpd");
        // Replaces the first match only. A missing text fails the test, but the assertion leaves
        // just the lambda, so the steps after it still run.
        auto swap = [&](const std::string& from, const std::string& to) {
            size_t at = gpd.find(from);
            ASSERT_NE(at, std::string::npos) << from;
            gpd.replace(at, from.size(), to);
        };
        // The match includes the line break and the eight spaces, so reformatting the sample GPD
        // breaks it.
        swap("*PrintableOrigin: PAIR(200, 200)\n        *PrintableArea: PAIR(9800, 12800)",
             "*PrintableOrigin: PAIR(120, 240)\n        *PrintableArea: PAIR(9600, 12600)");
        // With 600 x 300, the origin (120, 240) falls at dot (60, 60) and the area becomes 4800 x
        // 3150 dots.
        swap("*DPI: PAIR(600, 600)", "*DPI: PAIR(" + std::to_string(dpiX) + ", " + std::to_string(dpiY) + ")");
        // Separate driver and data names keep the default printer's GPD unchanged: "P" gets "P
        // Driver", "P.gpd" and port "C:\P.prn".
        std::u16string driver = name + u" Driver", data = name + u".gpd";
        std::ofstream(folder + "/" + qvp::ToUtf8(data)) << gpd;
        DRIVER_INFO_3W d{};
        d.cVersion = 3;
        d.pName = driver.data();
        d.pDriverPath = const_cast<LPWSTR>(u"qvddirec.dll");
        d.pDataFile = data.data();
        d.pConfigFile = const_cast<LPWSTR>(u"ui.dll");
        ASSERT_TRUE(AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&d))) << GetLastError();
        std::u16string port = u"C:\\" + name + u".prn";
        PRINTER_INFO_2W p{};
        p.pPrinterName = const_cast<LPWSTR>(name.c_str());
        p.pDriverName = driver.data();
        p.pPortName = port.data();
        HANDLE h = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&p));
        ASSERT_NE(h, nullptr) << GetLastError();
        ClosePrinter(h);
    }

    // A file that cannot be opened gives an empty string, the same as an empty file.
    static std::string ReadFile(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string Output() const { return ReadFile(qvp::MapPath(u"C:\\out.prn")); }
};

}  // namespace qvtest
