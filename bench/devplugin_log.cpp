// What a log line costs the device plug-in: a suppressed line must cost next to nothing (no
// formatting before the mask test), a written one the header, the formatting and the sink.
#include <benchmark/benchmark.h>

#include "devplugin/core/MgcLibrary.h"
#include "devplugin/core/MgcLogManager.h"
#include "devplugin/core/MgcLoggerHandle.h"

namespace {

// A sink that drops the finished line, so only the logger's own work is measured.
class DroppingSink : public virtual IMgcLogSink {
public:
    int query_interface(const char*, void**) override { return -4; }
    int command(int, void*) override { return -5; }
    void destroy() override {}
    const char* get_type() override { return "drop"; }
    const char* get_name() override { return "drop"; }
    int write(const char* line) override
    {
        benchmark::DoNotOptimize(line);
        return 0;
    }
};

void SuppressedLine(benchmark::State& state)
{
    CMgcLibrary::instance().start();
    DroppingSink sink;
    CMgcLoggerHandle* handle = CMgcLibrary::instance().snmp_logger();
    handle->get()->add_sink(&sink);
    for (auto _ : state) {
        benchmark::DoNotOptimize(handle->write(8, "request %d to %s: %s", 42, "192.0.2.1", "1.3.6.1.2.1.1.2.0"));
    }
    CMgcLibrary::instance().stop();
}
BENCHMARK(SuppressedLine);

void WrittenLine(benchmark::State& state)
{
    CMgcLibrary::instance().start();
    DroppingSink sink;
    CMgcLoggerHandle* handle = CMgcLibrary::instance().snmp_logger();
    handle->get()->add_sink(&sink);
    handle->get()->set_level_mask(31);
    for (auto _ : state) {
        benchmark::DoNotOptimize(handle->write(8, "request %d to %s: %s", 42, "192.0.2.1", "1.3.6.1.2.1.1.2.0"));
    }
    CMgcLibrary::instance().stop();
}
BENCHMARK(WrittenLine);

}  // namespace
