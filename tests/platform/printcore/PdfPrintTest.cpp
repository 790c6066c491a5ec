#include "printpdf/PdfPrint.h"

#include <cmath>
#include <filesystem>

#include "qvplatform/Engine.h"
#include "support/RecorderPrinter.h"
#include "support/SamplePdf.h"
#include "support/TinyTrueType.h"

namespace qvtest {
namespace {

using qvp::PrintDevice;
using qvp::PrintDeviceOptions;

class PdfPrintTest : public RecorderPrinterTest {
protected:
    std::string WritePdf(const std::string& bytes, const std::string& name = "doc.pdf")
    {
        std::string path = root_.Path() + "/" + name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    // A document of one 100 x 100 pt page that draws its 8-bit RGB image of width x height under the matrix
    // `place` (the operands of cm).
    std::string RgbImagePdf(const std::string& place, int width, int height, const std::string& pixels)
    {
        const std::string content = "q " + place + " cm /Im1 Do Q\n";
        return WritePdf(PdfOf({
            "<< /Type /Catalog /Pages 2 0 R >>",
            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R "
            "/Resources << /XObject << /Im1 5 0 R >> >> >>",
            "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream",
            "<< /Type /XObject /Subtype /Image /Width " + std::to_string(width) + " /Height " +
                std::to_string(height) + " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Length " +
                std::to_string(pixels.size()) + " >>\nstream\n" + pixels + "\nendstream",
        }));
    }

    // A bare surface with the recording plug-in; hooks, when given, is what its private DEVMODE part hooks.
    std::unique_ptr<PrintDevice> Surface(SIZE size, LONG dpi, std::string* lines, const DWORD* hooks = nullptr,
                                         const std::function<void(DEVMODEW*)>& edit = nullptr)
    {
        PrintDeviceOptions options;
        options.plugIn = u"qvddirec.dll";
        options.surfaceSize = size;
        options.dpi = dpi;
        std::string error;
        std::vector<BYTE> devmode;
        if (hooks || edit) {
            auto probe = PrintDevice::Open(options, &error);
            EXPECT_TRUE(probe) << error;
            if (!probe) return nullptr;
            const DEVMODEW* dm = probe->Devmode();
            devmode.assign(reinterpret_cast<const BYTE*>(dm),
                           reinterpret_cast<const BYTE*>(dm) + dm->dmSize + dm->dmDriverExtra);
            if (hooks) std::memcpy(devmode.data() + devmode.size() - 4, hooks, 4);
            if (edit) edit(reinterpret_cast<DEVMODEW*>(devmode.data()));
            options.devmode = reinterpret_cast<const DEVMODEW*>(devmode.data());
            options.devmodeSize = static_cast<DWORD>(devmode.size());
        }
        options.spoolTap = [lines](const BYTE* data, DWORD size) {
            lines->append(reinterpret_cast<const char*>(data), size);
        };
        auto device = PrintDevice::Open(options, &error);
        EXPECT_TRUE(device) << error;
        return device;
    }

    // A printer's device with the recording plug-in hooking the given calls.
    std::unique_ptr<PrintDevice> PrinterDevice(const std::u16string& printer, DWORD hooks, std::string* lines)
    {
        PrintDeviceOptions options;
        options.printer = printer;
        options.spool = false;
        std::string error;
        auto probe = PrintDevice::Open(options, &error);
        EXPECT_TRUE(probe) << error;
        if (!probe) return nullptr;
        const DEVMODEW* dm = probe->Devmode();
        printerDevmode_.assign(reinterpret_cast<const BYTE*>(dm),
                               reinterpret_cast<const BYTE*>(dm) + dm->dmSize + dm->dmDriverExtra);
        probe.reset();
        std::memcpy(printerDevmode_.data() + printerDevmode_.size() - 4, &hooks, 4);
        options.devmode = reinterpret_cast<const DEVMODEW*>(printerDevmode_.data());
        options.devmodeSize = static_cast<DWORD>(printerDevmode_.size());
        options.spoolTap = [lines](const BYTE* data, DWORD size) {
            lines->append(reinterpret_cast<const char*>(data), size);
        };
        auto device = PrintDevice::Open(options, &error);
        EXPECT_TRUE(device) << error;
        return device;
    }

    // The device's page bitmap as RGB bytes, rows top down, taken when the first page is drawn.
    static std::vector<BYTE> Snapshot(PrintDevice& device)
    {
        std::vector<BYTE> rgb;
        SURFOBJ* pso = device.PageBitmap();
        if (!pso) return rgb;
        SIZE size = device.PageSize();
        rgb.reserve(size_t(size.cx) * size.cy * 3);
        for (LONG y = 0; y < size.cy; ++y)
            for (LONG x = 0; x < size.cx; ++x) {
                ULONG pixel = qvp::gdi::PixelRgb(pso, x, y);
                rgb.push_back(static_cast<BYTE>(pixel >> 16));
                rgb.push_back(static_cast<BYTE>(pixel >> 8));
                rgb.push_back(static_cast<BYTE>(pixel));
            }
        return rgb;
    }

    // The peak signal-to-noise ratio of a drawn surface against the part of a reference paper at (x, y).
    static double Psnr(const std::vector<BYTE>& drawn, SIZE surface, const std::vector<BYTE>& paper, LONG paperWidth,
                       LONG x, LONG y)
    {
        double squared = 0;
        for (LONG row = 0; row < surface.cy; ++row)
            for (LONG i = 0; i < surface.cx * 3; ++i) {
                double a = drawn[(size_t(row) * surface.cx) * 3 + i];
                double b = paper[(size_t(row + y) * paperWidth + x) * 3 + i];
                squared += (a - b) * (a - b);
            }
        double mse = squared / drawn.size();
        return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
    }

    std::vector<BYTE> printerDevmode_;

    static std::vector<std::string> Lines(const std::string& text, const std::string& prefix)
    {
        std::vector<std::string> out;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);)
            if (line.rfind(prefix, 0) == 0) out.push_back(line);
        return out;
    }
};

// The sample page at 144 dpi, recorded call by call. The golden file was checked by hand against the page's
// content: 2 pixels a point, y turned down from the page's 150 pt height (the red rectangle 20 20 60 40 re
// becomes (40,180)-(160,260)), the triangle filled and stroked in one call, the image clipped to
// (220,40)-(340,120) and stretched from 16 x 12 to (200,20)-(360,140).
TEST_F(PdfPrintTest, SamplePageMakesTheRecordedCalls)
{
    std::string lines;
    auto device = Surface({400, 300}, 144, &lines);
    ASSERT_TRUE(device);
    std::string error;
    ASSERT_TRUE(qvp::pdf::PrintFile(*device, WritePdf(SamplePdf()), u"sample.pdf", {}, &error)) << error;
    device.reset();
    std::string golden = ReadFile(SourceDir() + "/tests/platform/printcore/sample-ddi.txt");
    EXPECT_EQ(lines, golden);
}

// A plug-in that hooks nothing gets its page drawn by the engine's fallbacks; that page is compared with
// MuPDF's own rendering at the same resolution. The fallbacks do not smooth edges as MuPDF does, so the pages
// differ along every edge and in the glyphs' grey levels; 20 dB PSNR separates that from a page drawn in the
// wrong place or colour (a page shifted by 4 pixels scores below 14 dB).
TEST_F(PdfPrintTest, FallbackRenderingMatchesMuPdf)
{
    std::string lines;
    DWORD none = 0;
    auto device = Surface({400, 300}, 144, &lines, &none);
    ASSERT_TRUE(device);
    std::vector<BYTE> drawn;
    qvp::pdf::PrintOptions options;
    options.pageDrawn = [&](int) {
        SURFOBJ* pso = device->PageBitmap();
        ASSERT_NE(pso, nullptr);
        for (LONG y = 0; y < 300; ++y)
            for (LONG x = 0; x < 400; ++x) {
                ULONG rgb = qvp::gdi::PixelRgb(pso, x, y);
                drawn.push_back(static_cast<BYTE>(rgb >> 16));
                drawn.push_back(static_cast<BYTE>(rgb >> 8));
                drawn.push_back(static_cast<BYTE>(rgb));
            }
    };
    std::string pdf = WritePdf(SamplePdf()), error;
    ASSERT_TRUE(qvp::pdf::PrintFile(*device, pdf, u"sample.pdf", options, &error)) << error;
    EXPECT_TRUE(Lines(lines, "DrvFillPath").empty()) << lines;  // nothing went to the plug-in's drawing hooks
    std::vector<BYTE> reference;
    ASSERT_TRUE(qvp::pdf::RenderReference(pdf, 1, {144, 144}, {400, 300}, &reference, &error)) << error;
    ASSERT_EQ(drawn.size(), reference.size());
    double squared = 0;
    for (size_t i = 0; i < drawn.size(); ++i) squared += std::pow(double(drawn[i]) - reference[i], 2);
    double mse = squared / drawn.size();
    double psnr = mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
    EXPECT_GT(psnr, 20.0);
    // The red rectangle's middle is red in both.
    size_t at = (size_t(220) * 400 + 100) * 3;
    EXPECT_GT(drawn[at], 200);
    EXPECT_LT(drawn[at + 1], 60);
}

// The calls a plug-in does not hook go to the engine: with only DrvTextOut hooked, the rectangle is drawn on
// the page bitmap and only the text reaches the plug-in.
TEST_F(PdfPrintTest, UnhookedCallsGoToTheEngine)
{
    std::string lines;
    DWORD textOnly = HOOK_TEXTOUT;
    auto device = Surface({400, 300}, 144, &lines, &textOnly);
    ASSERT_TRUE(device);
    ULONG middle = 0;
    qvp::pdf::PrintOptions options;
    options.pageDrawn = [&](int) { middle = qvp::gdi::PixelRgb(device->PageBitmap(), 100, 220); };
    std::string error;
    ASSERT_TRUE(qvp::pdf::PrintFile(*device, WritePdf(SamplePdf()), u"sample.pdf", options, &error)) << error;
    EXPECT_EQ(Lines(lines, "DrvTextOut").size(), 1u);
    EXPECT_TRUE(Lines(lines, "DrvFillPath").empty());
    EXPECT_TRUE(Lines(lines, "DrvStretchBlt").empty());
    EXPECT_EQ(middle, 0xE61A1Au);  // 0.9 0.1 0.1 rg
}

// A clip costs what its path covers and counts in the page's budget of calls. A page of 5,000 one-point clips
// ends and draws what its last clip lets through: at 72 dpi on a 100 pt page, 10 20 2 1 re is the pixels
// (10..11, 79); a clip inside one it misses lets nothing through. A page that pushes one clip more than the
// budget (2^20) fails with the budget's message.
TEST_F(PdfPrintTest, ClipsCostTheirPathAndCountInThePageBudget)
{
    std::string clips;
    for (int i = 0; i < 5000; ++i)
        clips += "q " + std::to_string(i % 100) + " " + std::to_string(i / 100) + " 1 1 re W n Q\n";
    clips += "q 10 20 2 1 re W n 0 0 1 rg 0 0 100 100 re f Q\n";
    clips += "q 10 20 2 1 re W n 50 50 5 5 re W n 1 0 0 rg 0 0 100 100 re f Q\n";
    std::string pdf = WritePdf(MakePdf({clips}, 100, 100)), error;
    {
        std::string lines;
        auto device = Surface({100, 100}, 72, &lines);
        ASSERT_TRUE(device);
        ASSERT_TRUE(qvp::pdf::PrintFile(*device, pdf, u"clips.pdf", {}, &error)) << error;
        std::vector<std::string> fills = Lines(lines, "DrvFillPath");
        ASSERT_EQ(fills.size(), 2u);
        EXPECT_NE(fills[0].find("clip=rect(10,79,12,80)"), std::string::npos) << fills[0];
        EXPECT_NE(fills[1].find("clip=rect(0,0,0,0)"), std::string::npos) << fills[1];
    }
    {
        std::string lines;
        DWORD none = 0;
        auto device = Surface({100, 100}, 72, &lines, &none);
        ASSERT_TRUE(device);
        std::vector<std::pair<LONG, LONG>> painted;
        qvp::pdf::PrintOptions options;
        options.pageDrawn = [&](int) {
            for (LONG y = 0; y < 100; ++y)
                for (LONG x = 0; x < 100; ++x)
                    if (qvp::gdi::PixelRgb(device->PageBitmap(), x, y) != 0xFFFFFFu) painted.push_back({x, y});
        };
        ASSERT_TRUE(qvp::pdf::PrintFile(*device, pdf, u"clips.pdf", options, &error)) << error;
        EXPECT_EQ(painted, (std::vector<std::pair<LONG, LONG>>{{10, 79}, {11, 79}}));
    }

    // A clip path of 9,000 edges each down the 2,000 rows of the page: the page fails at once, with the reason.
    std::string zigzag = "0 0 m\n";
    for (int i = 1; i <= 9000; ++i) zigzag += std::to_string(i / 100.0) + (i % 2 ? " 100 l\n" : " 0 l\n");
    zigzag += "h W n 0 0 1 rg 0 0 100 100 re f\n";
    {
        std::string lines;
        auto device = Surface({2000, 2000}, 1440, &lines);
        ASSERT_TRUE(device);
        EXPECT_FALSE(qvp::pdf::PrintFile(*device, WritePdf(MakePdf({zigzag}, 100, 100), "zigzag.pdf"), u"zigzag.pdf",
                                         {}, &error));
        EXPECT_NE(error.find("clip path of the page is too complex"), std::string::npos) << error;
    }

    std::string beyond;
    beyond.reserve(22u << 20);
    for (int i = 0; i <= 1 << 20; ++i) beyond += "q -9 -9 1 1 re W n Q\n";
    std::string lines;
    auto device = Surface({100, 100}, 72, &lines);
    ASSERT_TRUE(device);
    EXPECT_FALSE(
        qvp::pdf::PrintFile(*device, WritePdf(MakePdf({beyond}, 100, 100), "beyond.pdf"), u"beyond.pdf", {}, &error));
    EXPECT_NE(error.find("more than a million drawing calls"), std::string::npos) << error;
    EXPECT_EQ(Lines(lines, "DrvEndDoc").back(), "DrvEndDoc flags=1");
}

// Copies as the DEVMODE asks: collated, the document again per copy; uncollated, each page per copy; the
// pages a caller picks only. When the driver makes the copies (deviceCopies), each page goes once and dmCopies
// and dmCollate stay in the DEVMODE for it.
TEST_F(PdfPrintTest, PagesAndCopiesFollowTheDevmode)
{
    std::string pdf = WritePdf(MakePdf({"BT /F1 10 Tf 10 10 Td (A) Tj ET\n", "BT /F1 10 Tf 10 10 Td (B) Tj ET\n",
                                        "BT /F1 10 Tf 10 10 Td (C) Tj ET\n"},
                                       100, 100));
    struct Case {
        SHORT copies;
        SHORT collate;
        int first, last;
        const char* order;
        bool deviceCopies = false;
    };
    const Case cases[] = {
        {1, DMCOLLATE_TRUE, 1, 0, "ABC"},       {2, DMCOLLATE_TRUE, 1, 2, "ABAB"},
        {2, DMCOLLATE_FALSE, 1, 2, "AABB"},     {3, DMCOLLATE_FALSE, 3, 0, "CCC"},
        {3, DMCOLLATE_TRUE, 1, 0, "ABC", true}, {3, DMCOLLATE_FALSE, 1, 2, "AB", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.order);
        std::string lines;
        auto device = Surface({100, 100}, 72, &lines, nullptr, [&](DEVMODEW* dm) {
            dm->dmFields |= DM_COPIES | DM_COLLATE;
            dm->dmCopies = c.copies;
            dm->dmCollate = c.collate;
        });
        ASSERT_TRUE(device);
        qvp::pdf::PrintOptions options;
        options.firstPage = c.first;
        options.lastPage = c.last;
        options.deviceCopies = c.deviceCopies;
        std::string error;
        ASSERT_TRUE(qvp::pdf::PrintFile(*device, pdf, u"pages.pdf", options, &error)) << error;
        EXPECT_EQ(device->Devmode()->dmCopies, c.copies);
        EXPECT_EQ(device->Devmode()->dmCollate, c.collate);
        std::string order;
        for (const std::string& line : Lines(lines, "DrvTextOut")) order += line[line.rfind('"') - 1];
        EXPECT_EQ(order, c.order);
        EXPECT_EQ(Lines(lines, "DrvStartPage").size(), std::strlen(c.order));
    }
}

// Files that are no PDF, or whose pages cannot be read, give a clear error; no document is started for a file
// that does not open, and a page that fails ends the document as aborted.
TEST_F(PdfPrintTest, DamagedFilesAreRefused)
{
    std::string sample = SamplePdf();
    struct Case {
        std::string bytes;
        const char* message;
        bool started;
    };
    const Case cases[] = {
        {"", "cannot read", false},
        {"this is no PDF at all", "cannot read", false},
        {sample.substr(0, 40), "", false},
        {MakePdf({std::string(20000, '[') + "\n"}, 100, 100), "", true},
    };
    for (const Case& c : cases) {
        std::string lines;
        auto device = Surface({100, 100}, 72, &lines);
        ASSERT_TRUE(device);
        std::string error;
        bool ok = qvp::pdf::PrintFile(*device, WritePdf(c.bytes), u"bad.pdf", {}, &error);
        if (ok) {
            // MuPDF repairs what it can; a repaired file prints its pages whole.
            EXPECT_FALSE(Lines(lines, "DrvEndDoc flags=0").empty());
            continue;
        }
        EXPECT_FALSE(error.empty());
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        if (!c.started) {
            EXPECT_TRUE(Lines(lines, "DrvStartDoc").empty()) << lines;
        }
        if (!Lines(lines, "DrvStartDoc").empty()) {
            EXPECT_EQ(Lines(lines, "DrvEndDoc").back(), "DrvEndDoc flags=1");
        }
    }
    // A document of another kind is no PDF, whatever its name says: it is refused before the job starts, not
    // read by a reader of its own kind.
    const std::pair<const char*, const char*> others[] = {
        {"picture.svg",
         "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"100\"><rect width=\"50\" "
         "height=\"50\"/></svg>"},
        {"page.html", "<html><body><p>Not a PDF.</p></body></html>"},
    };
    for (const auto& [name, bytes] : others) {
        std::string lines;
        auto device = Surface({100, 100}, 72, &lines);
        ASSERT_TRUE(device);
        std::string error;
        EXPECT_FALSE(qvp::pdf::PrintFile(*device, WritePdf(bytes, name), u"other", {}, &error)) << name;
        EXPECT_NE(error.find("cannot read"), std::string::npos) << name << ": " << error;
        EXPECT_TRUE(Lines(lines, "DrvStartDoc").empty()) << name;
        EXPECT_EQ(qvp::pdf::PageCount(WritePdf(bytes, name), &error), -1) << name;
    }
}

// The bounds of a recorded path, in pixels.
struct PathBounds {
    double left = 0, top = 0, right = 0, bottom = 0;
};
PathBounds BoundsOf(const std::string& line)
{
    PathBounds b;
    size_t at = line.find("bounds=(");
    if (at != std::string::npos)
        std::sscanf(line.c_str() + at, "bounds=(%lf,%lf,%lf,%lf)", &b.left, &b.top, &b.right, &b.bottom);
    return b;
}

// Where pages land: at actual size, each axis at its own resolution, from the paper's top left corner, which is
// minus the printable offset on the surface; shrunk evenly only when larger than the paper by a pixel or more;
// never turned; clipped by the surface. Each case is checked on the recorded fill of its first rectangle and
// on the fallbacks' page bitmap (black and white probes on the surface).
TEST_F(PdfPrintTest, PagesLandAtActualSizeFromThePapersCorner)
{
    AddUnevenPrinter(u"Uneven", 144, 72);  // Letter: 1224 x 792 pixels, surface 1152 x 756 at (14, 14)
    struct Probe {
        LONG x, y;
        bool black;
    };
    struct Case {
        const char* name;
        double width, height;  // the page, in points
        const char* content;
        SIZE surface;  // a bare surface at dpi, or the Uneven printer when dpi is 0
        LONG dpi;
        PathBounds bounds;  // of the first fill, worked out from the page's points
        std::vector<Probe> probes;
    };
    const double k300 = 300.0 / 72;
    const Case cases[] = {
        // A4 (595.28 x 841.89 pt) at 300 dpi is 2480.33 x 3507.88 pixels on a surface of 2480 x 3508: less than
        // a pixel over, so not shrunk, and filled to the last column and row.
        {"A4 on A4",
         595.28,
         841.89,
         "0 0 0 rg 0 0 595.28 841.89 re f\n",
         {2480, 3508},
         300,
         {0, 0, 595.28 * k300, 841.89 * k300},
         {{2479, 0, true}, {2479, 3507, true}, {0, 3507, true}}},
        // A landscape page on portrait paper: 100 x 10 pt at its top left corner stays 416.67 x 41.67 pixels
        // across (not turned, not shrunk); its top right corner (x 832-842 pt) lies beyond the surface.
        {"landscape page on portrait paper",
         842,
         595,
         "0 0 0 rg 0 585 100 10 re f 832 585 10 10 re f\n",
         {2480, 3508},
         300,
         {0, 0, 100 * k300, 10 * k300},
         {{400, 20, true}, {20, 400, false}, {2479, 20, false}}},
        // A3 (842 x 1191 pt, 3508.33 x 4962.5 pixels) on A4 shrinks by 2480 / 3508.33 on both axes: a square of
        // 100 pt at its top left corner becomes 294.54 pixels square.
        {"A3 on A4",
         842,
         1191,
         "0 0 0 rg 0 1091 100 100 re f\n",
         {2480, 3508},
         300,
         {0, 0, 100 * k300 * 2480 / (842 * k300), 100 * k300 * 2480 / (842 * k300)},
         {{290, 290, true}, {299, 100, false}, {100, 299, false}}},
        // 144 x 72 dpi: 100 pt is 200 pixels across and 100 down, from (-14, -14) on the surface.
        {"600 x 300 dpi printer",
         612,
         792,
         "0 0 0 rg 0 692 100 100 re f\n",
         {},
         0,
         {-14, -14, 186, 86},
         {{180, 80, true}, {190, 40, false}, {100, 90, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string pdf = WritePdf(MakePdf({c.content}, c.width, c.height), "placed.pdf"), error;
        std::string lines, unused;
        DWORD none = 0;
        auto recorded = c.dpi ? Surface(c.surface, c.dpi, &lines) : PrinterDevice(u"Uneven", 0xFFFFFFFF, &lines);
        auto drawn = c.dpi ? Surface(c.surface, c.dpi, &unused, &none) : PrinterDevice(u"Uneven", 0, &unused);
        ASSERT_TRUE(recorded && drawn);
        ASSERT_TRUE(qvp::pdf::PrintFile(*recorded, pdf, u"placed.pdf", {}, &error)) << error;
        auto fills = Lines(lines, "DrvFillPath");
        ASSERT_FALSE(fills.empty()) << lines;
        PathBounds b = BoundsOf(fills[0]);
        EXPECT_NEAR(b.left, c.bounds.left, 0.07) << fills[0];  // 28.4 fixed point rounds to 1/16 pixel
        EXPECT_NEAR(b.top, c.bounds.top, 0.07) << fills[0];
        EXPECT_NEAR(b.right, c.bounds.right, 0.07) << fills[0];
        EXPECT_NEAR(b.bottom, c.bounds.bottom, 0.07) << fills[0];
        SIZE surface = recorded->PageSize();
        std::string clip = "clip=rect(0,0," + std::to_string(surface.cx) + "," + std::to_string(surface.cy) + ")";
        EXPECT_NE(fills[0].find(clip), std::string::npos) << fills[0];

        qvp::pdf::PrintOptions options;
        std::vector<ULONG> seen;
        options.pageDrawn = [&](int) {
            for (const Probe& p : c.probes) seen.push_back(qvp::gdi::PixelRgb(drawn->PageBitmap(), p.x, p.y));
        };
        ASSERT_TRUE(qvp::pdf::PrintFile(*drawn, pdf, u"placed.pdf", options, &error)) << error;
        ASSERT_EQ(seen.size(), c.probes.size());
        for (size_t i = 0; i < seen.size(); ++i)
            EXPECT_EQ(seen[i], c.probes[i].black ? 0x000000u : 0xFFFFFFu)
                << "at (" << c.probes[i].x << ", " << c.probes[i].y << ")";
    }
}

// MuPDF's rendering of the whole paper, compared over the printable area with the fallbacks' page on a printer
// of 144 x 72 dpi whose surface lies at (14, 14) on the paper. The sample page, three times its size, covers
// most of the Letter page. The fallbacks do not smooth edges, so 20 dB PSNR is the bar as for the bare page; the
// same comparison made at the paper's corner (the offset forgotten) falls well below it.
TEST_F(PdfPrintTest, ReferenceMatchesTheFallbacksOverThePrintableArea)
{
    AddUnevenPrinter(u"Uneven", 144, 72);
    std::string pdf = WritePdf(MakePdf({"q 3 0 0 3 0 342 cm\n" + SamplePageContent() + "Q\n"}, 612, 792)), error;
    std::string lines;
    auto device = PrinterDevice(u"Uneven", 0, &lines);
    ASSERT_TRUE(device);
    std::vector<BYTE> drawn;
    qvp::pdf::PrintOptions options;
    options.pageDrawn = [&](int) { drawn = Snapshot(*device); };
    ASSERT_TRUE(qvp::pdf::PrintFile(*device, pdf, u"big.pdf", options, &error)) << error;
    SIZE surface = device->PageSize(), paper = device->PaperSize();
    POINT offset = device->PrintableOffset();
    ASSERT_EQ(surface.cx, 1152);
    ASSERT_EQ(paper.cx, 1224);
    ASSERT_EQ(offset.x, 14);
    std::vector<BYTE> reference;
    ASSERT_TRUE(qvp::pdf::RenderReference(pdf, 1, device->Resolution(), paper, &reference, &error)) << error;
    ASSERT_EQ(reference.size(), size_t(paper.cx) * paper.cy * 3);
    double placed = Psnr(drawn, surface, reference, paper.cx, offset.x, offset.y);
    double forgotten = Psnr(drawn, surface, reference, paper.cx, 0, 0);
    EXPECT_GT(placed, 20.0);
    EXPECT_LT(forgotten, placed - 5) << placed;
}

// A font whose program is TrueType reaches the plug-in as FO_TYPE_TRUETYPE (the fonts a printer's device fonts may
// replace); Helvetica, which is not embedded and drawn with MuPDF's own CFF font, as CFF.
TEST_F(PdfPrintTest, OnlyTrueTypeProgramsAreMarkedTrueType)
{
    std::vector<BYTE> tt = TinyTrueType();
    std::string program(tt.begin(), tt.end());
    std::string content = "BT /F1 10 Tf 10 10 Td (A) Tj /F2 10 Tf 40 0 Td (AO) Tj ET\n";
    std::string widths = "[600";
    for (int c = 66; c < 79; ++c) widths += " 0";
    widths += " 600]";
    std::string pdf = WritePdf(PdfOf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 40] /Contents 4 0 R "
        "/Resources << /Font << /F1 5 0 R /F2 6 0 R >> >> >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        "<< /Type /Font /Subtype /TrueType /BaseFont /Tiny /FirstChar 65 /LastChar 79 /Widths " + widths +
            " /Encoding /WinAnsiEncoding /FontDescriptor 7 0 R >>",
        "<< /Type /FontDescriptor /FontName /Tiny /Flags 32 /FontBBox [0 0 600 700] /ItalicAngle 0 /Ascent 800 "
        "/Descent -200 /CapHeight 700 /StemV 80 /FontFile2 8 0 R >>",
        "<< /Length " + std::to_string(program.size()) + " /Length1 " + std::to_string(program.size()) +
            " >>\nstream\n" + program + "\nendstream",
    }));
    std::string lines, error;
    auto device = Surface({100, 40}, 72, &lines);
    ASSERT_TRUE(device);
    ASSERT_TRUE(qvp::pdf::PrintFile(*device, pdf, u"fonts.pdf", {}, &error)) << error;
    auto texts = Lines(lines, "DrvTextOut");
    ASSERT_EQ(texts.size(), 2u) << lines;
    EXPECT_NE(texts[0].find("face=\"Helvetica\" type=cff]"), std::string::npos) << texts[0];
    EXPECT_NE(texts[1].find("face=\"Tiny\" type=truetype]"), std::string::npos) << texts[1];
}

// Packed red, green, blue samples reach the drawing as they are, with the translation to the device's order: an
// image of a red and a blue pixel drawn by the engine keeps red on the left and blue on the right, scaled and
// pixel for pixel.
TEST_F(PdfPrintTest, RgbImagesKeepTheirColoursOnThePage)
{
    const std::string pixels("\xFF\x00\x00\x00\x00\xFF", 6);
    for (const char* place : {"40 0 0 20 20 40", "2 0 0 1 20 50"}) {
        const std::string pdf = RgbImagePdf(place, 2, 1, pixels);
        std::string lines, error;
        DWORD none = 0;
        auto device = Surface({100, 100}, 72, &lines, &none);
        ASSERT_TRUE(device);
        ULONG left = 0, right = 0;
        const bool scaled = place[0] == '4';
        qvp::pdf::PrintOptions options;
        options.pageDrawn = [&](int) {
            left = qvp::gdi::PixelRgb(device->PageBitmap(), scaled ? 30 : 20, scaled ? 50 : 49);
            right = qvp::gdi::PixelRgb(device->PageBitmap(), scaled ? 50 : 21, scaled ? 50 : 49);
        };
        ASSERT_TRUE(qvp::pdf::PrintFile(*device, pdf, u"rgb.pdf", options, &error)) << error;
        EXPECT_EQ(left, 0xFF0000u) << place;
        EXPECT_EQ(right, 0x0000FFu) << place;
    }
}

// An image drawn mirrored reaches DrvStretchBlt as Windows hands one on: the source rectangle in order and the
// destination's left right of its right edge, or its top below its bottom; the engine then draws it mirrored in
// the same pixels. An image turned a quarter turn reaches it with its pixels turned over their diagonal, mirrored
// as the turn needs. The 2 x 2 image has red and blue in its top row, green and black below; on the 100 pt page
// at 72 dpi it is drawn 40 x 20 points at (20, 40) from the top left, or turned 20 x 40 at (40, 20).
TEST_F(PdfPrintTest, MirroredAndTurnedImagesReachTheDeviceSo)
{
    const std::string pixels("\xFF\x00\x00\x00\x00\xFF\x00\xFF\x00\x00\x00\x00", 12);
    constexpr ULONG kRed = 0xFF0000, kBlue = 0x0000FF, kGreen = 0x00FF00, kBlack = 0;
    const struct {
        const char* place;
        const char* destination;
        RECTL area;
        ULONG quarters[4];  // top left, top right, bottom left, bottom right
    } cases[] = {
        {"40 0 0 20 20 40", "dst=(20,40,60,60) ", {20, 40, 60, 60}, {kRed, kBlue, kGreen, kBlack}},
        {"-40 0 0 20 60 40", "dst=(60,40,20,60) ", {20, 40, 60, 60}, {kBlue, kRed, kBlack, kGreen}},
        {"40 0 0 -20 20 60", "dst=(20,60,60,40) ", {20, 40, 60, 60}, {kGreen, kBlack, kRed, kBlue}},
        {"-40 0 0 -20 60 60", "dst=(60,60,20,40) ", {20, 40, 60, 60}, {kBlack, kGreen, kBlue, kRed}},
        // A quarter turn counter-clockwise: the top row runs up the left side.
        {"0 40 -20 0 60 40", "dst=(40,60,60,20) ", {40, 20, 60, 60}, {kBlue, kBlack, kRed, kGreen}},
        // Turned and mirrored: the top row runs up the right side.
        {"0 40 20 0 40 40", "dst=(60,60,40,20) ", {40, 20, 60, 60}, {kBlack, kBlue, kGreen, kRed}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.place);
        const std::string pdf = RgbImagePdf(c.place, 2, 2, pixels);
        std::string lines, error;
        auto device = Surface({100, 100}, 72, &lines);
        ASSERT_TRUE(device);
        ASSERT_TRUE(qvp::pdf::PrintFile(*device, pdf, u"mirror.pdf", {}, &error)) << error;
        device.reset();
        const auto blits = Lines(lines, "DrvStretchBlt");
        ASSERT_EQ(blits.size(), 1u) << lines;
        EXPECT_NE(blits[0].find(c.destination), std::string::npos) << blits[0];
        EXPECT_NE(blits[0].find(" from=(0,0,2,2) "), std::string::npos) << blits[0];

        DWORD none = 0;
        lines.clear();
        device = Surface({100, 100}, 72, &lines, &none);
        ASSERT_TRUE(device);
        std::vector<ULONG> quarters;
        const RECTL& a = c.area;
        const LONG midX = (a.left + a.right) / 2, midY = (a.top + a.bottom) / 2;
        qvp::pdf::PrintOptions options;
        options.pageDrawn = [&](int) {
            for (LONG y : {a.top, midY - 1, midY, a.bottom - 1})
                for (LONG x : {a.left, midX - 1, midX, a.right - 1})
                    quarters.push_back(qvp::gdi::PixelRgb(device->PageBitmap(), x, y));
        };
        ASSERT_TRUE(qvp::pdf::PrintFile(*device, pdf, u"mirror.pdf", options, &error)) << error;
        // Each quarter's corner pixels: the first two rows are the top half, the first two columns the left.
        std::vector<ULONG> expected;
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column) expected.push_back(c.quarters[(row / 2) * 2 + column / 2]);
        EXPECT_EQ(quarters, expected);
    }
}

