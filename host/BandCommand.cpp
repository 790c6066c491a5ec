// "qvhost band": an image made into the band that the raster output would send, compressed by the rendering
// plug-in's own band compression, for looking at its decisions and bytes.
#include <fcntl.h>
#include <png.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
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
#include "qvplatform/LargeBlocks.h"
#include "qvplatform/Platform.h"
#include "render/output/BandCompression.h"
#include "render/output/PixelTurn.h"
#include "render/stream/SpoolFile.h"

namespace qvhost {
namespace {

using namespace Qvrend;

// The largest band the command makes.
constexpr uint64_t kMaxBandBytes = uint64_t{1} << 30;

// Memory from qvp::AllocateBlock has to go back through qvp::FreeBlock, so the unique_ptr in Band
// must not fall back to its default delete[].
struct BlockFreer {
    void operator()(uint8_t* block) const { qvp::FreeBlock(block); }
};

// The band made from an image: its bytes as the raster output holds them (in a block of the platform's, not
// zero-filled: every byte is written), its format kind and bits a pixel.
struct Band {
    uint32_t width = 0;
    uint32_t height = 0;
    std::unique_ptr<uint8_t[], BlockFreer> bytes;
    // The uncompressed length of the block. Run starts the compressor's byte count from it.
    size_t size = 0;
    uint8_t kind = 0;
    uint8_t bits = 0;
};

// What the band holds: 24-bit blue, green, red pixels; one ink byte a pixel; or 1-bit pixels.
enum class BandKind { Color, Gray, OneBit };

// A failure to read the image: exit code 1 with the message.
struct ImageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The order matters: once both sides are at most 65535, the product with 3 stays below 2^34 and
// cannot wrap. The same limit lets Run narrow the sides to 16 bits. Three bytes a pixel are
// assumed for every kind, so 20000 x 20000 (1.2 billion bytes) is refused even as a 1-bit band.
void CheckSize(uint64_t width, uint64_t height)
{
    if (width == 0 || height == 0) throw ImageError("the image is empty");
    if (width > 0xFFFF || height > 0xFFFF)
        throw ImageError("the image is " + std::to_string(width) + " x " + std::to_string(height) +
                         " pixels; a band has at most 65535 in each direction");
    if (width * height * 3 > kMaxBandBytes) throw ImageError("the image makes a band of more than 1 GiB");
}

// Sizes the band for its kind; its bytes are then written in place.
Band ShapeBand(uint32_t width, uint32_t height, BandKind kind)
{
    Band band;
    band.width = width;
    band.height = height;
    // The cast comes first so that the multiplication is done in size_t and not in 32 bits.
    const size_t pixels = size_t(width) * height;
    switch (kind) {
    case BandKind::Color:
        band.size = pixels * 3;
        band.kind = kBandFormatRgb;
        band.bits = 24;
        break;
    case BandKind::Gray:
        band.size = pixels;
        band.kind = kBandFormatGray;
        band.bits = 8;
        break;
    case BandKind::OneBit:
        // Each row is rounded up to whole bytes before it is multiplied by the height: 10 pixels
        // take (10 + 7) / 8 = 2 bytes, so 3 rows take 6. FillBand steps by the same stride.
        band.size = (size_t(width) + 7) / 8 * height;
        band.kind = kBandFormatGrayTable;
        band.bits = 1;
        break;
    }
    // Only the 1-bit kind asks for zeroed memory, because FillBand merely sets bits there and
    // never clears one.
    band.bytes.reset(static_cast<uint8_t*>(qvp::AllocateBlock(band.size, kind == BandKind::OneBit)));
    if (!band.bytes) throw ImageError("no memory for a band of " + std::to_string(band.size) + " bytes");
    return band;
}

uint8_t GrayOf(const uint8_t* rgb)
{
    // The weights add up to 1000 and the 500 rounds to nearest. Pure red gives (76245 + 500) /
    // 1000 = 76, and white gives 255500 / 1000 = 255, so the result always fits a byte.
    return static_cast<uint8_t>((299u * rgb[0] + 587u * rgb[1] + 114u * rgb[2] + 500u) / 1000u);
}

// The band's bytes from the image's samples (one gray or three red, green, blue a pixel): blue, green, red
// pixels, ink bytes (255 minus the gray), or a 1 bit for each dark pixel (gray below 128) of a zeroed band.
void FillBand(const uint8_t* samples, bool rgb, BandKind kind, Band* band)
{
    const size_t pixels = size_t(band->width) * band->height;
    uint8_t* out = band->bytes.get();
    if (kind == BandKind::Color && rgb) {
        // Colour rows have no padding between them, so the whole image can be converted as one
        // long row. CheckSize keeps the pixel count well within 32 bits.
        SwapPixelRow(samples, out, uint32_t(pixels));
        return;
    }
    auto gray = [&](size_t i) { return rgb ? GrayOf(samples + i * 3) : samples[i]; };
    if (kind == BandKind::Color) {
        // The RGB case has returned already, so samples holds one gray byte a pixel here, repeated
        // for blue, green and red.
        for (size_t i = 0; i < pixels; ++i) std::memset(out + i * 3, samples[i], 3);
    } else if (kind == BandKind::Gray) {
        for (size_t i = 0; i < pixels; ++i) out[i] = static_cast<uint8_t>(255 - gray(i));
    } else {
        const size_t stride = (band->width + 7) / 8;
        // The leftmost pixel is the highest bit of its byte: x = 10 goes to byte 1 of the row with
        // the mask 0x80 >> 2 = 0x20. Unused bits at the end of a row stay 0.
        for (size_t y = 0; y < band->height; ++y)
            for (size_t x = 0; x < band->width; ++x)
                if (gray(y * band->width + x) < 128) out[y * stride + x / 8] |= uint8_t(0x80 >> (x % 8));
    }
}

// A PNG decoded by libpng straight into a colour band, else into gray samples first.
Band ReadPng(const uint8_t* file, size_t size, BandKind kind)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, file, size))
        throw ImageError(std::string("the PNG image cannot be read: ") + image.message);
    try {
        // The header has been read but no pixels yet, so an oversized image is refused before a
        // band is allocated. libpng still holds its read state at this point, and it must be freed
        // before the exception leaves.
        CheckSize(image.width, image.height);
    } catch (...) {
        png_image_free(&image);
        throw;
    }
    Band band = ShapeBand(image.width, image.height, kind);
    image.format = kind == BandKind::Color ? PNG_FORMAT_BGR : PNG_FORMAT_GRAY;
    // Stays empty for a colour band, which libpng writes directly.
    std::vector<uint8_t> gray(kind == BandKind::Color ? 0 : size_t(image.width) * image.height);
    // A row stride of 0 means tightly packed rows, which is the layout of both the colour band and
    // the gray samples. This call releases libpng's read state whether it succeeds or fails.
    if (!png_image_finish_read(&image, nullptr, kind == BandKind::Color ? band.bytes.get() : gray.data(), 0, nullptr))
        throw ImageError(std::string("the PNG image is damaged: ") + image.message);
    if (kind != BandKind::Color) FillBand(gray.data(), false, kind, &band);
    return band;
}

