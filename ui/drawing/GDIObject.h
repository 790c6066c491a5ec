// The drawing layer's objects: pens, brushes and fonts. Each is made only while a CGraphics is open on the
// calling thread; made otherwise, its constructor throws std::runtime_error "Mini-GDI module is not started!".
#pragma once

#include <cstdint>

#include "ui/drawing/DrawingTypes.h"
#include "win/fonts.h"

namespace Qvui {

class CGDIObject {
public:
    CGDIObject();
    virtual ~CGDIObject() = default;
};

class CBrush : public CGDIObject {
public:
    // 0 solid, 1 hatched; the base answers -1.
    virtual int32_t GetKind() const { return -1; }
    // Always true.
    virtual bool GetBrushInfo(BrushInfo* info) const = 0;
};

class CSolidBrush : public CBrush {
public:
    explicit CSolidBrush(COLORREF color);
    int32_t GetKind() const override { return 0; }
    bool GetBrushInfo(BrushInfo* info) const override;

private:
    COLORREF m_color;
};

class CHatchBrush : public CBrush {
public:
    // hatch: the pattern index 0 to 3 (another index paints solid).
    CHatchBrush(int32_t hatch, COLORREF color);
    int32_t GetKind() const override { return 1; }
    bool GetBrushInfo(BrushInfo* info) const override;

private:
    COLORREF m_color;
    int32_t m_hatch;
};

class CPen : public CGDIObject {
public:
    // Kind, colour and hatch come from the brush (a null brush gives a pen of kind -1, which strokes nothing).
    CPen(const CBrush* brush, int32_t width);

    int32_t Kind() const { return m_kind; }
    int32_t Width() const { return m_width; }
    COLORREF Color() const { return m_color; }
    int32_t Hatch() const { return m_hatch; }

private:
    int32_t m_kind = -1;
    int32_t m_width;
    COLORREF m_color = 0;
    int32_t m_hatch = -1;
};

class CFont : public CGDIObject {
public:
    // Every metric and flag, and at most 31 characters of the face name, always terminated.
    explicit CFont(const LOGFONTW& font);
    const LOGFONTW& LogFont() const { return m_font; }

private:
    LOGFONTW m_font{};
};

}  // namespace Qvui
