// A platform root with printers whose drivers list description files, for the loader's tests.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "qvplatform/Platform.h"
#include "qvplatform/Spooler.h"
#include "support/TempRoot.h"
#include "windows.h"

namespace qvtest {

class DescriptionTest : public RootedTest {
protected:
    void SetUp() override
    {
        folder_ = qvp::MapPath(qvp::DriverFolder());
        std::filesystem::create_directories(folder_);
        std::ofstream(folder_ + "/render.dll") << "x";
    }

    // Writes a file into the driver folder.
    void WriteDriverFile(const std::string& name, const std::string& text)
    {
        std::ofstream(folder_ + "/" + name, std::ios::binary | std::ios::trunc) << text;
    }
    void CopySample(const std::string& name)
    {
        std::filesystem::copy_file(SourceDir() + "/models/qvsample/" + name, folder_ + "/" + name,
                                   std::filesystem::copy_options::overwrite_existing);
    }
    std::string DriverPath(const std::string& name) const { return folder_ + "/" + name; }
    static std::u16string WindowsPath(const std::string& name)
    {
        std::u16string folder = qvp::DriverFolder();
        if (folder.empty() || folder.back() != u'\\') folder += u'\\';
        return folder + qvp::ToUtf16(name);
    }

    // Installs a driver with these dependent files (already in the driver folder) and a printer on it;
    // with no files the driver is taken as installed already. Answers an open handle, closed by the
    // fixture.
    HANDLE AddPrinter(const std::string& printer, const std::string& driver, const std::vector<std::string>& deps)
    {
        std::u16string driver16 = qvp::ToUtf16(driver), printer16 = qvp::ToUtf16(printer);
        std::u16string list;
        for (const auto& d : deps) list += qvp::ToUtf16(d) + u'\0';
        list += u'\0';
        DRIVER_INFO_3W d{};
        d.cVersion = 3;
        d.pName = driver16.data();
        d.pDriverPath = const_cast<LPWSTR>(u"render.dll");
        d.pDataFile = const_cast<LPWSTR>(u"render.dll");
        d.pConfigFile = const_cast<LPWSTR>(u"render.dll");
        d.pDependentFiles = list.data();
        if (!deps.empty()) {
            EXPECT_TRUE(AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&d))) << GetLastError();
        }
        std::u16string port = u"C:\\out.prn";
        PRINTER_INFO_2W p{};
        p.pPrinterName = printer16.data();
        p.pDriverName = driver16.data();
        p.pPortName = port.data();
        HANDLE added = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&p));
        EXPECT_NE(added, nullptr) << GetLastError();
        if (added) ClosePrinter(added);
        PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
        HANDLE h = nullptr;
        EXPECT_TRUE(OpenPrinterW(printer16.c_str(), &h, &defaults)) << GetLastError();
        handles_.push_back(h);
        return h;
    }

    void TearDown() override
    {
        for (HANDLE h : handles_) ClosePrinter(h);
    }

    std::string folder_;
    std::vector<HANDLE> handles_;
};

}  // namespace qvtest
