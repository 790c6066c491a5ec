// The render side's manager over the sample printer's description and GPD, as the benchmarks that read the
// sample's settings start from it: the sample model copied under a private platform root (removed again at
// the end), its binary description, the Unidrv core with its helper and the loaded manager.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "framework/ddm/DeviceModelMgrDdm.h"
#include "framework/description/DeviceDescription.h"
#include "framework/description/DxdBinaryImage.h"
#include "framework/description/DxdTree.h"
#include "host/model/DescriptionSettings.h"
#include "qvplatform/Platform.h"
#include "qvplatform/PrintCore.h"
#include "qvplatform/Scoped.h"

namespace qvbench {

class SampleRenderManager {
public:
    // tag names the temporary folder ("qvbench-TAG-…"); any failure aborts the benchmark.
    explicit SampleRenderManager(const char* tag)
    {
        std::string folder =
            (std::filesystem::temp_directory_path() / ("qvbench-" + std::string(tag) + "-XXXXXX")).string();
        if (!mkdtemp(folder.data())) std::abort();
        folder_ = folder;
        qvp::SetRoot(folder + "/root");
        const std::string model = qvp::MapPath(u"C:\\Model");
        std::filesystem::copy(std::string(QV_SOURCE_DIR) + "/models/qvsample", model,
                              std::filesystem::copy_options::recursive);
        const std::u16string path = u"C:\\Model\\qvsample.dxd";
        Qvpf::CDxdTree tree(path);
        description_ = std::make_unique<Qvpf::CDeviceDescription_PlugIn_bin>(Qvpf::BuildBinaryImage(tree.GetRoot()));
        description_->SetSourcePath(path);
        std::string error;
        core_ = qvp::PrintCore::Open(qvp::CoreKind::Unidrv, u"C:\\Model\\qvsample.gpd", nullptr, 0, 0, &error);
        if (!core_) {
            std::fprintf(stderr, "core: %s\n", error.c_str());
            std::abort();
        }
        uni_.Attach(core_->CreateUniHelper());
        manager_ = std::make_unique<Qvpf::CDeviceModelMgrDdm>();
        manager_->SetDeviceDescription(description_.get());
        manager_->SetCoreHelperUni(uni_.get());
        manager_->SetPublicDevmode(core_->Devmode());
        manager_->SetSettingsStore(std::make_unique<qvhost::DescriptionSettings>(description_.get()));
        if (FAILED(manager_->Initialize(1))) std::abort();
        manager_->LoadSettings(nullptr, 4, true, false);
    }
    ~SampleRenderManager()
    {
        manager_.reset();
        uni_.Reset();
        core_.reset();
        description_.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    SampleRenderManager(const SampleRenderManager&) = delete;
    SampleRenderManager& operator=(const SampleRenderManager&) = delete;

    Qvpf::CDeviceModelMgrDdm& Manager() { return *manager_; }

private:
    std::string folder_;
    std::unique_ptr<Qvpf::CDeviceDescription_PlugIn_bin> description_;
    std::shared_ptr<qvp::PrintCore> core_;
    qvp::ComPtr<IPrintCoreHelperUni> uni_;
    std::unique_ptr<Qvpf::CDeviceModelMgrDdm> manager_;
};

}  // namespace qvbench
