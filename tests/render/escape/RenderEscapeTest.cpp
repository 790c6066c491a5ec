// The render escapes on a live device context of the sample printer: the standard escapes, the private gate
// and its functions, the job-owner and security-marking stores, the page-information and header/footer
// escapes, and direct JPEG and PNG images written into a job and read back with the print-file reader.
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "framework/model/IDeviceModelMgr.h"
#include "host/rkq/Dump.h"
#include "host/rkq/Image.h"
#include "host/rkq/Stream.h"
#include "qvplatform/Engine.h"
#include "qvplatform/Platform.h"
#include "qvplatform/PrintDevice.h"
#include "qvplatform/Spooler.h"
#include "render/escape/DirectPng.h"
#include "render/escape/RenderEscape.h"
#include "render/items/DdmItems.h"
#include "render/job/DocumentFlow.h"
#include "render/job/JobState.h"
#include "render/pdev/OemPDEV.h"
#include "render/pdev/RenderPdev.h"
#include "render/stream/PdlOutputStream.h"
#include "render/trace/CallTrace.h"
#include "render/trace/TraceSettings.h"
#include "support/OperatorDump.h"
#include "support/SamplePrinter.h"
#include "windows.h"

namespace {

using namespace Qvrend;

// The stamp and booklet options of the stamp jobs: stamp A with a header/footer; a booklet of 2-up cells.
bool g_stampJob = false;
bool g_bookletJob = false;

// The job options and first-page set-up the escape jobs use: a portrait page of 200 x 300 mm at 254 dpi.

int EscJobOptions(RenderPdev* pdev, uint32_t)
{
    if (g_stampJob) pdev->stampKindA = pdev->headerFooterOn = 1;
    if (g_bookletJob) pdev->bookletOn = 1;
    pdev->colorMode = 1;
    pdev->jobDuplex = 1;
    pdev->jobNupCount = 1;
    pdev->copies = 1;
    pdev->printModeA = pdev->printModeB = 0xFFFFFFFF;
    return 0;
}
int EscJobSetup(RenderPdev* pdev)
{
    PageLayout& l = pdev->job.layout;
    l = {};
    l.paper = {0, 2000, 3000, 1800, 2600, 100, 200, {0, 0}, 100, 100, 200, 200, 0, 0};
    l.outputPaper = l.paper;
    l.resolutionX = l.resolutionY = 254;
    l.paperCode = 2;
    l.inputBin = 1;
    l.paperSize[0] = 200;
    l.paperSize[1] = 300;
    l.orientationCode = 1;
    l.zoomPercent = 100;
    l.scaleX = l.scaleY = 10000;
    l.nupCount = 1;
    l.nupColumns = l.nupRows = 1;
    if (g_bookletJob) {
        l.nupCount = 2;
        l.nupRows = 2;
        l.cellsTurnedByCount = l.cellsRotated = 1;
        l.bookletNup = 1;
        l.bookletBinding = 1;
    }
    return 0;
}
const JobSetupServices kEscServices{&EscJobOptions, &EscJobSetup};

std::vector<uint8_t> U32Bytes(uint32_t v)
{
    return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}
uint32_t U32Of(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); }
void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v) { std::memcpy(&b[at], &v, 2); }

// A direct image record: record header (40 bytes), image header at 40 (32 bytes), BITMAPINFOHEADER at 72 (40
// bytes), the chunk's data at 112.
struct DirectRecord {
    uint32_t total = 0, offset = 0;
    uint16_t transfer = 0, rotation = 0;
    uint32_t compression = 4;
    uint16_t bitCount = 24;
    uint16_t width = 16, height = 8;
    uint32_t rop = 0x00CC0020;
    uint32_t headerOffset = 40;
    uint32_t recordSize = 0;  // 0: as built
    std::vector<uint8_t> data;

    std::vector<uint8_t> Build() const
    {
        std::vector<uint8_t> b(112 + data.size(), 0);
        Put32(b, 0, recordSize ? recordSize : static_cast<uint32_t>(b.size()));
        Put32(b, 8, headerOffset);
        Put32(b, 12, total);
        Put32(b, 16, offset);
        Put32(b, 20, static_cast<uint32_t>(data.size()));
        Put16(b, 24, transfer);
        Put16(b, 26, rotation);
        // Image header: destination 10, 20, 32 x 16; source 0, 0; image w x h; data at 112, info at 72.
        Put16(b, 44, 10);
        Put16(b, 46, 20);
        Put16(b, 48, 32);
        Put16(b, 50, 16);
        Put16(b, 56, width);
        Put16(b, 58, height);
        Put32(b, 60, 112);
        Put32(b, 64, 72);
        Put32(b, 68, rop);
        Put32(b, 72, 40);
        Put32(b, 76, width);
        Put32(b, 80, height);
        Put16(b, 84, 1);
        Put16(b, 86, bitCount);
        Put32(b, 88, compression);
        if (!data.empty()) std::memcpy(&b[112], data.data(), data.size());
        return b;
    }
};

// A PNG file made with libpng: `pixels` are RGB triples, or indices into `colormap` (RGB triples) when it is
// given.
std::vector<uint8_t> EncodePng(uint32_t width, uint32_t height, const std::vector<uint8_t>& pixels,
                               const std::vector<uint8_t>& colormap = {})
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = colormap.empty() ? PNG_FORMAT_RGB : PNG_FORMAT_RGB_COLORMAP;
    image.colormap_entries = static_cast<png_uint_32>(colormap.size() / 3);
    png_alloc_size_t size = 0;
    const void* map = colormap.empty() ? nullptr : colormap.data();
    EXPECT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, map)) << image.message;
    std::vector<uint8_t> file(size);
    EXPECT_TRUE(png_image_write_to_memory(&image, file.data(), &size, 0, pixels.data(), 0, map)) << image.message;
    file.resize(size);
    return file;
}

