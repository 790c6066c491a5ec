// The description loader's answer for a printer whose description is loaded, which the per-user keys and
// favourites ask for every value they store, against the spooler query of the printer's driver name that
// such an answer needed before.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "framework/description/DXDSingleton.h"
#include "framework/util/DriverInfo.h"
#include "qvplatform/Platform.h"
#include "qvplatform/Spooler.h"
#include "windows.h"

namespace {

// The sample model installed as one printer under a root of its own; the handle stays open.
HANDLE SamplePrinter()
{
    static HANDLE printer = [] {
        std::string folder = (std::filesystem::temp_directory_path() / "qvbench-loader-XXXXXX").string();
        if (!mkdtemp(folder.data())) std::abort();
        qvp::SetRoot(folder + "/root");
        const std::filesystem::path drivers = qvp::MapPath(qvp::DriverFolder());
        const std::filesystem::path sample =
            std::filesystem::path(__FILE__).parent_path().parent_path() / "models/qvsample";
        std::filesystem::create_directories(drivers);
        // The main file, the configuration and every file the description includes.
        for (const char* name : {"qvsample.dxd", "qvsample.cfg"})
            std::filesystem::copy_file(sample / name, drivers / name);
        for (const auto& entry : std::filesystem::directory_iterator(sample))
            if (entry.path().extension() == ".dxdt")
                std::filesystem::copy_file(entry.path(), drivers / entry.path().filename());
        std::filesystem::copy_file(sample / "qvsample.dxd", drivers / "render.dll");
        std::u16string deps = std::u16string(u"qvsample.dxd") + u'\0' + u"qvsample.cfg" + u'\0' + u'\0';
        DRIVER_INFO_3W d{};
        d.cVersion = 3;
        d.pName = const_cast<LPWSTR>(u"QV Sample Printer");
        d.pDriverPath = d.pDataFile = d.pConfigFile = const_cast<LPWSTR>(u"render.dll");
        d.pDependentFiles = deps.data();
        if (!AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&d))) std::abort();
        std::u16string port = qvp::ToUtf16(folder + "/out.prn");
        PRINTER_INFO_2W p{};
        p.pPrinterName = const_cast<LPWSTR>(u"QV Sample");
        p.pDriverName = d.pName;
        p.pPortName = port.data();
        HANDLE added = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&p));
        if (!added) std::abort();
        return added;
    }();
    return printer;
}

void LoadedDescription(benchmark::State& state)
{
    HANDLE printer = SamplePrinter();
    Qvpf::CDXDSingleton loader;
    loader.GetDescription(printer);
    for (auto _ : state) benchmark::DoNotOptimize(loader.GetDescription(printer));
}
BENCHMARK(LoadedDescription);

void DriverNameQuery(benchmark::State& state)
{
    HANDLE printer = SamplePrinter();
    for (auto _ : state) benchmark::DoNotOptimize(Qvpf::GetDriverName(printer));
}
BENCHMARK(DriverNameQuery);

}  // namespace
