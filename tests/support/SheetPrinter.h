// A platform root with a printer whose user-interface plug-in is the recording one ("qvuirec.dll" with its resource
// bundle) over the sample model's GPD, for the tests of the core's printer sheets. The plug-in writes a line per
// call to "C:\qvuirec.log"; Mode sets the registry value that changes its answers (RecordingUiPlugIn.cpp).
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "qvplatform/Platform.h"
#include "qvplatform/Spooler.h"
#include "support/ScreenFont.h"
#include "support/TempRoot.h"
#include "windows.h"

namespace qvtest {

class SheetPrinterTest : public RootedTest {
protected:
    static constexpr char16_t kSheetPrinter[] = u"Sheet Printer";

    void SetUp() override
    {
        // The screen's fonts are pinned: DejaVu Sans alone, which "MS Shell Dlg" maps to.
        InstallTestScreenFont();
        const std::string folder = qvp::MapPath(qvp::DriverFolder());
        std::filesystem::create_directories(folder);
        std::filesystem::copy_file(BinDir() + "/libqvuirec.so", folder + "/qvuirec.dll");
        std::filesystem::copy_file(SourceDir() + "/platform/printcore/recorder/qvuirec.res.json",
                                   folder + "/qvuirec.dll.res.json");
        std::filesystem::copy_file(BinDir() + "/libqvddirec.so", folder + "/qvddirec.dll");
        std::filesystem::copy_file(SourceDir() + "/models/qvsample/qvsample.gpd", folder + "/qvsample.gpd");
        DRIVER_INFO_3W d{};
        d.cVersion = 3;
        d.pName = const_cast<LPWSTR>(u"Sheet Driver");
        d.pDriverPath = const_cast<LPWSTR>(u"qvddirec.dll");
        d.pDataFile = const_cast<LPWSTR>(u"qvsample.gpd");
        d.pConfigFile = const_cast<LPWSTR>(u"qvuirec.dll");
        ASSERT_TRUE(AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&d))) << GetLastError();
        PRINTER_INFO_2W p{};
        p.pPrinterName = const_cast<LPWSTR>(kSheetPrinter);
        p.pDriverName = d.pName;
        p.pPortName = const_cast<LPWSTR>(u"C:\\sheet.prn");
        HANDLE h = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&p));
        ASSERT_NE(h, nullptr) << GetLastError();
        ClosePrinter(h);
    }

    // Sets the plug-in's mode ("revert", "throw", "noapply", "readonly", "nohide", joined by commas).
    static void Mode(const std::u16string& mode)
    {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\QV\\UiRecorder", 0, nullptr, 0, KEY_WRITE, nullptr,
                                  &key, nullptr),
                  ERROR_SUCCESS);
        RegSetValueExW(key, u"Mode", 0, REG_SZ, reinterpret_cast<const BYTE*>(mode.c_str()),
                       static_cast<DWORD>((mode.size() + 1) * sizeof(char16_t)));
        RegCloseKey(key);
    }

    // The plug-in's lines so far.
    static std::vector<std::string> PlugInLog()
    {
        std::ifstream in(qvp::MapPath(u"C:\\qvuirec.log"));
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
};

}  // namespace qvtest