// P5 (gray) and P6 (RGB) with 8-bit samples, made into the band straight from the file's bytes.
Band ReadPnm(const uint8_t* file, size_t size, BandKind kind)
{
    // Starts behind the two letters of the format mark; ReadBand has checked them and that the
    // file has at least 3 bytes.
    size_t at = 2;
    // Reads the next decimal number of the header and moves the shared position past it, so the
    // calls below must stay in the header's order: width, height, maximum value. Whitespace and
    // comments from # to the line's end are skipped first.
    auto number = [&](const char* what) {
        while (at < size && (std::isspace(file[at]) || file[at] == '#')) {
            if (file[at] == '#')
                while (at < size && file[at] != '\n') ++at;
            else ++at;
        }
        uint64_t value = 0;
        size_t digits = 0;
        // Ten digits at most keep the value far from overflowing 64 bits. An eleventh digit is an
        // error below, as otherwise the rest of a long number would be read as the next one.
        for (; at < size && std::isdigit(file[at]) && digits < 10; ++at, ++digits)
            value = value * 10 + uint64_t(file[at] - '0');
        if (digits == 0 || (at < size && std::isdigit(file[at])))
            throw ImageError(std::string("the PNM image has no readable ") + what);
        return value;
    };
    const bool rgb = file[1] == '6';
    const uint64_t width = number("width");
    const uint64_t height = number("height");
    const uint64_t maxval = number("maximum value");
    if (maxval != 255) throw ImageError("the PNM image's samples are not 8-bit (maximum value 255)");
    // Exactly one whitespace byte separates the header from the pixels. Skipping more would
    // swallow samples whose values happen to be whitespace, such as 32 or 10.
    if (at >= size || !std::isspace(file[at])) throw ImageError("the PNM image's header is damaged");
    ++at;
    // Has to come before the length check and the 32-bit casts, which rely on the bounded sides. A
    // 4 x 2 P6 image then needs 24 bytes after the header; bytes beyond the last pixel are
    // ignored.
    CheckSize(width, height);
    if (size - at < size_t(width) * height * (rgb ? 3 : 1))
        throw ImageError("the PNM image ends before its last pixel");
    Band band = ShapeBand(uint32_t(width), uint32_t(height), kind);
    FillBand(file + at, rgb, kind, &band);
    return band;
}

