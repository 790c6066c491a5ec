// Transforms from ICC profiles that the tests write themselves: matrix monitor profiles and scanner tables in
// both connection spaces, and damaged or hostile files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "render/color/ProfileTransform.h"
#include "support/IccProfileBuilder.h"
#include "support/TempRoot.h"

namespace {

using namespace Qvrend;
using qvtest::IccProfileBuilder;

// Each test works inside the temporary folder that RootedTest supplies. Both helpers go through a
// real file, so the reader under test does its own opening and size checks.
class ProfileTransform : public qvtest::RootedTest {
protected:
    std::string Path(const std::string& name) const { return root_.Path() + "/" + name; }

    // Returns the reader's status, 0 on success. The file name is fixed, so a later call in the
    // same test replaces the earlier profile. After a 0 the caller owns the transform and hands it
    // to ReleaseTransform.
    int Build(const IccProfileBuilder& profile, ColorTransform* transform)
    {
        const std::string path = Path("profile.icc");
        profile.Write(path);
        return BuildProfileTransform(transform, path.c_str());
    }

    // Writes the bytes exactly as given, without the builder, so that truncated or patched content
    // reaches the reader unchanged.
    int BuildBytes(const std::vector<uint8_t>& bytes, ColorTransform* transform)
    {
        const std::string path = Path("bytes.icc");
        FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        return BuildProfileTransform(transform, path.c_str());
    }
};

int EncodeSrgb(double linear)
{
    linear = std::clamp(linear, 0.0, 1.0);
    const double v = linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
    return static_cast<int>(v * 255 + 0.5);
}

struct Rgb8 {
    int r, g, b;
};

// Pixels lie in memory as blue, green, red, so the channels are swapped on the way in and again on
// the way out.
Rgb8 Through(const ColorTransform& transform, Rgb8 in)
{
    uint8_t pixel[3] = {uint8_t(in.b), uint8_t(in.g), uint8_t(in.r)};
    // Source and destination are the same buffer, so this also relies on the transform working in
    // place.
    ApplyTransform(&transform, pixel, pixel, 1);
    return {pixel[2], pixel[1], pixel[0]};
}

// Compares channel by channel with non-fatal checks, so one bad pixel reports all the channels
// that are off.
void ExpectNear(Rgb8 got, Rgb8 want, int tolerance, const std::string& what)
{
    EXPECT_LE(std::abs(got.r - want.r), tolerance) << what << " red " << got.r << " want " << want.r;
    EXPECT_LE(std::abs(got.g - want.g), tolerance) << what << " green " << got.g << " want " << want.g;
    EXPECT_LE(std::abs(got.b - want.b), tolerance) << what << " blue " << got.b << " want " << want.b;
}

TEST_F(ProfileTransform, SrgbMatrixProfileMapsPrimariesAndGraysNearThemselves)
{
    // Both signatures must be accepted and give the same result; RefusedProfiles shows that
    // another one is turned away with -5.
    for (const char* signature : {"acsp", "okcc"}) {
        IccProfileBuilder profile;
        profile.signature = signature;
        profile.AddSrgbMatrixTags();
        ColorTransform transform{};
        ASSERT_EQ(Build(profile, &transform), 0) << signature;
        EXPECT_EQ(transform.kind, kTransformMatrix);
        // The colorants are sRGB's own and the white D65, so the matrix is close to the identity: a gray v comes
        // out at the sRGB encoding of (v / 255)^2.2 within 2 levels, and primaries stay primaries within 2.
        for (int v = 0; v < 256; v += 15) {
            // Example: gray 120 gives 0.1905 in linear light and 121 after encoding. Gray 15 gives
            // 0.00196, which falls in the straight part of the sRGB curve, and ends at 6.
            const int want = EncodeSrgb(std::pow(v / 255.0, 2.2));
            ExpectNear(Through(transform, {v, v, v}), {want, want, want}, 2, "gray " + std::to_string(v));
        }
        ExpectNear(Through(transform, {255, 0, 0}), {255, 0, 0}, 2, "red");
        ExpectNear(Through(transform, {0, 255, 0}), {0, 255, 0}, 2, "green");
        ExpectNear(Through(transform, {0, 0, 255}), {0, 0, 255}, 2, "blue");
        ReleaseTransform(&transform);
    }
}

// The linear sRGB value (device values taken as linear light) as connection-space XYZ relative to D50.
void DeviceToXyzD50(double r, double g, double b, double xyz[3])
{
    const double* w = IccProfileBuilder::kD65;
    // Each connection-space coordinate is the sum of the three colorants weighted by the channel's
    // light.
    for (int i = 0; i < 3; ++i)
        xyz[i] = IccProfileBuilder::kRed[i] * r + IccProfileBuilder::kGreen[i] * g + IccProfileBuilder::kBlue[i] * b;
    // Scales X and Z from the D65 white to the D50 white, so device white lands on 0.9642, 1,
    // 0.8249. Y keeps its value because luminance is relative to the white in both.
    xyz[0] *= 0.9642 / w[0];
    xyz[2] *= 0.8249 / w[2];
}

// The forward Lab function on a coordinate already divided by its white. The two branches meet at
// t = 216 / 24389, where both give 6 / 29. The straight branch gives 16 / 116 at t = 0, which
// makes L exactly 0 for black.
double LabF(double t) { return t > 216.0 / 24389 ? std::cbrt(t) : (24389.0 / 27 * t + 16) / 116; }

TEST_F(ProfileTransform, ScannerTablesInBothConnectionSpaces)
{
    // A table that takes device values as linear sRGB light: through the transform, a device value v gives the
    // sRGB encoding of v / 255. An 8-bit table holds the connection-space values in steps of 1/128 (XYZ) or
    // 0.4 L, which the sRGB encoding magnifies near black to about 16 levels; 16-bit tables hold 2 levels.
    const struct {
        bool sixteenBit, lab;
        // Grid points per channel, and the largest accepted difference in 8-bit levels.
        int grid, tolerance;
    } cases[] = {{false, false, 2, 16}, {true, false, 3, 2}, {true, true, 2, 2}, {false, true, 5, 16}};
    for (const auto& c : cases) {
        IccProfileBuilder profile;
        profile.deviceClass = "scnr";
        // Signatures are four characters long, so the shorter names are padded with a space.
        profile.connectionSpace = c.lab ? "Lab " : "XYZ ";
        profile.AddXyz("wtpt", IccProfileBuilder::kD65);
        // The callback writes 16-bit codes for both table widths; it does not depend on
        // sixteenBit.
        profile.AddLut(c.sixteenBit, c.grid, [&](double r, double g, double b, uint16_t out[3]) {
            double xyz[3];
            DeviceToXyzD50(r, g, b, xyz);
            if (c.lab) {
                // Lab is relative to the connection space's own white, so the D50 values divide
                // here, not those of the wtpt tag.
                const double fx = LabF(xyz[0] / 0.9642), fy = LabF(xyz[1]), fz = LabF(xyz[2] / 0.8249);
                const double l = 116 * fy - 16, a = 500 * (fx - fy), bb = 200 * (fy - fz);
                // L 100 is stored as 65280, or 0xFF00, hence the factor 65280 / 100 = 652.8.
                out[0] = static_cast<uint16_t>(std::lround(std::clamp(l * 652.8, 0.0, 65535.0)));
                // The a and b axes are shifted by 128 to become unsigned. A neutral color has a =
                // 0 and is stored as 128 x 256 = 32768.
                out[1] = static_cast<uint16_t>(std::lround(std::clamp((a + 128) * 256, 0.0, 65535.0)));
                out[2] = static_cast<uint16_t>(std::lround(std::clamp((bb + 128) * 256, 0.0, 65535.0)));
            } else {
                // XYZ is stored with 1.0 as 32768, so the 16 bits reach just below 2.0. The
                // white's X of 0.9642 becomes 31595.
                for (int i = 0; i < 3; ++i)
                    out[i] = static_cast<uint16_t>(std::lround(std::clamp(xyz[i] * 32768, 0.0, 65535.0)));
            }
        });
        ColorTransform transform{};
        const std::string what = std::string(c.sixteenBit ? "mft2" : "mft1") + (c.lab ? " Lab" : " XYZ");
        ASSERT_EQ(Build(profile, &transform), 0) << what;
        EXPECT_EQ(transform.kind, kTransformTable);
        ASSERT_NE(transform.table, nullptr);
        // Corners of the grid are exact in both spaces; in XYZ the table is linear, so inner points are too.
        const Rgb8 corners[] = {{0, 0, 0}, {255, 255, 255}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}};
        for (const Rgb8& in : corners) ExpectNear(Through(transform, in), in, c.tolerance, what);
        // Only XYZ is proportional to light between grid points. In Lab, halfway from black to
        // white is about L 50, whose Y is near 0.18 instead of 0.5, so a mid gray would miss the
        // expected 188 by far.
        if (!c.lab) {
            const int mid = EncodeSrgb(128 / 255.0);
            ExpectNear(Through(transform, {128, 128, 128}), {mid, mid, mid}, c.tolerance, what + " gray");
        }
        ReleaseTransform(&transform);
        // Releasing must also clear the pointer, so that the transform no longer refers to the
        // table.
        EXPECT_EQ(transform.table, nullptr);
    }
}

