// Pixels of the packed DIBs that bitmap and icon handles hold, and the copies LoadImageW makes of them.
#include "module/Pictures.h"

#include <algorithm>
#include <cstring>

namespace qvp::pictures {

namespace {

// Reads 32 bits at a byte offset, or gives 0 when they would pass the end of the data. Pixels
// relies on this: an empty DIB yields header size 0 and is refused there, with no length check of
// its own. memcpy is used because an offset need not be aligned.
uint32_t Read32(const std::vector<uint8_t>& d, std::size_t at)
{
    uint32_t v = 0;
    if (at + 4 <= d.size()) std::memcpy(&v, d.data() + at, 4);
    return v;
}
uint16_t Read16(const std::vector<uint8_t>& d, std::size_t at)
{
    uint16_t v = 0;
    if (at + 2 <= d.size()) std::memcpy(&v, d.data() + at, 2);
    return v;
}

// A channel of a bit field scaled to eight bits.
uint32_t Channel(uint32_t pixel, uint32_t mask)
{
    if (!mask) return 0;
    int shift = 0;
    while (!((mask >> shift) & 1)) ++shift;
    const uint32_t bits = mask >> shift;
    const uint32_t value = (pixel & mask) >> shift;
    return bits ? value * 255 / bits : 0;
}

}  // namespace

// Works in order through header, masks, colour table and pixels, with the offset at moving past
// each part. All refusals come before the first write to an output, so a false result leaves argb,
// width and height as they were.
bool Pixels(const ImageData& image, std::vector<uint32_t>* argb, int* width, int* height)
{
    const auto& d = image.dib;
    const uint32_t headerSize = Read32(d, 0);
    int w = 0, h = 0, bits = 0;
    uint32_t compression = 0, used = 0;
    // The 12-byte header has 16-bit sizes at other offsets and no compression field, so
    // compression and used stay 0.
    bool core = headerSize == 12;
    if (core) {
        w = Read16(d, 4);
        h = static_cast<int16_t>(Read16(d, 6));
        bits = Read16(d, 10);
    } else if (headerSize >= 40) {
        w = static_cast<int32_t>(Read32(d, 4));
        h = static_cast<int32_t>(Read32(d, 8));
        bits = Read16(d, 14);
        compression = Read32(d, 16);
        used = Read32(d, 32);
    } else {
        return false;
    }
    // A negative height means the rows are stored top first. The sign is noted here because the
    // next line drops it.
    const bool topDown = h < 0;
    h = h < 0 ? -h : h;
    // This bound also keeps the size products below small: a row has at most 32767 * 32 bits.
    if (w <= 0 || h <= 0 || w > 32767 || h > 32767) return false;
    constexpr uint32_t kRgb = 0, kBitfields = 3;
    if (compression != kRgb && compression != kBitfields) return false;
    uint32_t masks[4] = {0, 0, 0, 0};
    std::size_t at = headerSize;
    if (compression == kBitfields) {
        // After a 40-byte header three masks follow as separate data, so at moves on by 12. Longer
        // headers hold four masks, alpha included, inside themselves at offset 40, and at stays at
        // the header's end.
        if (headerSize == 40) {
            for (int i = 0; i < 3; ++i) masks[i] = Read32(d, at + 4 * static_cast<std::size_t>(i));
            at += 12;
        } else {
            for (int i = 0; i < 4; ++i) masks[i] = Read32(d, 40 + 4 * static_cast<std::size_t>(i));
        }
    } else if (bits == 16) {
        // Without bit fields, 16-bit pixels are five bits per channel and 32-bit pixels eight.
        // masks[3] stays 0, which the alpha choice below tests.
        masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
    } else if (bits == 32) {
        masks[0] = 0x00FF0000, masks[1] = 0x0000FF00, masks[2] = 0x000000FF;
    }
    std::vector<uint32_t> palette;
    if (bits <= 8) {
        // A count of 0 means a full table: 16 entries at 4 bits. A larger count than the depth can
        // index is cut to that size.
        const std::size_t entries = used ? std::min<uint32_t>(used, 1u << bits) : (1u << bits);
        const std::size_t entrySize = core ? 3 : 4;
        for (std::size_t i = 0; i < entries; ++i) {
            const std::size_t p = at + i * entrySize;
            // Only the three colour bytes, stored blue, green, red, are needed; the fourth byte of
            // a longer entry is ignored.
            if (p + 3 > d.size()) return false;
            palette.push_back(0xFF000000u | (uint32_t(d[p + 2]) << 16) | (uint32_t(d[p + 1]) << 8) | d[p]);
        }
        at += entries * entrySize;
    }
    // Rows are padded to whole 32-bit words: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4
    // words, so 16 bytes.
    const std::size_t stride = ((static_cast<std::size_t>(w) * static_cast<std::size_t>(bits) + 31) / 32) * 4;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
    // The one bounds check for all rows. The loops below index line without testing again, so it
    // has to stay ahead of them.
    if (at + stride * static_cast<std::size_t>(h) > d.size()) return false;
    argb->assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0);
    bool anyAlpha = false;
    for (int row = 0; row < h; ++row) {
        // Output rows run from the top, so a bottom-up picture of height 3 takes its row 0 from
        // stored row 2.
        const uint8_t* line = d.data() + at + stride * static_cast<std::size_t>(topDown ? row : h - 1 - row);
        for (int col = 0; col < w; ++col) {
            uint32_t px = 0;
            switch (bits) {
            case 1:
            case 4:
            case 8: {
                const std::size_t bit = static_cast<std::size_t>(col) * static_cast<std::size_t>(bits);
                // The leftmost pixel sits in the highest bits of a byte. At 4 bits, column 3
                // starts at bit 12: byte 1, shift 8 - 4 - 4 = 0, the low half.
                const uint32_t index = (line[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
                // The table may be shorter than the depth allows, so an index past its end becomes
                // opaque black.
                px = index < palette.size() ? palette[index] : 0xFF000000u;
                break;
            }
            case 16:
            case 32: {
                const uint32_t raw = bits == 16 ? uint32_t(line[col * 2]) | (uint32_t(line[col * 2 + 1]) << 8)
                                                : Read32(d, static_cast<std::size_t>(line - d.data()) + col * 4u);
                // Alpha comes from its mask if there is one, else from the top byte of a plain
                // 32-bit pixel, else it is 255.
                const uint32_t alpha = bits == 32 && masks[3]              ? Channel(raw, masks[3])
                                       : bits == 32 && compression == kRgb ? raw >> 24
                                                                           : 255;
                if (bits == 32 && alpha) anyAlpha = true;
                px = (alpha << 24) | (Channel(raw, masks[0]) << 16) | (Channel(raw, masks[1]) << 8) |
                     Channel(raw, masks[2]);
                break;
            }
            case 24:
                px = 0xFF000000u | (uint32_t(line[col * 3 + 2]) << 16) | (uint32_t(line[col * 3 + 1]) << 8) |
                     line[col * 3];
                break;
            default: break;
            }
            (*argb)[static_cast<std::size_t>(row) * static_cast<std::size_t>(w) + static_cast<std::size_t>(col)] = px;
        }
    }
    // A 32-bit picture whose fourth byte is 0 everywhere has no alpha: it is opaque.
    if (bits == 32 && !anyAlpha)
        for (uint32_t& px : *argb) px |= 0xFF000000u;
    *width = w;
    *height = h;
    return true;
}

// Scales by picking one source pixel for each target pixel, without blending. argb must hold width
// * height pixels, top row first, and cx and cy must be positive because they size the buffer and
// divide.
std::shared_ptr<ImageData> FromPixels(const std::vector<uint32_t>& argb, int width, int height, int cx, int cy,
                                      bool icon)
{
    auto image = std::make_shared<ImageData>();
    image->icon = icon;
    image->width = cx;
    image->height = cy;  // bottom-up
    image->bitCount = 32;
    const std::size_t pixels = static_cast<std::size_t>(cx) * static_cast<std::size_t>(cy);
    // Zero filling sets the header fields not written below, compression among them, so Pixels can
    // read the result back as plain 32-bit.
    image->dib.assign(40 + pixels * 4, 0);
    auto put32 = [&](std::size_t at, uint32_t v) { std::memcpy(image->dib.data() + at, &v, 4); };
    put32(0, 40);
    put32(4, static_cast<uint32_t>(cx));
    put32(8, static_cast<uint32_t>(cy));
    image->dib[12] = 1;
    image->dib[14] = 32;
    put32(20, static_cast<uint32_t>(pixels * 4));
    for (int row = 0; row < cy; ++row) {
        // Rounds down and stays below height because row is below cy: 4 rows to 2 takes rows 0 and
        // 2, and 2 rows to 4 takes 0, 0, 1, 1. The 64-bit product cannot overflow.
        const int from = static_cast<int>(static_cast<int64_t>(row) * height / cy);
        for (int col = 0; col < cx; ++col) {
            const int fromCol = static_cast<int>(static_cast<int64_t>(col) * width / cx);
            // Counts rows from the end, since the positive height in the header declares a
            // bottom-up picture.
            put32(40 + (static_cast<std::size_t>(cy - 1 - row) * static_cast<std::size_t>(cx) +
                        static_cast<std::size_t>(col)) *
                           4,
                  argb[static_cast<std::size_t>(from) * static_cast<std::size_t>(width) +
                       static_cast<std::size_t>(fromCol)]);
        }
    }
    return image;
}

std::shared_ptr<ImageData> IconFromBitmap(const ImageData& bitmap, int cx, int cy)
{
    std::vector<uint32_t> argb;
    int w = 0, h = 0;
    if (!Pixels(bitmap, &argb, &w, &h)) return nullptr;
    // The test ignores alpha, so magenta matches whatever its fourth byte held. Colour is cleared
    // along with alpha.
    for (uint32_t& px : argb)
        if ((px & 0x00FFFFFFu) == 0x00FF00FFu) px = 0;  // magenta is the mask: transparent
    // A size of 0 or less keeps the bitmap's own, separately for each direction.
    return FromPixels(argb, w, h, cx > 0 ? cx : w, cy > 0 ? cy : h, true);
}

}  // namespace qvp::pictures