// The PNG with its header's width and height replaced, the header's CRC made anew.
std::vector<uint8_t> WithDimensions(std::vector<uint8_t> png, uint32_t width, uint32_t height)
{
    // Signature (8), length (4), "IHDR" (4), width, height … at 16; the CRC covers type and 13 data bytes.
    for (int i = 0; i < 4; ++i) {
        png[16 + i] = static_cast<uint8_t>(width >> (24 - 8 * i));
        png[20 + i] = static_cast<uint8_t>(height >> (24 - 8 * i));
    }
    const uint32_t crc = static_cast<uint32_t>(crc32(crc32(0, nullptr, 0), &png[12], 17));
    for (int i = 0; i < 4; ++i) png[29 + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
    return png;
}

class RenderEscapes : public qvtest::SamplePrinterTest {
protected:
    void SetUp() override
    {
        SamplePrinterTest::SetUp();
        g_stampJob = g_bookletJob = false;
        qvp::SetSetting("screen.systemfonts", "0");
        qvp::SetSetting("clock.fixed", "2026-03-01T10:20:30Z");
        qvp::SetSetting("os.version", "10.0.19045");
        OpenDevice();
    }

    // ownSetup: the plug-in's own job options and first-page set-up; else the fixture's.
    void OpenDevice(bool ownSetup = false)
    {
        device_.reset();
        qvp::PrintDeviceOptions options;
        options.printer = u"QV Sample";
        options.spool = true;
        options.outputFile = u"C:\\job.out";
        std::string error;
        device_ = qvp::PrintDevice::Open(options, &error);
        ASSERT_NE(device_, nullptr) << error;
        pdev_ = static_cast<COemPDEVUni*>(device_->DevObj()->pdevOEM)->GetRenderPdev();
        ASSERT_NE(pdev_, nullptr);
        if (!ownSetup) pdev_->job.setup = &kEscServices;
    }

    int32_t Esc(uint32_t escape, const std::vector<uint8_t>& in, uint32_t outSize = 0,
                std::vector<uint8_t>* out = nullptr)
    {
        std::vector<uint8_t> buffer(outSize, 0);
        const int32_t result = RenderEscape(device_->Surface(), escape, static_cast<ULONG>(in.size()),
                                            in.empty() ? nullptr : in.data(), outSize,
                                            outSize ? buffer.data() : nullptr);
        if (out) *out = buffer;
        return result;
    }
    // Opens the private gate with every private function allowed at the given capability version.
    void OpenGate(uint32_t version = 0x01010701)
    {
        pdev_->escapeOverrides.capabilityVersion = version;
        ASSERT_EQ(Esc(kPescPrivateGate, {8, 0, 0, 0, 1, 0, 0, 0}), 1);
    }
    std::string Output() { return qvtest::ReadWholeFile(u"C:\\job.out"); }
    // Fills a rectangle of device pixels in a solid colour through the plug-in's path hook.
    bool FillRect(LONG l, LONG t, LONG r, LONG b, ULONG rgb)
    {
        auto path = qvp::gdi::MakePath();
        const POINTFIX corners[4] = {{l * 16, t * 16}, {r * 16, t * 16}, {r * 16, b * 16}, {l * 16, b * 16}};
        PATHOBJ_bMoveTo(path.get(), corners[0]);
        PATHOBJ_bPolyLineTo(path.get(), const_cast<POINTFIX*>(corners + 1), 3);
        PATHOBJ_bCloseFigure(path.get());
        auto brush = qvp::gdi::MakeSolidBrush(rgb, 0);
        using FillFn = BOOL (*)(SURFOBJ*, PATHOBJ*, CLIPOBJ*, BRUSHOBJ*, POINTL*, MIX, FLONG);
        const auto fill = reinterpret_cast<FillFn>(reinterpret_cast<void (*)()>(device_->Hook(INDEX_DrvFillPath)));
        return fill(device_->Surface(), path.get(), nullptr, brush.get(), nullptr, R2_COPYPEN << 8 | R2_COPYPEN,
                    FP_WINDINGMODE) == TRUE;
    }
    // Bytes the job's stream holds back, unwritten: a call that adds none wrote nothing.
    uint32_t Waiting() const { return pdev_->dataStream ? pdev_->dataStream->fillCount : 0; }
    std::string Dump(const std::string& bytes) { return qvtest::DumpFile(bytes); }

    // The images of the job's output with their decoded pixels and palettes (blue, green, red triples).
    struct WrittenImage {
        qvrkq::ImageHeader header;
        qvrkq::ImagePixels pixels;
        std::vector<uint8_t> palette;
    };
    std::vector<WrittenImage> Images(const std::string& bytes)
    {
        struct Collector : qvrkq::StreamHandler {
            const uint8_t* base = nullptr;
            std::vector<WrittenImage> images;
            void HeaderLine(std::string_view) override {}
            void IdLine(std::string_view) override {}
            void TrailerLine(std::string_view) override {}
            void Op(const qvrkq::Operator& op) override
            {
                if (!op.image || op.image->sourceFlag != 2) return;
                WrittenImage image{*op.image, qvrkq::DecodeImagePixels(*op.image, base), {}};
                if (op.image->paletteEntries)
                    image.palette.assign(base + op.image->paletteAt,
                                         base + op.image->paletteAt + size_t{op.image->paletteEntries} * 3);
                images.push_back(std::move(image));
            }
        } collector;
        collector.base = reinterpret_cast<const uint8_t*>(bytes.data());
        try {
            qvrkq::DecodeStream(collector.base, bytes.size(), collector);
        } catch (const std::exception& e) {
            ADD_FAILURE() << "the job does not decode: " << e.what();
        }
        return collector.images;
    }
    // Sends a PNG as direct image chunks of `chunk` bytes: the last call's result (the transfer id, or the
    // first refusal).
    int32_t SendPng(const std::vector<uint8_t>& png, uint16_t width, uint16_t height, size_t chunk,
                    uint16_t bitCount = 24)
    {
        uint16_t id = 0;
        int32_t result = 0;
        for (size_t offset = 0; offset < png.size(); offset += chunk) {
            DirectRecord record;
            record.compression = 5;
            record.bitCount = bitCount;
            record.width = width;
            record.height = height;
            record.total = static_cast<uint32_t>(png.size());
            record.offset = static_cast<uint32_t>(offset);
            record.transfer = id;
            record.data.assign(png.begin() + offset, png.begin() + std::min(png.size(), offset + chunk));
            result = Esc(kPescDirectBlt, record.Build());
            if (result <= 0) return result;
            id = static_cast<uint16_t>(result);
        }
        return result;
    }

    std::unique_ptr<qvp::PrintDevice> device_;
    RenderPdev* pdev_ = nullptr;
};

TEST_F(RenderEscapes, StandardEscapesTakeTheLow16BitsAndCheckTheirOutput)
{
    std::vector<uint8_t> out;
    EXPECT_EQ(Esc(0x10014, {}, 4, &out), 1);
    EXPECT_EQ(std::string(out.begin(), out.end()), std::string("RKQ\0", 4));
    EXPECT_EQ(Esc(kEscGetTechnology, {}, 3, &out), 0);
    EXPECT_EQ(out, std::vector<uint8_t>(3, 0));
    EXPECT_EQ(Esc(kEscPassThrough, {1, 2, 3}), 0);
    EXPECT_EQ(Esc(0x7777, {}), 0);
    // A copy count of 0 becomes 1, whatever the maximum.
    pdev_->copyCount = 0;
    EXPECT_EQ(Esc(kEscSetCopyCount, U32Bytes(0), 4, &out), 1);
    EXPECT_EQ(U32Of(out.data()), 1u);
    EXPECT_EQ(pdev_->copyCount, 1);
    EXPECT_EQ(Esc(kEscSetCopyCount, {}), -1);
    EXPECT_EQ(RenderEscape(nullptr, kEscGetTechnology, 0, nullptr, 0, nullptr), -1);
}

TEST_F(RenderEscapes, QueryAnswersFollowTheGate)
{
    auto query = [this](uint16_t number) {
        return Esc(kEscQueryEscSupport, {uint8_t(number), uint8_t(number >> 8)});
    };
    EXPECT_EQ(query(kEscGetTechnology), 0x1071);
    EXPECT_EQ(query(kPescLayout), 0);
    EXPECT_EQ(query(kPescPrivateGate), 1);
    EXPECT_EQ(query(kRkqGetPageInfo), 1);
    EXPECT_EQ(query(kRkqGetJobId), 1);
    EXPECT_EQ(query(0x1075), 0);
    OpenGate();
    EXPECT_EQ(query(kPescLayout), 1);
    EXPECT_EQ(query(kPescDirectBlt), 1);
    EXPECT_EQ(Esc(kEscQueryEscSupport, {}), -1);
}

TEST_F(RenderEscapes, GateCapabilityQueryAnswersTheRowOfTheVersion)
{
    OpenGate(0x01010650);
    std::vector<uint8_t> out;
    const std::vector<uint8_t> query{8, 0, 0, 0, 3, 0, 0x02, 0x11};
    EXPECT_EQ(Esc(kPescPrivateGate, query, 18, &out), 1);
    // Escape 0x1072, flags 0x10 (the row of version 0x01010601), values 0 and 0.
    EXPECT_EQ(out[4] | out[5] << 8, 0x1072);
    EXPECT_EQ(U32Of(&out[6]), 0x10u);
    EXPECT_EQ(U32Of(&out[10]), 0u);
    // The output must hold the 18 bytes of the answer.
    EXPECT_EQ(Esc(kPescPrivateGate, query, 17, &out), -4);
    EXPECT_EQ(Esc(kPescPrivateGate, query, 0), -1);
    EXPECT_EQ(Esc(kPescPrivateGate, {7, 0, 0, 0, 1, 0, 0, 0}), -4);
    EXPECT_EQ(Esc(kPescPrivateGate, {8, 0, 0, 0, 9, 0, 0, 0}), -2);
    // An unknown function is refused.
    EXPECT_EQ(Esc(kPescPrivateGate, {8, 0, 0, 0, 3, 0, 0x99, 0x11}, 18, &out), -3);
    EXPECT_EQ(Esc(kPescPrivateGate, {8, 0, 0, 0, 0x85, 0x65, 0, 0}, 4, &out), 1);
    EXPECT_EQ(U32Of(out.data()), 0x51565045u);
    // Without private functions (the version of item 1332 = 0) every function but the gate answers 0.
    pdev_->escapeOverrides.capabilityVersion = kNoPrivateFunctionsVersion;
    EXPECT_EQ(Esc(kPescLayout, {8, 0, 0, 0, 0x04, 0x13, 9, 0}), 0);
    EXPECT_EQ(Esc(kPescSetPageColorMode, {0x01, 0x12}), 0);
    EXPECT_EQ(Esc(kPescPrivateGate, {8, 0, 0, 0, 2, 0, 0, 0}), 1);
}

TEST_F(RenderEscapes, LayoutOverridesReachTheSettingsAtTheFirstPage)
{
    OpenGate();
    EXPECT_EQ(Esc(kPescLayout, {8, 0, 0, 0, 0x04, 0x13, 3, 0}), -5);
    EXPECT_EQ(Esc(kPescLayout, {8, 0, 0, 0, 0x04, 0x13, 9, 0}), 1);
    const EscapeOverrideBlock& block = pdev_->escapeOverrides;
    EXPECT_EQ(block.nupOverride, 9);
    EXPECT_EQ(block.imageOrderOverride, 3);
    EXPECT_EQ(block.nupOrientationOverride, 1);
    EXPECT_EQ(block.nupOptionOverride, 0);
    EXPECT_EQ(block.layoutKindOverride, -1);
    EXPECT_EQ(Esc(kPescLayout, {9, 0, 0, 0, 0x04, 0x13, 9, 0}), -4);
    EXPECT_EQ(Esc(kPescLayout, {8, 0, 0, 0, 0x99, 0x13, 0, 0}), -3);
    EXPECT_EQ(Esc(kPescLayout, {8, 0, 0, 0, 0x02, 0x13, 0x15, 0x13}), -5);
    EXPECT_EQ(Esc(kPescLayout, {8, 0, 0, 0, 0x01, 0x13, 0, 0}), -4);
    ASSERT_EQ(ApplyEscapeLayoutOverrides(pdev_), 0);
    EXPECT_EQ(block.overridesApplied, 1u);
    EXPECT_EQ(ApplyEscapeLayoutOverrides(nullptr), -1);
    // Value 0 clears every N-up override.
    EXPECT_EQ(Esc(kPescLayout, {8, 0, 0, 0, 0x04, 0x13, 0, 0}), 1);
    EXPECT_EQ(block.nupOverride, -1);
    EXPECT_EQ(block.imageOrderOverride, -1);
    EXPECT_EQ(block.nupOptionOverride, -1);
}

TEST_F(RenderEscapes, TheFirstPageOfAJobAppliesTheOverrides)
{
    OpenDevice(/*ownSetup=*/true);
    OpenGate();
    ASSERT_EQ(Esc(kPescLayout, {8, 0, 0, 0, 0x04, 0x13, 4, 0}), 1);
    EXPECT_EQ(pdev_->escapeOverrides.overridesApplied, 0u);
    std::string error;
    ASSERT_TRUE(device_->StartDoc(u"Overrides", &error)) << error;
    ASSERT_TRUE(device_->StartPage(&error)) << error;
    ASSERT_TRUE(device_->SendPage(&error)) << error;
    EXPECT_EQ(pdev_->escapeOverrides.overridesApplied, 1u);
    ASSERT_TRUE(device_->EndDoc(false, &error)) << error;
}

TEST_F(RenderEscapes, PageColourModeCannotChangeInsideADocument)
{
    pdev_->escapeOverrides.colorDevice = 1;
    pdev_->preconfiguredColor = 0;
    OpenGate();
    pdev_->colorMode = 2;
    EXPECT_EQ(Esc(kPescSetPageColorMode, {0x03, 0x12}), -6);
    EXPECT_EQ(Esc(kPescSetPageColorMode, {0x01, 0x12}), 1);
    EXPECT_EQ(pdev_->escapeOverrides.pageColorMode, 6);
    EXPECT_EQ(Esc(kPescSetPageColorMode, {0x04, 0x12}), 1);
    EXPECT_EQ(pdev_->escapeOverrides.pageColorMode, 2);
    EXPECT_EQ(Esc(kPescSetPageColorMode, {0x06, 0x12}), -3);
    std::string error;
    ASSERT_TRUE(device_->StartDoc(u"Colour", &error)) << error;
    EXPECT_EQ(Esc(kPescSetPageColorMode, {0x01, 0x12}), -6);
    EXPECT_EQ(Esc(kPescSetPageColorMode, {0x02, 0x12}), -6);
    ASSERT_TRUE(device_->EndDoc(true, &error)) << error;
}

TEST_F(RenderEscapes, JobOwnerBlockIsHandedOutWholeAndCheckedWhenSet)
{
    std::vector<uint8_t> block(kJobOwnerInfoSize, 0);
    block[0] = 0x41;
    std::memcpy(&block[2], "owner", 5);
    block[849] = 0x5A;  // a byte of the block no escape writes: carried unchanged
    EXPECT_EQ(Esc(kRkqSetJobOwnerInfo, block), 1);
    std::vector<uint8_t> out;
    EXPECT_EQ(Esc(kRkqGetJobOwnerInfo, {0, 0}, 4, &out), 1);
    EXPECT_EQ(U32Of(out.data()), 850u);
    EXPECT_EQ(Esc(kRkqGetJobOwnerInfo, {1, 0}, 849, &out), -1);
    EXPECT_EQ(Esc(kRkqGetJobOwnerInfo, {1, 0}, 850, &out), 1);
    EXPECT_EQ(out, block);
    // An unterminated text, a wrong size and the lock refuse the block and keep the old one.
    std::vector<uint8_t> bad = block;
    std::memset(&bad[2], 'x', 65);
    EXPECT_EQ(Esc(kRkqSetJobOwnerInfo, bad), -1);
    EXPECT_EQ(Esc(kRkqSetJobOwnerInfo, std::vector<uint8_t>(849, 0)), -1);
    pdev_->escapeState.jobOptionLocks = kJobOwnerLockBit;
    EXPECT_EQ(Esc(kRkqSetJobOwnerInfo, std::vector<uint8_t>(850, 0)), -1);
    EXPECT_EQ(std::memcmp(pdev_->jobOwnerInfo, block.data(), 850), 0);
}

TEST_F(RenderEscapes, JobOwnerTextsAreCutButPasswordsAreRefused)
{
    // The sample's feature set is not the PostScript one: the gate refuses the job-owner functions.
    OpenGate();
    auto text = [](const std::string& s) { return std::vector<uint8_t>(s.c_str(), s.c_str() + s.size() + 1); };
    EXPECT_EQ(IsPostScriptFeatureSet(pdev_), 0);
    EXPECT_EQ(Esc(kPescJobOwner, text("someone")), 0);
    EXPECT_EQ(pdev_->jobOwnerInfo[0], 0);
    // The functions behind them.
    auto Esc = [this](uint32_t escape, const std::vector<uint8_t>& in) {
        return SetJobOwnerField(pdev_, escape, static_cast<uint32_t>(in.size()), in.data());
    };
    EXPECT_EQ(Esc(kPescJobOwnerPassword, text("1234567890123")), -5);
    EXPECT_EQ(pdev_->jobOwnerInfo[0] & 0x2, 0);
    EXPECT_EQ(Esc(kPescJobOwnerPassword, text("123456789012")), 1);
    EXPECT_EQ(pdev_->jobOwnerInfo[0] & 0x2, 0x2);
    // The password is held encoded only.
    EXPECT_EQ(std::memcmp(pdev_->jobOwnerInfo + kOwnerPasswordOffset, "123456789012", 12) == 0, false);
    EXPECT_EQ(Esc(kPescJobOwner, text("")), -1);
    EXPECT_EQ(Esc(kPescJobOwner, {'a', 'b'}), -1);  // not terminated within the input
    const std::string longName(100, 'n');
    EXPECT_EQ(Esc(kPescJobOwner, text(longName)), 1);
    const auto* owner = reinterpret_cast<const char*>(pdev_->jobOwnerInfo + kOwnerFieldOffset);
    EXPECT_LE(std::strlen(owner), 64u);
    EXPECT_EQ(std::string(owner).find_first_not_of('n'), std::string::npos);
}

// Passwords, the job-owner block and the security-marking data never reach the call trace or the debug log.
TEST_F(RenderEscapes, SecretsStayOutOfTheTraceAndTheDebugLog)
{
    const std::string cfg = qvp::MapPath(std::u16string(qvp::DriverFolder()) + u"\\qvsample.cfg");
    std::string text;
    {
        std::ifstream in(cfg);
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const size_t at = text.find("[LOG]\nLog=0\n");
    ASSERT_NE(at, std::string::npos);
    text.replace(at, 12, "[LOG]\nLog=0x3\n");
    std::ofstream(cfg, std::ios::trunc) << text;
    ResetTraceSettings();
    ResetCallTrace();
    OpenDevice();
    ASSERT_EQ(LoadTraceSettings(pdev_->printerHandle), 1);
    OpenGate();
    const std::string password = "Zq7Secret42";
    const std::vector<uint8_t> passwordText(password.c_str(), password.c_str() + password.size() + 1);
    // Through the escape (which traces its name) and through the function behind it (which stores it).
    Esc(kPescJobOwnerPassword, passwordText);
    EXPECT_EQ(SetJobOwnerField(pdev_, kPescJobOwnerPassword, static_cast<uint32_t>(passwordText.size()),
                               passwordText.data()),
              1);
    EXPECT_EQ(SetJobOwnerField(pdev_, kPescBillingIdPassword, static_cast<uint32_t>(passwordText.size()),
                               passwordText.data()),
              1);
    const std::string marking = "MARKDATA-77Q";
    std::vector<uint8_t> swb = U32Bytes(static_cast<uint32_t>(marking.size()));
    swb.insert(swb.end(), marking.begin(), marking.end());
    EXPECT_EQ(Esc(kPescSwbInteraction, swb), 1);
    std::vector<uint8_t> block(pdev_->jobOwnerInfo, pdev_->jobOwnerInfo + kJobOwnerInfoSize);
    EXPECT_EQ(Esc(kRkqSetJobOwnerInfo, block), 1);
    std::vector<uint8_t> fetched;
    EXPECT_EQ(Esc(kRkqGetJobOwnerInfo, {1, 0}, 850, &fetched), 1);
    EXPECT_EQ(Esc(kRkqGetSwbData, {1, 0}, static_cast<uint32_t>(marking.size()), &fetched), 1);
    device_.reset();
    ResetCallTrace();
    auto read = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    const std::string trace = read(root_.Path() + "/drive_c/DEBUG_LOG/WIN2000/DDI_UM_TRACE_LOG.txt");
    const std::string log = read(root_.Path() + "/drive_c/DEBUG_LOG/DEBUG_LOG.txt");
    // The trace is written (in UTF-16 or 8-bit text): the escape's name is in it.
    auto has = [](const std::string& text, const std::string& what) {
        std::string wide;
        for (char c : what) wide += std::string{c, '\0'};
        return text.find(what) != std::string::npos || text.find(wide) != std::string::npos;
    };
    EXPECT_TRUE(has(trace, "PESC_SWB_INTERACTION")) << trace.size();
    const std::string encoded(reinterpret_cast<const char*>(pdev_ ? block.data() + kOwnerPasswordOffset : nullptr),
                              std::strlen(reinterpret_cast<const char*>(block.data() + kOwnerPasswordOffset)));
    for (const std::string& secret : {password, marking, encoded}) {
        if (secret.empty()) continue;
        EXPECT_FALSE(has(trace, secret)) << secret;
        EXPECT_FALSE(has(log, secret)) << secret;
    }
    ResetTraceSettings();
}

TEST_F(RenderEscapes, SecurityMarkingDataCountMustLieWithinTheInput)
{
    std::vector<uint8_t> in = U32Bytes(5);
    in.insert(in.end(), {1, 2, 3, 4, 5});
    EXPECT_EQ(Esc(kPescSwbInteraction, in), 1);
    std::vector<uint8_t> out;
    EXPECT_EQ(Esc(kRkqGetSwbData, {0, 0}, 4, &out), 1);
    EXPECT_EQ(U32Of(out.data()), 5u);
    EXPECT_EQ(Esc(kRkqGetSwbData, {1, 0}, 5, &out), 1);
    EXPECT_EQ(out, std::vector<uint8_t>({1, 2, 3, 4, 5}));
    EXPECT_EQ(Esc(kRkqGetSwbData, {1, 0}, 6, &out), -1);
    // A count beyond the bytes given, or above 0xFFFC, is refused and keeps the store.
    std::vector<uint8_t> shortInput = U32Bytes(6);
    shortInput.insert(shortInput.end(), {9, 9, 9, 9, 9});
    EXPECT_EQ(Esc(kPescSwbInteraction, shortInput), -4);
    EXPECT_EQ(Esc(kPescSwbInteraction, U32Bytes(0xFFFD)), -4);
    EXPECT_EQ(pdev_->escapeState.swbDataSize, 5u);
    // 1 to 3 bytes empty the store.
    std::vector<uint8_t> tiny = U32Bytes(2);
    tiny.insert(tiny.end(), {7, 7});
    EXPECT_EQ(Esc(kPescSwbInteraction, tiny), -1);
    EXPECT_EQ(Esc(kRkqGetSwbData, {0, 0}, 4, &out), 1);
    EXPECT_EQ(U32Of(out.data()), 0u);
}

// Sizes of the escapes that take or give fixed blocks: a wrong size is refused and nothing is written.
TEST_F(RenderEscapes, WrongSizesAreRefused)
{
    struct Case {
        uint32_t escape;
        size_t inSize;
        uint32_t outSize;
        int32_t expected;
    };
    const Case cases[] = {
        {kRkqGetHeaderFooterPageNum, 0, 3, -1}, {kRkqGetJobId, 0, 3, -1},       {kRkqGetJobId, 0, 0, -1},
        {kRkqGetPescStatus, 0, 11, -1},         {kRkqGetPescStatus, 0, 13, -1}, {kRkqSetPescStatus, 11, 0, -1},
        {kRkqDisableFormFile, 3, 0, -1},        {kRkqGetSwbData, 3, 4, -1},     {kRkqGetJobOwnerInfo, 1, 4, -1},
        {kRkqSetJobOwnerInfo, 851, 0, -1},      {kRkqGetPageInfo, 0, 40, -1},   {kRkqGetHeaderFooter, 0, 767, -1},
        {kRkqSetHeaderFooter, 767, 0, -1},      {kPescPrivateGate, 7, 0, -1},   {kEscSetCopyCount, 3, 0, -1},
        {kPescSwbInteraction, 3, 0, -1},        {kRkqSetPaperOffset, 7, 0, 1},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> out;
        EXPECT_EQ(Esc(c.escape, std::vector<uint8_t>(c.inSize, 0), c.outSize, &out), c.expected)
            << std::hex << c.escape << " " << c.inSize << " " << c.outSize;
        if (c.escape != kRkqGetPageInfo && c.escape != kRkqGetHeaderFooter) {
            EXPECT_EQ(out, std::vector<uint8_t>(c.outSize, 0)) << std::hex << c.escape;
        }
    }
    std::vector<uint8_t> out;
    pdev_->job.spoolerJobId = 77;
    EXPECT_EQ(Esc(kRkqGetJobId, {}, 4, &out), 1);
    EXPECT_EQ(U32Of(out.data()), 77u);
    EXPECT_EQ(Esc(kRkqSetPescStatus, {1, 0, 0, 0, 1, 0, 0, 0, 5, 0, 9, 9}), 1);
    EXPECT_EQ(Esc(kRkqGetPescStatus, {}, 12, &out), 1);
    EXPECT_EQ(out, std::vector<uint8_t>({1, 0, 0, 0, 1, 0, 0, 0, 5, 0, 0, 0}));
}

TEST_F(RenderEscapes, PageInformationAndStampModeFollowTheSheet)
{
    // Before the first page: no sheet is open.
    EXPECT_EQ(Esc(kRkqGetSetStampMode, U32Bytes(1)), -1);
    std::vector<uint8_t> out;
    EXPECT_EQ(Esc(kRkqGetPageInfo, {}, 44, &out), 1);
    EXPECT_EQ(out, std::vector<uint8_t>(44, 0));
    // Four cells, three pages counted: the next page reaches a sheet boundary.
    pdev_->jobFlags = 0x1 | 0x2 | 0x4 | 0x8 | kJobPageDrawn;
    // At 288 dpi one dot is 64 units of 1/18432 inch: a paper of 2000 x 3000 dots, printable from 100, 200
    // to 1900, 2800; layout margins of 1 inch left, 1/2 inch top, none right and 2 inches bottom.
    PageLayout& layout = pdev_->job.layout;
    layout.nupCount = 4;
    layout.resolutionX = layout.resolutionY = 288;
    layout.landscape = 0;
    layout.paper.leftMargin = 254;
    layout.paper.topMargin = 127;
    layout.paper.rightMargin = 0;
    layout.paper.bottomMargin = 508;
    pdev_->inputPaper.width = 2000 * 64;
    pdev_->inputPaper.length = 3000 * 64;
    pdev_->inputPaper.left = 100 * 64;
    pdev_->inputPaper.top = 200 * 64;
    pdev_->inputPaper.right = 1900 * 64;
    pdev_->inputPaper.bottom = 2800 * 64;
    pdev_->logicalPageCount = 3;
    pdev_->sheetCount = 0;
    pdev_->stampKindA = 1;
    pdev_->stampKindB = 0;
    pdev_->headerFooterOn = 2;
    auto rects = [&out] {
        std::vector<uint32_t> values;
        for (size_t at = 12; at < 44; at += 4) values.push_back(U32Of(&out[at]));
        return values;
    };
    EXPECT_EQ(Esc(kRkqGetPageInfo, U32Bytes(0), 44, &out), 1);
    EXPECT_EQ(U32Of(&out[0]), 1u);
    EXPECT_EQ(U32Of(&out[8]), 2u);
    // With the header/footer on, the printable area moves inwards by the margins: 288, 144, 0 and 576 dots.
    EXPECT_EQ(rects(), std::vector<uint32_t>({388, 344, 1900, 2224, 0, 0, 2000, 3000}));
    // Landscape: the margins change axes (left takes the top margin, right the bottom one).
    layout.landscape = 1;
    EXPECT_EQ(Esc(kRkqGetPageInfo, U32Bytes(0), 44, &out), 1);
    EXPECT_EQ(rects(), std::vector<uint32_t>({244, 488, 1324, 2800, 0, 0, 2000, 3000}));
    // Without a header/footer the printable area is the paper's own.
    layout.landscape = 0;
    pdev_->headerFooterOn = 0;
    EXPECT_EQ(Esc(kRkqGetPageInfo, U32Bytes(0), 44, &out), 1);
    EXPECT_EQ(rects(), std::vector<uint32_t>({100, 200, 1900, 2800, 0, 0, 2000, 3000}));
    pdev_->headerFooterOn = 2;
    // Away from a boundary nothing is stamped.
    pdev_->logicalPageCount = 1;
    EXPECT_EQ(Esc(kRkqGetPageInfo, U32Bytes(0), 44, &out), 1);
    EXPECT_EQ(U32Of(&out[0]), 0u);
    pdev_->job.layout.nupCount = 0;
    EXPECT_EQ(Esc(kRkqGetPageInfo, {}, 44, &out), -1);
    // Stamp mode needs something to stamp.
    pdev_->stampKindA = pdev_->stampKindB = pdev_->headerFooterOn = 0;
    EXPECT_EQ(SetStampHeaderMode(pdev_, true, false), -1);
    EXPECT_EQ(IsStampOrHeaderMode(pdev_), 1);
    EXPECT_EQ(Esc(kRkqGetSetStampMode, U32Bytes(0), 4, &out), 1);
    EXPECT_EQ(U32Of(out.data()), 1u);
    EXPECT_EQ(IsStampOrHeaderMode(pdev_), 0);
    pdev_->jobFlags = 0;
}

// A header drawn on a booklet N-up cell is told the cell's virtual page as its paper: the output's printable area
// fitted into half the sheet, less the gutter and the creep margin.
TEST_F(RenderEscapes, HeaderOnABookletCellGetsTheCellsPaper)
{
    pdev_->jobFlags = 0x1 | 0x2 | 0x4 | 0x8 | kJobPageDrawn;
    pdev_->bookletOn = 1;
    PageLayout& layout = pdev_->job.layout;
    layout.resolutionX = layout.resolutionY = 254;  // one dot a tenth of a millimetre
    layout.nupCount = 4;
    layout.nupColumns = layout.nupRows = 2;
    layout.bookletNup = 1;
    // A printable area of 1000 x 4000: the cell's scale is min(1000 / 4000, 4000 / 2000) = 1/4.
    layout.outputPaper.printableWidth = 1000;
    layout.outputPaper.printableLength = 4000;
    // A paper record of 2000 x 3000 dots (in 1/18432 inch, rounded up).
    pdev_->inputPaper.width = 2000 * 18432 / 254 + 1;
    pdev_->inputPaper.length = 3000 * 18432 / 254 + 1;
    std::vector<uint8_t> out;
    auto paper = [&out] {
        std::vector<uint32_t> values;
        for (size_t at = 28; at < 44; at += 4) values.push_back(U32Of(&out[at]));
        return values;
    };
    // Outside header mode the paper is the record's, turned with the booklet's sheet.
    ASSERT_EQ(Esc(kRkqGetPageInfo, U32Bytes(0), 44, &out), 1);
    EXPECT_EQ(paper(), std::vector<uint32_t>({2000, 3000, 0, 0}));
    pdev_->escapeState.headerMode = 1;
    // Bottom: 2000 / (1/4) = 8000; right: (3000 / 2) / (1/4) = 6000.
    ASSERT_EQ(Esc(kRkqGetPageInfo, U32Bytes(0), 44, &out), 1);
    EXPECT_EQ(paper(), std::vector<uint32_t>({0, 0, 6000, 8000}));
    // A gutter of 50 takes 200 off the right edge; a creep margin of 25 another 100, only with creep on as well.
    layout.gutterOn = 1;
    layout.gutterWidth = 50;
    layout.creepMarginOn = 1;
    layout.creepMargin = 25;
    ASSERT_EQ(Esc(kRkqGetPageInfo, U32Bytes(0), 44, &out), 1);
    EXPECT_EQ(paper(), std::vector<uint32_t>({0, 0, 5800, 8000}));
    layout.creepOn = 1;
    ASSERT_EQ(Esc(kRkqGetPageInfo, U32Bytes(0), 44, &out), 1);
    EXPECT_EQ(paper(), std::vector<uint32_t>({0, 0, 5700, 8000}));
    // A cell without extent leaves the paper as it is.
    for (int16_t* extent : {&layout.outputPaper.printableWidth, &layout.outputPaper.printableLength}) {
        const int16_t kept = *extent;
        *extent = 0;
        ASSERT_EQ(Esc(kRkqGetPageInfo, U32Bytes(0), 44, &out), 1);
        EXPECT_EQ(paper(), std::vector<uint32_t>({0, 0, 2000, 3000}));
        *extent = kept;
    }
    // Without booklet N-up the header lies on the sheet.
    layout.bookletNup = 0;
    ASSERT_EQ(Esc(kRkqGetPageInfo, U32Bytes(0), 44, &out), 1);
    EXPECT_EQ(paper(), std::vector<uint32_t>({2000, 3000, 0, 0}));
    pdev_->escapeState.headerMode = 0;
    pdev_->jobFlags = 0;
}

// Offsets the output paper's fields cannot hold, and a paper or cell without extent, are refused before the
// stamp's placement writes anything.
TEST_F(RenderEscapes, PaperOffsetsOutsideTheLayoutAreRefusedWithNothingWritten)
{
    g_stampJob = true;
    std::string error;
    ASSERT_TRUE(device_->StartDoc(u"Offsets", &error)) << error;
    ASSERT_TRUE(device_->StartPage(&error)) << error;
    ASSERT_TRUE(FillRect(10, 10, 50, 50, 0x000000));
    ASSERT_EQ(Esc(kRkqGetSetStampMode, U32Bytes(1)), 1);
    auto offsets = [](int32_t x, int32_t y) {
        std::vector<uint8_t> in = U32Bytes(static_cast<uint32_t>(x));
        const std::vector<uint8_t> second = U32Bytes(static_cast<uint32_t>(y));
        in.insert(in.end(), second.begin(), second.end());
        return in;
    };
    // At 254 dpi a dot is a tenth of a millimetre: the left offset of 100 may grow by 32667, the top offset of
    // 200 shrink by 32968 (y grows down the sheet).
    struct Case {
        int32_t x, y;
        int32_t expected;
    };
    const Case cases[] = {
        {32667, 0, 1},      {32668, 0, -1},     {0, 32968, 1},      {0, 32969, -1},
        {INT32_MAX, 0, -1}, {0, INT32_MIN, -1}, {INT32_MIN, 0, -1}, {-32868, -32567, 1},
    };
    for (const Case& c : cases) {
        const uint32_t before = Waiting();
        EXPECT_EQ(Esc(kRkqSetPaperOffset, offsets(c.x, c.y)), c.expected) << c.x << ", " << c.y;
        if (c.expected < 0) {
            EXPECT_EQ(Waiting(), before) << c.x << ", " << c.y;
        }
    }
    // An output paper without printable extent has no place for the stamp.
    PageLayout& layout = pdev_->job.layout;
    layout.outputPaper.printableWidth = 0;
    const uint32_t before = Waiting();
    EXPECT_EQ(Esc(kRkqSetPaperOffset, offsets(10, 10)), -1);
    EXPECT_EQ(Waiting(), before);
    layout.outputPaper.printableWidth = 1800;
    // On a booklet cell the cell's own extent is checked as well: a printable length of 0 is refused.
    pdev_->bookletOn = 1;
    layout.bookletNup = 1;
    layout.outputPaper.printableLength = 0;
    EXPECT_EQ(Esc(kRkqSetPaperOffset, offsets(10, 10)), -1);
    EXPECT_EQ(Waiting(), before);
    layout.outputPaper.printableLength = 2600;
    layout.bookletNup = 0;
    pdev_->bookletOn = 0;
    ASSERT_EQ(Esc(kRkqGetSetStampMode, U32Bytes(0)), 1);
    ASSERT_TRUE(device_->SendPage(&error)) << error;
    ASSERT_TRUE(device_->EndDoc(false, &error)) << error;
}

// A page with a stamp and a header drawn in stamp and header mode, on a plain sheet and on a cell of a 2-up
// booklet, compared with the goldens under tests/render/escape/golden. QV_UPDATE_GOLDEN=1 rewrites them; each
// rewritten golden is checked by hand before it is committed.
TEST_F(RenderEscapes, GoldenDumpsOfStampsAndHeaders)
{
    const char* update = std::getenv("QV_UPDATE_GOLDEN");
    for (const bool booklet : {false, true}) {
        const std::string name = booklet ? "stamp-booklet-cell.txt" : "stamp-sheet.txt";
        SCOPED_TRACE(name);
        g_stampJob = true;
        g_bookletJob = booklet;
        OpenDevice();
        std::string error;
        ASSERT_TRUE(device_->StartDoc(u"Stamp", &error)) << error;
        ASSERT_TRUE(device_->StartPage(&error)) << error;
        ASSERT_TRUE(FillRect(100, 100, 300, 200, 0x000000));
        // The stamp: stamp mode, its origin 40 dots right and 30 up of the printable corner, a grey box.
        ASSERT_EQ(Esc(kRkqGetSetStampMode, U32Bytes(1)), 1);
        ASSERT_EQ(Esc(kRkqSetPaperOffset, {40, 0, 0, 0, 30, 0, 0, 0}), 1);
        ASSERT_TRUE(FillRect(0, 0, 60, 20, 0x808080));
        // The header: header mode puts the page's transform back; its origin at the corner, a black line.
        ASSERT_EQ(Esc(kRkqGetSetHeaderMode, U32Bytes(1)), 1);
        ASSERT_EQ(Esc(kRkqSetPaperOffset, std::vector<uint8_t>(8, 0)), 1);
        ASSERT_TRUE(FillRect(0, 0, 500, 4, 0x000000));
        ASSERT_EQ(Esc(kRkqGetSetHeaderMode, U32Bytes(0)), 1);
        ASSERT_EQ(IsStampOrHeaderMode(pdev_), 0);
        ASSERT_TRUE(device_->SendPage(&error)) << error;
        ASSERT_TRUE(device_->EndDoc(false, &error)) << error;
        // The pages' operators from the first page begin to the job's end, without the log comments.
        std::string dump;
        bool inPage = false;
        std::istringstream lines(Dump(Output()));
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("Ec", 0) == 0) inPage = true;
            if (line.rfind("EB", 0) == 0) inPage = false;
            if (inPage && line.rfind("EP ", 0) != 0) dump += line + "\n";
        }
        const std::string golden = qvtest::SourceDir() + "/tests/render/escape/golden/" + name;
        if (update && std::string(update) == "1") {
            std::ofstream(golden, std::ios::binary | std::ios::trunc) << dump;
            continue;
        }
        std::ifstream expected(golden, std::ios::binary);
        EXPECT_EQ(dump, std::string((std::istreambuf_iterator<char>(expected)), std::istreambuf_iterator<char>()));
    }
}

