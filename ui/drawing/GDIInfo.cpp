/*
 * Borrows the screen's DC at construction just long enough to copy its resolution.
 */
#include "ui/drawing/GDIInfo.h"

#include "win/gdi.h"

namespace Qvui {

GDIInfo::GDIInfo()
{
    HDC screen = GetDC(nullptr);
    if (!screen) return;
    m_x = GetDeviceCaps(screen, LOGPIXELSX);
    m_y = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
}

}  // namespace Qvui
