// The user-interface plug-in's printer calls on the sample printer, each against a reference in the same run:
// - PrinterEvent(PRINTER_EVENT_INITIALIZE) against one load and save of the settings as "qvhost settings" makes
//   them plus one refresh of the capability cache as "qvhost devcaps PRINTER refresh" makes it, both in process
//   through the same host functions. Goal: at most 1.5 times the reference.
// - QueryJobAttributes of a printer on the PostScript core against DeviceCapabilities(DC_DUPLEX) when its cache
//   entries are gone (both load the description, the model and the settings). Goal: at most 1.2 times.
// - QueryJobAttributes under Unidrv, which loads nothing. Goal: under 1 microsecond.
// - DeviceCapabilities(DC_DUPLEX) answered from the cache, with the sample's call trace off ("Log=0").
// Each plug-in object is made as the core makes it for one call (not timed): loaded for the printer's driver with
// the core's helper published.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "BenchRoot.h"
#include "framework/devcaps/DevCapsHandler.h"
#include "framework/model/DeviceModelMgr.h"
#include "framework/settings/PrinterUserKey.h"
#include "framework/util/DriverInfo.h"
#include "host/PrinterDescription.h"
#include "host/model/BoundManager.h"
#include "qvplatform/Platform.h"
#include "qvplatform/PrintCore.h"
#include "qvplatform/Scoped.h"
#include "win/devcaps.h"
#include "win/error.h"
#include "win/printoemui.h"
#include "win/registry.h"
#include "win/spooler.h"

namespace {

constexpr char16_t kUniPrinter[] = u"QV Sample";
constexpr char16_t kPsPrinter[] = u"Plain PS";
// The long-time entry of DC_DUPLEX: in the printer's data, and the user's copy below his key of the printer.
constexpr char16_t kDuplexPrinterEntry[] = u"PrinterDriverData\\DriverSettings\\Capabilities\\DC_DUPLEX_LONGTIME";
constexpr char16_t kDuplexUserEntry[] = u"\\DriverSettings\\Capabilities\\DC_DUPLEX_LONGTIME";

std::string ProgramFolder()
{
    char path[4096] = {};
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) std::abort();
    return std::filesystem::path(std::string(path, static_cast<size_t>(length))).parent_path().string();
}

// The sample printer on Unidrv and another on the PostScript core over the same model, installed by qvhost from
// this program's folder with the plug-ins beside it.
struct Printers {
    Printers()
    {
        qvbench::UseRoot();
        const std::string root =
            std::filesystem::path(qvp::MapPath(u"C:\\probe")).parent_path().parent_path().string();
        const std::string model = root + "/model";
        std::filesystem::copy(std::string(QV_SOURCE_DIR) + "/models/qvsample", model,
                              std::filesystem::copy_options::recursive);
        const std::string host = "QVPLATFORM_ROOT='" + root + "' '" + ProgramFolder() + "/qvhost' printer add ";
        for (const std::string& add :
             {host + "'QV Sample' --model '" + model + "'", host + "'Plain PS' --core ps --model '" + model + "'"})
            if (std::system((add + " >/dev/null 2>&1").c_str()) != 0) std::abort();
    }
};

void UsePrinters() { static Printers printers; }

qvp::ScopedPrinter OpenFull(const char16_t* name)
{
    PRINTER_DEFAULTSW access{nullptr, nullptr, PRINTER_ALL_ACCESS};
    qvp::ScopedPrinter printer;
    if (!OpenPrinterW(name, qvp::Out(printer), &access)) std::abort();
    return printer;
}

// The printer's plug-in object with the core's helper published, as the core makes it for one call.
struct Bound {
    std::unique_ptr<qvp::UiPlugIn> plugIn;
    std::shared_ptr<qvp::PrintCore> core;
    IPrintOemUI2* object = nullptr;