TEST_F(RenderEscapes, HeaderFooterRecordIsStoredUnlessLocked)
{
    std::vector<uint8_t> out;
    pdev_->sheetCount = 7;
    EXPECT_EQ(Esc(kRkqGetHeaderFooter, {}, 768, &out), -1);
    EXPECT_EQ(out[732], 7);
    std::vector<uint8_t> record(768, 0);
    record[16] = 'T';
    record[144] = 'N';
    record[210] = 'D';
    record[734] = 0xAB;
    pdev_->escapeState.jobOptionLocks = kJobOwnerLockBit;
    EXPECT_EQ(Esc(kRkqSetHeaderFooter, record), 1);
    EXPECT_EQ(Esc(kRkqGetHeaderFooter, {}, 768, &out), -1);
    pdev_->escapeState.jobOptionLocks = 0;
    // A text without its terminator inside the field is refused.
    std::vector<uint8_t> unterminated = record;
    std::memset(&unterminated[16], 'x', 128);
    EXPECT_EQ(Esc(kRkqSetHeaderFooter, unterminated), -1);
    EXPECT_EQ(Esc(kRkqSetHeaderFooter, record), 1);
    for (int i = 0; i < 6; ++i) pdev_->headerFooterPositions[i] = i == 2 ? 0xFFFF : 1;
    pdev_->escapeState.headerFooterPageNumber = 3;
    EXPECT_EQ(Esc(kRkqGetHeaderFooter, {}, 768, &out), 1);
    EXPECT_EQ(out[16], 'T');
    EXPECT_EQ(out[144], 'N');
    EXPECT_EQ(out[210], 0);  // its selector is off
    EXPECT_EQ(out[734], 0xAB);
    EXPECT_EQ(out[732], 3);
}

