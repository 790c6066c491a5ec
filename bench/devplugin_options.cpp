// What "qvhost device options" costs over SNMPv3 (authPriv, SHA-1 and AES-128) against the same over
// SNMPv1: each iteration runs the whole command, as a user does (a process that loads the device
// plug-in, opens the printer and reads every option), against one printer served by a local snmpd.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/PrinterAgent.h"

namespace {

class OptionsBench {
public:
    OptionsBench()
    {
        char pattern[] = "/tmp/qvbench-options-XXXXXX";
        if (::mkdtemp(pattern) != nullptr) m_root = pattern;
        lmxtest::ServePrinter(m_agent);
        m_started = qvtest::SnmpAgent::Installed() && !m_root.empty() && m_agent.Start();
    }
    ~OptionsBench()
    {
        std::error_code ec;
        if (!m_root.empty()) std::filesystem::remove_all(m_root, ec);
    }
    bool started() const { return m_started; }
    // The command line of the options read with the version's settings.
    std::string command(int version) const
    {
        std::string settings = " -v 1";
        if (version == 3)
            settings = std::string(" -v 3 -u ") + qvtest::SnmpAgent::kShaUser + " -l authPriv -a SHA -A " +
                       qvtest::SnmpAgent::kAuthPassphrase + " -x AES -X " + qvtest::SnmpAgent::kPrivPassphrase;
        return "QVPLATFORM_ROOT='" + m_root + "' '" QV_BIN_DIR "/qvhost' device options" + settings +
               " 127.0.0.1:" + std::to_string(m_agent.Port()) + " >/dev/null 2>&1";
    }

private:
    std::string m_root;
    qvtest::SnmpAgent m_agent;
    bool m_started = false;
};

void DeviceOptions(benchmark::State& state)
{
    static OptionsBench bench;
    if (!bench.started()) {
        state.SkipWithError("snmpd did not start (scripts/setup installs it)");
        return;
    }
    const std::string command = bench.command(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("qvhost device options failed");
            return;
        }
    }
}
BENCHMARK(DeviceOptions)->Arg(1)->Arg(3)->ArgNames({"version"})->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