// An image skewed (or turned by other than quarter turns) reaches the device as Windows' PlgBlt hands it on: a plug-in
// that hooks DrvPlgBlt gets the image's bitmap and the parallelogram of its corners; one that does not gets the
// engine's turned bitmap of the parallelogram's bounds through DrvBitBlt under a mask of the parallelogram; for one
// that hooks nothing the engine draws it so. The 2 x 2 image (red and blue above, green and black below) is drawn
// by "40 0 20 40 20 20": its top row from (40, 40) to (80, 40) from the top left of the 100 pt page at 72 dpi, its
// left column down to (20, 80).
TEST_F(PdfPrintTest, SkewedImagesReachTheDeviceAsAParallelogram)
{
    const std::string pixels("\xFF\x00\x00\x00\x00\xFF\x00\xFF\x00\x00\x00\x00", 12);
    const std::string pdf = RgbImagePdf("40 0 20 40 20 20", 2, 2, pixels);
    std::string lines, error;
    auto device = Surface({100, 100}, 72, &lines);
    ASSERT_TRUE(device);
    ASSERT_TRUE(qvp::pdf::PrintFile(*device, pdf, u"skewed.pdf", {}, &error)) << error;
    device.reset();
    const auto turned = Lines(lines, "DrvPlgBlt");
    ASSERT_EQ(turned.size(), 1u) << lines;
    EXPECT_NE(turned[0].find(" corners=(40.00,40.00)(80.00,40.00)(20.00,80.00) src=2x2/24bpp from=(0,0,2,2) "),
              std::string::npos)
        << turned[0];
    EXPECT_TRUE(Lines(lines, "DrvStretchBlt").empty()) << lines;

    lines.clear();
    const DWORD blits = HOOK_BITBLT | HOOK_STRETCHBLT | HOOK_COPYBITS;
    device = Surface({100, 100}, 72, &lines, &blits);
    ASSERT_TRUE(device);
    ASSERT_TRUE(qvp::pdf::PrintFile(*device, pdf, u"skewed.pdf", {}, &error)) << error;
    device.reset();
    const auto masked = Lines(lines, "DrvBitBlt");
    ASSERT_EQ(masked.size(), 1u) << lines;
    EXPECT_NE(masked[0].find(" dst=(20,40,80,80) src=60x40/24bpp@(0,0) mask=60x40/1bpp "), std::string::npos)
        << masked[0];
    EXPECT_NE(masked[0].find(" rop=0xaacc"), std::string::npos) << masked[0];

    // The quarters' centres, and two corners of the bounds that the parallelogram leaves white.
    DWORD none = 0;
    device = Surface({100, 100}, 72, &lines, &none);
    ASSERT_TRUE(device);
    const POINT points[] = {{45, 50}, {65, 50}, {35, 70}, {55, 70}, {22, 42}, {78, 78}};
    std::vector<ULONG> seen;
    qvp::pdf::PrintOptions options;
    options.pageDrawn = [&](int) {
        for (const POINT& p : points) seen.push_back(qvp::gdi::PixelRgb(device->PageBitmap(), p.x, p.y));
    };
    ASSERT_TRUE(qvp::pdf::PrintFile(*device, pdf, u"skewed.pdf", options, &error)) << error;
    EXPECT_EQ(seen, (std::vector<ULONG>{0xFF0000, 0x0000FF, 0x00FF00, 0x000000, 0xFFFFFF, 0xFFFFFF}));
}

