// Paths, clips and brushes of the rendering plug-in, drawn through its hooks into a job of the sample printer
// (the job options and the first page's set-up are the test's) and read back with the print-file reader; and
// one page of a PDF made here, printed through the core's flow.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "host/rkq/Dump.h"
#include "host/rkq/Raster.h"
#include "printpdf/PdfPrint.h"
#include "qvplatform/Engine.h"
#include "qvplatform/Platform.h"
#include "qvplatform/PrintDevice.h"
#include "render/draw/Brushes.h"
#include "render/draw/Paths.h"
#include "render/entry/BitBlt.h"
#include "render/entry/DdiHooks.h"
#include "render/items/DdmItems.h"
#include "render/job/DocumentFlow.h"
#include "render/job/JobState.h"
#include "render/output/BandCompression.h"
#include "render/pdev/OemPDEV.h"
#include "render/pdev/RenderPdev.h"
#include "support/OperatorDump.h"
#include "support/PlainJobOptions.h"
#include "support/Psnr.h"
#include "support/SamplePdf.h"
#include "support/SamplePrinter.h"
#include "support/TempRoot.h"
#include "windows.h"

namespace {

using Qvrend::RenderPdev;

// The resolution of the test's pages; a test that compares them with the document's own picture takes the
// device's.
uint32_t g_drawDpi = 254;

// What the job options loader would take from the printer's settings, for the tests that change them: the
// blending capabilities ("TransparentProcessMethod" Type1 to Type4 as 1, 3, 2, 0) and the band compression that
// setting item 330 asks for (the sample maps no setting to that item, so its jobs never compress images).
struct DrawJob {
    uint16_t transparencyMethod = 0;
    uint8_t bandMethod = 0;  // 0: as the band state was made
};
DrawJob g_drawJob;

// A portrait page of 200 x 300 mm with its printable area 10 mm in from the sides and 20 mm from top and bottom.
int DrawSetup(RenderPdev* pdev)
{
    Qvrend::PageLayout& l = pdev->job.layout;
    l = {};
    l.paper = {0, 2000, 3000, 1800, 2600, 100, 200, {0, 0}, 100, 100, 200, 200, 0, 0};
    l.outputPaper = l.paper;
    l.resolutionX = l.resolutionY = g_drawDpi;
    l.paperCode = 2;
    l.inputBin = 1;
    l.paperSize[0] = 200;
    l.paperSize[1] = 300;
    l.orientationCode = 1;
    // The band state is made when the document starts, after the job options were read.
    if (g_drawJob.bandMethod && pdev->job.bandState) pdev->job.bandState->requestedMethod = g_drawJob.bandMethod;
    return 0;
}

int DrawJobOptions(RenderPdev* pdev, uint32_t version)
{
    const int status = qvtest::PlainJobOptions(pdev, version);
    pdev->transparencyMethod = g_drawJob.transparencyMethod;
    return status;
}

const Qvrend::JobSetupServices kDrawServices{&DrawJobOptions, &DrawSetup};

using FillFn = BOOL (*)(SURFOBJ*, PATHOBJ*, CLIPOBJ*, BRUSHOBJ*, POINTL*, MIX, FLONG);
using StrokeFn = BOOL (*)(SURFOBJ*, PATHOBJ*, CLIPOBJ*, XFORMOBJ*, BRUSHOBJ*, POINTL*, LINEATTRS*, MIX);
using StrokeFillFn = BOOL (*)(SURFOBJ*, PATHOBJ*, CLIPOBJ*, XFORMOBJ*, BRUSHOBJ*, LINEATTRS*, BRUSHOBJ*, POINTL*, MIX,
                              FLONG);

constexpr MIX kDrawCopyPen = R2_COPYPEN << 8 | R2_COPYPEN;

POINTFIX Px(LONG x, LONG y) { return {x * 16, y * 16}; }

// A closed polygon of whole pixels.
qvp::gdi::PathPtr DrawPolygon(std::initializer_list<POINTFIX> points)
{
    auto path = qvp::gdi::MakePath();
    std::vector<POINTFIX> p(points);
    PATHOBJ_bMoveTo(path.get(), p[0]);
    PATHOBJ_bPolyLineTo(path.get(), p.data() + 1, static_cast<ULONG>(p.size() - 1));
    PATHOBJ_bCloseFigure(path.get());
    return path;
}

qvp::gdi::PathPtr DrawRectangle(LONG l, LONG t, LONG r, LONG b)
{
    return DrawPolygon({Px(l, t), Px(r, t), Px(r, b), Px(l, b)});
}

qvp::gdi::BrushPtr DrawSolid(ULONG rgb) { return qvp::gdi::MakeSolidBrush(rgb, 0); }

class DrawingTest : public qvtest::SamplePrinterTest {
protected:
    void SetUp() override
    {
        SamplePrinterTest::SetUp();
        g_drawDpi = 254;
        g_drawJob = {};
        qvp::SetSetting("screen.systemfonts", "0");
        qvp::SetSetting("clock.fixed", "2026-03-01T10:20:30Z");
        qvp::SetSetting("os.version", "10.0.19045");
        Open();
    }

    void Open()
    {
        qvp::PrintDeviceOptions options;
        options.printer = u"QV Sample";
        options.outputFile = u"C:\\job.out";
        std::string error;
        device_ = qvp::PrintDevice::Open(options, &error);
        ASSERT_NE(device_, nullptr) << error;
        Record()->job.setup = &kDrawServices;
    }

    // The device again after the printer's own settings changed, as the printer's properties keep them.
    void OpenWith(const std::string& pairs)
    {
        device_.reset();
        std::string out;
        ASSERT_EQ(qvtest::RunHost(root_.Path(), "settings 'QV Sample' --scope printer " + pairs, &out), 0) << out;
        Open();
    }

    RenderPdev* Record() { return static_cast<Qvrend::COemPDEVUni*>(device_->DevObj()->pdevOEM)->GetRenderPdev(); }
    SURFOBJ* Surface() { return device_->Surface(); }

    void StartPage()
    {
        std::string error;
        ASSERT_TRUE(device_->StartDoc(u"Paths", &error)) << error;
        ASSERT_TRUE(device_->StartPage(&error)) << error;
    }

    // Ends the document and answers the operators of its pages: what follows each page's matrix ("Aa") up to
    // its end, with the pages' log comments left out.
    std::vector<std::string> EndAndRead(std::string* pageMatrix = nullptr)
    {
        std::string error;
        EXPECT_TRUE(device_->SendPage(&error)) << error;
        EXPECT_TRUE(device_->EndDoc(false, &error)) << error;
        std::vector<std::string> ops;
        bool inPage = false;
        std::istringstream lines(qvtest::DumpFile(qvtest::ReadWholeFile(u"C:\\job.out"), true));
        for (std::string line; std::getline(lines, line);) {
            if (jobResolution_.empty() && line.rfind("FA ", 0) == 0) jobResolution_ = line;
            if (!inPage && line.rfind("Aa ", 0) == 0) {
                inPage = true;
                if (pageMatrix) *pageMatrix = line;
                continue;
            }
            if (line.find("EndPage of Logical") != std::string::npos) inPage = false;
            if (inPage && line.rfind("EP ", 0) != 0) ops.push_back(line);
        }
        return ops;
    }

