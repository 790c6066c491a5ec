// "qvhost band": an image made into the band that the raster output would send, compressed by the rendering
// plug-in's own band compression, for looking at its decisions and bytes.
#include <png.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "framework/util/TextConversion.h"
#include "host/Command.h"
#include "host/CommandLine.h"
#include "qvplatform/Platform.h"
#include "render/output/BandCompression.h"
#include "render/stream/SpoolFile.h"

namespace qvhost {
namespace {

using namespace Qvrend;

// The largest band the command makes.
constexpr uint64_t kMaxBandBytes = uint64_t{1} << 30;

// An image read for the band: 1 (gray) or 3 (red, green, blue) samples a pixel.
struct Picture {
    uint32_t width = 0;
    uint32_t height = 0;
    int channels = 0;
    std::vector<uint8_t> samples;
};

// A failure to read the image: exit code 1 with the message.
struct ImageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

void CheckSize(uint64_t width, uint64_t height)
{
    if (width == 0 || height == 0) throw ImageError("the image is empty");
    if (width > 0xFFFF || height > 0xFFFF)
        throw ImageError("the image is " + std::to_string(width) + " x " + std::to_string(height) +
                         " pixels; a band has at most 65535 in each direction");
    if (width * height * 3 > kMaxBandBytes) throw ImageError("the image makes a band of more than 1 GiB");
}

Picture ReadPng(const std::vector<uint8_t>& file, bool gray)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, file.data(), file.size()))
        throw ImageError(std::string("the PNG image cannot be read: ") + image.message);
    try {
        CheckSize(image.width, image.height);
    } catch (...) {
        png_image_free(&image);
        throw;
    }
    Picture p;
    p.width = image.width;
    p.height = image.height;
    p.channels = gray ? 1 : 3;
    image.format = gray ? PNG_FORMAT_GRAY : PNG_FORMAT_RGB;
    p.samples.resize(size_t(p.width) * p.height * p.channels);
    if (!png_image_finish_read(&image, nullptr, p.samples.data(), 0, nullptr))
        throw ImageError(std::string("the PNG image is damaged: ") + image.message);
    return p;
}

// P5 (gray) and P6 (RGB) with 8-bit samples.
Picture ReadPnm(const std::vector<uint8_t>& file)
{
    size_t at = 2;
    auto number = [&](const char* what) {
        while (at < file.size() && (std::isspace(file[at]) || file[at] == '#')) {
            if (file[at] == '#')
                while (at < file.size() && file[at] != '\n') ++at;
            else ++at;
        }
        uint64_t value = 0;
        size_t digits = 0;
        for (; at < file.size() && std::isdigit(file[at]) && digits < 10; ++at, ++digits)
            value = value * 10 + (file[at] - '0');
        if (digits == 0 || (at < file.size() && std::isdigit(file[at])))
            throw ImageError(std::string("the PNM image has no readable ") + what);
        return value;
    };
    Picture p;
    p.channels = file[1] == '6' ? 3 : 1;
    const uint64_t width = number("width");
    const uint64_t height = number("height");
    const uint64_t maxval = number("maximum value");
    if (maxval != 255) throw ImageError("the PNM image's samples are not 8-bit (maximum value 255)");
    if (at >= file.size() || !std::isspace(file[at])) throw ImageError("the PNM image's header is damaged");
    ++at;
    CheckSize(width, height);
    p.width = uint32_t(width);
    p.height = uint32_t(height);
    const size_t bytes = size_t(width) * height * p.channels;
    if (file.size() - at < bytes) throw ImageError("the PNM image ends before its last pixel");
    p.samples.assign(file.begin() + std::ptrdiff_t(at), file.begin() + std::ptrdiff_t(at + bytes));
    return p;
}

Picture ReadImage(const std::string& path, bool gray)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) throw ImageError("cannot read " + path);
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    // Even the largest band's image compresses well into this.
    if (ec || size > kMaxBandBytes * 2) throw ImageError(path + " is too large");
    std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    static const uint8_t kPng[] = {0x89, 'P', 'N', 'G'};
    if (file.size() >= 8 && std::equal(std::begin(kPng), std::end(kPng), file.begin())) return ReadPng(file, gray);
    if (file.size() >= 3 && file[0] == 'P' && (file[1] == '5' || file[1] == '6')) return ReadPnm(file);
    throw ImageError(path + " is neither a PNG nor a PNM (P5, P6) image");
}

uint8_t GrayOf(const Picture& p, size_t pixel)
{
    if (p.channels == 1) return p.samples[pixel];
    const uint8_t* s = &p.samples[pixel * 3];
    return static_cast<uint8_t>((299u * s[0] + 587u * s[1] + 114u * s[2] + 500u) / 1000u);
}

