// The render side's manager on the sample printer's description and GPD: reading every id that its adapter set
// owns once (integers with GetDdmValue, texts with GetDdmStringPtr, fonts with GetDdmLogfontW), each id as the
// first adapter that lists it answers.
#include <benchmark/benchmark.h>

#include <unordered_set>
#include <vector>

#include "SampleRenderManager.h"

namespace {

// The sample's manager and each id its adapter set owns, once.
struct Setup {
    qvbench::SampleRenderManager sample{"ddm"};
    std::vector<Qvpf::DDMID> ids;
};

Setup& TheSetup()
{
    static Setup s;
    if (!s.ids.empty()) return s;
    std::vector<Qvpf::DDMID> listed;
    s.sample.Manager().GetDdmIds(&listed);
    std::unordered_set<Qvpf::DDMID> seen;
    for (Qvpf::DDMID id : listed)
        if (seen.insert(id).second) s.ids.push_back(id);
    return s;
}

void BM_ReadEveryOwnedId(benchmark::State& state)
{
    Setup& s = TheSetup();
    Qvpf::CDeviceModelMgrDdm& manager = s.sample.Manager();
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