    // Prints the 4-inch square document at `path` at the device's resolution, draws the job with the print-file
    // rasteriser and answers its PSNR against the document's own picture over the page's printable part; the
    // job's bytes go to *bytes. -1 (with a failure) when a step fails.
    double PrintedPsnr(const std::string& path, std::vector<uint8_t>* bytes)
    {
        const LONG dpi = device_->Resolution().cx;
        EXPECT_EQ(device_->Resolution().cy, dpi);
        g_drawDpi = static_cast<uint32_t>(dpi);
        std::string error;
        if (!qvp::pdf::PrintFile(*device_, path, u"oracle.pdf", {}, &error)) {
            ADD_FAILURE() << error;
            return -1;
        }
        std::ifstream in(qvp::MapPath(u"C:\\job.out"), std::ios::binary);
        bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        qvrkq::RasterOptions options;
        options.dpi = dpi;
        options.paperSize = [](uint8_t) { return std::optional<qvrkq::SheetSize>(qvrkq::SheetSize{200, 300}); };
        qvrkq::RasterPage printed;
        qvrkq::RasterizeStream(bytes->data(), bytes->size(), options,
                               [&](int, const qvrkq::RasterPage& page) { printed = page; });
        std::vector<BYTE> reference;
        const SIZE paper = device_->PaperSize();
        if (printed.width <= 0 || !qvp::pdf::RenderReference(path, 1, {dpi, dpi}, paper, &reference, &error)) {
            ADD_FAILURE() << "nothing printed or no reference: " << error;
            return -1;
        }
        // A point of the document lies on the reference where the walker puts it on the paper; on the printed
        // page, shifted from the device's printable corner to the job's (10 mm and 20 mm in).
        const POINT device = device_->PrintableOffset();
        const int shiftX = static_cast<int>(std::lround(10 / 25.4 * dpi)) - device.x;
        const int shiftY = static_cast<int>(std::lround(20 / 25.4 * dpi)) - device.y;
        const int size = 4 * dpi;  // the document's page
        const int left = device.x, top = device.y;
        if (left >= size || top >= size) {
            ADD_FAILURE() << "the printable area misses the page";
            return -1;
        }
        std::vector<uint8_t> a, b;
        for (int y = top; y < size; ++y)
            for (int x = left; x < size; ++x)
                for (int c = 0; c < 3; ++c) {
                    a.push_back(printed.rgb[(size_t(y + shiftY) * printed.width + x + shiftX) * 3 + c]);
                    b.push_back(reference[(size_t(y) * paper.cx + x) * 3 + c]);
                }
        const int width = size - left, height = size - top;
        return qvtest::PsnrRgb(a, b, width, {0, 0, width, height});
    }

    template <typename Fn>
    Fn Hook(ULONG index)
    {
        return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(device_->Hook(index)));
    }
    BOOL Fill(PATHOBJ* path, CLIPOBJ* clip, BRUSHOBJ* brush, FLONG options = FP_WINDINGMODE, MIX mix = kDrawCopyPen,
              POINTL* origin = nullptr)
    {
        return Hook<FillFn>(INDEX_DrvFillPath)(Surface(), path, clip, brush, origin, mix, options);
    }
    BOOL Stroke(PATHOBJ* path, XFORMOBJ* xform, BRUSHOBJ* brush, LINEATTRS* attributes, CLIPOBJ* clip = nullptr)
    {
        return Hook<StrokeFn>(INDEX_DrvStrokePath)(Surface(), path, clip, xform, brush, nullptr, attributes,
                                                   kDrawCopyPen);
    }

    std::unique_ptr<qvp::PrintDevice> device_;
    std::string jobResolution_;  // the job's first "FA"
};

TEST_F(DrawingTest, AFilledRectangleIsOneOperatorAndItsUnchangedStateIsNotSentAgain)
{
    StartPage();
    auto rect = DrawRectangle(10, 20, 110, 70);
    auto red = DrawSolid(0xFF0000);
    ASSERT_TRUE(Fill(rect.get(), nullptr, red.get()));
    ASSERT_TRUE(Fill(rect.get(), nullptr, red.get()));
    const std::vector<std::string> expected = {
        "AR",               // the clip of a new page is not known
        "AL 1 13",          // copy pen
        "AM 2 4 255 0 0",   // the fill colour
        "AJ 2",             // winding
        "AK 2",             // fill
        "CG 10 20 110 70",  // the rectangle
        "CG 10 20 110 70",  // the second call: only the rectangle
    };
    EXPECT_EQ(EndAndRead(), expected);
}

TEST_F(DrawingTest, FailuresOfThePathBodyAreFalseAtTheHooks)
{
    StartPage();
    auto rect = DrawRectangle(10, 20, 110, 70);
    auto red = DrawSolid(0xFF0000);
    // Fill options other than alternate and winding are refused.
    SetLastError(0);
    EXPECT_FALSE(Fill(rect.get(), nullptr, red.get(), 3));
    // A failed job makes every path call fail at once (the body's -1, which must not read as TRUE).
    Record()->stateFlags |= Qvrend::kStateJobFailed;
    EXPECT_FALSE(Fill(rect.get(), nullptr, red.get()));
    LINEATTRS pen{};
    pen.elWidth.l = 1;
    EXPECT_FALSE(Stroke(rect.get(), nullptr, red.get(), &pen));
    Record()->stateFlags &= ~Qvrend::kStateJobFailed;
    // Without a brush only the inversion of the destination can be drawn.
    EXPECT_FALSE(Fill(rect.get(), nullptr, nullptr));
    EXPECT_TRUE(Fill(rect.get(), nullptr, nullptr, FP_WINDINGMODE, R2_NOT << 8 | R2_NOT));
    const std::vector<std::string> ops = EndAndRead();
    ASSERT_FALSE(ops.empty());
    // Only the inversion (mix 6) drew a rectangle.
    EXPECT_EQ(std::count(ops.begin(), ops.end(), "CG 10 20 110 70"), 1) << ops.size();
    EXPECT_NE(std::find(ops.begin(), ops.end(), "AL 1 6"), ops.end());
}

TEST_F(DrawingTest, AZeroSizeRectangleIsStrokedAsASixteenthOfAPixelWithARoundJoin)
{
    StartPage();
    auto dot = DrawRectangle(40, 50, 40, 50);
    auto blue = DrawSolid(0x0000FF);
    auto identity = qvp::gdi::MakeXform({1, 0, 0, 1, 0, 0});
    LINEATTRS pen{};
    pen.fl = LA_GEOMETRIC;
    pen.iJoin = JOIN_MITER;
    pen.iEndCap = ENDCAP_BUTT;
    pen.elWidth.e = 2;
    pen.eMiterLimit = 10;
    ASSERT_TRUE(Stroke(dot.get(), identity.get(), blue.get(), &pen));
    const std::vector<std::string> expected = {
        "AR",   "AF 2",    "AE 1",           "AG 10", "AD 2",
        "AH 1", "AL 1 13", "AM 1 4 0 0 255", "AK 1",  "Cg 40 50 40.0625 50.0625",
    };
    EXPECT_EQ(EndAndRead(), expected);
}