    explicit Bound(HANDLE printer)
    {
        std::string error;
        plugIn = qvp::UiPlugIn::ForPrinter(printer, &error);
        core = qvp::PrintCore::OpenForPrinter(printer, nullptr, &error);
        if (!plugIn || !core) {
            std::fprintf(stderr, "%s\n", error.c_str());
            std::abort();
        }
        qvp::ComPtr<IUnknown> helper;
        if (core->Kind() == qvp::CoreKind::Unidrv) helper.Attach(core->CreateUniHelper());
        else helper.Attach(core->CreatePSHelper());
        if (plugIn->Object()->PublishDriverInterface(helper.get()) != S_OK) std::abort();
        plugIn->Object()->QueryInterface(IID_IPrintOemUI2, reinterpret_cast<void**>(&object));
        if (!object) std::abort();
        object->Release();  // the plug-in object keeps its own reference
    }
};

void BM_PrinterEventInitialize(benchmark::State& state)
{
    UsePrinters();
    qvp::ScopedPrinter printer = OpenFull(kUniPrinter);
    std::u16string name = kUniPrinter;
    for (auto _ : state) {
        state.PauseTiming();
        auto bound = std::make_unique<Bound>(printer.get());
        state.ResumeTiming();
        if (bound->object->PrinterEvent(name.data(), PRINTER_EVENT_INITIALIZE, 0, 0) != S_OK)
            state.SkipWithError("PrinterEvent failed");
        state.PauseTiming();
        bound.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PrinterEventInitialize)->Unit(benchmark::kMillisecond);

// What "qvhost settings PRINTER FEATURE=OPTION" does around its change (the user's settings loaded, then saved
// as the printing preferences save them), and what "qvhost devcaps PRINTER refresh" does.
void BM_SettingsLoadSaveAndCapsRefresh(benchmark::State& state)
{
    UsePrinters();
    for (auto _ : state) {
        const int saved = qvhost::WithPrinterBound("QV Sample", [](qvhost::BoundManager& bound,
                                                                   Qvpf::CDeviceDescription_PlugIn*) {
            Qvpf::CDeviceModelMgr& manager = bound.Manager();
            manager.LoadSettings(manager.GetPrinter(), 2, /*markLoaded=*/true, /*force=*/false);
            const qvhost::SavedSettings kept =
                qvhost::SaveSettingsAs(bound, 2, false, 9, "the printing preferences", qvhost::AllSettings(manager));
            return kept.kept ? 0 : 1;
        });
        const int refreshed = qvhost::WithPrinterCore("QV Sample", [](qvhost::BoundManager& bound,
                                                                      Qvpf::CDeviceDescription_PlugIn*, HANDLE handle,
                                                                      qvp::CoreKind kind) {
            qvp::ScopedPrinter full;
            if (!Qvpf::OpenPrinterFullAccess(handle, &full)) return 1;
            Qvpf::CDevCaps_HandlerForDevice handler(&bound.Manager(), kind == qvp::CoreKind::PostScript, full.get());
            handler.RefreshCapabilities(Qvpf::kCapsRefreshIndices, int(std::size(Qvpf::kCapsRefreshIndices)),
                                        Qvpf::kCapsStorePrinter, /*changedOnly=*/false);
            return 0;
        });
        if (saved != 0 || refreshed != 0) state.SkipWithError("the reference work failed");
    }
}
BENCHMARK(BM_SettingsLoadSaveAndCapsRefresh)->Unit(benchmark::kMillisecond);

// A level-4 query with the printer's default DEVMODE, on a fresh object each time.
void QueryJobAttributes(benchmark::State& state, const char16_t* name)
{
    UsePrinters();
    qvp::ScopedPrinter printer = OpenFull(name);
    for (auto _ : state) {
        state.PauseTiming();
        auto bound = std::make_unique<Bound>(printer.get());
        std::vector<BYTE> devmode(reinterpret_cast<const BYTE*>(bound->core->Devmode()),
                                  reinterpret_cast<const BYTE*>(bound->core->Devmode()) + bound->core->DevmodeSize());
        ATTRIBUTE_INFO_4 info{};
        info.dwDrvNumberOfCopies = 5;
        state.ResumeTiming();
        if (bound->object->QueryJobAttributes(printer.get(), reinterpret_cast<DEVMODEW*>(devmode.data()), 4,
                                              reinterpret_cast<LPBYTE>(&info)) != S_OK)
            state.SkipWithError("QueryJobAttributes failed");
        state.PauseTiming();
        bound.reset();
        state.ResumeTiming();
    }
}

void BM_QueryJobAttributesPostScript(benchmark::State& state) { QueryJobAttributes(state, kPsPrinter); }
BENCHMARK(BM_QueryJobAttributesPostScript)->Unit(benchmark::kMicrosecond);

// Under Unidrv the call reads nothing of the printer, so one object answers every query; pausing the timer around
// each would cost more than the call.
void BM_QueryJobAttributesUnidrv(benchmark::State& state)
{
    UsePrinters();
    qvp::ScopedPrinter printer = OpenFull(kUniPrinter);
    Bound bound(printer.get());
    std::vector<BYTE> devmode(reinterpret_cast<const BYTE*>(bound.core->Devmode()),
                              reinterpret_cast<const BYTE*>(bound.core->Devmode()) + bound.core->DevmodeSize());
    for (auto _ : state) {
        ATTRIBUTE_INFO_4 info{};
        info.dwDrvNumberOfCopies = 5;
        if (bound.object->QueryJobAttributes(printer.get(), reinterpret_cast<DEVMODEW*>(devmode.data()), 4,
                                             reinterpret_cast<LPBYTE>(&info)) != S_OK)
            state.SkipWithError("QueryJobAttributes failed");
        benchmark::DoNotOptimize(info);
    }
}
BENCHMARK(BM_QueryJobAttributesUnidrv)->Unit(benchmark::kNanosecond);

// DeviceCapabilities(DC_DUPLEX) of the PostScript printer on a fresh object; with `miss` the capability entries
// are dropped first, so that the answer comes from the device model.
void DuplexCapability(benchmark::State& state, bool miss)
{
    UsePrinters();
    qvp::ScopedPrinter printer = OpenFull(kPsPrinter);
    std::u16string name = kPsPrinter;
    // The printer's set-up stores the entries every user starts from; a miss before may have dropped them.
    std::string error;
    if (!miss && qvp::SendPrinterEvent(kPsPrinter, PRINTER_EVENT_INITIALIZE, 0, &error) != S_OK)
        state.SkipWithError(error.c_str());
    for (auto _ : state) {
        state.PauseTiming();
        if (miss) {
            DeletePrinterDataExW(printer.get(), kDuplexPrinterEntry, u"Result");
            std::u16string userKey;
            if (Qvpf::GetPrinterUserKey(printer.get(), &userKey))
                RegDeleteTreeW(HKEY_CURRENT_USER, (userKey + kDuplexUserEntry).c_str());
        }
        auto bound = std::make_unique<Bound>(printer.get());
        DWORD result = 0;
        state.ResumeTiming();
        if (bound->object->DeviceCapabilities(nullptr, printer.get(), name.data(), DC_DUPLEX, nullptr, nullptr,
                                              nullptr, 0, &result) != S_OK)
            state.SkipWithError("DeviceCapabilities failed");
        state.PauseTiming();
        bound.reset();
        state.ResumeTiming();
    }
}

void BM_DeviceCapabilitiesDuplexCacheMiss(benchmark::State& state) { DuplexCapability(state, /*miss=*/true); }
BENCHMARK(BM_DeviceCapabilitiesDuplexCacheMiss)->Unit(benchmark::kMicrosecond);

void BM_DeviceCapabilitiesDuplexCacheHit(benchmark::State& state) { DuplexCapability(state, /*miss=*/false); }
BENCHMARK(BM_DeviceCapabilitiesDuplexCacheHit)->Unit(benchmark::kMicrosecond);

// The same cache hit as an application asks it, through the core (the plug-in loaded for the call).
void BM_DeviceCapabilitiesWDuplexCacheHit(benchmark::State& state)
{
    UsePrinters();
    std::string error;
    if (qvp::SendPrinterEvent(kPsPrinter, PRINTER_EVENT_INITIALIZE, 0, &error) != S_OK)
        state.SkipWithError(error.c_str());
    DeviceCapabilitiesW(kPsPrinter, nullptr, DC_DUPLEX, nullptr, nullptr);
    for (auto _ : state)
        if (DeviceCapabilitiesW(kPsPrinter, nullptr, DC_DUPLEX, nullptr, nullptr) < 0)
            state.SkipWithError("DeviceCapabilitiesW failed");
}
BENCHMARK(BM_DeviceCapabilitiesWDuplexCacheHit)->Unit(benchmark::kMicrosecond);

}  // namespace
