// The escape record stream the document events send by 'QPDj' or leave as a hand-over file.
//   BM_ParseEscapeStream: a 1 MiB stream (1 KiB records: security-marking data, which is stored, and records the
//   receiver does not use, which it skips) walked, checked and applied to a new document information; against
//   BM_CopyStreamBytes, the same bytes copied into a new buffer. Goal: at most 10 times.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "render/pdev/OemPDEV.h"

namespace {

constexpr size_t kStreamBytes = 1 << 20;
constexpr uint32_t kRecordData = 1016;  // with its 8-byte head a record takes 1 KiB

void Put32(std::vector<BYTE>* out, uint32_t v)
{
    for (int i = 0; i < 4; ++i) out->push_back(static_cast<BYTE>(v >> (8 * i)));
}

const std::vector<BYTE>& Stream()
{
    static const std::vector<BYTE> stream = [] {
        std::vector<BYTE> s;
        s.reserve(kStreamBytes + 64);
        Put32(&s, 0xFFFFFFFE);
        Put32(&s, 12);
        Put32(&s, 0x10000);
        Put32(&s, 0);
        Put32(&s, 0);
        for (uint32_t n = 0; s.size() + 8 + kRecordData + 8 <= kStreamBytes; ++n) {
            Put32(&s, n % 2 ? 0x2006 : 0x1001);
            Put32(&s, kRecordData);
            for (uint32_t i = 0; i < kRecordData; ++i) s.push_back(static_cast<BYTE>(n + i));
        }
        Put32(&s, 0xFFFFFFFF);
        Put32(&s, 0);
        return s;
    }();
    return stream;
}

void BM_ParseEscapeStream(benchmark::State& state)
{
    const std::vector<BYTE>& s = Stream();
    for (auto _ : state) {
        Qvrend::DocumentInfoUni info;
        const int result = info.ParseEscapeStream(nullptr, static_cast<DWORD>(s.size()), s.data(), nullptr);
        if (result != static_cast<int>(s.size())) std::abort();
        benchmark::DoNotOptimize(info.jobInfo.securityMarkingData.bytes.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.size()));
}
BENCHMARK(BM_ParseEscapeStream);

void BM_CopyStreamBytes(benchmark::State& state)
{
    const std::vector<BYTE>& s = Stream();
    for (auto _ : state) {
        std::vector<BYTE> copy(s.size());
        std::memcpy(copy.data(), s.data(), s.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.size()));
}
BENCHMARK(BM_CopyStreamBytes);

}  // namespace