TEST_F(DrawingTest, AStrokedBezierKeepsItsDashesAndRoundJoinsAndAWorldPenMapsItsPointsBack)
{
    StartPage();
    auto curve = qvp::gdi::MakePath();
    PATHOBJ_bMoveTo(curve.get(), Px(100, 100));
    POINTFIX controls[3] = {Px(150, 50), Px(250, 150), Px(300, 100)};
    PATHOBJ_bPolyBezierTo(curve.get(), controls, 3);
    auto black = DrawSolid(0x000000);
    FLOAT_LONG dashes[2];
    dashes[0].e = 6;
    dashes[1].e = 3;
    LINEATTRS pen{};
    pen.fl = LA_GEOMETRIC | LA_STYLED;
    pen.iJoin = JOIN_ROUND;
    pen.iEndCap = ENDCAP_ROUND;
    pen.elWidth.e = 3;
    pen.eMiterLimit = 4;
    pen.cstyle = 2;
    pen.pstyle = dashes;
    pen.elStyleState.e = 1.5f;
    auto identity = qvp::gdi::MakeXform({1, 0, 0, 1, 0, 0});
    ASSERT_TRUE(Stroke(curve.get(), identity.get(), black.get(), &pen));
    // The same curve under a world transform that doubles: the pen is the world's, so the page transform is
    // doubled while the path is painted and the points go out in world units (halved).
    auto twice = qvp::gdi::MakeXform({2, 0, 0, 2, 0, 0});
    ASSERT_TRUE(Stroke(curve.get(), twice.get(), black.get(), &pen));
    std::string page;
    const std::vector<std::string> ops = EndAndRead(&page);
    const std::vector<std::string> first = {
        "AR",
        "AF 2",
        "AE 2",
        "AG 4",
        "AD 3",
        "Ah 6 1.5 2 6 3",
        "AL 1 13",
        "AM 1 4 0 0 0",
        "BA",
        "BB 100 100",
        "BU 1 150 50 250 150 300 100",
        "AK 1",
        "BD",
    };
    ASSERT_GE(ops.size(), first.size());
    EXPECT_EQ(std::vector<std::string>(ops.begin(), ops.begin() + first.size()), first);
    // The page matrix doubled: its four scale and shear terms twice, its offsets unchanged.
    std::istringstream in(page.substr(3));
    float m[6];
    for (float& v : m) in >> v;
    std::string doubled = "Aa";
    for (int i = 0; i < 6; ++i) doubled += " " + qvrkq::FloatText(i < 4 ? m[i] * 2 : m[i]);
    const std::vector<std::string> second = {
        "Ah 6 1.5 2 6 3", "BA", "Bb 50 50", "Bu 1 75 25 125 75 150 50", doubled, "BD", page,
    };
    EXPECT_EQ(std::vector<std::string>(ops.begin() + first.size(), ops.end()), second);
}

TEST_F(DrawingTest, CosmeticDashesAreCountedInUnitsOfTheSettingAtTheResolution)
{
    StartPage();
    // The sample's dash unit (setting 467) is not 1 to 24: the unit is 24 dots at 600 dpi, scaled to the
    // job's resolution.
    const uint32_t unitSetting = Qvrend::GetSettingNumber(Record(), 467, 0, 0) & 0xFF;
    ASSERT_TRUE(unitSetting < 1 || unitSetting > 24) << unitSetting;
    const int32_t resolution = static_cast<int32_t>(Qvrend::GetSettingNumber(Record(), 20, 0, 0) & 0xFFFF);
    ASSERT_GT(resolution, 0);
    const int32_t unit = 24 * resolution / 600;
    auto line = qvp::gdi::MakePath();
    PATHOBJ_bMoveTo(line.get(), Px(10, 10));
    POINTFIX to = Px(400, 10);
    PATHOBJ_bPolyLineTo(line.get(), &to, 1);
    auto black = DrawSolid(0);
    FLOAT_LONG style[2];
    style[0].l = 2;
    style[1].l = 1;
    LINEATTRS pen{};
    pen.fl = LA_STYLED;
    pen.elWidth.l = 1;
    pen.cstyle = 2;
    pen.pstyle = style;
    ASSERT_TRUE(Stroke(line.get(), nullptr, black.get(), &pen));
    // Beginning with a gap: the last entry first, the offset moved by it.
    pen.fl |= LA_STARTGAP;
    ASSERT_TRUE(Stroke(line.get(), nullptr, black.get(), &pen));
    const std::vector<std::string> ops = EndAndRead();
    std::vector<std::string> dashes;
    for (const std::string& op : ops)
        if (op.rfind("AH ", 0) == 0) dashes.push_back(op);
    const std::vector<std::string> expected = {
        "AH 6 0 2 " + std::to_string(2 * unit) + " " + std::to_string(unit),
        "AH 6 " + std::to_string(unit) + " 2 " + std::to_string(unit) + " " + std::to_string(2 * unit),
    };
    EXPECT_EQ(dashes, expected);
}

TEST_F(DrawingTest, ClipsFollowTheDrawingCallsAndAnUnchangedClipIsNotSentAgain)
{
    StartPage();
    auto triangle = DrawPolygon({Px(50, 150), Px(600, 150), Px(200, 700)});
    auto green = DrawSolid(0x00FF00);
    RECTL outer{100, 100, 500, 500}, inner{120, 120, 400, 400}, wide{0, 0, 1000, 1000};
    auto outerClip = qvp::gdi::MakeRectClip({&outer, 1});
    auto innerClip = qvp::gdi::MakeRectClip({&inner, 1});
    auto wideClip = qvp::gdi::MakeRectClip({&wide, 1});
    // A clip of two rectangles is a complex one, sent as a path.
    RECTL pieces[2] = {{100, 100, 300, 200}, {150, 200, 250, 400}};
    auto complexClip = qvp::gdi::MakeRectClip({pieces, 2});
    ASSERT_EQ(complexClip->iDComplexity, DC_COMPLEX);

    ASSERT_TRUE(Fill(triangle.get(), outerClip.get(), green.get()));    // a rectangle clip
    ASSERT_TRUE(Fill(triangle.get(), innerClip.get(), green.get()));    // inside it: narrowed without a reset
    ASSERT_TRUE(Fill(triangle.get(), complexClip.get(), green.get()));  // a path clip
    ASSERT_TRUE(Fill(triangle.get(), complexClip.get(), green.get()));  // the same again: nothing sent
    // Another clip object of the same region: compared by its path, and not sent either.
    auto twin = qvp::gdi::IntersectClip(complexClip.get(), wide);
    ASSERT_NE(twin->iUniq, complexClip->iUniq);
    ASSERT_TRUE(Fill(triangle.get(), twin.get(), green.get()));
    ASSERT_TRUE(Fill(triangle.get(), wideClip.get(), green.get()));  // holds the drawing: a reset, no clip
    const std::vector<std::string> ops = EndAndRead();

    const std::vector<std::string> path = {"BA", "BB 50 150", "B0 2 550 0 -400 550", "BC"};
    std::vector<std::string> expected = {"AR", "AB 100 100 500 500", "AL 1 13", "AM 2 4 0 255 0", "AJ 2"};
    expected.insert(expected.end(), path.begin(), path.end());
    expected.insert(expected.end(), {"AK 2", "BD", "AB 120 120 400 400"});
    expected.insert(expected.end(), path.begin(), path.end());
    expected.insert(expected.end(), {"BD", "AR", "BA"});
    ASSERT_GT(ops.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(ops.begin(), ops.begin() + static_cast<long>(expected.size())), expected);
    // The clip's outline: its two rectangles as closed figures, then "AC" (the fill mode is set already).
    const auto clip = std::find(ops.begin() + static_cast<long>(expected.size()), ops.end(), "AC");
    ASSERT_NE(clip, ops.end());
    EXPECT_EQ(std::count(ops.begin() + static_cast<long>(expected.size()), clip, "BC"), 2);
    // After it the drawing, the same drawing twice without any clip operator, and the reset for the wide clip.
    std::vector<std::string> after;
    for (int call = 0; call < 4; ++call) {
        if (call == 3) after.push_back("AR");
        after.insert(after.end(), path.begin(), path.end());
        after.push_back("BD");
    }
    EXPECT_EQ(std::vector<std::string>(clip + 1, ops.end()), after);
}

