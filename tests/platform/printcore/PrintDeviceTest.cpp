#include "qvplatform/PrintDevice.h"

#include "qvplatform/Spooler.h"
#include "recorder/RecorderDevmode.h"
#include "support/RecorderPrinter.h"
#include "support/TcpListener.h"

namespace qvtest {
namespace {

using qvp::PrintDevice;
using qvp::PrintDeviceOptions;

class PrintDeviceTest : public RecorderPrinterTest {
protected:
    std::unique_ptr<PrintDevice> Open(PrintDeviceOptions options = {})
    {
        if (options.printer.empty()) options.printer = kPrinter;
        std::string error;
        auto device = PrintDevice::Open(options, &error);
        EXPECT_TRUE(device) << error;
        return device;
    }

    // The printer's job DEVMODE with its public part and the recorder's part edited.
    std::vector<BYTE> EditedDevmode(const std::u16string& printer,
                                    const std::function<void(DEVMODEW*, qvrec::RecorderDevmode*)>& edit)
    {
        PrintDeviceOptions options;
        options.printer = printer;
        auto probe = Open(options);
        if (!probe) return {};
        const DEVMODEW* dm = probe->Devmode();
        std::vector<BYTE> devmode(reinterpret_cast<const BYTE*>(dm),
                                  reinterpret_cast<const BYTE*>(dm) + dm->dmSize + dm->dmDriverExtra);
        auto* part = reinterpret_cast<qvrec::RecorderDevmode*>(devmode.data() + devmode.size() -
                                                               sizeof(qvrec::RecorderDevmode));
        EXPECT_EQ(part->header.dwSignature, qvrec::kRecorderSignature);
        edit(reinterpret_cast<DEVMODEW*>(devmode.data()), part);
        return devmode;
    }
    std::unique_ptr<PrintDevice> OpenWith(const std::u16string& printer, const std::vector<BYTE>& devmode,
                                          std::string* error)
    {
        PrintDeviceOptions options;
        options.printer = printer;
        options.devmode = reinterpret_cast<const DEVMODEW*>(devmode.data());
        options.devmodeSize = static_cast<DWORD>(devmode.size());
        return PrintDevice::Open(options, error);
    }

