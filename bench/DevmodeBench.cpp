// The DevMode operations on a description of about 600 features stored in the private DEVMODE part: the
// default built from the description through the device-model manager, the default answered by a fresh
// handler (from printer data, without loading the description) and by a handler that has it cached, and a
// merge of an application's part of the same layout.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "framework/description/DXDSingleton.h"
#include "framework/settings/DevmodeHandler.h"
#include "host/model/BoundManager.h"
#include "qvplatform/Platform.h"
#include "qvplatform/PrintCore.h"
#include "qvplatform/Scoped.h"
#include "qvplatform/Spooler.h"
#include "win/spooler.h"

namespace {

constexpr int kFeatures = 600;
constexpr int kOptions = 5;

// Every third feature is a number, every seventh a text; the rest pick one of five options.
std::string GenerateDescription()
{
    // This pick-one feature comes on top of the 600 generated ones, so the description holds 601.
    std::string text =
        "*ModelName: \"Bench\"\n*ModelID: 0x2A10\n"
        "*Feature: ChangePaperInfoHandling\n{\n    *OEMDataType: OEMDM_MUST\n    *InputType: PickOne\n"
        "    *DataType: BYTE\n    *DefaultOption: Off\n    *Option: Off\n    *Option: On\n}\n";
    for (int f = 0; f < kFeatures; ++f) {
        text += "*Feature: F" + std::to_string(f) +
                "\n{\n    *OEMDataType: OEMDM_MUST\n    *DMOrder: " + std::to_string(f) + "\n";
        // The test for 7 comes first, so a multiple of both is a text: F21 is a text, F9 a number,
        // F10 a pick. Of the 600 features 86 are texts, 171 numbers and 343 picks.
        if (f % 7 == 0) {
            text += "    *InputType: Text\n    *DataType: STR(16)\n    *DefaultOption: text\n}\n";
        } else if (f % 3 == 0) {
            text += "    *InputType: Integer\n    *DataType: DWORD\n    *DefaultOption: 7\n}\n";
        } else {
            text += "    *InputType: PickOne\n    *DataType: BYTE\n    *DefaultOption: O1\n";
            for (int o = 0; o < kOptions; ++o) text += "    *Option: O" + std::to_string(o) + "\n";
            text += "}\n";
        }
    }
    return text;
}

constexpr char kCore[] =
    "*GPDSpecVersion: \"1.0\"\n*MasterUnits: PAIR(1200, 1200)\n"
    "*Feature: Orientation { *DefaultOption: PORTRAIT *Option: PORTRAIT { } *Option: LANDSCAPE_CC90 { } }\n";

struct Setup {
    // Runs at the end of the process, as the one Setup is a static. The manager goes first because
    // it was opened on the printer handle and on a description from the loader; the folder goes
    // last, when both are closed. The error code keeps a failed removal from throwing out of the
    // destructor.
    ~Setup()
    {
        bound.reset();
        printer.reset();
        std::error_code ignored;
        if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
    }

    std::string folder;
    qvp::ScopedPrinter printer;
    // Shared by the manager and every handler made here. It is declared before the manager so that
    // it outlives it.
    Qvpf::CDXDSingleton loader;
    std::unique_ptr<qvhost::BoundManager> bound;
    // The public DEVMODE, which Param passes as both input and output.
    std::vector<BYTE> publicPart;
    // Bytes of the whole private part, its header included.
    DWORD size = 0;
};

[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "setup: %s\n", what);
    std::abort();
}

