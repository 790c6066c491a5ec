// Saving a favourite on the generated model of 600 features, every one kept with the settings: the store's
// SaveFavorite and one SaveFavoriteValue per listed feature, half of them at their defaults (their values are
// deleted, the others written), each call opening and closing its own registry key; against the same deletions
// and writes through one key held open for the whole save.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "GeneratedModel.h"
#include "framework/settings/PrinterUserKey.h"
#include "framework/util/TextConversion.h"
#include "qvplatform/Spooler.h"
#include "ui/tabs/favorites/UICmd_Favorite.h"
#include "windows.h"

namespace {

constexpr char16_t kName[] = u"Bench favourite";

// A printer of the benchmark's model in the program's root, so that the store has a key of its own.
HANDLE InstallPrinter()
{
    const std::string folder = qvp::MapPath(qvp::DriverFolder());
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/bench.dxd") << "*RegSubKey: \"QV Bench Model\"\n";
    std::ofstream(folder + "/bench.dll") << "x";
    std::u16string driver = u"QV Bench Driver", dll = u"bench.dll", deps = std::u16string(u"bench.dxd") + u'\0';
    DRIVER_INFO_3W d{};
    d.cVersion = 3;
    d.pName = driver.data();
    d.pDriverPath = d.pDataFile = d.pConfigFile = dll.data();
    d.pDependentFiles = deps.data();
    if (!AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&d))) std::abort();
    std::u16string name = u"QV Bench", port = u"C:\\bench.prn";
    PRINTER_INFO_2W p{};
    p.pPrinterName = name.data();
    p.pDriverName = driver.data();
    p.pPortName = port.data();
    HANDLE printer = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&p));
    if (!printer) std::abort();
    return printer;
}

[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "FavoriteStoreBench: %s\n", what);
    std::abort();
}

struct Fixture : qvbench::GeneratedData {
    Fixture() : GeneratedData("    *OEMDataType: PRINTERDATA\n")
    {
        printer = InstallPrinter();
        manager->SetPrinter(printer);
        Qvpf::CUICmd_Favorite store(&data);
        if (!store.AppendOrder(kName) || !store.SetFavoriteComment(kName, u"")) Fail("the favourite cannot be made");
        features = store.GetFavoriteFeatures();
        // All but "F0", which stands for a core feature the core lacks.
        if (features.size() != qvbench::kGeneratedFeatures - 1) Fail("the model's features are not all listed");
        // Every other feature off its default ("O0").
        for (size_t i = 0; i < features.size(); ++i) values.push_back(i % 2 ? u"O1" : u"O0");
        std::u16string printerKey;
        if (!Qvpf::GetPrinterUserKey(printer, &printerKey)) std::abort();
        favoriteKey = printerKey + u"\\Favorite\\" + Qvpf::WideToHexText(kName);
    }

    HANDLE printer = nullptr;
    Qvpf::FeatureList features;
    std::vector<std::u16string> values;
    std::u16string favoriteKey;
};

Fixture& TheFixture()
{
    static Fixture fixture;
    return fixture;
}

void BM_SaveFavorite(benchmark::State& state)
{
    Fixture& f = TheFixture();
    for (auto _ : state) {
        Qvpf::CUICmd_Favorite store(&f.data);
        if (!store.SaveFavorite(kName)) std::abort();
        for (size_t i = 0; i < f.features.size(); ++i)
            if (!store.SaveFavoriteValue(kName, f.features[i], f.values[i])) std::abort();
    }
    state.counters["features"] = static_cast<double>(f.features.size());
}
BENCHMARK(BM_SaveFavorite)->Unit(benchmark::kMillisecond);

// The reference: the stored values deleted, then each value written or deleted, through one open key.
void BM_OneOpenKey(benchmark::State& state)
{
    Fixture& f = TheFixture();
    std::vector<std::u16string> names;
    for (const std::string& feature : f.features) names.push_back(Qvpf::Utf8ToWide(feature));
    for (auto _ : state) {
        HKEY key = nullptr;
        if (RegCreateKeyExW(HKEY_CURRENT_USER, f.favoriteKey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                            nullptr) != ERROR_SUCCESS)
            std::abort();
        for (size_t i = 1; i < names.size(); i += 2) RegDeleteValueW(key, names[i].c_str());
        for (size_t i = 0; i < names.size(); ++i) {
            if (i % 2 == 0) {
                RegDeleteValueW(key, names[i].c_str());
                continue;
            }
            const std::u16string& value = f.values[i];
            if (RegSetValueExW(key, names[i].c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                               static_cast<DWORD>((value.size() + 1) * sizeof(char16_t))) != ERROR_SUCCESS)
                std::abort();
        }
        RegCloseKey(key);
    }
}
BENCHMARK(BM_OneOpenKey)->Unit(benchmark::kMillisecond);

}  // namespace
