// The document and page flow of the rendering plug-in driven through the print core over the sample printer
// (StartDoc, StartPage, SendPage, EndDoc, the core's reset), with the job options and the page set-up given
// by the test, and the job's bytes read back with the print-file reader.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "host/rkq/Dump.h"
#include "qvplatform/Platform.h"
#include "qvplatform/PrintDevice.h"
#include "render/items/DdmItems.h"
#include "render/job/DocumentFlow.h"
#include "render/job/JobSets.h"
#include "render/job/JobState.h"
#include "render/pdev/OemPDEV.h"
#include "render/pdev/RenderPdev.h"
#include "render/stream/OutputFiles.h"
#include "support/SamplePrinter.h"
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
    l.resolutionX = l.resolutionY = 254;
    l.paperCode = 2;
    l.inputBin = 1;
    l.paperSize[0] = 200;
    l.paperSize[1] = 300;
    l.orientationCode = 1;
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

    std::string Output()
    {
        std::ifstream in(qvp::MapPath(u"C:\\job.out"), std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    // The dump's lines after the job header's.
    static std::vector<std::string> DumpLines(const std::string& bytes, std::string* all = nullptr)
    {
        std::ostringstream out;
        std::string error;
        EXPECT_TRUE(qvrkq::DumpStream(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), {}, out, &error))
            << error << "\n"
            << out.str();
        if (all) *all = out.str();
        std::vector<std::string> lines;
        std::istringstream in(out.str());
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
        {[](FlowJob& j) { j.nup = 2; }, "N-up printing needs the layout geometry"},
        {[](FlowJob& j) { j.booklet = 1; }, "booklet printing needs the layout geometry"},
        {[](FlowJob& j) { j.poster = 1; }, "poster printing is not available yet"},
        {[](FlowJob& j) { j.overlay = 1; }, "overlay mode is not available yet"},
        {[](FlowJob& j) { j.reverse = 1; },
         "reversed, driver-copied and deferred-header jobs need their pages recorded"},
    };
    for (const Case& c : cases) {
        g_flowJob = FlowJob{};
        c.set(g_flowJob);
        auto device = Open();
        ASSERT_NE(device, nullptr);
        std::string error;
        EXPECT_FALSE(device->StartDoc(u"Refused", &error)) << c.message;
        EXPECT_NE(error.find("DrvStartDoc"), std::string::npos) << error;
        EXPECT_TRUE(Record(*device)->stateFlags & Qvrend::kStateJobFailed);
        // The application goes on: its pages are refused and the end reports the failure.
        EXPECT_FALSE(device->StartPage(&error));
        device->SendPage(&error);
        EXPECT_FALSE(device->EndDoc(false, &error));
        EXPECT_EQ(Output(), "") << c.message;
        EXPECT_NE(DebugLog(root_.Path()).find(std::string("the job cannot be printed: ") + c.message),
                  std::string::npos)
            << c.message;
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

}  // namespace

// The sample printer's own settings through the plug-in's job set-up: the document starts; its default output
// paper (Letter, whose device size is not its nominal size and whose code is not the custom-size code) cannot
// be sent, so the first page fails the job with its reason and nothing reaches the printer.
TEST_F(DocumentFlow, ARealJobOfTheSamplePrinterStartsAndRefusesAPaperItCannotSend)
{
    EnableDebugLog();
    auto device = Open(/*spool=*/true, /*fakeSetup=*/false);
    ASSERT_NE(device, nullptr);
    std::string error;
    ASSERT_TRUE(device->StartDoc(u"Real", &error)) << error << DebugLog(root_.Path());
    // The job options came from the settings: the sample's stream version knows both print modes.
    EXPECT_NE(Record(*device)->printModeA, 0xFFFFFFFFu);
    EXPECT_TRUE(device->StartPage(&error));
    EXPECT_FALSE(device->SendPage(&error));
    device->EndDoc(false, &error);
    EXPECT_NE(DebugLog(root_.Path()).find("<SetupJobFromSettings> the output paper cannot be sent to the device"),
              std::string::npos)
        << DebugLog(root_.Path());
    EXPECT_EQ(Output().find("EA"), std::string::npos);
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
// second as a spooler job of its own on the printer's port. (Direct-fax jobs are refused at their start until the
// rest of their output is there; the test marks the started job as one.)
TEST_F(DocumentFlow, AJobOfSeveralDestinationsIsWrittenOncePerDestination)
{
    for (const bool cover : {false, true}) {
        g_flowJob = FlowJob{};
        g_flowJob.stored = 1;
        g_flowJob.qvJobInfo = 1;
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
        RenderPdev* record = Record(*device);
        record->directFax = 1, record->faxJobSets = 1, record->faxJobCount = 2, record->faxCoverPage = cover;
        for (int page = 0; page < 2; ++page) {
            ASSERT_TRUE(device->StartPage(&error)) << error;
            ASSERT_TRUE(device->SendPage(&error)) << error;
        }
        const std::vector<std::string> expected = {"EA 144",   "FH 0 2", "Ec 1 1 9", "FB", "ED",
                                                   "Ec 1 1 9", "FB",     "ED",       "EB"};
        if (cover) {
            // The cover page cannot be written yet: the job fails before anything of it is sent.
            EXPECT_FALSE(device->EndDoc(false, &error));
            EXPECT_EQ(Output(), "");
            EXPECT_FALSE(std::filesystem::exists(port));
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
