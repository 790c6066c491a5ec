/*
 * Turns UTF-16 text into positioned glyphs through HarfBuzz, whose functions are reached through
 * the table DrawLib returns. Open builds a face and a font over the bytes of a font file once;
 * Shape then lays out each text in a buffer of its own and only reads that font, so calls share
 * nothing they change. Results stay in font units, so one Shaper can serve several text sizes.
 */
#include "gdi/Shaping.h"

#include <limits>

#include "gdi/DrawLibraries.h"
#include "gdi/Objects.h"

namespace qvp::gdi {

std::shared_ptr<const Shaper> Shaper::Open(FontBytes bytes, int faceIndex)
{
    // HarfBuzz takes a blob's length as an unsigned int, so a larger file would be cut short by
    // the cast below.
    if (!DrawLibrariesReady() || !bytes.data || bytes.size == 0 || faceIndex < 0 ||
        bytes.size > std::numeric_limits<unsigned int>::max())
        return nullptr;
    const DrawFunctions& hb = DrawLib();
    // The blob holds a share of the bytes from here on: HarfBuzz hands it back to be let go with the last face
    // over them.
    auto* held = new FontBytes(std::move(bytes));
    hb_blob_t* blob = hb.hb_blob_create(reinterpret_cast<const char*>(held->data), unsigned(held->size),
                                        HB_MEMORY_MODE_READONLY, held,
                                        [](void* p) { delete static_cast<FontBytes*>(p); });
    // The constructor is private, so make_shared cannot be used; from here on an early return
    // releases what was made through the destructor.
    std::shared_ptr<Shaper> s(new Shaper);
    s->face_ = hb.hb_face_create(blob, unsigned(faceIndex));
    // The face keeps its own reference to the blob, so this drops only ours.
    hb.hb_blob_destroy(blob);
    // HarfBuzz answers unusable data with an empty face, not null, so the glyph count is the test.
    if (hb.hb_face_get_glyph_count(s->face_) == 0) return nullptr;
    s->font_ = hb.hb_font_create(s->face_);
    // Positions in font units: the caller scales them to its size and rounds as GDI rounds advances.
    const int upem = int(hb.hb_face_get_upem(s->face_));
    hb.hb_font_set_scale(s->font_, upem, upem);
    return s;
}

Shaper::~Shaper()
{
    // Either pointer is null when Open gave up early.
    if (font_) DrawLib().hb_font_destroy(font_);
    if (face_) DrawLib().hb_face_destroy(face_);
}

std::vector<ShapedGlyph> Shaper::Shape(std::u16string_view text) const
{
    std::vector<ShapedGlyph> out;
    if (text.empty() || text.size() > size_t(std::numeric_limits<int>::max() / 4)) return out;
    const DrawFunctions& hb = DrawLib();
    hb_buffer_t* buffer = hb.hb_buffer_create();
    hb.hb_buffer_add_utf16(buffer, reinterpret_cast<const uint16_t*>(text.data()), int(text.size()), 0,
                           int(text.size()));
    // Set before the guess, which fills in only what is still unset: Hebrew text would otherwise
    // turn right to left.
    hb.hb_buffer_set_direction(buffer, HB_DIRECTION_LTR);
    hb.hb_buffer_guess_segment_properties(buffer);
    static const hb_feature_t kNoLatinLigatures[] = {
        {HB_TAG('l', 'i', 'g', 'a'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
        {HB_TAG('c', 'l', 'i', 'g'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
    };
    hb.hb_shape(font_, buffer, kNoLatinLigatures, 2);
    if (hb.hb_buffer_allocation_successful(buffer)) {
        unsigned int count = 0;
        const hb_glyph_info_t* info = hb.hb_buffer_get_glyph_infos(buffer, &count);
        const hb_glyph_position_t* pos = hb.hb_buffer_get_glyph_positions(buffer, nullptr);
        out.reserve(count);
        // After shaping, codepoint holds the glyph's index in the face, no longer a character.
        for (unsigned int i = 0; i < count; ++i)
            out.push_back({info[i].codepoint, info[i].cluster, pos[i].x_advance, pos[i].x_offset, pos[i].y_offset});
    }
    hb.hb_buffer_destroy(buffer);
    return out;
}

}  // namespace qvp::gdi
