// ICC profiles made of arbitrary bytes through BuildProfileTransform: every input is refused with one of the
// codes of a damaged file or gives a transform that converts pixels, in time and memory bounded by its size.
#include <cstdint>
#include <cstdlib>

#include "FuzzPlatform.h"
#include "render/color/ProfileTransform.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    qvfuzz::WriteInputFile("profile.icc", data, size);
    Qvrend::ColorTransform transform{};
    const int result = Qvrend::BuildProfileTransform(&transform, "C:\\Fuzz\\profile.icc");
    switch (result) {
    case 0:
        if (transform.kind != Qvrend::kTransformMatrix && transform.kind != Qvrend::kTransformTable) abort();
        if ((transform.kind == Qvrend::kTransformTable) != (transform.table != nullptr)) abort();
        break;
    case -3:
    case -5:
    case -6:
    case -7:
        if (transform.kind != Qvrend::kTransformInvalid || transform.table) abort();
        break;
    default: abort();
    }
    uint8_t pixels[] = {0, 0, 0, 255, 255, 255, 0, 128, 255, 240, 250, 245};
    Qvrend::ApplyTransform(&transform, pixels, pixels, 4);
    Qvrend::ReleaseTransform(&transform);
    return 0;
}