TEST_F(RenderEscapes, DirectImageChunksAreCountedOnlyWhenAccepted)
{
    DirectImageChunk first{100, 0, 40, 0, 0, nullptr};
    const uint16_t id = AssembleDirectImageChunk(pdev_, first);
    ASSERT_NE(id, 0);
    // A wrong offset is rejected, the transfer goes on with the right one.
    EXPECT_EQ(AssembleDirectImageChunk(pdev_, {100, 30, 40, id, 0, nullptr}), 0);
    // A chunk beyond the total or above 0xFF00 is rejected before it is counted.
    EXPECT_EQ(AssembleDirectImageChunk(pdev_, {100, 40, 61, id, 0, nullptr}), 0);
    EXPECT_EQ(pdev_->escapeOverrides.directImageReceived, 40u);
    EXPECT_EQ(AssembleDirectImageChunk(pdev_, {100, 40, 60, id, 0, nullptr}), id);
    EXPECT_EQ(pdev_->escapeOverrides.directImageTransfer, 0);
    // The next transfer gets the next id; a first chunk with an id starts none.
    EXPECT_EQ(AssembleDirectImageChunk(pdev_, {10, 0, 5, 3, 0, nullptr}), 0);
    EXPECT_EQ(AssembleDirectImageChunk(pdev_, {10, 0, 10, 0, 0, nullptr}), id + 1);
    EXPECT_EQ(AssembleDirectImageChunk(pdev_, {0x20000, 0, 0xFF01, 0, 0, nullptr}), 0);
    pdev_->escapeOverrides.directImageSequence = 0x3FFF;
    EXPECT_EQ(AssembleDirectImageChunk(pdev_, {10, 0, 10, 0, 0, nullptr}), 1);
}

