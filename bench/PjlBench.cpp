// One PJL job header of the sample printer, made as the rendering plug-in makes it when a job begins: the
// render side's manager over the sample description and GPD, a filled job record, and CPJLMaker::MakeHeader
// under each page description language.
#include <benchmark/benchmark.h>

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
#include "framework/jcl/JobInfoRecord.h"
#include "framework/jcl/PjlMaker.h"
#include "host/model/DescriptionSettings.h"
#include "qvplatform/Platform.h"
#include "qvplatform/PrintCore.h"
#include "qvplatform/Scoped.h"

namespace {

struct Setup {
    ~Setup()
    {
        record.reset();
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
    std::unique_ptr<Qvpf::CJobInfoRecord> record;
};

// The sample model copied under a private platform root, its manager and a job record made once.
Setup& TheSetup()
{
    static Setup s;
    if (s.manager) return s;
    std::string folder = (std::filesystem::temp_directory_path() / "qvbench-pjl-XXXXXX").string();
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
    s.record = std::make_unique<Qvpf::CJobInfoRecord>();
    s.record->SetManager(s.manager.get());
    s.record->SetStringW(Qvpf::kDocumentName, u"Quarterly report.pdf");
    s.record->SetStringW(Qvpf::kUserName, u"ann");
    s.record->SetStringW(Qvpf::kHostName, u"WS7");
    s.record->SetStringW(Qvpf::kHostAddressJobString, u"192.0.2.7");
    s.record->FillJobSettings();
    s.record->FillAccountBlock(0);
    return s;
}

// The argument picks the "PDLKind": 0 PS, 1 PCL, 2 RKQ.
void BM_MakeHeader(benchmark::State& state)
{
    Setup& s = TheSetup();
    static const char* const kKinds[] = {"PS", "PCL", "RKQ"};
    if (FAILED(s.manager->SetOption(std::string("PDLKind"), std::string(kKinds[state.range(0)])))) std::abort();
    size_t bytes = 0;
    for (auto _ : state) {
        int32_t booklet = 0;
        Qvpf::CPJLMaker maker(s.manager.get(), s.record.get(), &booklet);
        std::string header;
        maker.MakeHeader(&header);
        bytes = header.size();
        benchmark::DoNotOptimize(header.data());
    }
    state.SetLabel(kKinds[state.range(0)]);
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_MakeHeader)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace
