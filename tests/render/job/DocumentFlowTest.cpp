// The document and page flow of the rendering plug-in driven through the print core over the sample printer
// (StartDoc, StartPage, SendPage, EndDoc, the core's reset), with the job options and the page set-up given
// by the test, and the job's bytes read back with the print-file reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "host/rkq/Dump.h"
#include "host/rkq/Raster.h"
#include "qvplatform/Platform.h"
#include "qvplatform/PrintDevice.h"
#include "render/color/ColorDetection.h"
#include "render/items/DdmItems.h"
#include "render/job/CoverText.h"
#include "render/job/DocumentFlow.h"
#include "render/job/JobControl.h"
#include "render/job/JobOptions.h"
#include "render/job/JobSets.h"
#include "render/job/JobState.h"
#include "render/pdev/OemPDEV.h"
#include "render/pdev/RenderPdev.h"
#include "render/stream/OutputFiles.h"
#include "render/support/ModuleFiles.h"
#include "support/OperatorDump.h"
#include "support/SamplePrinter.h"
#include "support/SwbProductFixture.h"
#include "win/printoem.h"
#include "windows.h"

namespace {

using Qvrend::RenderPdev;

// What the test's job-option loader and page set-up give the job.
struct FlowJob {
    uint32_t colorMode = 1;
    uint16_t nup = 1;
    uint32_t booklet = 0, poster = 0, overlay = 0, reverse = 0;
    uint32_t stored = 0, form = 0, hostCopies = 0;
    uint16_t copies = 1, duplex = 1;
    uint32_t qvJobInfo = 0;
    int setupResult = 0;
    // The layout's placement in the cell and duplex kind (1 short edge, 2 long edge) of an N-up job.
    uint32_t placement = 0, duplexKind = 0;
    // Booklet division (2 manual) with its sheets per subset, and a single-sided cover.
    uint32_t division = 0, cover = 0;
    uint16_t sheets = 0;
    // What the options of the first page find: the marking that the job information's data asks for.
    uint32_t markingAtFirstPage = 0;
    int16_t deferHeader = 0;
    // The layout's resolution (both ways) and the page's orientation.
    uint32_t resolution = 254, landscape = 0;
    // Further options a test sets after the ones above.
    void (*more)(RenderPdev*) = nullptr;
};
FlowJob g_flowJob;

int FlowLoadOptions(RenderPdev* pdev, uint32_t)
{
    pdev->colorMode = g_flowJob.colorMode;
    pdev->jobDuplex = g_flowJob.duplex;
    pdev->jobNupCount = g_flowJob.nup;
    pdev->copies = g_flowJob.copies;
    pdev->storedJob = g_flowJob.stored;
    pdev->formRegistrationJob = g_flowJob.form;
    pdev->job.formFileDisabled = g_flowJob.form;
    pdev->hostCopies = g_flowJob.hostCopies;
    pdev->overlayMode = g_flowJob.overlay;
    pdev->bookletOn = g_flowJob.booklet;
    pdev->posterOn = g_flowJob.poster;
    pdev->reverseOrder = g_flowJob.reverse;
    pdev->qvJobInfoOn = g_flowJob.qvJobInfo;
    pdev->bookletDivision = g_flowJob.division;
    pdev->bookletDivisionSheets = g_flowJob.sheets;
    pdev->coverSingleSided = g_flowJob.cover;
    // As the loader does: set when asked for, left as it was otherwise.
    if (g_flowJob.deferHeader) pdev->deferJobHeader = 1;
    // As a stream version that knows neither print mode.
    pdev->printModeA = pdev->printModeB = 0xFFFFFFFF;
    if (g_flowJob.more) g_flowJob.more(pdev);
    return 0;
}

// A portrait page of 200 x 300 mm whose printable area lies 10 mm in from the sides and 20 mm from top and
// bottom, printed on the same paper at 254 dpi (a pixel is a tenth of a millimetre).
int FlowSetup(RenderPdev* pdev)
{
    Qvrend::PageLayout& l = pdev->job.layout;
    l = {};
    l.paper = {0, 2000, 3000, 1800, 2600, 100, 200, {0, 0}, 100, 100, 200, 200, 0, 0};
    l.outputPaper = l.paper;
    l.resolutionX = l.resolutionY = g_flowJob.resolution;
    l.paperCode = 2;
    l.inputBin = 1;
    l.paperSize[0] = 200;
    l.paperSize[1] = 300;
    l.orientationCode = 1;
    l.landscape = g_flowJob.landscape;
    // N-up reads like a page (order 3); 2-up turns its cells across the sheet.
    l.zoomPercent = 100;
    l.scaleX = l.scaleY = 10000;
    l.nupCount = g_flowJob.nup;
    l.nupColumns = g_flowJob.nup == 4 ? 2 : 1;
    l.nupRows = g_flowJob.nup >= 2 ? 2 : 1;
    l.nupOrder = 3;
    l.cellsTurnedByCount = l.cellsRotated = g_flowJob.nup == 2 ? 1 : 0;
    l.placement = g_flowJob.placement;
    l.duplexKind = g_flowJob.duplexKind;
    l.bookletBinding = g_flowJob.booklet;
    l.bookletNup = g_flowJob.booklet && g_flowJob.nup > 1 ? 1 : 0;
    l.posterColumns = static_cast<int16_t>(pdev->posterColumns);
    l.posterRows = static_cast<int16_t>(pdev->posterRows);
    pdev->securityMarking = g_flowJob.markingAtFirstPage;
    return g_flowJob.setupResult;
}

const Qvrend::JobSetupServices kFlowServices{&FlowLoadOptions, &FlowSetup};

class DocumentFlow : public qvtest::SamplePrinterTest {
protected:
    void SetUp() override
    {
        SamplePrinterTest::SetUp();
        g_flowJob = FlowJob{};
        qvp::SetSetting("screen.systemfonts", "0");
        qvp::SetSetting("clock.fixed", "2026-03-01T10:20:30Z");
        qvp::SetSetting("clock.tzoffset", "60");
        qvp::SetSetting("os.version", "10.0.19045");
    }

    // fakeSetup: the job options and the first page's set-up are the fixture's; else the plug-in's own.
    std::unique_ptr<qvp::PrintDevice> Open(bool spool = true, bool fakeSetup = true)
    {
        qvp::PrintDeviceOptions options;
        options.printer = u"QV Sample";
        options.spool = spool;
        options.outputFile = spool ? u"C:\\job.out" : u"";
        std::string error;
        auto device = qvp::PrintDevice::Open(options, &error);
        EXPECT_NE(device, nullptr) << error;
        if (device && fakeSetup) Record(*device)->job.setup = &kFlowServices;
        return device;
    }

    static Qvrend::COemPDEVUni* Oem(qvp::PrintDevice& device)
    {
        return static_cast<Qvrend::COemPDEVUni*>(device.DevObj()->pdevOEM);
    }
    static RenderPdev* Record(qvp::PrintDevice& device) { return Oem(device)->GetRenderPdev(); }

    std::string Output() { return qvtest::ReadWholeFile(u"C:\\job.out"); }
    // A job that starts but fails at its first page, before anything is written; the debug log says why. `started`
    // runs between the document's start and its first page.
    void ExpectFailsAtFirstPage(const std::string& logged, bool fakeSetup = true,
                                const std::function<void(qvp::PrintDevice&)>& started = {})
    {
        auto device = Open(/*spool=*/true, fakeSetup);
        ASSERT_NE(device, nullptr);
        std::string error;
        ASSERT_TRUE(device->StartDoc(u"Failing", &error)) << error;
        if (started) started(*device);
        ASSERT_TRUE(device->StartPage(&error)) << error;
        EXPECT_FALSE(device->SendPage(&error));
        EXPECT_FALSE(device->EndDoc(false, &error));
        EXPECT_EQ(Output(), "");
        EXPECT_NE(DebugLog(root_.Path()).find(logged), std::string::npos) << DebugLog(root_.Path());
    }
    // A job refused at its start: the document and its pages are refused, nothing reaches the printer and the debug
    // log says why.
    void ExpectRefusedAtStart(const std::string& message)
    {
        auto device = Open();
        ASSERT_NE(device, nullptr);
        std::string error;
        EXPECT_FALSE(device->StartDoc(u"Refused", &error)) << message;
        EXPECT_NE(error.find("DrvStartDoc"), std::string::npos) << error;
        EXPECT_TRUE(Record(*device)->stateFlags & Qvrend::kStateJobFailed);
        // The application goes on: its pages are refused and the end reports the failure.
        EXPECT_FALSE(device->StartPage(&error));
        device->SendPage(&error);
        EXPECT_FALSE(device->EndDoc(false, &error));
        EXPECT_EQ(Output(), "") << message;
        EXPECT_NE(DebugLog(root_.Path()).find("the job cannot be printed: " + message), std::string::npos) << message;
    }

    // The dump's lines after the job header's.
    static std::vector<std::string> DumpLines(const std::string& bytes, std::string* all = nullptr)
    {
        const std::string dump = qvtest::DumpFile(bytes);
        if (all) *all = dump;
        std::vector<std::string> lines;
        std::istringstream in(dump);
        for (std::string line; std::getline(in, line);)
            if (line.rfind("header ", 0) != 0) lines.push_back(line);
        return lines;
    }

    static std::string DebugLog(const std::string& root)
    {
        std::ifstream in(root + "/drive_c/DEBUG_LOG/DEBUG_LOG.txt");
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    // The debug log of the driver's configuration.
    static void EnableDebugLog()
    {
        const std::string cfg = qvp::MapPath(std::u16string(qvp::DriverFolder()) + u"\\qvsample.cfg");
        std::string text;
        {
            std::ifstream in(cfg);
            text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        const size_t at = text.find("[LOG]\nLog=0\n");
        ASSERT_NE(at, std::string::npos);
        text.replace(at, 12, "[LOG]\nLog=0x1\n");
        std::ofstream(cfg, std::ios::trunc) << text;
    }

    // The core's reset to the device's DEVMODE with another paper and orientation.
    static bool ResetTo(qvp::PrintDevice& device, short paper, short orientation, std::string* error)
    {
        const DEVMODEW* dm = device.Devmode();
        std::vector<BYTE> devmode(reinterpret_cast<const BYTE*>(dm),
                                  reinterpret_cast<const BYTE*>(dm) + dm->dmSize + dm->dmDriverExtra);
        auto* changed = reinterpret_cast<DEVMODEW*>(devmode.data());
        changed->dmFields |= DM_PAPERSIZE | DM_ORIENTATION;
        changed->dmPaperSize = paper;
        changed->dmOrientation = orientation;
        return device.Reset(changed, static_cast<DWORD>(devmode.size()), error);
    }

    static std::string PortName(qvp::PrintDevice& device)
    {
        DWORD needed = 0;
        GetPrinterW(device.DevObj()->hPrinter, 5, nullptr, 0, &needed);
        std::vector<BYTE> buffer(needed);
        if (!needed || !GetPrinterW(device.DevObj()->hPrinter, 5, buffer.data(), needed, &needed)) return {};
        std::u16string port(reinterpret_cast<PRINTER_INFO_5W*>(buffer.data())->pPortName);
        return std::string(port.begin(), port.end());
    }

    // The model name the job's settings give (the name the marking library knows the device by).
    static std::string ModelName(qvp::PrintDevice& device)
    {
        const uint64_t value = Qvrend::GetDdmValue(Record(device), 259, 6, 8);
        if (value == Qvrend::kDdmNotSet || value == 0) return {};
        const std::u16string name(reinterpret_cast<const char16_t*>(static_cast<uintptr_t>(value)));
        return std::string(name.begin(), name.end());
    }

    // The plug-in's folder made the driver folder, where the model's string module lies, until the test ends.
    void AnchorStrings()
    {
        anchor_ = LoadLibraryExW((std::u16string(qvp::DriverFolder()) + u"\\qvsample_res.dll").c_str(), nullptr,
                                 LOAD_LIBRARY_AS_DATAFILE);
        ASSERT_NE(anchor_, nullptr);
        Qvrend::SetRenderModuleHandle(anchor_);
    }
    // The record's string module, loaded from the anchored folder when the record has none yet.
    // The use taken here is given up when the test ends (a record of the fixture's set-up does not give it up).
    void TakeStrings(qvp::PrintDevice& device)
    {
        if (!Record(device)->resourceDll) {
            Record(device)->resourceDll = Qvrend::LoadResourceDll(Oem(device));
            taken_.push_back(Record(device)->resourceDll);
        }
        ASSERT_NE(Record(device)->resourceDll, nullptr);
    }
    std::vector<HMODULE> taken_;
    void TearDown() override
    {
        for (HMODULE module : taken_)
            if (Qvrend::GetResourceDllUseCount(module) > 0) Qvrend::ReleaseResourceDll(module);
        if (anchor_) {
            Qvrend::SetRenderModuleHandle(nullptr);
            FreeLibrary(anchor_);
        }
        qvtest::SamplePrinterTest::TearDown();
    }
    HMODULE anchor_ = nullptr;

    static std::u16string TempFolder()
    {
        WCHAR path[MAX_PATH] = {};
        return GetTempPathW(MAX_PATH, path) ? std::u16string(path) : std::u16string();
    }
};

TEST_F(DocumentFlow, AnEmptyPageIsBegunAndEndedInsideTheJob)
{
    auto device = Open();
    ASSERT_NE(device, nullptr);
    const std::string port = PortName(*device);
    std::string error;
    ASSERT_TRUE(device->StartDoc(u"Report", &error)) << error;
    ASSERT_TRUE(device->StartPage(&error)) << error;
    ASSERT_TRUE(device->SendPage(&error)) << error;
    ASSERT_TRUE(device->EndDoc(false, &error)) << error;

    std::string all;
    const std::vector<std::string> lines = DumpLines(Output(), &all);
    // The job header comes first: the dump's first line is one of its lines.
    ASSERT_EQ(all.rfind("header ", 0), 0u) << all;
    ASSERT_GE(lines.size(), 18u) << all;
    size_t n = 0;
    EXPECT_EQ(lines[n].rfind("id %QVRKQ-", 0), 0u) << all;
    EXPECT_EQ(lines[++n], "id %WINNT-a.0,RKQDRV-6906.1%") << all;
    EXPECT_EQ(lines[++n], "EA 144");
    EXPECT_EQ(lines[++n].rfind("FA 1 ", 0), 0u) << lines[n];
    // The start log: local time (UTC+1), document and port; then the description and the driver tags; the
    // tick count stands still under a fixed clock.
    EXPECT_EQ(lines[++n], "EP " + std::to_string(33 + port.size()) + " \"\\\"[2026,03/01,11:20:30][Report][" +
                              qvrkq::EscapeText(port, false) + "]\\\"\"");
    EXPECT_NE(lines[++n].find("\"\\\"[0ms][qvsample.ddd:"), std::string::npos) << lines[n];
    EXPECT_EQ(lines[++n], "EP 28 \"\\\"[0ms][PF06090601][DRV-x64]\\\"\"");
    // The page: its begin (black and white, bin 1, paper code 2, 200 x 300 mm), the log, the matrix.
    EXPECT_EQ(lines[++n], "Ec 1 1 2");
    // Portrait (code 1) as the orientation matrix of the stream's version 2.0.8.
    EXPECT_EQ(lines[++n], "AA 1 0 0 -1 0 0");
    EXPECT_EQ(lines[++n], "EP 16 \"\\\"[0ms]StartPage\\\"\"");
    // 72/254 points a pixel; the printable corner 100 pixels in and 2,800 above the bottom of the sheet.
    EXPECT_EQ(lines[++n], "Aa 0.28346458 0 0 -0.28346458 28.346458 793.7008");
    EXPECT_EQ(lines[++n], "EP 25 \"\\\"[0ms]EndPage of Logical\\\"\"");
    EXPECT_EQ(lines[++n], "FB");
    EXPECT_EQ(lines[++n], "ED");
    EXPECT_EQ(lines[++n], "EP 26 \"\\\"[0ms]EndPage of Physical\\\"\"");
    EXPECT_EQ(lines[++n], "EP 13 \"\\\"[0ms]EndJob\\\"\"");
    EXPECT_EQ(lines[++n], "EB");
    EXPECT_EQ(lines[++n], "trailer \\e%-12345X@PJL EOJ");
    EXPECT_EQ(lines.size(), n + 1) << all;
}

TEST_F(DocumentFlow, AutomaticColourPagesBeginWithTheColourFoundWhileDrawing)
{
    g_flowJob.colorMode = 0;
    auto device = Open();
    ASSERT_NE(device, nullptr);
    std::string error;
    ASSERT_TRUE(device->StartDoc(u"Auto", &error)) << error;
    // An empty page, then a page on which the drawing found colour.
    ASSERT_TRUE(device->StartPage(&error)) << error;
    ASSERT_TRUE(device->SendPage(&error)) << error;
    ASSERT_TRUE(device->StartPage(&error)) << error;
    RenderPdev* record = Record(*device);
    ASSERT_EQ(Qvrend::PrepareDrawing(record), 0);
    record->pageColorMode = 2;
    ASSERT_TRUE(device->SendPage(&error)) << error;
    ASSERT_TRUE(device->EndDoc(false, &error)) << error;
    std::string all;
    const std::vector<std::string> lines = DumpLines(Output(), &all);
    std::vector<std::string> pages;
    for (const std::string& line : lines)
        if (line.rfind("Ec ", 0) == 0 || line == "FB" || line == "ED" || line.rfind("AA ", 0) == 0)
            pages.push_back(line);
    const std::vector<std::string> expected = {"Ec 1 1 2", "AA 1 0 0 -1 0 0", "FB", "ED",
                                               "Ec 2 1 2", "AA 1 0 0 -1 0 0", "FB", "ED"};
    EXPECT_EQ(pages, expected) << all;
    // Each page begin comes before its own log comment, as on a page that is not recorded.
    const auto begin = std::find(lines.begin(), lines.end(), "Ec 2 1 2");
    ASSERT_NE(begin, lines.end());
    EXPECT_EQ(*(begin + 2), "EP 16 \"\\\"[0ms]StartPage\\\"\"");
    EXPECT_EQ(record->segmentState, 0u);
}

// Colour counting: each side is recorded while it is drawn and begins with 16 x the colours counted + 2 when
// colour was found. The kinds count white never, black (kind 1) not at all, grays (kind 2) as black. The
// drawing is a row of 24-bit pixels as the image code hands them to the detection.
TEST_F(DocumentFlow, CountedColourPagesBeginWithTheirColourCount)
{
    const std::vector<uint32_t> primaries = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x000000, 0xFF0000};
    std::vector<uint32_t> sixteen;
    for (uint32_t i = 1; i <= 16; ++i) sixteen.push_back(i << 16);
    const std::vector<uint32_t> grays = {0xFF0000, 0x808080, 0x404040, 0x000000};
    struct Case {
        const char* what;
        uint32_t kind;
        uint16_t limit;
        std::vector<uint32_t> pixels;
        const char* begin;
        const char* colours;
    } cases[] = {
        // Red, green and blue (white and the second red not counted), black counted: 4 x 16 + 2.
        {"kind 0", 0, 15, primaries, "Ec 66 1 2", "COLORS[4]"},
        // Black not counted either: 3 colours give 0x32.
        {"kind 1", 1, 15, primaries, "Ec 50 1 2", "COLORS[3]"},
        // Two grays and black are one black: red and black.
        {"kind 2", 2, 15, grays, "Ec 34 1 2", "COLORS[2]"},
        // Sixteen colours are more than 15 can count: the page is colour, uncounted.
        {"too many", 0, 15, sixteen, "Ec 2 1 2", "COLORS[0]"},
        // A limit beyond the 15 colours the page keeps counts 15.
        {"limit 40", 0, 40, sixteen, "Ec 2 1 2", "COLORS[0]"},
        // Nothing drawn: black and white, with nothing to count.
        {"empty", 0, 15, {}, "Ec 1 1 2", "MODE[MONOCHROME]"},
    };
    static const Case* current = nullptr;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_flowJob = FlowJob{};
        g_flowJob.colorMode = 0;
        g_flowJob.qvJobInfo = 1;
        current = &c;
        g_flowJob.more = [](RenderPdev* p) {
            p->pageColorCounting = 1;
            p->pageColorCountKind = current->kind;
            p->pageColorCountLimit = current->limit;
        };
        auto device = Open();
        ASSERT_NE(device, nullptr);
        std::string error;
        ASSERT_TRUE(device->StartDoc(u"Counted", &error)) << error;
        ASSERT_TRUE(device->StartPage(&error)) << error;
        RenderPdev* record = Record(*device);
        if (!c.pixels.empty()) {
            ASSERT_EQ(Qvrend::PrepareDrawing(record), 0);
            std::vector<uint8_t> row;
            for (uint32_t colour : c.pixels)
                row.insert(row.end(), {uint8_t(colour >> 16), uint8_t(colour >> 8), uint8_t(colour)});
            int found = 0;
            ASSERT_EQ(Qvrend::DetectImageColor(&found, &record->pageColorUsage, record, row.data(),
                                               static_cast<int>(c.pixels.size()), 1, nullptr, 0,
                                               Qvrend::kImageFormatRgb, 24),
                      0);
            EXPECT_EQ(found, Qvrend::kColorFound);
        }
        ASSERT_TRUE(device->SendPage(&error)) << error;
        ASSERT_TRUE(device->EndDoc(false, &error)) << error;
        std::string all;
        const std::vector<std::string> lines = DumpLines(Output(), &all);
        EXPECT_EQ(std::count(lines.begin(), lines.end(), c.begin), 1) << all;
        EXPECT_NE(all.find(c.colours), std::string::npos) << all;
    }
}

// The stream version decides what a page begin carries: "AA" from 2.0.6 on, and "EJ" with the dual-colour bits
// (magenta 0x10, with the dual-colour mode 0x40) where the version knows it.
TEST_F(DocumentFlow, PageBeginsCarryWhatTheStreamVersionKnows)
{
    struct Case {
        uint32_t version;
        uint32_t dualColorCommand;
        std::vector<std::string> expected;
    } cases[] = {
        {0x01020005, 0, {"Ec 1 1 2", "FB"}},
        {0x01020006, 0, {"Ec 1 1 2", "AA 1 0 0 -1 0 0", "FB"}},
        {0x01020014, 1, {"Ec 1 1 2", "AA 1 0 0 -1 0 0", "EJ 2 80", "FB"}},
    };
    static const Case* current = nullptr;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        g_flowJob = FlowJob{};
        current = &c;
        g_flowJob.more = [](RenderPdev* p) {
            p->specVersion = current->version;
            p->dualColor = 5;
            p->dualColorMode = 1;
            p->dualColorCommand = current->dualColorCommand;
        };
        auto device = Open();
        ASSERT_NE(device, nullptr);
        std::string error;
        ASSERT_TRUE(device->StartDoc(u"Dual", &error)) << error;
        ASSERT_TRUE(device->StartPage(&error)) << error;
        ASSERT_TRUE(device->SendPage(&error)) << error;
        ASSERT_TRUE(device->EndDoc(false, &error)) << error;
        std::string all;
        std::vector<std::string> kept;
        for (const std::string& line : DumpLines(Output(), &all))
            if (line.rfind("Ec ", 0) == 0 || line.rfind("AA ", 0) == 0 || line.rfind("EJ ", 0) == 0 || line == "FB")
                kept.push_back(line);
        EXPECT_EQ(kept, c.expected) << all;
    }
}

// The page operators of a dump with the print modes, and the job-level ones around them.
std::vector<std::string> PageOperators(const std::vector<std::string>& lines)
{
    std::vector<std::string> kept;
    for (const std::string& line : lines)
        if (line.rfind("Ec ", 0) == 0 || line == "FB" || line == "ED" || line == "FC" || line == "EF" ||
            line == "EB" || line.rfind("EA", 0) == 0 || line.rfind("EE", 0) == 0 || line.rfind("FE", 0) == 0 ||
            line.rfind("FH ", 0) == 0)
            kept.push_back(line);
    return kept;
}

TEST_F(DocumentFlow, RecordedJobsAreWrittenAtTheEndReversedAndOncePerCopy)
{
    struct Case {
        const char* what;
        void (*set)(FlowJob&);
        std::vector<std::string> expected;
        int pages = 2;
    } cases[] = {
        // The second page found colour: reversed, it comes first.
        {"reversed",
         [](FlowJob& j) { j.stored = 1, j.reverse = 1; },
         {"EA 144", "Ec 2 1 2", "FB", "ED", "Ec 1 1 2", "FB", "ED", "EB"}},
        // Two copies made by the driver: the device completes the sheet between them.
        {"copies",
         [](FlowJob& j) { j.stored = 1, j.hostCopies = 1, j.copies = 2; },
         {"EA 144", "Ec 1 1 2", "FB", "ED", "Ec 2 1 2", "FB", "ED", "FC", "Ec 1 1 2", "FB", "ED", "Ec 2 1 2", "FB",
          "ED", "EB"}},
        // A form: its name declared, no page ends, the end of the form before the end of the job.
        {"form", [](FlowJob& j) { j.form = 1; }, {"EA 144", "EE 0 \"\"", "Ec 1 1 2", "Ec 2 1 2", "EF", "EB"}},
        // Duplex, reversed, three pages: the empty back of the last sheet comes first.
        {"duplex reversed",
         [](FlowJob& j) { j.stored = 1, j.reverse = 1, j.duplex = 2; },
         {"EA 144", "Ec 1 1 2", "FE 17", "ED", "Ec 1 1 2", "FB", "ED", "Ec 2 1 2", "FB", "ED", "Ec 1 1 2", "FB", "ED",
          "EB"},
         3},
    };
    for (const Case& c : cases) {
        g_flowJob = FlowJob{};
        g_flowJob.colorMode = 0;
        c.set(g_flowJob);
        auto device = Open();
        ASSERT_NE(device, nullptr);
        std::string error;
        ASSERT_TRUE(device->StartDoc(u"Recorded", &error)) << c.what << error;
        for (int page = 0; page < c.pages; ++page) {
            ASSERT_TRUE(device->StartPage(&error)) << error;
            if (page == 1) {
                ASSERT_EQ(Qvrend::PrepareDrawing(Record(*device)), 0) << c.what;
                Record(*device)->pageColorMode = 2;
            }
            ASSERT_TRUE(device->SendPage(&error)) << c.what << error;
        }
        ASSERT_TRUE(device->EndDoc(false, &error)) << c.what << error;
        std::string all;
        EXPECT_EQ(PageOperators(DumpLines(Output(), &all)), c.expected) << c.what << "\n" << all;
    }
}

TEST_F(DocumentFlow, ADocumentWithoutPagesWritesNothing)
{
    auto device = Open();
    ASSERT_NE(device, nullptr);
    std::string error;
    ASSERT_TRUE(device->StartDoc(u"Nothing", &error)) << error;
    ASSERT_TRUE(device->EndDoc(false, &error)) << error;
    EXPECT_EQ(Output(), "");
}

TEST_F(DocumentFlow, ASuppressedJobWritesNothingEvenWhenItDraws)
{
    auto device = Open();
    ASSERT_NE(device, nullptr);
    // The job type the document events set for a job that the hand-over file carries later.
    Oem(*device)->jobSuppressed = 1;
    std::string error;
    ASSERT_TRUE(device->StartDoc(u"Suppressed", &error)) << error;
    ASSERT_TRUE(device->StartPage(&error)) << error;
    // A drawing call is refused before it begins a page.
    EXPECT_EQ(Qvrend::PrepareDrawing(Record(*device)), -1);
    ASSERT_TRUE(device->SendPage(&error)) << error;
    ASSERT_TRUE(device->EndDoc(false, &error)) << error;
    EXPECT_EQ(Output(), "");
    EXPECT_EQ(Record(*device)->jobFlags, 0u);
}

TEST_F(DocumentFlow, AnnouncedAndUnannouncedJobsEndInTheirStates)
{
    struct Case {
        bool spool;
        uint32_t before;
        uint32_t after;
    } cases[] = {
        {true, Qvrend::kJobStateAnnounced, Qvrend::kJobStateStartedAnnounced},
        {true, Qvrend::kJobStateNone, Qvrend::kJobStateStartedUnannounced},
        {true, Qvrend::kJobStateStartedAnnounced, Qvrend::kJobStateStartedUnannounced},
        // Without a spooler job the id is 0: neither the state nor the document information changes.
        {false, Qvrend::kJobStateAnnounced, Qvrend::kJobStateAnnounced},
    };
    for (const Case& c : cases) {
        auto device = Open(c.spool);
        ASSERT_NE(device, nullptr);
        Oem(*device)->jobState = c.before;
        std::string error;
        ASSERT_TRUE(device->StartDoc(u"State", &error)) << error;
        EXPECT_EQ(Oem(*device)->jobState, c.after) << c.before;
        EXPECT_EQ(Oem(*device)->GetDocumentInfo() != nullptr, c.spool);
        ASSERT_TRUE(device->EndDoc(false, &error)) << error;
        EXPECT_EQ(Oem(*device)->GetDocumentInfo(), nullptr);
    }
}

TEST_F(DocumentFlow, JobsThatNeedTheLayoutFailAtTheStartAndSendNothing)
{
    EnableDebugLog();

    struct Case {
        void (*set)(FlowJob&);
        const char* message;
    } cases[] = {
        // Poster tiles are single sheets of one page each.
        {[](FlowJob& j) { j.poster = 1, j.duplex = 2; },
         "poster tiles are single sheets: a poster cannot be printed on both sides"},
        {[](FlowJob& j) { j.poster = 1, j.nup = 4; },
         "a poster takes one page to a sheet: N-up cannot be combined with it"},
        {[](FlowJob& j) { j.overlay = 1, j.form = 1; }, "a form cannot be registered in overlay mode"},
        {[](FlowJob& j) { j.reverse = 1; },
         "reversed, driver-copied and deferred-header jobs need their pages recorded"},
    };
    for (const Case& c : cases) {
        g_flowJob = FlowJob{};
        c.set(g_flowJob);
        ExpectRefusedAtStart(c.message);
    }
}

TEST_F(DocumentFlow, AFailedFirstPageAbortsTheJobWithoutPartialOutput)
{
    g_flowJob.setupResult = -1;
    auto device = Open();
    ASSERT_NE(device, nullptr);
    std::string error;
    ASSERT_TRUE(device->StartDoc(u"Broken", &error)) << error;
    ASSERT_TRUE(device->StartPage(&error)) << error;
    EXPECT_FALSE(device->SendPage(&error));
    EXPECT_TRUE(Record(*device)->jobFlags & Qvrend::kJobAborted);
    EXPECT_FALSE(device->EndDoc(false, &error));
    EXPECT_EQ(Output(), "");
}

// The outputs a marked job of the fixture asks for.
int32_t g_markedOutputs = 1;

// A marked job is written into its file and handed to the marking stand-in, which writes each output as a
// copy of the job with its marker line: one output goes into the application's own job, several each into a
// RAW job of its own while the application's job stays empty.
TEST_F(DocumentFlow, AMarkedJobReachesThePrinterThroughTheMarkingLibrary)
{
    EnableDebugLog();
    AnchorStrings();
    qvtest::SwbProduct::Install();
    for (const int32_t outputs : {1, 3}) {
        qvtest::SwbProduct::Answers("Outputs=" + std::to_string(outputs) + "\n");
        g_flowJob = FlowJob{};
        g_flowJob.markingAtFirstPage = 1;
        g_flowJob.stored = 1;
        // The options of a marked job defer its header: the whole job goes into the file.
        g_flowJob.deferHeader = 1;
        g_markedOutputs = outputs;
        g_flowJob.more = [](RenderPdev* p) { p->swbOutputCount = g_markedOutputs; };
        auto device = Open();
        ASSERT_NE(device, nullptr);
        const std::string portName = PortName(*device);
        const std::string port = qvp::MapPath(std::u16string(portName.begin(), portName.end()));
        std::filesystem::remove(port);
        std::filesystem::remove(qvp::MapPath(u"C:\\job.out"));
        std::string error;
        ASSERT_TRUE(device->StartDoc(u"Marked", &error)) << error;
        ASSERT_TRUE(qvhost::RegisterSwbDriver(ModelName(*device), &error)) << error;
        TakeStrings(*device);
        ASSERT_TRUE(device->StartPage(&error)) << error;
        ASSERT_TRUE(device->SendPage(&error)) << error;
        ASSERT_TRUE(device->EndDoc(false, &error)) << error;
        EXPECT_EQ(qvtest::SwbProduct::Received("Output1"), "-");
        EXPECT_EQ(qvtest::SwbProduct::Received("JobInfo").substr(0, 8), "28030000");  // 808
        if (outputs == 1) {
            const std::string job = Output();
            EXPECT_NE(job.find("%QVSWB-MARK output=1 id=\n"), std::string::npos);
            EXPECT_NE(job.find("EB"), std::string::npos);
            EXPECT_FALSE(std::filesystem::exists(port));
        } else {
            EXPECT_EQ(Output(), "");
            const std::string raw = qvtest::ReadWholeFile(std::u16string(portName.begin(), portName.end()));
            EXPECT_NE(raw.find("%QVSWB-MARK output=3 id=\n"), std::string::npos) << raw.size();
            EXPECT_EQ(qvtest::SwbProduct::Received("Output3"), "-");
        }
        // Neither the job's file nor the library's output is left behind.
        std::error_code ec;
        for (const auto& file : std::filesystem::directory_iterator(qvp::MapPath(TempFolder()), ec))
            EXPECT_EQ(file.path().filename().string().rfind("QVP", 0), std::string::npos) << file.path();
    }
}

// A marking that fails before its first output sends nothing and fails the job, with the reason in the log: the
// library missing, a setting id inside a range of the map but not in its list (981), an output count other than
// the job asked for, the job information or the marking refused.
TEST_F(DocumentFlow, AMarkingThatFailsBeforeItsFirstOutputSendsNothing)
{
    EnableDebugLog();
    AnchorStrings();
    const struct {
        const char* answers;  // null: the product is not installed
        const char* logged;
    } cases[] = {
        {nullptr, "the security-marking library is not installed"},
        {"AddTM=0\n", "the library did not mark output 1"},
        {"IDs=981\n", "the library's setting ids cannot be answered (-4)"},
        {"Outputs=2\n", "the library reports 2 outputs, the job asks for 1"},
        {"Outputs=100\n", "the library reports 100 outputs"},
        {"SetJobInfo=0\n", "the library refused the job information"},
    };
    for (const auto& c : cases) {
        if (c.answers) {
            qvtest::SwbProduct::Install();
            qvtest::SwbProduct::Answers(c.answers);
        }
        g_flowJob = FlowJob{};
        g_flowJob.markingAtFirstPage = 1;
        g_flowJob.stored = 1;
        g_flowJob.deferHeader = 1;
        g_flowJob.more = [](RenderPdev* p) { p->swbOutputCount = 1; };
        auto device = Open();
        ASSERT_NE(device, nullptr);
        std::filesystem::remove(qvp::MapPath(u"C:\\job.out"));
        std::filesystem::remove(root_.Path() + "/drive_c/DEBUG_LOG/DEBUG_LOG.txt");
        std::string error;
        ASSERT_TRUE(device->StartDoc(u"Marked", &error)) << error;
        if (c.answers) {
            ASSERT_TRUE(qvhost::RegisterSwbDriver(ModelName(*device), &error)) << error;
        }
        TakeStrings(*device);
        ASSERT_TRUE(device->StartPage(&error)) << error;
        ASSERT_TRUE(device->SendPage(&error)) << error;
        EXPECT_FALSE(device->EndDoc(false, &error));
        EXPECT_EQ(Output(), "");
        const std::string log = DebugLog(root_.Path());
        EXPECT_NE(log.find("the security marking of the job failed"), std::string::npos) << c.logged;
        EXPECT_NE(log.find(c.logged), std::string::npos) << log;
    }
}

// A direct-fax job without the destination list of its application has nowhere to go: it fails as its output
// begins and sends nothing.
TEST_F(DocumentFlow, ADirectFaxJobWithoutDestinationsFailsAsItsOutputBegins)
{
    EnableDebugLog();
    g_flowJob.more = [](RenderPdev* p) { p->directFax = 1; };
    ExpectFailsAtFirstPage("a direct-fax job needs its destination list");
}

// The sample cannot switch its security marking on: a job whose information brings the marking's data fails at
// its first page instead of going out unmarked.
TEST_F(DocumentFlow, ARealJobWithSecurityMarkingDataFailsAtItsFirstPage)
{
    EnableDebugLog();
    ExpectFailsAtFirstPage("the security marking cannot be switched on for the job", /*fakeSetup=*/false,
                           [](qvp::PrintDevice& device) {
                               Qvrend::DocumentInfoBase* info = Oem(device)->GetDocumentInfo();
                               ASSERT_NE(info, nullptr);
                               info->jobInfo.securityMarkingSettings.bytes = {1, 2};
                               info->jobInfo.securityMarkingData.bytes = {3};
                           });
}

// A deferred header belongs to its job: a form-registration job leaves the next job of the DC its header at
// the start.
TEST_F(DocumentFlow, TheNextJobAfterADeferredHeaderBeginsWithItsHeader)
{
    auto device = Open();
    ASSERT_NE(device, nullptr);
    std::string error;
    g_flowJob.form = 1;
    g_flowJob.deferHeader = 1;
    ASSERT_TRUE(device->StartDoc(u"Form", &error)) << error;
    ASSERT_TRUE(device->StartPage(&error)) << error;
    ASSERT_TRUE(device->SendPage(&error)) << error;
    ASSERT_TRUE(device->EndDoc(false, &error)) << error;
    g_flowJob = FlowJob{};
    ASSERT_TRUE(device->StartDoc(u"Plain", &error)) << error;
    ASSERT_TRUE(device->StartPage(&error)) << error;
    ASSERT_TRUE(device->SendPage(&error)) << error;
    ASSERT_TRUE(device->EndDoc(false, &error)) << error;
    std::string all;
    const std::vector<std::string> lines = DumpLines(Output(), &all);
    // The plain job's header, lines and "EA" come first and its page is written as it ends.
    ASSERT_GE(lines.size(), 3u) << all;
    EXPECT_EQ(lines[2], "EA 144") << all;
    EXPECT_EQ(PageOperators(lines), (std::vector<std::string>{"EA 144", "Ec 1 1 2", "FB", "ED", "EB"})) << all;
}

TEST_F(DocumentFlow, HooksOutOfOrderAreRefusedWithoutWriting)
{
    auto device = Open();
    ASSERT_NE(device, nullptr);
    auto startPage = reinterpret_cast<BOOL (*)(SURFOBJ*)>(reinterpret_cast<void*>(device->Hook(INDEX_DrvStartPage)));
    auto sendPage = reinterpret_cast<BOOL (*)(SURFOBJ*)>(reinterpret_cast<void*>(device->Hook(INDEX_DrvSendPage)));
    auto startDoc =
        reinterpret_cast<BOOL (*)(SURFOBJ*, LPWSTR, DWORD)>(reinterpret_cast<void*>(device->Hook(INDEX_DrvStartDoc)));
    ASSERT_TRUE(startPage && sendPage && startDoc);
    // A page without a document.
    EXPECT_FALSE(startPage(device->Surface()));
    EXPECT_FALSE(sendPage(device->Surface()));
    std::string error;
    ASSERT_TRUE(device->StartDoc(u"Twice", &error)) << error;
    const uint32_t flags = Record(*device)->jobFlags;
    // A second start of the running document, and a page sent before it was started.
    WCHAR name[] = u"Again";
    EXPECT_FALSE(startDoc(device->Surface(), name, device->JobId()));
    EXPECT_FALSE(sendPage(device->Surface()));
    EXPECT_EQ(Record(*device)->jobFlags, flags);
    // Two starts of one page: the second changes nothing.
    ASSERT_TRUE(device->StartPage(&error)) << error;
    EXPECT_TRUE(startPage(device->Surface()));
    ASSERT_TRUE(device->SendPage(&error)) << error;
    ASSERT_TRUE(device->EndDoc(false, &error)) << error;
    const std::vector<std::string> lines = DumpLines(Output());
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "EA 144"), 1);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "ED"), 1);
}

TEST_F(DocumentFlow, AResetBetweenPagesKeepsOneJob)
{
    auto device = Open();
    ASSERT_NE(device, nullptr);
    std::string error;
    ASSERT_TRUE(device->StartDoc(u"Reset", &error)) << error;
    ASSERT_TRUE(device->StartPage(&error)) << error;
    ASSERT_TRUE(device->SendPage(&error)) << error;
    RenderPdev* old = Record(*device);
    const DEVMODEW* dm = device->Devmode();
    std::vector<BYTE> devmode(reinterpret_cast<const BYTE*>(dm),
                              reinterpret_cast<const BYTE*>(dm) + dm->dmSize + dm->dmDriverExtra);
    ASSERT_TRUE(
        device->Reset(reinterpret_cast<const DEVMODEW*>(devmode.data()), static_cast<DWORD>(devmode.size()), &error))
        << error;
    RenderPdev* fresh = Record(*device);
    ASSERT_NE(fresh, old);
    EXPECT_TRUE(fresh->stateFlags & Qvrend::kStateJobTakenOver);
    ASSERT_TRUE(device->StartPage(&error)) << error;
    // The first page of the new record clears the mark of the take-over.
    EXPECT_FALSE(fresh->stateFlags & Qvrend::kStateJobTakenOver);
    ASSERT_TRUE(device->SendPage(&error)) << error;
    ASSERT_TRUE(device->EndDoc(false, &error)) << error;
    const std::vector<std::string> lines = DumpLines(Output());
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "EA 144"), 1);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "ED"), 2);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "EB"), 1);
}

TEST_F(DocumentFlow, ThePrinterHandleOfThePdevWritesIntoTheDocumentsJob)
{
    auto device = Open();
    ASSERT_NE(device, nullptr);
    std::string error;
    ASSERT_TRUE(device->StartDoc(u"Handles", &error)) << error;
    HANDLE printer = device->DevObj()->hPrinter;
    char own[] = "own";
    DWORD written = 0;
    ASSERT_TRUE(WritePrinter(printer, own, 3, &written));
    // A separate RAW job of the same printer while the document's job is open.
    HANDLE side = Qvrend::OpenPrinterRawJob(printer, u"Side");
    ASSERT_NE(side, nullptr);
    EXPECT_NE(side, printer);
    char other[] = "other";
    ASSERT_TRUE(WritePrinter(side, other, 5, &written));
    EXPECT_TRUE(EndPagePrinter(side));
    EXPECT_TRUE(EndDocPrinter(side));
    EXPECT_TRUE(ClosePrinter(side));
    ASSERT_TRUE(device->EndDoc(false, &error)) << error;
    EXPECT_EQ(Output(), "own");
}

// The page matrices of a dump with the side and job operators around them: "Aa" with the sheet pixels (at 254 dpi)
// where the application's origin lands.
std::vector<std::string> SidesAndCells(const std::vector<std::string>& lines)
{
    std::vector<std::string> kept;
    for (const std::string& line : lines) {
        if (line.rfind("Aa ", 0) == 0) {
            std::istringstream in(line.substr(3));
            float m[6] = {};
            for (float& v : m) in >> v;
            char text[64];
            std::snprintf(text, sizeof text, "Aa %.1f %.1f", m[4] * 254.0f / 72.0f, m[5] * 254.0f / 72.0f);
            kept.emplace_back(text);
        } else if (line.rfind("Ec ", 0) == 0 || line == "FB" || line == "ED" || line == "EB") {
            kept.push_back(line);
        } else if (line.find("EndJob with left Nup") != std::string::npos) {
            kept.push_back("left Nup");
        }
    }
    return kept;
}

TEST_F(DocumentFlow, NupPagesFillTheCellsOfASideAndTheLastSideEndsWithTheDocument)
{
    struct Case {
        const char* what;
        void (*set)(FlowJob&);
        int pages;
        std::vector<std::string> expected;
    } cases[] = {
        // Four cells of 90 x 130 mm in the printable area (10 mm in, 20 mm from top and bottom): the page at half
        // size, top left first, reading order; the second side keeps two cells and ends with the document.
        {"4-up, 6 pages",
         [](FlowJob& j) { j.nup = 4; },
         6,
         {"Ec 1 1 2", "Aa 100.0 2800.0", "Aa 1000.0 2800.0", "Aa 100.0 1500.0", "Aa 1000.0 1500.0", "FB", "ED",
          "Ec 1 1 2", "Aa 100.0 2800.0", "Aa 1000.0 2800.0", "left Nup", "FB", "ED", "EB"}},
        // 2-up across the sheet on both sides of short-edge sheets, placed top right: the turned page (scaled by
        // 9/13) leaves 5.4 mm of its cell free, taken at the front's placement and at the mirrored one (top left)
        // on the back.
        {"2-up duplex",
         [](FlowJob& j) { j.nup = 2, j.duplex = 2, j.duplexKind = 1, j.placement = 1; },
         3,
         {"Ec 1 1 2", "Aa 100.0 253.8", "Aa 100.0 1553.8", "FB", "ED", "Ec 1 1 2", "Aa 100.0 200.0", "left Nup", "FB",
          "ED", "EB"}},
    };
    for (const Case& c : cases) {
        g_flowJob = FlowJob{};
        c.set(g_flowJob);
        auto device = Open();
        ASSERT_NE(device, nullptr);
        std::string error;
        ASSERT_TRUE(device->StartDoc(u"Nup", &error)) << c.what << error;
        for (int page = 0; page < c.pages; ++page) {
            ASSERT_TRUE(device->StartPage(&error)) << error;
            ASSERT_TRUE(device->SendPage(&error)) << c.what << error;
        }
        ASSERT_TRUE(device->EndDoc(false, &error)) << c.what << error;
        std::string all;
        EXPECT_EQ(SidesAndCells(DumpLines(Output(), &all)), c.expected) << c.what << "\n" << all;
    }
}

// Where each labelled page ("page N" written into its data) lands: the side (counted by page begins) and the
// box of its printable area (180 x 260 mm at the application's origin) through the last matrix before the label,
// in sheet pixels from the bottom left (low x, low y, high x, high y).
struct LandedPage {
    int page = -1, side = -1;
    float box[4] = {};
};
std::vector<LandedPage> LandedPages(const std::vector<std::string>& lines, int* sides = nullptr, int* ends = nullptr,
                                    float width = 1800, float length = 2600)
{
    std::vector<LandedPage> landed;
    int side = -1, sideEnds = 0;
    std::vector<float> matrix;
    for (const std::string& line : lines) {
        if (line.rfind("Ec ", 0) == 0) ++side;
        if (line == "ED") ++sideEnds;
        if (line.rfind("Aa ", 0) == 0) {
            std::istringstream in(line.substr(3));
            matrix.assign(6, 0);
            for (float& v : matrix) in >> v;
        }
        const size_t at = line.find("page ");
        if (at == std::string::npos || matrix.empty()) continue;
        LandedPage p;
        p.page = line[at + 5] - '0';
        p.side = side;
        p.box[0] = p.box[1] = 1e9f, p.box[2] = p.box[3] = -1e9f;
        for (const auto& [x, y] : {std::pair<float, float>{0, 0}, {width, 0}, {0, length}, {width, length}}) {
            const float px = (x * matrix[0] + y * matrix[2] + matrix[4]) * 254.0f / 72.0f;
            const float py = (x * matrix[1] + y * matrix[3] + matrix[5]) * 254.0f / 72.0f;
            p.box[0] = std::min(p.box[0], px), p.box[2] = std::max(p.box[2], px);
            p.box[1] = std::min(p.box[1], py), p.box[3] = std::max(p.box[3], py);
        }
        landed.push_back(p);
    }
    if (sides) *sides = side + 1;
    if (ends) *ends = sideEnds;
    return landed;
}

// Half 0 is the lower half of the portrait sheet (its first 150 mm), half 1 the upper; -1 for a page across both.
int HalfOf(const LandedPage& p) { return p.box[3] <= 1500.5f ? 0 : p.box[1] >= 1499.5f ? 1 : -1; }

// Labels each page with its number while the job draws it.
void DrawLabelledPages(qvp::PrintDevice& device, RenderPdev* (*record)(qvp::PrintDevice&), int pages)
{
    std::string error;
    for (int page = 0; page < pages; ++page) {
        ASSERT_TRUE(device.StartPage(&error)) << error;
        ASSERT_EQ(Qvrend::PrepareDrawing(record(device)), 0);
        const std::u16string label = u"page " + std::u16string(1, static_cast<char16_t>(u'0' + page));
        ASSERT_EQ(Qvrend::WriteJobLogComment(record(device), label.c_str(), 0), 0);
        ASSERT_TRUE(device.SendPage(&error)) << error;
    }
}

// Booklets on the fixture's 200 x 300 mm sheet: the sheet lies across, each half 150 x 200 mm. Every page writes
// its number into its own data, so that the replay shows which recorded page each matrix is for.
TEST_F(DocumentFlow, BookletPagesGoOnTheirHalvesOfTheRightSides)
{
    using Sides = std::vector<std::pair<int, int>>;
    struct Case {
        const char* what;
        int pages;
        uint32_t division, cover;
        uint16_t sheets;
        Sides faceDown, faceUp;  // (half 0, half 1) of each side written, for the device's stacking order
    } cases[] = {
        {"8 pages", 8, 0, 0, 0, {{7, 0}, {1, 6}, {5, 2}, {3, 4}}, {{3, 4}, {5, 2}, {1, 6}, {7, 0}}},
        // Manual division by one sheet: the first subset is written as soon as its four pages are recorded.
        {"manual division", 8, 2, 0, 1, {{3, 0}, {1, 2}, {7, 4}, {5, 6}}, {{1, 2}, {3, 0}, {5, 6}, {7, 4}}},
        // Automatic division into subsets of one sheet: the same sheets, all written at the end.
        {"automatic division", 8, 1, 0, 1, {{3, 0}, {1, 2}, {7, 4}, {5, 6}}, {{1, 2}, {3, 0}, {5, 6}, {7, 4}}},
        // A single-sided cover: the cover's back is left out.
        {"cover", 6, 0, 1, 0, {{5, 0}, {4, 1}, {2, 3}}, {{2, 3}, {4, 1}, {5, 0}}},
    };
    for (const Case& c : cases) {
        g_flowJob = FlowJob{};
        g_flowJob.booklet = 1;
        g_flowJob.division = c.division, g_flowJob.sheets = c.sheets, g_flowJob.cover = c.cover;
        auto device = Open();
        ASSERT_NE(device, nullptr);
        std::string error;
        ASSERT_TRUE(device->StartDoc(u"Booklet", &error)) << error;
        DrawLabelledPages(*device, &Record, c.pages);
        ASSERT_TRUE(device->EndDoc(false, &error)) << c.what << error;
        const Sides& expected = Record(*device)->bookletFaceDown ? c.faceDown : c.faceUp;

        std::string all;
        int sides = 0, ends = 0;
        const std::vector<LandedPage> landed = LandedPages(DumpLines(Output(), &all), &sides, &ends);
        EXPECT_EQ(sides, static_cast<int>(expected.size())) << c.what << "\n" << all;
        EXPECT_EQ(ends, static_cast<int>(expected.size())) << c.what;
        EXPECT_EQ(landed.size(), static_cast<size_t>(c.pages)) << c.what;
        Sides found(expected.size(), {-1, -1});
        for (const LandedPage& p : landed) {
            const int half = HalfOf(p);
            ASSERT_NE(half, -1) << c.what << " page " << p.page << " spans both halves\n" << all;
            ASSERT_TRUE(p.side >= 0 && p.side < static_cast<int>(found.size())) << c.what << p.page;
            EXPECT_GE(p.box[0], -0.5f) << c.what << p.page;
            EXPECT_LE(p.box[2], 2000.5f) << c.what << p.page;
            // Upright in the half, scaled by 9/13 to its 180 mm along the fold: 124.6 mm of the sheet's length.
            EXPECT_NEAR(p.box[2] - p.box[0], 1800.0f, 0.5f) << c.what << p.page;
            EXPECT_NEAR(p.box[3] - p.box[1], 1800.0f * 9.0f / 13.0f, 0.5f) << c.what << p.page;
            auto& slot = found[static_cast<size_t>(p.side)];
            (half == 0 ? slot.first : slot.second) = p.page;
        }
        EXPECT_EQ(found, expected) << c.what << "\n" << all;
    }
}

// Booklet N-up: two logical pages on each booklet page. Four pages make two booklet pages, one to a side of the
// one sheet; the two pages of a booklet page share their half without overlapping.
TEST_F(DocumentFlow, BookletNupPutsTheCellsOfEachBookletPageOnItsHalf)
{
    g_flowJob.booklet = 1;
    g_flowJob.nup = 2;
    auto device = Open();
    ASSERT_NE(device, nullptr);
    std::string error;
    ASSERT_TRUE(device->StartDoc(u"Booklet N-up", &error)) << error;
    DrawLabelledPages(*device, &Record, 4);
    ASSERT_TRUE(device->EndDoc(false, &error)) << error;
    std::string all;
    int sides = 0;
    const std::vector<LandedPage> landed = LandedPages(DumpLines(Output(), &all), &sides);
    EXPECT_EQ(sides, 2) << all;
    ASSERT_EQ(landed.size(), 4u) << all;
    for (const LandedPage& p : landed) {
        EXPECT_NE(HalfOf(p), -1) << "page " << p.page << "\n" << all;
        EXPECT_GE(p.box[0], -0.5f) << p.page;
        EXPECT_LE(p.box[2], 2000.5f) << p.page;
        // The virtual page (187.8 x 260 mm: the half's 130 x 180 mm enlarged by 13/9) holds two cells of
        // 187.8 x 130 mm, each page scaled by 13/18 into one; on the sheet that is 90 x 130 mm.
        const float w = p.box[2] - p.box[0], h = p.box[3] - p.box[1];
        EXPECT_NEAR(std::min(w, h), 900.0f, 1.0f) << p.page << "\n" << all;
        EXPECT_NEAR(std::max(w, h), 1300.0f, 1.0f) << p.page;
    }
    for (size_t i = 0; i + 1 < landed.size(); i += 2) {
        const LandedPage& a = landed[i];
        const LandedPage& b = landed[i + 1];
        // Pages 0 and 1 (and 2 and 3) are one booklet page: one side, one half.
        EXPECT_EQ(a.page / 2, b.page / 2) << all;
        EXPECT_EQ(a.side, b.side) << all;
        EXPECT_EQ(HalfOf(a), HalfOf(b)) << all;
        const bool apart = a.box[2] <= b.box[0] + 0.5f || b.box[2] <= a.box[0] + 0.5f ||
                           a.box[3] <= b.box[1] + 0.5f || b.box[3] <= a.box[1] + 0.5f;
        EXPECT_TRUE(apart) << "pages " << a.page << " and " << b.page << " overlap\n" << all;
    }
}

// Posters on the fixture's 200 x 300 mm sheet (printable 180 x 260 mm, 10 mm and 20 mm in): the page is enlarged
// twice onto 2 x 2 sheets, each sheet showing its quarter of the 360 x 520 mm poster in its printable area. The
// tiles go from the poster's top left along the rows; a reversed job writes the pages and their tiles last first,
// and the driver's copies write them all again.
TEST_F(DocumentFlow, PosterPagesAreWrittenOnceForEachTileWithTheirQuarterOnTheSheet)
{
    struct Tile {
        int page;
        float box[4];
    };
    // Column 0 shows the poster's left half, so the page's left edge is at the sheet's printable edge (100); row
    // 1 (on top) shows its upper half, so the page's top edge is at the sheet's (2800).
    const float left[2] = {100, 100 - 1800}, bottom[2] = {200, 200 - 2600};
    const auto tile = [&](int page, int column, int row) {
        return Tile{page, {left[column], bottom[row], left[column] + 3600, bottom[row] + 5200}};
    };
    struct Case {
        const char* what;
        uint32_t reverse;
        std::vector<Tile> expected;
        uint16_t copies = 1;
    } cases[] = {
        {"in order",
         0,
         {tile(0, 0, 1), tile(0, 1, 1), tile(0, 0, 0), tile(0, 1, 0), tile(1, 0, 1), tile(1, 1, 1), tile(1, 0, 0),
          tile(1, 1, 0)}},
        {"reversed",
         1,
         {tile(1, 1, 0), tile(1, 0, 0), tile(1, 1, 1), tile(1, 0, 1), tile(0, 1, 0), tile(0, 0, 0), tile(0, 1, 1),
          tile(0, 0, 1)}},
        // Two copies made by the driver: the recorded pages are written twice, all their tiles each time.
        {"two copies",
         0,
         {tile(0, 0, 1), tile(0, 1, 1), tile(0, 0, 0), tile(0, 1, 0), tile(1, 0, 1), tile(1, 1, 1), tile(1, 0, 0),
          tile(1, 1, 0), tile(0, 0, 1), tile(0, 1, 1), tile(0, 0, 0), tile(0, 1, 0), tile(1, 0, 1), tile(1, 1, 1),
          tile(1, 0, 0), tile(1, 1, 0)},
         2},
    };
    for (const Case& c : cases) {
        g_flowJob = FlowJob{};
        g_flowJob.poster = 1;
        g_flowJob.reverse = c.reverse;
        g_flowJob.stored = c.reverse || c.copies > 1 ? 1 : 0;
        g_flowJob.hostCopies = c.copies > 1 ? 1 : 0;
        g_flowJob.copies = c.copies;
        g_flowJob.more = [](RenderPdev* pdev) { pdev->posterColumns = pdev->posterRows = 2; };
        auto device = Open();
        ASSERT_NE(device, nullptr);
        std::string error;
        ASSERT_TRUE(device->StartDoc(u"Poster", &error)) << error;
        DrawLabelledPages(*device, &Record, 2);
        ASSERT_TRUE(device->EndDoc(false, &error)) << c.what << error;
        std::string all;
        int sides = 0, ends = 0;
        const std::vector<LandedPage> landed = LandedPages(DumpLines(Output(), &all), &sides, &ends);
        EXPECT_EQ(sides, static_cast<int>(c.expected.size())) << c.what << "\n" << all;
        EXPECT_EQ(ends, static_cast<int>(c.expected.size())) << c.what;
        ASSERT_EQ(landed.size(), c.expected.size()) << c.what << "\n" << all;
        for (size_t i = 0; i < landed.size(); ++i) {
            EXPECT_EQ(landed[i].page, c.expected[i].page) << c.what << " tile " << i;
            EXPECT_EQ(landed[i].side, static_cast<int>(i)) << c.what << " tile " << i;
            for (int k = 0; k < 4; ++k)
                EXPECT_NEAR(landed[i].box[k], c.expected[i].box[k], 0.5f)
                    << c.what << " tile " << i << " " << k << "\n"
                    << all;
        }
    }
}

// A 2 x 1 poster lays the page across two sheets: the page is turned, enlarged until its 260 mm fill the
// poster's 2 x 180 mm, and each sheet shows its half in its printable area (10 mm and 20 mm in). The fixture's
// unequal offsets show where the enlarged page would be shifted by their difference. A landscape page (260 x 180
// mm printable) is turned the other way and fills the same poster.
TEST_F(DocumentFlow, ATwoSheetPosterTurnsThePageAcrossBothSheets)
{
    for (uint32_t landscape : {0u, 1u}) {
        g_flowJob = FlowJob{};
        g_flowJob.poster = 1;
        g_flowJob.landscape = landscape;
        g_flowJob.more = [](RenderPdev* pdev) { pdev->posterColumns = 2, pdev->posterRows = 1; };
        auto device = Open();
        ASSERT_NE(device, nullptr);
        std::string error;
        ASSERT_TRUE(device->StartDoc(u"Poster 2 x 1", &error)) << error;
        DrawLabelledPages(*device, &Record, 1);
        ASSERT_TRUE(device->EndDoc(false, &error)) << error;
        std::string all;
        int sides = 0;
        const float w = landscape ? 2600 : 1800, l = landscape ? 1800 : 2600;
        const std::vector<LandedPage> landed = LandedPages(DumpLines(Output(), &all), &sides, nullptr, w, l);
        EXPECT_EQ(sides, 2) << all;
        ASSERT_EQ(landed.size(), 2u) << all;
        // The sheet showing the poster's left half has the page's left edge at its printable edge; the other
        // sheet shows the rest, 180 mm further on.
        const LandedPage& a = landed[0].box[0] > landed[1].box[0] ? landed[0] : landed[1];
        const LandedPage& b = &a == &landed[0] ? landed[1] : landed[0];
        EXPECT_NEAR(a.box[0], 100, 0.5f) << landscape << "\n" << all;
        EXPECT_NEAR(b.box[0], 100 - 1800, 0.5f) << landscape;
        EXPECT_NEAR(a.box[2], 100 + 2 * 1800, 0.5f) << landscape;
        for (int k = 1; k < 4; k += 2) EXPECT_NEAR(a.box[k], b.box[k], 0.5f) << landscape << k;
        // Across the poster's 260 mm the page takes its 180 mm enlarged by 36/26, inside the printable height.
        EXPECT_NEAR(a.box[3] - a.box[1], 1800.0f * 3600.0f / 2600.0f, 0.5f) << landscape;
        EXPECT_GE(a.box[1], 200 - 0.5f) << landscape;
        EXPECT_LE(a.box[3], 2800 + 0.5f) << landscape;
    }
}

// Crop marks at 600 dpi, seen on the rendered tile: dashed lines 2 pixels wide, 2 pixels in from the printable
// area's edges (10 mm and 20 mm into the 200 x 300 mm sheet), 236 pixels long, at the four corners and the middles.
TEST_F(DocumentFlow, PosterTilesCarryCropMarksAtTheirPrintableEdges)
{
    g_flowJob.poster = 1;
    g_flowJob.resolution = 600;
    g_flowJob.more = [](RenderPdev* pdev) {
        pdev->posterColumns = pdev->posterRows = 2;
        pdev->posterMarks = 1;
    };
    auto device = Open();
    ASSERT_NE(device, nullptr);
    std::string error;
    ASSERT_TRUE(device->StartDoc(u"Marks", &error)) << error;
    ASSERT_TRUE(device->StartPage(&error)) << error;
    ASSERT_TRUE(device->SendPage(&error)) << error;
    ASSERT_TRUE(device->EndDoc(false, &error)) << error;
    const std::string bytes = Output();
    std::string all;
    const std::vector<std::string> lines = DumpLines(bytes, &all);
    // The style: width 2, round join and cap, the custom dash of 40 and 10 at the setting's 600 dpi.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "AD 2"), 4) << all;
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "BD"), 4 * 12) << all;

    qvrkq::RasterOptions options;
    options.dpi = 600;
    options.paperSize = [](uint8_t) { return std::optional<qvrkq::SheetSize>(qvrkq::SheetSize{200, 300}); };
    std::vector<qvrkq::RasterPage> pages;
    qvrkq::RasterizeStream(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), options,
                           [&](int, const qvrkq::RasterPage& page) { pages.push_back(page); });
    ASSERT_EQ(pages.size(), 4u);
    const qvrkq::RasterPage& page = pages[0];
    const auto dark = [&](double x, double y) {
        const auto px = static_cast<int>(x), py = static_cast<int>(y);
        if (px < 0 || py < 0 || px >= page.width || py >= page.height) return false;
        const uint8_t* p = &page.rgb[(static_cast<size_t>(py) * page.width + px) * 3];
        return p[0] < 128 && p[1] < 128 && p[2] < 128;
    };
    // The printable corner lies 10 and 20 mm in; X = 4251, Y = 6141 - 2 and the middles at 2125 and 3070 of the
    // printable area's pixels.
    const double ox = 100 * 600 / 254.0, oy = 200 * 600 / 254.0;
    struct Line {
        int x1, y1, x2, y2;
    } marks[] = {
        {2, 6139, 238, 6139},     {2, 6139, 2, 5903},       {2, 2, 238, 2},     {2, 2, 2, 238},
        {4249, 6139, 4013, 6139}, {4249, 6139, 4249, 5903}, {4249, 2, 4013, 2}, {4249, 2, 4249, 238},
        {2007, 6139, 2243, 6139}, {2007, 2, 2243, 2},       {2, 3188, 2, 2952}, {4249, 3188, 4249, 2952},
    };
    for (const Line& m : marks) {
        const double length = std::hypot(m.x2 - m.x1, m.y2 - m.y1);
        EXPECT_NEAR(length, 236, 0.01);
        const double dx = (m.x2 - m.x1) / length, dy = (m.y2 - m.y1) / length;
        // 20 pixels in, inside the first dash: the line is there, 2 or 3 pixels across (its edges may fall between
        // pixels), and nothing 10 pixels beside it.
        const double x = ox + m.x1 + 20 * dx + 0.5, y = oy + m.y1 + 20 * dy + 0.5;
        int across = 0;
        for (int k = -4; k <= 4; ++k) across += dark(x + k * dy, y + k * dx) ? 1 : 0;
        EXPECT_GE(across, 2) << m.x1 << "," << m.y1 << " to " << m.x2 << "," << m.y2;
        EXPECT_LE(across, 3) << m.x1 << "," << m.y1;
        EXPECT_FALSE(dark(x + 10 * dy, y + 10 * dx)) << m.x1 << "," << m.y1;
        // 45 pixels in lies in the first gap (40 to 50).
        EXPECT_FALSE(dark(ox + m.x1 + 45 * dx + 0.5, oy + m.y1 + 45 * dy + 0.5)) << m.x1 << "," << m.y1;
    }
}

}  // namespace

// A new paper in the middle of a 2-up side: the second page goes into the second cell of the same side, scaled
// for its own paper (A4 from the reset's DEVMODE), and no new side begins.
TEST_F(DocumentFlow, APaperChangeInTheMiddleOfANupSideStaysOnTheSide)
{
    g_flowJob.nup = 2;
    auto device = Open();
    ASSERT_NE(device, nullptr);
    std::string error;
    ASSERT_TRUE(device->StartDoc(u"Mixed", &error)) << error;
    ASSERT_TRUE(device->StartPage(&error)) << error;
    ASSERT_TRUE(device->SendPage(&error)) << error;
    ASSERT_TRUE(ResetTo(*device, DMPAPER_A4, DMORIENT_PORTRAIT, &error)) << error;
    ASSERT_TRUE(device->StartPage(&error)) << error;
    ASSERT_EQ(Qvrend::PrepareDrawing(Record(*device)), 0);
    EXPECT_EQ(Record(*device)->job.layout.paper.width, 2100);
    ASSERT_TRUE(device->SendPage(&error)) << error;
    ASSERT_TRUE(device->EndDoc(false, &error)) << error;
    std::string all;
    const std::vector<std::string> lines = DumpLines(Output(), &all);
    std::vector<std::vector<float>> matrices;
    for (const std::string& line : lines) {
        if (line.rfind("Aa ", 0) != 0) continue;
        std::istringstream in(line.substr(3));
        std::vector<float> m(6);
        for (float& v : m) in >> v;
        matrices.push_back(m);
    }
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("Ec ", 0) == 0; }),
              1)
        << all;
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "ED"), 1) << all;
    ASSERT_EQ(matrices.size(), 2u) << all;
    // The first page (180 x 260 mm printable) fills the 130 mm of its cell by 9/13; the A4 page has other extents.
    EXPECT_NEAR(matrices[0][1], 9.0f / 13.0f * 72.0f / 254.0f, 1e-4);
    EXPECT_GT(std::fabs(matrices[1][1] - matrices[0][1]), 1e-3) << all;
    // The second cell lies in the upper half of the printable area.
    EXPECT_GE(matrices[1][5] * 254.0f / 72.0f, 1500.0f - 0.5f) << all;
}

// The sample printer's own settings through the plug-in's job set-up: a job of the sample's defaults prints
// its page. Letter is known to the device by its code (1), so it goes without a size; the automatic tray's bin
// record sends bin byte 1.
TEST_F(DocumentFlow, ARealJobOfTheSamplePrinterPrintsAPage)
{
    EnableDebugLog();
    auto device = Open(/*spool=*/true, /*fakeSetup=*/false);
    ASSERT_NE(device, nullptr);
    std::string error;
    ASSERT_TRUE(device->StartDoc(u"Real", &error)) << error << DebugLog(root_.Path());
    // The job options came from the settings: the sample's stream version knows both print modes.
    EXPECT_NE(Record(*device)->printModeA, 0xFFFFFFFFu);
    ASSERT_TRUE(device->StartPage(&error)) << error;
    ASSERT_TRUE(device->SendPage(&error)) << error << DebugLog(root_.Path());
    ASSERT_TRUE(device->EndDoc(false, &error)) << error << DebugLog(root_.Path());

    std::string all;
    const std::vector<std::string> lines = DumpLines(Output(), &all);
    ASSERT_EQ(all.rfind("header ", 0), 0u) << all;
    // The sample's stream version 2.0.8 and the platform's system version 10.0.
    const std::vector<std::string> expected =
        {"id %QVRKQ-2.0.8%", "id %WINNT-a.0,RKQDRV-6906.1%", "EA 144",
         // The sample's resolution, 600 dpi, declared to the device.
         "FA 1 600",
         // Colour (the sample's output colour "Auto" is colour item 3, a colour job when near-grey pages are not
         // taken as grey), the automatic tray's bin byte 1 (its bin code 0x0701), Letter by its device code 1
         // without a size.
         "Ec 2 1 1", "AA 1 0 0 -1 0 0",
         // 72/600 points a pixel; the printable corner 4.2 mm in from the left and 279.4 - 4.2 mm above the
         // bottom of the sheet.
         "Aa 0.12 0 0 -0.12 11.905512 780.09454", "FB", "ED", "EB", "trailer @PJL EOJ"};
    std::vector<std::string> kept;
    for (const std::string& line : lines)
        if (line.rfind("id ", 0) == 0 || line.rfind("E", 0) == 0 || line.rfind("A", 0) == 0 ||
            line.rfind("F", 0) == 0 || line == "trailer @PJL EOJ")
            if (line.rfind("EP ", 0) != 0 && line.rfind("FF ", 0) != 0 && line.rfind("AI ", 0) != 0)
                kept.push_back(line);
    EXPECT_EQ(kept, expected) << all;
    EXPECT_EQ(lines.back(), "trailer @PJL EOJ");
    EXPECT_NE(all.find("PAGEINFO=SIZE[215.9X279.4]"), std::string::npos) << all;
}

// A reset between pages marks the page geometry for recomputing: the next page takes the paper of the newer
// DEVMODE (A4 in place of the fixture's 200 x 300 mm page), and its orientation from the settings the reset gave.
TEST_F(DocumentFlow, AResetBetweenPagesRecomputesTheNextPagesGeometry)
{
    auto device = Open();
    ASSERT_NE(device, nullptr);
    std::string error;
    ASSERT_TRUE(device->StartDoc(u"Turn", &error)) << error;
    ASSERT_TRUE(device->StartPage(&error)) << error;
    ASSERT_TRUE(device->SendPage(&error)) << error;
    EXPECT_EQ(Record(*device)->job.layout.paper.width, 2000);
    ASSERT_TRUE(ResetTo(*device, DMPAPER_A4, DMORIENT_PORTRAIT, &error)) << error;
    RenderPdev* record = Record(*device);
    EXPECT_TRUE(record->jobFlags & Qvrend::kJobGeometryDue);
    ASSERT_TRUE(device->StartPage(&error)) << error;
    ASSERT_EQ(Qvrend::PrepareDrawing(record), 0);
    EXPECT_EQ(record->job.layout.paper.width, 2100);
    EXPECT_EQ(record->job.layout.paper.length, 2970);
    EXPECT_EQ(record->job.layout.landscape, 0u);
    EXPECT_EQ(record->job.layout.orientationCode, 1u);
    ASSERT_TRUE(device->SendPage(&error)) << error;
    // The page's end clears the mark: a later page keeps its layout.
    EXPECT_FALSE(record->jobFlags & Qvrend::kJobGeometryDue);
    ASSERT_TRUE(device->EndDoc(false, &error)) << error;
    const std::vector<std::string> lines = DumpLines(Output());
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "ED"), 2);
}

namespace {

std::string ReadHostFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// What `qvhost rkq dump` lists of a file of the root, with its exit code as a last line; the root's folder reads
// "{root}", and the machine's address in the header "{address}".
std::string HostDump(const std::string& root, const std::u16string& file)
{
    std::string out;
    const int code = qvtest::RunHost(root, "rkq dump '" + qvp::MapPath(file) + "'", &out);
    for (size_t at = out.find(root); at != std::string::npos; at = out.find(root, at))
        out.replace(at, root.size(), "{root}");
    static const std::regex address("JOBATTR=\\\"[0-9]+\\.[0-9]+\\.[0-9]+\\.[0-9]+\\\"");
    return std::regex_replace(out, address, "JOBATTR=\"{address}\"") + "exit " + std::to_string(code) + "\n";
}

}  // namespace

// Whole jobs through the core flow under a fixed clock, as `qvhost rkq dump` lists them, compared with the
// goldens under tests/render/job/golden. QV_UPDATE_GOLDEN=1 rewrites them; each rewritten golden is checked by
// hand before it is committed.
TEST_F(DocumentFlow, GoldenDumpsOfWholeJobs)
{
    struct Case {
        const char* golden;
        bool fakeSetup;
        int pages;
        void (*set)(FlowJob&);
    } cases[] = {
        // The sample's defaults: the header, the identification lines, "EA", the resolution, the start log, the
        // page's begin and ends, the end of the job and the trailer.
        {"empty-page.txt", false, 1, nullptr},
        // A document without pages writes nothing at all.
        {"no-pages.txt", false, 0, nullptr},
        // A recorded job whose header waits for the end of the document.
        {"deferred-header.txt", true, 2, [](FlowJob& j) { j.stored = 1, j.deferHeader = 1; }},
    };
    // The header names the user and the machine.
    qvp::SetSetting("user.name", "ann");
    qvp::SetSetting("computer.name", "WS7");
    const char* update = std::getenv("QV_UPDATE_GOLDEN");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.golden);
        g_flowJob = FlowJob{};
        if (c.set) c.set(g_flowJob);
        auto device = Open(/*spool=*/true, c.fakeSetup);
        ASSERT_NE(device, nullptr);
        std::string error;
        ASSERT_TRUE(device->StartDoc(u"Golden", &error)) << error;
        for (int page = 0; page < c.pages; ++page) {
            ASSERT_TRUE(device->StartPage(&error)) << error;
            ASSERT_TRUE(device->SendPage(&error)) << error;
        }
        ASSERT_TRUE(device->EndDoc(false, &error)) << error;
        const std::string dump = HostDump(root_.Path(), u"C:\\job.out");
        const std::string golden = qvtest::SourceDir() + "/tests/render/job/golden/" + c.golden;
        if (update && std::string(update) == "1") {
            std::ofstream(golden, std::ios::binary | std::ios::trunc) << dump;
            continue;
        }
        EXPECT_EQ(dump, ReadHostFile(golden));
    }
}

