// Screen device contexts: how each is made and ended, and what GetDeviceCaps tells of the screen that the
// platform settings describe.
#include <filesystem>
#include <fstream>

#include "qvplatform/Platform.h"
#include "qvplatform/Spooler.h"
#include "support/GpdPrinter.h"
#include "support/TempRoot.h"
#include "windows.h"

namespace {

using DeviceContexts = qvtest::RootedTest;

TEST_F(DeviceContexts, ScreenContextsEndOnlyTheWayTheyWereMade)
{
    const size_t before = qvp::OpenHandleCount(qvp::HandleKind::DeviceContext);
    HDC got = GetDC(nullptr);
    HDC made = CreateDCW(u"display", nullptr, nullptr, nullptr);
    HDC named = CreateDCW(u"DISPLAY", u"\\\\.\\DISPLAY1", nullptr, nullptr);
    ASSERT_NE(got, nullptr);
    ASSERT_NE(made, nullptr);
    ASSERT_NE(named, nullptr);
    EXPECT_NE(got, made);
    EXPECT_EQ(qvp::OpenHandleCount(qvp::HandleKind::DeviceContext), before + 3);

    // A context from GetDC is released, one from CreateDCW deleted; the other way round changes nothing.
    SetLastError(0);
    EXPECT_FALSE(DeleteDC(got));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(ReleaseDC(nullptr, made), 0);
    EXPECT_EQ(GetDeviceCaps(got, LOGPIXELSX), 96);
    EXPECT_EQ(GetDeviceCaps(made, LOGPIXELSX), 96);

    EXPECT_EQ(ReleaseDC(nullptr, got), 1);
    EXPECT_TRUE(DeleteDC(made));
    EXPECT_TRUE(DeleteDC(named));
    EXPECT_EQ(qvp::OpenHandleCount(qvp::HandleKind::DeviceContext), before);
    // Ended contexts are not live any more: a second end fails and they tell nothing.
    EXPECT_EQ(ReleaseDC(nullptr, got), 0);
    EXPECT_FALSE(DeleteDC(made));
    EXPECT_EQ(GetDeviceCaps(got, LOGPIXELSX), 0);
    EXPECT_EQ(GetDeviceCaps(nullptr, LOGPIXELSX), 0);
}

TEST_F(DeviceContexts, ContextsOfOtherDevicesAreRefused)
{
    struct Case {
        const char* what;
        const char16_t* driver;
        const char16_t* device;
        DWORD error;
    } cases[] = {
        {"printer driver", u"QV Sample", nullptr, ERROR_NOT_SUPPORTED},
        {"no driver", nullptr, nullptr, ERROR_INVALID_PARAMETER},
        {"second display", u"DISPLAY", u"\\\\.\\DISPLAY2", ERROR_INVALID_PARAMETER},
        {"spooler without a printer", u"WINSPOOL", nullptr, ERROR_INVALID_PARAMETER},
        {"spooler with an empty name", u"WINSPOOL", u"", ERROR_INVALID_PARAMETER},
        {"no such printer", u"WINSPOOL", u"No Such Printer", ERROR_INVALID_PRINTER_NAME},
    };
    for (const Case& c : cases) {
        SetLastError(0);
        EXPECT_EQ(CreateDCW(c.driver, c.device, nullptr, nullptr), nullptr) << c.what;
        EXPECT_EQ(GetLastError(), c.error) << c.what;
    }
    // A handle that is no window has no context.
    SetLastError(0);
    EXPECT_EQ(GetDC(reinterpret_cast<HWND>(0x1234)), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
    HDC screen = GetDC(nullptr);
    EXPECT_EQ(ReleaseDC(reinterpret_cast<HWND>(0x1234), screen), 0) << "released for another window";
    EXPECT_EQ(ReleaseDC(nullptr, screen), 1);
}

TEST_F(DeviceContexts, CapsFollowTheScreenSettings)
{
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, const char*>> settings;
        int dpiX, dpiY, width, height, bits, widthMm, heightMm;
    } cases[] = {
        // 1920 px at 96 per inch: 20 in, 508 mm; 1080 px: 11.25 in, 285.75 mm.
        {"defaults", {}, 96, 96, 1920, 1080, 32, 508, 286},
        // 1600 px at 120 per inch: 13.33 in, 338.67 mm; 900 px: 7.5 in, 190.5 mm.
        {"120 per inch",
         {{"screen.dpi", "120"}, {"screen.width", "1600"}, {"screen.height", "900"}},
         120,
         120,
         1600,
         900,
         32,
         339,
         191},
        {"144 per inch, 16 bits", {{"screen.dpi", "144"}, {"screen.bits", "16"}}, 144, 144, 1920, 1080, 16, 339, 191},
        {"one axis of its own", {{"screen.dpi", "120"}, {"screen.dpi.y", "144"}}, 120, 144, 1920, 1080, 32, 406, 191},
        // Settings outside their ranges give the defaults.
        {"out of range",
         {{"screen.dpi", "0"}, {"screen.width", "-5"}, {"screen.height", "70000"}, {"screen.bits", "12"}},
         96,
         96,
         1920,
         1080,
         32,
         508,
         286},
        {"not numbers", {{"screen.dpi", "120dpi"}, {"screen.bits", ""}}, 96, 96, 1920, 1080, 32, 508, 286},
    };
    for (const Case& c : cases) {
        for (const char* name :
             {"screen.dpi", "screen.dpi.x", "screen.dpi.y", "screen.width", "screen.height", "screen.bits"})
            qvp::DeleteSetting(name);
        for (const auto& [name, value] : c.settings) qvp::SetSetting(name, value);
        HDC dc = CreateDCW(u"DISPLAY", nullptr, nullptr, nullptr);
        ASSERT_NE(dc, nullptr) << c.what;
        EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), c.dpiX) << c.what;
        EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), c.dpiY) << c.what;
        EXPECT_EQ(GetDeviceCaps(dc, HORZRES), c.width) << c.what;
        EXPECT_EQ(GetDeviceCaps(dc, VERTRES), c.height) << c.what;
        EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), c.bits) << c.what;
        EXPECT_EQ(GetDeviceCaps(dc, HORZSIZE), c.widthMm) << c.what;
        EXPECT_EQ(GetDeviceCaps(dc, VERTSIZE), c.heightMm) << c.what;
        EXPECT_EQ(GetDeviceCaps(dc, PLANES), 1) << c.what;
        EXPECT_EQ(GetDeviceCaps(dc, TECHNOLOGY), DT_RASDISPLAY) << c.what;
        EXPECT_EQ(GetDeviceCaps(dc, 1234), 0) << c.what;
        EXPECT_TRUE(DeleteDC(dc)) << c.what;
    }
}

