// The generated model of the device-model benchmarks: a description of 600 features of five options each,
// every tenth standing for a core feature through "*GPDKeywordMap:" (the first one for a feature the core
// lacks), beside a Unidrv core of a few features of its own. Written under a private platform root and loaded
// once per program.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include <benchmark/benchmark.h>

#include "framework/constraints/CstHandler.h"
#include "framework/constraints/CstOptionsInfo.h"
#include "framework/description/DeviceDescription.h"
#include "framework/description/DxdBinaryImage.h"
#include "framework/description/DxdTree.h"
#include "framework/facade/DataMgr.h"
#include "framework/model/DeviceModelMgr.h"
#include "host/model/DescriptionSettings.h"
#include "qvplatform/Platform.h"
#include "qvplatform/PrintCore.h"
#include "qvplatform/Scoped.h"

namespace qvbench {

constexpr int kGeneratedFeatures = 600;
constexpr int kGeneratedOptions = 5;

// The description text; featureLines (whole lines) go into every feature's block, after its default; extra
// (whole features) follows the generated ones.
inline std::string GenerateFeatureModel(const std::string& featureLines = {}, const std::string& extra = {})
{
    std::string text = "*ModelName: \"Bench\"\n";
    for (int f = 0; f < kGeneratedFeatures; ++f) {
        text += "*Feature: F" + std::to_string(f) + "\n{\n    *InputType: PickOne\n    *DefaultOption: O0\n";
        text += featureLines;
        if (f % 10 == 0) text += "    *GPDKeywordMap: " + std::string(f == 0 ? "Missing" : "Orientation") + "\n";
        for (int o = 0; o < kGeneratedOptions; ++o)
            text += "    *Option: O" + std::to_string(o) + " { *Name: \"Option\" }\n";
        text += "}\n";
    }
    return text + extra;
}

inline constexpr char kGeneratedCore[] =
    "*Feature: Orientation { *DefaultOption: PORTRAIT *Option: PORTRAIT { *Name: \"Portrait\" }\n"
    "  *Option: LANDSCAPE_CC90 { *Name: \"Landscape\" } }\n"
    "*Feature: Resolution { *Option: 300dpi { *Name: \"300\" } *Option: 600dpi { *Name: \"600\" } }\n"
    "*Feature: InputBin { *Option: AUTO { *Name: \"Auto\" } *Option: Tray1 { *Name: \"Tray 1\" } }\n";

struct GeneratedModel {
    ~GeneratedModel()
    {
        uni.Reset();
        core.reset();
        description.reset();
        std::error_code ignored;
        if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
    }

    // The program's model, made on the first call with that call's featureLines and extra features.
    static GeneratedModel& Get(const std::string& featureLines = {}, const std::string& extra = {})
    {
        static GeneratedModel s;
        if (s.description) return s;
        std::string folder = (std::filesystem::temp_directory_path() / "qvbench-mgr-XXXXXX").string();
        if (!mkdtemp(folder.data())) std::abort();
        s.folder = folder;
        qvp::SetRoot(folder + "/root");
        // The files live on the root's drive C, where the system reads Windows paths.
        const std::u16string path = u"C:\\Bench\\model.dxd", corePath = u"C:\\Bench\\core.gpd";
        std::filesystem::create_directories(qvp::MapPath(u"C:\\Bench"));
        std::ofstream(qvp::MapPath(path), std::ios::binary) << GenerateFeatureModel(featureLines, extra);
        std::ofstream(qvp::MapPath(corePath), std::ios::binary) << kGeneratedCore;
        Qvpf::CDxdTree tree(path);
        s.description = std::make_unique<Qvpf::CDeviceDescription_PlugIn_bin>(Qvpf::BuildBinaryImage(tree.GetRoot()));
        s.description->SetSourcePath(path);
        std::string error;
        s.core = qvp::PrintCore::Open(qvp::CoreKind::Unidrv, corePath, nullptr, 0, 0, &error);
        if (!s.core) {
            std::fprintf(stderr, "core: %s\n", error.c_str());
            std::abort();
        }
        s.uni.Attach(s.core->CreateUniHelper());
        return s;
    }

    // A manager over the model with the host's settings store, ready for Initialize.
    std::unique_ptr<Qvpf::CDeviceModelMgr> NewManager()
    {
        auto manager = std::make_unique<Qvpf::CDeviceModelMgr>();
        manager->SetDeviceDescription(description.get());
        manager->SetCoreHelperUni(uni.get());
        manager->SetPublicDevmode(core->Devmode());
        manager->SetSettingsStore(std::make_unique<qvhost::DescriptionSettings>(description.get()));
        return manager;
    }

    std::string folder;
    std::unique_ptr<Qvpf::CDeviceDescription_PlugIn_bin> description;
    std::shared_ptr<qvp::PrintCore> core;
    qvp::ComPtr<IPrintCoreHelperUni> uni;
};

// The model's settings as the user interface reaches them: an initialised manager with its constraint handler,
// behind a data manager (the facade, or a facade of the benchmark's own). featureLines and extra go to
// GeneratedModel::Get.
template <class DataMgr>
struct BasicGeneratedData {
    explicit BasicGeneratedData(const std::string& featureLines = {}, const std::string& extra = {})
    {
        GeneratedModel& model = GeneratedModel::Get(featureLines, extra);
        manager = model.NewManager();
        if (FAILED(manager->Initialize(1))) std::abort();
        handler = Qvpf::CCstHandler::Create(model.description.get(), manager.get());
        if (!handler) std::abort();
        data.SetDeviceModelMgr(manager.get());
        data.SetCstHandler(handler.get());
    }
    ~BasicGeneratedData()
    {
        handler.reset();
        manager.reset();
    }

    std::unique_ptr<Qvpf::CDeviceModelMgr> manager;
    std::unique_ptr<Qvpf::CCstHandler> handler;
    DataMgr data;
};
struct GeneratedData : BasicGeneratedData<Qvpf::CDataMgr> {
    using BasicGeneratedData::BasicGeneratedData;
};

// The constraint engine's share of a page's refresh: the feature states, then the option states of each feature
// the page lists.
inline void RefreshEngineStates(Qvpf::CCstHandler& handler, const std::vector<std::string>& features)
{
    handler.RefreshFeatureStates();
    for (const auto& feature : features) {
        Qvpf::CCstOptionsInfo options;
        handler.CollectOptionStates(nullptr, 0, feature, &options);
        benchmark::DoNotOptimize(options.GetList().data());
    }
}

}  // namespace qvbench
