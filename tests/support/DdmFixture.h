// The render side's device-model manager over a model description given as text, the sample GPD's core and
// the host's in-memory settings store, with a printer installed from the same description (for its forms).
// Its adapter set is built at once; tests add the adapters they exercise after it (the first adapter that
// lists an id answers), set options by name and read and write ids by number.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/ddm/DeviceModelMgrDdm.h"
#include "framework/features/Form.h"
#include "framework/model/DeviceModelMgr.h"
#include "host/model/DescriptionSettings.h"
#include "support/CoreFixture.h"
#include "support/ModelFolder.h"
#include "win/error.h"

namespace qvtest {

// The description text with every entry on a line of its own: tests write short features on one line
// ("*Feature: Fit { *InputType: PickOne *Option: Off }"), which the description syntax does not allow.
inline std::string OneEntryPerLine(const std::string& text)
{
    std::string out;
    bool quoted = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') quoted = !quoted;
        const bool breakBefore = !quoted && c == ' ' && i + 1 < text.size() &&
                                 (text[i + 1] == '*' || text[i + 1] == '{' || text[i + 1] == '}');
        out += breakBefore ? '\n' : c;
    }
    return out;
}

class DdmFixture : public CoreFixture {
protected:
    // Makes an initialised manager over the description, with a printer of it installed by the first call;
    // adapters are added with Add. A later call replaces the manager. The description's short one-line
    // features are spread over lines first.
    void Make(const std::string& description) { MakeAsWritten(OneEntryPerLine(description)); }
    // The same over a description that already has one entry per line (a model's own file).
    void MakeAsWritten(const std::string& text)
    {
        manager_.reset();
        Qvpf::CForm::DestroyInstances();
        if (uni_) uni_->Release();
        uni_ = nullptr;
        if (!printer_) printer_ = InstallDescribedPrinter(u"QV Ddm", "ddmtest", text);
        ASSERT_NE(printer_, nullptr);
        description_ = folder_.Load(text);
        Open(qvp::CoreKind::Unidrv);
        manager_ = std::make_unique<Qvpf::CDeviceModelMgrDdm>();
        manager_->SetPrinter(printer_.get());
        manager_->SetDeviceDescription(description_.get());
        manager_->SetCoreHelperUni(uni_);
        manager_->SetPublicDevmode(core_->Devmode());
        manager_->SetSettingsStore(std::make_unique<qvhost::DescriptionSettings>(description_.get()));
        ASSERT_EQ(manager_->Initialize(1), S_OK);
        manager_->EnsureDdmAdapters();
    }
    template <typename Adapter>
    void Add()
    {
        manager_->AddDdmAdapter(std::make_unique<Adapter>(manager_.get()));
    }
    void TearDown() override
    {
        manager_.reset();
        Qvpf::CForm::DestroyInstances();
        CoreFixture::TearDown();
    }

    std::string Option(const char* feature)
    {
        std::string option;
        return SUCCEEDED(manager_->GetOption(std::string(feature), &option)) ? option : "(failed)";
    }
    void Set(const char* feature, const std::string& option)
    {
        ASSERT_EQ(manager_->SetOption(std::string(feature), option), S_OK) << feature << "=" << option;
    }
    // The value of an id, or the failure as a text, so that a table row shows both at once.
    std::string Get(Qvpf::DDMID id)
    {
        int value = 0;
        HRESULT hr = manager_->GetDdmValue(nullptr, 0, id, &value);
        return hr == S_OK ? std::to_string(value) : "error " + std::to_string(hr);
    }
    HRESULT Put(Qvpf::DDMID id, int value) { return manager_->SetDdmValue(nullptr, 0, id, value); }
    std::vector<int> List(Qvpf::DDMID id)
    {
        std::vector<int> values;
        EXPECT_TRUE(manager_->GetDdmValueList(id, &values)) << id;
        return values;
    }

    ModelFolder folder_{u"C:\\Model\\"};
    qvp::ScopedPrinter printer_;
    std::unique_ptr<Qvpf::CDeviceDescription_PlugIn_bin> description_;
    std::unique_ptr<Qvpf::CDeviceModelMgrDdm> manager_;
};

}  // namespace qvtest
