#include "pdfjpeg/PlainJpeg.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <utility>

#include "support/JpegWriter.h"

namespace qvtest {
namespace {

using qvp::pdf::DecodePlainJpeg;
using qvp::pdf::IsPlainJpegImage;
using qvp::pdf::ReductionOf;

// A picture with smooth gradients and fine ripples in every component, so that every sampling and rounding
// path of the decoder shows in the pixels.
std::string Jpeg(const JpegForm& f)
{
    return WriteJpeg(f, [&f](int y, unsigned char* row) {
        for (int x = 0; x < f.width; ++x)
            for (int k = 0; k < f.components; ++k) {
                double v = std::sin(x / (3.0 + k)) * std::cos(y / (2.0 + k));
                row[size_t(x) * f.components + k] =
                    static_cast<unsigned char>((x * 255 / f.width + y * 97 / f.height + int(60 * v) + 300) & 255);
            }
    });
}

// An image as a PDF's DCTDecode stream makes it: the dictionary's size and colour space, the filter's colour
// transform, and optionally a decode array or a colour key.
struct ImageForm {
    int width, height;
    int components;  // of the colour space: 1 gray, 3 RGB, 4 CMYK
    int colorTransform = -1;
    bool decode = false;
    bool colorKey = false;
};

class PlainJpegTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ctx_ = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
        ASSERT_TRUE(ctx_);
        fz_set_warning_callback(
            ctx_, [](void*, const char*) {}, nullptr);
    }
    void TearDown() override
    {
        for (fz_image* image : images_) fz_drop_image(ctx_, image);
        fz_drop_context(ctx_);
    }

    fz_image* Image(const std::string& data, const ImageForm& f)
    {
        fz_image* volatile image = nullptr;  // set inside fz_try
        fz_try(ctx_)
        {
            fz_compressed_buffer* compressed = fz_malloc_struct(ctx_, fz_compressed_buffer);
            compressed->params.type = FZ_IMAGE_JPEG;
            compressed->params.u.jpeg.color_transform = f.colorTransform;
            compressed->buffer = fz_new_buffer_from_copied_data(ctx_,
                                                                reinterpret_cast<const unsigned char*>(data.data()),
                                                                data.size());
            fz_colorspace* cs = f.components == 1   ? fz_device_gray(ctx_)
                                : f.components == 3 ? fz_device_rgb(ctx_)
                                                    : fz_device_cmyk(ctx_);
            float decode[8];
            for (int i = 0; i < f.components; ++i) {
                decode[2 * i] = 1;
                decode[2 * i + 1] = 0;
            }
            int colorKey[8];
            for (int i = 0; i < f.components; ++i) {
                colorKey[2 * i] = 0;
                colorKey[2 * i + 1] = 40;
            }
            image = fz_new_image_from_compressed_buffer(ctx_, f.width, f.height, 8, cs, 96, 96, 0, 0,
                                                        f.decode ? decode : nullptr, f.colorKey ? colorKey : nullptr,
                                                        compressed, nullptr);
        }
        fz_catch(ctx_) { ADD_FAILURE() << fz_caught_message(ctx_); }
        if (image) images_.push_back(static_cast<fz_image*>(image));
        return image;
    }

    // MuPDF's own pixels of the image at full size; null when MuPDF refuses the data.
    fz_pixmap* Reference(fz_image* image)
    {
        fz_pixmap* volatile pix = nullptr;  // set inside fz_try
        fz_try(ctx_) { pix = fz_get_pixmap_from_image(ctx_, image, nullptr, nullptr, nullptr, nullptr); }
        fz_catch(ctx_) { pix = nullptr; }
        return pix;
    }