// A form-registration job of a printer whose model names the form and its folder (the sample's model with text
// features for the two settings): the form's name declared after the header, its pages without page ends, the
// end of the form before the end of the job, and the whole job kept in the form folder under the form's name.
TEST_F(DocumentFlow, AFormJobDeclaresItsFormAndKeepsItsCopyInTheFormFolder)
{
    const std::string model = root_.Path() + "/formmodel";
    std::filesystem::copy(qvtest::SourceDir() + "/models/qvsample", model, std::filesystem::copy_options::recursive);
    // The job type and the two texts travel in the DEVMODE's private part.
    const std::string dxd = model + "/qvsample.dxd";
    std::string text = ReadHostFile(dxd);
    const std::string jobType = "*Feature: JobType\n{\n";
    const size_t at = text.find(jobType);
    ASSERT_NE(at, std::string::npos);
    if (text.compare(at + jobType.size(), 30, "    *OEMDataType: OEMDM_MUST\n") != 0)
        text.insert(at + jobType.size(), "    *OEMDataType: OEMDM_MUST\n");
    for (const char* feature : {"FormName 338 9", "FormFolder 1829 127"}) {
        std::istringstream in(feature);
        std::string name, id, chars;
        in >> name >> id >> chars;
        text += "\n*Feature: " + name + "\n{\n    *OEMDataType: OEMDM_MUST\n    *InputType: Text\n    *Name: \"" +
                name + "\"\n    *DdmMap: " + id + "\n    *DataType: STR(" + chars +
                ")\n    *DefaultOption: \"\"\n}\n";
    }
    std::ofstream(dxd, std::ios::binary | std::ios::trunc) << text;
    std::string out;
    ASSERT_EQ(qvtest::RunHost(root_.Path(), "printer add 'QV Form' --model '" + model + "'", &out), 0) << out;
    ASSERT_EQ(qvtest::RunHost(root_.Path(),
                              "settings 'QV Form' JobType=Form FormName=LETTERHD 'FormFolder=C:\\Forms\\Mine'", &out),
              0)
        << out;
    qvp::SetSetting("user.name", "ann");
    qvp::SetSetting("computer.name", "WS7");
    qvp::PrintDeviceOptions options;
    options.printer = u"QV Form";
    options.outputFile = u"C:\\job.out";
    std::string error;
    auto device = qvp::PrintDevice::Open(options, &error);
    ASSERT_NE(device, nullptr) << error;
    ASSERT_TRUE(device->StartDoc(u"Form", &error)) << error;
    EXPECT_EQ(Record(*device)->formRegistrationJob, 1u);
    for (int page = 0; page < 2; ++page) {
        ASSERT_TRUE(device->StartPage(&error)) << error;
        ASSERT_TRUE(device->SendPage(&error)) << error;
    }
    ASSERT_TRUE(device->EndDoc(false, &error)) << error;
    const std::string dump = HostDump(root_.Path(), u"C:\\job.out");
    const std::string golden = qvtest::SourceDir() + "/tests/render/job/golden/form-job.txt";
    const char* update = std::getenv("QV_UPDATE_GOLDEN");
    if (update && std::string(update) == "1") {
        std::ofstream(golden, std::ios::binary | std::ios::trunc) << dump;
    } else {
        EXPECT_EQ(dump, ReadHostFile(golden));
    }
    // The copy holds the job as the printer received it.
    EXPECT_EQ(ReadHostFile(qvp::MapPath(u"C:\\Forms\\Mine\\LETTERHD.frm")), Output());
}

// Covers, inserted sheets and skipped blank pages. The sample's bins: tray 258 feeds bin 2, tray 259 bin 3; the
// fixture's pages come from tray 0 with bin 1. Its stream version (2.0.8) ends a blank page with "FE" 17 and a
// sheet side with "FC"; below 2.0.0 a blank page ends with "FB", and below 1.9.3 an empty back side stands in
// for "FC".
TEST_F(DocumentFlow, CoversAndInsertedSheetsComeFromTheirTraysInTheirPlaces)
{
    struct Case {
        const char* what;
        void (*set)(FlowJob&);
        std::vector<std::string> expected;
        int pages = 1;
    } cases[] = {
        {"blank front cover",
         [](FlowJob& j) { j.more = [](RenderPdev* p) { p->coverMode = 2, p->coverTray = 258; }; },
         {"EA 144", "Ec 3 2 2", "FE 17", "ED", "FC", "Ec 1 1 2", "FB", "ED", "EB"}},
        // A tray the description has no bin for: the automatic tray (bin byte 1) feeds the cover.
        {"a cover tray the description does not know",
         [](FlowJob& j) { j.more = [](RenderPdev* p) { p->coverMode = 2, p->coverTray = 999; }; },
         {"EA 144", "Ec 3 1 2", "FE 17", "ED", "FC", "Ec 1 1 2", "FB", "ED", "EB"}},
        {"back cover from another tray",
         [](FlowJob& j) { j.more = [](RenderPdev* p) { p->backCoverOn = 1, p->backCoverTray = 259; }; },
         {"EA 144", "Ec 1 1 2", "FB", "ED", "Ec 3 3 2", "FE 17", "ED", "EB"}},
        // On the last page's tray the device is told to finish that sheet first.
        {"back cover from the pages' tray",
         [](FlowJob& j) { j.more = [](RenderPdev* p) { p->backCoverOn = 1, p->backCoverTray = 0; }; },
         {"EA 144", "Ec 1 1 2", "FB", "ED", "FC", "Ec 3 1 2", "FE 17", "ED", "EB"}},
        {"a sheet inserted before sheet 2",
         [](FlowJob& j) {
             j.more = [](RenderPdev* p) {
                 p->insertSheetsOn = 1, p->insertSheetTray = 258, p->insertSheetPages[4] = 2;
             };
         },
         {"EA 144", "Ec 1 1 2", "FB", "ED", "FC", "Ec 3 2 2", "FE 17", "ED", "FC", "Ec 1 1 2", "FB", "ED", "Ec 1 1 2",
          "FB", "ED", "EB"},
         3},
        // Duplex, before sheet 1 on a device of version 1.9.0: the sheet gets an empty back instead of "FC".
        {"an inserted duplex sheet on an older device",
         [](FlowJob& j) {
             j.duplex = 2;
             j.more = [](RenderPdev* p) {
                 p->specVersion = 0x01010900;
                 p->insertSheetsOn = 1, p->insertSheetTray = 258, p->insertSheetPages[0] = 1;
             };
         },
         {"EA 144", "Ec 3 2 2", "FB", "ED", "Ec 3 2 2", "FB", "ED", "Ec 1 1 2", "FB", "ED", "EB"}},
        // Recorded, two copies: each copy between its covers.
        {"recorded copies with both covers",
         [](FlowJob& j) {
             j.stored = 1, j.hostCopies = 1, j.copies = 2;
             j.more = [](RenderPdev* p) {
                 p->coverMode = 2, p->coverTray = 258, p->backCoverOn = 1, p->backCoverTray = 259;
             };
         },
         {"EA 144",   "Ec 3 2 2", "FE 17", "ED",       "FC",       "Ec 1 1 2", "FB", "ED",
          "Ec 3 3 2", "FE 17",    "ED",    "FC",       "Ec 3 2 2", "FE 17",    "ED", "FC",
          "Ec 1 1 2", "FB",       "ED",    "Ec 3 3 2", "FE 17",    "ED",       "EB"}},
        // Reversed: the back cover comes first and the front cover last; the sheet inserted before sheet 2 follows
        // the second page, whose item it was recorded into, and takes the replay's colour byte.
        {"reversed with covers and an inserted sheet",
         [](FlowJob& j) {
             j.stored = 1, j.reverse = 1;
             j.more = [](RenderPdev* p) {
                 p->coverMode = 2, p->coverTray = 258, p->backCoverOn = 1, p->backCoverTray = 259;
                 p->insertSheetsOn = 1, p->insertSheetTray = 258, p->insertSheetPages[19] = 2;
             };
         },
         {"EA 144",   "Ec 3 3 2", "FE 17", "ED",       "FC",       "Ec 1 1 2", "FB", "ED",
          "Ec 1 1 2", "FB",       "ED",    "FC",       "Ec 1 2 2", "FE 17",    "ED", "FC",
          "Ec 1 1 2", "FB",       "ED",    "Ec 3 2 2", "FE 17",    "ED",       "EB"},
         3},
    };
    for (const Case& c : cases) {
        g_flowJob = FlowJob{};
        c.set(g_flowJob);
        auto device = Open();
        ASSERT_NE(device, nullptr);
        std::string error;
        ASSERT_TRUE(device->StartDoc(u"Covers", &error)) << c.what << error;
        for (int page = 0; page < c.pages; ++page) {
            ASSERT_TRUE(device->StartPage(&error)) << c.what << error;
            ASSERT_TRUE(device->SendPage(&error)) << c.what << error;
        }
        ASSERT_TRUE(device->EndDoc(false, &error)) << c.what << error;
        std::string all;
        EXPECT_EQ(PageOperators(DumpLines(Output(), &all)), c.expected) << c.what << "\n" << all;
        // Each inserted sheet is written once: its entry is spent.
        for (uint16_t entry : Record(*device)->insertSheetPages) EXPECT_EQ(entry, 0) << c.what;
    }
}

TEST_F(DocumentFlow, SkippedBlankPagesAreNeitherWrittenNorCounted)
{
    struct Case {
        std::vector<bool> drawn;
        std::vector<std::string> expected;
        uint16_t counted;
    } cases[] = {
        {{false, true, false}, {"EA 144", "Ec 1 1 2", "FB", "ED", "EB"}, 1},
        // Nothing drawn at all: not even the job's header.
        {{false, false}, {}, 0},
    };
    for (const Case& c : cases) {
        g_flowJob = FlowJob{};
        g_flowJob.more = [](RenderPdev* p) { p->skipBlankPages = 1; };
        auto device = Open();
        ASSERT_NE(device, nullptr);
        std::string error;
        ASSERT_TRUE(device->StartDoc(u"Skip", &error)) << error;
        for (bool drawn : c.drawn) {
            ASSERT_TRUE(device->StartPage(&error)) << error;
            if (drawn) {
                ASSERT_EQ(Qvrend::PrepareDrawing(Record(*device)), 0);
            }
            ASSERT_TRUE(device->SendPage(&error)) << error;
        }
        EXPECT_EQ(Record(*device)->logicalPageCount, c.counted);
        ASSERT_TRUE(device->EndDoc(false, &error)) << error;
        if (c.expected.empty()) {
            EXPECT_EQ(Output(), "");
        } else {
            EXPECT_EQ(PageOperators(DumpLines(Output())), c.expected);
        }
    }
}

// Per-page duplex: the duplex kind (setting item 16, the sample's "Duplex") changes between pages, the paper
// through the core's reset. The job starts on A4, whose page begin goes by its code (9) alone; A5 goes by code
// 11. Print modes: simplex "FH 0 2", long edge "FH 1 2", short edge "FH 1 1".
TEST_F(DocumentFlow, PerPageDuplexEndsTheSheetAndSwitchesThePrintMode)
{
    struct Step {
        short paper;
        short duplex;
    };
    struct Case {
        const char* what;
        void (*set)(FlowJob&);
        std::vector<Step> pages;
        std::vector<std::string> expected;
    } cases[] = {
        // Written as it comes: each new kind ends the sheet before it, the first sets its mode only.
        {"direct",
         [](FlowJob& j) { j.more = [](RenderPdev* p) { p->perPageDuplex = 1; }; },
         {{DMPAPER_A4, DMDUP_SIMPLEX}, {DMPAPER_A4, DMDUP_VERTICAL}, {DMPAPER_A4, DMDUP_HORIZONTAL}},
         {"EA 144", "FH 0 2", "Ec 1 1 9", "FB", "ED", "FC", "FH 1 2", "Ec 1 1 9", "FB", "ED", "FC", "FH 1 1",
          "Ec 1 1 9", "FB", "ED", "EB"}},
        // Recorded, the output paper following the page's: at the replay a new kind sets its mode and a new
        // output paper ends the sheet; a page whose kind and paper stay writes neither.
        {"recorded",
         [](FlowJob& j) {
             j.stored = 1;
             j.more = [](RenderPdev* p) { p->perPageDuplex = 1, p->outputSizeSameAsPage = 1; };
         },
         {{DMPAPER_A4, DMDUP_SIMPLEX},
          {DMPAPER_A4, DMDUP_VERTICAL},
          {DMPAPER_A4, DMDUP_VERTICAL},
          {DMPAPER_A5, DMDUP_VERTICAL}},
         {"EA 144", "FH 0 2", "Ec 1 1 9", "FB", "ED", "FH 1 2", "Ec 1 1 9", "FB", "ED", "Ec 1 1 9", "FB", "ED", "FC",
          "Ec 1 1 11", "FB", "ED", "EB"}},
        // The blank front cover comes before the first side: it sets the first mode, which the page keeps.
        {"blank front cover",
         [](FlowJob& j) {
             j.more = [](RenderPdev* p) { p->perPageDuplex = 1, p->coverMode = 2, p->coverTray = 258; };
         },
         {{DMPAPER_A4, DMDUP_SIMPLEX}},
         {"EA 144", "FH 0 2", "Ec 3 2 2", "FE 17", "ED", "FC", "Ec 1 1 2", "FB", "ED", "EB"}},
    };
    for (const Case& c : cases) {
        g_flowJob = FlowJob{};
        c.set(g_flowJob);
        auto device = Open();
        ASSERT_NE(device, nullptr);
        std::string error;
        // The sample's output paper stays Letter, whose page begin cannot be sent yet: each record's output paper
        // takes the description paper of its page (the two records change owners, each is released once).
        const auto outputAsPage = [&] {
            RenderPdev* record = Record(*device);
            std::swap(record->inputPaper.paper, record->outputPaper.paper);
        };
        ASSERT_TRUE(ResetTo(*device, c.pages[0].paper, DMORIENT_PORTRAIT, &error)) << error;
        Record(*device)->job.setup = &kFlowServices;
        outputAsPage();
        ASSERT_TRUE(device->StartDoc(u"Duplex", &error)) << c.what << error;
        // The duplex kind as the settings give it to the page set-up.
        const auto setDuplex = [&](short kind) {
            static const char* const kOptions[] = {"None", "None", "DuplexLongEdge", "DuplexShortEdge"};
            ASSERT_EQ(Oem(*device)->GetDataManager()->SetOption("Duplex", kOptions[kind]), S_OK);
            Qvrend::ResetDdmCache(Record(*device), true);
        };
        for (size_t n = 0; n < c.pages.size(); ++n) {
            if (n > 0 && c.pages[n].paper != c.pages[n - 1].paper) {
                ASSERT_TRUE(ResetTo(*device, c.pages[n].paper, DMORIENT_PORTRAIT, &error)) << error;
                outputAsPage();
            }
            setDuplex(c.pages[n].duplex);
            ASSERT_TRUE(device->StartPage(&error)) << c.what << error;
            ASSERT_TRUE(device->SendPage(&error)) << c.what << error;
        }
        ASSERT_TRUE(device->EndDoc(false, &error)) << c.what << error;
        std::string all;
        EXPECT_EQ(PageOperators(DumpLines(Output(), &all)), c.expected) << c.what << "\n" << all;
    }
}

// The resource file of a fax cover page: read in blocks of 16,384 bytes and sent raw while the job's output has
// begun. The sample's description names "QVFORMS.RES" of the driver folder.
TEST_F(DocumentFlow, AResourceFileIsSentWholeInBlocks)
{
    std::string content(40000, '\0');
    for (size_t n = 0; n < content.size(); ++n) content[n] = static_cast<char>(n * 7 % 251);
    const std::u16string path = std::u16string(qvp::DriverFolder()) + u"\\QVFORMS.RES";
    std::ofstream(qvp::MapPath(path), std::ios::binary) << content;

    const auto read = [&](int refuseAt, std::vector<DWORD>* sizes, std::string* bytes) {
        HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        EXPECT_NE(file, INVALID_HANDLE_VALUE);
        const int status = Qvrend::ReadFileInBlocks(file, [&](const BYTE* data, DWORD size) {
            sizes->push_back(size);
            bytes->append(reinterpret_cast<const char*>(data), size);
            return static_cast<int>(sizes->size()) != refuseAt;
        });
        CloseHandle(file);
        return status;
    };
    std::vector<DWORD> sizes;
    std::string bytes;
    EXPECT_EQ(read(0, &sizes, &bytes), 0);
    EXPECT_EQ(sizes, (std::vector<DWORD>{16384, 16384, 7232}));
    EXPECT_EQ(bytes, content);
    // A refused block ends the handing over, not the reading.
    sizes.clear();
    EXPECT_EQ(read(2, &sizes, &bytes), -1);
    EXPECT_EQ(sizes.size(), 2u);

    auto device = Open();
    ASSERT_NE(device, nullptr);
    std::string error;
    ASSERT_TRUE(device->StartDoc(u"Resource", &error)) << error;
    // Before the job's output begins nothing may be sent.
    EXPECT_EQ(Qvrend::EmitResourceFile(Record(*device)), -1);
    ASSERT_TRUE(device->StartPage(&error)) << error;
    ASSERT_EQ(Qvrend::PrepareDrawing(Record(*device)), 0);
    EXPECT_EQ(Qvrend::EmitResourceFile(Record(*device)), 0);
    ASSERT_TRUE(device->SendPage(&error)) << error;
    ASSERT_TRUE(device->EndDoc(false, &error)) << error;
    const std::string output = Output();
    const size_t at = output.find(content);
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(output.find(content, at + 1), std::string::npos);
}