TEST_F(DrawingTest, ANewPageSendsItsClipAgain)
{
    StartPage();
    auto triangle = DrawPolygon({Px(50, 150), Px(600, 150), Px(200, 700)});
    auto green = DrawSolid(0x00FF00);
    RECTL pieces[2] = {{100, 100, 300, 200}, {150, 200, 250, 400}};
    auto clip = qvp::gdi::MakeRectClip({pieces, 2});
    ASSERT_TRUE(Fill(triangle.get(), clip.get(), green.get()));
    std::string error;
    ASSERT_TRUE(device_->SendPage(&error)) << error;
    ASSERT_TRUE(device_->StartPage(&error)) << error;
    // What the printer holds at a new page is not known: the same clip is reset and sent again.
    ASSERT_TRUE(Fill(triangle.get(), clip.get(), green.get()));
    const std::vector<std::string> ops = EndAndRead();
    EXPECT_EQ(std::count(ops.begin(), ops.end(), "AC"), 2);
    EXPECT_EQ(std::count(ops.begin(), ops.end(), "AR"), 2);  // each page's first: then no clip is left to reset
}

TEST_F(DrawingTest, AFilledRectangleIsCutToARectangleClipInsteadOfClipping)
{
    StartPage();
    RECTL area{50, 20, 500, 500};
    auto clip = qvp::gdi::MakeRectClip({&area, 1});
    auto reaching = DrawRectangle(0, 0, 200, 100);
    auto outside = DrawRectangle(600, 600, 700, 700);
    auto red = DrawSolid(0xFF0000);
    ASSERT_TRUE(Fill(reaching.get(), clip.get(), red.get()));
    // Nothing of it lies inside the clip: nothing is drawn, and that is no failure.
    ASSERT_TRUE(Fill(outside.get(), clip.get(), red.get()));
    const std::vector<std::string> expected = {"AR", "AL 1 13", "AM 2 4 255 0 0", "AJ 2", "AK 2", "CG 50 20 200 100"};
    EXPECT_EQ(EndAndRead(), expected);
}

TEST_F(DrawingTest, AnEllipseIsOneOperatorAndALineOnTheDeviceIsACosmeticStroke)
{
    StartPage();
    auto oval = DrawRectangle(100, 200, 300, 260);
    qvp::gdi::SetPathFlags(oval.get(), PO_ELLIPSE);
    auto red = DrawSolid(0xFF0000);
    ASSERT_TRUE(Fill(oval.get(), nullptr, red.get()));
    ASSERT_TRUE(Qvrend::DrvLineTo(Surface(), nullptr, red.get(), 10, 10, 100, 10, nullptr, kDrawCopyPen));
    const std::vector<std::string> expected = {
        "AR",   "AL 1 13", "AM 2 4 255 0 0", "AJ 2", "AK 2",     "Cc 200 230 100 30 0 360",
        "AD 1", "AH 1",    "AM 1 4 255 0 0", "BA",   "BB 10 10", "B0 1 90 0",
        "AK 1", "BD",
    };
    EXPECT_EQ(EndAndRead(), expected);
}

// A realised brush record of the test: the header, the rows and the palette.
struct DrawBrushRecord {
    alignas(8) uint8_t bytes[128] = {};
    DrawBrushRecord(int32_t w, int32_t h, uint32_t format, uint32_t kind, std::vector<uint8_t> rows,
                    std::vector<uint32_t> palette)
    {
        Qvrend::RealizedBrush head{w,
                                   h,
                                   format,
                                   Qvrend::kBrushTopDown,
                                   static_cast<uint32_t>(palette.size()),
                                   static_cast<uint32_t>(sizeof head + rows.size()),
                                   kind};
        std::memcpy(bytes, &head, sizeof head);
        if (!rows.empty()) std::memcpy(bytes + sizeof head, rows.data(), rows.size());
        std::memcpy(bytes + head.paletteOffset, palette.data(), palette.size() * 4);
    }
};

TEST_F(DrawingTest, HatchPatternAndImageBrushesAreSelectedThroughTheFillHook)
{
    StartPage();
    auto rect = DrawRectangle(0, 0, 64, 32);
    // Brushes of the engine whose realisation is the test's record.
    auto hatch = qvp::gdi::MakeHatchBrush(Surface(), HS_CROSS, 0x112233, 0);
    DrawBrushRecord hatchRecord(0, 0, 0, HS_CROSS, {}, {0x112233, 0x445566});
    hatch->pvRbrush = hatchRecord.bytes;
    POINTL origin{3, 4};
    ASSERT_TRUE(Fill(rect.get(), nullptr, hatch.get(), FP_WINDINGMODE, kDrawCopyPen, &origin));
    // A background left as it is (R2_NOP): the first colour goes unconverted into slot 2.
    ASSERT_TRUE(Fill(rect.get(), nullptr, hatch.get(), FP_WINDINGMODE, R2_NOP << 8 | R2_COPYPEN));

    auto pattern = qvp::gdi::MakeHatchBrush(Surface(), HS_CROSS, 0, 0);
    DrawBrushRecord patternRecord(8, 2, Qvrend::kBrushFormat1Bit, 7, {0xF0, 0, 0, 0, 0x0F, 0, 0, 0},
                                  {0xFF0000, 0x00FF00});
    pattern->pvRbrush = patternRecord.bytes;
    ASSERT_TRUE(Fill(rect.get(), nullptr, pattern.get()));

    auto image = qvp::gdi::MakeHatchBrush(Surface(), HS_CROSS, 0, 0);
    DrawBrushRecord imageRecord(2, 1, Qvrend::kBrushFormat8Bit, 7, {1, 0, 0, 0}, {0x000000, 0xFF8000});
    image->pvRbrush = imageRecord.bytes;
    ASSERT_TRUE(Fill(rect.get(), nullptr, image.get()));

    const std::vector<std::string> expected = {
        "AR",
        "AL 1 13",
        "AQ 2 1 4 17 34 51",       // the first colour in slot 1
        "AN 3 4 2 4 68 85 102 6",  // the second colour with the hatch code of HS_CROSS (4 + 2)
        "AJ 2",
        "AK 2",
        "CG 0 0 64 32",
        "AQ 2 2 4 17 34 51",  // slot 2: the background is left
        "AN 0 0 2 4 68 85 102 6",
        "CG 0 0 64 32",
        "AQ 2 1 4 0 255 0",               // a 1-bit pattern: the second colour in slot 1
        "AO 0 0 2 4 255 0 0 1 8 2 f00f",  // the first colour and the rows packed to bytes
        "CG 0 0 64 32",
        "AP 0 0 2 4 8 2 1 1 6 0080ff000000",  // palette 1 then 0, blue, green, red
        "CG 0 0 64 32",
    };
    EXPECT_EQ(EndAndRead(), expected);
}

TEST_F(DrawingTest, ConstantAlphaIsDrawnThroughAHalftonePatternAtItsResolution)
{
    StartPage();
    ASSERT_EQ(Qvrend::PrepareDrawing(Record()), 0);
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 100, 0};
    uint32_t rop = 0xCACA;
    ASSERT_EQ(Qvrend::AlphaBlendRop(Surface(), &blend, &rop), 1);
    EXPECT_EQ(rop, 0xCACAu);
    blend.SourceConstantAlpha = 31;
    ASSERT_EQ(Qvrend::AlphaBlendRop(Surface(), &blend, &rop), 1);
    blend.SourceConstantAlpha = 255;
    ASSERT_EQ(Qvrend::AlphaBlendRop(Surface(), &blend, &rop), 1);
    EXPECT_EQ(rop, 0xCCCCu);
    blend.BlendFlags = 1;
    EXPECT_EQ(Qvrend::AlphaBlendRop(Surface(), &blend, &rop), 0);
    const std::vector<std::string> ops = EndAndRead();
    // The job's own resolution, as its beginning set it.
    const std::string ownResolution = jobResolution_;
    ASSERT_EQ(ownResolution.rfind("FA 1 ", 0), 0u) << ownResolution;
    const std::vector<std::string> expected = {
        "AL 2 202",  // 0xCA: the source where the pattern is set
        "FA 1 300", "AQ 3 1 4 255 255 255", "AO 0 0 3 4 0 0 0 1 8 8 5555555555555555", ownResolution,
        // Alpha 31: the empty pattern at the layer's own resolution.
        "AO 0 0 3 4 0 0 0 1 8 8 0000000000000000",
        "AL 2 204",  // alpha 255: copy the source
    };
    EXPECT_EQ(ops, expected);
}

