// A bitmap with its transparency mask (magenta pixels are transparent), for drawing a picture over what a window
// painted already.
#pragma once

#include "win/types.h"

namespace Qvui {

struct CMaskedBitmap;

// Takes the image (owned from then on, also on failure) into memory contexts with its mask; false when it cannot.
// FreeMaskBitmap releases what was made in either case.
bool MaskBitmap(HBITMAP image, CMaskedBitmap* out);
void FreeMaskBitmap(CMaskedBitmap* bitmap);

// Draws the image (owned and released here) centred in the area of the context, its transparent pixels leaving
// what lies under them; nothing for an image that cannot be used.
void DrawMaskedBitmapCentred(HDC dc, HBITMAP image, const RECT& area);

}  // namespace Qvui