// A recorded direct-fax job is written once for each destination: the first into the document's own job, the
// second as a spooler job of its own on the printer's port, each with its cover page when the job has them. (The
// sample is no direct-fax model: the test marks the started job as one.)
TEST_F(DocumentFlow, AJobOfSeveralDestinationsIsWrittenOncePerDestination)
{
    // Two destinations: a name and number each; the list's subject and comment.
    std::vector<BYTE> list(Qvrend::kFaxListHeaderSize + 2 * Qvrend::kFaxListEntrySize, 0);
    list[16] = 2;
    const auto put = [&list](size_t at, const std::u16string& text) {
        std::memcpy(list.data() + at, text.data(), text.size() * 2);
    };
    put(18, u"Quote");
    put(100, u"Call me");
    for (size_t i = 0; i < 2; ++i) {
        const size_t entry = Qvrend::kFaxListHeaderSize + i * Qvrend::kFaxListEntrySize;
        put(entry + 2, i ? u"0222" : u"0111");
        put(entry + 262, i ? u"Bea" : u"Ann");
    }
    EnableDebugLog();
    AnchorStrings();
    for (const bool cover : {false, true}) {
        g_flowJob = FlowJob{};
        g_flowJob.stored = 1;
        g_flowJob.qvJobInfo = 1;
        // Each destination's job writes its own header: none at the first page.
        g_flowJob.deferHeader = 1;
        // With per-page duplex each job sets its print mode at its first page.
        g_flowJob.more = [](RenderPdev* p) { p->perPageDuplex = 1; };
        auto device = Open();
        ASSERT_NE(device, nullptr);
        const std::string portName = PortName(*device);
        const std::string port = qvp::MapPath(std::u16string(portName.begin(), portName.end()));
        std::filesystem::remove(port);
        std::filesystem::remove(qvp::MapPath(u"C:\\job.out"));
        std::string error;
        // On A4, as the sample's Letter cannot be sent yet (see the per-page duplex test).
        ASSERT_TRUE(ResetTo(*device, DMPAPER_A4, DMORIENT_PORTRAIT, &error)) << error;
        Record(*device)->job.setup = &kFlowServices;
        std::swap(Record(*device)->inputPaper.paper, Record(*device)->outputPaper.paper);
        ASSERT_TRUE(device->StartDoc(u"Fax", &error)) << error;
        TakeStrings(*device);
        RenderPdev* record = Record(*device);
        for (int page = 0; page < 2; ++page) {
            ASSERT_TRUE(device->StartPage(&error)) << error;
            ASSERT_TRUE(device->SendPage(&error)) << error;
            // The recorded job becomes a direct-fax job of two destinations after its first page.
            if (page == 0) {
                record->directFax = 1, record->faxJobSets = 1, record->faxJobCount = 2, record->faxCoverPage = cover;
                record->faxJobSetList = list.data();
                record->faxJobSetListSize = static_cast<uint32_t>(list.size());
            }
        }
        const std::vector<std::string> expected = {"EA 144",   "FH 0 2", "Ec 1 1 9", "FB", "ED",
                                                   "Ec 1 1 9", "FB",     "ED",       "EB"};
        if (cover) {
            // Each destination's job begins with its cover page: the labels of the model's strings, the
            // destination's name and number, the list's subject and comment drawn with the printer's font.
            ASSERT_TRUE(device->EndDoc(false, &error)) << DebugLog(root_.Path());
            std::ifstream in(port, std::ios::binary);
            const std::string second((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            const std::string first = Output();
            for (const char* text : {"To", "Subject", "Quote", "Call me"}) {
                EXPECT_NE(first.find(text), std::string::npos) << text;
                EXPECT_NE(second.find(text), std::string::npos) << text;
            }
            EXPECT_NE(first.find("Ann"), std::string::npos);
            EXPECT_NE(first.find("0111"), std::string::npos);
            EXPECT_EQ(first.find("0222"), std::string::npos);
            EXPECT_NE(second.find("Bea"), std::string::npos);
            EXPECT_NE(second.find("0222"), std::string::npos);
            // The cover is a sheet of its own in each job's information: three sides, not two.
            EXPECT_NE(first.find("PHYSICALPAGES=3"), std::string::npos);
            continue;
        }
        ASSERT_TRUE(device->EndDoc(false, &error)) << error;
        const std::string first = Output();
        EXPECT_EQ(PageOperators(DumpLines(first)), expected);
        std::ifstream in(port, std::ios::binary);
        const std::string second((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(PageOperators(DumpLines(second)), expected);
        // Each job's information counts its own two sides.
        for (const std::string* job : {&first, &second}) EXPECT_NE(job->find("PHYSICALPAGES=2"), std::string::npos);
    }
}

namespace {

// Overlay mode through the sample's merge component (its stand-in, with "qvfmerge.ini" beside it) and its form: an
// A4 sheet whose top 70 points are a band of (200, 220, 255) with a mark of (0, 0, 160) from 475 to 555 points
// across and 20 to 50 down. At 127 dpi the 200 x 300 mm page is 1000 x 1500 pixels and a pixel is 72/127 points.
class OverlayFlow : public DocumentFlow {
protected:
    void SetUp() override
    {
        DocumentFlow::SetUp();
        g_flowJob.overlay = 1;
        g_flowJob.stored = 1;
        g_flowJob.colorMode = 2;
        g_flowJob.resolution = 127;
    }

    static std::string DriverFile(const char* name)
    {
        return qvp::MapPath(std::u16string(qvp::DriverFolder()) + u"\\" + qvp::ToUtf16(name));
    }
    static void SetComponent(const std::string& ini) { std::ofstream(DriverFile("qvfmerge.ini")) << ini; }

    // One page with a red rectangle of drawing pixels (200, 0) to (400, 300); the page's printable corner lies 50
    // pixels in and 100 down.
    bool PrintPage(std::string* error, const char* name = "Overlay")
    {
        auto device = Open();
        if (!device) return false;
        if (!device->StartDoc(qvp::ToUtf16(name), error) || !device->StartPage(error)) return false;
        RenderPdev* record = Record(*device);
        if (Qvrend::PrepareDrawing(record) != 0) return false;
        Qvrend::PdlOperatorLayer* layer = record->operatorLayer;
        const uint8_t red[3] = {255, 0, 0};
        Qvrend::PdlOpSetPaintMode(layer, 2);
        Qvrend::PdlOpSetColor(layer, 2, Qvrend::kPdlSpaceRgb, red);
        Qvrend::PdlOpRectangleInt(layer, {200, 0, 400, 300});
        const bool sent = device->SendPage(error);
        const bool ended = device->EndDoc(false, error);
        return sent && ended;
    }

    static qvrkq::RasterPage Render(const std::string& bytes)
    {
        qvrkq::RasterOptions options;
        options.dpi = 127;
        options.paperSize = [](uint8_t) { return std::optional<qvrkq::SheetSize>(qvrkq::SheetSize{200, 300}); };
        std::vector<qvrkq::RasterPage> pages;
        qvrkq::RasterizeStream(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), options,
                               [&](int, const qvrkq::RasterPage& page) { pages.push_back(page); });
        EXPECT_EQ(pages.size(), 1u);
        return pages.empty() ? qvrkq::RasterPage{} : pages[0];
    }

    // Every sheet of a print file at 127 dpi.
    static std::vector<qvrkq::RasterPage> RenderAll(const std::string& bytes)
    {
        qvrkq::RasterOptions options;
        options.dpi = 127;
        options.paperSize = [](uint8_t) { return std::optional<qvrkq::SheetSize>(qvrkq::SheetSize{200, 300}); };
        std::vector<qvrkq::RasterPage> pages;
        qvrkq::RasterizeStream(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), options,
                               [&](int, const qvrkq::RasterPage& page) { pages.push_back(page); });
        return pages;
    }

    // Pages each filled in their colour from drawing pixel (100, 100) to (800, 1200) of their printable area.
    bool PrintFilledPages(const std::vector<std::array<uint8_t, 3>>& colours, std::string* error)
    {
        auto device = Open();
        if (!device || !device->StartDoc(u"Filled", error)) return false;
        for (const auto& colour : colours) {
            if (!device->StartPage(error)) return false;
            RenderPdev* record = Record(*device);
            if (Qvrend::PrepareDrawing(record) != 0) return false;
            Qvrend::PdlOpSetPaintMode(record->operatorLayer, 2);
            Qvrend::PdlOpSetColor(record->operatorLayer, 2, Qvrend::kPdlSpaceRgb, colour.data());
            Qvrend::PdlOpRectangleInt(record->operatorLayer, {100, 100, 800, 1200});
            if (!device->SendPage(error)) return false;
        }
        faceDown_ = Record(*device)->bookletFaceDown;
        return device->EndDoc(false, error);
    }
    uint32_t faceDown_ = 0;

    static std::vector<int> Pixel(const qvrkq::RasterPage& page, int x, int y)
    {
        const uint8_t* p = &page.rgb[(static_cast<size_t>(y) * page.width + x) * 3];
        return {p[0], p[1], p[2]};
    }

    // Files the job left in the user's temporary folder.
    static size_t TempFiles()
    {
        WCHAR folder[MAX_PATH + 1] = {};
        GetTempPathW(MAX_PATH + 1, folder);
        size_t n = 0;
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(qvp::MapPath(folder), ec))
            n += entry.path().filename().string().rfind("QVP", 0) == 0 ? 1 : 0;
        return n;
    }
};

uint32_t LittleU32(const std::string& s, size_t at)
{
    return static_cast<uint8_t>(s[at]) | static_cast<uint8_t>(s[at + 1]) << 8 |
           static_cast<uint8_t>(s[at + 2]) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(s[at + 3])) << 24;
}
uint32_t LittleU16(const std::string& s, size_t at)
{
    return static_cast<uint8_t>(s[at]) | static_cast<uint8_t>(s[at + 1]) << 8;
}

// The page goes into a page file in device pixels, the component is handed it with the records, and the printer
// gets the merged page as one image on the page's own paper. The merged page is the page over the form.
TEST_F(OverlayFlow, APageIsMergedWithTheFormAndSentAsOneImage)
{
    SetComponent("[Results]\nKeep=1\n");
    std::string error;
    ASSERT_TRUE(PrintPage(&error)) << error;
    const std::string merged = Output();
    std::string all;
    std::vector<std::string> lines = DumpLines(merged, &all);
    std::vector<std::string> page;
    for (const std::string& line : lines)
        if (line.rfind("EP ", 0) != 0 && line.rfind("id ", 0) != 0 && line.rfind("trailer ", 0) != 0)
            page.push_back(line);
    // After the job's start: the page's own begin, the matrix that puts pixels top down onto the sheet (72/127
    // points a pixel, 1500 pixels high), the image of 1000 x 1500 RGB pixels, the page's ends.
    const std::vector<std::string> expected =
        {"EA 144",
         "FA 1 600",
         "Ec 2 1 2",
         "AA 1 0 0 -1 0 0",
         "Aa 0.56692916 0 0 -0.56692916 0 850.39374",
         "Cq x=0 y=0 m=[1 0 0 1 0 0] w=1000 h=1500 mask=1 src=2 fmt=4 bpc=8 method=1 bytes=4500000",
         "FB",
         "ED",
         "EB"};
    EXPECT_EQ(page, expected) << all;

    // The page file: the page on a custom sheet of 1000 x 1500 pixels, the resolution, its matrix in device pixels (the printable corner 50 pixels in and 100 down), the drawing and the ends.
    std::string pageFile;
    {
        std::ifstream in(DriverFile("qvfmerge.page"), std::ios::binary);
        pageFile.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    ASSERT_GE(pageFile.size(), 13u);
    EXPECT_EQ(pageFile.substr(0, 5), std::string("Ec\x02\x01Q", 5));
    EXPECT_EQ(pageFile.substr(5, 8), std::string("\x44\x7A\x00\x00\x44\xBB\x80\x00", 8)) << "1000.0f and 1500.0f";
    EXPECT_EQ(pageFile.substr(pageFile.size() - 4), "FBED");
    std::string fileDump;
    const std::vector<std::string> fileLines = DumpLines("%a%\n%b%\n" + pageFile + "EB", &fileDump);
    for (const char* line : {"Ec 2 1 81 1000 1500", "FA 1 600", "AM 2 4 255 0 0", "CG 200 0 400 300", "FB", "ED"})
        EXPECT_NE(std::find(fileLines.begin(), fileLines.end(), line), fileLines.end()) << line << "\n" << fileDump;
    const auto matrix = std::find_if(fileLines.begin(), fileLines.end(),
                                     [](const std::string& line) { return line.rfind("Aa ", 0) == 0; });
    ASSERT_NE(matrix, fileLines.end()) << fileDump;
    std::istringstream numbers(matrix->substr(3));
    const double identityAt[6] = {1, 0, 0, 1, 50, 100};
    for (double want : identityAt) {
        double value = -1;
        numbers >> value;
        EXPECT_NEAR(value, want, 1e-4) << *matrix;
    }

    // The records: colour kind 2 for a colour job; the page record at 127 dpi with the paper in pixels, its length
    // raised to 900 mm (4500 pixels), the temporary folder and one-sided printing.
    std::string records;
    {
        std::ifstream in(DriverFile("qvfmerge.records"), std::ios::binary);
        records.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    ASSERT_EQ(records.size(), 236u + 552u + 296u);
    EXPECT_EQ(LittleU32(records, 0), 236u);
    EXPECT_EQ(LittleU32(records, 4), 2u);
    EXPECT_EQ(LittleU32(records, 236), 552u);
    const size_t p = 236 + 552;
    EXPECT_EQ(LittleU32(records, p), 296u);
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(LittleU16(records, p + 16 + 2 * i), 127u) << i;
    EXPECT_EQ(LittleU16(records, p + 28), 1000u);
    EXPECT_EQ(LittleU16(records, p + 30), 4500u);
    WCHAR folder[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH + 1, folder);
    std::string ansi = qvp::ToUtf8(folder);
    if (ansi.back() != '\\') ansi += '\\';
    EXPECT_EQ(std::string(records.c_str() + p + 32), ansi);
    EXPECT_EQ(LittleU16(records, p + 292), 1u);

    // Against the page printed without overlay mode, put over the form as the component's contract says (each
    // ink darkens what is under it): equal, a PSNR of at least 50 dB.
    g_flowJob.overlay = 0;
    ASSERT_TRUE(PrintPage(&error, "Plain")) << error;
    const qvrkq::RasterPage plain = Render(Output());
    std::string form;
    {
        std::ifstream in(DriverFile("Overlay.rkq"), std::ios::binary);
        form.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const qvrkq::RasterPage under = Render(form);
    const qvrkq::RasterPage result = Render(merged);
    ASSERT_EQ(result.width, 1000);
    ASSERT_EQ(result.height, 1500);
    ASSERT_EQ(plain.width, result.width);
    double squares = 0;
    for (int y = 0; y < result.height; ++y)
        for (int x = 0; x < result.width; ++x)
            for (int c = 0; c < 3; ++c) {
                const int f = x < under.width && y < under.height ? Pixel(under, x, y)[c] : 255;
                const int want = (Pixel(plain, x, y)[c] * f + 127) / 255;
                const double d = Pixel(result, x, y)[c] - want;
                squares += d * d;
            }
    const double mse = squares / (3.0 * result.width * result.height);
    const double psnr = mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
    EXPECT_GE(psnr, 50.0);
    // Spots worked out from the two drawings: red over the band, red alone, the mark, the band, the paper.
    EXPECT_EQ(Pixel(result, 300, 110), (std::vector<int>{200, 0, 0}));
    EXPECT_EQ(Pixel(result, 300, 200), (std::vector<int>{255, 0, 0}));
    EXPECT_EQ(Pixel(result, 900, 60), (std::vector<int>{0, 0, 160}));
    EXPECT_EQ(Pixel(result, 600, 60), (std::vector<int>{200, 220, 255}));
    EXPECT_EQ(Pixel(result, 600, 600), (std::vector<int>{255, 255, 255}));
    // Neither the page file nor the result stays behind.
    EXPECT_EQ(TempFiles(), 0u);
}

// A black-and-white page is merged into grey: one byte of ink a pixel.
TEST_F(OverlayFlow, AGreyPageIsMergedIntoGreyInk)
{
    g_flowJob.colorMode = 1;
    std::string error;
    ASSERT_TRUE(PrintPage(&error)) << error;
    const std::string merged = Output();
    std::string all;
    const std::vector<std::string> lines = DumpLines(merged, &all);
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "Cq x=0 y=0 m=[1 0 0 1 0 0] w=1000 h=1500 mask=1 src=2 fmt=3 bpc=8 method=1 bytes=1500000"),
              lines.end())
        << all;
    const qvrkq::RasterPage result = Render(merged);
    ASSERT_EQ(result.width, 1000);
    // The red over the band: (200, 0, 0) is a grey of 60 (0.299 x 200), the mark's blue (0, 0, 160) one of 18.
    EXPECT_EQ(Pixel(result, 300, 110), (std::vector<int>{60, 60, 60}));
    EXPECT_EQ(Pixel(result, 900, 60), (std::vector<int>{18, 18, 18}));
    EXPECT_EQ(Pixel(result, 600, 600), (std::vector<int>{255, 255, 255}));
}

// A merge that fails, or a result shorter than the page, fails the job at its end: the spooler job is aborted, the
// debug log says why, and no temporary file stays behind. Without a component the job fails at its start.
TEST_F(OverlayFlow, AFailedMergeFailsTheJobAndSendsNothing)
{
    EnableDebugLog();
    struct Case {
        const char* ini;
        const char* message;
    } cases[] = {
        {"[Results]\nMerge=0\n", "<MergeOverlayPage> the merge component failed the page"},
        {"[Results]\nTruncate=4499999\n", "<MergeOverlayPage> the merge component's result is shorter than the page"},
    };
    for (const Case& c : cases) {
        SetComponent(c.ini);
        std::string error;
        EXPECT_FALSE(PrintPage(&error)) << c.ini;
        EXPECT_EQ(Output(), "") << c.ini;
        EXPECT_NE(DebugLog(root_.Path()).find(c.message), std::string::npos) << c.ini;
        EXPECT_EQ(TempFiles(), 0u) << c.ini;
    }
}

TEST_F(OverlayFlow, WithoutAComponentTheJobFailsAtItsStart)
{
    EnableDebugLog();
    const std::string cfg = DriverFile("qvsample.cfg");
    std::string text;
    {
        std::ifstream in(cfg);
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    struct Case {
        const char* from;
        const char* to;
        const char* message;
    } cases[] = {
        {"MergeLibrary=qvfmerge.dll", "",
         "overlay mode needs a merge component and a form, and the driver's configuration names none"},
        {"MergeLibrary=qvfmerge.dll", "MergeLibrary=..\\qvfmerge.dll",
         "the merge component or form that the driver's configuration names is not a plain file name"},
        {"MergeLibrary=qvfmerge.dll", "MergeLibrary=missing.dll",
         "the merge component that the driver's configuration names is not in the driver folder"},
        {"Form=Overlay.rkq", "Form=missing.rkq",
         "the form that the driver's configuration names is not in the driver folder"},
    };
    for (const Case& c : cases) {
        std::string changed = text;
        const size_t at = changed.find(c.from);
        ASSERT_NE(at, std::string::npos) << c.from;
        changed.replace(at, std::strlen(c.from), c.to);
        std::ofstream(cfg, std::ios::trunc) << changed;
        SCOPED_TRACE(c.to);
        ExpectRefusedAtStart(c.message);
    }
}

// Only the page that goes to the component is drawn in pixels: a blank cover sheet of the same job goes to the
// printer on its paper (code 2), not as a custom size of 1000 x 1500 "millimetres", and the component is called for
// the drawn page alone.
TEST_F(OverlayFlow, BlankSheetsBesideMergedPagesKeepTheirPaper)
{
    SetComponent("[Results]\nKeep=1\n");
    std::filesystem::remove(DriverFile("qvfmerge.calls"));
    g_flowJob.more = [](RenderPdev* pdev) { pdev->coverMode = 2; };
    std::string error;
    ASSERT_TRUE(PrintPage(&error)) << error;
    std::string all;
    const std::vector<std::string> lines = DumpLines(Output(), &all);
    std::vector<std::string> begins;
    for (const std::string& line : lines)
        if (line.rfind("Ec ", 0) == 0 || line.rfind("Cq ", 0) == 0) begins.push_back(line.substr(0, 8));
    EXPECT_EQ(begins, (std::vector<std::string>{"Ec 3 1 2", "Ec 2 1 2", "Cq x=0 y"})) << all;
    std::ifstream calls(DriverFile("qvfmerge.calls"));
    const std::string text((std::istreambuf_iterator<char>(calls)), std::istreambuf_iterator<char>());
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
}

// The page record keeps the page's pixels in 16 bits: a 900 mm length at 1200 dpi (42,520 pixels) does not fit, and
// the job fails at its first page, once its resolution is known, before anything is written.
TEST_F(OverlayFlow, APageBeyondThePageRecordFailsAtTheFirstPage)
{
    EnableDebugLog();
    g_flowJob.resolution = 1200;
    ExpectFailsAtFirstPage(
        "the job cannot be printed: the page at this resolution does not fit the merge component's page record");
}

// A 2 x 2 poster: each tile is a page of its own, merged with the form. The red rectangle of drawing pixels (200, 0)
// to (400, 300), enlarged twice from the printable corner (50, 100), lies from 450 to 850 across and 100 to 700 down
// on the top left tile, which comes first; the other tiles show parts of the page without it. The crop marks go
// into each page file with the matrix of the unenlarged sheet in device pixels: the printable corner.
TEST_F(OverlayFlow, EachPosterTileIsMergedWithTheForm)
{
    SetComponent("[Results]\nKeep=1\n");
    std::filesystem::remove(DriverFile("qvfmerge.calls"));
    g_flowJob.poster = 1;
    g_flowJob.more = [](RenderPdev* pdev) {
        pdev->posterColumns = pdev->posterRows = 2;
        pdev->posterMarks = 1;
    };
    std::string error;
    ASSERT_TRUE(PrintPage(&error)) << error;
    const std::string merged = Output();
    std::string all;
    const std::vector<std::string> lines = DumpLines(merged, &all);
    EXPECT_EQ(std::count(lines.begin(), lines.end(),
                         "Cq x=0 y=0 m=[1 0 0 1 0 0] w=1000 h=1500 mask=1 src=2 fmt=4 bpc=8 method=1 bytes=4500000"),
              4)
        << all;
    std::ifstream calls(DriverFile("qvfmerge.calls"));
    const std::string text((std::istreambuf_iterator<char>(calls)), std::istreambuf_iterator<char>());
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4) << text;

    const std::vector<qvrkq::RasterPage> tiles = RenderAll(merged);
    ASSERT_EQ(tiles.size(), 4u);
    for (size_t i = 0; i < tiles.size(); ++i) {
        ASSERT_EQ(tiles[i].width, 1000) << i;
        // The form's band on every tile; the red only on the first, over the band and below it.
        EXPECT_EQ(Pixel(tiles[i], 300, 60), (std::vector<int>{200, 220, 255})) << i;
        const std::vector<int> red = i == 0 ? std::vector<int>{255, 0, 0} : std::vector<int>{255, 255, 255};
        EXPECT_EQ(Pixel(tiles[i], 650, 400), red) << i;
        EXPECT_EQ(Pixel(tiles[i], 650, 690), red) << i;
        EXPECT_EQ(Pixel(tiles[i], 440, 400), (std::vector<int>{255, 255, 255})) << i;
        EXPECT_EQ(Pixel(tiles[i], 860, 400), (std::vector<int>{255, 255, 255})) << i;
    }
    EXPECT_EQ(Pixel(tiles[0], 650, 110), (std::vector<int>{200, 0, 0}));

    // The last tile's page file: its twelve mark lines after the sheet's own matrix.
    std::string pageFile;
    {
        std::ifstream in(DriverFile("qvfmerge.page"), std::ios::binary);
        pageFile.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::string fileDump;
    const std::vector<std::string> fileLines = DumpLines("%a%\n%b%\n" + pageFile + "EB", &fileDump);
    EXPECT_EQ(std::count(fileLines.begin(), fileLines.end(), "BD"), 12) << fileDump;
    const auto firstMark = std::find(fileLines.begin(), fileLines.end(), "BD");
    const auto matrix = std::find_if(std::make_reverse_iterator(firstMark), fileLines.rend(),
                                     [](const std::string& line) { return line.rfind("Aa ", 0) == 0; });
    ASSERT_NE(matrix, fileLines.rend()) << fileDump;
    std::istringstream numbers(matrix->substr(3));
    for (double want : {1.0, 0.0, 0.0, 1.0, 50.0, 100.0}) {
        double value = -1;
        numbers >> value;
        EXPECT_NEAR(value, want, 1e-3) << *matrix;
    }
    EXPECT_EQ(TempFiles(), 0u);
}

// A booklet of four pages on one sheet: each side's two halves go into one page file, merged once. The sheet lies
// across; half 0 is its lower half (750 to 1500 pixels down), half 1 its upper. Each page fills most of its half.
TEST_F(OverlayFlow, EachBookletSideIsMergedWithTheFormWithBothItsHalves)
{
    std::filesystem::remove(DriverFile("qvfmerge.calls"));
    SetComponent("[Results]\nKeep=1\n");
    g_flowJob.booklet = 1;
    const std::vector<std::array<uint8_t, 3>> colours = {{255, 0, 0}, {0, 160, 0}, {0, 0, 255}, {255, 255, 0}};
    std::string error;
    ASSERT_TRUE(PrintFilledPages(colours, &error)) << error;
    const std::string merged = Output();
    std::string all;
    const std::vector<std::string> lines = DumpLines(merged, &all);
    size_t images = 0, begins = 0;
    for (const std::string& line : lines) {
        images += line.rfind("Cq x=0 y=0 m=[1 0 0 1 0 0] w=1000 h=1500 ", 0) == 0 ? 1 : 0;
        begins += line.rfind("Ec ", 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ(images, 2u) << all;
    EXPECT_EQ(begins, 2u) << all;
    std::ifstream calls(DriverFile("qvfmerge.calls"));
    const std::string text((std::istreambuf_iterator<char>(calls)), std::istreambuf_iterator<char>());
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2) << text;

    // Half 0 and half 1 of each side, as the booklet's order puts them for the device's stacking.
    using Sides = std::vector<std::pair<int, int>>;
    const Sides expected = faceDown_ ? Sides{{3, 0}, {1, 2}} : Sides{{1, 2}, {3, 0}};
    const std::vector<qvrkq::RasterPage> sides = RenderAll(merged);
    ASSERT_EQ(sides.size(), 2u);
    const auto colour = [&](int page) {
        return std::vector<int>{colours[page][0], colours[page][1], colours[page][2]};
    };
    for (size_t i = 0; i < sides.size(); ++i) {
        ASSERT_EQ(sides[i].height, 1500) << i;
        EXPECT_EQ(Pixel(sides[i], 500, 1125), colour(expected[i].first)) << i;
        EXPECT_EQ(Pixel(sides[i], 500, 375), colour(expected[i].second)) << i;
        // The form's band lies over the upper half's top.
        EXPECT_EQ(Pixel(sides[i], 10, 60), (std::vector<int>{200, 220, 255})) << i;
    }
    EXPECT_EQ(TempFiles(), 0u);
}

// Booklet N-up: the cells of each booklet page land where they land without overlay mode. Both jobs are drawn and
// compared below the form's band; only pixels on the edges of the cells may differ.
TEST_F(OverlayFlow, BookletNupCellsLandAsWithoutOverlayMode)
{
    g_flowJob.booklet = 1;
    g_flowJob.nup = 2;
    const std::vector<std::array<uint8_t, 3>> colours = {{255, 0, 0}, {0, 160, 0}, {0, 0, 255}, {255, 255, 0}};
    std::string error;
    ASSERT_TRUE(PrintFilledPages(colours, &error)) << error;
    const std::vector<qvrkq::RasterPage> merged = RenderAll(Output());
    g_flowJob.overlay = 0;
    ASSERT_TRUE(PrintFilledPages(colours, &error)) << error;
    const std::vector<qvrkq::RasterPage> plain = RenderAll(Output());
    ASSERT_EQ(merged.size(), 2u);
    ASSERT_EQ(plain.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        ASSERT_EQ(merged[i].width, plain[i].width);
        ASSERT_EQ(merged[i].height, plain[i].height);
        size_t differ = 0, coloured = 0;
        for (int y = 130; y < plain[i].height; ++y)
            for (int x = 0; x < plain[i].width; ++x) {
                differ += Pixel(merged[i], x, y) != Pixel(plain[i], x, y) ? 1 : 0;
                coloured += Pixel(plain[i], x, y) != std::vector<int>{255, 255, 255} ? 1 : 0;
            }
        // Two cells of about 350 x 550 pixels each; their edges are some 7,000 pixels.
        EXPECT_GT(coloured, 300000u) << i;
        EXPECT_LT(differ, 8000u) << i;
    }
}

// A page goes through two page begins, the one into its page file and the merged one: the job information lists it
// once.
TEST_F(OverlayFlow, TheJobInformationListsAMergedPageOnce)
{
    g_flowJob.qvJobInfo = 1;
    std::string error;
    ASSERT_TRUE(PrintPage(&error)) << error;
    const std::string bytes = Output();
    size_t pages = 0;
    for (size_t at = bytes.find("PAGEINFO="); at != std::string::npos; at = bytes.find("PAGEINFO=", at + 1)) ++pages;
    EXPECT_EQ(pages, 1u) << bytes.substr(bytes.rfind("EB"));
}

}  // namespace
