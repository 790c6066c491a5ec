// A core over the sample model's GPD or PPD with its helper, for the tests of the device models.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "qvplatform/Platform.h"
#include "qvplatform/PrintCore.h"
#include "qvplatform/Scoped.h"
#include "qvplatform/Spooler.h"
#include "support/TempRoot.h"
#include "windows.h"

namespace qvtest {

class CoreFixture : public RootedTest {
protected:
    void Open(qvp::CoreKind kind)
    {
        std::string file = kind == qvp::CoreKind::Unidrv ? "qvsample.gpd" : "qvsample.ppd";
        std::string error;
        core_ = qvp::PrintCore::Open(kind, qvp::ImportHostPath(SourceDir() + "/models/qvsample/" + file), nullptr, 0,
                                     0, &error);
        ASSERT_NE(core_, nullptr) << error;
        // A helper of the same kind opened before is let go.
        if (kind == qvp::CoreKind::Unidrv) {
            if (uni_) uni_->Release();
            uni_ = core_->CreateUniHelper();
            ASSERT_NE(uni_, nullptr);
        } else {
            if (ps_) ps_->Release();
            ps_ = core_->CreatePSHelper();
            ASSERT_NE(ps_, nullptr);
        }
    }
    void TearDown() override
    {
        if (uni_) uni_->Release();
        if (ps_) ps_->Release();
    }
    IPrintCoreHelper* Helper() const
    {
        return uni_ ? static_cast<IPrintCoreHelper*>(uni_) : static_cast<IPrintCoreHelper*>(ps_);
    }
    // The option of a feature in the core's current DEVMODE, read by the helper itself.
    std::string CoreOption(const char* feature) const
    {
        PCSTR option = nullptr;
        HRESULT hr = Helper()->GetOption(core_->Devmode(), core_->DevmodeSize(), feature, &option);
        return SUCCEEDED(hr) && option ? option : "(failed)";
    }

    std::shared_ptr<qvp::PrintCore> core_;
    IPrintCoreHelperUni* uni_ = nullptr;
    IPrintCoreHelperPS* ps_ = nullptr;
};

inline std::vector<std::string> Strings(PCSTR* list, DWORD n)
{
    return list ? std::vector<std::string>(list, list + n) : std::vector<std::string>{};
}

// Installs, in the test's root, a driver whose only dependent file is the model description STEM.dxd with
// the given text, and a printer of that driver named PRINTER (its driver "PRINTER Test", its port
// "C:\\STEM.prn"). The caller owns the handle; a failed step fails the test and leaves it empty.
inline qvp::ScopedPrinter InstallDescribedPrinter(const std::u16string& printerName, const std::string& stem,
                                                  const std::string& description)
{
    const std::string folder = qvp::MapPath(qvp::DriverFolder());
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/" + stem + ".dxd") << description;
    std::ofstream(folder + "/" + stem + ".dll") << "x";
    const std::u16string dll = qvp::ToUtf16(stem + ".dll");
    const std::u16string deps = qvp::ToUtf16(stem + ".dxd") + u'\0' + u'\0';
    std::u16string driverName = printerName + u" Test";
    DRIVER_INFO_3W d{};
    d.cVersion = 3;
    d.pName = driverName.data();
    d.pDriverPath = d.pDataFile = d.pConfigFile = const_cast<LPWSTR>(dll.c_str());
    d.pDependentFiles = const_cast<LPWSTR>(deps.c_str());
    EXPECT_TRUE(AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&d))) << GetLastError();
    std::u16string port = u"C:\\" + qvp::ToUtf16(stem) + u".prn";
    std::u16string name = printerName;
    PRINTER_INFO_2W p{};
    p.pPrinterName = name.data();
    p.pDriverName = d.pName;
    p.pPortName = port.data();
    qvp::ScopedPrinter printer(AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&p)));
    EXPECT_NE(printer, nullptr) << GetLastError();
    return printer;
}

// A printer for favourites, installed in the test's root on first use there: its model description names
// the per-user root "Software\QV Test Model" and its identity is fixed, so tests know the key path.
// The caller owns the handle.
inline qvp::ScopedPrinter FavouritesPrinter()
{
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
    qvp::ScopedPrinter printer;
    if (OpenPrinterW(u"QV Favourites", qvp::Out(printer), &defaults)) return printer;
    printer = InstallDescribedPrinter(u"QV Favourites", "favourites", "*RegSubKey: \"QV Test Model\"\n");
    static const char16_t kId[] = u"QV Sample:00000000-0000-0000-0000-000000000001";
    EXPECT_EQ(SetPrinterDataExW(printer.get(), u"PrinterDriverData", u"PRNID", REG_SZ,
                                reinterpret_cast<const BYTE*>(kId), sizeof kId),
              static_cast<DWORD>(ERROR_SUCCESS));
    return printer;
}

}  // namespace qvtest