// A printer whose driver lists the description and a ".dxdm" file, under a private platform root.
Setup& TheSetup()
{
    // A set manager marks a finished setup. Each failure on the way aborts the process, so no
    // caller sees a half-built one.
    static Setup s;
    if (s.bound) return s;
    std::string folder = (std::filesystem::temp_directory_path() / "qvbench-devmode-XXXXXX").string();
    // mkdtemp writes the real name over the X's in place, so the folder is stored only after the
    // call.
    if (!mkdtemp(folder.data())) std::abort();
    s.folder = folder;
    // The root has to be set before MapPath, which turns the driver folder into a path under it.
    qvp::SetRoot(folder + "/root");
    const std::string drivers = qvp::MapPath(qvp::DriverFolder());
    std::filesystem::create_directories(drivers);
    std::ofstream(drivers + "/large.dxd", std::ios::binary) << GenerateDescription();
    std::ofstream(drivers + "/core.gpd", std::ios::binary) << kCore;
    std::ofstream(drivers + "/bench.dll") << "x";
    std::ofstream(drivers + "/large.dxdm") << "";
    // A list of names each ended by a null, with one more null to end the list. The nulls are
    // added as characters because a literal would be cut at its first one.
    std::u16string deps = std::u16string(u"large.dxd") + u'\0' + u"large.dxdm" + u'\0' + u'\0';
    DRIVER_INFO_3W driver{};
    driver.cVersion = 3;
    driver.pName = const_cast<LPWSTR>(u"Bench Driver");
    driver.pDriverPath = const_cast<LPWSTR>(u"bench.dll");
    driver.pDataFile = const_cast<LPWSTR>(u"core.gpd");
    driver.pConfigFile = const_cast<LPWSTR>(u"bench.dll");
    driver.pDependentFiles = deps.data();
    if (!AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&driver))) Fail("AddPrinterDriverW");
    std::u16string port = u"C:\\bench.prn";
    PRINTER_INFO_2W info{};
    info.pPrinterName = const_cast<LPWSTR>(u"Bench");
    info.pDriverName = const_cast<LPWSTR>(u"Bench Driver");
    info.pPortName = port.data();
    HANDLE added = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
    if (!added) Fail("AddPrinterW");
    ClosePrinter(added);
    // Full access, because the default is also kept in the printer's data, and writing that needs
    // more than the right to print.
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
    if (!OpenPrinterW(u"Bench", qvp::Out(s.printer), &defaults)) Fail("OpenPrinterW");
    Qvpf::CDeviceDescription_PlugIn* description = s.loader.GetDescription(s.printer.get());
    if (!description) Fail("description");
    std::string error;
    s.bound = qvhost::BoundManager::Open(description, s.printer.get(), qvp::CoreKind::Unidrv,
                                         qvp::DriverFolder() + std::u16string(u"core.gpd"), &error);
    if (!s.bound) Fail(error.c_str());
    s.publicPart = s.bound->Core().DefaultDevmode(u"Bench", 0);
    Qvpf::CDevmodeHandler handler(s.printer.get(), Qvpf::DevmodeCaller::UserInterface, Qvpf::CoreKind::Unidrv,
                                  &s.loader);
    s.size = handler.GetOEMDevmodeSize(s.printer.get());
    // There must be at least one byte after the header: BM_Merge changes the byte at that offset.
    if (s.size <= Qvpf::kOemHeaderSize) Fail("size");
    return s;
}

// Fills the parameter block for one handler call. It only borrows the buffers, so out must outlive
// the block and must not be resized while it is in use. Without an input part, in stays null, as
// the calls for a default have it.
OEMDMPARAM Param(Setup& s, std::vector<BYTE>& out, void* in = nullptr)
{
    OEMDMPARAM param{};
    param.cbSize = sizeof(param);
    param.hPrinter = s.printer.get();
    param.pPublicDMIn = param.pPublicDMOut = reinterpret_cast<DEVMODEW*>(s.publicPart.data());
    param.pOEMDMIn = in;
    param.pOEMDMOut = out.data();
    param.cbBufSize = static_cast<DWORD>(out.size());
    return param;
}

// Each handler starts with nothing cached of its own but shares the loader, so a new one does not
// bring a new loader with it.
std::unique_ptr<Qvpf::CDevmodeHandler> NewHandler(Setup& s)
{
    return std::make_unique<Qvpf::CDevmodeHandler>(s.printer.get(), Qvpf::DevmodeCaller::UserInterface,
                                                   Qvpf::CoreKind::Unidrv, &s.loader);
}