// A scanner profile without a table falls back to colorants and curves, as a monitor profile does.
// The same tags under the printer class are refused with -7.
TEST_F(ProfileTransform, ScannerWithoutTableUsesTheMatrixTags)
{
    IccProfileBuilder profile;
    profile.deviceClass = "scnr";
    profile.AddSrgbMatrixTags();
    ColorTransform transform{};
    ASSERT_EQ(Build(profile, &transform), 0);
    EXPECT_EQ(transform.kind, kTransformMatrix);
}

TEST_F(ProfileTransform, RefusedProfiles)
{
    // Starts from a complete matrix profile and applies a single change, so a refusal can only
    // come from that change.
    auto monitor = [](auto change) {
        IccProfileBuilder p;
        p.AddSrgbMatrixTags();
        change(p);
        return p;
    };
    const double zero[3] = {0, 0, 0};
    const struct {
        const char* what;
        IccProfileBuilder profile;
        int result;
    } cases[] = {
        {"monitor in Lab", monitor([](IccProfileBuilder& p) { p.connectionSpace = "Lab "; }), -7},
        {"printer class", monitor([](IccProfileBuilder& p) { p.deviceClass = "prtr"; }), -7},
        {"CMYK", monitor([](IccProfileBuilder& p) { p.colorSpace = "CMYK"; }), -6},
        {"other connection space", monitor([](IccProfileBuilder& p) { p.connectionSpace = "Luv "; }), -6},
        {"other signature", monitor([](IccProfileBuilder& p) { p.signature = "abcd"; }), -5},
        {"no bTRC",
         [] {
             // The argument names the tag to leave out. The cases below use it the same way and
             // then add their own version of that tag.
             IccProfileBuilder p;
             p.AddSrgbMatrixTags("bTRC");
             return p;
         }(),
         -7},
        {"zero white",
         [&] {
             IccProfileBuilder p;
             p.AddSrgbMatrixTags("wtpt");
             p.AddXyz("wtpt", zero);
             return p;
         }(),
         -7},
        {"singular colorants",
         [&] {
             IccProfileBuilder p;
             p.AddSrgbMatrixTags("bXYZ");
             // Blue gets red's colorant, so two columns of the matrix are equal and its
             // determinant is 0.
             p.AddXyz("bXYZ", IccProfileBuilder::kRed);
             return p;
         }(),
         -7},
        {"curve longer than its tag",
         [] {
             IccProfileBuilder p;
             p.AddSrgbMatrixTags("rTRC");
             std::vector<uint8_t> curve = {'c', 'u', 'r', 'v', 0, 0, 0, 0};
             // The curve announces 1000 entries, which need 2000 bytes, but only 20 bytes follow
             // the count, enough for 10 entries.
             IccProfileBuilder::Put32(curve, 1000);
             curve.resize(curve.size() + 20);
             p.AddTag("rTRC", curve);
             return p;
         }(),
         -7},
        {"table with one grid point",
         [] {
             IccProfileBuilder p;
             p.deviceClass = "scnr";
             p.AddXyz("wtpt", IccProfileBuilder::kD65);
             // One grid point per channel leaves no second point to interpolate towards.
             p.AddLut(true, 1, [](double, double, double, uint16_t out[3]) { out[0] = out[1] = out[2] = 0; });
             return p;
         }(),
         -7},
    };
    // Besides the status, a refused build must leave an invalid kind and no table, so the caller
    // has nothing to release.
    for (const auto& c : cases) {
        ColorTransform transform{};
        EXPECT_EQ(Build(c.profile, &transform), c.result) << c.what;
        EXPECT_EQ(transform.kind, kTransformInvalid) << c.what;
        EXPECT_EQ(transform.table, nullptr) << c.what;
    }

    ColorTransform transform{};
    // Calls the reader directly, because the Build helper would create the file first.
    EXPECT_EQ(BuildProfileTransform(&transform, Path("missing.icc").c_str()), -2);
}

