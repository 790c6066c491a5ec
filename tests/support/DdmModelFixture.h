// Tests of the numbered-value (DDM) adapters: a device-model manager over a model description and the sample
// model's Unidrv core, with the host's in-memory settings store, so that adapters read and write real feature
// objects. The description is the sample model's own unless a test gives its text.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "framework/model/DeviceModelMgr.h"
#include "host/model/DescriptionSettings.h"
#include "support/CoreFixture.h"
#include "support/ModelFolder.h"
#include "win/error.h"

namespace qvtest {

template <class Manager = Qvpf::CDeviceModelMgr>
class DdmModelFixture : public CoreFixture {
protected:
    // The sample model's description text, with the files it includes copied beside it.
    std::string SampleDescription()
    {
        const std::string source = SourceDir() + "/models/qvsample/";
        for (const auto& entry : std::filesystem::directory_iterator(source))
            std::filesystem::copy_file(entry.path(),
                                       std::filesystem::path(qvp::MapPath(folder_.Folder())) /
                                           entry.path().filename(),
                                       std::filesystem::copy_options::overwrite_existing);
        std::ifstream in(source + "qvsample.dxd", std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Makes the manager over the description (the sample's when empty) and initialises it; a manager made
    // before goes first.
    Manager& Make(const std::string& description = std::string())
    {
        manager_.reset();
        if (uni_) uni_->Release();
        uni_ = nullptr;
        description_ = folder_.Load(description.empty() ? SampleDescription() : description);
        Open(qvp::CoreKind::Unidrv);
        manager_ = std::make_unique<Manager>();
        manager_->SetDeviceDescription(description_.get());
        manager_->SetCoreHelperUni(uni_);
        manager_->SetPublicDevmode(core_->Devmode());
        manager_->SetSettingsStore(std::make_unique<qvhost::DescriptionSettings>(description_.get()));
        EXPECT_EQ(manager_->Initialize(1), S_OK);
        return *manager_;
    }

    // The current option of a feature, or "(failed)".
    std::string Get(const char* feature)
    {
        PCSTR option = nullptr;
        return SUCCEEDED(manager_->GetOption(nullptr, 0, feature, &option)) && option ? option : "(failed)";
    }
    void Set(const char* feature, const char* option)
    {
        ASSERT_EQ(manager_->SetOption(nullptr, 0, feature, option), S_OK) << feature << "=" << option;
    }

    ModelFolder folder_{u"C:\\Model\\"};
    std::unique_ptr<Qvpf::CDeviceDescription_PlugIn_bin> description_;
    std::unique_ptr<Manager> manager_;
};

}  // namespace qvtest
