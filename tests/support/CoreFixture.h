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
        if (kind == qvp::CoreKind::Unidrv) {
            uni_ = core_->CreateUniHelper();
            ASSERT_NE(uni_, nullptr);
        } else {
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

// A printer for favourites, installed in the test's root on first use there: its model description names
// the per-user root "Software\QV Test Model" and its identity is fixed, so tests know the key path.
// The caller owns the handle.
inline qvp::ScopedPrinter FavouritesPrinter()
{
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
    qvp::ScopedPrinter printer;
    if (OpenPrinterW(u"QV Favourites", qvp::Out(printer), &defaults)) return printer;
    const std::string folder = qvp::MapPath(qvp::DriverFolder());
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/favourites.dxd") << "*RegSubKey: \"QV Test Model\"\n";
    std::ofstream(folder + "/favourites.dll") << "x";
    std::u16string deps = std::u16string(u"favourites.dxd") + u'\0' + u'\0';
    DRIVER_INFO_3W d{};
    d.cVersion = 3;
    d.pName = const_cast<LPWSTR>(u"QV Favourites Test");
    d.pDriverPath = d.pDataFile = d.pConfigFile = const_cast<LPWSTR>(u"favourites.dll");
    d.pDependentFiles = deps.data();
    EXPECT_TRUE(AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&d))) << GetLastError();
    std::u16string port = u"C:\\favourites.prn";
    PRINTER_INFO_2W p{};
    p.pPrinterName = const_cast<LPWSTR>(u"QV Favourites");
    p.pDriverName = d.pName;
    p.pPortName = port.data();
    printer.reset(AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&p)));
    EXPECT_NE(printer, nullptr) << GetLastError();
    static const char16_t kId[] = u"QV Sample:00000000-0000-0000-0000-000000000001";
    EXPECT_EQ(SetPrinterDataExW(printer.get(), u"PrinterDriverData", u"PRNID", REG_SZ,
                                reinterpret_cast<const BYTE*>(kId), sizeof kId),
              static_cast<DWORD>(ERROR_SUCCESS));
    return printer;
}

}  // namespace qvtest