TEST_F(ProfileTransform, DamagedFilesAreRefusedWithinTheirSize)
{
    IccProfileBuilder good;
    good.deviceClass = "scnr";
    good.AddXyz("wtpt", IccProfileBuilder::kD65);
    good.AddLut(true, 3, [](double r, double g, double b, uint16_t out[3]) {
        out[0] = uint16_t(r * 30000), out[1] = uint16_t(g * 30000), out[2] = uint16_t(b * 30000);
    });
    const std::vector<uint8_t> bytes = good.Bytes();
    ColorTransform transform{};
    // The undamaged bytes must load first; otherwise the refusals below would prove nothing about
    // the damage.
    ASSERT_EQ(BuildBytes(bytes, &transform), 0);
    ReleaseTransform(&transform);

    // Returns a copy with four bytes replaced, most significant first as ICC files store numbers.
    // The shifts run 24, 16, 8, 0.
    auto with = [&](size_t at, uint32_t value) {
        std::vector<uint8_t> b = bytes;
        for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(value >> (24 - 8 * i));
        return b;
    };
    // Tag table entries start at 132: wtpt first, then A2B0 (offset at 148, size at 152).
    const uint32_t lutOffset = (bytes[148] << 24) | (bytes[149] << 16) | (bytes[150] << 8) | bytes[151];
    // Status -3 stands for a header or tag table that does not agree with the file's size, and -7
    // for a tag whose content does not fit the tag. The size case stores the whole file's length,
    // which is too long because the tag starts well after byte 0.
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        int result;
    } cases[] = {
        {"header cut short", std::vector<uint8_t>(bytes.begin(), bytes.begin() + 100), -3},
        {"tag count beyond the file", with(128, 0xFFFFFFF0u), -3},
        {"tag offset beyond the file", with(148, 0x7FFFFFF0u), -3},
        {"tag size beyond the file", with(152, uint32_t(bytes.size())), -3},
        // The grid grows to 200 points: 200³ cells do not fit the tag.
        {"grid larger than its tag",
         [&] {
             std::vector<uint8_t> b = bytes;
             // Byte 10 of the table tag is the grid size. With three output channels of two bytes,
             // 200 points need 48,000,000 bytes where the original 3 points need 162.
             b[lutOffset + 10] = 200;
             return b;
         }(),
         -7},
        // 60,000 input entries per table do not fit either.
        {"input entries beyond the tag",
         [&] {
             std::vector<uint8_t> b = bytes;
             // Bytes 48 and 49 hold the number of input entries; 0xEA60 is 60,000. Three channels
             // of two bytes each would take 360,000 bytes.
             b[lutOffset + 48] = 0xEA;
             b[lutOffset + 49] = 0x60;
             return b;
         }(),
         -7},
    };
    for (const auto& c : cases) {
        ColorTransform t{};
        EXPECT_EQ(BuildBytes(c.bytes, &t), c.result) << c.what;
        EXPECT_EQ(t.kind, kTransformInvalid) << c.what;
    }
}