    // Whether `ours`, which this drops, holds MuPDF's own pixels of the image.
    ::testing::AssertionResult SameAsMuPdf(fz_image* image, fz_pixmap* ours)
    {
        fz_pixmap* theirs = Reference(image);
        ::testing::AssertionResult same = theirs ? Same(ours, theirs)
                                                 : ::testing::AssertionFailure() << "MuPDF refuses the data";
        fz_drop_pixmap(ctx_, ours);
        if (theirs) fz_drop_pixmap(ctx_, theirs);
        return same;
    }

    // Whether two pixmaps have the same layout, colour space and bytes; the difference otherwise.
    ::testing::AssertionResult Same(fz_pixmap* a, fz_pixmap* b)
    {
        if (a->w != b->w || a->h != b->h || a->n != b->n || a->alpha != b->alpha || a->stride != b->stride ||
            a->colorspace != b->colorspace)
            return ::testing::AssertionFailure() << "layouts differ: " << a->w << "x" << a->h << "x" << int(a->n)
                                                 << " against " << b->w << "x" << b->h << "x" << int(b->n);
        if ((a->flags & FZ_PIXMAP_FLAG_INTERPOLATE) != (b->flags & FZ_PIXMAP_FLAG_INTERPOLATE))
            return ::testing::AssertionFailure() << "interpolation flags differ";
        const size_t bytes = size_t(a->stride) * a->h;
        for (size_t i = 0; i < bytes; ++i)
            if (a->samples[i] != b->samples[i])
                return ::testing::AssertionFailure()
                       << "byte " << i << " is " << int(a->samples[i]) << ", not " << int(b->samples[i]);
        return ::testing::AssertionSuccess();
    }

    fz_context* ctx_ = nullptr;
    std::vector<fz_image*> images_;
};