TEST_F(RenderEscapes, RotationMatricesTurnTheImage)
{
    float m[6];
    const float expected[4][6] = {{2, 0, 0, 3, 0, 0},
                                  {0, -3, 2, 0, 0, 8},
                                  {-2, 0, 0, -3, 16, 8},
                                  {0, 3, -2, 0, 16, 0}};
    const uint32_t rotations[4] = {0, 90, 180, 270};
    for (int r = 0; r < 4; ++r) {
        SetRotatedImageMatrix(m, rotations[r], 2, 3, 16, 8);
        for (int i = 0; i < 6; ++i) EXPECT_EQ(m[i], expected[r][i]) << rotations[r] << " " << i;
    }
}

TEST_F(RenderEscapes, DirectImageRecordsAreCheckedBeforeUse)
{
    OpenGate();
    struct Case {
        const char* what;
        void (*change)(DirectRecord&);
        int32_t expected;
    };
    const Case cases[] = {
        {"header offset 0", [](DirectRecord& r) { r.headerOffset = 0; }, -1},
        {"header beyond the record", [](DirectRecord& r) { r.recordSize = 60; }, -1},
        {"header beyond the input", [](DirectRecord& r) { r.headerOffset = 100; }, -1},
        {"not SRCCOPY", [](DirectRecord& r) { r.rop = 0x00EE0086; }, 0},
        {"rotation 45", [](DirectRecord& r) { r.rotation = 45; }, -5},
        {"a BMP", [](DirectRecord& r) { r.compression = 0; }, -3},
        {"a 16-bit PNG", [](DirectRecord& r) { r.compression = 5, r.bitCount = 16; }, -1},
        {"a first chunk with id 3", [](DirectRecord& r) { r.transfer = 3; }, -4},
    };
    std::string error;
    ASSERT_TRUE(device_->StartDoc(u"Direct", &error)) << error;
    ASSERT_TRUE(device_->StartPage(&error)) << error;
    for (const Case& c : cases) {
        DirectRecord record;
        record.total = 4;
        record.data = {1, 2, 3, 4};
        c.change(record);
        EXPECT_EQ(Esc(kPescDirectBlt, record.Build()), c.expected) << c.what;
        EXPECT_EQ(pdev_->escapeOverrides.directImageTransfer, 0) << c.what;
    }
    ASSERT_TRUE(device_->EndDoc(true, &error)) << error;
}