    static void PrintPages(PrintDevice& device, int pages)
    {
        std::string error;
        ASSERT_TRUE(device.StartDoc(u"Report \"Q3\"", &error)) << error;
        for (int i = 0; i < pages; ++i) {
            ASSERT_TRUE(device.StartPage(&error)) << error;
            ASSERT_TRUE(device.SendPage(&error)) << error;
        }
        ASSERT_TRUE(device.EndDoc(/*abort=*/false, &error)) << error;
    }
};

// The core's calls reach the plug-in in the Windows order, and what the plug-in writes through
// DrvWriteSpoolBuf is the printer's job. The sample GPD's default page is Letter at 600 dpi: 8.5 x 11 in gives
// 5100 x 6600 pixels of paper; its printable area starts 200/1200 in (100 pixels) in from the top left corner
// and is 9800 x 12800 / 1200 in, 4900 x 6400 pixels: the surface.
TEST_F(PrintDeviceTest, PlugInIsDrivenInOrderAndItsOutputIsTheJob)
{
    auto device = Open();
    ASSERT_TRUE(device);
    EXPECT_EQ(device->Signature(), 0x43525651u);
    EXPECT_EQ(device->PageSize().cx, 4900);
    EXPECT_EQ(device->PageSize().cy, 6400);
    EXPECT_EQ(device->PaperSize().cx, 5100);
    EXPECT_EQ(device->PaperSize().cy, 6600);
    EXPECT_EQ(device->PrintableOffset().x, 100);
    EXPECT_EQ(device->PrintableOffset().y, 100);
    EXPECT_EQ(device->Dpi(), 600);
    PrintPages(*device, 2);
    DWORD job = device->JobId();
    device.reset();

    std::string expected =
        "calls PublishDriverInterface(IPrintOemDriverUni) GetInfo(1) GetInfo(3) GetInfo(5) "
        "PublishDriverInterface(IPrintCoreHelperUni) DevMode(1) DevMode(2) EnableDriver "
        "GetPDEVAdjustment(16 5100x6600) GetPDEVAdjustment(8 4900x6400) EnablePDEV\n"
        "DrvStartDoc doc=\"Report \\\"Q3\\\"\" job=" +
        std::to_string(job) +
        " surface=4900x6400\n"
        "DrvStartPage\nDrvSendPage\nDrvStartPage\nDrvSendPage\nDrvEndDoc flags=0\n";
    EXPECT_EQ(Output(), expected);
}

// A job DEVMODE that carries the plug-in's own part goes through OEMDM_CONVERT and OEMDM_MERGE; the part the
// recorder keeps names the drawing calls it hooks, and the others are left to the engine.
TEST_F(PrintDeviceTest, PrivatePartOfTheJobDevmodeReachesThePlugIn)
{
    auto first = Open();
    ASSERT_TRUE(first);
    std::vector<BYTE> devmode(reinterpret_cast<const BYTE*>(first->Devmode()),
                              reinterpret_cast<const BYTE*>(first->Devmode()) + first->Devmode()->dmSize +
                                  first->Devmode()->dmDriverExtra);
    first.reset();
    // The recorder's part is the last 16 bytes: its header and the hook flags.
    DWORD hooks = HOOK_TEXTOUT | HOOK_FILLPATH;
    std::memcpy(devmode.data() + devmode.size() - 4, &hooks, 4);

    PrintDeviceOptions options;
    options.devmode = reinterpret_cast<const DEVMODEW*>(devmode.data());
    options.devmodeSize = static_cast<DWORD>(devmode.size());
    auto device = Open(options);
    ASSERT_TRUE(device);
    EXPECT_EQ(device->HookFlags(), hooks);
    EXPECT_NE(device->Hook(INDEX_DrvTextOut), nullptr);
    EXPECT_NE(device->Hook(INDEX_DrvFillPath), nullptr);
    EXPECT_EQ(device->Hook(INDEX_DrvStrokePath), nullptr);    // in the table, not hooked
    EXPECT_EQ(device->Hook(INDEX_DrvGradientFill), nullptr);  // neither
    EXPECT_NE(device->Hook(INDEX_DrvStartDoc), nullptr);      // document calls need no flag
    PrintPages(*device, 0);
    device.reset();
    EXPECT_EQ(Output().substr(0, Output().find('\n')),
              "calls PublishDriverInterface(IPrintOemDriverUni) GetInfo(1) GetInfo(3) GetInfo(5) "
              "PublishDriverInterface(IPrintCoreHelperUni) DevMode(1) DevMode(2) DevMode(3) DevMode(4) EnableDriver "
              "GetPDEVAdjustment(16 5100x6600) GetPDEVAdjustment(8 4900x6400) EnablePDEV");
}

// A raw TCP port receives the lines in order as the plug-in writes them; the tap sees the same bytes.
TEST_F(PrintDeviceTest, JobReachesARawTcpPort)
{
    Listener listener;
    AddPrinter(u"Network", "127.0.0.1:" + std::to_string(listener.Port()));
    std::string tapped;
    PrintDeviceOptions options;
    options.printer = u"Network";
    options.spoolTap = [&](const BYTE* data, DWORD size) {
        tapped.append(reinterpret_cast<const char*>(data), size);
    };
    auto device = Open(options);
    ASSERT_TRUE(device);
    PrintPages(*device, 1);
    device.reset();
    EXPECT_EQ(listener.Received(), tapped);
    EXPECT_NE(tapped.find("\nDrvStartPage\nDrvSendPage\nDrvEndDoc flags=0\n"), std::string::npos);
}

// An aborted document, and one left open when the device context ends, reach DrvEndDoc with ED_ABORTDOC and
// leave no job output at the port.
TEST_F(PrintDeviceTest, AbortedDocumentsLeaveNoOutput)
{
    std::string error;
    for (bool explicitAbort : {true, false}) {
        SCOPED_TRACE(explicitAbort ? "EndDoc(abort)" : "device closed with the document open");
        std::string tapped;
        PrintDeviceOptions options;
        options.spoolTap = [&](const BYTE* data, DWORD size) {
            tapped.append(reinterpret_cast<const char*>(data), size);
        };
        auto device = Open(options);
        ASSERT_TRUE(device);
        ASSERT_TRUE(device->StartDoc(u"Gone", &error)) << error;
        ASSERT_TRUE(device->StartPage(&error)) << error;
        if (explicitAbort) {
            EXPECT_TRUE(device->EndDoc(/*abort=*/true, &error)) << error;
        }
        device.reset();
        EXPECT_NE(tapped.find("DrvEndDoc flags=1\n"), std::string::npos) << tapped;
        EXPECT_FALSE(std::filesystem::exists(qvp::MapPath(u"C:\\out.prn")));
    }
}

// A bare surface has no printer and no job: the plug-in's lines go to the tap alone, and its page is the size
// asked for.
TEST_F(PrintDeviceTest, BareSurfaceWritesToTheTapOnly)
{
    std::string tapped;
    PrintDeviceOptions options;
    options.printer = u"";
    options.plugIn = u"qvddirec.dll";
    options.surfaceSize = {850, 1100};
    options.dpi = 100;
    options.spoolTap = [&](const BYTE* data, DWORD size) {
        tapped.append(reinterpret_cast<const char*>(data), size);
    };
    std::string error;
    auto device = PrintDevice::Open(options, &error);
    ASSERT_TRUE(device) << error;
    EXPECT_EQ(device->JobId(), 0u);
    EXPECT_EQ(device->PageSize().cx, 850);
    PrintPages(*device, 1);
    // No core publishes a helper for a bare surface.
    EXPECT_EQ(tapped.find("IPrintCoreHelperUni"), std::string::npos);
    EXPECT_NE(tapped.find("DrvStartDoc doc=\"Report \\\"Q3\\\"\" job=0 surface=850x1100\n"), std::string::npos);
}

// What cannot be loaded or used is refused with a sentence naming the step, and nothing stays loaded.
TEST_F(PrintDeviceTest, UnusablePrintersAndPlugInsAreRefused)
{
    std::string folder = qvp::MapPath(qvp::DriverFolder());
    std::ofstream(folder + "/bundle.dll") << R"({"format": "qvresources/1", "strings": {"1": "x"}})";
    struct Case {
        const char16_t* printer;
        const char16_t* plugIn;
        SIZE size;
        LONG dpi;
        const char* message;
    };
    const Case cases[] = {
        {u"Nobody", u"", {0, 0}, 0, "no printer \"Nobody\""},
        {kPrinter, u"missing.dll", {0, 0}, 0, "the rendering plug-in missing.dll cannot be loaded: it was not found"},
        {kPrinter, u"bundle.dll", {0, 0}, 0, "the rendering plug-in bundle.dll has no DllGetClassObject"},
        {u"", u"qvddirec.dll", {0, 100}, 100, "a bare surface needs a size and a resolution above zero"},
        {u"", u"qvddirec.dll", {100000, 100000}, 600, "the bare surface has a paper of 100000 x 100000 pixels"},
        {u"",
         u"qvddirec.dll",
         {20000, 20000},
         600,
         "the bare surface has a page of 20000 x 20000 pixels at 600 x 600 dpi, more than the 134217728 pixels"},
        {u"", u"", {100, 100}, 100, "a bare surface needs a rendering plug-in module"},
    };
    size_t modulesBefore = qvp::OpenHandleCount(qvp::HandleKind::Module);
    for (const Case& c : cases) {
        PrintDeviceOptions options;
        options.printer = c.printer;
        options.plugIn = c.plugIn;
        options.surfaceSize = c.size;
        options.dpi = c.dpi;
        std::string error;
        EXPECT_EQ(PrintDevice::Open(options, &error), nullptr) << c.message;
        EXPECT_EQ(error.substr(0, std::strlen(c.message)), c.message);
        EXPECT_EQ(qvp::OpenHandleCount(qvp::HandleKind::Module), modulesBefore) << c.message;
    }
}

// The surface is the printable area, each axis at its own resolution, at the printable offset on the paper.
// Letter is 10200 x 13200 master units: 5100 x 3300 pixels at 600 x 300 dpi; the area 9600 x 12600 at
// (120, 240) is 4800 x 3150 pixels at (60, 60). Landscape turns the page a quarter counter-clockwise: the paper
// is 3300 x 5100 at 300 x 600 dpi, the surface 3150 x 4800, and its top left corner lies at the portrait
// paper's lower margin across (3300 - 60 - 3150 = 90) and its left margin down (60).
TEST_F(PrintDeviceTest, SurfaceIsThePrintableAreaAtEachAxissResolution)
{
    AddUnevenPrinter(u"Uneven", 600, 300);
    struct Case {
        SHORT orientation;
        SIZE paper, surface, dpi;
        POINT offset;
    };
    const Case cases[] = {
        {DMORIENT_PORTRAIT, {5100, 3300}, {4800, 3150}, {600, 300}, {60, 60}},
        {DMORIENT_LANDSCAPE, {3300, 5100}, {3150, 4800}, {300, 600}, {90, 60}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.orientation);
        auto devmode = EditedDevmode(u"Uneven", [&](DEVMODEW* dm, qvrec::RecorderDevmode*) {
            dm->dmFields |= DM_ORIENTATION;
            dm->dmOrientation = c.orientation;
        });
        std::string error;
        auto device = OpenWith(u"Uneven", devmode, &error);
        ASSERT_TRUE(device) << error;
        EXPECT_EQ(device->PaperSize().cx, c.paper.cx);
        EXPECT_EQ(device->PaperSize().cy, c.paper.cy);
        EXPECT_EQ(device->PageSize().cx, c.surface.cx);
        EXPECT_EQ(device->PageSize().cy, c.surface.cy);
        EXPECT_EQ(device->Resolution().cx, c.dpi.cx);
        EXPECT_EQ(device->Resolution().cy, c.dpi.cy);
        EXPECT_EQ(device->PrintableOffset().x, c.offset.x);
        EXPECT_EQ(device->PrintableOffset().y, c.offset.y);
        EXPECT_EQ(device->Surface()->sizlBitmap.cx, c.surface.cx);
    }
}

// What the plug-in leaves in GDIINFO is outside input: a page model the engine cannot draw on fails the enable
// with a sentence, and nothing stays loaded.
TEST_F(PrintDeviceTest, UnusableGdiInfoFailsTheEnable)
{
    struct Case {
        DWORD edits;
        LONG offset[2], surface[2], dpi[2];
        const char* message;
    };
    const Case cases[] = {
        {qvrec::kEditOffset, {-1, 100}, {}, {}, "a printable area of 4900 x 6400 pixels at (-1, 100)"},
        {qvrec::kEditOffset, {300, 100}, {}, {}, "does not lie within its paper of 5100 x 6600 pixels"},
        {qvrec::kEditSurface, {}, {5100, 6400}, {}, "a printable area of 5100 x 6400 pixels at (100, 100)"},
        {qvrec::kEditSurface, {}, {0, 6400}, {}, "a printable area of 0 x 6400"},
        {qvrec::kEditDpi, {}, {}, {0, 600}, "a resolution of 0 x 600 dpi"},
        {qvrec::kEditDpi, {}, {}, {600, 1000000}, "a resolution of 600 x 1000000 dpi"},
    };
    size_t modulesBefore = qvp::OpenHandleCount(qvp::HandleKind::Module);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        auto devmode = EditedDevmode(kPrinter, [&](DEVMODEW*, qvrec::RecorderDevmode* part) {
            part->edits = c.edits;
            std::memcpy(part->offset, c.offset, sizeof part->offset);
            std::memcpy(part->surface, c.surface, sizeof part->surface);
            std::memcpy(part->dpi, c.dpi, sizeof part->dpi);
        });
        std::string error;
        EXPECT_EQ(OpenWith(kPrinter, devmode, &error), nullptr);
        EXPECT_EQ(error.rfind("the rendering plug-in's GDIINFO gives ", 0), 0u) << error;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        EXPECT_EQ(qvp::OpenHandleCount(qvp::HandleKind::Module), modulesBefore);
    }
}

// Before EnablePDEV the core asks GetPDEVAdjustment about the paper (type 16), then the printable area (type 8),
// each with the sizes from the GPD (the recorder notes the pair the type is about); changed sizes reach GDIINFO
// and so the surface. A printable area that no longer fits at its offset moves in to end at the paper's edge.
TEST_F(PrintDeviceTest, PdevAdjustmentChangesThePageBeforeEnablePdev)
{
    struct Case {
        const char* name;
        DWORD edits;
        LONG paper[2], printable[2];
        HRESULT result;
        SIZE paperSize, surface;
        POINT offset;
        const char* error;  // a failed enable, else null
    };
    const Case cases[] = {
        {"unchanged", 0, {}, {}, S_OK, {5100, 6600}, {4900, 6400}, {100, 100}, nullptr},
        {"both changed",
         qvrec::kEditPaperAdjust | qvrec::kEditPrintableAdjust,
         {5000, 6500},
         {4800, 6300},
         S_OK,
         {5000, 6500},
         {4800, 6300},
         {100, 100},
         nullptr},
        {"printable area grown to the paper's lower edge",
         qvrec::kEditPrintableAdjust,
         {},
         {5000, 6600},
         S_OK,
         {5100, 6600},
         {5000, 6600},
         {100, 0},
         nullptr},
        {"E_NOTIMPL", qvrec::kAdjustResult, {}, {}, E_NOTIMPL, {5100, 6600}, {4900, 6400}, {100, 100}, nullptr},
        {"failure",
         qvrec::kAdjustResult,
         {},
         {},
         E_FAIL,
         {},
         {},
         {},
         "the rendering plug-in's GetPDEVAdjustment "
         "(type 16) failed"},
        {"printable area beyond the paper",
         qvrec::kEditPrintableAdjust,
         {},
         {6000, 6400},
         S_OK,
         {},
         {},
         {},
         "the rendering plug-in's GetPDEVAdjustment gives a printable area of 6000 x 6400 pixels"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto devmode = EditedDevmode(kPrinter, [&](DEVMODEW*, qvrec::RecorderDevmode* part) {
            part->edits = c.edits;
            std::memcpy(part->adjustPaper, c.paper, sizeof c.paper);
            std::memcpy(part->adjustPrintable, c.printable, sizeof c.printable);
            part->adjustResult = c.result;
        });
        std::string error;
        auto device = OpenWith(kPrinter, devmode, &error);
        if (c.error) {
            EXPECT_EQ(device, nullptr);
            EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
            continue;
        }
        ASSERT_TRUE(device) << error;
        EXPECT_EQ(device->PaperSize().cx, c.paperSize.cx);
        EXPECT_EQ(device->PaperSize().cy, c.paperSize.cy);
        EXPECT_EQ(device->PageSize().cx, c.surface.cx);
        EXPECT_EQ(device->PageSize().cy, c.surface.cy);
        EXPECT_EQ(device->PrintableOffset().x, c.offset.x);
        EXPECT_EQ(device->PrintableOffset().y, c.offset.y);
        PrintPages(*device, 0);
        device.reset();
        std::string calls = Output().substr(0, Output().find('\n'));
        // The paper question carries the GPD's paper; the printable one the paper as adjusted before it.
        EXPECT_NE(calls.find(" EnableDriver GetPDEVAdjustment(16 5100x6600) GetPDEVAdjustment(8 4900x6400) "
                             "EnablePDEV"),
                  std::string::npos)
            << calls;
    }
}

// A reset between two pages: a new PDEV over the new DEVMODE (landscape here), ResetPDEV, then the old PDEV
// disabled, all in the document's one spooler job; the second page is drawn on the new PDEV's surface.
TEST_F(PrintDeviceTest, ResetBetweenPagesKeepsTheJob)
{
    auto device = Open();
    ASSERT_TRUE(device);
    auto landscape = EditedDevmode(kPrinter, [](DEVMODEW* dm, qvrec::RecorderDevmode*) {
        dm->dmFields |= DM_ORIENTATION;
        dm->dmOrientation = DMORIENT_LANDSCAPE;
    });
    std::string error;
    ASSERT_TRUE(device->StartDoc(u"Two", &error)) << error;
    DWORD job = device->JobId();
    ASSERT_TRUE(device->StartPage(&error)) << error;
    EXPECT_FALSE(device->Reset(reinterpret_cast<const DEVMODEW*>(landscape.data()),
                               static_cast<DWORD>(landscape.size()), &error));
    EXPECT_EQ(error, "a page is open: a device context is reset between pages");
    ASSERT_TRUE(device->SendPage(&error)) << error;
    ASSERT_TRUE(device->Reset(reinterpret_cast<const DEVMODEW*>(landscape.data()),
                              static_cast<DWORD>(landscape.size()), &error))
        << error;
    EXPECT_EQ(device->PageSize().cx, 6400);
    EXPECT_EQ(device->PageSize().cy, 4900);
    EXPECT_EQ(device->Surface()->sizlBitmap.cx, 6400);
    EXPECT_EQ(device->Devmode()->dmOrientation, DMORIENT_LANDSCAPE);
    EXPECT_EQ(device->JobId(), job);
    ASSERT_TRUE(device->StartPage(&error)) << error;
    ASSERT_TRUE(device->SendPage(&error)) << error;
    ASSERT_TRUE(device->EndDoc(/*abort=*/false, &error)) << error;
    device.reset();
    std::string out = Output();
    size_t between = out.find("DrvSendPage\n");
    ASSERT_NE(between, std::string::npos) << out;
    size_t enable = out.find("EnablePDEV\n", between), reset = out.find("ResetPDEV\n", between),
           disable = out.find("DisablePDEV\n", between), second = out.find("DrvStartPage\n", between);
    EXPECT_LT(enable, reset) << out;
    EXPECT_LT(reset, disable) << out;
    EXPECT_LT(disable, second) << out;
    EXPECT_NE(out.find("GetPDEVAdjustment(16 6600x5100)\n", between), std::string::npos) << out;
    EXPECT_NE(out.find("DrvSendPage\nDrvEndDoc flags=0\n", second), std::string::npos) << out;
    EXPECT_EQ(out.find("DrvStartDoc", out.find("DrvStartDoc") + 1), std::string::npos) << out;  // one job
}

// A new PDEV that cannot be enabled, or whose ResetPDEV fails, leaves the old one in place: the reset fails,
// the page and DEVMODE stay, and the document goes on to its end.
TEST_F(PrintDeviceTest, FailedResetKeepsTheOldPdev)
{
    struct Case {
        DWORD edits;
        const char* error;
    };
    const Case cases[] = {
        {qvrec::kFailEnablePdev, "the rendering plug-in's EnablePDEV failed"},
        {qvrec::kFailResetPdev, "the rendering plug-in's ResetPDEV failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        auto device = Open();
        ASSERT_TRUE(device);
        auto next = EditedDevmode(kPrinter, [&](DEVMODEW* dm, qvrec::RecorderDevmode* part) {
            dm->dmFields |= DM_ORIENTATION;
            dm->dmOrientation = DMORIENT_LANDSCAPE;
            part->edits = c.edits;
        });
        std::string error;
        ASSERT_TRUE(device->StartDoc(u"Kept", &error)) << error;
        EXPECT_FALSE(
            device->Reset(reinterpret_cast<const DEVMODEW*>(next.data()), static_cast<DWORD>(next.size()), &error));
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
        EXPECT_EQ(device->PageSize().cx, 4900);
        EXPECT_EQ(device->Devmode()->dmOrientation, DMORIENT_PORTRAIT);
        ASSERT_TRUE(device->StartPage(&error)) << error;
        ASSERT_TRUE(device->SendPage(&error)) << error;
        ASSERT_TRUE(device->EndDoc(/*abort=*/false, &error)) << error;
        device.reset();
        EXPECT_NE(Output().find("DrvStartPage\nDrvSendPage\nDrvEndDoc flags=0\n"), std::string::npos) << Output();
    }
}

// ExtEscape reaches DrvEscape with the escape and the true sizes of both buffers, outside a job and in one; the
// recorder echoes its input into the output as far as the output buffer goes, and never beyond. A plug-in
// without DrvEscape answers 0.
TEST_F(PrintDeviceTest, EscapesReachDrvEscapeWithTheirSizes)
{
    std::string tapped;
    PrintDeviceOptions options;
    options.printer = u"";
    options.plugIn = u"qvddirec.dll";
    options.surfaceSize = {100, 100};
    options.dpi = 72;
    options.spoolTap = [&](const BYTE* data, DWORD size) {
        tapped.append(reinterpret_cast<const char*>(data), size);
    };
    std::string error;
    auto device = PrintDevice::Open(options, &error);
    ASSERT_TRUE(device) << error;
    char out[8] = "-------";
    EXPECT_EQ(device->Escape(4660, 5, "hello", 3, out), 3u);
    EXPECT_EQ(std::string(out), "hel----");
    EXPECT_NE(tapped.find("DrvEscape esc=4660 in=5 out=3\n"), std::string::npos) << tapped;
    EXPECT_EQ(device->Escape(7, 5, "hello", 8, nullptr), 0u);  // no output buffer: its size is 0
    EXPECT_NE(tapped.find("DrvEscape esc=7 in=5 out=0\n"), std::string::npos) << tapped;
    ASSERT_TRUE(device->StartDoc(u"Escapes", &error)) << error;
    EXPECT_EQ(device->Escape(4661, 2, "ok", 8, out), 2u);
    EXPECT_NE(tapped.find("DrvEscape esc=4661 in=2 out=8\n"), std::string::npos) << tapped;
    ASSERT_TRUE(device->EndDoc(false, &error)) << error;

    // The recorder's part can leave DrvEscape out of its table.
    std::vector<BYTE> devmode(reinterpret_cast<const BYTE*>(device->Devmode()),
                              reinterpret_cast<const BYTE*>(device->Devmode()) + device->Devmode()->dmSize +
                                  device->Devmode()->dmDriverExtra);
    device.reset();
    reinterpret_cast<qvrec::RecorderDevmode*>(devmode.data() + devmode.size() - sizeof(qvrec::RecorderDevmode))
        ->edits = qvrec::kNoEscapeHook;
    options.devmode = reinterpret_cast<const DEVMODEW*>(devmode.data());
    options.devmodeSize = static_cast<DWORD>(devmode.size());
    tapped.clear();
    device = PrintDevice::Open(options, &error);
    ASSERT_TRUE(device) << error;
    EXPECT_EQ(device->Hook(INDEX_DrvEscape), nullptr);
    EXPECT_EQ(device->Escape(4660, 5, "hello", 8, out), 0u);
    EXPECT_EQ(tapped.find("DrvEscape"), std::string::npos) << tapped;
}

// A printer's job goes to the output file instead of its port, replacing what was there; a file that cannot be
// made fails the document before the plug-in's DrvStartDoc.
TEST_F(PrintDeviceTest, OutputFileTakesThePortsPlace)
{
    std::string file = qvp::MapPath(u"C:\\job.out");
    std::ofstream(file) << "what was there before";
    PrintDeviceOptions options;
    options.outputFile = u"C:\\job.out";
    auto device = Open(options);
    ASSERT_TRUE(device);
    PrintPages(*device, 1);
    device.reset();
    std::string out = ReadFile(file);
    EXPECT_EQ(out.rfind("calls ", 0), 0u) << out;
    EXPECT_NE(out.find("DrvStartPage\nDrvSendPage\nDrvEndDoc flags=0\n"), std::string::npos) << out;
    EXPECT_FALSE(std::filesystem::exists(qvp::MapPath(u"C:\\out.prn")));

    std::string tapped;
    options.outputFile = u"C:\\no\\such\\folder\\job.out";
    options.spoolTap = [&](const BYTE* data, DWORD size) {
        tapped.append(reinterpret_cast<const char*>(data), size);
    };
    device = Open(options);
    ASSERT_TRUE(device);
    std::string error;
    EXPECT_FALSE(device->StartDoc(u"Nowhere", &error));
    EXPECT_EQ(error.rfind("the printer's spooler job cannot start", 0), 0u) << error;
    EXPECT_EQ(tapped.find("DrvStartDoc"), std::string::npos) << tapped;
}

// With the printer's jobs redirected, the print's own job is job 1 and goes to OUT; the further jobs the process
// starts for the printer (as a plug-in does with OpenPrinterW and StartDocPrinterW) go to OUT.2, OUT.3, until the
// redirection ends and they go to the port again.
TEST_F(PrintDeviceTest, FurtherJobsGoToNumberedFiles)
{
    auto further = [](const std::string& text) {
        HANDLE h = nullptr;
        ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(kPrinter), &h, nullptr));
        DOC_INFO_1W doc{const_cast<LPWSTR>(u"further"), nullptr, const_cast<LPWSTR>(u"RAW")};
        ASSERT_NE(StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&doc)), 0u);
        DWORD written = 0;
        EXPECT_TRUE(WritePrinter(h, const_cast<char*>(text.data()), static_cast<DWORD>(text.size()), &written));
        EXPECT_TRUE(EndDocPrinter(h));
        ClosePrinter(h);
    };
    qvp::RedirectJobs(u"RECORDER", u"C:\\job.out");  // printer names compare without regard to case
    PrintDeviceOptions options;
    options.outputFile = u"C:\\job.out";
    auto device = Open(options);
    ASSERT_TRUE(device);
    PrintPages(*device, 1);
    device.reset();
    further("second job");
    further("third job");
    qvp::EndJobRedirection(kPrinter);
    further("to the port");

    EXPECT_EQ(ReadFile(qvp::MapPath(u"C:\\job.out")).rfind("calls ", 0), 0u);
    EXPECT_EQ(ReadFile(qvp::MapPath(u"C:\\job.out.2")), "second job");
    EXPECT_EQ(ReadFile(qvp::MapPath(u"C:\\job.out.3")), "third job");
    EXPECT_EQ(Output(), "to the port");
    EXPECT_FALSE(std::filesystem::exists(qvp::MapPath(u"C:\\job.out.4")));
}

}  // namespace
}  // namespace qvtest
