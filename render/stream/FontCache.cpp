/*
 * Hands out address ranges for glyphs by splitting or merging blocks, each known by one index into
 * both nodes_ and tree_. Choose decides where a size goes; Probe only turns that choice into an
 * address, while Commit carries it out, so the two agree as long as nothing changes between them.
 * List order, tag index, address index and tree describe the same blocks and must be changed
 * together. A block's size may change only while the block is out of the tree, because the subtree
 * maxima are computed from it.
 */
#include "render/stream/FontCache.h"

#include <algorithm>

namespace Qvrend {

// A capacity of 1000 becomes 960. Below 64 it becomes 0, and the cache then has no blocks and
// refuses every size.
FontCache::FontCache(uint32_t capacity) : capacity_(capacity / kFontCacheGranule * kFontCacheGranule) { Reset(); }

void FontCache::Reset()
{
    nodes_.clear();
    tree_.clear();
    root_ = kNone;
    spare_.clear();
    byTag_.clear();
    byAddress_.clear();
    first_ = last_ = kNone;
    live_ = 0;
    lowOrder_ = highOrder_ = 0;
    if (capacity_ == 0) return;
    uint32_t n = NewNode(0, capacity_);
    LinkLast(n);
    TreeInsert(n);
}

// Reuses a released index before growing both vectors. The new block is in neither the list nor
// the tree until the caller puts it there. Growth may move the nodes, so no Node reference may be
// held across this call.
uint32_t FontCache::NewNode(uint32_t address, uint32_t size)
{
    uint32_t n;
    if (!spare_.empty()) {
        n = spare_.back();
        spare_.pop_back();
        nodes_[n] = Node{};
    } else {
        n = static_cast<uint32_t>(nodes_.size());
        nodes_.emplace_back();
        tree_.emplace_back();
    }
    // A xorshift sequence gives the tree its balance; any spread of priorities will do.
    seed_ ^= seed_ << 13;
    seed_ ^= seed_ >> 17;
    seed_ ^= seed_ << 5;
    tree_[n] = TreeNode{};
    tree_[n].priority = seed_;
    nodes_[n].address = address;
    nodes_[n].size = size;
    byAddress_[address] = n;
    ++live_;
    return n;
}

void FontCache::Unlink(uint32_t n)
{
    Node& node = nodes_[n];
    (node.prev == kNone ? first_ : nodes_[node.prev].next) = node.next;
    (node.next == kNone ? last_ : nodes_[node.next].prev) = node.prev;
    node.prev = node.next = kNone;
}

void FontCache::LinkFirst(uint32_t n)
{
    Node& node = nodes_[n];
    // Counting down here and up in LinkLast gives every link an order number of its own, so tree
    // keys never collide.
    node.order = --lowOrder_;
    node.prev = kNone;
    node.next = first_;
    (first_ == kNone ? last_ : nodes_[first_].prev) = n;
    first_ = n;
}

void FontCache::LinkLast(uint32_t n)
{
    Node& node = nodes_[n];
    node.order = ++highOrder_;
    node.next = kNone;
    node.prev = last_;
    (last_ == kNone ? first_ : nodes_[last_].next) = n;
    last_ = n;
}

// Only the tag goes; position, size and list place stay, so the tree needs no update.
void FontCache::Forget(uint32_t n)
{
    Node& node = nodes_[n];
    if (node.tag.IsFree()) return;
    auto it = byTag_.find(node.tag.Key());
    if (it != byTag_.end() && it->second == n) byTag_.erase(it);
    node.tag = {};
}

void FontCache::Release(uint32_t n)
{
    TreeErase(n);
    Forget(n);
    Unlink(n);
    byAddress_.erase(nodes_[n].address);
    spare_.push_back(n);
    --live_;
}

uint32_t FontCache::Neighbour(uint32_t start, uint32_t end) const
{
    uint32_t after = kNone, before = kNone;
    if (auto it = byAddress_.find(end); it != byAddress_.end()) after = it->second;
    // The block just before the first one at or above start is the only one that can end at start.
    if (auto it = byAddress_.lower_bound(start); it != byAddress_.begin()) {
        --it;
        const Node& node = nodes_[it->second];
        if (node.address + node.size == start) before = it->second;
    }
    if (after == kNone) return before;
    if (before == kNone) return after;
    return nodes_[after].order < nodes_[before].order ? after : before;
}

void FontCache::TreeUpdate(uint32_t t) const
{
    TreeNode& node = tree_[t];
    node.largest = nodes_[t].size;
    if (node.left != kNone) node.largest = std::max(node.largest, tree_[node.left].largest);
    if (node.right != kNone) node.largest = std::max(node.largest, tree_[node.right].largest);
}

// Nodes with keys below key go to less, the others to rest. The recursion writes straight into
// child links, so the maximum is recomputed only after it returns.
void FontCache::TreeSplit(uint32_t t, int64_t key, uint32_t* less, uint32_t* rest) const
{
    if (t == kNone) {
        *less = *rest = kNone;
    } else if (tree_[t].key < key) {
        TreeSplit(tree_[t].right, key, &tree_[t].right, rest);
        *less = t;
        TreeUpdate(t);
    } else {
        TreeSplit(tree_[t].left, key, less, &tree_[t].left);
        *rest = t;
        TreeUpdate(t);
    }
}

// Every key in a must be below every key in b; the higher priority becomes the root.
uint32_t FontCache::TreeMerge(uint32_t a, uint32_t b) const
{
    if (a == kNone) return b;
    if (b == kNone) return a;
    if (tree_[a].priority > tree_[b].priority) {
        tree_[a].right = TreeMerge(tree_[a].right, b);
        TreeUpdate(a);
        return a;
    }
    tree_[b].left = TreeMerge(a, tree_[b].left);
    TreeUpdate(b);
    return b;
}

void FontCache::TreeInsert(uint32_t n) const
{
    TreeNode& node = tree_[n];
    node.key = nodes_[n].order;
    node.left = node.right = kNone;
    TreeUpdate(n);
    uint32_t less, rest;
    TreeSplit(root_, node.key, &less, &rest);
    root_ = TreeMerge(TreeMerge(less, n), rest);
}

// Searches by the stored key, not the block's present order, which FindGlyph may have raised
// since. Keys are unique, so the range from key to key + 1 holds this node alone.
void FontCache::TreeErase(uint32_t n) const
{
    uint32_t less, rest, same, more;
    TreeSplit(root_, tree_[n].key, &less, &rest);
    TreeSplit(rest, tree_[n].key + 1, &same, &more);
    root_ = TreeMerge(less, more);
}

uint32_t FontCache::FirstAtLeast(uint32_t size) const
{
    for (;;) {
        uint32_t t = root_;
        while (t != kNone && tree_[t].largest >= size) {
            uint32_t left = tree_[t].left;
            // Going left first finds the lowest key that fits. If neither the left side nor the
            // node fits, the maximum must come from the right.
            if (left != kNone && tree_[left].largest >= size) t = left;
            else if (nodes_[t].size >= size) break;
            else t = tree_[t].right;
        }
        if (t == kNone || tree_[t].largest < size) return kNone;
        // A matching key proves this is the first fit: other fitting blocks have higher keys, and
        // their true orders are never below their keys.
        if (tree_[t].key == nodes_[t].order) return t;
        // Found again since it was put in the tree: it moves to its place now and the search goes on.
        TreeErase(t);
        TreeInsert(t);
    }
}

FontCache::Choice FontCache::Choose(uint32_t size) const
{
    // Needs 64 bits: 0xFFFFFFFF rounds up to 0x100000000, which would wrap to 0 in 32 bits and
    // pass the check below.
    uint64_t rounded = (uint64_t{size} + kFontCacheGranule - 1) / kFontCacheGranule * kFontCacheGranule;
    Choice choice;
    if (size == 0 || rounded >= capacity_) return choice;
    if (uint32_t n = FirstAtLeast(static_cast<uint32_t>(rounded)); n != kNone) {
        choice.node = n;
        choice.start = nodes_[n].address;
        choice.end = nodes_[n].address + nodes_[n].size;
        return choice;
    }
    // No block is large enough: the least recently used one grows over its neighbours in memory. The blocks
    // cover the whole capacity, so it always reaches the size before it runs out of neighbours.
    uint32_t start = nodes_[first_].address;
    uint32_t end = start + nodes_[first_].size;
    // With four 64-byte blocks and the least recently used at 192, a size of 100 needs 128: the
    // block at 128 joins and the range is 128 to 256.
    while (end - start < rounded) {
        uint32_t next = Neighbour(start, end);
        if (next == kNone) return choice;
        if (nodes_[next].address == end) end += nodes_[next].size;
        else start = nodes_[next].address;
    }
    choice.node = first_;
    choice.start = start;
    choice.end = end;
    choice.merge = true;
    return choice;
}

uint32_t FontCache::Probe(uint32_t size) const
{
    Choice c = Choose(size);
    if (c.node == kNone) return kFontCacheNoAddress;
    if (c.merge) return c.start;
    // Cannot wrap in 32 bits, since Choose has accepted only sizes that round to less than the
    // capacity.
    uint32_t rounded = (size + kFontCacheGranule - 1) / kFontCacheGranule * kFontCacheGranule;
    return c.end - rounded;
}

uint32_t FontCache::Commit(const FontCacheTag& tag, uint32_t size)
{
    if (tag.IsFree()) return kFontCacheNoAddress;
    // Choosing comes before any change, so a refusal leaves the cache as it was. The choice
    // ignores tags, so forgetting the old copy below does not upset it.
    Choice c = Choose(size);
    if (c.node == kNone) return kFontCacheNoAddress;
    uint32_t rounded = (size + kFontCacheGranule - 1) / kFontCacheGranule * kFontCacheGranule;
    // A glyph is held once: a second download of it leaves its old block free.
    if (auto it = byTag_.find(tag.Key()); it != byTag_.end()) Forget(it->second);

    uint32_t taken;
    if (!c.merge && nodes_[c.node].size > rounded) {
        // The end part of a larger block; the rest keeps the start and becomes the first to be reused.
        uint32_t rest = c.node;
        // Must precede the size change. For 100 bytes from a 1024-byte block at 0, the rest
        // shrinks to 896 and the glyph gets address 896.
        TreeErase(rest);
        Forget(rest);
        nodes_[rest].size -= rounded;
        Unlink(rest);
        LinkFirst(rest);
        TreeInsert(rest);
        taken = NewNode(c.end - rounded, rounded);
    } else if (!c.merge) {
        // It only moves towards the most recently used end, which its place in the tree allows.
        taken = c.node;
        Forget(taken);
        Unlink(taken);
    } else {
        taken = c.node;
        TreeErase(taken);
        Forget(taken);
        // Repeats the growth Choose worked out. The neighbours come in the same sequence because
        // the remaining blocks keep their order numbers until the range is complete.
        while (nodes_[taken].address != c.start || nodes_[taken].address + nodes_[taken].size != c.end) {
            Node& grown = nodes_[taken];
            uint32_t next = Neighbour(grown.address, grown.address + grown.size);
            uint32_t nextAddress = nodes_[next].address, nextSize = nodes_[next].size;
            Release(next);
            if (nextAddress < grown.address) {
                // Growing downwards changes the block's start, so its entry in the address index
                // must move with it.
                byAddress_.erase(grown.address);
                grown.address = nextAddress;
                byAddress_[nextAddress] = taken;
            }
            grown.size += nextSize;
        }
        Unlink(taken);
        // Merging can overshoot: 128 and 192 joined for 256 leave 64 over. The glyph keeps the
        // start here, unlike in a split, which is why Probe returns c.start for a merge.
        if (nodes_[taken].size > rounded) {
            nodes_[taken].size = rounded;
            uint32_t rest = NewNode(c.start + rounded, c.end - c.start - rounded);
            LinkFirst(rest);
            TreeInsert(rest);
        }
    }
    nodes_[taken].tag = tag;
    byTag_[tag.Key()] = taken;
    LinkLast(taken);
    // An exact fit never left the tree, and a second insert would corrupt it. The others go in
    // after LinkLast, as TreeInsert takes its key from the order set there.
    if (taken != c.node || c.merge) TreeInsert(taken);
    return nodes_[taken].address;
}

uint32_t FontCache::FindGlyph(const FontCacheTag& tag)
{
    if (tag.IsFree()) return kFontCacheNoAddress;
    auto it = byTag_.find(tag.Key());
    if (it == byTag_.end()) return kFontCacheNoAddress;
    uint32_t n = it->second;
    // Relinking the last block would change nothing in the list but would make its tree key stale
    // for no gain.
    if (n != last_) {
        Unlink(n);
        LinkLast(n);
    }
    return nodes_[n].address;
}

std::vector<FontCacheBlock> FontCache::Blocks() const
{
    std::vector<FontCacheBlock> blocks;
    blocks.reserve(live_);
    // Follows the links, since nodes_ also contains released slots.
    for (uint32_t n = first_; n != kNone; n = nodes_[n].next)
        blocks.push_back({nodes_[n].address, nodes_[n].size, nodes_[n].tag});
    return blocks;
}

}  // namespace Qvrend