// The image file's bytes, mapped where the file can be mapped and read whole otherwise.
class ImageFile {
public:
    explicit ImageFile(const std::string& path)
    {
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat st {};
        if (fd < 0 || fstat(fd, &st) != 0) {
            if (fd >= 0) close(fd);
            throw ImageError("cannot read " + path);
        }
        // A pipe or an empty file cannot be mapped and goes to the read loop, as does a regular
        // file whose mapping fails.
        if (S_ISREG(st.st_mode) && st.st_size > 0) {
            void* map = mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
            if (map != MAP_FAILED) {
                map_ = map;
                data_ = static_cast<const uint8_t*>(map);
                size_ = size_t(st.st_size);
                // The mapping stays valid after its descriptor is closed.
                close(fd);
                return;
            }
        }
        for (uint8_t chunk[65536];;) {
            const ssize_t got = read(fd, chunk, sizeof chunk);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            // The length of a pipe is not known beforehand, so the bytes collected are bounded
            // here, at 2 GiB.
            if (bytes_.size() + size_t(got) > 2 * kMaxBandBytes) {
                close(fd);
                throw ImageError(path + " is too large");
            }
            bytes_.insert(bytes_.end(), chunk, chunk + got);
        }
        close(fd);
        // Taken only after the last insert, since growing the vector can move its bytes.
        data_ = bytes_.data();
        size_ = bytes_.size();
    }
    ~ImageFile()
    {
        if (map_) munmap(map_, size_);
    }
    // A copy would unmap the same memory a second time, or point into the other object's vector.
    ImageFile(const ImageFile&) = delete;
    ImageFile& operator=(const ImageFile&) = delete;
    const uint8_t* Data() const { return data_; }
    size_t Size() const { return size_; }

private:
    // Null when the bytes are in bytes_; otherwise the mapping, whose length is size_.
    void* map_ = nullptr;
    std::vector<uint8_t> bytes_;
    const uint8_t* data_ = nullptr;
    size_t size_ = 0;
};

// The format is told by the first bytes, not by the file's name. Both readers write the pixels
// into the band's own block, so the band does not depend on the file, which is released on return.
Band ReadBand(const std::string& path, BandKind kind)
{
    ImageFile file(path);
    const uint8_t* bytes = file.Data();
    static const uint8_t kPng[] = {0x89, 'P', 'N', 'G'};
    if (file.Size() >= 8 && std::equal(std::begin(kPng), std::end(kPng), bytes))
        return ReadPng(bytes, file.Size(), kind);
    if (file.Size() >= 3 && bytes[0] == 'P' && (bytes[1] == '5' || bytes[1] == '6'))
        return ReadPnm(bytes, file.Size(), kind);
    throw ImageError(path + " is neither a PNG nor a PNM (P5, P6) image");
}

// Looks beside the running executable, whatever the current folder is. The result is empty if the
// executable's path cannot be resolved.
std::u16string DefaultCodecLibrary()
{
    std::error_code ec;
    const auto exe = std::filesystem::canonical("/proc/self/exe", ec);
    return ec ? std::u16string() : qvp::ImportHostPath((exe.parent_path() / "libqvmmr.so").string());
}

