// A core over the sample model's GPD or PPD with its helper, for the tests of the device models.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "qvplatform/Platform.h"
#include "qvplatform/PrintCore.h"
#include "support/TempRoot.h"
#include "windows.h"

namespace qvtest {

class CoreFixture : public RootedTest {
protected:
    void Open(qvp::CoreKind kind)
    {
        std::string file = kind == qvp::CoreKind::Unidrv ? "qvsample.gpd" : "qvsample.ppd";
        std::string error;
        core_ = qvp::PrintCore::Open(kind, qvp::ToUtf16(SourceDir() + "/models/qvsample/" + file), nullptr, 0, 0,
                                     &error);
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

// A printer handle for favourites: the identity stand-in answers every non-null handle.
inline HANDLE SomePrinter() { return reinterpret_cast<HANDLE>(static_cast<uintptr_t>(0x5150)); }

}  // namespace qvtest
