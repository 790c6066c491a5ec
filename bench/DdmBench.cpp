// The render side's manager on the sample printer's description and GPD: reading every id that its adapter set
// owns once (integers with GetDdmValue, texts with GetDdmStringPtr, fonts with GetDdmLogfontW), each id as the
// first adapter that lists it answers.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <unordered_set>
#include <vector>

#include "framework/ddm/DeviceModelMgrDdm.h"
#include "framework/description/DeviceDescription.h"
#include "framework/description/DxdBinaryImage.h"
#include "framework/description/DxdTree.h"
#include "host/model/DescriptionSettings.h"
#include "qvplatform/Platform.h"
#include "qvplatform/PrintCore.h"
#include "qvplatform/Scoped.h"

namespace {

struct Setup {
    ~Setup()
    {
        manager.reset();
        uni.Reset();
        core.reset();
        description.reset();
        std::error_code ignored;
        if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
    }

    std::string folder;
    std::unique_ptr<Qvpf::CDeviceDescription_PlugIn_bin> description;
    std::shared_ptr<qvp::PrintCore> core;
    qvp::ComPtr<IPrintCoreHelperUni> uni;
    std::unique_ptr<Qvpf::CDeviceModelMgrDdm> manager;
    std::vector<Qvpf::DDMID> ids;  // each owned id once
};

// The sample model copied under a private platform root, its manager loaded once.
Setup& TheSetup()
{
    static Setup s;
    if (s.manager) return s;
    std::string folder = (std::filesystem::temp_directory_path() / "qvbench-ddm-XXXXXX").string();
    if (!mkdtemp(folder.data())) std::abort();
    s.folder = folder;
    qvp::SetRoot(folder + "/root");
    const std::string model = qvp::MapPath(u"C:\\Model");
    std::filesystem::copy(std::string(QV_SOURCE_DIR) + "/models/qvsample", model,
                          std::filesystem::copy_options::recursive);
    const std::u16string path = u"C:\\Model\\qvsample.dxd";
    Qvpf::CDxdTree tree(path);
    s.description = std::make_unique<Qvpf::CDeviceDescription_PlugIn_bin>(Qvpf::BuildBinaryImage(tree.GetRoot()));
    s.description->SetSourcePath(path);
    std::string error;
    s.core = qvp::PrintCore::Open(qvp::CoreKind::Unidrv, u"C:\\Model\\qvsample.gpd", nullptr, 0, 0, &error);
    if (!s.core) {
        std::fprintf(stderr, "core: %s\n", error.c_str());
        std::abort();
    }
    s.uni.Attach(s.core->CreateUniHelper());
    s.manager = std::make_unique<Qvpf::CDeviceModelMgrDdm>();
    s.manager->SetDeviceDescription(s.description.get());
    s.manager->SetCoreHelperUni(s.uni.get());
    s.manager->SetPublicDevmode(s.core->Devmode());
    s.manager->SetSettingsStore(std::make_unique<qvhost::DescriptionSettings>(s.description.get()));
    if (FAILED(s.manager->Initialize(1))) std::abort();
    s.manager->LoadSettings(nullptr, 4, true, false);
    std::vector<Qvpf::DDMID> listed;
    s.manager->GetDdmIds(&listed);
    std::unordered_set<Qvpf::DDMID> seen;
    for (Qvpf::DDMID id : listed)
        if (seen.insert(id).second) s.ids.push_back(id);
    return s;
}

void BM_ReadEveryOwnedId(benchmark::State& state)
{
    Setup& s = TheSetup();
    Qvpf::CDeviceModelMgrDdm& manager = *s.manager;
    size_t answered = 0;
    for (auto _ : state) {
        answered = 0;
        for (Qvpf::DDMID id : s.ids) {
            int typeClass = 0;
            manager.GetDdmValueType(id, &typeClass);
            HRESULT hr;
            if (typeClass == 1) {
                PCWSTR text = nullptr;
                hr = manager.GetDdmStringPtr(nullptr, 0, id, &text);
            } else if (typeClass == 2) {
                LOGFONTW font{};
                hr = manager.GetDdmLogfontW(id, &font);
            } else {
                int value = 0;
                hr = manager.GetDdmValue(nullptr, 0, id, &value);
            }
            answered += hr == S_OK;
            benchmark::DoNotOptimize(hr);
        }
    }
    state.counters["ids"] = static_cast<double>(s.ids.size());
    state.counters["answered"] = static_cast<double>(answered);
    state.counters["per_id"] =
        benchmark::Counter(static_cast<double>(s.ids.size()),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ReadEveryOwnedId)->Unit(benchmark::kMicrosecond);

}  // namespace
