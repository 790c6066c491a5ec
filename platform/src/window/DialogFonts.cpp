// The dialog font and its base units: the one place where the dialog manager learns how big a font's characters
// are.
#include "window/DialogFonts.h"

#include <algorithm>

#include "gdi/DeviceContexts.h"
#include "gdi/ScreenFonts.h"
#include "win/ddi.h"
#include "win/fonts.h"
#include "win/gdi.h"

namespace qvp::window {

HFONT DialogFontHandle(const DialogTemplate& t)
{
    if (!(t.style & kDsSetFont)) return nullptr;
    LOGFONTW lf{};
    lf.lfHeight = -MulDiv(t.pointSize, gdi::CurrentScreen().dpiY, 72);
    lf.lfWeight = t.weight;
    lf.lfItalic = t.italic ? 1 : 0;
    lf.lfCharSet = t.charset;
    const size_t n = std::min<size_t>(t.typeface.size(), LF_FACESIZE - 1);
    std::copy(t.typeface.begin(), t.typeface.begin() + n, lf.lfFaceName);
    return CreateFontIndirectW(&lf);
}

SIZE DialogFontBaseUnits(HFONT font)
{
    SIZE units{8, 16};  // Windows' system font's, should no face at all be found
    const int dpi = gdi::CurrentScreen().dpiY;
    if (!gdi::DialogBaseUnits(font ? font : static_cast<HFONT>(GetStockObject(SYSTEM_FONT)), dpi, &units))
        gdi::DialogBaseUnits(static_cast<HFONT>(GetStockObject(SYSTEM_FONT)), dpi, &units);
    units.cx = std::max<LONG>(1, units.cx);
    units.cy = std::max<LONG>(1, units.cy);
    return units;
}

}  // namespace qvp::window