TEST_F(DeviceContexts, AContextKeepsTheScreenItWasMadeFor)
{
    qvp::SetSetting("screen.dpi", "120");
    HDC dc = GetDC(nullptr);
    qvp::SetSetting("screen.dpi", "144");
    HDC later = GetDC(nullptr);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), 120);
    EXPECT_EQ(GetDeviceCaps(later, LOGPIXELSY), 144);
    ReleaseDC(nullptr, dc);
    ReleaseDC(nullptr, later);
}

}  // namespace

// Information contexts: the display's, or a printer's by its name; each ends with DeleteDC, and keeps the
// graphics mode it was given.
TEST_F(DeviceContexts, InformationContextsOfTheDisplayAndOfPrinters)
{
    struct Case {
        const char* what;
        const char16_t* driver;
        const char16_t* device;
        DWORD error;
    } cases[] = {
        {"no device", nullptr, nullptr, ERROR_INVALID_PARAMETER},
        {"empty device", u"WINSPOOL", u"", ERROR_INVALID_PARAMETER},
        {"no such printer", u"WINSPOOL", u"No Such Printer", ERROR_INVALID_PRINTER_NAME},
        {"second display", u"DISPLAY", u"\\\\.\\DISPLAY2", ERROR_INVALID_PARAMETER},
    };
    for (const Case& c : cases) {
        SetLastError(0);
        EXPECT_EQ(CreateICW(c.driver, c.device, nullptr, nullptr), nullptr) << c.what;
        EXPECT_EQ(GetLastError(), c.error) << c.what;
    }

    const size_t before = qvp::OpenHandleCount(qvp::HandleKind::DeviceContext);
    HDC ic = CreateICW(u"DISPLAY", nullptr, nullptr, nullptr);
    ASSERT_NE(ic, nullptr);
    EXPECT_EQ(GetDeviceCaps(ic, TECHNOLOGY), DT_RASDISPLAY);
    EXPECT_EQ(GetGraphicsMode(ic), GM_COMPATIBLE);
    EXPECT_EQ(SetGraphicsMode(ic, 3), 0);
    EXPECT_EQ(SetGraphicsMode(ic, GM_ADVANCED), GM_COMPATIBLE);
    EXPECT_EQ(GetGraphicsMode(ic), GM_ADVANCED);
    EXPECT_EQ(ReleaseDC(nullptr, ic), 0);  // made, not got: it is deleted
    EXPECT_TRUE(DeleteDC(ic));
    EXPECT_EQ(qvp::OpenHandleCount(qvp::HandleKind::DeviceContext), before);
    EXPECT_EQ(SetGraphicsMode(ic, GM_ADVANCED), 0);
    EXPECT_EQ(GetGraphicsMode(ic), 0);
}

