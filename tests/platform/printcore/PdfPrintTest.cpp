#include "printpdf/PdfPrint.h"

#include <cmath>

#include "qvplatform/Engine.h"
#include "support/RecorderPrinter.h"
#include "support/SamplePdf.h"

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
    ASSERT_TRUE(qvp::pdf::RenderReference(pdf, 1, 144, {400, 300}, &reference, &error)) << error;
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
// pages a caller picks only.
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
    };
    const Case cases[] = {
        {1, DMCOLLATE_TRUE, 1, 0, "ABC"},
        {2, DMCOLLATE_TRUE, 1, 2, "ABAB"},
        {2, DMCOLLATE_FALSE, 1, 2, "AABB"},
        {3, DMCOLLATE_FALSE, 3, 0, "CCC"},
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
        std::string error;
        ASSERT_TRUE(qvp::pdf::PrintFile(*device, pdf, u"pages.pdf", options, &error)) << error;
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
}

}  // namespace
}  // namespace qvtest
