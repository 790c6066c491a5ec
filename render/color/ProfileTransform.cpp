/*
 * Turns a colour profile file into a ColorTransform: tone curves with a 16.16 matrix, or curves
 * with a 17x17x17 table for scanner profiles that carry a lookup table. BuildProfileTransform
 * opens the file; ReadProfile checks the header, loads the tags it knows into memory and picks the
 * route. The table route runs ParseLut, then BuildTableFromLut; the matrix route runs
 * ConvertTrcCurve and the 3x3 helpers. Both set the kind only after the rest is filled in, so a
 * build that stops midway leaves the transform invalid. Failures come back as negative codes.
 */
#include "render/color/ProfileTransform.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "win/debug.h"
#include "win/file.h"
#include "win/handle.h"

namespace Qvrend {

namespace {

// White of the connection space as X, Y, Z. Y is 1.0, so BuildTableFromLut needs a ratio to it for
// X and Z only.
constexpr double kD50[3] = {0.9642, 1.0, 0.8249};
// The 128-byte profile header plus the 32-bit tag count. The tag table follows directly, so it is
// read without a seek.
constexpr size_t kHeaderBytes = 132;

uint32_t Be32(const uint8_t* p) { return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3]; }
uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
// Packs four characters in the byte order Be32 reads, so signatures compare as integers. The
// uint8_t casts keep a negative char from spreading its sign bits.
constexpr uint32_t Sig(const char (&s)[5])
{
    return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 | uint32_t(uint8_t(s[2])) << 8 |
           uint8_t(s[3]);
}

void LogRefusal(const char* fileName, int code, const char* why)
{
    std::string line = "colour profile ";
    line += fileName ? fileName : "(none)";
    line += " refused (" + std::to_string(code) + "): " + why + "\n";
    OutputDebugStringW(std::u16string(line.begin(), line.end()).c_str());
}

// Reads until count bytes arrived, a read gives nothing, or a read fails.
int64_t ReadFully(HANDLE file, uint8_t* buffer, size_t count)
{
    size_t done = 0;
    while (done < count) {
        DWORD got = 0;
        // Capped at 1 GiB so that the remaining size_t count fits a DWORD; the loop asks again for
        // the rest.
        const DWORD want = static_cast<DWORD>(std::min<size_t>(count - done, 1u << 30));
        if (!ReadFile(file, buffer + done, want, &got, nullptr)) return -1;
        if (got == 0) break;
        done += got;
    }
    // An early end of file gives a short count, not -1, so callers compare the result with the
    // size they asked for.
    return static_cast<int64_t>(done);
}

// The order matters: kTagSignatures runs parallel to it, ReadProfile loops over ranges of it, and
// red, green, blue must stay adjacent because kRTrc + ch and kRXyz + col index by channel.
enum TagIndex { kA2B0, kRTrc, kGTrc, kBTrc, kRXyz, kGXyz, kBXyz, kWtpt, kTagCount };
constexpr uint32_t kTagSignatures[kTagCount] = {Sig("A2B0"), Sig("rTRC"), Sig("gTRC"), Sig("bTRC"),
                                                Sig("rXYZ"), Sig("gXYZ"), Sig("bXYZ"), Sig("wtpt")};

// Signed 16.16: 0x0000F6D6 is 63190 / 65536, about 0.9642, and the int32_t cast makes 0xFFFF0000
// come out as -1.0.
double S15Fixed16(const uint8_t* p) { return static_cast<int32_t>(Be32(p)) / 65536.0; }

bool IsLutTag(const std::vector<uint8_t>& tag)
{
    return tag.size() >= 4 && (Be32(tag.data()) == Sig("mft1") || Be32(tag.data()) == Sig("mft2"));
}

// The LUT of an "mft1" or "mft2" tag, checked to lie within the tag. False when it does not.
bool ParseLut(const std::vector<uint8_t>& tag, ProfileLut* lut)
{
    // Covers the entry counts in bytes 48 to 51, which are read before the full size is known.
    if (tag.size() < 52) return false;
    const uint32_t type = Be32(tag.data());
    if (tag[8] != 3 || tag[9] != 3) return false;
    lut->gridPoints = tag[10];
    if (lut->gridPoints < 2) return false;
    const uint64_t cells = uint64_t(lut->gridPoints) * lut->gridPoints * lut->gridPoints;
    lut->sixteenBit = type == Sig("mft2");
    uint64_t at;
    uint64_t valueBytes;
    if (lut->sixteenBit) {
        lut->inputEntries = Be16(&tag[48]);
        lut->outputEntries = Be16(&tag[50]);
        at = 52;
        valueBytes = 2;
    } else {
        lut->inputEntries = lut->outputEntries = 256;
        at = 48;
        valueBytes = 1;
    }
    if (lut->inputEntries < 2 || lut->outputEntries < 2) return false;
    const uint64_t inputBytes = 3 * uint64_t(lut->inputEntries) * valueBytes;
    const uint64_t clutBytes = cells * 3 * valueBytes;
    const uint64_t outputBytes = 3 * uint64_t(lut->outputEntries) * valueBytes;
    // With "mft2", 33 grid points and 256 entries per curve, this is 52 + 1536 + 215622 + 1536 =
    // 218746 bytes. The 64-bit sums cannot wrap, as the grid has at most 255 points per axis.
    if (at + inputBytes + clutBytes + outputBytes > tag.size()) return false;
    // These point into the tag's own bytes, so the vector must outlive the ProfileLut and must not
    // be resized meanwhile.
    lut->inputTables = tag.data() + at;
    lut->clut = lut->inputTables + inputBytes;
    lut->outputTables = lut->clut + clutBytes;
    return true;
}

// Linear interpolation at a fractional, non-negative index into n entries; n must be at least 2.
// Eight-bit entries are scaled by 256, so both widths share one 16-bit range, where byte 255
// becomes 65280.
double InterpolateAt(const uint8_t* source, uint32_t n, bool sixteen, double position)
{
    // Stopping at n - 2 keeps k + 1 inside the table; at position n - 1 the fraction becomes 1 and
    // the last entry is returned.
    const uint32_t k = std::min<uint32_t>(static_cast<uint32_t>(position), n - 2);
    const double f = position - k;
    const double v0 = sixteen ? Be16(source + 2 * k) : source[k] * 256.0;
    const double v1 = sixteen ? Be16(source + 2 * (k + 1)) : source[k + 1] * 256.0;
    return (v0 / 256.0 * (1.0 - f) + v1 / 256.0 * f) * 256.0;
}

// Stretches or shrinks n entries to m. The two ends are copied exactly, and the points between are
// placed evenly: with n = 2 and m = 256, entry 51 reads position 0.2.
void Resample(uint16_t* out, uint32_t m, const uint8_t* source, uint32_t n, bool sixteen)
{
    out[0] = sixteen ? Be16(source) : static_cast<uint16_t>(source[0] << 8);
    out[m - 1] = sixteen ? Be16(source + 2 * (n - 1)) : static_cast<uint16_t>(source[n - 1] << 8);
    for (uint32_t k = 1; k + 1 < m; ++k) {
        const double v = InterpolateAt(source, n, sixteen, double(k) * (n - 1) / (m - 1));
        out[k] = static_cast<uint16_t>(std::clamp(v, 0.0, 65535.0));
    }
}

// Tetrahedral interpolation: four of the cell's eight corners are blended, on a path from the low
// corner to the high one that steps along the axis with the largest fraction first. The first
// input is the slowest grid index.
void InterpolateClut(const uint8_t* clut, int gridPoints, double a, double b, double c, uint16_t out[3], bool sixteen)
{
    const int d = gridPoints - 1;
    const double in[3] = {a, b, c};
    int cell[3], next[3];
    double f[3];
    for (int i = 0; i < 3; ++i) {
        const double scaled = std::clamp(in[i], 0.0, 1.0) * d;
        cell[i] = std::min(static_cast<int>(scaled), d);
        f[i] = scaled - cell[i];
        // An input of 1.0 lands on the last grid point with fraction 0; the limit keeps its
        // neighbour inside the table.
        next[i] = std::min(cell[i] + 1, d);
    }
    auto value = [&](int i0, int i1, int i2, int channel) {
        const size_t index = ((size_t(i0) * gridPoints + i1) * gridPoints + i2) * 3 + channel;
        return sixteen ? double(Be16(clut + 2 * index)) : clut[index] * 256.0;
    };
    int order[3] = {0, 1, 2};
    std::sort(order, order + 3, [&](int x, int y) { return f[x] > f[y]; });
    // The weights sum to 1. Fractions 0.5, 0.2, 0.7 give the order 2, 0, 1 and the weights 0.3,
    // 0.2, 0.3, 0.2.
    const double weights[4] = {1.0 - f[order[0]], f[order[0]] - f[order[1]], f[order[1]] - f[order[2]], f[order[2]]};
    for (int channel = 0; channel < 3; ++channel) {
        int at[3] = {cell[0], cell[1], cell[2]};
        double sum = weights[0] * value(at[0], at[1], at[2], channel);
        for (int step = 0; step < 3; ++step) {
            at[order[step]] = next[order[step]];
            sum += weights[step + 1] * value(at[0], at[1], at[2], channel);
        }
        out[channel] = static_cast<uint16_t>(std::clamp(sum + 0.5, 0.0, 65535.0));
    }
}

}  // namespace

