#include "render/color/ColorTransform.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "render/pdev/RenderPdev.h"
#include "win/memory.h"

namespace Qvrend {

namespace {

constexpr int kGammaCodes[] = {10, 14, 18, 22, 26};

struct FixedCurves {
    std::array<std::array<uint16_t, 256>, 5> gamma;
    std::array<uint8_t, 4096> srgb;
};

const FixedCurves& Curves()
{
    static const FixedCurves curves = [] {
        FixedCurves c{};
        for (size_t g = 0; g < 5; ++g) {
            const double gamma = kGammaCodes[g] / 10.0;
            for (int i = 0; i < 256; ++i)
                c.gamma[g][i] = static_cast<uint16_t>(std::floor(std::pow(i / 255.0, gamma) * 65535.0 + 0.5));
        }
        for (int i = 0; i < 4096; ++i) {
            const double v = i / 4095.0;
            const double f = v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
            c.srgb[i] = static_cast<uint8_t>(std::clamp(std::floor(255.0 * f + 0.5), 0.0, 255.0));
        }
        return c;
    }();
    return curves;
}

struct TemperatureMatrix {
    int temperature;
    double rgbToXyz[9];
    bool preserveWhite;
};
constexpr TemperatureMatrix kTemperatureMatrices[] = {
    {5000, {0.4333, 0.3961, 0.1349, 0.2178, 0.7125, 0.0697, 0.0147, 0.0911, 0.7236}, true},
    {6500, {0.4124, 0.3576, 0.1805, 0.2126, 0.7152, 0.0722, 0.0193, 0.1192, 0.9505}, false},
    {9300, {0.3918, 0.3208, 0.2368, 0.2074, 0.7177, 0.0749, 0.0249, 0.1534, 1.2275}, true},
};

// Columns are the chromaticities (x, y, z) of the adaptation primaries.
constexpr double kAdaptationPrimaries[9] = {0.7465, -5.9428, 0.1748, 0.2535, 6.914, 0.0044, -5.551115123125783e-17,
                                            0.0288, 0.8208};
constexpr double kD65x = 0.3127035830618893;
constexpr double kD65y = 0.32902313032606195;

int32_t ToFixed16(double value)
{
    // Truncated; values far outside what a colour matrix holds are limited rather than overflowing.
    return static_cast<int32_t>(std::clamp(value * 65536.0, -2147483647.0, 2147483647.0));
}

// Tetrahedral interpolation within one cube: corner(r, g, b) gives the value of a corner (each 0 or 1) in one
// channel, the fractions are out of 4096. The sum is returned unshifted (weights total 4096).
template <typename Corner>
int64_t Tetrahedral(int fr, int fg, int fb, Corner corner)
{
    // Walk from the low corner along the axes, largest fraction first.
    int f[3] = {fr, fg, fb};
    int order[3] = {0, 1, 2};
    std::sort(order, order + 3, [&](int a, int b) { return f[a] > f[b]; });
    int at[3] = {0, 0, 0};
    int64_t sum = int64_t{4096 - f[order[0]]} * corner(0, 0, 0);
    const int weights[3] = {f[order[0]] - f[order[1]], f[order[1]] - f[order[2]], f[order[2]]};
    for (int step = 0; step < 3; ++step) {
        at[order[step]] = 1;
        sum += int64_t{weights[step]} * corner(at[0], at[1], at[2]);
    }
    return sum;
}

// A 17x17x17 table of 16-bit cells at the 16-bit channel values: three 12-bit results.
void InterpolateTable(const uint16_t* table, unsigned r, unsigned g, unsigned b, int out[3])
{
    const unsigned cr = r >> 12, cg = g >> 12, cb = b >> 12;
    for (int channel = 0; channel < 3; ++channel) {
        const int64_t sum = Tetrahedral(r & 0xFFF, g & 0xFFF, b & 0xFFF, [&](int dr, int dg, int db) {
            const size_t cell = ((cr + dr) * kColorGridPoints + (cg + dg)) * kColorGridPoints + (cb + db);
            return int64_t{table[cell * 3 + channel]};
        });
        out[channel] = static_cast<int>(std::clamp<int64_t>(sum >> 16, 0, 4095));
    }
}

void CopyPixels(const uint8_t* source, uint8_t* destination, size_t pixels)
{
    if (source != destination) std::memmove(destination, source, pixels * 3);
}

uint8_t ClampByte(int64_t v) { return static_cast<uint8_t>(std::clamp<int64_t>(v, 0, 255)); }

}  // namespace

const uint16_t* GammaCurve(int gammaCode)
{
    for (size_t g = 0; g < 5; ++g)
        if (kGammaCodes[g] == gammaCode) return Curves().gamma[g].data();
    return nullptr;
}

const uint8_t* SrgbOutputTable() { return Curves().srgb.data(); }

const double kXyzToLinearSrgb[9] = {3.241, -1.5374, -0.4986, -0.9692, 1.876, 0.0416, 0.0556, -0.204, 1.057};

void InvalidateTransform(ColorTransform* transform)
{
    transform->kind = kTransformInvalid;
    transform->whitePreservation = 0;
}

int BuildTemperatureTransform(ColorTransform* transform, int temperature, int gammaCode)
{
    if (!transform) return -1;
    InvalidateTransform(transform);
    const TemperatureMatrix* chosen = nullptr;
    for (const TemperatureMatrix& m : kTemperatureMatrices)
        if (m.temperature == temperature) chosen = &m;
    const uint16_t* curve = GammaCurve(gammaCode);
    if (!chosen || !curve) return -1;
    for (auto& c : transform->curves) std::memcpy(c, curve, sizeof c);
    double product[9];
    MultiplyMatrix3(kXyzToLinearSrgb, chosen->rgbToXyz, product);
    for (int i = 0; i < 9; ++i) transform->matrix[i] = ToFixed16(product[i]);
    if (chosen->preserveWhite) {
        for (int corner = 0; corner < 8; ++corner) {
            const int64_t at[3] = {corner & 4 ? 0xFFFF : 0xEFFF, corner & 2 ? 0xFFFF : 0xEFFF,
                                   corner & 1 ? 0xFFFF : 0xEFFF};
            for (int row = 0; row < 3; ++row) {
                int64_t sum = 0;
                for (int col = 0; col < 3; ++col) sum += int64_t{transform->matrix[row * 3 + col] >> 2} * at[col];
                transform->whiteCorners[corner * 3 + row] = corner == 7 ? 0xFFFF : static_cast<int32_t>(sum >> 14);
            }
        }
    }
    transform->whitePreservation = chosen->preserveWhite ? 1 : 0;
    transform->kind = kTransformMatrix;
    return 0;
}

bool BuildAdaptationMatrix(double out[9], double whiteX, double whiteY, double whiteZ)
{
    const double total = whiteX + whiteY + whiteZ;
    if (!(total != 0.0) || !std::isfinite(total)) return false;
    double q[9];
    if (!InvertMatrix3(kAdaptationPrimaries, q)) return false;
    const double x = whiteX / total, y = whiteY / total;
    for (int i = 0; i < 3; ++i) {
        const double a = q[i * 3], b = q[i * 3 + 1], c = q[i * 3 + 2];
        const double denominator = (a - c) * x + (b - c) * y + c;
        if (denominator == 0.0) return false;
        const double scale = ((b - c) * kD65y + (a - c) * kD65x + c) / denominator * y / kD65y;
        for (int j = 0; j < 3; ++j) q[i * 3 + j] *= scale;
    }
    double pq[9], result[9];
    MultiplyMatrix3(kAdaptationPrimaries, q, pq);
    MultiplyMatrix3(kXyzToLinearSrgb, pq, result);
    for (double v : result)
        if (!std::isfinite(v)) return false;
    std::memcpy(out, result, sizeof result);
    return true;
}

int BuildAdjustmentMatrix(AdjustmentMatrix* matrix, int16_t brightness, int16_t saturation, int16_t contrast)
{
    if (!matrix) return -1;
    const int b = std::clamp<int>(brightness, -100, 100);
    const int sat = std::clamp<int>(saturation, -100, 100);
    const int con = std::clamp<int>(contrast, -100, 100);
    const double k = 1.0 + 0.003 * con;
    const double s = 1.0 + (sat < 0 ? 0.005 : 0.01) * sat;
    const double offset = 0.5 * b + (1.0 - k) * 255.0;
    const double rows[9] = {0.7 * s + 0.3 * k, 0.59 * (k - s),      0.11 * (k - s),
                            0.3 * (k - s),     0.41 * s + 0.59 * k, 0.11 * (k - s),
                            0.3 * (k - s),     0.59 * (k - s),      0.89 * s + 0.11 * k};
    for (int i = 0; i < 9; ++i) matrix->coefficients[i] = ToFixed16(rows[i]);
    for (int32_t& o : matrix->offsets) o = ToFixed16(offset);
    return 0;
}

int BuildGrayAdjustment(GrayAdjustment* record, int16_t brightness, int16_t contrast)
{
    if (!record) return -1;
    const double k = 1.0 + 0.003 * std::clamp<int>(contrast, -100, 100);
    record->contrast = ToFixed16(k);
    record->offset = ToFixed16(0.5 * std::clamp<int>(brightness, -100, 100) + (1.0 - k) * 255.0);
    return 0;
}

uint8_t ApplyGrayAdjustment(const GrayAdjustment& record, uint8_t gray)
{
    return ClampByte((record.offset >> 16) + ((int64_t{gray} * 257 * (record.contrast >> 2)) >> 22));
}

void ApplyTransform(const ColorTransform* transform, const uint8_t* source, uint8_t* destination, size_t pixels)
{
    if (!source || !destination) return;
    const bool usable = transform && (transform->kind == kTransformMatrix ||
                                      (transform->kind == kTransformTable && transform->table));
    if (!usable) {
        CopyPixels(source, destination, pixels);
        return;
    }
    const uint8_t* srgb = SrgbOutputTable();
    for (size_t p = 0; p < pixels; ++p, source += 3, destination += 3) {
        const unsigned rgb[3] = {transform->curves[0][source[2]], transform->curves[1][source[1]],
                                 transform->curves[2][source[0]]};
        int out[3];
        if (transform->kind == kTransformTable) {
            InterpolateTable(transform->table, rgb[0], rgb[1], rgb[2], out);
        } else if (transform->whitePreservation && rgb[0] > 0xEFFF && rgb[1] > 0xEFFF && rgb[2] > 0xEFFF) {
            for (int channel = 0; channel < 3; ++channel) {
                const int64_t sum =
                    Tetrahedral(rgb[0] & 0xFFF, rgb[1] & 0xFFF, rgb[2] & 0xFFF, [&](int dr, int dg, int db) {
                        const int corner = dr << 2 | dg << 1 | db;
                        return int64_t{transform->whiteCorners[corner * 3 + channel]};
                    });
                out[channel] = static_cast<int>(std::clamp<int64_t>(sum >> 16, 0, 4095));
            }
        } else {
            for (int row = 0; row < 3; ++row) {
                int64_t sum = 0;
                for (int col = 0; col < 3; ++col) sum += int64_t{transform->matrix[row * 3 + col] >> 2} * rgb[col];
                out[row] = static_cast<int>(std::clamp<int64_t>(sum >> 18, 0, 4095));
            }
        }
        destination[2] = srgb[out[0]];
        destination[1] = srgb[out[1]];
        destination[0] = srgb[out[2]];
    }
}

void ApplyAdjustmentMatrix(const AdjustmentMatrix* matrix, const uint8_t* source, uint8_t* destination, size_t pixels)
{
    if (!source || !destination) return;
    if (!matrix) {
        CopyPixels(source, destination, pixels);
        return;
    }
    int64_t c[9];
    for (int i = 0; i < 9; ++i) c[i] = matrix->coefficients[i] >> 2;
    const int64_t offset = matrix->offsets[0] >> 16;
    for (size_t p = 0; p < pixels; ++p, source += 3, destination += 3) {
        const int64_t r = source[2] * 257, g = source[1] * 257, b = source[0] * 257;
        const uint8_t outR = ClampByte(offset + ((c[0] * r + c[1] * g + c[2] * b) >> 22));
        const uint8_t outG = ClampByte(offset + ((c[3] * r + c[4] * g + c[5] * b) >> 22));
        const uint8_t outB = ClampByte(offset + ((c[6] * r + c[7] * g + c[8] * b) >> 22));
        destination[2] = outR;
        destination[1] = outG;
        destination[0] = outB;
    }
}

void ApplyDualColorTable(const DualColorRecord* record, const uint8_t* source, uint8_t* destination, size_t pixels)
{
    if (!source || !destination) return;
    if (!record || !record->table) {
        CopyPixels(source, destination, pixels);
        return;
    }
    for (size_t p = 0; p < pixels; ++p, source += 3, destination += 3) {
        int out[3];
        InterpolateTable(record->table, source[2] * 257u, source[1] * 257u, source[0] * 257u, out);
        destination[2] = ClampByte((out[0] + 8) >> 4);
        destination[1] = ClampByte((out[1] + 8) >> 4);
        destination[0] = ClampByte((out[2] + 8) >> 4);
    }
}

int BuildDualColorTable(DualColorRecord* record, const RenderPdev* pdev)
{
    if (!record) return -1;
    record->table = static_cast<uint16_t*>(AllocLocked(kColorTableBytes));
    if (!record->table) return -8;
    // RenderPdev::dualColor names the printing colour; 1 (red) and every unknown value use table kind 0.
    static constexpr struct {
        uint32_t dualColor;
        int32_t kind;
    } kKinds[] = {{2, 2}, {3, 1}, {4, 3}, {5, 4}, {6, 5}};
    record->kind = 0;
    record->mode = 0;
    if (pdev) {
        for (const auto& entry : kKinds)
            if (entry.dualColor == pdev->dualColor) record->kind = entry.kind;
        record->mode = pdev->dualColorMode == 1 ? 1 : 0;
    }
    SelectDualColorTable(record);
    return 0;
}

void SelectDualColorTable(DualColorRecord* record)
{
    if (!record || !record->table || record->kind < 0 || record->kind > 5 || record->mode < 0 || record->mode > 1)
        return;
    const uint8_t* stored = kDualColorTables + (6 * record->mode + record->kind) * kDualColorTableStride;
    for (size_t i = 0; i < kDualColorTableBytes; ++i) record->table[i] = static_cast<uint16_t>(stored[i] * 257);
}

void FreeDualColorTable(DualColorRecord* record)
{
    if (!record) return;
    FreeLocked(record->table);
    record->table = nullptr;
    record->kind = 0;
    record->mode = 0;
}

void ReleaseTransform(ColorTransform* transform)
{
    if (!transform) return;
    FreeLocked(transform->table);
    transform->table = nullptr;
    InvalidateTransform(transform);
}

bool InvertMatrix3(const double in[9], double out[9])
{
    const double c00 = in[4] * in[8] - in[5] * in[7];
    const double c01 = in[5] * in[6] - in[3] * in[8];
    const double c02 = in[3] * in[7] - in[4] * in[6];
    const double det = in[0] * c00 + in[1] * c01 + in[2] * c02;
    if (det == 0.0 || !std::isfinite(det)) return false;
    const double r[9] = {c00 / det, (in[2] * in[7] - in[1] * in[8]) / det, (in[1] * in[5] - in[2] * in[4]) / det,
                         c01 / det, (in[0] * in[8] - in[2] * in[6]) / det, (in[2] * in[3] - in[0] * in[5]) / det,
                         c02 / det, (in[1] * in[6] - in[0] * in[7]) / det, (in[0] * in[4] - in[1] * in[3]) / det};
    for (double v : r)
        if (!std::isfinite(v)) return false;
    std::memcpy(out, r, sizeof r);
    return true;
}

void MultiplyMatrix3(const double a[9], const double b[9], double out[9])
{
    double r[9];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r[i * 3 + j] = a[i * 3] * b[j] + a[i * 3 + 1] * b[3 + j] + a[i * 3 + 2] * b[6 + j];
    std::memcpy(out, r, sizeof r);
}

// The handle of the movable block sits in front of the address handed out, so that FreeLocked needs only the
// address.
void* AllocLocked(size_t bytes)
{
    constexpr size_t kHeader = 16;
    if (bytes > SIZE_MAX - kHeader) return nullptr;
    HGLOBAL handle = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes + kHeader);
    if (!handle) return nullptr;
    auto* base = static_cast<uint8_t*>(GlobalLock(handle));
    if (!base) {
        GlobalFree(handle);
        return nullptr;
    }
    std::memcpy(base, &handle, sizeof handle);
    return base + kHeader;
}

void FreeLocked(void* block)
{
    if (!block) return;
    uint8_t* base = static_cast<uint8_t*>(block) - 16;
    HGLOBAL handle;
    std::memcpy(&handle, base, sizeof handle);
    GlobalUnlock(handle);
    GlobalFree(handle);
}

}  // namespace Qvrend
