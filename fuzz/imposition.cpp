// The imposition settings with arbitrary values: the input is a job byte (bit 0 booklet, bit 1 poster, bit 2
// the mailbox output type, bits 3-4 and 5-6 the poster grid less one, bit 7 the description's limits given),
// then one little-endian u32 for each setting item the imposition reads (missing ones read 0), then the page
// count, the sheets per subset and a reverse byte of a booklet division. A layout the settings allow must give
// a matrix for each of its cells; the division must cover every page once, in order, and stay within its count.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "render/job/Imposition.h"
#include "render/job/LayoutGeometry.h"

namespace {

using namespace Qvrend;

constexpr uint32_t kItems[] = {7,   16,  263, 264, 267,  268,  269,  294,  295,  322,  324,  382,   437,   459,  460,
                               461, 480, 481, 482, 1281, 1283, 1291, 1292, 1363, 4370, 4371, 29243, 29244, 29245};
constexpr size_t kItemCount = sizeof kItems / sizeof kItems[0];

struct Input {
    uint32_t values[kItemCount] = {};
    bool limits = false;
};

uint32_t ReadU32(const uint8_t* data, size_t size, size_t at)
{
    uint8_t bytes[4] = {};
    if (at < size) std::memcpy(bytes, data + at, size - at < 4 ? size - at : 4);
    return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 | uint32_t{bytes[3]} << 24;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 4096) return 0;
    const uint8_t flags = data[0];
    Input input;
    for (size_t i = 0; i < kItemCount; ++i) input.values[i] = ReadU32(data, size, 1 + 4 * i);
    input.limits = (flags & 0x80) != 0;
    ImpositionSettings settings;
    settings.context = &input;
    settings.item = [](void* c, uint32_t id, uint32_t, uint32_t) {
        const auto* in = static_cast<const Input*>(c);
        for (size_t i = 0; i < kItemCount; ++i)
            if (kItems[i] == id) return in->values[i];
        return 0u;
    };
    settings.limits = [](void* c, const char*, int32_t* low, int32_t* high) {
        *low = 0, *high = 100;
        return static_cast<const Input*>(c)->limits;
    };
    ImpositionJob job;
    job.booklet = (flags & 1) != 0;
    job.poster = (flags & 2) != 0;
    job.jobOutputType = (flags & 4) ? 3 : 0;
    job.posterColumns = static_cast<uint16_t>(((flags >> 3) & 3) + 1);
    job.posterRows = static_cast<uint16_t>(((flags >> 5) & 3) + 1);

    PageLayout layout{};
    layout.paper = {0, 2100, 2970, 2000, 2870, 50, 50, {0, 0}, 50, 50, 50, 50, 0, 0};
    layout.outputPaper = layout.paper;
    layout.resolutionX = layout.resolutionY = 600;
    if (ComputeImposition(&layout, job, settings) == 0) {
        if (layout.nupCount == 0 ||
            layout.nupColumns * layout.nupRows != (layout.nupCount == 1 ? 1 : layout.nupCount))
            abort();
        LayoutState state;
        state.booklet = job.booklet;
        for (uint32_t cell = 0; cell < layout.nupCount && cell < 32; ++cell) {
            float m[6];
            for (uint32_t side = 0; side < 2; ++side)
                if (LayoutPageMatrix(state, m, layout, cell, side) != 0) abort();
        }
        BookletParams params;
        float m[6];
        if (job.booklet && BuildBookletParams(&params, nullptr, layout, 1, layout.bookletBinding == 2, 3, 2, 1) == 0)
            BookletCellMatrix(m, params);
    }

    const size_t tail = 1 + 4 * kItemCount;
    const uint32_t pages = ReadU32(data, size, tail) % (1u << 20);
    const uint32_t sheets = ReadU32(data, size, tail + 4);
    const bool reverse = tail + 8 < size && (data[tail + 8] & 1);
    const int k = SplitBooklet(pages, reverse, sheets, nullptr, 0);
    if (k < 0 || static_cast<uint32_t>(k) > (pages + 3) / 4) abort();
    std::vector<BookletRange> ranges(static_cast<size_t>(k));
    if (SplitBooklet(pages, reverse, sheets, ranges.data(), ranges.size()) != k) abort();
    uint32_t next = 0;
    for (int i = 0; i < k; ++i) {
        const BookletRange& r = ranges[static_cast<size_t>(reverse ? k - 1 - i : i)];
        if (r.first != next || r.last < r.first || r.last >= pages) abort();
        const int32_t sides = BookletSideCount(r.first, r.last, (flags & 8) != 0);
        if (sides <= 0) abort();
        for (int32_t side = 0; side < sides && side < 64; ++side)
            for (uint32_t half = 0; half < 2; ++half) {
                const int32_t page = BookletPagePosition(r.first, r.last, static_cast<uint32_t>(side),
                                                         1 + (flags & 1), half, (flags & 16) != 0, (flags & 8) != 0);
                if (page != kBookletEmptyHalf &&
                    (page < static_cast<int32_t>(r.first) || page > static_cast<int32_t>(r.last)))
                    abort();
            }
        next = r.last + 1;
    }
    if (k > 0 && next != pages) abort();
    return 0;
}
