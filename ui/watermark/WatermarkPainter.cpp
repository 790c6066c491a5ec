/*
 * Draws a watermark record, text or picture, once at its position or repeated over the page, and
 * also measures it and draws its drag image. The record's sizes become painter units at the screen
 * object's resolution: scaled font, border width, box around the text, then the extent of the
 * turned box. Placement turns position and offsets into a distance from the page centre with y
 * pointing up, and SetPlacementTransform turns that into the graphics' world transform, under
 * which the item is drawn at its own origin. That transform is shared state, rebuilt for each item
 * or cell, so it must be set just before drawing. Measuring, drawing and bounds go through the
 * same size helpers, which keeps them in agreement.
 */
#include "ui/watermark/WatermarkPainter.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <string_view>

#include "ui/drawing/Bitmap.h"
#include "ui/drawing/GDIInfo.h"
#include "ui/drawing/GDIObject.h"
#include "ui/drawing/Graphics.h"
#include "ui/drawing/Path.h"
#include "win/ddi.h"
#include "win/gdi.h"
#include "win/gdidraw.h"

namespace Qvui {
namespace {

// The constants of the painter's formulas are these single-precision values, not the exact numbers they stand
// for (one fifth, pi, inches per millimetre): the placements they give are the ones stored pages show.
constexpr float kTextInset = 0.20000005f;
// Slightly below the exact value; together with the single-precision sine and cosine it decides
// how the extents are cut to whole units.
constexpr float kPi = 3.1415925f;
constexpr float kInchesPerMillimetre = 0.03937008f;
constexpr float kTileShrink = 0.0039f;
// The italic slant, tan 15°.
constexpr float kItalicSlant = 0.2679492f;
// Inches per millimetre in double, for a bitmap's physical size.
constexpr double kInchesPerMillimetreExact = 0.03937007859349251;

// Whole-number halving toward zero.
int32_t Half(int32_t n) { return n / 2; }

// trunc(v + 0.5) with the 0.5 added in double precision, as every rounding of the painter does.
int32_t Round(float v) { return int32_t(std::trunc(double(v) + 0.5)); }

// One channel lightened by the density: density 100 keeps it, 0 gives white.
int32_t Lighten(int32_t c, int32_t density) { return c + (255 - c) * (100 - density) / 100; }

// The brush of a text item: hatched when the output is transparent, else solid.
std::unique_ptr<CBrush> ItemBrush(bool transparent, COLORREF color)
{
    // Both kinds of brush take the colour already lightened by DrawColor.
    if (transparent) return std::make_unique<CHatchBrush>(1, color);
    return std::make_unique<CSolidBrush>(color);
}

// The product applies a first and b second, so passing the world transform as a appends a step to
// it.
XFORM Multiply(const XFORM& a, const XFORM& b)
{
    XFORM c;
    CombineTransform(&c, &a, &b);
    return c;
}

}  // namespace

CWatermarkPainter::CWatermarkPainter(CGraphics* graphics, HDC measuringDC, SIZE pageSize, const RECT& area,
                                     const RECT& margins)
    : m_graphics(graphics),
      m_measuringDC(measuringDC),
      m_pageSize(pageSize),
      m_area(area),
      m_margins(margins),
      m_screen(new GDIInfo())
{
    // A zeroed record is an unbordered text watermark with no text, for which DrawText has nothing
    // to draw.
    std::memset(&record, 0, sizeof record);
}

// The screen object is owned by the painter; the graphics and the measuring DC are left to the
// caller.
CWatermarkPainter::~CWatermarkPainter() { delete m_screen; }

int32_t CWatermarkPainter::DpiX() const { return m_screen->HorizontalResolution(); }
int32_t CWatermarkPainter::DpiY() const { return m_screen->VerticalResolution(); }

std::u16string_view CWatermarkPainter::Text() const
{
    // The record's text ends at its terminator, or at its field's end for a record without one.
    size_t n = 0;
    while (n < kWatermarkTextUnits && record.text[n]) ++n;
    // The view points into the record, so it must not be kept across a change of the record's
    // text.
    return {record.text, n};
}

// Step 1.
LOGFONTW CWatermarkPainter::ScaledFont() const
{
    // Sizes in the record count 72 to the inch. With a height of 36, a font scale of 1 and 600
    // dots per inch, the result is -300; the minus sign makes GDI take it as character height
    // rather than cell height.
    LOGFONTW font = record.logfont;
    font.lfWidth = -MulDiv(int(std::trunc(double(float(record.logfont.lfWidth) * fontScale) + 0.5)), DpiX(), 72);
    font.lfHeight = -MulDiv(int(std::trunc(double(float(record.logfont.lfHeight) * fontScale) + 0.5)), DpiY(), 72);
    return font;
}

// Step 2.
COLORREF CWatermarkPainter::DrawColor() const
{
    // Lightening comes before the grey conversion. At density 50 a channel of 0 becomes 255 * 50 /
    // 100 = 127.
    const int32_t d = record.density;
    int32_t r = Lighten(GetRValue(record.color), d), g = Lighten(GetGValue(record.color), d),
            b = Lighten(GetBValue(record.color), d);
    // The weights add up to 1, so white stays white within rounding; pure red at full density
    // gives 76.
    if (!isColor) r = g = b = int32_t(0.3 * BYTE(r) + 0.6 * BYTE(g) + 0.1 * BYTE(b));
    return RGB(BYTE(r), BYTE(g), BYTE(b));
}

// Step 3.
float CWatermarkPainter::BorderWidth() const
{
    // Pictures have no border, so the placement formulas get a width of 0 for them.
    if (record.type == kWatermarkBitmap) return 0;
    const LOGFONTW font = ScaledFont();
    const float factor = font.lfWeight == 700 ? -0.07f : -0.06f;
    // The scaled height is negative for a positive record height, and the negative factor makes
    // the width positive: -0.06 * -300 gives 18 at zoom 1. The zoom is already in this value,
    // while the text extent is unzoomed.
    return factor * float(font.lfHeight) * zoom;
}

// Step 4.
SIZE CWatermarkPainter::TextExtent() const
{
    // The temporary CFont lives until the end of this statement, long enough for its LOGFONTW to
    // be read.
    HFONT created = CreateFontIndirectW(&CFont(ScaledFont()).LogFont());
    if (!created) return {0, 0};
    const SIZE extent = MeasureText(created);
    DeleteObject(created);
    return extent;
}

// The font must be the one made from ScaledFont, because the italic correction looks there and not
// at the handle.
SIZE CWatermarkPainter::MeasureText(HFONT font) const
{
    const std::u16string_view text = Text();
    HGDIOBJ previous = SelectObject(m_measuringDC, font);
    RECT r{0, 0, 0, 0};
    // With DT_CALCRECT nothing is drawn and r receives the size. DT_NOPREFIX keeps an ampersand as
    // a character instead of underlining the next one.
    DrawTextW(m_measuringDC, text.data(), int(text.size()), &r, DT_CALCRECT | DT_NOPREFIX | DT_SINGLELINE);
    SIZE extent{r.right - r.left, r.bottom - r.top};
    // The slanted top of the last letter reaches past the measured width; a height of 100 adds 26
    // units.
    if (ScaledFont().lfItalic == 1) extent.cx += int32_t(float(extent.cy) * kItalicSlant);
    // The previous font goes back into the DC so that the caller can delete this one, which GDI
    // does not allow while it is selected.
    if (previous) SelectObject(m_measuringDC, previous);
    return extent;
}

// Step 5.
SIZE CWatermarkPainter::TextBox(int32_t border, SIZE extent, float w)
{
    // A square border adds a fifth of each side plus the border width: 500 by 100 with a width of
    // 10 gives 610 by 130. For a circle the box is as wide as the text's diagonal plus the border,
    // so 300 by 400 gives 500 plus w.
    if (border == kWmBorderOff) return extent;
    if (border == kWmBorderSquare)
        return {int32_t(float(extent.cx) * 1.2f + w), int32_t(float(extent.cy) * 1.2f + w)};
    const double cx = extent.cx, cy = extent.cy;
    const auto d = int32_t(std::trunc(std::sqrt(cx * cx + cy * cy) + w));
    return {d, d};
}

// Step 6.
SIZE CWatermarkPainter::RotatedExtent(int32_t border, int32_t a, SIZE box)
{
    if (border == kWmBorderCircle) return box;
    // The angle is folded into 0 to 90, where sine and cosine are not negative, since the bounding
    // box is the same for the mirrored angles. It expects 0 to 360: 210 becomes 30, and a box of
    // 400 by 100 then has an extent of 396 by 286.
    const int32_t folded = a <= 90 ? a : a <= 180 ? 180 - a : a <= 270 ? a - 180 : 360 - a;
    const float theta = float(folded) / 180 * kPi;
    const float c = std::cos(theta), s = std::sin(theta);
    return {int32_t(float(box.cx) * c + float(box.cy) * s), int32_t(float(box.cx) * s + float(box.cy) * c)};
}

// Step 7.
void CWatermarkPainter::Placement(SIZE extent, float w, float* x, float* y) const
{
    // The offsets are in tenths of a millimetre: 254 is 25.4 mm, one inch, and so about 600 units
    // at 600 dots per inch.
    const float ox = float(record.horizontal) * kInchesPerMillimetre * float(DpiX()) / 10;
    const float oy = float(record.vertical) * kInchesPerMillimetre * float(DpiY()) / 10;
    // The border is centred on the box's edge, so half of it lies outside and has to be kept clear
    // of the margins.
    const float m = w * 0.5f;
    const float aw = float(Half(m_area.right - m_area.left)), ah = float(Half(m_area.bottom - m_area.top));
    const float hx = float(Half(extent.cx)), hy = float(Half(extent.cy));
    const RECT& M = m_margins;
    const int32_t p = record.position;
    // A position outside the table has no anchor: the item sits at the page centre, moved by the
    // offsets alone.
    if (p < 0 || p > 8) {
        *x = ox;
        *y = oy;
        return;
    }
    // Positions run row by row, so the remainder picks the column. With an area 4800 wide, an
    // extent of 400, a border of 20, a left margin of 100 and no offset, the left column gives 200
    // + 10 - 2400 + 100 = -2090; the border's outer edge is then at -2300, just inside the margin.
    switch (p % 3) {
    case 0: *x = ox + hx + m - aw + float(M.left); break;
    case 1: *x = float(M.left) + ox - float(M.right); break;
    default: *x = (aw - float(M.right)) + ox - hx - m; break;
    }
    // The quotient picks the row. Here y points up, so the top row gets the positive half height
    // and the bottom row the negative one.
    switch (p / 3) {
    case 0: *y = (ah - float(M.top)) + oy - hy - m; break;
    case 1: *y = float(M.bottom) + oy - float(M.top); break;
    default: *y = hy + oy + m - ah + float(M.bottom); break;
    }
}

// Step 8.
bool CWatermarkPainter::SetPlacementTransform(POINT origin, float x, float y, float angle)
{
    CGraphics& g = *m_graphics;
    const XFORM mirror{1, 0, 0, -1, 0, 0};
    const float theta = angle / 180 * kPi;
    const XFORM rotate{std::cos(theta), std::sin(theta), -std::sin(theta), std::cos(theta), 0, 0};
    // Starting again from the identity keeps the previous cell's placement out of this one.
    g.worldTransform = {1, 0, 0, 1, 0, 0};
    if (!g.TranslateTransform(float(origin.x), float(origin.y))) return false;
    // The first mirror turns y upward, so a positive angle turns the item counterclockwise and y
    // offsets count upward; the second mirror, after the offset, restores the page's downward y.
    // Moving the rotation or the offset outside this pair would reverse its direction.
    g.worldTransform = Multiply(Multiply(g.worldTransform, mirror), rotate);
    if (!g.ScaleTransform(zoom, zoom) || !g.TranslateTransform(x, y)) return false;
    g.worldTransform = Multiply(g.worldTransform, mirror);
    if (!g.TranslateTransform(float(Half(m_pageSize.cx)), float(Half(m_pageSize.cy)))) return false;
    // The steps so far work at the screen object's resolution; this brings them to the output's.
    // Going from 600 to 300 dots per inch scales by 0.5.
    return g.ScaleTransform(float(g.resolutionX) / float(DpiX()), float(g.resolutionY) / float(DpiY()));
}

// Step 9.
bool CWatermarkPainter::DrawText()
{
    // A watermark without text counts as drawn, not as an error.
    if (Text().empty()) return true;
    const float w = BorderWidth();
    if (record.repeatOnWholePage) {
        // One GDI font measures the text and gives its outlines.
        HFONT font = CreateFontIndirectW(&CFont(ScaledFont()).LogFont());
        const SIZE measured = font ? MeasureText(font) : SIZE{0, 0};
        const bool drawn = DrawTiledText(TextBox(record.border, measured, w), measured, font);
        if (font) DeleteObject(font);
        return drawn;
    }
    // The box is not rotated itself: its turned extent decides the placement, while the drawing
    // uses the plain box under a rotated transform.
    const SIZE box = TextBox(record.border, TextExtent(), w);
    float x = 0, y = 0;
    Placement(RotatedExtent(record.border, record.angle, box), w, &x, &y);
    if (SetPlacementTransform({-Half(box.cx), -Half(box.cy)}, x, y, float(record.angle)))
        DrawTextItem({0, 0, box.cx, box.cy});
    return true;
}

// Step 10.
bool CWatermarkPainter::DrawTextItem(const RECT& rect)
{
    const auto brush = ItemBrush(isTransparent, DrawColor());
    const float w = BorderWidth();
    const SIZE extent = TextExtent();
    const float h = w * 0.5f;
    // The border is a band w wide, centred on the box's edge. Round adds its half before cutting
    // toward zero, so -5 becomes -4: a width of 10 and a box from 0 to 610 give an outer edge from
    // -4 to 615 and an inner one from 5 to 605.
    const RECT outer{Round(float(rect.left) - h), Round(float(rect.top) - h), Round(float(rect.right) + h),
                     Round(float(rect.bottom) + h)};
    const RECT inner{Round(float(rect.left) + h), Round(float(rect.top) + h), Round(float(rect.right) - h),
                     Round(float(rect.bottom) - h)};
    CPath ring;
    POINT origin{0, 0};
    if (record.border == kWmBorderSquare) {
        ring.AddRectangle(outer);
        // The reversal must stand between the two outlines so that it applies to the first alone;
        // they then run in opposite directions and enclose a ring.
        ring.Reverse();
        ring.AddRectangle(inner);
        // Half of the added fifth goes before the text, after the border: a text width of 500 and
        // a border of 10 start the text at 60.
        origin = {Round(float(extent.cx) * kTextInset * 0.5f + w), Round(float(extent.cy) * kTextInset * 0.5f + w)};
    } else if (record.border == kWmBorderCircle) {
        ring.AddEllipse(outer);
        ring.Reverse();
        ring.AddEllipse(inner);
        origin = {Round(float(Half(rect.right - extent.cx)) + h), Round(float(Half(rect.bottom - extent.cy)) + h)};
    }
    CPath text;
    text.AddString(Text(), CFont(ScaledFont()), origin);
    // Without a border the ring has no points and only the text is filled, from the box's corner.
    if (!ring.Points().empty()) m_graphics->FillPath(brush.get(), &ring);
    if (!text.Points().empty()) m_graphics->FillPath(brush.get(), &text);
    return true;
}

// Step 11.
bool CWatermarkPainter::DrawTiledText(SIZE box, SIZE text, HFONT font)
{
    // The turned extent is the step between cells, so neighbouring boxes do not overlap at a
    // slant.
    const SIZE extent = RotatedExtent(record.border, record.angle, box);
    // An item without extent would never leave its cell: nothing is drawn.
    if (extent.cx <= 0 || extent.cy <= 0) return true;
    bool tooMany = false;
    const std::vector<POINT> cells = Cells(m_pageSize, extent, &tooMany);
    if (tooMany) return false;
    const auto brush = ItemBrush(isTransparent, DrawColor());
    const float w = BorderWidth();
    const float h = w * 0.5f;
    const int32_t k = Round(h);
    // The same band as the single item's, for a box whose corner is at 0, 0.
    const RECT inner{k, k, Round(float(box.cx) - h), Round(float(box.cy) - h)};
    const RECT outer{int32_t(std::trunc(0.5 - double(h))), int32_t(std::trunc(0.5 - double(h))),
                     Round(float(box.cx) + h), Round(float(box.cy) + h)};
    CPath ring;
    POINT origin{0, 0};
    if (record.border == kWmBorderSquare) {
        ring.AddRectangle(inner);
        ring.Reverse();
        ring.AddRectangle(outer);
        // No rounding term here, unlike the single item.
        origin = {int32_t(float(text.cx) * kTextInset * 0.5f + w), int32_t(float(text.cy) * kTextInset * 0.5f + w)};
    } else if (record.border == kWmBorderCircle) {
        ring.AddEllipse(inner);
        ring.Reverse();
        ring.AddEllipse(outer);
        origin = {Round(float(Half(box.cx - text.cx)) + h), Round(float(Half(box.cy - text.cy)) + h)};
    }
    // The outlines are captured once, and each cell costs a transform: the graphics fill the copies (a back-end
    // may write the outlines once and each copy as a short call).
    CPath outlines;
    // When the font could not be created the outlines stay empty and no text is filled.
    if (font) outlines.AddString(Text(), font, origin);
    const int32_t aw = Half(m_area.right - m_area.left), ah = Half(m_area.bottom - m_area.top);
    std::vector<XFORM> placements;
    placements.reserve(cells.size());
    for (const POINT& cell : cells) {
        // Turns a cell's corner, measured down from the page's top left, into its centre measured
        // up from the middle, moved inward by half the border. With an area of 4800 by 6000, an
        // extent of 400 by 200 and k = 5, the first cell gives X = -2195 and Y = 2895.
        const int32_t X = k - aw + cell.x + Half(extent.cx), Y = ah - cell.y - k - Half(extent.cy);
        if (SetPlacementTransform({-Half(box.cx), -Half(box.cy)}, float(X), float(Y), float(record.angle)))
            placements.push_back(m_graphics->worldTransform);
    }
    // Both fills use the same placements, so ring and text stay together in every copy.
    if (!ring.Points().empty()) m_graphics->FillPathCopies(brush.get(), &ring, placements);
    if (!outlines.Points().empty()) m_graphics->FillPathCopies(brush.get(), &outlines, placements);
    return true;
}

// Step 12.
std::vector<POINT> CWatermarkPainter::Cells(SIZE page, SIZE step, bool* tooMany)
{
    if (tooMany) *tooMany = false;
    std::vector<POINT> cells;
    if (page.cx <= 0 || page.cy <= 0 || step.cx <= 0 || step.cy <= 0) return cells;
    // Rounds up so that a partial cell at the far edge is counted: a page of 1000 with steps of
    // 300 has 4 columns, at 0, 300, 600 and 900. The 64-bit arithmetic keeps the sum and the
    // product from overflowing.
    const int64_t columns = (int64_t(page.cx) + step.cx - 1) / step.cx,
                  rows = (int64_t(page.cy) + step.cy - 1) / step.cy;
    // Tested before anything is reserved, so a tiny step over a large page costs no memory. The
    // flag tells this empty result from the one for an empty page or step.
    if (columns * rows > kMaxWatermarkCells) {
        if (tooMany) *tooMany = true;
        return cells;
    }
    cells.reserve(size_t(columns * rows));
    // The counters are 64-bit because the last step may pass the largest 32-bit value before the
    // loop ends.
    for (int64_t x = 0; x < page.cx; x += step.cx)
        for (int64_t y = 0; y < page.cy; y += step.cy) cells.push_back({int32_t(x), int32_t(y)});
    return cells;
}

// Step 14.
SIZE CWatermarkPainter::BitmapDisplaySize(int32_t width, int32_t height, int32_t perMetreX, int32_t perMetreY,
                                          int32_t dpiX, int32_t dpiY, int32_t scale)
{
    // Pixels become millimetres, then inches, then units at the given resolution, with the scale
    // as a percentage. 1000 pixels at 10000 per metre are 100 mm, which at 600 dots per inch and
    // scale 50 gives 1181.
    auto side = [scale](int32_t pixels, int32_t perMetre, int32_t dpi) {
        return int32_t(
            std::trunc(double(pixels) / perMetre * 1000 * kInchesPerMillimetreExact * dpi * scale / 100 + 0.5));
    };
    // A picture without a usable resolution gets no size, which also avoids dividing by zero.
    if (perMetreX <= 0 || perMetreY <= 0) return {0, 0};
    return {side(width, perMetreX, dpiX), side(height, perMetreY, dpiY)};
}

// Step 15's factor.
double CWatermarkPainter::TileFactor(int32_t width, int32_t height, int32_t scale, size_t n)
{
    // The factor is applied to each side of the picture, so the pixels painted over all cells
    // change with its square.
    if (n == 0 || width <= 0 || height <= 0) return 1;
    const double budget = kWatermarkTilePixelBudget, cells = double(n), W = width, H = height;
    float e = float(width) * kTileShrink * 200 * float(scale) / 100 * float(height) * kTileShrink * 200 *
              float(scale) / 100 * float(n);
    if (e > float(budget)) e = float(budget);
    // With this first choice the cells together hold as many pixels as fifteen full pictures: 60
    // cells give a factor of 0.5, and a quarter of the pixels in each cell.
    double f = std::sqrt(15 / cells);
    const double p = W * f * H * f * cells;
    // Solves W * f * H * f * cells = budget for f, bringing the total down to the budget.
    if (p > budget) f = std::sqrt(budget / W / H / cells);
    else if (double(e) > p) {
        // When the estimate e asks for more than the first choice gives, the picture keeps its
        // full size if all cells fit the budget; otherwise the budget is used up only if e was cut
        // to it above.
        if (W * H * cells <= budget) f = 1;
        else if (double(e) == budget) f = std::sqrt(budget / W / H / cells);
    }
    return f;
}

// Measuring passes false for process, as density and grey change the pixels but not the size. The
// order matches DrawColor: lighten first, then grey.
bool CWatermarkPainter::LoadBitmap(CBitmap* bitmap, bool process)
{
    if (!bitmap->Load()) return false;
    if (process) {
        bitmap->ApplyDensity(uint16_t(record.density));
        if (!isColor) bitmap->ToGray();
    }
    return true;
}

// Step 13.
bool CWatermarkPainter::DrawBitmap()
{
    // No path means no picture to draw and counts as success, whereas a path that fails to load
    // does not.
    if (!record.bitmap[0]) return true;
    size_t n = 0;
    while (n < kWatermarkBitmapUnits && record.bitmap[n]) ++n;
    if (n == kWatermarkBitmapUnits) return false;  // a path without its terminator names no file
    CBitmap bitmap(std::u16string_view(record.bitmap, n));
    if (!LoadBitmap(&bitmap, true)) return false;
    if (record.scale == 0) return false;
    const SIZE size = BitmapDisplaySize(bitmap.Width(), bitmap.Height(), bitmap.ResolutionX(), bitmap.ResolutionY(),
                                        DpiX(), DpiY(), record.scale);
    if (record.repeatOnWholePage) return DrawTiledBitmap(&bitmap, size);
    float x = 0, y = 0;
    // Border width and angle are 0 here: pictures are neither framed nor turned, whatever the
    // record's angle says.
    Placement(size, 0, &x, &y);
    if (SetPlacementTransform({-Half(size.cx), -Half(size.cy)}, x, y, 0))
        m_graphics->DrawImage(bitmap.Image(), {0, 0, size.cx, size.cy});
    return true;
}

// Step 15.
bool CWatermarkPainter::DrawTiledBitmap(CBitmap* bitmap, SIZE size)
{
    // A picture shown smaller than half a painter unit would never leave its cell: nothing is drawn.
    if (size.cx <= 0 || size.cy <= 0) return true;
    bool tooMany = false;
    const std::vector<POINT> cells = Cells(m_pageSize, size, &tooMany);
    if (tooMany || cells.empty()) return false;
    // The display size was worked out before this, so resampling changes the pixels put into each
    // cell but not the cell's size.
    bitmap->Resample(TileFactor(bitmap->Width(), bitmap->Height(), record.scale, cells.size()));
    const int32_t aw = Half(m_area.right - m_area.left), ah = Half(m_area.bottom - m_area.top);
    for (const POINT& cell : cells) {
        // The same conversion from cell corner to centre as for tiled text, without the border's
        // share.
        const int32_t X = Half(size.cx) - aw + cell.x, Y = ah - cell.y - Half(size.cy);
        if (SetPlacementTransform({-Half(size.cx), -Half(size.cy)}, float(X), float(Y), 0))
            m_graphics->DrawImage(bitmap->Image(), {0, 0, size.cx, size.cy});
    }
    return true;
}

// Step 16.
bool CWatermarkPainter::MeasureWatermark(RECT* rect)
{
    // The result is emptied before measuring, so a failure leaves a zero rectangle.
    if (!rect) return false;
    *rect = {0, 0, 0, 0};
    if (record.type == kWatermarkBitmap) {
        size_t n = 0;
        while (n < kWatermarkBitmapUnits && record.bitmap[n]) ++n;
        // A missing path is a failure here, although DrawBitmap accepts it, because there is
        // nothing to measure.
        if (n == 0 || n == kWatermarkBitmapUnits) return false;
        CBitmap bitmap(std::u16string_view(record.bitmap, n));
        if (!LoadBitmap(&bitmap, false)) return false;
        const SIZE size = BitmapDisplaySize(bitmap.Width(), bitmap.Height(), bitmap.ResolutionX(),
                                            bitmap.ResolutionY(), DpiX(), DpiY(), record.scale);
        *rect = {0, 0, size.cx, size.cy};
        return true;
    }
    // The part of the border that lies outside the box is not included; GetWatermarkBounds adds
    // it.
    const SIZE extent =
        RotatedExtent(record.border, record.angle, TextBox(record.border, TextExtent(), BorderWidth()));
    *rect = {0, 0, extent.cx, extent.cy};
    return true;
}

// Step 17.
bool CWatermarkPainter::GetWatermarkBounds(RECT* rect)
{
    // Bounds exist for a single item with at least one offset set; a tiled or unshifted watermark
    // reports none, and *rect is left alone.
    if (!rect || (record.horizontal == 0 && record.vertical == 0) || record.repeatOnWholePage) return false;
    RECT measured;
    if (!MeasureWatermark(&measured)) return false;
    const SIZE extent{measured.right, measured.bottom};
    const float w = BorderWidth();
    float x = 0, y = 0;
    Placement(extent, w, &x, &y);
    // Changes from the centre with y up to the page's top left with y down, hence the plus for x
    // and the minus for y. A page 4800 wide, x = -2090 and an extent of 400 give a left edge of
    // 110, and a border of 20 moves it out to 100.
    const float left = float(Half(m_pageSize.cx)) + x - float(Half(extent.cx));
    const float top = float(Half(m_pageSize.cy)) - y - float(Half(extent.cy));
    const float g = float(record.type == kWatermarkBitmap ? 0 : Round(w * 0.5f));
    *rect = {int32_t(left - g), int32_t(top - g), int32_t(float(extent.cx) + left + g),
             int32_t(float(extent.cy) + top + g)};
    return true;
}

// Step 18.
bool CWatermarkPainter::DrawDragImage()
{
    // At a zoom of exactly 1 there is no drag image, and false tells the caller so.
    if (zoom == 1.0f) return false;
    const float w = BorderWidth();
    // BorderWidth includes the zoom, so dividing by it gives back the unzoomed width, used as the
    // distance between the two copies.
    const float b = w / zoom;
    if (record.type == kWatermarkBitmap) {
        if (!record.bitmap[0]) return true;
        size_t n = 0;
        while (n < kWatermarkBitmapUnits && record.bitmap[n]) ++n;
        if (n == kWatermarkBitmapUnits) return false;
        CBitmap bitmap(std::u16string_view(record.bitmap, n));
        if (!LoadBitmap(&bitmap, true)) return false;
        const SIZE size = BitmapDisplaySize(bitmap.Width(), bitmap.Height(), bitmap.ResolutionX(),
                                            bitmap.ResolutionY(), DpiX(), DpiY(), record.scale);
        // Drawn around the page centre without calling Placement, so position and offsets play no
        // part in the drag image.
        if (SetPlacementTransform({-Half(size.cx), -Half(size.cy)}, 0, 0, 0))
            m_graphics->DrawImage(bitmap.Image(), {0, 0, size.cx, size.cy});
        return true;
    }
    if (Text().empty()) return true;
    const SIZE box = TextBox(record.border, TextExtent(), w);
    const RECT rect{0, 0, box.cx, box.cy};
    // The grey copy goes first, to the right and below, since y points up here; the blue copy then
    // covers it at the centre. The colours travel through record.color, where DrawColor picks them
    // up and still applies density and grey, and the record keeps the last one set.
    if (SetPlacementTransform({-Half(box.cx), -Half(box.cy)}, b, -b, float(record.angle))) {
        record.color = 0xC8C8C8;
        DrawOutlinedItem(rect);
    }
    if (SetPlacementTransform({-Half(box.cx), -Half(box.cy)}, 0, 0, float(record.angle))) {
        record.color = 0xFF0000;
        DrawOutlinedItem(rect);
    }
    return true;
}

// Step 19.
bool CWatermarkPainter::DrawOutlinedItem(const RECT& rect)
{
    const auto brush = ItemBrush(isTransparent, DrawColor());
    const float w = BorderWidth();
    const SIZE extent = TextExtent();
    // The pen width is given at the output's resolution: a border of 18 at 600 dots per inch
    // becomes 36 at 1200.
    const int32_t penWidth = Round(float(m_graphics->resolutionY) * w / float(DpiY()));
    // The pen is given the brush by plain pointer; declared after the brush, it is destroyed
    // before it.
    CPen pen(brush.get(), penWidth);
    POINT origin{0, 0};
    if (record.border == kWmBorderSquare) {
        CPath frame;
        frame.AddRectangle(rect);
        // A single stroke along the box's edge stands in for the two-outline ring of DrawTextItem.
        m_graphics->StrokePath(&pen, &frame);
        origin = {Round(float(extent.cx) * kTextInset * 0.5f + w), Round(float(extent.cy) * kTextInset * 0.5f + w)};
    } else if (record.border == kWmBorderCircle) {
        CPath frame;
        frame.AddEllipse(rect);
        m_graphics->StrokePath(&pen, &frame);
        // Centres the text in the circle's box and moves it by half the border, the same origin as
        // in DrawTextItem.
        origin = {Round(float(Half(rect.right - extent.cx)) + w * 0.5f),
                  Round(float(Half(rect.bottom - extent.cy)) + w * 0.5f)};
    }
    CPath text;
    text.AddString(Text(), CFont(ScaledFont()), origin);
    if (!text.Points().empty()) m_graphics->FillPath(brush.get(), &text);
    return true;
}

}  // namespace Qvui