TEST(ProfileCurves, CurveConversionAndResampling)
{
    // One entry 0x0233: gamma 2.2 (563 / 256 = 2.19921875).
    const uint8_t gamma[] = {'c', 'u', 'r', 'v', 0, 0, 0, 0, 0, 0, 0, 1, 0x02, 0x33};
    uint16_t out[256];
    ASSERT_TRUE(ConvertTrcCurve(gamma, sizeof gamma, out));
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[255], 65535);
    EXPECT_EQ(out[128], 14393);  // (128 / 255)^2.19921875 x 65535 = 14393.5
    // Three entries 0, 0x8000, 0xFFFF: entry 51 lies at 0.4 between the first two → 13107.2.
    const uint8_t three[] = {'c', 'u', 'r', 'v', 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0x80, 0, 0xFF, 0xFF};
    ASSERT_TRUE(ConvertTrcCurve(three, sizeof three, out));
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[51], 13107);
    // Entry 255 lies at position 2.0, exactly on the last source entry, so there is no following
    // entry to blend with.
    EXPECT_EQ(out[255], 65535);
    // A curve with a count of 0 is the identity: entry 100 becomes 100 x 257 = 25700, which
    // spreads 0 to 255 over 0 to 65535.
    const uint8_t empty[] = {'c', 'u', 'r', 'v', 0, 0, 0, 0, 0, 0, 0, 0};
    ASSERT_TRUE(ConvertTrcCurve(empty, sizeof empty, out));
    EXPECT_EQ(out[100], 25700);
    // The count asks for 12 + 3 x 2 = 18 bytes. With 17 the curve is refused as a whole, not cut
    // to two entries.
    EXPECT_FALSE(ConvertTrcCurve(three, sizeof three - 1, out));

    // 8-bit sources are shifted into the high byte: {0, 255} to 3 entries → 0, 32640, 65280.
    const uint8_t eight[] = {0, 255};
    uint16_t resampled[3];
    ResampleCurve8(resampled, 3, eight, 2);
    EXPECT_EQ(resampled[0], 0);
    EXPECT_EQ(resampled[1], 32640);
    EXPECT_EQ(resampled[2], 65280);

    // Lab of the D50 white is the white itself; L 50 has Y 0.1842.
    const double d50[3] = {0.9642, 1.0, 0.8249};
    double x, y, z;
    LabToXyz(100, 0, 0, d50, &x, &y, &z);
    EXPECT_NEAR(x, 0.9642, 1e-9);
    EXPECT_NEAR(z, 0.8249, 1e-9);
    // Here fy = (50 + 16) / 116 = 0.569, which is above 6 / 29, so Y is its cube, 0.1842.
    LabToXyz(50, 0, 0, d50, &x, &y, &z);
    EXPECT_NEAR(y, 0.18419, 1e-4);
}

}  // namespace
