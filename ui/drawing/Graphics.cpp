#include "ui/drawing/Graphics.h"

#include <new>
#include <vector>

#include "ui/drawing/DC.h"
#include "ui/drawing/GDIObject.h"
#include "ui/drawing/GSToken.h"
#include "ui/drawing/Path.h"
#include "ui/drawing/XDriver.h"
#include "win/gdi.h"
#include "win/gdidraw.h"

namespace Qvui {

CGraphics::CGraphics(CDC* dc) : m_dc(dc)
{
    CGSToken::Instance().Open(dc);
    if (!dc) return;
    m_driver.reset(dc->CreateXDriver());
    m_context = {dc->Settings(), dc->Devmode(), dc->Hdc()};
    if (m_driver) {
        int32_t x = 0, y = 0;
        if (m_driver->GetResolution(&m_context, &x, &y)) {
            resolutionX = x;
            resolutionY = y;
        }
    }
}

CGraphics::~CGraphics()
{
    if (m_driver) m_driver->EndDrawing();
    CGSToken::Instance().Close(m_dc);
}

bool CGraphics::Transform(const PathPointList& points)
{
    if (points.size() > kMaxPathPoints) return false;
    std::vector<POINT> mapped;
    try {
        m_points.assign(points.begin(), points.end());
        mapped.resize(points.size());
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (size_t i = 0; i < points.size(); ++i) mapped[i] = {points[i].x, points[i].y};
    HDC hdc = m_context.hdc;
    const int mode = SetGraphicsMode(hdc, GM_ADVANCED);
    if (!mode) return false;
    XFORM saved{1, 0, 0, 1, 0, 0};
    const bool haveSaved = GetWorldTransform(hdc, &saved) != FALSE;
    // A transform GDI refuses (one without an inverse) must not leave the points mapped by the HDC's own.
    bool ok = SetWorldTransform(hdc, &worldTransform) != FALSE;
    if (ok && !mapped.empty()) ok = LPtoDP(hdc, mapped.data(), int(mapped.size())) != FALSE;
    if (haveSaved) SetWorldTransform(hdc, &saved);
    SetGraphicsMode(hdc, mode);
    if (!ok) return false;
    for (size_t i = 0; i < mapped.size(); ++i) {
        m_points[i].x = mapped[i].x;
        m_points[i].y = mapped[i].y;
    }
    return true;
}

bool CGraphics::FillPath(const CBrush* brush, const CPath* path)
{
    if (!brush || !path) return false;
    brush->GetBrushInfo(&m_fill);
    if (!m_driver || !Transform(path->Points())) return false;
    return m_driver->FillPath(&m_context, &m_reserved, &m_points, &m_fill);
}

bool CGraphics::StrokePath(const CPen* pen, const CPath* path)
{
    if (!pen || !path) return false;
    if (pen->Kind() == 0) m_penColor = {0, pen->Color(), -1};
    else if (pen->Kind() == 1) m_penColor = {1, pen->Color(), pen->Hatch()};
    else return false;
    m_pen = {0, pen->Width()};
    if (!m_driver || !Transform(path->Points())) return false;
    return m_driver->StrokePath(&m_context, &m_reserved, &m_points, &m_penColor, &m_pen);
}

bool CGraphics::DrawImage(const ImageRef& image, const RECT& destination)
{
    if (!IsDrawableImage(image) || !m_driver) return false;
    const PathPointList corners{{destination.left, destination.top, 0}, {destination.right, destination.bottom, 0}};
    if (!Transform(corners)) return false;
    const RECT mapped{m_points[0].x, m_points[0].y, m_points[1].x, m_points[1].y};
    return m_driver->DrawImage(&m_context, &m_reserved, &mapped, &image, 0, SRCCOPY);
}

bool CGraphics::Combine(const XFORM& step)
{
    XFORM combined;
    if (CombineTransform(&combined, &worldTransform, &step) != 1) return false;
    worldTransform = combined;
    return true;
}

bool CGraphics::ScaleTransform(float sx, float sy)
{
    if (sx == 0 || sy == 0) return false;
    return Combine({sx, 0, 0, sy, 0, 0});
}

bool CGraphics::TranslateTransform(float dx, float dy) { return Combine({1, 0, 0, 1, dx, dy}); }

}  // namespace Qvui