TEST_F(DrawingTest, ABezierRunOfSevenPointsAfterItsStartIsRefused)
{
    StartPage();
    ASSERT_EQ(Qvrend::PrepareDrawing(Record()), 0);
    POINTFIX points[8] = {};
    Qvrend::CopiedSubPath run{PD_BEGINSUBPATH | PD_ENDSUBPATH | PD_BEZIERS, 8, points};
    SetLastError(0);
    EXPECT_EQ(Qvrend::EmitPath(Record()->operatorLayer, nullptr, &run, 1), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    run.count = 7;  // six after the start: two curves
    EXPECT_EQ(Qvrend::EmitPath(Record()->operatorLayer, nullptr, &run, 1), 1);
    EndAndRead();
}

TEST_F(DrawingTest, APdfPageOfAFilledRectangleBecomesOneRectangle)
{
    // A 4-inch square page with a red inch square an inch in from its left and bottom edges.
    const std::string pdf = qvtest::MakePdf({"q 1 0 0 rg 72 72 72 72 re f Q\n"}, 288, 288);
    const std::string path = root_.Path() + "/square.pdf";
    std::ofstream(path, std::ios::binary) << pdf;
    std::string error;
    ASSERT_TRUE(qvp::pdf::PrintFile(*device_, path, u"square.pdf", {}, &error)) << error;
    std::ifstream in(qvp::MapPath(u"C:\\job.out"), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::ostringstream out;
    ASSERT_TRUE(qvrkq::DumpStream(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), {}, out, &error))
        << error;
    // An inch is the resolution's pixels; the page's top left corner lies on the paper's, the surface at the
    // printable offset.
    const LONG dpi = device_->Resolution().cx, dpiY = device_->Resolution().cy;
    const POINT offset = device_->PrintableOffset();
    const std::string rect = "CG " + std::to_string(dpi - offset.x) + " " + std::to_string(2 * dpiY - offset.y) +
                             " " + std::to_string(2 * dpi - offset.x) + " " + std::to_string(3 * dpiY - offset.y);
    const std::string dump = out.str();
    EXPECT_NE(dump.find("AM 2 4 255 0 0\nAJ 2\nAK 2\n" + rect + "\n"), std::string::npos) << rect << "\n" << dump;
}

// Filled and stroked shapes, a dashed curve with round joins, and nested clips (a rectangle, then a circle),
// the last one twice, drawn by the print-file rasteriser from the printed job and compared with the document's
// own picture.
TEST_F(DrawingTest, APrintedPageOfPathsAndClipsLooksLikeTheDocument)
{
    const std::string circle =
        "210 30 m 243 30 270 57 270 90 c 270 123 243 150 210 150 c 177 150 150 123 150 90 c "
        "150 57 177 30 210 30 c h W n\n";
    const std::string content =
        "q 0 0 1 rg 20 20 100 60 re f Q\n"
        "q 1 0 0 RG 6 w 1 j 1 J [18 9] 0 d 30 150 m 90 260 170 100 260 220 c S Q\n"
        "q 0 0 0 RG 0.9 0.9 0 rg 3 w 40 100 m 120 100 l 80 140 l h B Q\n"
        "q 160 40 100 100 re W n " +
        circle + "0 0.6 0 rg 140 20 140 140 re f 0.5 0 0.5 rg 170 70 30 30 re f Q\n";
    const std::string pdf = qvtest::MakePdf({content}, 288, 288);
    const std::string path = root_.Path() + "/paths.pdf";
    std::ofstream(path, std::ios::binary) << pdf;
    std::vector<uint8_t> bytes;
    // At the printer's other resolution first.
    ASSERT_NO_FATAL_FAILURE(OpenWith("Resolution=300dpi"));
    ASSERT_EQ(device_->Resolution().cx, 300);
    EXPECT_GE(PrintedPsnr(path, &bytes), 22.0) << "300 dpi";
    ASSERT_NO_FATAL_FAILURE(OpenWith("Resolution=600dpi"));
    const double psnr = PrintedPsnr(path, &bytes);
    std::string error;
    // The dump: the curve's pen is the document's (round joins and caps, 6 points wide, dashes of 18 and 9
    // points), and the circle clip is sent once for the two fills under it.
    std::ostringstream dump;
    ASSERT_TRUE(qvrkq::DumpStream(bytes.data(), bytes.size(), {}, dump, &error)) << error;
    std::vector<std::string> lines;
    std::istringstream dumped(dump.str());
    for (std::string line; std::getline(dumped, line);) lines.push_back(line);
    const std::vector<std::string> pen = {"AF 2", "AE 2", "AG 10", "AD 6", "AH 6 0 2 18 9"};
    EXPECT_NE(std::search(lines.begin(), lines.end(), pen.begin(), pen.end()), lines.end()) << dump.str();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "AC"), 1);
    const auto clipped = std::find(lines.begin(), lines.end(), "AC");
    const auto pageEnd = std::find(clipped, lines.end(), "FB");
    std::vector<std::string> drawn;
    for (auto it = clipped + 1; it != pageEnd; ++it)
        if (it->rfind("EP ", 0) != 0) drawn.push_back(it->substr(0, 2));  // without the page's log comment
    const std::vector<std::string> twoFills = {"AM", "Cg", "AM", "Cg"};
    EXPECT_EQ(drawn, twoFills);
    // The rasterisers differ in anti-aliasing and by a fraction of a pixel where the job's corner does not lie
    // on a whole pixel; a shape misplaced, a wrong pen or a missing clip costs far more.
    EXPECT_GE(psnr, 22.0);
}

TEST(DrawingRules, RasterOperationsMapToTheDevicesMixCodes)
{
    struct Case {
        uint32_t rop;
        uint16_t codes;
    };
    const Case cases[] = {
        {0xF0F0, 0x0D0D},  // pattern copy in both halves
        {0x1234, 0x0D0D},  // neither byte is known
        {0xFF00, 0x1001},  // white is code 16, black code 1
        {0xAA55, 0x0B06},  // the destination kept, inverted
        {0x0AFA, 0x030F},  // searched by value, not by position
    };
    for (const Case& c : cases) EXPECT_EQ(Qvrend::MapRop(c.rop), c.codes) << std::hex << c.rop;
}

TEST(DrawingRules, BrushPixelsExpandToThreeBytesFromTheirPalette)
{
    // A 4-bit 3 x 2 brush stored bottom up: its last stored row is the top one.
    DrawBrushRecord record(3, 2, Qvrend::kBrushFormat4Bit, 7, {0x12, 0x30, 0, 0, 0x45, 0x60, 0, 0},
                           {0, 0x010203, 0x040506, 0x070809, 0x0A0B0C, 0x0D0E0F, 0x101112});
    auto* brush = reinterpret_cast<Qvrend::RealizedBrush*>(record.bytes);
    brush->flags = 0;
    size_t size = 0;
    ASSERT_EQ(Qvrend::ExpandBrushBits(brush, &size, nullptr), 1);
    ASSERT_GE(size, 18u);
    std::vector<uint8_t> pixels(size);
    ASSERT_EQ(Qvrend::ExpandBrushBits(brush, &size, pixels.data()), 1);
    ASSERT_EQ(size, 18u);
    // Top row: indexes 4, 5, 6; bottom row: 1, 2, 3 (the high nibble first); each entry blue, green, red.
    const std::vector<uint8_t> expected = {0x0C, 0x0B, 0x0A, 0x0F, 0x0E, 0x0D, 0x12, 0x11, 0x10,
                                           0x03, 0x02, 0x01, 0x06, 0x05, 0x04, 0x09, 0x08, 0x07};
    EXPECT_EQ(std::vector<uint8_t>(pixels.begin(), pixels.begin() + 18), expected);
    // Widths the stream cannot carry, and formats without pixels, are refused.
    brush->width = 40000;
    EXPECT_EQ(Qvrend::ExpandBrushBits(brush, &size, nullptr), 0);
    brush->width = 3;
    brush->format = Qvrend::kBrushFormat1Bit;
    EXPECT_EQ(Qvrend::ExpandBrushBits(brush, &size, nullptr), 0);
}

