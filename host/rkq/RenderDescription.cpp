/*
 * Looks up paper sizes and font face names in two binary files held in memory, ddd_ and cdd_.
 * Entries reads a directory in ddd_ to list the records of one type, each as a file, an id and an
 * offset; PaperSize and FontFace then walk those records field by field. Nothing is cached, so
 * each lookup parses the tables again. Damaged or truncated data yields an empty result instead of
 * an error.
 */
#include "host/rkq/RenderDescription.h"

namespace qvrkq {

namespace {

// The record types in the order of the directory's slots.
constexpr unsigned kSlotTypes[] = {3,  4,  5,  6,  17, 7,  8,  9,  10, 11, 12, 13,
                                   14, 15, 16, 18, 19, 20, 21, 22, 23, 24, 25};

// Little-endian reads that answer nothing past the end of the file.
struct Cursor {
    const std::vector<uint8_t>& file;
    uint64_t pos;
    // Stays false once a read fails; later reads then give 0, so callers can read several fields
    // and test once.
    bool ok = true;

    uint64_t Take(unsigned n)
    {
        if (!ok || pos + n > file.size()) {
            ok = false;
            return 0;
        }
        uint64_t v = 0;
        for (unsigned i = 0; i < n; ++i) v |= uint64_t(file[pos + i]) << (8 * i);
        pos += n;
        return v;
    }
    uint16_t U16() { return static_cast<uint16_t>(Take(2)); }
    uint32_t U32() { return static_cast<uint32_t>(Take(4)); }
    void Skip(uint64_t n)
    {
        if (!ok || pos + n > file.size()) ok = false;
        pos += n;
    }
    // A record text as complemented bytes up to the terminator (resource references are not followed).
    std::string Text(uint64_t length)
    {
        std::string text;
        if (!ok || pos + length > file.size()) {
            ok = false;
            return text;
        }
        // A stored 0xFF complements to 0 and ends the text; 0xBE becomes 'A'. The position still
        // advances by the full length.
        for (uint64_t i = 0; i < length; ++i) {
            const auto c = static_cast<char>(~file[pos + i]);
            if (c == 0) break;
            text += c;
        }
        pos += length;
        return text;
    }
};

}  // namespace

std::vector<RenderDescription::Entry> RenderDescription::Entries(unsigned type) const
{
    std::vector<Entry> entries;
    Cursor head{ddd_, 224};
    // The stored offset counts from the byte after itself: 100 means position 328.
    const uint64_t directory = 228 + uint64_t(head.U32());
    size_t slot = 0;
    while (slot < std::size(kSlotTypes) && kSlotTypes[slot] != type) ++slot;
    if (!head.ok || slot == std::size(kSlotTypes)) return entries;
    // Slots are 7 bytes each after a 6-byte header, with the block offset 3 bytes in. Type 17 is
    // slot 4, so its offset lies at directory + 37.
    Cursor dir{ddd_, directory + 6 + 7 * slot + 3};
    Cursor block{ddd_, dir.U32()};
    if (!dir.ok) return entries;
    block.Skip(4);
    const uint16_t count = block.U16();
    for (unsigned n = 0; n < count && block.ok; ++n) {
        const uint64_t selector = block.Take(1);
        const uint16_t id = block.U16();
        const uint32_t offset = block.U32();
        // Entries read before a truncation are kept.
        if (block.ok) entries.push_back({selector == 2 ? &ddd_ : &cdd_, id, offset});
    }
    return entries;
}

std::optional<RenderDescription::Entry> RenderDescription::FindById(unsigned type, uint16_t id) const
{
    for (const Entry& e : Entries(type))
        if (e.id == id) return e;
    return std::nullopt;
}

std::optional<SheetSize> RenderDescription::PaperSize(uint8_t code) const
{
    for (const Entry& e : Entries(10)) {
        Cursor r{*e.file, e.offset};
        r.Skip(4 + 2);
        r.Skip(r.U16());  // name
        r.Skip(1);        // attribute
        const uint16_t pair1 = r.U16();
        r.Skip(4);  // size pairs 2 and 3
        const uint16_t code1 = r.U16();
        // Only the low byte counts: 0x0109 matches code 9.
        if (!r.ok || (code1 & 0xFF) != code) continue;
        std::optional<Entry> pair = FindById(17, pair1);
        if (!pair) continue;
        Cursor p{*pair->file, pair->offset};
        p.Skip(4 + 2);
        const uint16_t width = p.U16(), length = p.U16();
        // Stored in tenths of a millimetre, so 2100 gives 210 mm. A zero dimension moves the
        // search on to the next record.
        if (p.ok && width > 0 && length > 0) return SheetSize{width / 10.0, length / 10.0};
    }
    return std::nullopt;
}

std::string RenderDescription::FontFace(int code) const
{
    // These bits are ignored on both sides, so id 0x1F3 matches code 0x102.
    constexpr int kStyleBits = 0x01 | 0x08 | 0xF0;
    for (const Entry& e : Entries(11)) {
        if ((e.id & ~kStyleBits) != (code & ~kStyleBits)) continue;
        Cursor r{*e.file, e.offset};
        r.Skip(4 + 2);
        r.Skip(r.U16());  // name
        r.Skip(r.U16());  // second text
        const uint16_t faces = r.U16();
        if (!r.ok || faces == 0) continue;
        std::vector<uint16_t> lengths;
        // The lengths of all faces precede the first text, so all must be read to reach it.
        for (unsigned n = 0; n < faces; ++n) lengths.push_back(r.U16());
        std::string face = r.Text(lengths[0]);
        if (r.ok && !face.empty()) return face;
    }
    return std::string();
}

}  // namespace qvrkq