TEST_F(PlainJpegTest, GivesMuPdfsPixelsForEverySamplingAndShape)
{
    struct Case {
        const char* what;
        JpegForm jpeg;
        int colorTransform;
    };
    const Case cases[] = {
        {"4:4:4", {.hSample = 1, .vSample = 1}, -1},
        {"4:2:0", {.hSample = 2, .vSample = 2}, -1},
        {"4:2:2", {.hSample = 2, .vSample = 1}, -1},
        {"4:4:0", {.hSample = 1, .vSample = 2}, -1},
        {"4:2:0, odd width and height", {.width = 37, .height = 23, .hSample = 2, .vSample = 2}, -1},
        {"4:2:2, one pixel", {.width = 1, .height = 1, .hSample = 2, .vSample = 1}, -1},
        {"4:2:0, restart markers every MCU row",
         {.width = 61, .height = 45, .hSample = 2, .vSample = 2, .restartRows = 1},
         -1},
        {"gray", {.width = 33, .height = 17, .components = 1}, -1},
        {"gray, restart markers", {.width = 50, .height = 41, .components = 1, .restartRows = 2}, -1},
        {"YCbCr read without the transform", {.hSample = 2, .vSample = 2}, 0},
        {"YCbCr with the transform asked", {.hSample = 2, .vSample = 1}, 1},
        {"RGB stored, transform unset", {.width = 19, .height = 21, .rgb = true}, -1},
        {"RGB stored, transform off", {.width = 19, .height = 21, .rgb = true}, 0},
        {"a wide picture", {.width = 700, .height = 9, .hSample = 2, .vSample = 2}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fz_image* image = Image(Jpeg(c.jpeg), {c.jpeg.width, c.jpeg.height, c.jpeg.components, c.colorTransform});
        ASSERT_TRUE(image);
        EXPECT_TRUE(IsPlainJpegImage(ctx_, image));
        fz_pixmap* ours = DecodePlainJpeg(ctx_, image);
        ASSERT_TRUE(ours);
        EXPECT_TRUE(SameAsMuPdf(image, ours));
        // Blue first: the same values with each pixel's first and third bytes exchanged (gray as it is).
        fz_pixmap* blueFirst = DecodePlainJpeg(ctx_, image, /*blueFirst=*/true);
        ASSERT_TRUE(blueFirst);
        if (blueFirst->n == 3)
            for (int y = 0; y < blueFirst->h; ++y)
                for (int x = 0; x < blueFirst->w; ++x) {
                    unsigned char* p = blueFirst->samples + ptrdiff_t(y) * blueFirst->stride + 3 * x;
                    std::swap(p[0], p[2]);
                }
        EXPECT_TRUE(SameAsMuPdf(image, blueFirst));
    }
}

// Leading line ends and blanks, which MuPDF's filter passes over, are passed over here too.
TEST_F(PlainJpegTest, BlanksAheadOfTheDataAreSkipped)
{
    JpegForm form{.hSample = 2, .vSample = 2};
    fz_image* image = Image("\r\n \n" + Jpeg(form), {form.width, form.height, 3});
    fz_pixmap* ours = DecodePlainJpeg(ctx_, image);
    ASSERT_TRUE(ours);
    EXPECT_TRUE(SameAsMuPdf(image, ours));
}

// Everything else goes to MuPDF's path: nothing is decoded here.
TEST_F(PlainJpegTest, LeavesEveryOtherImageToMuPdf)
{
    const JpegForm plain{.hSample = 2, .vSample = 2};
    struct Case {
        const char* what;
        JpegForm jpeg;
        ImageForm image;
        bool seenInTheData;  // only the data shows it: the image passes the check before it is read
    };
    const Case cases[] = {
        {"progressive", {.progressive = true}, {40, 30, 3}, true},
        {"arithmetic coding", {.arithmetic = true}, {40, 30, 3}, true},
        {"an Adobe marker", {.adobe = true}, {40, 30, 3}, true},
        {"CMYK", {.components = 4}, {40, 30, 4}, false},
        {"a decode array", plain, {40, 30, 3, -1, /*decode=*/true}, false},
        {"a colour key", plain, {40, 30, 3, -1, false, /*colorKey=*/true}, false},
        {"a colour transform MuPDF takes as on", plain, {40, 30, 3, 2}, false},
        {"a wider dictionary", plain, {41, 30, 3}, true},
        {"a shorter dictionary", plain, {40, 29, 3}, true},
        {"gray in the dictionary, three components in the data", plain, {40, 30, 1}, true},
        {"RGB in the dictionary, gray data", {.components = 1}, {40, 30, 3}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fz_image* image = Image(Jpeg(c.jpeg), c.image);
        ASSERT_TRUE(image);
        EXPECT_EQ(IsPlainJpegImage(ctx_, image), c.seenInTheData);
        EXPECT_EQ(DecodePlainJpeg(ctx_, image), nullptr);
    }
}

// Damaged data either fails here (MuPDF's path then reports or mends it as before) or, where libjpeg finds
// nothing wrong, gives exactly MuPDF's pixels; never a crash or a read outside the data.
TEST_F(PlainJpegTest, DamagedDataFallsBackOrGivesMuPdfsPixels)
{
    const JpegForm form{.width = 64, .height = 48, .hSample = 2, .vSample = 2, .restartRows = 1};
    const std::string good = Jpeg(form);
    // Where the entropy-coded data starts: after the start-of-scan marker and its header.
    const size_t scan = good.find("\xFF\xDA");
    ASSERT_NE(scan, std::string::npos);
    const size_t data = scan + 2 + ((unsigned char)good[scan + 2] << 8 | (unsigned char)good[scan + 3]);
    ASSERT_LT(data + 40, good.size());

    struct Case {
        const char* what;
        std::string bytes;
        bool mustFail;
    };
    std::string flipped = good;
    for (size_t i = data + 10; i < data + 40; i += 3) flipped[i] = char(flipped[i] ^ 0x5A);
    std::string restartLost = good;
    const size_t rst = good.find("\xFF\xD0", data);
    ASSERT_NE(rst, std::string::npos);
    restartLost[rst + 1] = char(0xD5);
    std::string huge = good;  // the frame header's size: 60000 x 60000
    const size_t sof = good.find("\xFF\xC0");
    ASSERT_NE(sof, std::string::npos);
    huge[sof + 5] = huge[sof + 7] = char(0xEA);
    huge[sof + 6] = huge[sof + 8] = char(0x60);
    const Case cases[] = {
        {"cut in the middle of the data", good.substr(0, good.size() / 2), true},
        {"cut inside the headers", good.substr(0, data - 20), true},
        {"no end marker", good.substr(0, good.size() - 2), true},
        {"not a JPEG", std::string(200, 'x'), true},
        {"empty", "", true},
        {"a restart marker out of order", restartLost, true},
        {"a frame larger than the dictionary", huge, true},
        {"bytes changed in the data", flipped, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fz_image* image = Image(c.bytes, {form.width, form.height, 3});
        ASSERT_TRUE(image);
        fz_pixmap* ours = DecodePlainJpeg(ctx_, image);
        if (c.mustFail) {
            EXPECT_EQ(ours, nullptr);
        }
        if (!ours) continue;
        EXPECT_TRUE(SameAsMuPdf(image, ours));
    }
}

// The reduction a drawing asks, against the width of the pixmap MuPDF itself gives for it (200 columns halved
// l times, rounded up).
TEST_F(PlainJpegTest, ReductionIsTheOneMuPdfAsks)
{
    const JpegForm form{.width = 200, .height = 160, .hSample = 2, .vSample = 2};
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        fz_matrix ctm;
        int reduction;  // worked out from the rule: halved while both halves exceed the drawn sides by 2
        int columns;
    };
    const Case cases[] = {
        {{200, 0, 0, 160, 0, 0}, 0, 200},  {{400, 0, 0, 320, 0, 0}, 0, 200},
        {{99, 0, 0, 78, 0, 0}, 0, 200},     // 100 < 99 + 2
        {{98, 0, 0, 78, 0, 0}, 1, 100},     // 100 >= 98 + 2 and 80 >= 78 + 2, then 50 < 100
        {{98, 0, 0, 79, 0, 0}, 0, 200},     // 80 < 79 + 2
        {{10, 0, 0, 8, 0, 0}, 4, 13},       // 12 >= 12 and 10 >= 10, then 6 < 12
        {{1, 0, 0, 1, 0, 0}, 5, 7},         // 3 >= 3 and 5 >= 3, then 2 < 3 on the height
        {{-98, 0, 0, -78, 5, 5}, 1, 100},   // flipped: the lengths count
        {{0, 98, -78, 0, 0, 0}, 1, 100},    // turned a quarter
        {{60, 80, -48, 64, 0, 0}, 0, 200},  // turned, sides 100 and 80
        {{0, 0, 0, 0, 0, 0}, 0, 200},       // nothing drawn: no reduction
        {{nan, 0, 0, 10, 0, 0}, 0, 200},   {{3e9f, 0, 0, 10, 0, 0}, 0, 200},
    };
    const std::string data = Jpeg(form);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.ctm.a << " " << c.ctm.b << " " << c.ctm.c << " " << c.ctm.d);
        // An image of its own each time: MuPDF hands a drawing a kept decoding of the same image at a larger size.
        fz_image* image = Image(data, {form.width, form.height, 3});
        ASSERT_TRUE(image);
        EXPECT_EQ(ReductionOf(image, c.ctm), c.reduction);
        fz_matrix m = c.ctm;
        fz_pixmap* volatile pix = nullptr;  // set inside fz_try
        fz_try(ctx_) { pix = fz_get_pixmap_from_image(ctx_, image, nullptr, &m, nullptr, nullptr); }
        fz_catch(ctx_) { pix = nullptr; }
        ASSERT_TRUE(pix);
        EXPECT_EQ(pix->w, c.columns);
        fz_drop_pixmap(ctx_, pix);
    }
}

}  // namespace
}  // namespace qvtest
