// CWatermarkPainter: paints one watermark record through a CGraphics. A text or time stamp becomes filled glyph
// outlines, optionally in a circle or square ring, a bitmap an image; placed at one of nine anchors with offsets,
// rotated (text only), lightened by the density, grey when the output is not in colour, and optionally repeated over
// the whole page. It serves print-time output (a printer DC's back-end), the preview on the screen and the
// preview's drag image.
//
// Painter units are screen pixels at the screen's resolution; the page size, area and margins are in them. The
// last step of every placement scales them to the back-end's device units.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "ui/watermark/WatermarkRecord.h"
#include "win/types.h"

namespace Qvui {

class CGraphics;
class CBitmap;
class GDIInfo;

// The most pixels all tiled copies of a bitmap are printed with: a bitmap repeated over the page is resampled to
// stay within it.
inline constexpr double kWatermarkTilePixelBudget = 13791008;
// The most copies a tiled watermark draws: a tiny item on a large page would otherwise give an output of any size.
inline constexpr int64_t kMaxWatermarkCells = 100000;

class CWatermarkPainter {
public:
    // The graphics and the measuring DC stay the caller's and outlive the painter; the record is left zeroed for
    // the caller to fill. Creates the screen metrics.
    CWatermarkPainter(CGraphics* graphics, HDC measuringDC, SIZE pageSize, const RECT& area, const RECT& margins);
    virtual ~CWatermarkPainter();
    CWatermarkPainter(const CWatermarkPainter&) = delete;
    CWatermarkPainter& operator=(const CWatermarkPainter&) = delete;

    // A Text or TimeStamp record (types 0 and 2); an empty text draws nothing and answers true. False only for a
    // tiling that would pass kMaxWatermarkCells.
    bool DrawText();
    // A Bitmap record (type 1); an empty path draws nothing and answers true. False when the file cannot be loaded,
    // for a scale of 0, or for a tiling that would pass kMaxWatermarkCells.
    bool DrawBitmap();
    // The watermark's size as (0, 0, width, height); false for a null rectangle or a bitmap that cannot be loaded.
    bool MeasureWatermark(RECT* rect);
    // The rectangle a single displaced watermark covers on the page, y downwards, without the zoom; false for a null
    // rectangle, both offsets 0, the repeat flag set, or a bitmap that cannot be loaded.
    bool GetWatermarkBounds(RECT* rect);
    // The reduced image used while dragging: false at a zoom of exactly 1.0. Overwrites the record's colour.
    bool DrawDragImage();

    // The caller's part, set before drawing.
    WatermarkRecord record{};
    uint8_t isColor = 1;
    uint8_t isTransparent = 0;
    float zoom = 1.0f;
    float fontScale = 1.0f;

    // The steps of the drawing, each as the painter computes it.
    // The record's font in painter units: point sizes × fontScale at the screen's resolution, negated.
    LOGFONTW ScaledFont() const;
    // The record's colour lightened by the density, then grey without colour.
    COLORREF DrawColor() const;
    // The ring's width: 0 for a bitmap, else 0.07 (bold) or 0.06 of the scaled font's height, times the zoom.
    float BorderWidth() const;
    // The text as DrawTextW measures it on the measuring DC, widened for italic slant.
    SIZE TextExtent() const;
    // The item's box around a text extent: the extent, a square ring's box or a circle's square.
    static SIZE TextBox(int32_t border, SIZE extent, float borderWidth);
    // The extent of the box rotated by the angle (folded into 0 to 90); a circle's box is its own.
    static SIZE RotatedExtent(int32_t border, int32_t angle, SIZE box);
    // Where the centre of an item of the extent goes, from the page centre, y upwards.
    void Placement(SIZE extent, float borderWidth, float* x, float* y) const;
    // The cells of a tiling, columns first; empty for a page or step that is not positive or a count beyond
    // kMaxWatermarkCells (*tooMany then says so).
    static std::vector<POINT> Cells(SIZE page, SIZE step, bool* tooMany = nullptr);
    // A bitmap's physical size at the screen's resolution, times the scale percentage.
    static SIZE BitmapDisplaySize(int32_t width, int32_t height, int32_t perMetreX, int32_t perMetreY, int32_t dpiX,
                                  int32_t dpiY, int32_t scale);
    // The resampling factor of a bitmap of width × height tiled n times at the scale.
    static double TileFactor(int32_t width, int32_t height, int32_t scale, size_t n);

private:
    // The world transform for an item whose top left is the origin (minus half its size), centred at (x, y) from
    // the page centre and rotated by the angle; false when the graphics refuse a step.
    bool SetPlacementTransform(POINT origin, float x, float y, float angle);
    bool DrawTextItem(const RECT& rect);
    // The box, the text extent it was made from and the GDI font of the scaled font that measured it.
    bool DrawTiledText(SIZE box, SIZE text, HFONT font);
    // The text as DrawTextW measures it with the font (of the scaled font) on the measuring DC.
    SIZE MeasureText(HFONT font) const;
    bool DrawOutlinedItem(const RECT& rect);
    bool DrawTiledBitmap(CBitmap* bitmap, SIZE size);
    bool LoadBitmap(CBitmap* bitmap, bool process);
    std::u16string_view Text() const;
    int32_t DpiX() const;
    int32_t DpiY() const;

    CGraphics* m_graphics;
    HDC m_measuringDC;
    SIZE m_pageSize;
    RECT m_area;
    RECT m_margins;
    GDIInfo* m_screen;
};

}  // namespace Qvui