bool ConvertTrcCurve(const uint8_t* tag, size_t tagSize, uint16_t out[256])
{
    if (!tag || tagSize < 12) return false;
    const uint32_t n = Be32(tag + 8);
    // Dividing the space instead of doubling n avoids overflow. A tag of 524 bytes has room for
    // (524 - 12) / 2 = 256 values.
    if (n > (tagSize - 12) / 2) return false;
    const uint8_t* values = tag + 12;
    // No entries means a linear curve; 257 maps 255 to exactly 65535.
    if (n == 0) {
        for (int i = 0; i < 256; ++i) out[i] = static_cast<uint16_t>(i * 257);
    } else if (n == 1) {
        // A single entry is a gamma in 8.8 fixed point: 0x0233 is 563 / 256, about 2.2.
        const double gamma = Be16(values) / 256.0;
        for (int i = 0; i < 256; ++i)
            out[i] = static_cast<uint16_t>(std::clamp(std::pow(i / 255.0, gamma), 0.0, 1.0) * 65535.0);
    } else if (n == 256) {
        for (int i = 0; i < 256; ++i) out[i] = Be16(values + 2 * i);
    } else {
        // At least two entries remain here, as InterpolateAt needs. With n = 1024, byte 128 reads
        // position 128 * 1023 / 255, about 513.5.
        out[0] = Be16(values);
        out[255] = Be16(values + 2 * (n - 1));
        for (int i = 1; i < 255; ++i)
            out[i] = static_cast<uint16_t>(
                std::clamp(InterpolateAt(values, n, true, double(i) * (n - 1) / 255.0), 0.0, 65535.0));
    }
    return true;
}

