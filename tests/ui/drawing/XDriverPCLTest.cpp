// The PCL XL back-end's operators, byte for byte.
#include <gtest/gtest.h>

#include <vector>

#include "ui/drawing/XDriverPCL.h"
#include "ui/drawing/XSpooler.h"

namespace Qvui {
namespace {

// Each test draws through driver_ into spooler_ and compares the raw bytes. The spooler is
// declared before the driver that points at it, so it is destroyed after it.
class XDriverPCLTest : public ::testing::Test {
protected:
    void SetUp() override { driver_.SetOutput(&spooler_); }
    std::vector<unsigned char> Bytes() const
    {
        const ByteBuffer* b = spooler_.Buffer();
        // The range is taken by length, since the operators contain zero bytes that would end a
        // string early. Two pointers in the braces select the vector's range constructor.
        return {ByteBufferData(b), ByteBufferData(b) + b->length};
    }
    CXSpooler spooler_;
    CXDriverPCL driver_;
    DrawContext context_;
    ReservedBlock reserved_;
};

TEST_F(XDriverPCLTest, AFillTakesItsColourForThePen)
{
    // A lone move-to keeps line and curve operators out, leaving just the set-up, one cursor move
    // and the paint.
    const PathPointList one{{1, 2, PT_MOVETO}};
    const BrushInfo fill{0, RGB(1, 2, 3), -1};
    ASSERT_TRUE(driver_.FillPath(&context_, &reserved_, &one, &fill));
    // Numbers of two bytes go out low byte first: the pen width 2 is 0x02, 0x00. The fill's colour
    // appears twice, once as pen source and once as brush source.
    const std::vector<unsigned char> expected = {0xC0, 0x02, 0xF8, 0x03, 0x6A,        // SetColorSpace eRGB
                                                 0xC1, 0x02, 0x00, 0xF8, 0x4B, 0x7A,  // SetPenWidth 2
                                                 0xC8, 0xC0, 0x03, 0x01, 0x02, 0x03, 0xF8, 0x0B,
                                                 0x79,  // SetPenSource
                                                 0xC8, 0xC0, 0x03, 0x01, 0x02, 0x03, 0xF8, 0x0B,
                                                 0x63,                                            // SetBrushSource
                                                 0x85,                                            // NewPath
                                                 0xD3, 0x01, 0x00, 0x02, 0x00, 0xF8, 0x4C, 0x6B,  // SetCursor (1, 2)
                                                 0x86};                                           // PaintPath
    // Checks the table itself: 5 + 6 + 9 + 9 + 1 + 8 + 1 = 39.
    EXPECT_EQ(expected.size(), 39u);
    EXPECT_EQ(Bytes(), expected);
}

TEST_F(XDriverPCLTest, AStrokeWithCurvesNegativeCoordinatesAndNoBrush)
{
    // A curve needs three points in a row. The close flag is combined with the last point's type,
    // so the type has to be read apart from the flag.
    const PathPointList path{{0, 0, PT_MOVETO},
                             {-2, 300, PT_LINETO},
                             {1, 1, PT_BEZIERTO},
                             {2, 2, PT_BEZIERTO},
                             {70000, 3, PT_BEZIERTO | PT_CLOSEFIGURE}};
    const BrushInfo color{0, RGB(9, 8, 7), -1};
    const PenInfo pen{0, 5};
    ASSERT_TRUE(driver_.StrokePath(&context_, &reserved_, &path, &color, &pen));
    // The pen's width, 5, replaces the 2 of a plain fill. Negative values are in two's complement,
    // so -2 is 0xFFFE, written 0xFE, 0xFF; 300 is 0x012C, written 0x2C, 0x01. The curve's three
    // points share one operator, after which the figure is closed.
    const std::vector<unsigned char> expected = {0xC0, 0x02, 0xF8, 0x03, 0x6A, 0xC1, 0x05, 0x00, 0xF8, 0x4B, 0x7A,
                                                 0xC8, 0xC0, 0x03, 0x09, 0x08, 0x07, 0xF8, 0x0B,
                                                 0x79,                          // the pen's colour
                                                 0xC0, 0x00, 0xF8, 0x04, 0x63,  // NullBrush
                                                 0x85, 0xD3, 0x00, 0x00, 0x00, 0x00, 0xF8, 0x4C, 0x6B, 0xD3, 0xFE,
                                                 0xFF, 0x2C, 0x01, 0xF8, 0x45, 0x9B,  // LinePath to (-2, 300)
                                                 // BezierPath; 70,000 keeps its low 16 bits (0x1170)
                                                 0xD3, 0x01, 0x00, 0x01, 0x00, 0xF8, 0x51, 0xD3, 0x02, 0x00, 0x02,
                                                 0x00, 0xF8, 0x52, 0xD3, 0x70, 0x11, 0x03, 0x00, 0xF8, 0x45, 0x93,
                                                 0x84,  // CloseSubPath
                                                 0x86};
    EXPECT_EQ(Bytes(), expected);
}

TEST_F(XDriverPCLTest, NeitherColourMeansNoPenAndImagesAreRefused)
{
    const PathPointList one{{0, 0, PT_MOVETO}};
    // Here null colours and a null pen are valid input: the call succeeds and writes explicit
    // "none" sources.
    ASSERT_TRUE(driver_.StrokeAndFillPath(&context_, &reserved_, &one, nullptr, nullptr, nullptr));
    const std::vector<unsigned char> bytes = Bytes();
    const std::vector<unsigned char> sources = {0xC0, 0x00, 0xF8, 0x05, 0x79, 0xC0, 0x00, 0xF8, 0x04, 0x63};
    // Guards the slice below, which reads up to byte 11 + 10 = 21.
    ASSERT_GE(bytes.size(), 21u);
    // The sources start at byte 11, after the colour space (5 bytes) and the pen width (6).
    EXPECT_EQ(std::vector<unsigned char>(bytes.begin() + 11, bytes.begin() + 21), sources);

    // Setting the output again starts with an empty buffer; otherwise the first drawing's bytes
    // would still be there for the last check.
    driver_.SetOutput(&spooler_);
    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = 1;
    header.biHeight = 1;
    header.biPlanes = 1;
    header.biBitCount = 24;
    const unsigned char pixel[4] = {};
    // The image is complete, one 24-bit pixel padded to a four-byte row, so the refusal does not
    // come from malformed input.
    const ImageRef image{&header, pixel};
    const RECT dest{0, 0, 1, 1};
    EXPECT_FALSE(driver_.DrawImage(&context_, &reserved_, &dest, &image, 0, SRCCOPY));
    EXPECT_FALSE(driver_.FillPath(&context_, &reserved_, nullptr, nullptr));
    // A refused call writes nothing at all, not even the colour space that opens a drawing.
    EXPECT_TRUE(Bytes().empty());
}

}  // namespace
}  // namespace Qvui
