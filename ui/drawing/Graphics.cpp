/*
 * Turns drawing calls in logical units into device-unit calls on the back-end that the DC creates.
 * A fill, stroke or image copies its points into a working list, has GDI map them through the
 * world transform, and passes the list on together with the shared context. The working lists and
 * the brush and pen descriptions are members that the next call overwrites, so one object can't
 * serve two drawing calls at once.
 */
#include "ui/drawing/Graphics.h"

#include <algorithm>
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
    // Opened even for a null DC, because the destructor closes an entry without checking the
    // pointer.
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
    // The back-end finishes while the session is still open; the object itself is deleted after
    // this body, when the members go.
    if (m_driver) m_driver->EndDrawing();
    CGSToken::Instance().Close(m_dc);
}

bool CGraphics::Map(size_t count)
{
    HDC hdc = m_context.hdc;
    // SetWorldTransform works only in advanced mode. On the way out the old transform goes back
    // before the old mode, since GDI refuses to leave advanced mode while a transform other than
    // the identity is set.
    const int mode = SetGraphicsMode(hdc, GM_ADVANCED);
    if (!mode) return false;
    XFORM saved{1, 0, 0, 1, 0, 0};
    const bool haveSaved = GetWorldTransform(hdc, &saved) != FALSE;
    // A transform GDI refuses (one without an inverse) must not leave the points mapped by the HDC's own.
    bool ok = SetWorldTransform(hdc, &worldTransform) != FALSE;
    // LPtoDP is skipped for no points, so an empty path counts as mapped.
    if (ok && count) ok = LPtoDP(hdc, m_mapped.data(), int(count)) != FALSE;
    if (haveSaved) SetWorldTransform(hdc, &saved);
    SetGraphicsMode(hdc, mode);
    return ok;
}

bool CGraphics::Transform(const PathPointList& points)
{
    if (points.size() > kMaxPathPoints) return false;
    // The buffers keep their capacity from one path to the next.
    try {
        // This copy brings the point types along; the last loop replaces only the coordinates.
        m_points.assign(points.begin(), points.end());
        m_mapped.resize(points.size());
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (size_t i = 0; i < points.size(); ++i) m_mapped[i] = {points[i].x, points[i].y};
    if (!Map(points.size())) return false;
    for (size_t i = 0; i < points.size(); ++i) {
        m_points[i].x = m_mapped[i].x;
        m_points[i].y = m_mapped[i].y;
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

bool CGraphics::FillPathCopies(const CBrush* brush, const CPath* path, const std::vector<XFORM>& transforms)
{
    if (!brush || !path || path->Points().empty()) return false;
    brush->GetBrushInfo(&m_fill);
    if (!m_driver) return false;
    if (transforms.empty()) return true;
    const PathPoint origin = path->Points().front();
    PathPointList first;
    XFORM firstTransform{};
    std::vector<POINT> offsets;
    bool ok = true;
    auto flush = [&] {
        // The call stands before "&& ok" so that an earlier failure doesn't stop these copies from
        // being drawn. Only the offsets are cleared: the first copy stays as the reference for
        // later ones.
        if (!offsets.empty()) ok = m_driver->FillPathCopies(&m_context, &m_reserved, &first, offsets, &m_fill) && ok;
        offsets.clear();
    };
    for (const XFORM& t : transforms) {
        // Map reads this member, so the caller's transform is replaced and the last one of the
        // list remains after the call.
        worldTransform = t;
        if (!m_driver->WritesCopiesOnce()) {
            ok = Transform(path->Points()) && m_driver->FillPath(&m_context, &m_reserved, &m_points, &m_fill) && ok;
            continue;
        }
        // The four factors must match exactly, as any difference in scale or rotation would change
        // the shape and not just its place.
        const bool moved = !first.empty() && t.eM11 == firstTransform.eM11 && t.eM12 == firstTransform.eM12 &&
                           t.eM21 == firstTransform.eM21 && t.eM22 == firstTransform.eM22;
        if (moved) {
            // Only the first point is mapped: its move is the copy's.
            try {
                m_mapped.resize(std::max<size_t>(m_mapped.size(), 1));
                offsets.reserve(transforms.size());
            } catch (const std::bad_alloc&) {
                ok = false;
                continue;
            }
            m_mapped[0] = {origin.x, origin.y};
            if (!Map(1)) {
                ok = false;
                continue;
            }
            // If the first copy's first point mapped to (100, 50) and this one's maps to (340,
            // 50), the offset is (240, 0).
            offsets.push_back({m_mapped[0].x - first.front().x, m_mapped[0].y - first.front().y});
            continue;
        }
        if (!Transform(path->Points())) {
            ok = false;
            continue;
        }
        if (first.empty()) {
            try {
                first = m_points;
                // The first copy is an entry of its own with no move, so the flush draws it along
                // with the others.
                offsets.push_back({0, 0});
            } catch (const std::bad_alloc&) {
                return false;
            }
            firstTransform = t;
            continue;
        }
        // Turned or scaled otherwise than the first copy: filled as mapped, after the copies before it.
        flush();
        ok = m_driver->FillPath(&m_context, &m_reserved, &m_points, &m_fill) && ok;
    }
    flush();
    return ok;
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
    // The point types are left at 0 because only the mapped coordinates are used. A mirroring
    // transform gives a rectangle whose left lies beyond its right, and it is passed on that way.
    const PathPointList corners{{destination.left, destination.top, 0}, {destination.right, destination.bottom, 0}};
    if (!Transform(corners)) return false;
    const RECT mapped{m_points[0].x, m_points[0].y, m_points[1].x, m_points[1].y};
    return m_driver->DrawImage(&m_context, &m_reserved, &mapped, &image, 0, SRCCOPY);
}

bool CGraphics::Combine(const XFORM& step)
{
    XFORM combined;
    // The existing transform applies first and the step second: from the identity, moving by 10
    // and then scaling by 2 takes x = 5 to 30, while the other order gives 20. The separate result
    // keeps worldTransform intact on failure.
    if (CombineTransform(&combined, &worldTransform, &step) != 1) return false;
    worldTransform = combined;
    return true;
}

bool CGraphics::ScaleTransform(float sx, float sy)
{
    // A zero factor leaves a transform without an inverse, which GDI would refuse at the next
    // mapping.
    if (sx == 0 || sy == 0) return false;
    return Combine({sx, 0, 0, sy, 0, 0});
}

bool CGraphics::TranslateTransform(float dx, float dy) { return Combine({1, 0, 0, 1, dx, dy}); }

}  // namespace Qvui
