// Stand-in for the driver family's form merge component: it draws the page file and the form with the print-file
// reader's rasteriser and writes the page over the form as raw pixels. README.md beside this file gives the
// contract of its one entry, QVFM_MergePage.
//
// For tests, a file "qvfmerge.ini" beside the loaded library may change what a call does, section [Results]:
// Merge=0 makes every call fail without writing; Truncate=N cuts the result to its first N bytes; Keep=1 copies
// what each call was given beside the library ("qvfmerge.page": the page file; "qvfmerge.records": the colour,
// file and page records one after the other; "qvfmerge.calls": one line a call).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "host/rkq/Raster.h"
#include "host/rkq/Stream.h"
#include "outside/common/StandInFiles.h"
#include "qvplatform/Platform.h"
#include "win/text.h"

#define QV_OUTSIDE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr uint32_t kColorRecordSize = 236;
constexpr uint32_t kFileRecordSize = 552;
constexpr uint32_t kPageRecordSize = 296;
// The largest page and form file read, and the largest merged page: an A3 sheet at 1200 dpi has 70 million
// pixels.
constexpr size_t kMaxFileBytes = size_t(256) << 20;
constexpr uint64_t kMaxPagePixels = uint64_t(1) << 28;

uint32_t U32(const void* at)
{
    const auto* b = static_cast<const uint8_t*>(at);
    return b[0] | b[1] << 8 | b[2] << 16 | uint32_t(b[3]) << 24;
}
uint32_t U16(const void* at)
{
    const auto* b = static_cast<const uint8_t*>(at);
    return b[0] | b[1] << 8;
}

std::string Beside(const char* name) { return qvstandin::Beside(reinterpret_cast<const void*>(&Beside), name); }

std::map<std::string, long> ReadResults()
{
    std::map<std::string, long> values;
    for (const auto& [key, value] : qvstandin::ReadIniSection(Beside("qvfmerge.ini"), "Results"))
        values[key] = std::atol(value.c_str());
    return values;
}

// A file named in the ANSI code page, as the platform maps Windows paths.
std::string HostPath(const char* ansi)
{
    const int n = MultiByteToWideChar(CP_ACP, 0, ansi, -1, nullptr, 0);
    if (n <= 1) return {};
    std::u16string wide(size_t(n), u'\0');
    if (MultiByteToWideChar(CP_ACP, 0, ansi, -1, wide.data(), n) != n) return {};
    wide.pop_back();
    return qvp::MapPath(wide);
}

bool ReadFile(const std::string& path, std::vector<uint8_t>* out)
{
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return false;
    const std::streamoff size = in.tellg();
    if (size <= 0 || static_cast<uint64_t>(size) > kMaxFileBytes) return false;
    out->resize(size_t(size));
    in.seekg(0);
    return bool(in.read(reinterpret_cast<char*>(out->data()), size));
}

void PutF32(uint8_t* at, float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    for (int i = 0; i < 4; ++i) at[i] = uint8_t(bits >> (24 - 8 * i));
}

// The page file as the reader takes a print file: identification lines before it and the job end after it. The
// page's size and matrices come in device pixels of `dpi`; they are made into the reader's millimetres and points.
class PageFile : public qvrkq::StreamHandler {
public:
    explicit PageFile(int dpi) : dpi_(dpi) {}

    bool Load(const std::vector<uint8_t>& page)
    {
        static const std::string_view kHead = "%QVRKQ-merge%\n%page file%\n";
        data_.resize(kHead.size() + page.size() + 2);
        std::copy(kHead.begin(), kHead.end(), data_.begin());
        std::copy(page.begin(), page.end(), data_.begin() + std::ptrdiff_t(kHead.size()));
        data_[data_.size() - 2] = 'E';
        data_[data_.size() - 1] = 'B';
        qvrkq::DecodeStream(data_.data(), data_.size(), *this);
        if (pages_ != 1 || width_ == 0 || height_ == 0) return false;
        // With the size known, the matrices can be turned round.
        for (size_t at : matrices_) {
            float m[6];
            for (int i = 0; i < 6; ++i) {
                uint32_t bits = 0;
                for (int b = 0; b < 4; ++b) bits = bits << 8 | data_[at + 4 * i + b];
                std::memcpy(&m[i], &bits, 4);
            }
            const float points = 72.0f / float(dpi_);
            const float converted[6] = {m[0] * points,  -m[1] * points, m[2] * points,
                                        -m[3] * points, m[4] * points,  (float(height_) - m[5]) * points};
            for (int i = 0; i < 6; ++i) PutF32(&data_[at + 4 * i], converted[i]);
        }
        return true;
    }

    const std::vector<uint8_t>& Data() const { return data_; }
    bool Colour() const { return (colour_ & 0x0F) == 2; }
    int Width() const { return width_; }
    int Height() const { return height_; }

    void HeaderLine(std::string_view) override {}
    void IdLine(std::string_view) override {}
    void TrailerLine(std::string_view) override {}
    void Op(const qvrkq::Operator& op) override
    {
        const std::string_view code(op.code, 2);
        if (code == "Ec") {
            ++pages_;
            colour_ = uint8_t(op.Int(0));
            if (op.operands.size() != 5) throw qvrkq::DecodeError(op.offset, "the page has no size in pixels");
            const float w = op.operands[3].f, h = op.operands[4].f;
            if (!(w >= 1 && h >= 1 && w < 65536 && h < 65536) || w != std::floor(w) || h != std::floor(h))
                throw qvrkq::DecodeError(op.offset, "the page's size is no whole number of pixels");
            width_ = int(w), height_ = int(h);
            PutF32(&data_[op.offset + 5], float(w * 25.4 / dpi_));
            PutF32(&data_[op.offset + 9], float(h * 25.4 / dpi_));
        } else if (code == "Aa") {
            matrices_.push_back(op.offset + 2);
        }
    }

private:
    int dpi_;
    std::vector<uint8_t> data_;
    std::vector<size_t> matrices_;
    int pages_ = 0;
    uint8_t colour_ = 0;
    int width_ = 0, height_ = 0;
};

