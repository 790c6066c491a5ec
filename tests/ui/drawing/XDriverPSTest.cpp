// The PostScript back-end's text for fills, strokes, hatches and images, byte for byte.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ui/drawing/XDriverPS.h"
#include "ui/drawing/XSpooler.h"

namespace Qvui {
namespace {

// Each test calls the driver, which writes into spooler_, and then compares the collected text
// with the exact PostScript expected. Two tests also have Ghostscript render the text and check
// pixels, because matching text alone does not show that the shapes land in the right place.
// spooler_ is declared before driver_, so it is destroyed after the driver that was given its
// address.
class XDriverPSTest : public ::testing::Test {
protected:
    void SetUp() override { driver_.SetOutput(&spooler_); }
    // Builds the string from the buffer's stored length, so it needs no terminating zero. The
    // result is a copy and stays valid when a test calls SetOutput again to start with an empty
    // buffer.
    std::string Written() const
    {
        const ByteBuffer* b = spooler_.Buffer();
        return std::string(reinterpret_cast<const char*>(ByteBufferData(b)), b->length);
    }
    CXSpooler spooler_;
    CXDriverPS driver_;
    DrawContext context_;
    ReservedBlock reserved_;
};

TEST_F(XDriverPSTest, ASolidTriangleFill)
{
    const PathPointList triangle{{10, 20, PT_MOVETO}, {30, 20, PT_LINETO}, {10, 40, PT_LINETO | PT_CLOSEFIGURE}};
    const BrushInfo red{0, RGB(255, 0, 0), -1};
    ASSERT_TRUE(driver_.FillPath(&context_, &reserved_, &triangle, &red));
    // The path comes before initmatrix on purpose: PostScript converts points to device space as
    // the path is built, so resetting the matrix afterwards does not move the triangle. Colour
    // parts are written as divisions, so 255 becomes "255 255 div", which is 1.
    EXPECT_EQ(Written(),
              "newpath\r\n10 20 moveto 30 20 lineto 10 40 lineto closepath\r\ngsave\r\ninitmatrix\r\n\r\n"
              "[/DeviceRGB] setcolorspace\r\n255 255 div 0 255 div 0 255 div setcolor\r\nfill\r\ngrestore\r\n");
}

TEST_F(XDriverPSTest, ALineEndAfterEveryTwelfthElement)
{
    PathPointList lines;
    std::string twelve;
    for (int i = 1; i <= 12; ++i) {
        lines.push_back({i, i, PT_LINETO});
        twelve += std::to_string(i) + " " + std::to_string(i) + " lineto ";
    }
    std::string text;
    CXDriverPS::AppendPathText(lines, &text);
    // The line end belongs to the twelfth element itself, so it is written even when nothing
    // follows. A thirteenth element then starts the new line and ends in a plain space.
    EXPECT_EQ(text, "newpath\r\n" + twelve + "\r\n");
    lines.push_back({13, 13, PT_LINETO});
    text.clear();
    CXDriverPS::AppendPathText(lines, &text);
    EXPECT_EQ(text, "newpath\r\n" + twelve + "\r\n13 13 lineto ");
    // A Bézier run is one element; one cut short by the end of the list is read no further than the list.
    text.clear();
    // The first three Bézier points form one curveto. The fourth, (7, 8), would start a second run
    // but lacks its two further points, so it leaves no text at all.
    CXDriverPS::AppendPathText({{0, 0, PT_MOVETO},
                                {1, 2, PT_BEZIERTO},
                                {3, 4, PT_BEZIERTO},
                                {5, 6, PT_BEZIERTO},
                                {7, 8, PT_BEZIERTO}},
                               &text);
    EXPECT_EQ(text, "newpath\r\n0 0 moveto 1 2 3 4 5 6 curveto ");
    // The widest numbers, as "%d" writes them.
    text.clear();
    // INT32_MIN has no positive counterpart in 32 bits, so number formatting that simply negates
    // its input would fail here. The close flag sits on the run's third point and gives a
    // closepath after the curveto.
    CXDriverPS::AppendPathText({{INT32_MIN, INT32_MAX, PT_MOVETO},
                                {-1, -20, PT_BEZIERTO},
                                {INT32_MIN, INT32_MIN, PT_BEZIERTO},
                                {INT32_MAX, -300, PT_BEZIERTO | PT_CLOSEFIGURE}},
                               &text);
    EXPECT_EQ(text,
              "newpath\r\n-2147483648 2147483647 moveto -1 -20 -2147483648 -2147483648 2147483647 -300 curveto "
              "closepath\r\n");
}

TEST_F(XDriverPSTest, AHatchedFillDefinesItsPattern)
{
    const PathPointList dot{{0, 0, PT_MOVETO}};
    const BrushInfo hatch{1, RGB(1, 2, 3), 1};
    ASSERT_TRUE(driver_.FillPath(&context_, &reserved_, &dot, &hatch));
    // PaintType 2 is an uncoloured pattern: the cell holds only the mask, and the colour is passed
    // to setcolor in front of the pattern. Index 1 alternates AA (10101010) and 55 (01010101), a
    // checkerboard that paints half of the 8 by 8 cell.
    const std::string pattern =
        "/specialpattern {<</PatternType 1/PaintType 2/TilingType 3/BBox [0 0 8 8] /XStep 8/YStep 8 /PaintProc{ pop "
        "8 8 true [ 1 0 0 1 0 0] {< AA 55 AA 55 AA 55 AA 55 >} imagemask}\r\n>>matrix makepattern} def\r\n"
        "[/Pattern /DeviceRGB] setcolorspace\r\n1 255 div 2 255 div 3 255 div specialpattern setcolor\r\n";
    EXPECT_EQ(Written(), "newpath\r\n0 0 moveto gsave\r\ninitmatrix\r\n" + pattern + "fill\r\ngrestore\r\n");
    // The solid colour line must not appear beside the pattern's. The search text cannot match the
    // pattern's own line, which begins "[/Pattern" after the line end.
    EXPECT_EQ(Written().find("\r\n[/DeviceRGB] setcolorspace"), std::string::npos);
    // Indexes 0 and 2 have their rows, any other paints every bit.
    for (const auto& [index, rows] : std::vector<std::pair<int, std::string>>{{0, "11 88 11 88 11 88 11 88"},
                                                                              {2, "EE 77 EE 77 EE 77 EE 77"},
                                                                              {7, "FF FF FF FF FF FF FF FF"}}) {
        std::string block;
        CXDriverPS::AppendColorBlock({1, 0, index}, &block);
        EXPECT_NE(block.find("{< " + rows + " >}"), std::string::npos) << index;
    }
}

TEST_F(XDriverPSTest, AStrokeWithPenAndColour)
{
    const PathPointList line{{0, 0, PT_MOVETO}, {5, 0, PT_LINETO}};
    const BrushInfo red{0, RGB(255, 0, 0), -1};
    const PenInfo pen{0, 3};
    ASSERT_TRUE(driver_.StrokePath(&context_, &reserved_, &line, &red, &pen));
    // Join, colour and width are set before the path, and unlike a fill the stroke has no gsave
    // and grestore around it. These settings therefore stay in force for whatever is written next.
    EXPECT_EQ(Written(),
              "1 setlinejoin\r\n\r\n[/DeviceRGB] setcolorspace\r\n255 255 div 0 255 div 0 255 div setcolor\r\n"
              "3 setlinewidth\r\nnewpath\r\n0 0 moveto 5 0 lineto stroke\r\n");
    // Nothing to draw writes nothing.
    const PathPointList none;
    EXPECT_FALSE(driver_.StrokePath(&context_, &reserved_, &none, &red, &pen));
    EXPECT_FALSE(driver_.FillPath(&context_, &reserved_, nullptr, &red));
}

TEST_F(XDriverPSTest, WithoutAnOutputNothingIsReportedDrawn)
{
    CXDriverPS unattached;
    const PathPointList dot{{0, 0, PT_MOVETO}};
    const BrushInfo black{0, 0, -1};
    EXPECT_FALSE(unattached.FillPath(&context_, &reserved_, &dot, &black));
    EXPECT_TRUE(unattached.WriteString(""));  // nothing to write
}

TEST_F(XDriverPSTest, ResolutionIsThePrintQuality)
{
    DEVMODEW dm{};
    dm.dmPrintQuality = 600;
    DrawContext withDevmode{nullptr, &dm, nullptr};
    int32_t x = 0, y = 0;
    ASSERT_TRUE(driver_.GetResolution(&withDevmode, &x, &y));
    EXPECT_EQ(x, 600);
    EXPECT_EQ(y, 600);
    // The negative code is passed through unchanged, so a caller of GetResolution cannot take
    // every successful answer for dots per inch.
    dm.dmPrintQuality = -3;  // a DMRES_ quality code
    ASSERT_TRUE(driver_.GetResolution(&withDevmode, &x, &y));
    EXPECT_EQ(x, -3);
    EXPECT_FALSE(driver_.GetResolution(&context_, &x, &y));
}

// A 24-bit DIB of the given rows (bottom row first, each padded to 4 bytes).
struct TestDib {
    BITMAPINFOHEADER header{};
    std::vector<unsigned char> bits;
    // The caller's width is stored as given and not checked against the row lengths, which lets a
    // test describe a malformed image. The height is the number of rows and so positive, which in
    // a DIB means that the bottom row is stored first.
    TestDib(LONG width, std::vector<std::vector<unsigned char>> rows, WORD bitCount = 24)
    {
        header.biSize = sizeof header;
        header.biWidth = width;
        header.biHeight = LONG(rows.size());
        header.biPlanes = 1;
        header.biBitCount = bitCount;
        for (auto& r : rows) {
            // Rounds the row up to a multiple of 4 with zero bytes: 3 becomes 4, 6 becomes 8, 9
            // becomes 12, and 12 stays 12.
            r.resize((r.size() + 3) / 4 * 4);
            bits.insert(bits.end(), r.begin(), r.end());
        }
    }
    // The reference points into this object, so the TestDib must outlive it. Changes made to the
    // header before the call are seen through it.
    ImageRef Ref() const { return {&header, bits.data()}; }
};

// The encoded rows after the program's "loadimage" line, up to their line end.
std::string EncodedRows(const std::string& written)
{
    const std::string start = "bind def\r\nloadimage\r\n";
    // The marker text tells a missing image program apart from one that has no row data. If the
    // closing line end is missing, substr stops at the end of the text, so the comparison fails
    // and nothing is read out of range.
    const size_t from = written.find(start);
    if (from == std::string::npos) return "<no rows>";
    const size_t end = written.find("\r\n", from + start.size());
    return written.substr(from + start.size(), end - from - start.size());
}

TEST_F(XDriverPSTest, ImageRowsInAscii85FromTheTop)
{
    const RECT dest{100, 200, 160, 260};
    // One pixel: three bytes give four characters, then the end-of-data marker.
    TestDib one(1, {{0x10, 0x20, 0x30}});
    ImageRef ref = one.Ref();
    ASSERT_TRUE(driver_.DrawImage(&context_, &reserved_, &dest, &ref, 0, SRCCOPY));
    std::string w = Written();
    EXPECT_EQ(w.rfind("%DrawWatermark\r\ngsave\r\n/wmstrarray 1 array def\r\n", 0), 0u);
    EXPECT_NE(w.find("currentfile /ASCII85Decode filter 3  string readstring"), std::string::npos);
    // The stored bytes 10 20 30 (blue, green, red) are reversed to 30 20 10 before encoding.
    // Padded with one zero byte they are 0x30201000, whose base-85 digits 15, 39, 61, 78 give
    // "0H^o" once 33 is added to each.
    EXPECT_EQ(EncodedRows(w), "0H^o~>");
    // Reversing a whole row also puts its pixels in right-to-left order. The program makes up for
    // this by starting at the right edge, 160, with a negative horizontal scale of 100 - 160 =
    // -60. Changing only one of the two would mirror the picture.
    EXPECT_NE(w.find("\r\n160 200 translate -60 60 scale\r\n/imageHeight 1 def\r\n/imageWidth 1 def\r\n"),
              std::string::npos);
    EXPECT_EQ(w.substr(w.size() - 26), "WMBmpDict image grestore\r\n");

    // Four zero bytes first: "z".
    driver_.SetOutput(&spooler_);
    TestDib zero(2, {{0x11, 0x22, 0, 0, 0, 0}});
    ref = zero.Ref();
    ASSERT_TRUE(driver_.DrawImage(&context_, &reserved_, &dest, &ref, 0, SRCCOPY));
    // Reversed, the row is 00 00 00 00 22 11. The four zeros shorten to "z" and the two bytes left
    // over give three characters.
    EXPECT_EQ(EncodedRows(Written()), "z+qX~>");

    // Width 3: nine pixel bytes a row reversed, the three bytes of padding left out; the top row first.
    driver_.SetOutput(&spooler_);
    TestDib three(3, {{1, 2, 3, 4, 5, 6, 7, 8, 9, 0xEE, 0xEE, 0xEE}, {10, 11, 12, 13, 14, 15, 16, 17, 18}});
    ref = three.Ref();
    ASSERT_TRUE(driver_.DrawImage(&context_, &reserved_, &dest, &ref, 0, SRCCOPY));
    // Every row is a stream of its own with its own "~>", matching the program's new filter for
    // each row. Nine bytes give 5 + 5 + 2 characters. The first stream holds 18 down to 10, the
    // second 9 down to 1, and an 0xEE in either would show that padding was encoded.
    EXPECT_EQ(EncodedRows(Written()), "&ePZc%LigS$3~>#m^b?\"U\"o/!<~>");
    EXPECT_NE(Written().find("filter 9  string"), std::string::npos);
}

// What Ghostscript makes of the text on a 100 × 100 page at 72 dpi, device units flipped to y down as the code
// that embeds the text sets them up: the pixels as 0xRRGGBB, top row first; empty when it cannot run.
std::vector<uint32_t> RenderedByGhostscript(const std::string& text)
{
    if (std::system("gs --version >/dev/null 2>&1") != 0) return {};
    // mkdtemp replaces the six X characters in place, so the template has to be a writable string,
    // and folder holds the real name afterwards.
    std::string folder = (std::filesystem::temp_directory_path() / "qvpsXXXXXX").string();
    if (!mkdtemp(folder.data())) return {};
    // Removes the folder on every return below, the early failures included.
    struct Removal {
        std::string path;
        ~Removal() { std::filesystem::remove_all(path); }
    } removal{folder};
    const std::string ps = folder + "/page.ps", ppm = folder + "/page.ppm";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before Ghostscript opens it.
    std::ofstream(ps, std::ios::binary)
        << "%!PS\n<< /PageSize [100 100] >> setpagedevice\n0 100 translate 1 -1 scale\n"
        << text << "\nshowpage\n";
    const std::string command = "gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=ppmraw -r72 -g100x100 -sOutputFile=" + ppm +
                                " " + ps + " >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return {};
    std::ifstream in(ppm, std::ios::binary);
    // The header's four fields, with comment lines ("# …") between them.
    std::string fields[4];
    for (std::string& field : fields) {
        while (in >> std::ws && in.peek() == '#') in.ignore(1 << 16, '\n');
        in >> field;
    }
    // Drops exactly the one whitespace byte that ends the header. Skipping all whitespace would be
    // wrong, since a pixel byte can have the same value as a space or line end.
    in.get();
    const std::string magic = fields[0];
    const int w = std::atoi(fields[1].c_str()), h = std::atoi(fields[2].c_str());
    if (magic != "P6" || w != 100 || h != 100) return {};
    std::vector<unsigned char> rgb((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (rgb.size() < 3u * 100 * 100) return {};
    std::vector<uint32_t> pixels(100 * 100);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint32_t(rgb[3 * i]) << 16 | uint32_t(rgb[3 * i + 1]) << 8 | rgb[3 * i + 2];
    return pixels;
}

TEST_F(XDriverPSTest, AnInterpreterDrawsTheFillAndTheImageWhereTheyBelong)
{
    const PathPointList triangle{{60, 60, PT_MOVETO}, {95, 60, PT_LINETO}, {60, 95, PT_LINETO | PT_CLOSEFIGURE}};
    const BrushInfo blue{0, RGB(0, 0, 255), -1};
    ASSERT_TRUE(driver_.FillPath(&context_, &reserved_, &triangle, &blue));
    // Top row red, green; bottom row blue, white (stored bottom row first, blue-green-red bytes).
    TestDib picture(2, {{255, 0, 0, 255, 255, 255}, {0, 0, 255, 0, 255, 0}});
    const ImageRef ref = picture.Ref();
    const RECT dest{10, 10, 50, 50};
    ASSERT_TRUE(driver_.DrawImage(&context_, &reserved_, &dest, &ref, 0, SRCCOPY));
    // Fill and image are rendered from one text, so the image also shows that the fill put the
    // flipped coordinates back.
    const std::vector<uint32_t> page = RenderedByGhostscript(Written());
    if (page.empty()) GTEST_SKIP() << "Ghostscript cannot run here";
    auto at = [&](int x, int y) { return page[size_t(y) * 100 + size_t(x)]; };
    EXPECT_EQ(at(20, 20), 0xFF0000u);
    EXPECT_EQ(at(40, 20), 0x00FF00u);
    EXPECT_EQ(at(20, 40), 0x0000FFu);
    EXPECT_EQ(at(40, 40), 0xFFFFFFu);
    EXPECT_EQ(at(5, 5), 0xFFFFFFu);
    // The triangle's slanted edge is x + y = 155, so (65, 65) with 130 is inside and (90, 90) with
    // 180 is outside.
    EXPECT_EQ(at(65, 65), 0x0000FFu);
    EXPECT_EQ(at(90, 90), 0xFFFFFFu);
}

// A repeated outline: written once as a procedure, each copy one call with its offset; a single copy is the plain
// fill of the moved points. Ghostscript shows the copies as it shows plain fills of the moved points.
TEST_F(XDriverPSTest, CopiesOfAnOutlineAreWrittenOnce)
{
    const PathPointList triangle{{10, 20, PT_MOVETO}, {30, 20, PT_LINETO}, {10, 40, PT_LINETO | PT_CLOSEFIGURE}};
    const BrushInfo red{0, RGB(255, 0, 0), -1};
    const std::vector<POINT> offsets{{0, 0}, {30, 5}, {-5, 40}};
    ASSERT_TRUE(driver_.FillPathCopies(&context_, &reserved_, &triangle, offsets, &red));
    const std::string copies = Written();
    // Each call leaves its x and y on the stack for translate, which runs before the outline is
    // built and so shifts its points. The initmatrix that follows no longer moves them, as they
    // are already in device space.
    EXPECT_EQ(copies,
              "/qvwmoutline {\r\nnewpath\r\n10 20 moveto 30 20 lineto 10 40 lineto closepath\r\n} bind def\r\n"
              "/qvwmcopy { gsave translate qvwmoutline\r\ninitmatrix\r\n\r\n[/DeviceRGB] setcolorspace\r\n"
              "255 255 div 0 255 div 0 255 div setcolor\r\nfill\r\ngrestore } bind def\r\n"
              "0 0 qvwmcopy\r\n30 5 qvwmcopy\r\n-5 40 qvwmcopy\r\n");

    // The same three as plain fills of moved points.
    CXSpooler plainSpooler;
    // A second driver with its own spooler keeps the plain fills out of the text under test.
    CXDriverPS plain;
    plain.SetOutput(&plainSpooler);
    for (const POINT& o : offsets) {
        PathPointList moved = triangle;
        for (PathPoint& p : moved) p.x += o.x, p.y += o.y;
        ASSERT_TRUE(plain.FillPath(&context_, &reserved_, &moved, &red));
    }
    const ByteBuffer* b = plainSpooler.Buffer();
    const std::vector<uint32_t> shown = RenderedByGhostscript(copies);
    const std::vector<uint32_t> expected =
        RenderedByGhostscript(std::string(reinterpret_cast<const char*>(ByteBufferData(b)), b->length));
    // Without Ghostscript only the pixel checks are left out. The test is not skipped, because the
    // text checks below do not need it.
    if (!shown.empty() && !expected.empty()) {
        EXPECT_TRUE(shown == expected);
        auto at = [&](int x, int y) { return shown[size_t(y) * 100 + size_t(x)]; };
        // The sample point lies 3 right of and 3 below the triangle's corner at (10, 20). Adding
        // each offset to (13, 23) gives the other two points, such as 13 - 5 = 8 and 23 + 40 = 63.
        EXPECT_EQ(at(13, 23), 0xFF0000u);  // the first copy
        EXPECT_EQ(at(43, 28), 0xFF0000u);  // (30, 5) on
        EXPECT_EQ(at(8, 63), 0xFF0000u);   // (-5, 40) on
        EXPECT_EQ(at(50, 50), 0xFFFFFFu);
    }

    // One copy is the plain fill of the moved points; none writes nothing; no points are refused.
    driver_.SetOutput(&spooler_);  // empties the buffer
    ASSERT_TRUE(driver_.FillPathCopies(&context_, &reserved_, &triangle, {{7, 8}}, &red));
    EXPECT_EQ(Written(),
              "newpath\r\n17 28 moveto 37 28 lineto 17 48 lineto closepath\r\ngsave\r\ninitmatrix\r\n\r\n"
              "[/DeviceRGB] setcolorspace\r\n255 255 div 0 255 div 0 255 div setcolor\r\nfill\r\ngrestore\r\n");
    driver_.SetOutput(&spooler_);  // empties the buffer
    // An empty list of offsets counts as success with nothing to do, while a missing or empty
    // outline fails even when offsets are given. The final check covers all three calls together.
    EXPECT_TRUE(driver_.FillPathCopies(&context_, &reserved_, &triangle, {}, &red));
    const PathPointList none;
    EXPECT_FALSE(driver_.FillPathCopies(&context_, &reserved_, &none, offsets, &red));
    EXPECT_FALSE(driver_.FillPathCopies(&context_, &reserved_, nullptr, offsets, &red));
    EXPECT_EQ(Written(), "");
}

TEST_F(XDriverPSTest, ImagesItCannotDrawWriteNothing)
{
    const RECT dest{0, 0, 10, 10};
    TestDib sixteen(1, {{1, 2}}, 16);
    TestDib empty(0, {{1, 2, 3}});
    TestDib upsideDown(1, {{1, 2, 3}});
    upsideDown.header.biHeight = -1;
    TestDib huge(1, {{1, 2, 3}});
    // With these sizes the product of width, height and 3 bytes does not fit in 32 bits, and the
    // bits behind the header hold just one small row. The image has to be refused on its header,
    // before any row is read.
    huge.header.biWidth = 0x7FFFFFFF;
    huge.header.biHeight = 0x7FFFFFFF;
    for (const TestDib* dib : {&sixteen, &empty, &upsideDown, &huge}) {
        const ImageRef ref = dib->Ref();
        EXPECT_FALSE(driver_.DrawImage(&context_, &reserved_, &dest, &ref, 0, SRCCOPY));
    }
    const ImageRef missing{};
    EXPECT_FALSE(driver_.DrawImage(&context_, &reserved_, &dest, &missing, 0, SRCCOPY));
    // One check after all five calls is enough, since the buffer is never emptied in between. A
    // refused image must not leave even the opening lines of its program behind.
    EXPECT_EQ(Written(), "");
}

}  // namespace
}  // namespace Qvui
