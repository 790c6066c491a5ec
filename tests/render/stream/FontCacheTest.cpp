#include "render/stream/FontCache.h"

#include <gtest/gtest.h>

#include <iterator>
#include <list>
#include <random>
#include <set>

namespace qvtest {
namespace {

using Qvrend::FontCache;
using Qvrend::FontCacheBlock;
using Qvrend::FontCacheTag;
using Qvrend::kFontCacheNoAddress;

FontCacheTag GlyphTag(uint16_t code) { return FontCacheTag{code, 7, 0x21}; }

// The blocks as (address, size, glyph code; 0 free), least recently used first.
struct CacheRow {
    uint32_t address, size;
    uint16_t code;
    friend bool operator==(const CacheRow&, const CacheRow&) = default;
};
std::vector<CacheRow> CacheRows(const FontCache& cache)
{
    std::vector<CacheRow> rows;
    for (const FontCacheBlock& b : cache.Blocks()) rows.push_back({b.address, b.size, b.tag.glyphCode});
    return rows;
}

TEST(FontCacheTest, NewCacheIsOneFreeBlockOfTheCapacityRoundedDown)
{
    FontCache cache(1000);
    EXPECT_EQ(cache.Capacity(), 960u);
    EXPECT_EQ(CacheRows(cache), (std::vector<CacheRow>{{0, 960, 0}}));
    // Sizes round up to 64; a size not below the capacity, or none, has no room.
    EXPECT_EQ(cache.Probe(100), 832u);
    EXPECT_EQ(cache.Probe(896), 64u);
    EXPECT_EQ(cache.Probe(897), kFontCacheNoAddress);
    EXPECT_EQ(cache.Probe(960), kFontCacheNoAddress);
    EXPECT_EQ(cache.Probe(0), kFontCacheNoAddress);
    EXPECT_EQ(cache.Commit(FontCacheTag{}, 64), kFontCacheNoAddress);
    EXPECT_EQ(CacheRows(cache), (std::vector<CacheRow>{{0, 960, 0}}));
}

TEST(FontCacheTest, CommitTakesTheEndOfALargerBlockAndTheWholeOfAnEqualOne)
{
    FontCache cache(384);
    EXPECT_EQ(cache.Commit(GlyphTag(1), 100), 256u);  // 128 bytes from the end of the free block
    EXPECT_EQ(CacheRows(cache), (std::vector<CacheRow>{{0, 256, 0}, {256, 128, 1}}));
    EXPECT_EQ(cache.Probe(128), 128u);
    EXPECT_EQ(cache.Commit(GlyphTag(2), 128), 128u);
    EXPECT_EQ(cache.Commit(GlyphTag(3), 65), 0u);  // the rest, 128 bytes, is exactly large enough
    EXPECT_EQ(CacheRows(cache), (std::vector<CacheRow>{{256, 128, 1}, {128, 128, 2}, {0, 128, 3}}));

    // A glyph found again becomes the most recently used.
    EXPECT_EQ(cache.FindGlyph(GlyphTag(1)), 256u);
    EXPECT_EQ(CacheRows(cache), (std::vector<CacheRow>{{128, 128, 2}, {0, 128, 3}, {256, 128, 1}}));
    EXPECT_EQ(cache.FindGlyph(GlyphTag(9)), kFontCacheNoAddress);
    EXPECT_EQ(cache.FindGlyph(FontCacheTag{2, 8, 0x21}), kFontCacheNoAddress);  // another font

    // The least recently used glyph gives its room to a new one of the same size.
    EXPECT_EQ(cache.Commit(GlyphTag(4), 128), 128u);
    EXPECT_EQ(cache.FindGlyph(GlyphTag(2)), kFontCacheNoAddress);
    EXPECT_EQ(CacheRows(cache), (std::vector<CacheRow>{{0, 128, 3}, {256, 128, 1}, {128, 128, 4}}));
}

TEST(FontCacheTest, NoBlockLargeEnoughMergesNeighboursOfTheLeastRecentlyUsed)
{
    FontCache cache(384);
    cache.Commit(GlyphTag(1), 128);  // 256
    cache.Commit(GlyphTag(2), 128);  // 128
    cache.Commit(GlyphTag(3), 128);  // 0
    cache.FindGlyph(GlyphTag(3));
    ASSERT_EQ(CacheRows(cache), (std::vector<CacheRow>{{256, 128, 1}, {128, 128, 2}, {0, 128, 3}}));

    // Glyph 1 at 256 is the least recently used; its only neighbour is glyph 2 at 128: 256 bytes from 128.
    EXPECT_EQ(cache.Probe(192), 128u);
    EXPECT_EQ(CacheRows(cache), (std::vector<CacheRow>{{256, 128, 1}, {128, 128, 2}, {0, 128, 3}}));
    EXPECT_EQ(cache.Commit(GlyphTag(4), 192), 128u);
    EXPECT_EQ(CacheRows(cache), (std::vector<CacheRow>{{320, 64, 0}, {0, 128, 3}, {128, 192, 4}}));
    EXPECT_EQ(cache.FindGlyph(GlyphTag(1)), kFontCacheNoAddress);
    EXPECT_EQ(cache.FindGlyph(GlyphTag(2)), kFontCacheNoAddress);
    EXPECT_EQ(cache.FindGlyph(GlyphTag(3)), 0u);
}

TEST(FontCacheTest, MergeTakesTheNeighbourTheListNamesFirst)
{
    FontCache cache(256);
    cache.Commit(GlyphTag(1), 64);   // 192
    cache.Commit(GlyphTag(2), 64);   // 128
    cache.Commit(GlyphTag(3), 128);  // 0
    cache.FindGlyph(GlyphTag(1));
    ASSERT_EQ(CacheRows(cache), (std::vector<CacheRow>{{128, 64, 2}, {0, 128, 3}, {192, 64, 1}}));
    // Glyph 2 lies between glyph 3 (before it in memory) and glyph 1 (after it); glyph 3 comes first in the
    // list, so the range grows downwards and starts at 0.
    EXPECT_EQ(cache.Probe(192), 0u);
    EXPECT_EQ(cache.Commit(GlyphTag(4), 150), 0u);
    EXPECT_EQ(CacheRows(cache), (std::vector<CacheRow>{{192, 64, 1}, {0, 192, 4}}));

    cache.Reset();
    EXPECT_EQ(CacheRows(cache), (std::vector<CacheRow>{{0, 256, 0}}));
    EXPECT_EQ(cache.FindGlyph(GlyphTag(1)), kFontCacheNoAddress);
}

// The cache as a plain list walked the long way: the model the indexed cache must agree with.
class ListModelCache {
public:
    explicit ListModelCache(uint32_t capacity) : capacity_(capacity / 64 * 64) { Reset(); }
    void Reset() { blocks_.assign(1, {0, capacity_, {}}); }

