// Transforms from the user's ICC profiles (RGB device space, version 2 tag types): a monitor profile with
// colorant and tone-curve tags becomes a matrix transform, a scanner profile with an 8- or 16-bit A2B0 lookup
// table a 17x17x17 table transform. Both adapt the profile's white point to D65.
//
// Profiles are outside input: every count and offset is checked against the tag or file that holds it before it
// is used, memory is bounded by the file's size, and each tag of interest is read once.
#pragma once

#include <cstddef>
#include <cstdint>

#include "render/color/ColorTransform.h"

namespace Qvrend {

// A parsed "mft1" or "mft2" tag: three inputs, three outputs, grid points per axis.
struct ProfileLut {
    bool sixteenBit;
    int gridPoints;
    uint32_t inputEntries, outputEntries;  // 256 for "mft1"
    const uint8_t* inputTables;            // three tables, big-endian u16 for "mft2"
    const uint8_t* clut;                   // gridPoints³ cells of three values, first input slowest
    const uint8_t* outputTables;
};

// 0 with a matrix (kind 0) or table (kind 1) transform; -2 cannot open, -3 read or seek failure (a tag beyond
// the file), -4 cannot close, -5 another file signature, -6 not RGB or another connection space, -7 a class or
// connection space that does not fit, a damaged tag or table, missing tags or a white point or colorant matrix
// that cannot be adapted, -8 out of memory. On failure the transform is invalid (kind -1).
int BuildProfileTransform(ColorTransform* transform, const char* fileName);

// Curve tag ("curv", with its 8-byte type header) to 256 entries. False when its count does not fit its size.
bool ConvertTrcCurve(const uint8_t* tag, size_t tagSize, uint16_t out[256]);
// Big-endian u16 or 8-bit source of n entries (n at least 2) to m entries (m at least 2).
void ResampleCurve16(uint16_t* out, uint32_t m, const uint8_t* source, uint32_t n);
void ResampleCurve8(uint16_t* out, uint32_t m, const uint8_t* source, uint32_t n);
// The lookup table at inputs a, b, c in 0..1: three 16-bit values.
void InterpolateClut16(const uint8_t* clut, int gridPoints, double a, double b, double c, uint16_t out[3]);
void InterpolateClut8(const uint8_t* clut, int gridPoints, double a, double b, double c, uint16_t out[3]);
void LabToXyz(double l, double a, double b, const double white[3], double* x, double* y, double* z);
// Fills the transform's curves and table (already allocated) from the LUT; false when the white point cannot
// be adapted.
bool BuildTableFromLut(ColorTransform* transform, const ProfileLut& lut, const double white[3], bool labSpace);

}  // namespace Qvrend
