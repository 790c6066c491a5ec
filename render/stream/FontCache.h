// FontCache: the render side's map of the printer's memory for downloaded glyphs. The memory is cut into
// blocks that always cover the whole capacity without overlap; each block is free or holds one glyph, named
// by its tag. The blocks form a list in least-recently-used order: a glyph found again moves to the most
// recently used end, and room for a new glyph is taken from the least recently used end first.
//
// Besides the list the cache keeps three indexes, so that no operation walks the list: the blocks by tag,
// by address (for neighbours in memory), and a tree in list order that knows the largest block below each of
// its nodes (for the first block from the least recently used end that is large enough). FindGlyph does not
// touch the tree: a block it moves keeps its older place there until a search meets it and puts it right.
// FindGlyph then costs the same with 10 or with 10,000 blocks, and Probe and Commit grow with the logarithm
// of the count. The addresses chosen are those a plain walk of the list would choose.
//
// Threads: one cache belongs to one job and is used on that job's thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <unordered_map>
#include <vector>

namespace Qvrend {

// What a block holds: glyph code, font identity and glyph kind. All zero: the block is free.
struct FontCacheTag {
    uint16_t glyphCode = 0;
    uint16_t fontId = 0;
    uint32_t kind = 0;

    bool IsFree() const { return glyphCode == 0 && fontId == 0 && kind == 0; }
    uint64_t Key() const { return uint64_t{kind} << 32 | uint32_t{fontId} << 16 | glyphCode; }
    friend bool operator==(const FontCacheTag&, const FontCacheTag&) = default;
};

inline constexpr uint32_t kFontCacheGranule = 64;
inline constexpr uint32_t kFontCacheNoAddress = 0xFFFFFFFF;

// One block as the list shows it, for callers that inspect the cache.
struct FontCacheBlock {
    uint32_t address;
    uint32_t size;
    FontCacheTag tag;
};

class FontCache {
public:
    // The capacity is rounded down to a multiple of 64; the whole memory starts as one free block at 0.
    explicit FontCache(uint32_t capacity);

    uint32_t Capacity() const { return capacity_; }
    size_t BlockCount() const { return live_; }

    // The address of the block that holds the glyph, which becomes the most recently used; kFontCacheNoAddress
    // when the glyph is not held.
    uint32_t FindGlyph(const FontCacheTag& tag);
    // The address a glyph of `size` bytes would get (rounded up to a multiple of 64); nothing changes.
    // kFontCacheNoAddress for a size of 0 or one not below the capacity.
    uint32_t Probe(uint32_t size) const;
    // Takes the room Probe names for the glyph and returns its address; the glyph's block becomes the most
    // recently used and glyphs whose room was taken are forgotten. kFontCacheNoAddress, with nothing changed,
    // for the sizes Probe refuses or a free (all-zero) tag. A glyph already held loses its old block, which
    // becomes free where it stands in the list.
    uint32_t Commit(const FontCacheTag& tag, uint32_t size);
    // Forgets every glyph: one free block of the whole capacity.
    void Reset();

    // The blocks from the least to the most recently used.
    std::vector<FontCacheBlock> Blocks() const;

private:
    static constexpr uint32_t kNone = 0xFFFFFFFF;
    struct Node {
        uint32_t address = 0;
        uint32_t size = 0;
        FontCacheTag tag;
        int64_t order = 0;  // rises from the least to the most recently used end
        uint32_t prev = kNone;
        uint32_t next = kNone;
    };
    // A block's place in the size tree: its order when it was put there, which is never above its order now.
    struct TreeNode {
        int64_t key = 0;
        uint32_t priority = 0;
        uint32_t left = kNone, right = kNone;
        uint32_t largest = 0;  // the largest size in this subtree
    };
    // Where a glyph of a size goes: the block found and, when it must grow, the range it grows to.
    struct Choice {
        uint32_t node = kNone;
        uint32_t start = 0;
        uint32_t end = 0;
        bool merge = false;
    };

    Choice Choose(uint32_t size) const;
    uint32_t NewNode(uint32_t address, uint32_t size);
    void Unlink(uint32_t n);
    void LinkFirst(uint32_t n);
    void LinkLast(uint32_t n);
    void Forget(uint32_t n);  // drops the block's glyph from the tag index
    void Release(uint32_t n);
    // The block that begins where the range ends or ends where it begins, whichever the list names first.
    uint32_t Neighbour(uint32_t start, uint32_t end) const;
    // The size tree (a treap keyed by order, largest size kept per subtree).
    void TreeInsert(uint32_t n) const;
    void TreeErase(uint32_t n) const;
    uint32_t FirstAtLeast(uint32_t size) const;
    void TreeUpdate(uint32_t t) const;
    void TreeSplit(uint32_t t, int64_t key, uint32_t* less, uint32_t* rest) const;
    uint32_t TreeMerge(uint32_t a, uint32_t b) const;

    uint32_t capacity_ = 0;
    std::vector<Node> nodes_;
    std::vector<uint32_t> spare_;
    size_t live_ = 0;
    uint32_t first_ = kNone;
    uint32_t last_ = kNone;
    int64_t lowOrder_ = 0;
    int64_t highOrder_ = 0;
    // The size tree is put right by searches, which change nothing the caller can see.
    mutable std::vector<TreeNode> tree_;
    mutable uint32_t root_ = kNone;
    uint32_t seed_ = 0x9E3779B9;
    std::unordered_map<uint64_t, uint32_t> byTag_;
    std::map<uint32_t, uint32_t> byAddress_;
};

}  // namespace Qvrend