// A copied clip path of one closed run of the given points (the layout CopyPathRecords makes).
struct DrawClipCopy {
    std::vector<uint8_t> bytes;
    explicit DrawClipCopy(std::vector<POINTFIX> points)
        : bytes(sizeof(Qvrend::CopiedSubPath) + points.size() * sizeof(POINTFIX))
    {
        auto* entry = reinterpret_cast<Qvrend::CopiedSubPath*>(bytes.data());
        auto* at = reinterpret_cast<POINTFIX*>(bytes.data() + sizeof(Qvrend::CopiedSubPath));
        *entry = {PD_BEGINSUBPATH | PD_ENDSUBPATH | PD_CLOSEFIGURE, static_cast<uint32_t>(points.size()), at};
        std::memcpy(at, points.data(), points.size() * sizeof(POINTFIX));
    }
    const Qvrend::CopiedSubPath* Entries() const
    {
        return reinterpret_cast<const Qvrend::CopiedSubPath*>(bytes.data());
    }
    uint32_t Size() const { return static_cast<uint32_t>(bytes.size()); }
};

TEST(DrawingRules, AGivenClipCopyIsKeptAndComparedByItsContent)
{
    RenderPdev* pdev = Qvrend::CreateRenderPdev(nullptr, nullptr);
    ASSERT_NE(pdev, nullptr);
    const DrawClipCopy square({Px(0, 0), Px(10, 0), Px(10, 10), Px(0, 10)});
    const DrawClipCopy other({Px(0, 0), Px(10, 0), Px(10, 10), Px(0, 11)});
    // Not yet held by the device: kept, to be written from the kept copy.
    EXPECT_EQ(Qvrend::CompareClipPath(pdev, nullptr, square.Entries(), square.Size(), 1), Qvrend::kClipSaved);
    ASSERT_NE(pdev->savedClipPath, nullptr);
    // The kept copy's entry points into the kept copy, not into the caller's.
    const auto* kept = static_cast<const Qvrend::CopiedSubPath*>(pdev->savedClipPath);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(kept->points),
              static_cast<const uint8_t*>(pdev->savedClipPath) + sizeof(Qvrend::CopiedSubPath));
    // Equal only while the device holds it as its clip path.
    EXPECT_EQ(Qvrend::CompareClipPath(pdev, nullptr, square.Entries(), square.Size(), 1), Qvrend::kClipSaved);
    pdev->clipState = Qvrend::kClipPath;
    EXPECT_EQ(Qvrend::CompareClipPath(pdev, nullptr, square.Entries(), square.Size(), 1), Qvrend::kClipUnchanged);
    EXPECT_EQ(Qvrend::CompareClipPath(pdev, nullptr, other.Entries(), other.Size(), 1), Qvrend::kClipSaved);
    // A copy whose counts do not add up to its size is refused.
    EXPECT_EQ(Qvrend::CompareClipPath(pdev, nullptr, square.Entries(), square.Size() + 8, 1),
              Qvrend::kClipCompareFailed);
    EXPECT_EQ(Qvrend::CompareClipPath(pdev, nullptr, square.Entries(), 8, 1), Qvrend::kClipCompareFailed);
    Qvrend::ResetClipState(pdev);
    EXPECT_EQ(pdev->savedClipPath, nullptr);
    EXPECT_EQ(pdev->clipState, Qvrend::kClipUnknown);
    Qvrend::FreeRenderPdev(pdev);
}

TEST(DrawingRules, TheWorldTransformComesBeforeThePageTransform)
{
    const float m[6] = {1, 2, 3, 4, 5, 6}, p[6] = {7, 8, 9, 10, 11, 12};
    float out[6];
    Qvrend::CombineTransforms(out, m, p);
    // Row vectors: (x, y, 1) times m, then times p.
    const float expected[6] = {1 * 7 + 2 * 9,  1 * 8 + 2 * 10,     3 * 7 + 4 * 9,
                               3 * 8 + 4 * 10, 5 * 7 + 6 * 9 + 11, 5 * 8 + 6 * 10 + 12};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(out[i], expected[i]) << i;
}

}  // namespace

namespace {

// A PDF of one 288 x 288 pt page with the given content and the image /Im2 (its dictionary's entries after the
// type, and its bytes) besides the shared resources; a given soft mask (the entries and bytes of an 8-bit gray
// image) becomes object 7, which /Im2 can name as "/SMask 7 0 R".
std::string GoldenPdf(const std::string& content, const std::string& imageEntries, const std::string& imageBytes,
                      const std::string& softMaskEntries = "", const std::string& softMaskBytes = "")
{
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 288 288] /Contents 4 0 R /Resources << /XObject << /Im1 5 0 R "
        "/Im2 6 0 R >> >> >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream",
        "<< /Type /XObject /Subtype /Image /Width 16 /Height 12 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
        "/Filter /DCTDecode /Length " +
            std::to_string(qvtest::GradientJpeg().size()) + " >>\nstream\n" + qvtest::GradientJpeg() + "\nendstream",
        "<< /Type /XObject /Subtype /Image " + imageEntries + " /Length " + std::to_string(imageBytes.size()) +
            " >>\nstream\n" + imageBytes + "\nendstream",
    };
    if (!softMaskEntries.empty())
        objects.push_back("<< /Type /XObject /Subtype /Image " + softMaskEntries + " /Length " +
                          std::to_string(softMaskBytes.size()) + " >>\nstream\n" + softMaskBytes + "\nendstream");
    return qvtest::PdfOf(objects);
}

// The dump of a job's page, its operators from its matrix to its end without the log comments, images with a CRC
// of their decoded pixels.
std::string PageDump(const std::string& bytes, std::string* error)
{
    std::ostringstream out;
    qvrkq::DumpOptions options;
    options.pixels = true;
    if (!qvrkq::DumpStream(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), options, out, error))
        return {};
    std::string dump;
    bool inPage = false;
    std::istringstream lines(out.str());
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("Aa ", 0) == 0) inPage = true;
        if (inPage && line.rfind("EP ", 0) != 0) dump += line + "\n";
        if (line == "FB") inPage = false;
    }
    return dump;
}

// Compares a dump with its golden under tests/render/draw/golden, or rewrites the golden when QV_UPDATE_GOLDEN is
// 1 (each rewritten golden is checked by hand before it is committed).
void ExpectGolden(const std::string& dump, const std::string& name)
{
    const std::string golden = qvtest::SourceDir() + "/tests/render/draw/golden/" + name;
    const char* update = std::getenv("QV_UPDATE_GOLDEN");
    if (update && std::string(update) == "1") {
        std::ofstream(golden, std::ios::binary | std::ios::trunc) << dump;
        return;
    }
    std::ifstream expected(golden, std::ios::binary);
    EXPECT_EQ(dump, std::string((std::istreambuf_iterator<char>(expected)), std::istreambuf_iterator<char>()));
}