namespace {

}  // namespace

// A printer's device context measures the page the DEVMODE selects, gives memory contexts at its resolution
// and cannot start a document.
TEST_F(DeviceContexts, APrinterContextMeasuresItsPage)
{
    ASSERT_TRUE(qvtest::InstallSampleGpdPrinter(u"GPD Printer", u"GPD Driver", "gpdprinter.dll"));
    const size_t before = qvp::OpenHandleCount(qvp::HandleKind::DeviceContext);
    HDC printer = CreateDCW(u"WINSPOOL", u"GPD Printer", nullptr, nullptr);
    ASSERT_NE(printer, nullptr) << GetLastError();
    EXPECT_EQ(GetDeviceCaps(printer, TECHNOLOGY), DT_RASPRINTER);
    // Letter at 600 dpi: 8.5 x 11 inches, the printable area 1/6 inch in from each edge.
    EXPECT_EQ(GetDeviceCaps(printer, LOGPIXELSX), 600);
    EXPECT_EQ(GetDeviceCaps(printer, LOGPIXELSY), 600);
    EXPECT_EQ(GetDeviceCaps(printer, PHYSICALWIDTH), 5100);
    EXPECT_EQ(GetDeviceCaps(printer, PHYSICALHEIGHT), 6600);
    EXPECT_EQ(GetDeviceCaps(printer, PHYSICALOFFSETX), 100);
    EXPECT_EQ(GetDeviceCaps(printer, PHYSICALOFFSETY), 100);
    EXPECT_EQ(GetDeviceCaps(printer, HORZRES), 4900);
    EXPECT_EQ(GetDeviceCaps(printer, VERTRES), 6400);

    HDC memory = CreateCompatibleDC(printer);
    ASSERT_NE(memory, nullptr) << GetLastError();
    EXPECT_EQ(GetDeviceCaps(memory, LOGPIXELSX), 600);
    EXPECT_EQ(GetDeviceCaps(memory, LOGPIXELSY), 600);
    HDC screenMemory = CreateCompatibleDC(nullptr);
    EXPECT_EQ(GetDeviceCaps(screenMemory, LOGPIXELSX), 96);

    DOCINFOW doc{int(sizeof(DOCINFOW)), u"Document", nullptr, nullptr, 0};
    SetLastError(0);
    // Its driver names no rendering plug-in that can be enabled.
    EXPECT_EQ(StartDocW(printer, &doc), SP_ERROR);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
    SetLastError(0);
    EXPECT_EQ(StartDocW(memory, &doc), SP_ERROR);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

    EXPECT_TRUE(DeleteDC(screenMemory));
    EXPECT_TRUE(DeleteDC(memory));
    EXPECT_TRUE(DeleteDC(printer));
    EXPECT_EQ(qvp::OpenHandleCount(qvp::HandleKind::DeviceContext), before);

    // A DEVMODE that selects A4: the page follows it. The description gives 9,921 x 14,031 master units of
    // 1/1200 inch: 4960.5 x 7015.5 device units at 600 dpi, each rounded up, as A4's 210 x 297 mm are 4961 x 7016.
    DEVMODEW devmode{};
    devmode.dmSize = sizeof devmode;
    devmode.dmFields = DM_PAPERSIZE;
    devmode.dmPaperSize = DMPAPER_A4;
    HDC a4 = CreateDCW(u"WINSPOOL", u"GPD Printer", nullptr, &devmode);
    ASSERT_NE(a4, nullptr) << GetLastError();
    EXPECT_EQ(GetDeviceCaps(a4, PHYSICALWIDTH), 4961);
    EXPECT_EQ(GetDeviceCaps(a4, PHYSICALHEIGHT), 7016);
    EXPECT_TRUE(DeleteDC(a4));
}