TEST_F(RenderEscapes, DirectJpegInThreeChunksReachesTheStreamUnchanged)
{
    OpenGate();
    std::vector<uint8_t> jpeg(3000);
    for (size_t i = 0; i < jpeg.size(); ++i) jpeg[i] = static_cast<uint8_t>(i * 7 + 3);
    jpeg[0] = 0xFF, jpeg[1] = 0xD8;
    std::string error;
    ASSERT_TRUE(device_->StartDoc(u"Jpeg", &error)) << error;
    ASSERT_TRUE(device_->StartPage(&error)) << error;
    uint16_t id = 0;
    for (uint32_t offset = 0; offset < jpeg.size(); offset += 1000) {
        DirectRecord record;
        record.total = 3000;
        record.offset = offset;
        record.transfer = id;
        record.data.assign(jpeg.begin() + offset, jpeg.begin() + offset + 1000);
        const int32_t result = Esc(kPescDirectBlt, record.Build());
        ASSERT_GT(result, 0) << offset;
        if (offset == 0) id = static_cast<uint16_t>(result);
        EXPECT_EQ(result, id);
    }
    ASSERT_TRUE(device_->SendPage(&error)) << error;
    ASSERT_TRUE(device_->EndDoc(false, &error)) << error;
    const std::string bytes = Output();
    const size_t at = bytes.find(std::string(jpeg.begin(), jpeg.end()));
    EXPECT_NE(at, std::string::npos);
    const std::string dump = Dump(bytes);
    // The image header: at 10, 20; 16 x 8; JPEG (kind 5, method 4) of 3,000 bytes; scale 16/32 and 8/16.
    EXPECT_NE(dump.find("AL 2 204\nCq x=10 y=20 m=[0.5 0 0 0.5 0 0] w=16 h=8 mask=1 src=2 fmt=5 bpc=8 method=4 "
                        "bytes=3000\n"),
              std::string::npos)
        << dump;
}

