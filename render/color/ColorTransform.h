// The colour arithmetic of the render side: transforms from device RGB to sRGB-encoded RGB (input curves, then
// a 3x3 matrix or a 17x17x17 table), the colour-temperature transform, the white-point adaptation of profile
// transforms, the brightness, saturation and contrast adjustments and the dual-colour tables. Pixels are 24-bit,
// stored blue, green, red (byte 0 blue, byte 2 red); every Apply function converts a run of pixels from a source
// to a destination, which may be the same buffer. Per-pixel work is integer only; doubles are used while building.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Qvrend {

struct RenderPdev;

inline constexpr int kColorGridPoints = 17;
inline constexpr size_t kColorTableCells = kColorGridPoints * kColorGridPoints * kColorGridPoints;
// A table of 17x17x17 cells of three u16 (red, green, blue), red index slowest, blue fastest.
inline constexpr size_t kColorTableBytes = kColorTableCells * 3 * sizeof(uint16_t);  // 29,478

inline constexpr int32_t kTransformInvalid = -1;
inline constexpr int32_t kTransformMatrix = 0;
inline constexpr int32_t kTransformTable = 1;

struct ColorTransform {
    uint16_t curves[3][256];  // red, green, blue: channel byte to 16-bit value
    int32_t matrix[9];        // 16.16, row-major; rows red, green, blue
    uint16_t* table;          // kColorTableBytes from AllocLocked, or null
    int32_t kind;             // kTransform…
    // The eight corners of the near-white cube (0xEFFF or 0xFFFF per axis), corner index red << 2 | green << 1 |
    // blue with 1 for 0xFFFF, three 16-bit channel values each.
    int32_t whiteCorners[24];
    int32_t whitePreservation;  // 1 when whiteCorners are in use
};

// Nine 16.16 coefficients (rows red, green, blue) and three equal 16.16 offsets.
struct AdjustmentMatrix {
    int32_t coefficients[9];
    int32_t offsets[3];
};

// Contrast factor and offset, 16.16.
struct GrayAdjustment {
    int32_t contrast;
    int32_t offset;
};

// The dual-colour table of a job: colour kind 0 to 5, mode 0 (tones of one colour) or 1 (one full tone).
struct DualColorRecord {
    int32_t kind;
    int32_t mode;
    uint16_t* table;  // kColorTableBytes from AllocLocked, or null
};

// The fixed data.
// Gamma codes 10, 14, 18, 22, 26 stand for gamma 1.0 … 2.6; null for any other code.
const uint16_t* GammaCurve(int gammaCode);
// 4,096 bytes: entry i is the sRGB encoding of i / 4095.
const uint8_t* SrgbOutputTable();
extern const double kXyzToLinearSrgb[9];
// Twelve dual-colour tables of 17x17x17 cells of three bytes, 14,752 bytes apart; table 6 x mode + kind.
inline constexpr size_t kDualColorTableBytes = kColorTableCells * 3;
inline constexpr size_t kDualColorTableStride = 14752;
extern const uint8_t kDualColorTables[12 * kDualColorTableStride];

// 0 with a matrix transform for temperature 5000, 6500 or 9300 and gamma code 10 … 26; -1 (kind -1) else.
int BuildTemperatureTransform(ColorTransform* transform, int temperature, int gammaCode);
// The matrix from profile XYZ (white point X, Y, Z) to linear sRGB adapted to D65. False (out untouched) when
// X + Y + Z is 0 or the result is not finite.
bool BuildAdaptationMatrix(double out[9], double whiteX, double whiteY, double whiteZ);
// 0, or -1 without a record. Levels are clamped to -100..100.
int BuildAdjustmentMatrix(AdjustmentMatrix* matrix, int16_t brightness, int16_t saturation, int16_t contrast);
int BuildGrayAdjustment(GrayAdjustment* record, int16_t brightness, int16_t contrast);
// Part of the conversion of gray colours: the adjusted gray byte.
uint8_t ApplyGrayAdjustment(const GrayAdjustment& record, uint8_t gray);

// The inner loop of the Apply functions: the widest the processor offers (64 pixels at a time with AVX-512, eight
// with AVX2, where the object's values allow), at most AVX2, one pixel at a time on products of the curves and the
// matrix worked out once per call (matrix transforms; the others as Plain), or one pixel at a time from the object
// as it stands. All give the same bytes; the narrower loops are there to check the wider ones.
enum class PixelLoop { Widest, Avx2, Table, Plain };

// Without the object the pixels are copied; without source or destination nothing happens.
void ApplyTransform(const ColorTransform* transform, const uint8_t* source, uint8_t* destination, size_t pixels,
                    PixelLoop loop = PixelLoop::Widest);
void ApplyAdjustmentMatrix(const AdjustmentMatrix* matrix, const uint8_t* source, uint8_t* destination, size_t pixels,
                           PixelLoop loop = PixelLoop::Widest);
// The widest loop of this processor: Widest (AVX-512 with byte permutes and counts), Avx2 or Table.
PixelLoop WidestPixelLoop();
void ApplyDualColorTable(const DualColorRecord* record, const uint8_t* source, uint8_t* destination, size_t pixels);

// 0, -1 without a record, -8 when the table cannot be allocated. Kind and mode come from pdev->dualColor and
// pdev->dualColorMode (no pdev: kind 0, mode 0).
int BuildDualColorTable(DualColorRecord* record, const RenderPdev* pdev);
// Fills the record's table from the stored table of its kind and mode.
void SelectDualColorTable(DualColorRecord* record);
void FreeDualColorTable(DualColorRecord* record);

// Frees the table; kind -1, white preservation 0.
void ReleaseTransform(ColorTransform* transform);
// Marks a transform invalid without freeing anything (a zero-filled or fresh record).
void InvalidateTransform(ColorTransform* transform);

// 3x3 row-major. InvertMatrix3 answers false (out untouched) for a singular matrix.
bool InvertMatrix3(const double in[9], double out[9]);
void MultiplyMatrix3(const double a[9], const double b[9], double out[9]);

// Zero-filled movable memory, locked; FreeLocked takes the address. Null on failure.
void* AllocLocked(size_t bytes);
void FreeLocked(void* block);

}  // namespace Qvrend
