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
        std::ofstream(folder + "/ui.dll") << "{}";
        DRIVER_INFO_3W d{};
        d.cVersion = 3;
        d.pName = const_cast<LPWSTR>(kDriver);
        d.pDriverPath = const_cast<LPWSTR>(u"qvddirec.dll");
        d.pDataFile = const_cast<LPWSTR>(u"qvsample.gpd");
        d.pConfigFile = const_cast<LPWSTR>(u"ui.dll");
        ASSERT_TRUE(AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&d))) << GetLastError();
        AddPrinter(kPrinter, "C:\\out.prn");
    }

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
