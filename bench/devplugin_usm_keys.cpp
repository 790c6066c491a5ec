// What opening an SNMPv3 session costs in keys: deriving a key from a pass phrase hashes a megabyte,
// while a key the session's cache already holds is a lookup and a copy. A walk asks for the same two
// keys for every request, so it pays the first figure twice and the second for every other request.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "devplugin/snmp/MgsNetSnmp.h"
#include "devplugin/snmp/MgsUsmKeyCache.h"
#include "qvplatform/Platform.h"

namespace {

// Net-SNMP's own folder lies under the platform root: a temporary one for the benchmark.
class BenchRoot {
public:
    BenchRoot()
    {
        m_path = (std::filesystem::temp_directory_path() / "qvbench-usm-keys").string();
        std::filesystem::create_directories(m_path);
        qvp::SetRoot(m_path);
    }
    ~BenchRoot()
    {
        qvp::SetRoot("");
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }

private:
    std::string m_path;
};

void KeyDerivedEachTime(benchmark::State& state)
{
    BenchRoot root;
    CMgsNetSnmpScope scope;
    for (auto _ : state) {
        CMgsUsmKeyCache cache;
        unsigned char key[CMgsUsmKeyCache::kMaxKey];
        size_t length = sizeof(key);
        benchmark::DoNotOptimize(
            cache.get_key("user", static_cast<int>(state.range(0)), "bench-pass-phrase", key, &length));
        benchmark::DoNotOptimize(key);
    }
}
BENCHMARK(KeyDerivedEachTime)->Arg(1)->Arg(2)->ArgNames({"hash"});

void KeyFromTheCache(benchmark::State& state)
{
    BenchRoot root;
    CMgsNetSnmpScope scope;
    CMgsUsmKeyCache cache;
    unsigned char key[CMgsUsmKeyCache::kMaxKey];
    size_t length = sizeof(key);
    cache.get_key("user", static_cast<int>(state.range(0)), "bench-pass-phrase", key, &length);
    for (auto _ : state) {
        length = sizeof(key);
        benchmark::DoNotOptimize(
            cache.get_key("user", static_cast<int>(state.range(0)), "bench-pass-phrase", key, &length));
        benchmark::DoNotOptimize(key);
    }
}
BENCHMARK(KeyFromTheCache)->Arg(1)->Arg(2)->ArgNames({"hash"});

}  // namespace