// Builds the default from the description and returns its bytes. The call also leaves the default
// with the handler and in the printer's data, which BM_DefaultCached and BM_DefaultFromPrinterData
// rely on.
std::vector<BYTE> MakeDefault(Setup& s, Qvpf::CDevmodeHandler& handler)
{
    std::vector<BYTE> part(s.size);
    OEMDMPARAM param = Param(s, part);
    Qvpf::CDeviceModelMgr& manager = s.bound->Manager();
    manager.SetPrinter(s.printer.get());
    // The manager is shared by all runs, so any earlier private part is detached before it is
    // initialised and its settings are loaded again.
    manager.SetOEMDevmode(nullptr);
    if (FAILED(manager.Initialize(0))) Fail("Initialize");
    manager.LoadSettings(s.printer.get(), 0, true, true);
    if (handler.CreateDefaultOEMDevmode(&param, &manager) != S_OK) Fail("CreateDefaultOEMDevmode");
    return part;
}

void BM_CreateDefault(benchmark::State& state)
{
    Setup& s = TheSetup();
    auto handler = NewHandler(s);
    // One handler serves all iterations, but each one repeats the manager's initialisation, the
    // loading of settings and the allocation of the part, and all of that is timed.
    for (auto _ : state) benchmark::DoNotOptimize(MakeDefault(s, *handler));
    state.counters["bytes"] = s.size;
}
BENCHMARK(BM_CreateDefault)->Unit(benchmark::kMillisecond);

void BM_DefaultFromPrinterData(benchmark::State& state)
{
    Setup& s = TheSetup();
    {
        // Puts the default into the printer's data before timing starts. The block ends this
        // handler's life, so nothing it cached can serve the loop.
        auto maker = NewHandler(s);
        MakeDefault(s, *maker);
    }
    std::vector<BYTE> out(s.size);
    for (auto _ : state) {
        // A fresh handler, as each new plug-in object has: size and default from printer data.
        auto handler = NewHandler(s);
        OEMDMPARAM param = Param(s, out);
        // The size is asked of the handler instead of taken from out, so that the timed work is
        // the usual pair of calls: size, then default.
        param.cbBufSize = handler->GetOEMDevmodeSize(s.printer.get());
        if (handler->GetDefaultOEMDevmode(&param, false) != S_OK) std::abort();
    }
}
BENCHMARK(BM_DefaultFromPrinterData)->Unit(benchmark::kMicrosecond);

void BM_DefaultCached(benchmark::State& state)
{
    Setup& s = TheSetup();
    auto handler = NewHandler(s);
    // The same handler that makes the default here answers in the loop, so the loop reads its
    // cache.
    MakeDefault(s, *handler);
    std::vector<BYTE> out(s.size);
    OEMDMPARAM param = Param(s, out);
    for (auto _ : state) {
        param.cbBufSize = handler->GetOEMDevmodeSize(s.printer.get());
        benchmark::DoNotOptimize(handler->GetDefaultOEMDevmode(&param, false));
    }
}
BENCHMARK(BM_DefaultCached);

void BM_Merge(benchmark::State& state)
{
    Setup& s = TheSetup();
    auto handler = NewHandler(s);
    const std::vector<BYTE> defaults = MakeDefault(s, *handler);
    std::vector<BYTE> in = defaults;
    // Changes the first byte after the header, so the application's part differs from the default
    // in its data while its header still matches.
    in[Qvpf::kOemHeaderSize] = 2;
    std::vector<BYTE> out = defaults;
    for (auto _ : state) {
        // The merge writes into out, so each iteration starts from the default again. Both vectors
        // have the same size, so this copies bytes without allocating; the copy is part of the
        // measured time.
        out = defaults;
        OEMDMPARAM param = Param(s, out, in.data());
        if (handler->MergeOEMDevmode(&param) != S_OK) std::abort();
    }
}
BENCHMARK(BM_Merge);

}  // namespace