// The band's bytes and format kind for the method.
std::vector<uint8_t> MakeBand(const Picture& p, bool gray, bool oneBit, uint8_t* kind, uint8_t* bits)
{
    const size_t pixels = size_t(p.width) * p.height;
    std::vector<uint8_t> band;
    if (oneBit) {
        const size_t stride = (p.width + 7) / 8;
        band.assign(stride * p.height, 0);
        for (size_t y = 0; y < p.height; ++y)
            for (size_t x = 0; x < p.width; ++x)
                if (GrayOf(p, y * p.width + x) < 128) band[y * stride + x / 8] |= uint8_t(0x80 >> (x % 8));
        *kind = kBandFormatGrayTable;
        *bits = 1;
    } else if (gray) {
        band.resize(pixels);
        for (size_t i = 0; i < pixels; ++i) band[i] = static_cast<uint8_t>(255 - GrayOf(p, i));
        *kind = kBandFormatGray;
        *bits = 8;
    } else {
        band.resize(pixels * 3);
        for (size_t i = 0; i < pixels; ++i) {
            band[i * 3] = p.samples[i * 3 + 2];
            band[i * 3 + 1] = p.samples[i * 3 + 1];
            band[i * 3 + 2] = p.samples[i * 3];
        }
        *kind = kBandFormatRgb;
        *bits = 24;
    }
    return band;
}

std::u16string DefaultCodecLibrary()
{
    std::error_code ec;
    const auto exe = std::filesystem::canonical("/proc/self/exe", ec);
    return ec ? std::u16string() : qvp::ImportHostPath((exe.parent_path() / "libqvmmr.so").string());
}

struct SpoolHolder {
    std::unique_ptr<SpoolFile> spool = std::make_unique<SpoolFile>();
    SpoolHolder() { SpoolFileInit(spool.get(), false, nullptr, nullptr); }
    ~SpoolHolder() { SpoolFileDelete(spool.get()); }
};

int Run(const Args& args)
{
    bool gray = false;
    int requested = kBandMethodRowCodec;
    std::string rop, codec, out;
    OptionReader reader;
    const Args operands = reader.Flag("--gray", &gray)
                              .Choice("--method", "method",
                                      {{"row", kBandMethodRowCodec},
                                       {"jpeg", kBandMethodJpeg},
                                       {"codec6", kBandMethodCodecType2},
                                       {"codec7", kBandMethodCodecType1}},
                                      &requested)
                              .Text("--rop", "HEX", &rop)
                              .Text("--codec", "LIBRARY", &codec)
                              .Text("-o", "OUT", &out)
                              .Read(args, 0, Placement::Anywhere);
    if (operands.size() != 1) throw UsageError("band takes one image");
    uint32_t ropCode = 0xCC;
    if (!rop.empty()) {
        const std::string digits = rop.size() > 2 && (rop[1] == 'x' || rop[1] == 'X') && rop[0] == '0' ? rop.substr(2)
                                                                                                       : rop;
        if (digits.empty() || !Qvpf::ParseHex(digits.c_str(), &ropCode) || ropCode > 0xFF)
            throw UsageError("--rop takes a ternary raster operation code in hexadecimal, 00 to FF");
    }
    const bool oneBit = requested == kBandMethodCodecType1 || requested == kBandMethodCodecType2;

    Picture picture;
    try {
        picture = ReadImage(operands[0], gray);
    } catch (const ImageError& e) {
        std::cerr << "band: " << e.what() << "\n";
        return 1;
    }
    uint8_t kind = 0, bits = 0;
    std::vector<uint8_t> band = MakeBand(picture, gray, oneBit, &kind, &bits);

    std::unique_ptr<CompressionCodecTable, void (*)(CompressionCodecTable*)> table(nullptr, FreeCompressionLibrary);
    if (oneBit) {
        const std::u16string library = codec.empty() ? DefaultCodecLibrary() : HostFile(codec);
        table.reset(LoadCompressionLibrary(library.c_str()));
        if (!table) std::cerr << "band: the compression library cannot be used; the band stays uncompressed\n";
    }
    SpoolHolder spool;
    uint8_t method = kBandMethodNone;
    uint32_t count = static_cast<uint32_t>(band.size());
    BandCompressionRequest request;
    request.imageFlag = 1;
    request.bitsPerPixel = bits;
    request.width = static_cast<uint16_t>(picture.width);
    request.height = static_cast<uint16_t>(picture.height);
    request.method = &method;
    request.requestedMethod = static_cast<uint8_t>(requested);
    request.formatKind = &kind;
    request.byteCount = &count;
    request.spool = spool.spool.get();
    request.ropKind = 2;
    request.ropCode = static_cast<int32_t>(ropCode);
    request.codecTable = table.get();
    if (CompressImageBand(request, band.data()) == kBandFatal) {
        std::cerr << "band: the compressed bytes could not be read back from the spool file\n";
        return 1;
    }
    std::cout << "method " << int(method) << " format " << int(kind) << " bytes " << count << "\n";
    if (!out.empty()) {
        std::ofstream file(out, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(band.data()), std::streamsize(count));
        file.close();
        if (!file) {
            std::cerr << "band: cannot write " << out << "\n";
            return 1;
        }
    }
    return 0;
}

}  // namespace
}  // namespace qvhost

extern "C" __attribute__((visibility("default"))) int QvHostBandCommand(const qvhost::Args& args)
{
    return qvhost::Run(args);
}
