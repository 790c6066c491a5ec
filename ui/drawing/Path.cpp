/*
 * Gets outlines by letting GDI draw a shape into a path bracket on the DC and then reading the
 * recorded points back. Each Add method goes through Capture, which calls CopyGdiPath to append to
 * the list, so several shapes can gather in one path. The HDC is taken at construction, so it must
 * outlive the captures.
 */
#include "ui/drawing/Path.h"

#include <new>
#include <vector>

#include "ui/drawing/DC.h"
#include "ui/drawing/GSToken.h"
#include "win/gdidraw.h"

namespace Qvui {
namespace {

// Records one shape between BeginPath and EndPath and appends it; the DC's path is discarded afterwards.
template <typename Draw>
bool Capture(HDC hdc, CPath* path, Draw&& draw)
{
    // With an opaque background, GDI would record the character boxes along with the text's
    // outlines.
    SetBkMode(hdc, TRANSPARENT);
    if (!BeginPath(hdc)) return false;
    const bool drawn = draw();
    // EndPath is tested first so that the bracket is closed even when the drawing failed.
    if (!EndPath(hdc) || !drawn) {
        AbortPath(hdc);
        return false;
    }
    const bool ok = path->CopyGdiPath();
    AbortPath(hdc);
    return ok;
}

}  // namespace

CPath::CPath()
{
    if (CDC* dc = CGSToken::Instance().CurrentDC()) m_hdc = dc->Hdc();
}

bool CPath::AddString(std::u16string_view text, const CFont& font, POINT origin)
{
    if (text.size() > 0x10000) return false;
    HFONT created = CreateFontIndirectW(&font.LogFont());
    if (!created) return false;
    const bool ok = AddString(text, created, origin);
    // The other overload has put the previous font back by now, so this one is no longer selected
    // when it is deleted.
    DeleteObject(created);
    return ok;
}

bool CPath::AddString(std::u16string_view text, HFONT font, POINT origin)
{
    if (text.size() > 0x10000 || !font) return false;
    HGDIOBJ previous = SelectObject(m_hdc, font);
    const bool ok = Capture(m_hdc, this, [&] {
        return TextOutW(m_hdc, origin.x, origin.y, text.data(), int(text.size())) != FALSE;
    });
    SelectObject(m_hdc, previous);
    return ok;
}

bool CPath::AddEllipse(const RECT& rect)
{
    return Capture(m_hdc, this,
                   [&] { return Ellipse(m_hdc, rect.left, rect.top, rect.right, rect.bottom) != FALSE; });
}

bool CPath::AddRectangle(const RECT& rect)
{
    return Capture(m_hdc, this,
                   [&] { return Rectangle(m_hdc, rect.left, rect.top, rect.right, rect.bottom) != FALSE; });
}

bool CPath::CopyGdiPath()
{
    const int count = GetPath(m_hdc, nullptr, nullptr, 0);
    // Subtracting from the limit avoids a sum that could overflow, and testing count first keeps
    // GetPath's -1 out of the unsigned cast.
    if (count < 1 || size_t(count) > kMaxPathPoints - m_points.size()) return false;
    std::vector<POINT> points;
    std::vector<BYTE> types;
    try {
        points.resize(size_t(count));
        types.resize(size_t(count));
        // Reserving here means the appends below can't run out of memory halfway.
        m_points.reserve(m_points.size() + size_t(count));
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (GetPath(m_hdc, points.data(), types.data(), count) != count) return false;
    for (int i = 0; i < count; ++i) m_points.push_back({points[i].x, points[i].y, types[i]});
    return true;
}

void CPath::Reverse()
{
    if (m_points.size() < 2) return;
    PathPointList reversed(m_points.rbegin(), m_points.rend());
    // A rectangle's types of move, line, line, line with close come out as move, line, line, line.
    reversed.front().type = PT_MOVETO;
    reversed.back().type = reversed[reversed.size() - 2].type;
    m_points = std::move(reversed);
}

}  // namespace Qvui