// A JPEG image of the device's RGB reaches the page in its own colours however it is drawn: as it is, mirrored,
// turned a quarter, and painted through an image mask by a pattern, where only the mask's left half is drawn and
// the page stays white elsewhere. The 16 x 16 image has red and blue quarters on top, green and black below; it is
// drawn over (20, 40)-(60, 60) of the 100 pt page at 72 dpi, or turned over (40, 20)-(60, 60).
TEST_F(PdfPrintTest, JpegImagesKeepTheirColoursHoweverDrawn)
{
    constexpr ULONG kRed = 0xFF0000, kBlue = 0x0000FF, kGreen = 0x00FF00, kBlack = 0, kWhite = 0xFFFFFF;
    const std::string jpeg =
        WriteJpeg(JpegForm{.width = 16, .height = 16, .quality = 100}, [](int y, unsigned char* row) {
            for (int x = 0; x < 16; ++x) {
                const ULONG c = y < 8 ? (x < 8 ? kRed : kBlue) : (x < 8 ? kGreen : kBlack);
                row[3 * x] = static_cast<unsigned char>(c >> 16);
                row[3 * x + 1] = static_cast<unsigned char>(c >> 8);
                row[3 * x + 2] = static_cast<unsigned char>(c);
            }
        });
    const std::string image =
        "<< /Type /XObject /Subtype /Image /Width 16 /Height 16 /ColorSpace /DeviceRGB "
        "/BitsPerComponent 8 /Filter /DCTDecode /Length " +
        std::to_string(jpeg.size()) + " >>\nstream\n" + jpeg + "\nendstream";
    const std::string masked =
        "<< /Type /XObject /Subtype /Image /Width 2 /Height 1 /ImageMask true "
        "/BitsPerComponent 1 /Length 1 >>\nstream\n\x40\nendstream";
    const struct {
        const char* content;
        RECTL area;
        ULONG quarters[4];  // the centres of the top left, top right, bottom left and bottom right quarters
    } cases[] = {
        {"q 40 0 0 20 20 40 cm /Im1 Do Q", {20, 40, 60, 60}, {kRed, kBlue, kGreen, kBlack}},
        {"q -40 0 0 20 60 40 cm /Im1 Do Q", {20, 40, 60, 60}, {kBlue, kRed, kBlack, kGreen}},
        {"q 40 0 0 -20 20 60 cm /Im1 Do Q", {20, 40, 60, 60}, {kGreen, kBlack, kRed, kBlue}},
        {"q 0 40 -20 0 60 40 cm /Im1 Do Q", {40, 20, 60, 60}, {kBlue, kBlack, kRed, kGreen}},
        {"/Pattern cs /P1 scn q 40 0 0 20 20 40 cm /Mk Do Q", {20, 40, 60, 60}, {kRed, kWhite, kGreen, kWhite}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        const std::string content = std::string(c.content) + "\n";
        const std::string tile = "q 40 0 0 20 20 40 cm /Im1 Do Q\n";
        const std::string pdf = WritePdf(PdfOf({
            "<< /Type /Catalog /Pages 2 0 R >>",
            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R "
            "/Resources << /XObject << /Im1 5 0 R /Mk 7 0 R >> /Pattern << /P1 6 0 R >> >> >>",
            "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream",
            image,
            "<< /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 100 100] /XStep 100 /YStep 100 "
            "/Resources << /XObject << /Im1 5 0 R >> >> /Length " +
                std::to_string(tile.size()) + " >>\nstream\n" + tile + "endstream",
            masked,
        }));
        std::string lines, error;
        DWORD none = 0;
        auto device = Surface({100, 100}, 72, &lines, &none);
        ASSERT_TRUE(device);
        std::vector<ULONG> quarters;
        const RECTL& a = c.area;
        const LONG w = a.right - a.left, h = a.bottom - a.top;
        qvp::pdf::PrintOptions options;
        options.pageDrawn = [&](int) {
            for (LONG y : {a.top + h / 4, a.top + 3 * h / 4})
                for (LONG x : {a.left + w / 4, a.left + 3 * w / 4})
                    quarters.push_back(qvp::gdi::PixelRgb(device->PageBitmap(), x, y));
        };
        ASSERT_TRUE(qvp::pdf::PrintFile(*device, pdf, u"jpeg.pdf", options, &error)) << error;
        ASSERT_EQ(quarters.size(), 4u);
        for (int i = 0; i < 4; ++i)  // JPEG keeps flat colours within a few units
            for (int shift : {0, 8, 16}) {
                const int got = int(quarters[i] >> shift & 0xFF), want = int(c.quarters[i] >> shift & 0xFF);
                EXPECT_NEAR(got, want, 8) << "quarter " << i << ": " << std::hex << quarters[i];
            }
    }
}

// A JPEG image drawn again gets the pixels MuPDF's store hands out for the size asked: the store keeps every
// decoding and gives the one closest to the size asked, down to full size. The 16 x 12 image drawn 4 x 3 pixels
// asks half its size (8 >= 4 + 2 and 6 >= 3 + 2, but not 4 >= 4 + 2); drawn 32 x 24 it asks full size.
TEST_F(PdfPrintTest, AJpegDrawnAgainGetsTheDecodingMuPdfKeeps)
{
    struct Case {
        const char* content;
        std::vector<std::string> sources;  // of each DrvStretchBlt, in order
    };
    const Case cases[] = {
        // Half size first: MuPDF keeps its half-size decoding, which the later small drawing takes.
        {"q 4 0 0 3 10 10 cm /Im1 Do Q\nq 32 0 0 24 20 20 cm /Im1 Do Q\nq 4 0 0 3 60 10 cm /Im1 Do Q\n",
         {"8x6/24bpp", "16x12/24bpp", "8x6/24bpp"}},
        // Full size first: the small drawing takes the full-size pixels.
        {"q 32 0 0 24 20 20 cm /Im1 Do Q\nq 4 0 0 3 60 10 cm /Im1 Do Q\nq 32 0 0 24 20 50 cm /Im1 Do Q\n",
         {"16x12/24bpp", "16x12/24bpp", "16x12/24bpp"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        std::string lines, error;
        auto device = Surface({100, 100}, 72, &lines);
        ASSERT_TRUE(device);
        ASSERT_TRUE(qvp::pdf::PrintFile(*device, WritePdf(MakePdf({c.content}, 100, 100)), u"again.pdf", {}, &error))
            << error;
        std::vector<std::string> sources;
        for (const std::string& line : Lines(lines, "DrvStretchBlt")) {
            const size_t at = line.find(" src=");
            sources.push_back(at == std::string::npos ? line : line.substr(at + 5, line.find(' ', at + 5) - at - 5));
        }
        EXPECT_EQ(sources, c.sources) << lines;
    }
}

// An image with a soft mask keeps the mask's coverage. A plug-in that hooks alpha blending gets it as DrvAlphaBlend
// of the image's pixels with their alpha; one that does not gets it as DrvBitBlt of the image at its destination
// size with a 1-bit mask, the source where the mask is set and the page kept elsewhere (ROP4 0xAACC); for one that
// hooks nothing the engine draws it so.
TEST_F(PdfPrintTest, SoftMaskedImagesKeepTheirMask)
{
    std::string green;
    for (int i = 0; i < 16; ++i) green += std::string("\x00\xC0\x00", 3);
    std::string mask;
    for (int i = 0; i < 4; ++i) mask += std::string("\xFF\xFF\x00\x00", 4);  // the left half kept
    const std::string content = "q 1 1 0 rg 0 0 100 100 re f Q\nq 40 0 0 40 20 40 cm /Im1 Do Q\n";
    const std::string pdf = WritePdf(PdfOf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R "
        "/Resources << /XObject << /Im1 5 0 R >> >> >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream",
        "<< /Type /XObject /Subtype /Image /Width 4 /Height 4 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
        "/SMask 6 0 R /Length 48 >>\nstream\n" +
            green + "\nendstream",
        "<< /Type /XObject /Subtype /Image /Width 4 /Height 4 /ColorSpace /DeviceGray /BitsPerComponent 8 "
        "/Length 16 >>\nstream\n" +
            mask + "\nendstream",
    }));
    std::string lines, error;
    auto device = Surface({100, 100}, 72, &lines);
    ASSERT_TRUE(device);
    ASSERT_TRUE(qvp::pdf::PrintFile(*device, pdf, u"masked.pdf", {}, &error)) << error;
    device.reset();
    const auto blends = Lines(lines, "DrvAlphaBlend");
    ASSERT_EQ(blends.size(), 1u) << lines;
    EXPECT_NE(blends[0].find(" dst=(20,20,60,60) src=4x4/32bpp from=(0,0,4,4) "), std::string::npos) << blends[0];
    EXPECT_NE(blends[0].find(" blend=alpha=255 per-pixel"), std::string::npos) << blends[0];
    EXPECT_TRUE(Lines(lines, "DrvBitBlt").empty()) << lines;

    lines.clear();
    const DWORD noBlending = HOOK_BITBLT | HOOK_STRETCHBLT | HOOK_COPYBITS;
    device = Surface({100, 100}, 72, &lines, &noBlending);
    ASSERT_TRUE(device);
    ASSERT_TRUE(qvp::pdf::PrintFile(*device, pdf, u"masked.pdf", {}, &error)) << error;
    device.reset();
    const auto blits = Lines(lines, "DrvBitBlt");
    ASSERT_EQ(blits.size(), 1u) << lines;
    EXPECT_NE(blits[0].find(" src=40x40/24bpp@(0,0) mask=40x40/1bpp "), std::string::npos) << blits[0];
    EXPECT_NE(blits[0].find(" rop=0xaacc"), std::string::npos) << blits[0];
    EXPECT_TRUE(Lines(lines, "DrvStretchBlt").empty()) << lines;

    DWORD none = 0;
    device = Surface({100, 100}, 72, &lines, &none);
    ASSERT_TRUE(device);
    ULONG kept = 0, clear = 0, outside = 0;
    qvp::pdf::PrintOptions options;
    options.pageDrawn = [&](int) {
        kept = qvp::gdi::PixelRgb(device->PageBitmap(), 30, 40);
        clear = qvp::gdi::PixelRgb(device->PageBitmap(), 50, 40);
        outside = qvp::gdi::PixelRgb(device->PageBitmap(), 10, 40);
    };
    ASSERT_TRUE(qvp::pdf::PrintFile(*device, pdf, u"masked.pdf", options, &error)) << error;
    EXPECT_EQ(kept, 0x00C000u);
    EXPECT_EQ(clear, 0xFFFF00u);
    EXPECT_EQ(outside, 0xFFFF00u);
}

// Drawing that blends with what lies under it has no DDI call of its own: it is left out of the vector calls and
// reaches the device as the page's own pixels where it draws, flattened over what lies under it, so that the page
// shows the colours mixed. Each case draws over a blue square from (10, 40) to (60, 90) from the top left of the
// 100 pt page at 72 dpi; the colours at the probes are worked out from the PDF's blending rules: half of red over
// blue (255, 0, 0) / 2 + (0, 0, 255) / 2, half of red over white (255, 127.5, 127.5), multiply of yellow and blue
// black, a soft mask that keeps the red left of x = 55 only, a shading halfway from red to blue. A neutral page group
// changes nothing, and drawing of no alpha draws nothing.
TEST_F(PdfPrintTest, TransparentDrawingIsFlattenedOverWhatLiesUnderIt)
{
    struct Probe {
        POINT at;
        ULONG rgb;
    };
    const struct {
        const char* name;
        std::string drawing;  // after the blue square
        bool flattened;
        Probe probes[2];
    } cases[] = {
        {"fill at half alpha",
         "/Half gs 1 0 0 rg 30 30 50 50 re f",
         true,
         {{{45, 55}, 0x800080}, {{70, 30}, 0xFF8080}}},
        {"stroke at half alpha",
         "/Half gs 1 0 0 RG 10 w 30 55 m 80 55 l S",
         true,
         {{{45, 45}, 0x800080}, {{70, 45}, 0xFF8080}}},
        {"multiply", "/Multiply gs 1 1 0 rg 30 30 50 50 re f", true, {{{45, 55}, 0x000000}, {{70, 30}, 0xFFFF00}}},
        {"group at half alpha", "/Half gs /Group Do", true, {{{45, 55}, 0x800080}, {{70, 30}, 0xFF8080}}},
        {"soft mask", "/Masked gs 1 0 0 rg 30 30 50 50 re f", true, {{{40, 55}, 0xFF0000}, {{58, 55}, 0x0000FF}}},
        {"shading", "q 30 30 50 50 re W n /Axial sh Q", true, {{{55, 55}, 0x7D0082}, {{20, 80}, 0x0000FF}}},
        {"text at half alpha",
         "/Half gs BT /F1 40 Tf 1 0 0 rg 30 40 Td (I) Tj ET",
         true,
         {{{20, 80}, 0x0000FF}, {{90, 10}, 0xFFFFFF}}},
        {"opaque in the page's group",
         "1 0 0 rg 30 30 50 50 re f",
         false,
         {{{45, 55}, 0xFF0000}, {{70, 30}, 0xFF0000}}},
        {"fill of no alpha",
         "/None gs 1 0 0 rg 30 30 50 50 re f",
         false,
         {{{45, 55}, 0x0000FF}, {{70, 30}, 0xFFFFFF}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string content = "0 0 1 rg 10 10 50 50 re f\n" + c.drawing + "\n";
        const std::string group = "1 0 0 rg 30 30 50 50 re f\n", mask = "1 g 0 0 55 100 re f\n";
        const std::string pdf = WritePdf(PdfOf({
            "<< /Type /Catalog /Pages 2 0 R >>",
            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Group << /S /Transparency /CS /DeviceRGB >> "
            "/Contents 4 0 R /Resources << /ExtGState << /Half 5 0 R /Multiply 6 0 R /Masked 7 0 R /None 8 0 R >> "
            "/XObject << /Group 9 0 R >> /Shading << /Axial 10 0 R >> /Font << /F1 12 0 R >> >> >>",
            "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream",
            "<< /Type /ExtGState /ca 0.5 /CA 0.5 >>",
            "<< /Type /ExtGState /BM /Multiply >>",
            "<< /Type /ExtGState /SMask << /S /Luminosity /G 11 0 R >> >>",
            "<< /Type /ExtGState /ca 0 /CA 0 >>",
            "<< /Type /XObject /Subtype /Form /BBox [0 0 100 100] /Group << /S /Transparency >> /Length " +
                std::to_string(group.size()) + " >>\nstream\n" + group + "endstream",
            "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [30 0 80 0] /Function << /FunctionType 2 /Domain [0 1] "
            "/C0 [1 0 0] /C1 [0 0 1] /N 1 >> >>",
            "<< /Type /XObject /Subtype /Form /BBox [0 0 100 100] /Group << /S /Transparency /CS /DeviceRGB >> "
            "/Length " +
                std::to_string(mask.size()) + " >>\nstream\n" + mask + "endstream",
            "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        }));
        std::string lines, error;
        auto device = Surface({100, 100}, 72, &lines);
        ASSERT_TRUE(device);
        ASSERT_TRUE(qvp::pdf::PrintFile(*device, pdf, u"blend.pdf", {}, &error)) << error;
        device.reset();
        // The blue square is the one vector call of a flattened page; the flattened drawing comes as images.
        const size_t vectors = Lines(lines, "DrvFillPath").size() + Lines(lines, "DrvStrokePath").size() +
                               Lines(lines, "DrvTextOut").size();
        const size_t images = Lines(lines, "DrvBitBlt").size() + Lines(lines, "DrvAlphaBlend").size();
        const bool drawsNothing = c.probes[1].rgb == 0xFFFFFF && !c.flattened;
        EXPECT_EQ(vectors, c.flattened || drawsNothing ? 1u : 2u) << lines;
        EXPECT_EQ(images > 0, c.flattened) << lines;

        DWORD none = 0;
        device = Surface({100, 100}, 72, &lines, &none);
        ASSERT_TRUE(device);
        std::vector<ULONG> seen;
        qvp::pdf::PrintOptions options;
        options.pageDrawn = [&](int) {
            for (const Probe& p : c.probes) seen.push_back(qvp::gdi::PixelRgb(device->PageBitmap(), p.at.x, p.at.y));
        };
        ASSERT_TRUE(qvp::pdf::PrintFile(*device, pdf, u"blend.pdf", options, &error)) << error;
        ASSERT_EQ(seen.size(), 2u);
        for (int i = 0; i < 2; ++i)
            for (int shift : {16, 8, 0})
                EXPECT_NEAR(int(seen[i] >> shift & 0xFF), int(c.probes[i].rgb >> shift & 0xFF), 3)
                    << "probe " << i << " at (" << c.probes[i].at.x << ", " << c.probes[i].at.y << ")";
    }
}

// A page of flattened drawing reaches the device in bands of at most 2^21 pixels, and drawing far apart in one band
// as images of its own: two half-transparent squares at the left and right of the top of a 2000 x 4000 pixel page
// (100 x 200 pt at 1440 dpi), and a rectangle of 1500 x 2000 pixels below them.
TEST_F(PdfPrintTest, FlattenedDrawingReachesTheDeviceInBoundedBands)
{
    const std::string content = "/Half gs 1 0 0 rg 5 185 10 10 re f 85 185 10 10 re f 0 0 1 rg 10 10 75 100 re f\n";
    const std::string pdf = WritePdf(PdfOf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 200] /Contents 4 0 R "
        "/Resources << /ExtGState << /Half 5 0 R >> >> >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream",
        "<< /Type /ExtGState /ca 0.5 >>",
    }));
    std::string lines, error;
    auto device = Surface({2000, 4000}, 1440, &lines);
    ASSERT_TRUE(device);
    ASSERT_TRUE(qvp::pdf::PrintFile(*device, pdf, u"bands.pdf", {}, &error)) << error;
    device.reset();
    int64_t covered = 0;
    std::vector<RECTL> small;
    for (const std::string& line : Lines(lines, "DrvBitBlt")) {
        RECTL r{};
        ASSERT_EQ(std::sscanf(line.c_str(), "DrvBitBlt dst=(%d,%d,%d,%d)", &r.left, &r.top, &r.right, &r.bottom), 4)
            << line;
        const int64_t area = int64_t(r.right - r.left) * (r.bottom - r.top);
        EXPECT_LE(area, int64_t(1) << 21) << line;
        covered += area;
        if (r.bottom <= 400) small.push_back(r);
    }
    // The squares: 200 pixels each, 100 to 300 from the top, at 100 and at 1700 from the left, sent apart.
    ASSERT_EQ(small.size(), 2u) << lines;
    EXPECT_LE(small[0].right, 301);
    EXPECT_GE(small[1].left, 1699);
    // The rectangle, in bands.
    EXPECT_NEAR(double(covered), 2 * 200 * 200 + 1500.0 * 2000, 4 * 2000.0);
    EXPECT_GT(Lines(lines, "DrvBitBlt").size(), 3u) << lines;
}

// A JPEG image XObject whose colours change from pixel to pixel in every component, so that pixels in another
// order, from another row or through another colour transform show. Its data holds `rows` rows (its height unless
// given), whatever its dictionary's /Height says.
std::string RipplingJpegImage(int width, int height, int components, int rows = 0)
{
    const JpegForm form{.width = width,
                        .height = rows ? rows : height,
                        .components = components,
                        .hSample = 2,
                        .vSample = 2};
    const std::string jpeg = WriteJpeg(form, [&](int y, unsigned char* row) {
        for (int x = 0; x < width; ++x)
            for (int k = 0; k < components; ++k)
                row[x * components + k] = static_cast<unsigned char>((x * 37 + y * 11 + k * 90) & 255);
    });
    return "<< /Type /XObject /Subtype /Image /Width " + std::to_string(width) + " /Height " +
           std::to_string(height) + " /ColorSpace " + (components == 1 ? "/DeviceGray" : "/DeviceRGB") +
           " /BitsPerComponent 8 /Filter /DCTDecode /Length " + std::to_string(jpeg.size()) + " >>\nstream\n" + jpeg +
           "\nendstream";
}

// A file prepared before its print (PrepareFile, as qvhost print does) prints the pages a cold PrintFile prints,
// pixel for pixel: the first page's JPEG images decoded ahead are RGB and gray drawn at full size, the RGB one
// again on the second page; one drawn only reduced is decoded ahead for nothing; one whose data is not what its
// dictionary says (eight rows more) is refused ahead as the walker refuses it, and MuPDF's reading of it, which
// keeps the rows the dictionary names, is drawn as before.
TEST_F(PdfPrintTest, APreparedFilePrintsAsAColdOne)
{
    const std::string first =
        "q 60 0 0 40 5 55 cm /Rgb Do Q\nq 40 0 0 40 55 10 cm /Gray Do Q\n"
        "q 6 0 0 4 5 5 cm /Small Do Q\nq 40 0 0 30 5 15 cm /Cut Do Q\n";
    const std::string second = "q 90 0 0 60 5 20 cm /Rgb Do Q\n";
    const std::string resources = " /Resources << /XObject << /Rgb 7 0 R /Gray 8 0 R /Small 9 0 R /Cut 10 0 R >> >>";
    const std::string pdf = WritePdf(PdfOf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 5 0 R" + resources + " >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 6 0 R" + resources + " >>",
        "<< /Length " + std::to_string(first.size()) + " >>\nstream\n" + first + "endstream",
        "<< /Length " + std::to_string(second.size()) + " >>\nstream\n" + second + "endstream",
        RipplingJpegImage(48, 32, 3),
        RipplingJpegImage(40, 40, 1),
        RipplingJpegImage(32, 32, 3),
        RipplingJpegImage(48, 32, 3, /*rows=*/40),
    }));
    auto print = [&](bool prepared) {
        std::string lines, error;
        if (prepared) {
            EXPECT_EQ(qvp::pdf::PrepareFile(pdf, &error), 2) << error;
        }
        DWORD none = 0;
        auto device = Surface({100, 100}, 72, &lines, &none);
        std::vector<std::vector<BYTE>> pages;
        if (!device) return pages;
        qvp::pdf::PrintOptions options;
        options.pageDrawn = [&](int) { pages.push_back(Snapshot(*device)); };
        EXPECT_TRUE(qvp::pdf::PrintFile(*device, pdf, u"prepared.pdf", options, &error)) << error;
        return pages;
    };
    const std::vector<std::vector<BYTE>> cold = print(false);
    ASSERT_EQ(cold.size(), 2u);
    // The pictures are there: the RGB one's top left pixel at (5, 5) is not the page's white.
    EXPECT_NE(std::vector<BYTE>(cold[0].begin() + (5 * 100 + 5) * 3, cold[0].begin() + (5 * 100 + 6) * 3),
              std::vector<BYTE>(3, 0xFF));
    const std::vector<std::vector<BYTE>> prepared = print(true);
    ASSERT_EQ(prepared.size(), 2u);
    EXPECT_TRUE(prepared[0] == cold[0]);
    EXPECT_TRUE(prepared[1] == cold[1]);
}

// A prepared file that changes before its print is read again: the print is of the file as it is then, replaced
// by another file or written over in place. The prepared page draws the gradient image over the whole page; the
// file printed fills it green.
TEST_F(PdfPrintTest, APreparedFileChangedBeforeItsPrintIsReadAgain)
{
    const std::string before = MakePdf({"q 100 0 0 100 0 0 cm /Im1 Do Q\n"}, 100, 100);
    const std::string after = MakePdf({"0 1 0 rg 0 0 100 100 re f\n"}, 100, 100);
    for (const bool inPlace : {false, true}) {
        SCOPED_TRACE(inPlace ? "written over in place" : "replaced");
        const std::string pdf = WritePdf(before, "changed.pdf");
        std::string lines, error;
        ASSERT_EQ(qvp::pdf::PrepareFile(pdf, &error), 1) << error;
        if (inPlace) {
            std::ofstream(pdf, std::ios::binary | std::ios::trunc) << after;
        } else {
            std::filesystem::rename(WritePdf(after, "other.pdf"), pdf);
        }
        DWORD none = 0;
        auto device = Surface({100, 100}, 72, &lines, &none);
        ASSERT_TRUE(device);
        ULONG middle = 0;
        qvp::pdf::PrintOptions options;
        options.pageDrawn = [&](int) { middle = qvp::gdi::PixelRgb(device->PageBitmap(), 50, 50); };
        ASSERT_TRUE(qvp::pdf::PrintFile(*device, pdf, u"changed.pdf", options, &error)) << error;
        EXPECT_EQ(middle, 0x00FF00u);
    }
}

// PrepareFile refuses what PageCount refuses, with the same sentence, and counts the same pages. Each call
// replaces what the one before kept; the last document, whose image is being decoded ahead, is never printed
// and is released at exit (where the sanitizer build's leak checker looks).
TEST_F(PdfPrintTest, PrepareFileAnswersAsPageCount)
{
    const std::string sample = SamplePdf();
    const std::string cases[] = {
        "",
        "this is no PDF at all",
        sample.substr(0, 40),
        MakePdf({"q 100 0 0 100 0 0 cm /Im1 Do Q\n", "", ""}, 100, 100),
    };
    for (const std::string& bytes : cases) {
        SCOPED_TRACE(bytes.substr(0, 20));
        const std::string pdf = WritePdf(bytes);
        std::string counted, prepared;
        const int pages = qvp::pdf::PageCount(pdf, &counted);
        EXPECT_EQ(qvp::pdf::PrepareFile(pdf, &prepared), pages);
        EXPECT_EQ(prepared, counted);
    }
}

}  // namespace
}  // namespace qvtest