// The first page of a print file drawn at `dpi` on a sheet of the given size, whatever paper it names.
bool DrawFirstPage(const std::vector<uint8_t>& file, int dpi, double widthMm, double heightMm, qvrkq::RasterPage* out)
{
    qvrkq::RasterOptions options;
    options.dpi = dpi;
    options.paperSize = [&](uint8_t) { return std::optional<qvrkq::SheetSize>(qvrkq::SheetSize{widthMm, heightMm}); };
    bool drawn = false;
    try {
        qvrkq::RasterizeStream(file.data(), file.size(), options, [&](int number, const qvrkq::RasterPage& page) {
            if (number != 1) return;
            *out = page;
            drawn = true;
        });
    } catch (const qvrkq::DecodeError&) {
        // The pages before the fault were handed on: a form that ends badly after its first page still serves.
    }
    return drawn;
}

int Merge(const char* pageName, const char* resultName, const void* colorRecord, const void* fileRecord,
          const void* pageRecord, const char* formName)
{
    if (!pageName || !resultName || !colorRecord || !fileRecord || !pageRecord || !formName) return 0;
    if (U32(colorRecord) != kColorRecordSize || U32(fileRecord) != kFileRecordSize ||
        U32(pageRecord) != kPageRecordSize)
        return 0;
    const std::map<std::string, long> results = ReadResults();
    const auto result = [&](const char* key, long fallback) {
        auto it = results.find(key);
        return it == results.end() ? fallback : it->second;
    };
    const std::string pagePath = HostPath(pageName), resultPath = HostPath(resultName);
    const std::string formPath = HostPath(formName);
    std::vector<uint8_t> page, form;
    const bool read = !pagePath.empty() && !resultPath.empty() && ReadFile(pagePath, &page) &&
                      ReadFile(formPath, &form);
    if (result("Keep", 0)) {
        std::ofstream(Beside("qvfmerge.page"), std::ios::binary)
            .write(reinterpret_cast<const char*>(page.data()), std::streamsize(page.size()));
        std::ofstream records(Beside("qvfmerge.records"), std::ios::binary);
        records.write(static_cast<const char*>(colorRecord), kColorRecordSize);
        records.write(static_cast<const char*>(fileRecord), kFileRecordSize);
        records.write(static_cast<const char*>(pageRecord), kPageRecordSize);
        std::ofstream(Beside("qvfmerge.calls"), std::ios::app)
            << pageName << " " << resultName << " " << formName << "\n";
    }
    if (!read || result("Merge", 1) == 0) return 0;

    const int dpi = int(U16(static_cast<const uint8_t*>(pageRecord) + 16));
    if (dpi <= 0) return 0;
    PageFile file(dpi);
    try {
        if (!file.Load(page)) return 0;
    } catch (const qvrkq::DecodeError&) {
        return 0;
    }
    const uint64_t pixels = uint64_t(file.Width()) * uint64_t(file.Height());
    if (pixels > kMaxPagePixels) return 0;
    const double widthMm = file.Width() * 25.4 / dpi, heightMm = file.Height() * 25.4 / dpi;
    qvrkq::RasterPage drawn, under;
    if (!DrawFirstPage(file.Data(), dpi, widthMm, heightMm, &drawn) ||
        !DrawFirstPage(form, dpi, widthMm, heightMm, &under))
        return 0;
    if (drawn.width != file.Width() || drawn.height != file.Height()) return 0;

    // The page over the form: each ink darkens what is under it (white leaves the other as it is).
    const bool colour = file.Colour();
    std::vector<uint8_t> out;
    out.reserve(size_t(pixels) * (colour ? 3 : 1));
    for (int y = 0; y < drawn.height; ++y) {
        for (int x = 0; x < drawn.width; ++x) {
            const uint8_t* p = &drawn.rgb[(size_t(y) * drawn.width + x) * 3];
            uint8_t f[3] = {255, 255, 255};
            if (y < under.height && x < under.width) std::memcpy(f, &under.rgb[(size_t(y) * under.width + x) * 3], 3);
            uint8_t c[3];
            for (int i = 0; i < 3; ++i) c[i] = uint8_t((p[i] * f[i] + 127) / 255);
            if (colour) {
                out.push_back(c[2]);
                out.push_back(c[1]);
                out.push_back(c[0]);
            } else {
                out.push_back(uint8_t(255 - (299 * c[0] + 587 * c[1] + 114 * c[2] + 500) / 1000));
            }
        }
    }
    const long truncate = result("Truncate", -1);
    if (truncate >= 0 && size_t(truncate) < out.size()) out.resize(size_t(truncate));
    std::ofstream written(resultPath, std::ios::binary | std::ios::trunc);
    written.write(reinterpret_cast<const char*>(out.data()), std::streamsize(out.size()));
    return written.good() ? 1 : 0;
}

}  // namespace

QV_OUTSIDE_EXPORT int QVFM_MergePage(const char* pageFile, const char* resultFile, const void* colorRecord,
                                     const void* fileRecord, const void* pageRecord, void* workBuffer,
                                     const char* formFile)
{
    (void)workBuffer;  // the component's own scratch space; this one needs none
    try {
        return Merge(pageFile, resultFile, colorRecord, fileRecord, pageRecord, formFile);
    } catch (...) {
        // Nothing may leave the component's entry.
        return 0;
    }
}