void ResampleCurve16(uint16_t* out, uint32_t m, const uint8_t* source, uint32_t n)
{
    Resample(out, m, source, n, true);
}

void ResampleCurve8(uint16_t* out, uint32_t m, const uint8_t* source, uint32_t n)
{
    Resample(out, m, source, n, false);
}

void InterpolateClut16(const uint8_t* clut, int gridPoints, double a, double b, double c, uint16_t out[3])
{
    InterpolateClut(clut, gridPoints, a, b, c, out, true);
}

void InterpolateClut8(const uint8_t* clut, int gridPoints, double a, double b, double c, uint16_t out[3])
{
    InterpolateClut(clut, gridPoints, a, b, c, out, false);
}

// Inverts the Lab formulas relative to the given white. Each has a cube branch and a linear one
// near black, which meet at the threshold: l = 8 gives 24 / 116, about 0.2069, on both sides.
void LabToXyz(double l, double a, double b, const double white[3], double* x, double* y, double* z)
{
    // The lightness term shared by x and z, which a and b shift from it.
    double g;
    if (l >= 8.0) {
        const double fy = (l + 16.0) / 116.0;
        *y = fy * fy * fy * white[1];
        g = fy;
    } else {
        *y = l / 903.29 * white[1];
        g = (l / 903.29) * 7.787 + 16.0 / 116.0;
    }
    const double fx = a / 500.0 + g;
    const double fz = g - b / 200.0;
    *x = fx > 0.206893 ? fx * fx * fx * white[0] : (fx - 16.0 / 116.0) / 7.787 * white[0];
    *z = fz > 0.206893 ? fz * fz * fz * white[2] : (fz - 16.0 / 116.0) / 7.787 * white[2];
}

