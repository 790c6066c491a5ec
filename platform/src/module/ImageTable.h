// The table of image handles (bitmaps, icons, cursors) that LoadImageW and the system's own pictures give out.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "qvplatform/Images.h"

namespace qvp {

// Adds an image and answers its handle. With a shared key, the same key answers the same handle for the life of
// the process (LR_SHARED images and the system's icons and cursors); without one, a handle released with
// ReleaseImage.
HANDLE AddImage(std::shared_ptr<const ImageData> image, const void* sharedKey);
// Ends the shared images of resources that go with their module: as on Windows, a shared image is valid only while
// its module stays loaded. Their handles stop answering, and a resource later made at one of these addresses gets
// an image of its own instead of the one that was shared for the address.
void ForgetSharedImages(const std::vector<const void*>& keys);
// Whether the handle is a shared one (LR_SHARED, the system's pictures), which no caller may destroy.
bool IsSharedImage(HANDLE image);
// Image handles alive that their caller must release (DestroyIcon, DeleteObject): the shared ones are not counted.
std::size_t LiveImageCount();

}  // namespace qvp
