/*
 * Draws a bitmap centred with one colour left transparent. MaskBitmap builds a mask and whitens
 * the transparent pixels in the image itself, two raster operations combine both with the target,
 * and FreeMaskBitmap releases everything. The image is used up: it is altered and finally deleted.
 */
#include "ui/controls/MaskedBitmap.h"

#include "ui/controls/BitmapCtrl.h"
#include "win/gdi.h"
#include "win/gdidraw.h"

namespace Qvui {
namespace {
// The colour of a picture's transparent pixels.
constexpr COLORREF kTransparent = RGB(255, 0, 255);
}  // namespace

bool MaskBitmap(HBITMAP image, CMaskedBitmap* out)
{
    // Taken over before any check, so FreeMaskBitmap must follow even when this function fails.
    out->image = image;
    if (!out->image) return false;
    BITMAP info{};
    if (GetObjectW(out->image, sizeof(info), &info) != sizeof(info) || info.bmWidth <= 0 || info.bmHeight <= 0)
        return false;
    out->width = info.bmWidth;
    out->height = info.bmHeight;
    out->imageDC = CreateCompatibleDC(nullptr);
    if (!out->imageDC) return false;
    out->oldImage = SelectObject(out->imageDC, out->image);

    // Monochrome: white where the image has the transparent colour, black elsewhere.
    HDC monoDC = CreateCompatibleDC(nullptr);
    HBITMAP mono = CreateBitmap(out->width, out->height, 1, 1, nullptr);
    bool made = monoDC && mono;
    if (made) {
        HGDIOBJ oldMono = SelectObject(monoDC, mono);
        // Copying colour to monochrome turns pixels of the source's background colour white and
        // the others black, so that colour must be set before the copy.
        const COLORREF back = SetBkColor(out->imageDC, kTransparent);
        BitBlt(monoDC, 0, 0, out->width, out->height, out->imageDC, 0, 0, SRCCOPY);
        SetBkColor(out->imageDC, back);
        // The mask: black where transparent, white elsewhere.
        out->maskDC = CreateCompatibleDC(out->imageDC);
        // Made from imageDC, which holds the image, because a fresh memory context would give a
        // monochrome bitmap.
        out->mask = CreateCompatibleBitmap(out->imageDC, out->width, out->height);
        made = out->maskDC && out->mask;
        if (made) {
            out->oldMask = SelectObject(out->maskDC, out->mask);
            BitBlt(out->maskDC, 0, 0, out->width, out->height, monoDC, 0, 0, NOTSRCCOPY);
        }
        // A bitmap cannot be deleted while it is selected, so the old one goes back first.
        SelectObject(monoDC, oldMono);
    }
    if (mono) DeleteObject(mono);
    if (monoDC) DeleteDC(monoDC);
    if (!made) return false;
    // The image turned white where it is transparent.
    BitBlt(out->imageDC, 0, 0, out->width, out->height, out->maskDC, 0, 0, MERGEPAINT);
    return true;
}

// Accepts a half-filled structure after a failed MaskBitmap, and resets it so that a second call
// frees nothing.
void FreeMaskBitmap(CMaskedBitmap* bitmap)
{
    if (bitmap->imageDC) {
        if (bitmap->oldImage) SelectObject(bitmap->imageDC, bitmap->oldImage);
        DeleteDC(bitmap->imageDC);
    }
    if (bitmap->maskDC) {
        if (bitmap->oldMask) SelectObject(bitmap->maskDC, bitmap->oldMask);
        DeleteDC(bitmap->maskDC);
    }
    if (bitmap->image) DeleteObject(bitmap->image);
    if (bitmap->mask) DeleteObject(bitmap->mask);
    *bitmap = CMaskedBitmap{};
}

void DrawMaskedBitmapCentred(HDC dc, HBITMAP image, const RECT& area)
{
    CMaskedBitmap bitmap;
    if (dc && MaskBitmap(image, &bitmap)) {
        // An area 100 wide and a bitmap 32 wide give an offset of 34; a bitmap larger than the
        // area sticks out on both sides.
        const int x = area.left + (area.right - area.left - bitmap.width) / 2;
        const int y = area.top + (area.bottom - area.top - bitmap.height) / 2;
        // The mask keeps what lies under the transparent pixels; the whitened image then darkens the rest.
        BitBlt(dc, x, y, bitmap.width, bitmap.height, bitmap.maskDC, 0, 0, SRCPAINT);
        // Under transparent pixels the target is ORed with black and ANDed with white, so it
        // stays; elsewhere it turns white and then takes the image's colour.
        BitBlt(dc, x, y, bitmap.width, bitmap.height, bitmap.imageDC, 0, 0, SRCAND);
    }
    FreeMaskBitmap(&bitmap);
}

}  // namespace Qvui
