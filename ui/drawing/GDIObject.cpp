/*
 * Builds the drawing objects as plain values: a pen copies its brush's description and a font its
 * LOGFONTW, so neither needs its source afterwards. The base constructor runs first and throws
 * before any member is set when no session is open on the thread.
 */
#include "ui/drawing/GDIObject.h"

#include <stdexcept>

#include "ui/drawing/GSToken.h"

namespace Qvui {

CGDIObject::CGDIObject()
{
    if (!CGSToken::Instance().IsStarted()) throw std::runtime_error("Mini-GDI module is not started!");
}

CSolidBrush::CSolidBrush(COLORREF color) : m_color(color) {}

bool CSolidBrush::GetBrushInfo(BrushInfo* info) const
{
    if (info) *info = {0, m_color, -1};
    return true;
}

CHatchBrush::CHatchBrush(int32_t hatch, COLORREF color) : m_color(color), m_hatch(hatch) {}

bool CHatchBrush::GetBrushInfo(BrushInfo* info) const
{
    if (info) *info = {1, m_color, m_hatch};
    return true;
}

CPen::CPen(const CBrush* brush, int32_t width) : m_width(width)
{
    if (!brush) return;
    BrushInfo info;
    brush->GetBrushInfo(&info);
    m_kind = brush->GetKind();
    m_color = info.color;
    m_hatch = m_kind == 1 ? info.hatch : -1;
}

CFont::CFont(const LOGFONTW& font) : m_font(font)
{
    constexpr size_t kFaceChars = 31;
    size_t n = 0;
    while (n < kFaceChars && font.lfFaceName[n]) ++n;
    // Zeroes the whole tail, so no characters after the terminator come over from the caller's
    // structure.
    for (size_t i = n; i < sizeof(m_font.lfFaceName) / sizeof(m_font.lfFaceName[0]); ++i) m_font.lfFaceName[i] = 0;
}

}  // namespace Qvui
