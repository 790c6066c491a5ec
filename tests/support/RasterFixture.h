// A render record with a page open for drawing, its operator layer writing into a file, and the job's raster
// band state, for tests of the raster output and the bit-block transfers; the bytes written are read back with
// the print-file reader. Memory surfaces are top-down rows of the test's own bytes.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/rkq/Stream.h"
#include "qvplatform/Platform.h"
#include "render/entry/BitBlt.h"
#include "render/pdev/RenderPdev.h"
#include "render/stream/PdlOperatorLayer.h"
#include "render/stream/PdlOutputStream.h"
#include "support/RenderRecordFixture.h"
#include "win/printoem.h"

namespace qvtest {

// One operator read back: its code, the image header or stencil it carries, and the bytes after it.
struct RasterOp {
    std::string code;
    std::vector<int64_t> ints;
    qvrkq::ImageHeader image;
    qvrkq::Stencil stencil;
    std::vector<uint8_t> mask, data;
};

// A surface over rows of `rowBytes` bytes.
struct MemorySurface {
    std::vector<uint8_t> bits;
    SURFOBJ so{};

    MemorySurface(ULONG format, LONG width, LONG height, LONG rowBytes, std::vector<uint8_t> rows = {})
        : bits(std::move(rows))
    {
        bits.resize(size_t(rowBytes) * size_t(height));
        so.sizlBitmap = {width, height};
        so.lDelta = rowBytes;
        so.cjBits = static_cast<ULONG>(bits.size());
        so.pvBits = so.pvScan0 = bits.data();
        so.iBitmapFormat = format;
        so.iType = STYPE_BITMAP;
        so.fjBitmap = BMF_TOPDOWN;
        so.hsurf = reinterpret_cast<HSURF>(this);
    }
};

class RasterTest : public RenderRecordTest {
protected:
    void SetUp() override
    {
        RenderRecordTest::SetUp();
        Qvrend::PdlInitStream(&stream_, nullptr);
        ASSERT_EQ(Qvrend::PdlOpenOutputFile(&stream_, u"C:\\raster.bin"), 0);
        Qvrend::PdlLayerOptions options;
        options.specVersion = kVersion;
        record_->operatorLayer = Qvrend::PdlOpCreateLayer(&stream_, options);
        ASSERT_NE(record_->operatorLayer, nullptr);
        MakeBands(0);
        record_->jobFlags = 0xF;  // started, output begun, sheet and page open
        devobj_.dwSize = sizeof devobj_;
        devobj_.pdevOEM = &pdev_;
        device_.dhpdev = reinterpret_cast<DHPDEV>(&devobj_);
        device_.iType = STYPE_DEVICE;
        device_.sizlBitmap = {5000, 7000};
    }
    void TearDown() override
    {
        Qvrend::FreeBandState(record_->job.bandState, record_->job.bandList);
        record_->job.bandState = nullptr;
        record_->job.bandList = nullptr;
        Qvrend::PdlOpFree(record_->operatorLayer);
        record_->operatorLayer = nullptr;
        if (stream_.outputFile != INVALID_HANDLE_VALUE) CloseHandle(stream_.outputFile);
        stream_.outputFile = INVALID_HANDLE_VALUE;
    }

    // Band mode 1 asks for the row codec, 2 for JPEG, anything else for no compression.
    void MakeBands(uint32_t bandMode)
    {
        Qvrend::FreeBandState(record_->job.bandState, record_->job.bandList);
        ASSERT_EQ(Qvrend::CreateBandState(&record_->job.bandState, record_, &record_->job.bandList, bandMode,
                                          nullptr),
                  0);
    }

    // The operators written since the last call.
    std::vector<RasterOp> Ops()
    {
        EXPECT_EQ(Qvrend::PdlFlush(&stream_), 0);
        std::ifstream in(qvp::MapPath(u"C:\\raster.bin"), std::ios::binary);
        std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The whole stream is read, so that an image finds the palette an earlier call sent.
        std::string file = "%QVRKQ-2.0.8%\n%WINNT-6.2,RKQDRV-6906.1%\nEA\x90" + all + "EB";
        struct Collector : qvrkq::StreamHandler {
            const uint8_t* base = nullptr;
            std::vector<RasterOp> ops;
            void HeaderLine(std::string_view) override {}
            void IdLine(std::string_view) override {}
            void TrailerLine(std::string_view) override {}
            void Op(const qvrkq::Operator& op) override
            {
                RasterOp r;
                r.code = op.code;
                for (size_t i = 0; i < op.operands.size(); ++i) r.ints.push_back(op.Int(i));
                if (op.image) {
                    r.image = *op.image;
                    if (op.image->maskFlag == 2)
                        r.mask.assign(base + op.image->maskAt, base + op.image->maskAt + op.image->maskBytes);
                    if (op.image->sourceFlag == 2)
                        r.data.assign(base + op.image->dataAt, base + op.image->dataAt + op.image->dataBytes);
                }
                if (op.stencil) {
                    r.stencil = *op.stencil;
                    r.data.assign(base + op.stencil->dataAt, base + op.stencil->dataAt + op.stencil->length);
                }
                ops.push_back(std::move(r));
            }
        } collector;
        collector.base = reinterpret_cast<const uint8_t*>(file.data());
        try {
            qvrkq::DecodeStream(collector.base, file.size(), collector);
        } catch (const std::exception& e) {
            ADD_FAILURE() << "the written bytes do not decode: " << e.what();
        }
        // Without "EA", "EB" and what earlier calls took.
        if (collector.ops.size() < 2) return {};
        collector.ops.pop_back();
        const size_t first = 1 + taken_;
        taken_ = collector.ops.size() - 1;
        if (first >= collector.ops.size()) return {};
        return std::vector<RasterOp>(collector.ops.begin() + first, collector.ops.end());
    }

    // The codes of the operators, in order.
    static std::vector<std::string> Codes(const std::vector<RasterOp>& ops)
    {
        std::vector<std::string> codes;
        for (const RasterOp& op : ops) codes.push_back(op.code);
        return codes;
    }

    // The format kind of an image, its palette's kind when the palette was sent before it.
    static int FormatOf(const RasterOp& op)
    {
        return op.image.format == qvrkq::kFormatPaletteSent ? op.image.paletteKind : op.image.format;
    }

    static constexpr uint32_t kVersion = 0x01020008;
    Qvrend::PdlOutputStream stream_{};
    size_t taken_ = 0;  // operators handed out
    DEVOBJ devobj_{};
    SURFOBJ device_{};
};

}  // namespace qvtest