// Fills the curves and the table, which the caller must have allocated. Each cell goes through the
// grid, the output curves, XYZ and the adaptation matrix to linear sRGB. It returns false before
// writing anything when the white cannot be adapted.
bool BuildTableFromLut(ColorTransform* transform, const ProfileLut& lut, const double white[3], bool labSpace)
{
    double adaptation[9];
    if (!BuildAdaptationMatrix(adaptation, white[0], white[1], white[2])) return false;
    const size_t valueBytes = lut.sixteenBit ? 2 : 1;
    for (int ch = 0; ch < 3; ++ch)
        Resample(transform->curves[ch], 256, lut.inputTables + ch * lut.inputEntries * valueBytes, lut.inputEntries,
                 lut.sixteenBit);
    // 4096 entries per channel let the loop below look up a 16-bit grid value by its top 12 bits:
    // 65535 / 16 is 4095.
    std::vector<uint16_t> output(3 * 4096);
    for (int ch = 0; ch < 3; ++ch)
        Resample(&output[ch * 4096], 4096, lut.outputTables + ch * lut.outputEntries * valueBytes, lut.outputEntries,
                 lut.sixteenBit);
    // Moves on three values per innermost step, which matches the table layout with red slowest
    // and blue fastest.
    uint16_t* cell = transform->table;
    for (int i = 0; i < kColorGridPoints; ++i)
        for (int j = 0; j < kColorGridPoints; ++j)
            for (int l = 0; l < kColorGridPoints; ++l, cell += 3) {
                uint16_t v[3];
                InterpolateClut(lut.clut, lut.gridPoints, i / 16.0, j / 16.0, l / 16.0, v, lut.sixteenBit);
                double pcs[3];
                for (int ch = 0; ch < 3; ++ch) pcs[ch] = output[ch * 4096 + v[ch] / 16];
                double xyz[3];
                // Lab codes: 65280 / 652.8 is lightness 100, and 32768 / 256 - 128 is a neutral a
                // or b. For XYZ, 32768 stands for 1.0.
                if (labSpace)
                    LabToXyz(pcs[0] / 652.8, pcs[1] / 256.0 - 128.0, pcs[2] / 256.0 - 128.0, kD50, &xyz[0], &xyz[1],
                             &xyz[2]);
                else
                    for (int ch = 0; ch < 3; ++ch) xyz[ch] = pcs[ch] / 32768.0;
                // Moves the connection space's white onto the profile's own, the white the
                // adaptation matrix was built for.
                xyz[0] *= white[0] / kD50[0];
                xyz[1] *= white[1];
                xyz[2] *= white[2] / kD50[2];
                for (int row = 0; row < 3; ++row) {
                    const double rgb = (adaptation[row * 3] * xyz[0] + adaptation[row * 3 + 1] * xyz[1] +
                                        adaptation[row * 3 + 2] * xyz[2]) *
                                       65535.0;
                    // Out-of-gamut results are cut to the 16-bit range before the cast, which is
                    // undefined for values that do not fit. A result of 0.5 is stored as 32767.
                    cell[row] = rgb < 1.0 ? 0 : rgb >= 65535.0 ? 65535 : static_cast<uint16_t>(rgb);
                }
            }
    return true;
}