// Ties the spool file's initialisation and deletion to a scope, so that every return from Run
// after this point cleans it up.
struct SpoolHolder {
    std::unique_ptr<SpoolFile> spool = std::make_unique<SpoolFile>();
    SpoolHolder() { SpoolFileInit(spool.get(), false, nullptr, nullptr); }
    ~SpoolHolder() { SpoolFileDelete(spool.get()); }
};

// Reads the options, makes the band, has it compressed in place and prints the outcome. Failures
// with the image or the output file return 1, while wrong arguments leave as UsageError for the
// caller.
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
        // A 0x prefix is dropped only if something follows it, so 0xCC and CC mean the same.
        const std::string digits = rop.size() > 2 && (rop[1] == 'x' || rop[1] == 'X') && rop[0] == '0' ? rop.substr(2)
                                                                                                       : rop;
        if (digits.empty() || !Qvpf::ParseHex(digits.c_str(), &ropCode) || ropCode > 0xFF)
            throw UsageError("--rop takes a ternary raster operation code in hexadecimal, 00 to FF");
    }
    // The two codec methods work on 1-bit pixels, so --gray has no effect with them, and --codec
    // matters only for them.
    const bool oneBit = requested == kBandMethodCodecType1 || requested == kBandMethodCodecType2;

    Band band;
    try {
        band = ReadBand(operands[0], oneBit ? BandKind::OneBit : gray ? BandKind::Gray : BandKind::Color);
    } catch (const ImageError& e) {
        std::cerr << "band: " << e.what() << "\n";
        return 1;
    }
    // A copy, because the compressor gets pointers to the format kind, the method and the byte
    // count; the values printed below are the ones it leaves there.
    uint8_t kind = band.kind;

    // The table has to outlive the compression, which uses it through the request. The deleter is
    // not called while the pointer is null.
    std::unique_ptr<CompressionCodecTable, void (*)(CompressionCodecTable*)> table(nullptr, FreeCompressionLibrary);
    if (oneBit) {
        const std::u16string library = codec.empty() ? DefaultCodecLibrary() : HostFile(codec);
        table.reset(LoadCompressionLibrary(library.c_str()));
        // Not an error: the run goes on with a null table.
        if (!table) std::cerr << "band: the compression library cannot be used; the band stays uncompressed\n";
    }
    SpoolHolder spool;
    uint8_t method = kBandMethodNone;
    uint32_t count = static_cast<uint32_t>(band.size);
    BandCompressionRequest request;
    request.imageFlag = 1;
    request.bitsPerPixel = band.bits;
    // CheckSize has limited both sides to 65535, so the narrowing loses nothing.
    request.width = static_cast<uint16_t>(band.width);
    request.height = static_cast<uint16_t>(band.height);
    request.method = &method;
    request.requestedMethod = static_cast<uint8_t>(requested);
    request.formatKind = &kind;
    request.byteCount = &count;
    request.spool = spool.spool.get();
    request.ropKind = 2;
    request.ropCode = static_cast<int32_t>(ropCode);
    request.codecTable = table.get();
    // Only this result ends the run with an error; after any other, the method printed tells what
    // was done.
    if (CompressImageBand(request, band.bytes.get()) == kBandFatal) {
        std::cerr << "band: the compressed bytes could not be read back from the spool file\n";
        return 1;
    }
    // The casts make the one-byte values print as numbers and not as characters.
    std::cout << "method " << int(method) << " format " << int(kind) << " bytes " << count << "\n";
    if (!out.empty()) {
        std::ofstream file(out, std::ios::binary | std::ios::trunc);
        // The result is in the band's own block, so the first count bytes are what would be sent,
        // compressed or not.
        file.write(reinterpret_cast<const char*>(band.bytes.get()), std::streamsize(count));
        // Closing first flushes the buffered bytes, so that the check below also sees a write that
        // fails only then.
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

// The command's entry point, exported under an unmangled name even when the library is built with
// hidden symbols; Run itself has internal linkage.
extern "C" __attribute__((visibility("default"))) int QvHostBandCommand(const qvhost::Args& args)
{
    return qvhost::Run(args);
}
