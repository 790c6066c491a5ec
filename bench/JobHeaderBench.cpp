// The bytes in front of and behind a render job's pages on the sample printer: the render job header (the
// special-pages ticket and the PJL header, as the render job assembles them) against the plain PJL header of
// the same settings, and the job-information lines of a long job against those of a job a tenth as long.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "SampleRenderManager.h"
#include "framework/jcl/JobInfoRecord.h"
#include "framework/jcl/PjlMaker.h"
#include "render/output/QvJobInfo.h"
#include "render/output/RenderJobHeader.h"
#include "render/pdev/OemPDEV.h"

namespace {

// The sample's manager with special pages on and a record of a document, made once.
struct HeaderSetup {
    HeaderSetup()
    {
        Qvpf::CDeviceModelMgrDdm& manager = sample.Manager();
        std::ifstream in(std::string(QV_SOURCE_DIR) + "/fuzz/corpus/page_inserts/covers-insert-exception.bin",
                         std::ios::binary);
        const std::vector<BYTE> blob{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        if (blob.empty() || FAILED(manager.SetOption(std::string("PDLKind"), std::string("RKQ"))) ||
            FAILED(manager.SetOption(std::string("pfsst_QJTF_SpecialPages"), std::string("ON"))) ||
            FAILED(manager.SetOptionBinary("SpecialPagesSummary", blob.data(), static_cast<DWORD>(blob.size()))))
            std::abort();
        // The document's record as the user-interface side delivers it.
        auto info = std::make_unique<Qvrend::DocumentInfoBase>();
        Qvpf::CJobInfoRecord& record = info->jobInfo;
        record.SetManager(&manager);
        record.SetStringW(Qvpf::kDocumentName, u"Quarterly report.pdf");
        record.SetStringW(Qvpf::kUserName, u"ann");
        record.SetStringW(Qvpf::kHostName, u"WS7");
        record.FillJobSettings();
        record.FillAccountBlock(0);
        info->jobInfoReceived = true;
        pdev.AttachDataManager(&manager);
        pdev.SetDocumentInfo(std::move(info));
    }
    Qvpf::CJobInfoRecord& Record() { return pdev.GetDocumentInfo()->jobInfo; }

    qvbench::SampleRenderManager sample{"jobheader"};
    Qvrend::COemPDEVUni pdev{nullptr, nullptr};
};

HeaderSetup& TheHeaderSetup()
{
    static HeaderSetup s;
    return s;
}

// The reference: the PJL header alone, as a plain job makes it.
void BM_PlainPjlHeader(benchmark::State& state)
{
    HeaderSetup& s = TheHeaderSetup();
    size_t bytes = 0;
    for (auto _ : state) {
        int32_t booklet = 0;
        Qvpf::CPJLMaker maker(&s.sample.Manager(), &s.Record(), &booklet);
        std::string header;
        maker.MakeHeader(&header);
        bytes = header.size();
        benchmark::DoNotOptimize(header.data());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_PlainPjlHeader)->Unit(benchmark::kMicrosecond);

// The render job's header of the same settings, from the plug-in PDEV's document: the job record applied to
// the settings, the ticket and the PJL header.
void BM_RenderJobHeader(benchmark::State& state)
{
    HeaderSetup& s = TheHeaderSetup();
    size_t bytes = 0;
    std::vector<BYTE> header;
    for (auto _ : state) {
        if (!Qvrend::BuildRenderJobHeader(&s.pdev, &header, 0)) std::abort();
        bytes = header.size();
        benchmark::DoNotOptimize(header.data());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_RenderJobHeader)->Unit(benchmark::kMicrosecond);

// The job-information lines of a job of N pages (every tenth page empty, the others colour and monochrome
// in turn, two paper sizes and trays), gathered and written through the render job's 513-byte buffer.
void BM_JobInfoLines(benchmark::State& state)
{
    const auto pages = static_cast<size_t>(state.range(0));
    size_t bytes = 0;
    for (auto _ : state) {
        std::unique_ptr<Qvrend::QvJobInfoData> record;
        if (Qvrend::CreateQvJobInfo(&record) != 0) std::abort();
        for (size_t n = 0; n < pages; ++n) {
            Qvrend::QvPageFacts page;
            page.paperWidth = n % 2 ? 2100 : 2970;
            page.paperLength = n % 2 ? 2970 : 4200;
            page.pageMarkState = n % 10 == 9 ? 0 : 2;
            page.pageColorMode = n % 3 == 0 ? 2 : 1;
            page.pageInputBin = n % 2 ? 1 : 3;
            if (Qvrend::AddQvJobInfoPage(record.get(), page, false) != 0) std::abort();
        }
        Qvrend::QvJobFacts job;
        job.specVersion = 0x01020018;
        job.physicalPageCount = static_cast<uint32_t>(pages);
        job.sheetsBegun = static_cast<uint32_t>(pages);
        Qvrend::FinishQvJobInfo(record.get(), job);
        char buffer[513];
        int more = 1;
        bytes = 0;
        while (more) {
            const int placed = Qvrend::WriteQvJobInfoComments(record.get(), buffer, sizeof buffer, &more, nullptr);
            if (placed < 0) std::abort();
            bytes += static_cast<size_t>(placed);
            benchmark::DoNotOptimize(buffer);
        }
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_JobInfoLines)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
