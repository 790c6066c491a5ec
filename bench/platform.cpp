// What the platform's hottest small calls cost: conversions through the ANSI code page, lead-byte tests
// and clock reads (each reads a platform setting), against their libc or explicit-code-page
// counterparts; and the registry's key information and enumeration on keys with many values and
// subkeys. The calls that read settings run on several threads too: they must not queue for a lock.
#include <benchmark/benchmark.h>
#include <time.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchRoot.h"
#include "qvplatform/Platform.h"
#include "win/registry.h"
#include "win/sync.h"
#include "win/text.h"

namespace {

// Each program runs under a platform root of its own (BenchRoot.h).
using qvbench::UseRoot;

constexpr char kText[] = "1.3.6.1.2.1.43.11.1.1.6.1.1";  // OID text, as the device plug-in converts it

void MultiByteToWideCharAnsi(benchmark::State& state)
{
    UseRoot();
    WCHAR out[64];
    for (auto _ : state) benchmark::DoNotOptimize(MultiByteToWideChar(CP_ACP, 0, kText, sizeof kText - 1, out, 64));
}
BENCHMARK(MultiByteToWideCharAnsi)->ThreadRange(1, 4)->UseRealTime();

void MultiByteToWideCharExplicit(benchmark::State& state)
{
    UseRoot();
    WCHAR out[64];
    for (auto _ : state) benchmark::DoNotOptimize(MultiByteToWideChar(1252, 0, kText, sizeof kText - 1, out, 64));
}
BENCHMARK(MultiByteToWideCharExplicit);

void IsDBCSLeadByteAnsi(benchmark::State& state)
{
    UseRoot();
    BYTE b = 0x81;
    for (auto _ : state) benchmark::DoNotOptimize(IsDBCSLeadByte(b++));
}
BENCHMARK(IsDBCSLeadByteAnsi)->ThreadRange(1, 4)->UseRealTime();

void GetLocalTimeCall(benchmark::State& state)
{
    UseRoot();
    SYSTEMTIME st;
    for (auto _ : state) {
        GetLocalTime(&st);
        benchmark::DoNotOptimize(st);
    }
}
BENCHMARK(GetLocalTimeCall)->ThreadRange(1, 4)->UseRealTime();

void LibcLocaltime(benchmark::State& state)
{
    tm local;
    for (auto _ : state) {
        time_t now = time(nullptr);
        benchmark::DoNotOptimize(localtime_r(&now, &local));
    }
}
BENCHMARK(LibcLocaltime);

void GetSystemTimeCall(benchmark::State& state)
{
    UseRoot();
    SYSTEMTIME st;
    for (auto _ : state) {
        GetSystemTime(&st);
        benchmark::DoNotOptimize(st);
    }
}
BENCHMARK(GetSystemTimeCall);

// A key under HKCU\Software\QvBench with `count` values of `dataSize` bytes (`values`) or subkeys, made
// once per shape.
HKEY BigKey(bool values, int count, size_t dataSize = 200)
{
    UseRoot();
    std::u16string path = u"Software\\QvBench\\" + std::u16string(values ? u"values" : u"keys") +
                          qvp::ToUtf16(std::to_string(count) + "x" + std::to_string(dataSize));
    HKEY key = nullptr;
    DWORD disposition = 0;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                        &disposition) != ERROR_SUCCESS)
        std::abort();
    if (disposition == REG_OPENED_EXISTING_KEY) return key;
    std::string data(dataSize, 'x');
    for (int i = 0; i < count; ++i) {
        std::u16string name = u"entry" + qvp::ToUtf16(std::to_string(i));
        if (values) {
            RegSetValueExW(key, name.c_str(), 0, REG_BINARY, reinterpret_cast<const BYTE*>(data.data()),
                           static_cast<DWORD>(data.size()));
        } else {
            HKEY sub = nullptr;
            RegCreateKeyExW(key, name.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr);
            RegCloseKey(sub);
        }
    }
    return key;
}

void QueryInfoKeyValues(benchmark::State& state)
{
    HKEY key = BigKey(true, static_cast<int>(state.range(0)), static_cast<size_t>(state.range(1)));
    for (auto _ : state) {
        DWORD values = 0, maxName = 0, maxData = 0;
        RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, &maxName, &maxData,
                         nullptr, nullptr);
        benchmark::DoNotOptimize(maxData);
    }
    RegCloseKey(key);
}
// Values of 200 bytes fit in the database's pages; those of 16 KB spill into overflow pages, which
// reading the data would have to visit.
BENCHMARK(QueryInfoKeyValues)->Args({10'000, 200})->Args({1'000, 16'384})->Unit(benchmark::kMillisecond);

// Enumerates every subkey by index, as a caller walking a key does; the figure is for all of them.
void EnumAllSubkeys(benchmark::State& state)
{
    HKEY key = BigKey(false, static_cast<int>(state.range(0)));
    for (auto _ : state) {
        WCHAR name[256];
        for (DWORD i = 0;; ++i) {
            DWORD len = 256;
            if (RegEnumKeyExW(key, i, name, &len, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        }
    }
    RegCloseKey(key);
}
BENCHMARK(EnumAllSubkeys)->Arg(1'000)->Arg(10'000)->Unit(benchmark::kMillisecond);

void EnumAllValues(benchmark::State& state)
{
    HKEY key = BigKey(true, static_cast<int>(state.range(0)));
    for (auto _ : state) {
        WCHAR name[256];
        BYTE data[256];
        for (DWORD i = 0;; ++i) {
            DWORD len = 256, size = sizeof data, type = 0;
            if (RegEnumValueW(key, i, name, &len, nullptr, &type, data, &size) != ERROR_SUCCESS) break;
        }
    }
    RegCloseKey(key);
}
BENCHMARK(EnumAllValues)->Arg(1'000)->Arg(10'000)->Unit(benchmark::kMillisecond);

}  // namespace
