// The fax cover page of one job at 600 dpi (a sender, three recipients and fifteen lines of message), made while
// the application waits at the job's start; no reference, the goal is at most 50 ms.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BenchRoot.h"
#include "qvplatform/Spooler.h"
#include "support/ForwardingDataMgr.h"
#include "support/MapDeviceModelMgr.h"
#include "ui/docevent/FaxCoverSheetJobGenerator.h"
#include "windows.h"

namespace {

struct CoverModel : qvtest::MapDeviceModelMgr {
    CoverModel()
    {
        AddFeature("PDLKind", {"PS"});
        AddFeature("PaperSize", {"A4"});
        SetOptionSize("PaperSize", "A4", "PaperDimension", 210000, 297000);
    }
};

struct CoverData : qvtest::ForwardingDataMgr {
    using qvtest::ForwardingDataMgr::ForwardingDataMgr;
    bool LoadResourceString(const std::u16string&, DWORD id, std::u16string* text) override
    {
        *text = id == 22547 ? u"From" : id == 22548 ? u"To" : id == 22549 ? u"Message" : u"Phone: ";
        return true;
    }
};

// A printer over the sample model's GPD in the program's root.
HANDLE InstallPrinter()
{
    qvbench::UseRoot();
    const std::string folder = qvp::MapPath(qvp::DriverFolder());
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(std::string(QV_SOURCE_DIR) + "/models/qvsample/qvsample.gpd", folder + "/qvsample.gpd",
                               std::filesystem::copy_options::overwrite_existing);
    std::ofstream(folder + "/coverpage.dll") << "x";
    DRIVER_INFO_3W d{};
    d.cVersion = 3;
    d.pName = const_cast<LPWSTR>(u"Cover Driver");
    d.pDriverPath = d.pConfigFile = const_cast<LPWSTR>(u"coverpage.dll");
    d.pDataFile = const_cast<LPWSTR>(u"qvsample.gpd");
    if (!AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&d))) std::abort();
    PRINTER_INFO_2W p{};
    p.pPrinterName = const_cast<LPWSTR>(u"Cover Printer");
    p.pDriverName = d.pName;
    p.pPortName = const_cast<LPWSTR>(u"C:\\cover.prn");
    HANDLE h = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&p));
    if (!h) std::abort();
    return h;
}

// The cover block: header, then the strings.
std::vector<uint64_t> CoverBlock(size_t* size)
{
    std::u16string message;
    for (int i = 1; i <= 15; ++i)
        message += u"Line " + std::u16string(1, char16_t(u'a' + i)) + u" of the message.\r\n";
    const std::vector<std::u16string> strings = {
        std::u16string(u"Ann Example\0Bob Example\0Cyd Example\0\0", 37),
        std::u16string(u"\0", 1),
        message + u'\0',
        std::u16string(u"Dan Sender\0", 11),
        std::u16string(u"Example Ltd\0", 12),
        std::u16string(u"1 Example Road\0", 15),
        std::u16string(u"+1 555 0100\0", 12),
        std::u16string(u"+1 555 0101\0", 12),
    };
    size_t units = 0;
    for (const auto& s : strings) units += s.size();
    std::vector<uint64_t> storage((sizeof(Qvui::FaxCoverSheetData) + units * 2 + 7) / 8);
    auto* base = reinterpret_cast<unsigned char*>(storage.data());
    auto* text = reinterpret_cast<char16_t*>(base + sizeof(Qvui::FaxCoverSheetData));
    const char16_t* at[8];
    for (size_t i = 0; i < strings.size(); ++i) {
        at[i] = text;
        std::memcpy(text, strings[i].data(), strings[i].size() * 2);
        text += strings[i].size();
    }
    Qvui::FaxCoverSheetData d{};
    d.wanted = 1;
    d.recipientKind = 1;
    d.senderWanted = 1;
    d.recipientList = at[0];
    d.singleRecipient = at[1];
    d.message = at[2];
    d.senderLine1 = at[3];
    d.senderLine2 = at[4];
    d.senderLine3 = at[5];
    d.senderLine4 = at[6];
    d.senderLine5 = at[7];
    std::memcpy(base, &d, sizeof d);
    *size = size_t(reinterpret_cast<unsigned char*>(text) - base);
    return storage;
}

void BM_CoverPageAt600Dpi(benchmark::State& state)
{
    static HANDLE printer = InstallPrinter();
    CoverModel model;
    CoverData data(&model);
    DEVMODEW devmode{};
    devmode.dmSize = sizeof devmode;
    devmode.dmPrintQuality = 600;
    size_t size = 0;
    std::vector<uint64_t> block = CoverBlock(&size);
    const Qvui::FaxCoverSheetHolder cover{reinterpret_cast<Qvui::FaxCoverSheetData*>(block.data()), size};
    Qvui::CFaxCoverSheetJobGenerator<Qvpf::IDeviceModelMgr> generator;
    size_t bytes = 0;
    for (auto _ : state) {
        Qvui::ByteBuffer* out = nullptr;
        if (!generator.Generate(&out, &data, printer, cover, &devmode)) state.SkipWithError("no page");
        bytes = out ? out->length : 0;
        Qvui::FreeByteBuffer(&out);
    }
    state.counters["page bytes"] = double(bytes);
}
BENCHMARK(BM_CoverPageAt600Dpi)->Unit(benchmark::kMillisecond);

}  // namespace