    uint32_t Find(const FontCacheTag& tag)
    {
        for (auto it = blocks_.end(); it != blocks_.begin();) {
            --it;
            if (!it->tag.IsFree() && it->tag == tag) {
                blocks_.splice(blocks_.end(), blocks_, it);
                return it->address;
            }
        }
        return kFontCacheNoAddress;
    }

    uint32_t Probe(uint32_t size) { return Place(size, nullptr); }
    uint32_t Commit(const FontCacheTag& tag, uint32_t size)
    {
        return tag.IsFree() ? kFontCacheNoAddress : Place(size, &tag);
    }
    std::vector<CacheRow> Rows() const
    {
        std::vector<CacheRow> rows;
        for (const FontCacheBlock& b : blocks_) rows.push_back({b.address, b.size, b.tag.glyphCode});
        return rows;
    }

private:
    uint32_t Place(uint32_t size, const FontCacheTag* tag)
    {
        uint32_t need = (size + 63) / 64 * 64;
        if (size == 0 || need >= capacity_) return kFontCacheNoAddress;
        for (auto it = blocks_.begin(); it != blocks_.end(); ++it) {
            if (it->size < need) continue;
            uint32_t address = it->address + it->size - need;
            if (!tag) return address;
            Untag(*tag);
            if (it->size == need) {
                it->tag = *tag;
                blocks_.splice(blocks_.end(), blocks_, it);
            } else {
                it->size -= need;
                it->tag = {};
                blocks_.splice(blocks_.begin(), blocks_, it);
                blocks_.push_back({address, need, *tag});
            }
            return address;
        }
        // Grow the first block over the neighbours the list names first.
        uint32_t start = blocks_.front().address, end = start + blocks_.front().size;
        std::set<uint32_t> absorbed;
        while (end - start < need) {
            auto it = std::next(blocks_.begin());
            while (it != blocks_.end() &&
                   (absorbed.count(it->address) || (it->address != end && it->address + it->size != start)))
                ++it;
            if (it == blocks_.end()) return kFontCacheNoAddress;
            absorbed.insert(it->address);
            if (it->address == end) end += it->size;
            else start = it->address;
        }
        if (!tag) return start;
        Untag(*tag);
        blocks_.remove_if([&](const FontCacheBlock& b) { return absorbed.count(b.address) != 0; });
        blocks_.pop_front();
        blocks_.push_back({start, need, *tag});
        if (end - start > need) blocks_.push_front({start + need, end - start - need, {}});
        return start;
    }
    void Untag(const FontCacheTag& tag)
    {
        for (FontCacheBlock& b : blocks_)
            if (b.tag == tag) b.tag = {};
    }

    uint32_t capacity_;
    std::list<FontCacheBlock> blocks_;
};

TEST(FontCacheTest, RandomSequencesAgreeWithTheListModel)
{
    // Small memories merge often; a large one with small glyphs holds hundreds of blocks and fragments.
    for (unsigned seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
        std::mt19937 rng(seed);
        uint32_t capacity = seed % 3 == 0 ? 65536 : seed % 3 == 1 ? 4096 : 1500;
        uint32_t largest = seed % 3 == 0 ? 300 : 700;
        FontCache cache(capacity);
        ListModelCache model(capacity);
        for (int step = 0; step < 4000; ++step) {
            FontCacheTag tag = GlyphTag(static_cast<uint16_t>(1 + rng() % (seed % 3 == 0 ? 2000 : 60)));
            uint32_t size = rng() % largest;
            unsigned op = rng() % 100;
            if (op < 45) {
                ASSERT_EQ(cache.FindGlyph(tag), model.Find(tag)) << "seed " << seed << " step " << step;
            } else if (op < 55) {
                ASSERT_EQ(cache.Probe(size), model.Probe(size)) << "seed " << seed << " step " << step;
            } else if (op < 99) {
                ASSERT_EQ(cache.Commit(tag, size), model.Commit(tag, size)) << "seed " << seed << " step " << step;
            } else {
                cache.Reset();
                model.Reset();
            }
            ASSERT_EQ(CacheRows(cache), model.Rows()) << "seed " << seed << " step " << step;
        }
    }
}

}  // namespace
}  // namespace qvtest