TEST_F(RenderEscapes, DirectPngIsDecodedIntoRasterImages)
{
    OpenGate();
    // 4 x 2 colour pixels (RGB), and 3 x 2 indices into a palette of three colours.
    const std::vector<uint8_t> rgb = {255, 0,  0,  0,  255, 0,  0, 0, 255, 10, 20,  30,
                                      40,  50, 60, 70, 80,  90, 1, 2, 3,   0,  128, 255};
    const std::vector<uint8_t> rgbPng = EncodePng(4, 2, rgb);
    const std::vector<uint8_t> colormap = {200, 100, 50, 0, 0, 0, 255, 255, 255};
    const std::vector<uint8_t> indices = {0, 1, 2, 2, 1, 0};
    const std::vector<uint8_t> palettePng = EncodePng(3, 2, indices, colormap);
    ASSERT_GT(rgbPng.size(), 20u);
    std::string error;
    ASSERT_TRUE(device_->StartDoc(u"Png", &error)) << error;
    ASSERT_TRUE(device_->StartPage(&error)) << error;
    // The colour image in chunks of 20 bytes: nothing is drawn before the last.
    EXPECT_GT(SendPng(rgbPng, 4, 2, 20), 0);
    EXPECT_EQ(pdev_->escapeState.directPng, nullptr);
    EXPECT_GT(SendPng(palettePng, 3, 2, palettePng.size(), 8), 0);
    ASSERT_TRUE(device_->SendPage(&error)) << error;
    ASSERT_TRUE(device_->EndDoc(false, &error)) << error;

    const std::vector<WrittenImage> images = Images(Output());
    ASSERT_EQ(images.size(), 2u);
    // Colour: format kind 4, the pixels stored blue, green, red, placed at 10, 20 and scaled 4/32 by 2/16.
    const WrittenImage& colour = images[0];
    EXPECT_EQ(colour.header.format, 4);
    EXPECT_EQ(colour.header.width, 4);
    EXPECT_EQ(colour.header.height, 2);
    EXPECT_EQ(colour.header.x, 10);
    EXPECT_EQ(colour.header.y, 20);
    EXPECT_FLOAT_EQ(colour.header.m[0], 4.0f / 32);
    EXPECT_FLOAT_EQ(colour.header.m[3], 2.0f / 16);
    ASSERT_EQ(colour.pixels.kind, qvrkq::ImagePixels::Kind::Bgr);
    std::vector<uint8_t> bgr = rgb;
    for (size_t i = 0; i < bgr.size(); i += 3) std::swap(bgr[i], bgr[i + 2]);
    EXPECT_EQ(colour.pixels.bytes, bgr);
    // Palette: format kind 11 with the file's colours (blue, green, red) and its indices.
    const WrittenImage& palette = images[1];
    EXPECT_EQ(palette.header.format == qvrkq::kFormatPaletteSent ? palette.header.paletteKind : palette.header.format,
              11);
    ASSERT_EQ(palette.pixels.kind, qvrkq::ImagePixels::Kind::Indexed);
    EXPECT_EQ(palette.pixels.bytes, indices);
    ASSERT_GE(palette.palette.size(), 9u);
    EXPECT_EQ(std::vector<uint8_t>(palette.palette.begin(), palette.palette.begin() + 9),
              std::vector<uint8_t>({50, 100, 200, 0, 0, 0, 255, 255, 255}));
}

