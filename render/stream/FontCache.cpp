#include "render/stream/FontCache.h"

namespace Qvrend {

FontCache::FontCache(uint32_t capacity) : capacity_(capacity / kFontCacheGranule * kFontCacheGranule) { Reset(); }

void FontCache::Reset()
{
    nodes_.clear();
    spare_.clear();
    byTag_.clear();
    byAddress_.clear();
    first_ = last_ = kNone;
    live_ = 0;
    lowOrder_ = highOrder_ = 0;
    if (capacity_ == 0) return;
    uint32_t n = NewNode(0, capacity_);
    LinkLast(n);
}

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
    }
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
    if (auto it = byAddress_.lower_bound(start); it != byAddress_.begin()) {
        --it;
        const Node& node = nodes_[it->second];
        if (node.address + node.size == start) before = it->second;
    }
    if (after == kNone) return before;
    if (before == kNone) return after;
    return nodes_[after].order < nodes_[before].order ? after : before;
}

FontCache::Choice FontCache::Choose(uint32_t size) const
{
    uint64_t rounded = (uint64_t{size} + kFontCacheGranule - 1) / kFontCacheGranule * kFontCacheGranule;
    Choice choice;
    if (size == 0 || rounded >= capacity_) return choice;
    for (uint32_t n = first_; n != kNone; n = nodes_[n].next) {
        if (nodes_[n].size >= rounded) {
            choice.node = n;
            choice.start = nodes_[n].address;
            choice.end = nodes_[n].address + nodes_[n].size;
            return choice;
        }
    }
    // No block is large enough: the least recently used one grows over its neighbours in memory. The blocks
    // cover the whole capacity, so it always reaches the size before it runs out of neighbours.
    uint32_t start = nodes_[first_].address;
    uint32_t end = start + nodes_[first_].size;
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
    uint32_t rounded = (size + kFontCacheGranule - 1) / kFontCacheGranule * kFontCacheGranule;
    return c.end - rounded;
}

uint32_t FontCache::Commit(const FontCacheTag& tag, uint32_t size)
{
    if (tag.IsFree()) return kFontCacheNoAddress;
    Choice c = Choose(size);
    if (c.node == kNone) return kFontCacheNoAddress;
    uint32_t rounded = (size + kFontCacheGranule - 1) / kFontCacheGranule * kFontCacheGranule;
    // A glyph is held once: a second download of it leaves its old block free.
    if (auto it = byTag_.find(tag.Key()); it != byTag_.end()) Forget(it->second);

    uint32_t taken;
    if (!c.merge && nodes_[c.node].size > rounded) {
        // The end part of a larger block; the rest keeps the start and becomes the first to be reused.
        uint32_t rest = c.node;
        Forget(rest);
        nodes_[rest].size -= rounded;
        Unlink(rest);
        LinkFirst(rest);
        taken = NewNode(c.end - rounded, rounded);
    } else if (!c.merge) {
        taken = c.node;
        Forget(taken);
        Unlink(taken);
    } else {
        taken = c.node;
        Forget(taken);
        while (nodes_[taken].address != c.start || nodes_[taken].address + nodes_[taken].size != c.end) {
            Node& grown = nodes_[taken];
            uint32_t next = Neighbour(grown.address, grown.address + grown.size);
            uint32_t nextAddress = nodes_[next].address, nextSize = nodes_[next].size;
            Release(next);
            if (nextAddress < grown.address) {
                byAddress_.erase(grown.address);
                grown.address = nextAddress;
                byAddress_[nextAddress] = taken;
            }
            grown.size += nextSize;
        }
        Unlink(taken);
        if (nodes_[taken].size > rounded) {
            nodes_[taken].size = rounded;
            uint32_t rest = NewNode(c.start + rounded, c.end - c.start - rounded);
            LinkFirst(rest);
        }
    }
    nodes_[taken].tag = tag;
    byTag_[tag.Key()] = taken;
    LinkLast(taken);
    return nodes_[taken].address;
}

uint32_t FontCache::FindGlyph(const FontCacheTag& tag)
{
    if (tag.IsFree()) return kFontCacheNoAddress;
    auto it = byTag_.find(tag.Key());
    if (it == byTag_.end()) return kFontCacheNoAddress;
    uint32_t n = it->second;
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
    for (uint32_t n = first_; n != kNone; n = nodes_[n].next)
        blocks.push_back({nodes_[n].address, nodes_[n].size, nodes_[n].tag});
    return blocks;
}

}  // namespace Qvrend