// Prints a document through the core's flow and compares its page's dump with a golden.
void ExpectPrintedGolden(qvp::PrintDevice& device, const std::string& dir, const std::string& pdf,
                         const std::string& golden)
{
    const std::string path = dir + "/golden.pdf";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << pdf;
    std::string error;
    ASSERT_TRUE(qvp::pdf::PrintFile(device, path, u"golden.pdf", {}, &error)) << error;
    const std::string dump = PageDump(qvtest::ReadWholeFile(u"C:\\job.out"), &error);
    ASSERT_FALSE(dump.empty()) << error;
    ExpectGolden(dump, golden);
}

// Small documents printed through the core's flow, each page's operators (images with a CRC of their decoded
// pixels) compared with the goldens under tests/render/draw/golden. QV_UPDATE_GOLDEN=1 rewrites them; each
// rewritten golden is checked by hand before it is committed.
TEST_F(DrawingTest, GoldenDumpsOfPrintedDocuments)
{
    const std::string circle =
        "144 84 m 177 84 204 111 204 144 c 204 177 177 204 144 204 c 111 204 84 177 84 144 c "
        "84 111 111 84 144 84 c h W n\n";
    // Four entries of a palette (red, green, blue, white) and a 4 x 2 image of 8-bit indices into it.
    const std::string palette =
        "/Width 4 /Height 2 /ColorSpace [/Indexed /DeviceRGB 3 <FF000000FF000000FFFFFFFF>] "
        "/BitsPerComponent 8";
    const std::string indices("\x00\x01\x02\x03\x03\x02\x01\x00", 8);
    // An 8 x 8 checkerboard of single pixels: a stencil painted in the fill colour where its bits are 0.
    const std::string stencil = "/Width 8 /Height 8 /ImageMask true /BitsPerComponent 1";
    const std::string checker("\xAA\x55\xAA\x55\xAA\x55\xAA\x55", 8);
    struct Case {
        const char* golden;
        std::string content;
    } cases[] = {
        {"pdf-filled-rectangle.txt", "q 1 0 0 rg 72 72 72 72 re f Q\n"},
        {"pdf-dashed-bezier.txt", "q 1 0 0 RG 6 w 1 j 1 J [18 9] 0 d 30 150 m 90 260 170 100 260 220 c S Q\n"},
        // A rectangle, then a circle inside it; the same two clips again for a second fill.
        {"pdf-nested-clips.txt", "q 60 60 168 168 re W n " + circle + "0 0.6 0 rg 0 0 288 288 re f Q\n" +
                                     "q 60 60 168 168 re W n " + circle + "0 0 1 rg 100 100 40 40 re f Q\n"},
        {"pdf-palette-image.txt", "q 80 0 0 40 40 40 cm /Im2 Do Q\n"},
        {"pdf-jpeg-image.txt", "q 160 0 0 120 40 40 cm /Im1 Do Q\n"},
        {"pdf-stencil.txt", "q 1 0 0 rg 80 0 0 80 40 40 cm /Im2 Do Q\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.golden);
        const bool isStencil = std::string(c.golden) == "pdf-stencil.txt";
        ExpectPrintedGolden(*device_, root_.Path(),
                            GoldenPdf(c.content, isStencil ? stencil : palette, isStencil ? checker : indices),
                            c.golden);
    }
}

// A 32 x 16 RGB image (rows 0-7 red then blue, rows 8-15 green then white, 16 pixels each) under the band
// compression that setting item 330 asks for: the row codec, and JPEG.
TEST_F(DrawingTest, GoldenDumpsOfCompressedImages)
{
    std::string rgb;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x)
            rgb += y < 8 ? (x < 16 ? std::string("\xFF\x00\x00", 3) : std::string("\x00\x00\xFF", 3))
                         : (x < 16 ? std::string("\x00\x80\x00", 3) : std::string("\xFF\xFF\xFF", 3));
    const std::string entries = "/Width 32 /Height 16 /ColorSpace /DeviceRGB /BitsPerComponent 8";
    const struct {
        const char* golden;
        uint8_t method;
    } cases[] = {{"pdf-rgb-row-codec.txt", Qvrend::kBandMethodRowCodec},
                 {"pdf-rgb-jpeg.txt", Qvrend::kBandMethodJpeg}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.golden);
        g_drawJob.bandMethod = c.method;
        ExpectPrintedGolden(*device_, root_.Path(), GoldenPdf("q 96 0 0 48 40 40 cm /Im2 Do Q\n", entries, rgb),
                            c.golden);
    }
}

// Images that cover the page only in part, under each "TransparentProcessMethod": a 4 x 4 image whose blue pixels
// are keyed out (the diagonal; red above it, green below), and a green one whose soft mask keeps its columns at
// 255, 192, 64 and 0. The printer's setting decides whether the print core hands them on as alpha blends (Type1,
// Type2) or as masked transfers at the destination's size (Type3, Type4); the job's own reading of it decides what
// the blending bodies draw.
TEST_F(DrawingTest, GoldenDumpsOfTransparentImagesUnderEachProcessMethod)
{
    std::string keyed, green, alpha;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            keyed += x == y  ? std::string("\x00\x00\xFF", 3)
                     : x > y ? std::string("\xFF\x00\x00", 3)
                             : std::string("\x00\xFF\x00", 3);
            green += std::string("\x00\xC0\x00", 3);
        }
    for (int y = 0; y < 4; ++y) alpha += std::string("\xFF\xC0\x40\x00", 4);
    const std::string rgb4 = "/Width 4 /Height 4 /ColorSpace /DeviceRGB /BitsPerComponent 8";
    const std::string gray4 = "/Width 4 /Height 4 /ColorSpace /DeviceGray /BitsPerComponent 8";
    const struct {
        const char* setting;
        uint16_t method;
        const char* route;
    } methods[] = {{"Type1", 1, "blended"}, {"Type2", 3, "blended"}, {"Type3", 2, "masked"}, {"Type4", 0, "masked"}};
    for (const auto& m : methods) {
        SCOPED_TRACE(m.setting);
        ASSERT_NO_FATAL_FAILURE(OpenWith(std::string("TransparentProcessMethod=") + m.setting));
        g_drawJob.transparencyMethod = m.method;
        const struct {
            const char* name;
            std::string pdf;
        } images[] = {
            {"pdf-colour-key-",
             GoldenPdf("q 24 0 0 24 40 40 cm /Im2 Do Q\n", rgb4 + " /Mask [0 0 0 0 255 255]", keyed)},
            {"pdf-soft-mask-",
             GoldenPdf("q 24 0 0 24 40 40 cm /Im2 Do Q\n", rgb4 + " /SMask 7 0 R", green, gray4, alpha)},
        };
        for (const auto& image : images) {
            SCOPED_TRACE(image.name);
            ExpectPrintedGolden(*device_, root_.Path(), image.pdf, std::string(image.name) + m.route + ".txt");
        }
    }
}