// A damaged or oversized PNG is refused whole: the escape fails, the transfer ends and nothing is drawn.
TEST_F(RenderEscapes, HostilePngsAreRefusedWithNothingWritten)
{
    OpenGate();
    std::vector<uint8_t> pixels(16 * 8 * 3);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 13);
    const std::vector<uint8_t> good = EncodePng(16, 8, pixels);
    std::vector<uint8_t> badCrc = good;
    badCrc[badCrc.size() - 20] ^= 0x40;  // a byte of the image data: its chunk's CRC no longer matches
    const std::vector<uint8_t> truncated(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2));
    // 5000 x 5000 pixels would take 75,000,000 bytes decoded, beyond the 64 MiB bound.
    static_assert(uint64_t{5000} * 5000 * 3 > kMaxDirectPngBytes);
    struct Case {
        const char* what;
        std::vector<uint8_t> png;
        uint16_t width, height;
        int32_t expected;
    };
    const Case cases[] = {
        {"bad CRC", badCrc, 16, 8, -1},
        {"truncated", truncated, 16, 8, -1},
        {"huge dimensions", WithDimensions(good, 5000, 5000), 5000, 5000, -1},
        {"dimensions other than announced", WithDimensions(good, 100000, 8), 16, 8, -1},
        {"not a PNG", std::vector<uint8_t>(200, 0x55), 16, 8, -1},
    };
    std::string error;
    ASSERT_TRUE(device_->StartDoc(u"Hostile", &error)) << error;
    ASSERT_TRUE(device_->StartPage(&error)) << error;
    for (const Case& c : cases) {
        EXPECT_EQ(SendPng(c.png, c.width, c.height, 64), c.expected) << c.what;
        EXPECT_EQ(pdev_->escapeOverrides.directImageTransfer, 0) << c.what;
        EXPECT_EQ(pdev_->escapeState.directPng, nullptr) << c.what;
    }
    // A total beyond the bound is refused at the first chunk, before anything is gathered.
    DirectRecord big;
    big.compression = 5;
    big.total = static_cast<uint32_t>(kMaxDirectPngBytes + 1);
    big.data.assign(good.begin(), good.begin() + 32);
    EXPECT_EQ(Esc(kPescDirectBlt, big.Build()), -1);
    EXPECT_EQ(pdev_->escapeOverrides.directImageTransfer, 0);
    // A chunk of another transfer ends a PNG transfer under way and drops what it gathered.
    DirectRecord first;
    first.compression = 5;
    first.total = static_cast<uint32_t>(good.size());
    first.data.assign(good.begin(), good.begin() + 32);
    const int32_t id = Esc(kPescDirectBlt, first.Build());
    ASSERT_GT(id, 0);
    ASSERT_NE(pdev_->escapeState.directPng, nullptr);
    DirectRecord other = first;
    other.offset = 32;
    other.transfer = static_cast<uint16_t>(id + 1);
    EXPECT_EQ(Esc(kPescDirectBlt, other.Build()), -4);
    EXPECT_EQ(pdev_->escapeState.directPng, nullptr);
    ASSERT_TRUE(device_->SendPage(&error)) << error;
    ASSERT_TRUE(device_->EndDoc(false, &error)) << error;
    EXPECT_TRUE(Images(Output()).empty());
}

}  // namespace
