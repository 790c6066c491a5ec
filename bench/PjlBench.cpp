// One PJL job header of the sample printer, made as the rendering plug-in makes it when a job begins: the
// render side's manager over the sample description and GPD, a filled job record, and CPJLMaker::MakeHeader
// under each page description language.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "SampleRenderManager.h"
#include "framework/jcl/JobInfoRecord.h"
#include "framework/jcl/PjlMaker.h"

namespace {

// The sample's manager and a job record of a document, made once.
struct Setup {
    Setup()
    {
        record.SetManager(&sample.Manager());
        record.SetStringW(Qvpf::kDocumentName, u"Quarterly report.pdf");
        record.SetStringW(Qvpf::kUserName, u"ann");
        record.SetStringW(Qvpf::kHostName, u"WS7");
        record.SetStringW(Qvpf::kHostAddressJobString, u"192.0.2.7");
        record.FillJobSettings();
        record.FillAccountBlock(0);
    }
    qvbench::SampleRenderManager sample{"pjl"};
    Qvpf::CJobInfoRecord record;
};

Setup& TheSetup()
{
    static Setup s;
    return s;
}

// The argument picks the "PDLKind": 0 PS, 1 PCL, 2 RKQ.
void BM_MakeHeader(benchmark::State& state)
{
    Setup& s = TheSetup();
    static const char* const kKinds[] = {"PS", "PCL", "RKQ"};
    if (FAILED(s.sample.Manager().SetOption(std::string("PDLKind"), std::string(kKinds[state.range(0)]))))
        std::abort();
    size_t bytes = 0;
    for (auto _ : state) {
        int32_t booklet = 0;
        Qvpf::CPJLMaker maker(&s.sample.Manager(), &s.record, &booklet);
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
