// EnablePDEV of the rendering plug-in, loaded through its COM entry as the print core loads it, on the sample
// printer (whose render description has four device fonts) on a host with 500 TrueType faces, against the
// platform's EnumFontFamiliesW of the same 500 faces alone. "First" runs start on a font folder that changed
// since the last run, so that the host's faces are read from their files again, as for the first PDEV after
// fonts were installed; "Later" runs are the PDEVs that follow. Each EnablePDEV is followed by its DisablePDEV
// (not timed). Goal: the first EnablePDEV at most twice the enumeration, later ones no slower than the first.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "BenchFonts.h"
#include "BenchRoot.h"
#include "BenchSample.h"
#include "qvplatform/Platform.h"
#include "qvplatform/PrintDevice.h"
#include "windows.h"

namespace {

constexpr int kHostFaces = 500;

// The sample printer installed by qvhost from this program's folder, the host's 500 faces, and the print
// core's device context over the printer with the plug-in loaded and its first PDEV enabled.
struct Setup {
    std::unique_ptr<qvp::PrintDevice> device;
    Setup()
    {
        qvbench::UseRoot();
        qvbench::InstallHostFaces(kHostFaces);
        qvbench::InstallSamplePrinter();
        qvp::PrintDeviceOptions options;
        options.printer = u"QV Sample";
        options.spool = false;
        std::string error;
        device = qvp::PrintDevice::Open(options, &error);
        if (!device) {
            std::fprintf(stderr, "%s\n", error.c_str());
            std::abort();
        }
    }
};

Setup& TheSetup()
{
    static Setup s;
    return s;
}

int CALLBACK CountFamily(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM count)
{
    ++*reinterpret_cast<int*>(count);
    return 1;
}

void EnableAndDisable(benchmark::State& state, bool changed)
{
    Setup& s = TheSetup();
    IPrintOemUni3* plugIn = s.device->PlugIn();
    for (auto _ : state) {
        state.PauseTiming();
        if (changed) qvbench::ChangeFontFolder();
        DEVOBJ devobj = *s.device->DevObj();
        devobj.pdevOEM = nullptr;
        GDIINFO gdi{};
        DEVINFO dev{};
        HSURF patterns[HS_DDI_MAX] = {};
        DRVENABLEDATA table{};
        std::u16string name = u"QV Sample";
        PDEVOEM pdev = nullptr;
        state.ResumeTiming();
        const HRESULT hr = plugIn->EnablePDEV(&devobj, name.data(), HS_DDI_MAX, patterns, sizeof gdi, &gdi,
                                              sizeof dev, &dev, &table, &pdev);
        state.PauseTiming();
        if (FAILED(hr) || !pdev || dev.cFonts == 0) state.SkipWithError("EnablePDEV failed or gave no device fonts");
        devobj.pdevOEM = pdev;
        plugIn->DisablePDEV(&devobj);
        state.ResumeTiming();
    }
}

void BM_EnablePdevFirst(benchmark::State& state) { EnableAndDisable(state, /*changed=*/true); }
BENCHMARK(BM_EnablePdevFirst)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_EnablePdevLater(benchmark::State& state) { EnableAndDisable(state, /*changed=*/false); }
BENCHMARK(BM_EnablePdevLater)->Unit(benchmark::kMillisecond);

void EnumerateFamilies(benchmark::State& state, bool changed)
{
    TheSetup();
    HDC dc = GetDC(nullptr);
    for (auto _ : state) {
        if (changed) {
            state.PauseTiming();
            qvbench::ChangeFontFolder();
            state.ResumeTiming();
        }
        int families = 0;
        EnumFontFamiliesW(dc, nullptr, CountFamily, reinterpret_cast<LPARAM>(&families));
        if (families != kHostFaces) state.SkipWithError("the host's faces are not all there");
    }
    ReleaseDC(nullptr, dc);
}

void BM_EnumFontFamiliesFirst(benchmark::State& state) { EnumerateFamilies(state, /*changed=*/true); }
BENCHMARK(BM_EnumFontFamiliesFirst)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_EnumFontFamiliesLater(benchmark::State& state) { EnumerateFamilies(state, /*changed=*/false); }
BENCHMARK(BM_EnumFontFamiliesLater)->Unit(benchmark::kMillisecond);

}  // namespace