// A 1-bit image drawn with ROP 0xB8 through a solid brush: black and white only, it goes out as a stencil (the
// brush where the source is black); with a gray entry in its translation, as an ordinary image with its own
// operation and the brush as the pattern.
TEST_F(DrawingTest, GoldenDumpOfAStencilWithRop0xB8)
{
    StartPage();
    qvp::gdi::ScopedSurface bitmap(
        qvp::gdi::SurfaceOf(EngCreateBitmap(SIZEL{16, 4}, 0, BMF_1BPP, BMF_TOPDOWN, nullptr)));
    ASSERT_TRUE(bitmap);
    SURFOBJ* source = EngLockSurface(bitmap.get());
    ASSERT_NE(source, nullptr);
    const uint8_t rows[4][2] = {{0xF0, 0x0F}, {0xFF, 0x00}, {0x00, 0xFF}, {0xAA, 0x55}};
    for (int y = 0; y < 4; ++y)
        std::memcpy(static_cast<uint8_t*>(source->pvScan0) + ptrdiff_t(y) * source->lDelta, rows[y], 2);
    const ULONG blackWhite[2] = {0x000000, 0xFFFFFF}, grayWhite[2] = {0x808080, 0xFFFFFF};
    auto stencil = qvp::gdi::MakeTableXlate(blackWhite);
    auto image = qvp::gdi::MakeTableXlate(grayWhite);
    auto red = qvp::gdi::MakeSolidBrush(0xFF0000, 0x0000FF);  // red, as the device's colour and as a COLORREF
    using BitBltFn = BOOL (*)(SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, POINTL*, POINTL*, BRUSHOBJ*,
                              POINTL*, ROP4);
    RECTL first{100, 200, 116, 204}, second{100, 300, 116, 304};
    POINTL origin{0, 0};
    EXPECT_TRUE(Hook<BitBltFn>(INDEX_DrvBitBlt)(Surface(), source, nullptr, nullptr, stencil.get(), &first, &origin,
                                                nullptr, red.get(), nullptr, 0xB8B8));
    EXPECT_TRUE(Hook<BitBltFn>(INDEX_DrvBitBlt)(Surface(), source, nullptr, nullptr, image.get(), &second, &origin,
                                                nullptr, red.get(), nullptr, 0xB8B8));
    EngUnlockSurface(source);
    std::string error;
    EXPECT_TRUE(device_->SendPage(&error)) << error;
    EXPECT_TRUE(device_->EndDoc(false, &error)) << error;
    const std::string dump = PageDump(qvtest::ReadWholeFile(u"C:\\job.out"), &error);
    ASSERT_FALSE(dump.empty()) << error;
    ExpectGolden(dump, "stencil-rop-b8.txt");
}

// The images of the golden documents (the photo and the palette image on one page, the stencil on another), each
// scaled up, printed at each of the printer's resolutions of 300 and 600 dpi, drawn by the print-file rasteriser
// at that resolution and compared with the document's own picture over the page's printable part.
TEST_F(DrawingTest, PrintedPagesOfImagesLookLikeTheDocument)
{
    const std::string palette =
        "/Width 4 /Height 2 /ColorSpace [/Indexed /DeviceRGB 3 <FF000000FF000000FFFFFFFF>] "
        "/BitsPerComponent 8";
    const std::string stencil = "/Width 8 /Height 8 /ImageMask true /BitsPerComponent 1";
    struct Case {
        std::string content, entries, bytes;
    } cases[] = {
        {"q 160 0 0 120 20 140 cm /Im1 Do Q\nq 100 0 0 50 180 200 cm /Im2 Do Q\n", palette,
         std::string("\x00\x01\x02\x03\x03\x02\x01\x00", 8)},
        // A stencil filled as its whole rectangle, or inverted, is wrong over half its area: far below the
        // threshold (about 9.5 dB).
        {"q 1 0 0 rg 160 0 0 160 40 40 cm /Im2 Do Q\n", stencil, std::string("\xAA\x55\xAA\x55\xAA\x55\xAA\x55", 8)},
    };
    for (const int dpi : {300, 600}) {
        ASSERT_NO_FATAL_FAILURE(OpenWith("Resolution=" + std::to_string(dpi) + "dpi"));
        ASSERT_EQ(device_->Resolution().cx, dpi);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(dpi) + " dpi: " + c.content);
            const std::string path = root_.Path() + "/images.pdf";
            std::ofstream(path, std::ios::binary | std::ios::trunc) << GoldenPdf(c.content, c.entries, c.bytes);
            std::vector<uint8_t> bytes;
            // Pixel edges of the scaled images and the photo's smoothing differ between the rasterisers; an image
            // misplaced, turned, mirrored or with its colours swapped costs far more.
            EXPECT_GE(PrintedPsnr(path, &bytes), 20.0);
        }
    }
}

// A 288 x 288 pt page of two lines of text in the font /F1 given by its objects (numbered from 5).
std::string TextPdf(const std::vector<std::string>& fontObjects)
{
    const std::string content =
        "BT /F1 40 Tf 0 0 0 rg 20 200 Td (Printed 123) Tj 0 -60 Td 0 0 0.8 rg (Wide Text) Tj ET\n"
        "BT /F1 14 Tf 0 0 0 rg 20 60 Td (The quick brown fox jumps over the lazy dog.) Tj ET\n";
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 288 288] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> "
        ">> >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream",
    };
    objects.insert(objects.end(), fontObjects.begin(), fontObjects.end());
    return qvtest::PdfOf(objects);
}

// Text printed at each of the printer's resolutions, drawn back and compared with the document's own picture: in
// the core's Helvetica, which the printer has no font for, as glyphs of the document; in the TrueType DejaVu Sans,
// for which the printer's resident font stands in, as runs of that font, which the print-file rasteriser draws with
// its own outlines.
TEST_F(DrawingTest, PrintedPagesOfTextLookLikeTheDocument)
{
    std::ifstream in(qvtest::SourceDir() + "/tests/fonts/DejaVuSans.ttf", std::ios::binary);
    const std::string program((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(program.empty());
    std::string widths;
    for (int c = 32; c <= 126; ++c) widths += " 600";
    const std::string helvetica = TextPdf({"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"});
    const std::string dejaVu = TextPdf({
        "<< /Type /Font /Subtype /TrueType /BaseFont /DejaVuSans /FirstChar 32 /LastChar 126 /Widths [" + widths +
            " ] /Encoding /WinAnsiEncoding /FontDescriptor 6 0 R >>",
        "<< /Type /FontDescriptor /FontName /DejaVuSans /Flags 32 /FontBBox [-1021 -463 1793 1232] /ItalicAngle 0 "
        "/Ascent 928 /Descent -236 /CapHeight 729 /StemV 80 /FontFile2 7 0 R >>",
        "<< /Length " + std::to_string(program.size()) + " /Length1 " + std::to_string(program.size()) +
            " >>\nstream\n" + program + "\nendstream",
    });
    for (const int dpi : {300, 600}) {
        ASSERT_NO_FATAL_FAILURE(OpenWith("Resolution=" + std::to_string(dpi) + "dpi"));
        for (const bool resident : {false, true}) {
            SCOPED_TRACE(std::to_string(dpi) + (resident ? " dpi, resident font" : " dpi, glyphs"));
            const std::string path = root_.Path() + "/text.pdf";
            std::ofstream(path, std::ios::binary | std::ios::trunc) << (resident ? dejaVu : helvetica);
            std::vector<uint8_t> bytes;
            const double psnr = PrintedPsnr(path, &bytes);
            std::string error;
            std::ostringstream dump;
            ASSERT_TRUE(qvrkq::DumpStream(bytes.data(), bytes.size(), {}, dump, &error)) << error;
            size_t fontSelections = 0, runs = 0, glyphs = 0;
            std::istringstream lines(dump.str());
            for (std::string line; std::getline(lines, line);) {
                const std::string code = line.substr(0, 2);
                fontSelections += code == "DA";
                runs += code == "DC" || code == "Dc" || code == "DD" || code == "Dd";
                glyphs += code == "DH" || code == "DL";
            }
            if (resident) {
                // One font at three sizes; each line a run.
                EXPECT_GE(fontSelections, 1u) << dump.str();
                EXPECT_GE(runs, 3u) << dump.str();
                EXPECT_EQ(glyphs, 0u);
            } else {
                EXPECT_EQ(fontSelections, 0u);
                EXPECT_GT(glyphs, 10u);
            }
            // The text covers about a twentieth of the page: missing, misplaced or upside down it costs the page
            // about 13 dB. The rasterisers' anti-aliasing of the glyph edges (about 30 dB at 600 dpi, 35 at 300)
            // costs little; the resident font's own outlines, which the document's only stand in for, a little
            // more.
            EXPECT_GE(psnr, resident ? 22.0 : 25.0);
        }
    }
}

}  // namespace