namespace {

// The body of BuildProfileTransform with the file open; the caller closes it.
int ReadProfile(ColorTransform* transform, HANDLE file, const char* fileName)
{
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file, &size) || size.QuadPart < 0) return -3;
    const uint64_t fileSize = static_cast<uint64_t>(size.QuadPart);
    uint8_t header[kHeaderBytes];
    if (ReadFully(file, header, kHeaderBytes) != int64_t(kHeaderBytes)) {
        LogRefusal(fileName, -3, "shorter than its header");
        return -3;
    }
    const uint32_t signature = Be32(header + 36);
    if (signature != Sig("acsp") && signature != Sig("okcc")) {
        LogRefusal(fileName, -5, "file signature");
        return -5;
    }
    const uint32_t space = Be32(header + 16);
    const uint32_t connection = Be32(header + 20);
    const bool lab = connection == Sig("Lab ");
    if (space != Sig("RGB ") || (connection != Sig("XYZ ") && !lab)) {
        LogRefusal(fileName, -6, "colour space or connection space");
        return -6;
    }
    const uint32_t deviceClass = Be32(header + 12);
    const bool scanner = deviceClass == Sig("scnr");
    // Monitor profiles need an XYZ connection space; scanner profiles may use XYZ or Lab.
    if (!(scanner || (deviceClass == Sig("mntr") && !lab))) {
        LogRefusal(fileName, -7, "device class");
        return -7;
    }
    // The tag table must lie within the file.
    const uint64_t tagCount = Be32(header + 128);
    // Checked before allocating, so a false count cannot ask for a huge table. A file of 1332
    // bytes can hold at most 100 entries.
    if (tagCount > (fileSize - kHeaderBytes) / 12) {
        LogRefusal(fileName, -3, "tag table beyond the end of the file");
        return -3;
    }
    std::vector<uint8_t> table(tagCount * 12);
    if (ReadFully(file, table.data(), table.size()) != int64_t(table.size())) {
        LogRefusal(fileName, -3, "tag table unreadable");
        return -3;
    }
    std::vector<uint8_t> tags[kTagCount];
    bool found[kTagCount] = {};
    for (uint64_t t = 0; t < tagCount; ++t) {
        const uint8_t* entry = &table[t * 12];
        const uint32_t sig = Be32(entry);
        const auto which = std::find(std::begin(kTagSignatures), std::end(kTagSignatures), sig);
        if (which == std::end(kTagSignatures)) continue;
        const size_t index = which - std::begin(kTagSignatures);
        // The first entry of a signature counts: repeats cannot multiply the work.
        if (found[index]) continue;
        const uint64_t offset = Be32(entry + 4), tagSize = Be32(entry + 8);
        // Testing the offset first keeps the subtraction from wrapping, and no sum of offset and
        // size is needed.
        if (offset > fileSize || tagSize > fileSize - offset) {
            LogRefusal(fileName, -3, "a tag beyond the end of the file");
            return -3;
        }
        LARGE_INTEGER to, landed;
        to.QuadPart = static_cast<LONGLONG>(offset);
        if (!SetFilePointerEx(file, to, &landed, FILE_BEGIN) || landed.QuadPart != to.QuadPart) {
            LogRefusal(fileName, -3, "seek to a tag");
            return -3;
        }
        tags[index].resize(tagSize);
        if (ReadFully(file, tags[index].data(), tagSize) != int64_t(tagSize)) {
            LogRefusal(fileName, -3, "a tag unreadable");
            return -3;
        }
        found[index] = true;
    }
    double xyz[kTagCount][3] = {};
    for (int x = kRXyz; x <= kWtpt; ++x) {
        if (!found[x]) continue;
        // Eight bytes precede the three numbers. A shorter tag counts as missing, so the checks
        // below refuse it where it is needed.
        if (tags[x].size() < 20) {
            found[x] = false;
            continue;
        }
        for (int ch = 0; ch < 3; ++ch) xyz[x][ch] = S15Fixed16(&tags[x][8 + 4 * ch]);
    }
    const double* white = xyz[kWtpt];

    ProfileLut lut{};
    // An A2B0 tag of another type, or in a monitor profile, is passed over and the matrix route is
    // tried.
    if (found[kA2B0] && found[kWtpt] && scanner && IsLutTag(tags[kA2B0])) {
        if (!ParseLut(tags[kA2B0], &lut)) {
            LogRefusal(fileName, -7, "a lookup table that does not fit its tag");
            return -7;
        }
        transform->table = static_cast<uint16_t*>(AllocLocked(kColorTableBytes));
        if (!transform->table) return -8;
        if (!BuildTableFromLut(transform, lut, white, lab)) {
            ReleaseTransform(transform);
            LogRefusal(fileName, -7, "white point cannot be adapted");
            return -7;
        }
        transform->kind = kTransformTable;
        return 0;
    }
    // Starts after kA2B0, which the matrix route does not need.
    for (int t = kRTrc; t <= kWtpt; ++t)
        if (!found[t]) {
            LogRefusal(fileName, -7, "tags missing for a matrix transform");
            return -7;
        }
    for (int ch = 0; ch < 3; ++ch)
        if (!ConvertTrcCurve(tags[kRTrc + ch].data(), tags[kRTrc + ch].size(), transform->curves[ch])) {
            LogRefusal(fileName, -7, "a damaged tone curve");
            return -7;
        }
    // A: columns are the red, green and blue colorants; row i scaled so that it sums to the white's i.
    double a[9];
    for (int row = 0; row < 3; ++row) {
        const double sum = xyz[kRXyz][row] + xyz[kGXyz][row] + xyz[kBXyz][row];
        // Guards the division in the row scaling below.
        if (sum == 0.0) {
            LogRefusal(fileName, -7, "colorant matrix cannot be adapted");
            return -7;
        }
        for (int col = 0; col < 3; ++col) a[row * 3 + col] = xyz[kRXyz + col][row] * white[row] / sum;
    }
    double inverse[9], adaptation[9], matrix[9];
    // The inverse itself is not used afterwards; the call refuses colorants that are linearly
    // dependent.
    if (!InvertMatrix3(a, inverse) || !BuildAdaptationMatrix(adaptation, white[0], white[1], white[2])) {
        LogRefusal(fileName, -7, "singular colorant matrix or white point");
        return -7;
    }
    // Applied right to left: linear device RGB to XYZ by a, then XYZ to linear sRGB.
    MultiplyMatrix3(adaptation, a, matrix);
    // 1.0 becomes 65536. The clamp keeps extreme coefficients within int32_t, and the cast drops
    // the remaining fraction.
    for (int i = 0; i < 9; ++i)
        transform->matrix[i] = static_cast<int32_t>(std::clamp(matrix[i] * 65536.0, -2147483647.0, 2147483647.0));
    transform->whitePreservation = 0;
    transform->kind = kTransformMatrix;
    return 0;
}

}  // namespace

// Returns 0 or a negative code: -1 no transform, -2 no file, -3 damaged or unreadable, -4 close
// failed, -5 signature, -6 colour space, -7 unsupported or unusable content, -8 no memory for the
// table.
int BuildProfileTransform(ColorTransform* transform, const char* fileName)
{
    if (!transform) return -1;
    // Frees a table from an earlier build, so the transform must be initialised before the first
    // call, for instance with InvalidateTransform.
    ReleaseTransform(transform);
    if (!fileName) return -2;
    HANDLE file = CreateFileA(fileName, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        LogRefusal(fileName, -2, "cannot open");
        return -2;
    }
    int result = ReadProfile(transform, file, fileName);
    // A failed close turns only a success into -4; an earlier error keeps its code. The release
    // below then also drops a finished table.
    if (!CloseHandle(file) && result == 0) result = -4;
    if (result != 0) ReleaseTransform(transform);
    return result;
}

}  // namespace Qvrend
