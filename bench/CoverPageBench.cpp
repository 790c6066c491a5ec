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
#include "support/FaxCoverBlock.h"
#include "support/ForwardingDataMgr.h"
#include "support/GpdPrinter.h"
#include "support/MapDeviceModelMgr.h"
#include "ui/docevents/FaxCoverSheetJobGenerator.h"
#include "windows.h"

namespace {

// Two features with one option each. The A4 size is in thousandths of a millimetre: 210000 by
// 297000 is 210 mm by 297 mm.
struct CoverModel : qvtest::MapDeviceModelMgr {
    CoverModel()
    {
        AddFeature("PDLKind", {"PS"});
        AddFeature("PaperSize", {"A4"});
        SetOptionSize("PaperSize", "A4", "PaperDimension", 210000, 297000);
    }
};

// Answers the text lookups from constants, so no resource module has to be loaded. Three ids have
// a text of their own and any other id gives "Phone: "; the lookup reports success every time.
struct CoverData : qvtest::ForwardingDataMgr {
    using qvtest::ForwardingDataMgr::ForwardingDataMgr;
    bool LoadResourceString(const std::u16string&, DWORD id, std::u16string* text) override
    {
        *text = id == 22547 ? u"From" : id == 22548 ? u"To" : id == 22549 ? u"Message" : u"Phone: ";
        return true;
    }
};

// A sender, three listed recipients and fifteen lines of message.
qvtest::CoverBlock FullCover()
{
    std::u16string message;
    for (int i = 1; i <= 15; ++i)
        message += u"Line " + std::u16string(1, char16_t(u'a' + i)) + u" of the message.\r\n";
    qvtest::CoverBlock block;
    block.List({u"Ann Example", u"Bob Example", u"Cyd Example"})
        .Sender({u"Dan Sender", u"Example Ltd", u"1 Example Road", u"+1 555 0100", u"+1 555 0101"})
        .Message(message);
    return block;
}

void BM_CoverPageAt600Dpi(benchmark::State& state)
{
    // The library may call this function several times to settle the iteration count; the static
    // keeps the installation to one and the handle open for all of them. The root is set first,
    // since the printer is installed under it.
    static HANDLE printer = [] {
        qvbench::UseRoot();
        HANDLE h = nullptr;
        if (!qvtest::InstallSampleGpdPrinter(u"Cover Printer", u"Cover Driver", "coverpage.dll") ||
            !OpenPrinterW(const_cast<LPWSTR>(u"Cover Printer"), &h, nullptr))
            std::abort();
        return h;
    }();
    CoverModel model;
    CoverData data(&model);
    DEVMODEW devmode{};
    devmode.dmSize = sizeof devmode;
    devmode.dmPrintQuality = 600;
    qvtest::CoverBlock block = FullCover();
    const Qvui::FaxCoverSheetHolder cover = block.Build();
    Qvui::CFaxCoverSheetJobGenerator<Qvpf::IDeviceModelMgr> generator;
    size_t bytes = 0;
    for (auto _ : state) {
        Qvui::ByteBuffer* out = nullptr;
        if (!generator.Generate(&out, &data, printer, cover, &devmode)) state.SkipWithError("no page");
        // SkipWithError does not leave the iteration, so a failed call still comes through here
        // with a null buffer and counts 0 bytes.
        bytes = out ? out->length : 0;
        Qvui::FreeByteBuffer(&out);
    }
    state.counters["page bytes"] = double(bytes);
}
BENCHMARK(BM_CoverPageAt600Dpi)->Unit(benchmark::kMillisecond);

}  // namespace
