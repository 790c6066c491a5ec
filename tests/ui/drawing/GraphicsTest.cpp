// The drawing layer over memory contexts: its objects and their module token, the back-end a DC chooses, the
// world transform, captured outlines and what reaches the printer back-ends, threads, and what a run leaves.
#include <gtest/gtest.h>

#include <future>
#include <stdexcept>
#include <string>
#include <thread>

#include "qvplatform/Platform.h"
#include "qvplatform/WindowPicture.h"
#include "support/DialogText.h"
#include "support/MapDeviceModelMgr.h"
#include "support/TempRoot.h"
#include "ui/drawing/DC.h"
#include "ui/drawing/GDIObject.h"
#include "ui/drawing/GSToken.h"
#include "ui/drawing/Graphics.h"
#include "ui/drawing/Path.h"
#include "ui/drawing/XSpooler.h"
#include "windows.h"

namespace Qvui {
namespace {

// A memory context for one test; deleted with it.
struct LayerMemoryDC {
    HDC dc = CreateCompatibleDC(nullptr);
    ~LayerMemoryDC() { DeleteDC(dc); }
};

// Settings whose "PDLKind" is the given page description.
struct PdlSettings : qvtest::MapDeviceModelMgr {
    explicit PdlSettings(const std::string& kind) { AddFeature("PDLKind", {kind}); }
};

std::string SpooledText(const CXSpooler& spooler)
{
    const ByteBuffer* b = spooler.Buffer();
    return std::string(reinterpret_cast<const char*>(ByteBufferData(b)), b->length);
}

// A print context on a memory context whose output goes to its own spooler, and the drawing opened on it.
struct PrintLayer {
    PrintLayer(const std::string& kind, DEVMODEW& devmode)
        : settings(kind), dc(memory.dc, &settings, &devmode), graphics(Owned(dc, spooler))
    {
    }
    static CPrintDC* Owned(CPrintDC& dc, CXSpooler& spooler)
    {
        dc.SetOutputOwner(&spooler);
        return &dc;
    }
    LayerMemoryDC memory;
    PdlSettings settings;
    CXSpooler spooler;
    CPrintDC dc;
    CGraphics graphics;
};

LOGFONTW LayerTestFont(LONG height)
{
    LOGFONTW lf{};
    lf.lfHeight = height;
    const std::u16string face = u"DejaVu Sans";
    std::copy(face.begin(), face.end(), lf.lfFaceName);
    return lf;
}

class GraphicsTest : public qvtest::RootedTest {
protected:
    void SetUp() override
    {
        qvtest::PinScreenFonts({"DejaVuSans.ttf"});
        devmode_.dmPrintQuality = 600;
    }
    DEVMODEW devmode_{};
};

TEST_F(GraphicsTest, ObjectsNeedAnOpenGraphics)
{
    auto expectRefused = [](auto make) {
        try {
            make();
            ADD_FAILURE() << "made without a CGraphics";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Mini-GDI module is not started!");
        }
    };
    expectRefused([] { CSolidBrush brush(0); });
    expectRefused([] { CFont font(LayerTestFont(-10)); });
    expectRefused([] { CPath path; });
    LayerMemoryDC memory;
    {
        CPaintDC dc(memory.dc, nullptr);
        CGraphics graphics(&dc);
        EXPECT_TRUE(CGSToken::Instance().IsStarted());
        CSolidBrush brush(0);
        CPath path;
        EXPECT_EQ(path.Hdc(), memory.dc);
    }
    EXPECT_FALSE(CGSToken::Instance().IsStarted());
    expectRefused([] { CHatchBrush brush(1, 0); });
}

TEST_F(GraphicsTest, ThePageDescriptionChoosesTheBackEnd)
{
    const struct {
        const char* kind;
        const char* start;  // of what a fill writes; null: no back-end
    } cases[] = {{"PS", "newpath\r\n"}, {"PCL", "\xC0\x02\xF8\x03\x6A"}, {"RKQ", nullptr}, {"", nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        PdlSettings settings(c.kind);
        LayerMemoryDC memory;
        CXSpooler spooler;
        ASSERT_TRUE(AppendToByteBuffer(spooler.BufferHolder(), "old", 3));
        CPrintDC dc(memory.dc, &settings, &devmode_);
        dc.SetOutputOwner(&spooler);
        CGraphics graphics(&dc);
        EXPECT_EQ(graphics.HasBackEnd(), c.start != nullptr);
        CSolidBrush brush(RGB(0, 0, 0));
        CPath path;
        ASSERT_TRUE(path.AddRectangle({0, 0, 4, 4}));
        EXPECT_EQ(graphics.FillPath(&brush, &path), c.start != nullptr);
        if (c.start) {
            EXPECT_EQ(graphics.resolutionX, 600);
            // The back-end emptied the buffer before writing.
            EXPECT_EQ(SpooledText(spooler).rfind(c.start, 0), 0u);
        } else {
            EXPECT_EQ(SpooledText(spooler), "old");
        }
    }
}

TEST_F(GraphicsTest, TransformStepsApplyInTheirOrder)
{
    PrintLayer layer("PS", devmode_);
    CGraphics& graphics = layer.graphics;
    const CXSpooler& spooler = layer.spooler;
    EXPECT_FALSE(graphics.ScaleTransform(0, 2));
    EXPECT_EQ(graphics.worldTransform.eM11, 1.0f);
    EXPECT_EQ(graphics.worldTransform.eM22, 1.0f);
    ASSERT_TRUE(graphics.ScaleTransform(2, 2));
    ASSERT_TRUE(graphics.TranslateTransform(10, 0));
    CSolidBrush brush(RGB(0, 0, 0));
    CPath path;
    // The rectangle's outline runs through (1, 1), (2, 1), (2, 2) and (1, 2).
    ASSERT_TRUE(path.AddRectangle({1, 1, 3, 3}));
    ASSERT_TRUE(graphics.FillPath(&brush, &path));
    EXPECT_EQ(SpooledText(spooler).rfind("newpath\r\n12 2 moveto 14 2 lineto 14 4 lineto 12 4 lineto closepath\r\n",
                                         0),
              0u);
    // The HDC keeps its own transform and mode.
    XFORM own{};
    ASSERT_TRUE(GetWorldTransform(layer.memory.dc, &own));
    EXPECT_EQ(own.eM11, 1.0f);
    EXPECT_EQ(own.eDx, 0.0f);
    EXPECT_EQ(GetGraphicsMode(layer.memory.dc), GM_COMPATIBLE);
    // A transform written directly that GDI cannot take draws nothing.
    graphics.worldTransform = {0, 0, 0, 0, 0, 0};
    const uint32_t before = spooler.Buffer()->length;
    EXPECT_FALSE(graphics.FillPath(&brush, &path));
    EXPECT_EQ(spooler.Buffer()->length, before);
}

TEST_F(GraphicsTest, ReversedOutlines)
{
    LayerMemoryDC memory;
    CPaintDC dc(memory.dc, nullptr);
    CGraphics graphics(&dc);
    CPath rect;
    ASSERT_TRUE(rect.AddRectangle({10, 20, 50, 60}));
    rect.Reverse();
    const std::vector<std::tuple<int, int, int>> expected = {{10, 59, PT_MOVETO},
                                                             {49, 59, PT_LINETO},
                                                             {49, 20, PT_LINETO},
                                                             {10, 20, PT_LINETO}};
    ASSERT_EQ(rect.Points().size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(rect.Points()[i].x, std::get<0>(expected[i])) << i;
        EXPECT_EQ(rect.Points()[i].y, std::get<1>(expected[i])) << i;
        EXPECT_EQ(rect.Points()[i].type, std::get<2>(expected[i])) << i;
    }
    CPath ellipse;
    ASSERT_TRUE(ellipse.AddEllipse({0, 0, 41, 21}));
    const PathPointList forward = ellipse.Points();
    ellipse.Reverse();
    ASSERT_EQ(ellipse.Points().size(), 13u);
    EXPECT_EQ(ellipse.Points()[0].type, PT_MOVETO);
    for (size_t i = 1; i < 13; ++i) {
        EXPECT_EQ(ellipse.Points()[i].type, PT_BEZIERTO) << i;
        EXPECT_EQ(ellipse.Points()[i].x, forward[12 - i].x) << i;
    }
}

TEST_F(GraphicsTest, FontsAndTextOutlines)
{
    PrintLayer layer("PS", devmode_);
    CGraphics& graphics = layer.graphics;
    const CXSpooler& spooler = layer.spooler;
    LOGFONTW long40 = LayerTestFont(-30);
    const std::u16string forty(40, u'a');
    std::copy(forty.begin(), forty.end() - 8, long40.lfFaceName);  // 32 characters, no terminator
    CFont cut(long40);
    EXPECT_EQ(std::u16string(cut.LogFont().lfFaceName), std::u16string(31, u'a'));
    EXPECT_EQ(cut.LogFont().lfHeight, -30);

    CFont font(LayerTestFont(-30));
    CPath text;
    EXPECT_FALSE(text.AddString(u"", font, {0, 0}));
    ASSERT_TRUE(text.AddString(u"HO", font, {5, 5}));
    EXPECT_GT(text.Points().size(), 12u);
    EXPECT_EQ(text.Points()[0].type, PT_MOVETO);
    // The DC holds no path and no font of the capture afterwards.
    EXPECT_EQ(GetPath(layer.memory.dc, nullptr, nullptr, 0), -1);
    CSolidBrush brush(RGB(0, 0, 255));
    ASSERT_TRUE(graphics.FillPath(&brush, &text));
    const std::string ps = SpooledText(spooler);
    EXPECT_NE(ps.find(" curveto "), std::string::npos);
    EXPECT_NE(ps.find("0 255 div 0 255 div 255 255 div setcolor"), std::string::npos);
}

TEST_F(GraphicsTest, StrokesAndImagesReachTheBackEnd)
{
    PrintLayer layer("PS", devmode_);
    CGraphics& graphics = layer.graphics;
    const CXSpooler& spooler = layer.spooler;
    CHatchBrush hatch(1, RGB(1, 2, 3));
    CPen pen(&hatch, 4);
    CPath path;
    ASSERT_TRUE(path.AddRectangle({0, 0, 3, 3}));
    ASSERT_TRUE(graphics.StrokePath(&pen, &path));
    std::string ps = SpooledText(spooler);
    EXPECT_EQ(ps.rfind("1 setlinejoin\r\n/specialpattern", 0), 0u);
    EXPECT_NE(ps.find("4 setlinewidth\r\nnewpath\r\n0 0 moveto 2 0 lineto"), std::string::npos);

    ASSERT_TRUE(graphics.TranslateTransform(100, 50));
    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = 1;
    header.biHeight = 1;
    header.biPlanes = 1;
    header.biBitCount = 24;
    const unsigned char pixel[4] = {1, 2, 3, 0};
    EXPECT_TRUE(graphics.DrawImage({&header, pixel}, {0, 0, 10, 20}));
    EXPECT_NE(SpooledText(spooler).find("110 50 translate -10 20 scale"), std::string::npos);
    const uint32_t before = spooler.Buffer()->length;
    header.biHeight = 0;
    EXPECT_FALSE(graphics.DrawImage({&header, pixel}, {0, 0, 10, 20}));
    EXPECT_FALSE(graphics.DrawImage({}, {0, 0, 10, 20}));
    EXPECT_EQ(spooler.Buffer()->length, before);
}

// Copies of a path under transforms that differ only in their translation reach the back-end as the first copy's
// device points and whole-unit offsets (those of the first point); a copy turned otherwise is filled as mapped.
TEST_F(GraphicsTest, CopiesOfAPathMoveByWholeDeviceUnits)
{
    PrintLayer layer("PS", devmode_);
    CGraphics& graphics = layer.graphics;
    const CXSpooler& spooler = layer.spooler;
    CSolidBrush brush(RGB(0, 0, 255));
    CPath square;
    ASSERT_TRUE(square.AddRectangle({0, 0, 10, 10}));
    // GDI's outline of the square has the corners 0 and 9. Scaled by 1.3, 9 maps to 11.7, so 12. Moved by
    // (10.4, 3.7) the corner maps anew to (22.1, 15.4), so (22, 15), and its copy moves by the first point's
    // (10, 4): (22, 16), one unit off in y. Moved by (50.6, 20.2): (62, 32) anew, 12 + (51, 20) = (63, 32) as a copy.
    const std::vector<XFORM> transforms{{1.3f, 0, 0, 1.3f, 0, 0},
                                        {1.3f, 0, 0, 1.3f, 10.4f, 3.7f},
                                        {0, 1, -1, 0, 100, 0},
                                        {1.3f, 0, 0, 1.3f, 50.6f, 20.2f}};
    ASSERT_TRUE(graphics.FillPathCopies(&brush, &square, transforms));
    const std::string text = SpooledText(spooler);
    const size_t outline = text.find("/qvwmoutline");
    const size_t turned = text.find("newpath", text.find("qvwmcopy\r\n", outline));
    ASSERT_NE(outline, std::string::npos) << text;
    EXPECT_NE(text.find("0 0 moveto 12 0 lineto 12 12 lineto 0 12 lineto closepath", outline), std::string::npos);
    EXPECT_NE(text.find("0 0 qvwmcopy\r\n10 4 qvwmcopy\r\n", outline), std::string::npos) << text;
    // The quarter turn is filled on its own, after the copies before it: (0, 0) → (100, 0), (9, 0) → (100, 9).
    ASSERT_NE(turned, std::string::npos) << text;
    EXPECT_NE(text.find("100 0 moveto 100 9 lineto 91 9 lineto 91 0 lineto closepath", turned), std::string::npos)
        << text;
    // Then the last copy, alone, as the plain fill of the first copy moved by (51, 20).
    EXPECT_NE(text.find("51 20 moveto 63 20 lineto 63 32 lineto 51 32 lineto closepath", turned), std::string::npos)
        << text;
    EXPECT_EQ(text.find("qvwmcopy", turned), std::string::npos);

    EXPECT_TRUE(graphics.FillPathCopies(&brush, &square, {}));
    CPath empty;
    EXPECT_FALSE(graphics.FillPathCopies(&brush, &empty, transforms));
    EXPECT_FALSE(graphics.FillPathCopies(nullptr, &square, transforms));
}

// A back-end that writes no copies once (PCL XL here) gets each copy mapped anew: the bytes of a FillPath under each
// transform.
TEST_F(GraphicsTest, CopiesOnOtherBackEndsAreMappedAnew)
{
    const std::vector<XFORM> transforms{{1.3f, 0, 0, 1.3f, 0, 0}, {1.3f, 0, 0, 1.3f, 50.6f, 20.2f}};
    auto draw = [&](bool copies) {
        PrintLayer layer("PCL", devmode_);
        CGraphics& graphics = layer.graphics;
        CSolidBrush brush(RGB(0, 0, 255));
        CPath square;
        EXPECT_TRUE(square.AddRectangle({0, 0, 10, 10}));
        if (copies) {
            EXPECT_TRUE(graphics.FillPathCopies(&brush, &square, transforms));
        } else {
            for (const XFORM& t : transforms) {
                graphics.worldTransform = t;
                EXPECT_TRUE(graphics.FillPath(&brush, &square));
            }
        }
        return SpooledText(layer.spooler);
    };
    const std::string copies = draw(true), each = draw(false);
    EXPECT_FALSE(copies.empty());
    EXPECT_EQ(copies, each);
}

TEST_F(GraphicsTest, GraphicsNestOnAThreadAndThreadsDrawApart)
{
    LayerMemoryDC outerMemory, innerMemory;
    CPaintDC outerDc(outerMemory.dc, nullptr), innerDc(innerMemory.dc, nullptr);
    {
        CGraphics outer(&outerDc);
        {
            CGraphics inner(&innerDc);
            EXPECT_EQ(CPath().Hdc(), innerMemory.dc);
        }
        // Closing the inner one gives the outer DC back and leaves the module started.
        EXPECT_TRUE(CGSToken::Instance().IsStarted());
        EXPECT_EQ(CPath().Hdc(), outerMemory.dc);
    }
    EXPECT_FALSE(CGSToken::Instance().IsStarted());

    // The printing thread opens and closes its drawing while the preview's is open on this thread.
    std::promise<void> opened, closed;
    CXSpooler psOutput, pclOutput;
    PdlSettings ps("PS"), pcl("PCL");
    LayerMemoryDC psMemory;
    CPrintDC psDc(psMemory.dc, &ps, &devmode_);
    psDc.SetOutputOwner(&psOutput);
    bool otherFilled = false;
    CGraphics graphics(&psDc);
    std::thread printing([&] {
        opened.get_future().wait();
        LayerMemoryDC pclMemory;
        CPrintDC pclDc(pclMemory.dc, &pcl, &devmode_);
        pclDc.SetOutputOwner(&pclOutput);
        {
            CGraphics other(&pclDc);
            CSolidBrush brush(RGB(1, 1, 1));
            CPath path;
            otherFilled = path.Hdc() == pclMemory.dc && path.AddRectangle({0, 0, 2, 2}) &&
                          other.FillPath(&brush, &path);
        }
        closed.set_value();
    });
    opened.set_value();
    closed.get_future().wait();
    printing.join();
    EXPECT_TRUE(otherFilled);
    ASSERT_TRUE(CGSToken::Instance().IsStarted());
    CSolidBrush brush(RGB(0, 0, 0));
    CPath path;
    EXPECT_EQ(path.Hdc(), psMemory.dc);
    ASSERT_TRUE(path.AddRectangle({0, 0, 2, 2}));
    ASSERT_TRUE(graphics.FillPath(&brush, &path));
    EXPECT_EQ(SpooledText(psOutput).rfind("newpath\r\n0 0 moveto 1 0 lineto 1 1 lineto 0 1 lineto closepath\r\n", 0),
              0u);
    EXPECT_EQ(pclOutput.Buffer()->length, 5u + 6 + 9 + 9 + 1 + 8 * 4 + 1 + 1);
}

TEST_F(GraphicsTest, APathHoldsAtMostAMillionPoints)
{
    LayerMemoryDC memory;
    CPaintDC dc(memory.dc, nullptr);
    CGraphics graphics(&dc);
    // A move-to and the Béziers' points: exactly the bound, then three points more.
    std::vector<POINT> curves(kMaxPathPoints - 1);
    for (size_t i = 0; i < curves.size(); ++i) curves[i] = {LONG(i % 1000), LONG(i / 1000)};
    for (const size_t extra : {size_t(0), size_t(3)}) {
        SCOPED_TRACE(extra);
        curves.resize(kMaxPathPoints - 1 + extra, POINT{1, 1});
        ASSERT_TRUE(BeginPath(memory.dc));
        MoveToEx(memory.dc, 0, 0, nullptr);
        ASSERT_TRUE(PolyBezierTo(memory.dc, curves.data(), DWORD(curves.size())));
        ASSERT_TRUE(EndPath(memory.dc));
        CPath path;
        EXPECT_EQ(path.CopyGdiPath(), extra == 0);
        EXPECT_EQ(path.Points().size(), extra == 0 ? kMaxPathPoints : 0u);
        AbortPath(memory.dc);
    }
}

TEST_F(GraphicsTest, ARunLeavesNothingBehind)
{
    const size_t drawing = qvp::LiveDrawingObjects();
    const size_t contexts = qvp::OpenHandleCount(qvp::HandleKind::DeviceContext);
    {
        PrintLayer layer("PCL", devmode_);
        CGraphics& graphics = layer.graphics;
        CFont font(LayerTestFont(-20));
        CSolidBrush brush(RGB(10, 20, 30));
        CPen pen(&brush, 2);
        CPath path;
        ASSERT_TRUE(path.AddString(u"Fax", font, {0, 0}));
        ASSERT_TRUE(path.AddEllipse({0, 0, 30, 30}));
        ASSERT_TRUE(graphics.FillPath(&brush, &path));
        ASSERT_TRUE(graphics.StrokePath(&pen, &path));
        EXPECT_EQ(GetPath(layer.memory.dc, nullptr, nullptr, 0), -1);
    }
    EXPECT_FALSE(CGSToken::Instance().IsStarted());
    EXPECT_EQ(qvp::LiveDrawingObjects(), drawing);
    EXPECT_EQ(qvp::OpenHandleCount(qvp::HandleKind::DeviceContext), contexts);
}

}  // namespace
}  // namespace Qvui
