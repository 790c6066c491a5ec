// A platform root with one installed driver and printer, for the spooler tests.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "qvplatform/Platform.h"
#include "qvplatform/Spooler.h"
#include "support/TempRoot.h"
#include "windows.h"

namespace qvtest {

// The inherited root_ is constructed before SetUp runs, so the driver files, the driver and the
// printer all go into the test's own root.
class SpoolerTest : public RootedTest {
protected:
    static constexpr char16_t kPrinter[] = u"Test Printer";
    static constexpr char16_t kDriver[] = u"Test Driver";

    void SetUp() override
    {
        driverFolder_ = qvp::MapPath(qvp::DriverFolder());
        std::filesystem::create_directories(driverFolder_);
        for (const char* f : {"render.dll", "ui.dll", "model.gpd", "model.dxd", "model.cfg", "strings.dll"})
            std::ofstream(driverFolder_ + "/" + f) << "x";
        // The dependent files form one list in which a null ends each name and one more null ends
        // the list. It is joined piece by piece because a literal with embedded nulls would be cut
        // at the first one.
        std::u16string deps = std::u16string(u"model.dxd") + u'\0' + u"model.cfg" + u'\0' + u"strings.dll" + u'\0' + u'\0';
        DRIVER_INFO_3W d{};
        d.cVersion = 3;
        d.pName = const_cast<LPWSTR>(kDriver);
        d.pDriverPath = const_cast<LPWSTR>(u"render.dll");
        d.pDataFile = const_cast<LPWSTR>(u"model.gpd");
        d.pConfigFile = const_cast<LPWSTR>(u"ui.dll");
        d.pDependentFiles = deps.data();
        // A failed assertion leaves SetUp here, so no printer is added without its driver.
        ASSERT_TRUE(AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&d))) << GetLastError();
        AddPrinter(kPrinter, "C:\\out.prn");
    }

    void AddPrinter(const std::u16string& name, const std::string& port)
    {
        // Kept in a local because the structure holds only a pointer to it, which must last
        // through AddPrinterW.
        std::u16string port16 = qvp::ToUtf16(port);
        PRINTER_INFO_2W p{};
        p.pPrinterName = const_cast<LPWSTR>(name.c_str());
        p.pDriverName = const_cast<LPWSTR>(kDriver);
        p.pPortName = port16.data();
        HANDLE h = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&p));
        ASSERT_NE(h, nullptr) << GetLastError();
        ClosePrinter(h);
    }

    // A failed open is reported but does not stop the test. The caller closes the handle with
    // ClosePrinter.
    HANDLE Open(ACCESS_MASK access, const char16_t* name = kPrinter)
    {
        PRINTER_DEFAULTSW defaults{nullptr, nullptr, access};
        HANDLE h = nullptr;
        EXPECT_TRUE(OpenPrinterW(name, &h, &defaults)) << GetLastError();
        return h;
    }

    std::string Root() const { return root_.Path(); }
    std::string driverFolder_;
};

// Calls a spooler function twice the way callers do: for the size, then into a buffer of that size.
template <typename Call>
std::vector<BYTE> SizeQuery(Call call)
{
    DWORD needed = 0;
    // The sizing call has to fail, so this helper does not suit a query that succeeds with no
    // data.
    EXPECT_FALSE(call(nullptr, 0, &needed));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    std::vector<BYTE> buffer(needed);
    // Starts at zero so that a second call which leaves the size unset is noticed.
    DWORD again = 0;
    EXPECT_TRUE(call(buffer.data(), needed, &again)) << GetLastError();
    EXPECT_EQ(again, needed);
    return buffer;
}

}  // namespace qvtest
