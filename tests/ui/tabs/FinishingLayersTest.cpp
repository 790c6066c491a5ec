/*
 * Checks which bitmaps, at which positions and in which order, SelectFinishingLayers builds from a
 * FinishingState. The tests start from one plain state, change a few fields and pass it through a
 * helper that reduces the result to id, x and y. One test compares full lists for chosen states, a
 * second looks at what is left when the selection fails, and a third sweeps large ranges of field
 * values. The sweep ignores the lists and relies on the running count from FinishingIndexFaults,
 * which must not move.
 */
#include "ui/tabs/FinishingLayers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Qvui {
namespace {

// Portrait, one page per sheet on a portrait sheet, in colour, nothing else.
FinishingState Plain()
{
    // The state is cleared first, so a field not set below has the value ClearFinishingState gives
    // it and not an indeterminate one.
    FinishingState s;
    ClearFinishingState(&s);
    s.orientation = 1;
    s.sheetOrientation = 1;
    s.duplex = 1;
    s.pages = 1;
    s.imageOrder = 6;
    s.posterMode = 0x0404;
    s.bannerSheet = 2;
    return s;
}

// The part of a CBitmapLayer that the tests compare.
struct Layer {
    int id, x, y;
    bool operator==(const Layer&) const = default;
};

// Lists are compared as text, so a mismatch prints readably and order counts: {23301, 95, 15}
// becomes "23301@95,15 ".
std::string Show(const std::vector<Layer>& layers)
{
    std::string text;
    for (const Layer& l : layers)
        text += std::to_string(l.id) + "@" + std::to_string(l.x) + "," + std::to_string(l.y) + " ";
    return text;
}

// Returns the layers even when the selection answers false, which the failure test needs in order
// to see what was added before the failing step. A caller that doesn't care about the answer
// leaves result null.
std::vector<Layer> Select(const FinishingState& s, bool rkq, bool* result = nullptr)
{
    std::vector<CBitmapLayer> layers;
    const bool ok = SelectFinishingLayers(s, rkq, &layers);
    if (result) *result = ok;
    std::vector<Layer> out;
    for (const CBitmapLayer& l : layers) out.push_back({l.id, l.x, l.y});
    return out;
}

// The icon rows expected for a state whose icon fields are as in Plain(). A change to those
// defaults has to be matched here.
const std::vector<Layer> kIcons = {{24157, 2, 0}, {24165, 2, 32}};

// Icons go at the end because the selection adds them after the view's own layers.
std::vector<Layer> WithIcons(std::vector<Layer> layers)
{
    layers.insert(layers.end(), kIcons.begin(), kIcons.end());
    return layers;
}

TEST(FinishingLayers, ViewsPickTheRowsTheirDigitsAddress)
{
    struct Case {
        const char* what;
        FinishingState state;
        bool rkq;
        std::vector<Layer> layers;
    };
    std::vector<Case> cases;
    // The baseline: the three layers here come back in other cases wherever a changed field leaves
    // them alone.
    cases.push_back(
        {"portrait 1-up colour", Plain(), false, WithIcons({{23301, 95, 15}, {23303, 104, 24}, {23427, 104, 24}})});
    {
        FinishingState s = Plain();  // 9-up, long edge: the nine-page rows 48 of the duplex tables
        s.pages = 9;
        s.duplex = 2;
        cases.push_back({"9-up duplex", s, false,
                         WithIcons({{23301, 95, 15},
                                    {26193, 104, 24},
                                    {26213, 104, 24},
                                    {26221, 151, 101},
                                    {26253, 151, 101},
                                    {23796, 91, 15}})});
    }
    {
        // 1-up short edge on a portrait sheet, stapled at code 7: the flip digit turns (row 10), the colour of the
        // back has no row there, and the binding side is the lower edge.
        FinishingState s = Plain();
        // The first three layers stay those of the plain case; the flip, the staple and the
        // binding side only add to them.
        s.duplex = 3;
        s.stapleCode = 7;
        cases.push_back({"1-up short edge flipped", s, false,
                         WithIcons({{23301, 95, 15},
                                    {23303, 104, 24},
                                    {23427, 104, 24},
                                    {23593, 151, 101},
                                    {23801, 95, 118},
                                    {23813, 154, 104}})});
    }
    {
        FinishingState s = Plain();  // a strip poster: the plain view and the strip, never the crop marks
        s.pageLayout = 1;
        s.posterMode = 0x0103;
        s.posterCropMarks = 1;
        cases.push_back({"1x3 poster", s, false,
                         WithIcons({{23301, 95, 15}, {23303, 104, 24}, {23427, 104, 24}, {24022, 93, 14}})});
        // Same state with only the mode changed, so posterCropMarks is still 1. The three plain
        // layers give way to 24008, and this time the marks appear, as 24027.
        s.posterMode = 0x0202;
        cases.push_back({"2x2 poster with crop marks", s, false, WithIcons({{24008, 95, 15}, {24027, 94, 15}})});
    }
    {
        FinishingState s = Plain();  // a booklet with subsets on another language: no subsets layers
        s.pageLayout = 2;
        s.subsets = 1;
        s.pages = 2;
        s.imageOrder = 1;
        // The state is used twice, and only the rkq argument differs. Without it, subsets = 1 has
        // no effect on the list.
        cases.push_back({"booklet on PS", s, false, WithIcons({{23844, 92, 27}, {23962, 97, 32}})});
        // On RKQ: the small page moved by the subsets offsets (29, 35) first, then in place, with its order.
        cases.push_back({"booklet on RKQ with subsets", s, true,
                         WithIcons({{23848, 124, 57},
                                    {23854, 131, 59},
                                    {23966, 131, 59},
                                    {23848, 95, 22},
                                    {23854, 102, 24},
                                    {23966, 102, 24},
                                    {23878, 102, 24}})});
    }
    {
        FinishingState s = Plain();  // perfect binding: its sheet alone, whatever the layout
        s.pageLayout = 1;
        s.perfectBinding = 1;
        s.bindingPosition = 1;
        s.coverPrinting = 3;
        cases.push_back({"perfect binding", s, false, WithIcons({{28702, 83, 27}})});
    }
    {
        // The answer is still expected to be true: page images left out for this order are not a
        // failure.
        FinishingState s = Plain();  // 2-up without an image order: no page images, the rest and the icons stay
        s.pages = 2;
        s.imageOrder = 0;
        s.sheetOrientation = 2;
        cases.push_back({"2-up image order 0", s, false, WithIcons({{23302, 87, 27}, {23431, 96, 36}})});
    }
    {
        // The list is spelled out because the first two icons differ from kIcons. Icons fill a
        // column downwards in steps of 32, from y = 0 to 96 at x = 2, and the fifth starts a new
        // column at x = 36.
        FinishingState s = Plain();  // every icon row but the rotation's moves
        s.imageRotation = 3;
        s.collate = 1;
        s.transparencyInserts = 1;
        s.frontCover = 1;
        s.bannerSheet = 1;
        s.watermark = 1;
        s.mixedSizes = 1;
        s.punchCode = 5;
        s.foldingCode = 5;
        cases.push_back({"icons",
                         s,
                         false,
                         {{23301, 95, 15},
                          {23304, 104, 24},
                          {23428, 104, 101},
                          {23822, 99, 25},
                          {24160, 2, 0},
                          {24166, 2, 32},
                          {24184, 2, 64},
                          {24168, 2, 96},
                          {24245, 36, 0},
                          {24255, 36, 32}}});
    }
    // what labels each check, since the cases share one loop and a failure would not otherwise
    // show which state it came from.
    for (const Case& c : cases) {
        bool result = false;
        const std::vector<Layer> layers = Select(c.state, c.rkq, &result);
        EXPECT_TRUE(result) << c.what;
        EXPECT_EQ(Show(layers), Show(c.layers)) << c.what;
    }
}

TEST(FinishingLayers, AFailedViewAddsNoIcons)
{
    FinishingState s = Plain();
    // The cases above use layouts 0 to 2; 3 is no known view, so not even a first layer is
    // expected. result starts as true, so the false must come from the call.
    s.pageLayout = 3;
    bool result = true;
    EXPECT_TRUE(Select(s, false, &result).empty());
    EXPECT_FALSE(result);
    // The plain view answers its punch step: holes outside the three counts fail it, and the icons stay away.
    s = Plain();
    // The three layers added before the punch step stay in the list, so a false answer does not
    // mean an empty one. The missing WithIcons is the point of the check.
    s.punchCode = 1;
    s.punchHoles = 3;
    EXPECT_EQ(Show(Select(s, false, &result)), Show({{23301, 95, 15}, {23303, 104, 24}, {23427, 104, 24}}));
    EXPECT_FALSE(result);
}

// Every table index over every value of the fields it reads, and values just outside them: a step either adds a
// row of its table or fails, and never computes an index past its table.
TEST(FinishingLayers, NoIndexLeavesItsTable)
{
    // The count is compared with its value at the start, so faults counted earlier in the same
    // process don't matter.
    const uint64_t before = FinishingIndexFaults();
    size_t built = 0;
    for (int layout = 0; layout <= 3; ++layout)
        for (int pages : {1, 2, 3, 4, 8, 9, 16, 32})
            for (int orientation = 0; orientation <= 3; ++orientation)
                for (int nup = 0; nup <= 3; ++nup)
                    for (int rotation = 0; rotation <= 4; ++rotation)
                        for (int order = 0; order <= 7; ++order)
                            for (int sheet = 0; sheet <= 3; ++sheet)
                                for (int duplex = 0; duplex <= 4; ++duplex)
                                    for (int mode : {0x0102, 0x0103, 0x0104, 0x0202, 0x0303, 0x0404, 0x0505}) {
                                        // Only layout 1 runs through the seven modes. The others
                                        // run once, with the mode Plain() has, which keeps the
                                        // sweep to 1,024,000 states.
                                        if (layout != 1 && mode != 0x0404) continue;
                                        FinishingState s = Plain();
                                        s.pageLayout = static_cast<uint16_t>(layout);
                                        s.pages = static_cast<uint16_t>(pages);
                                        s.orientation = static_cast<uint16_t>(orientation);
                                        s.nupOrientation = static_cast<uint16_t>(nup);
                                        s.imageRotation = static_cast<uint8_t>(rotation);
                                        s.imageOrder = static_cast<uint16_t>(order);
                                        s.sheetOrientation = static_cast<uint16_t>(sheet);
                                        s.duplex = static_cast<uint16_t>(duplex);
                                        s.posterMode = static_cast<uint16_t>(mode);
                                        // From here on fields are derived from the loop variables
                                        // instead of adding loops, with remainders that bound
                                        // them: order 5 and sheet 3 give subsets 8 % 3 = 2 and
                                        // staple code 28 % 17 = 11.
                                        s.subsets = static_cast<uint8_t>((order + sheet) % 3);
                                        s.bindEdge = static_cast<uint16_t>(rotation % 3);
                                        s.posterCropMarks = order & 1;
                                        s.foldAndStaple = nup & 1;
                                        s.monochrome = static_cast<uint16_t>(duplex & 1);
                                        s.stapleCode = static_cast<uint16_t>((order * 5 + sheet) % 17);
                                        s.punchCode = static_cast<uint16_t>((nup + order) % 7);
                                        s.punchHoles = static_cast<uint8_t>(rotation % 4);
                                        // Both values of rkq run for each state; the parity only
                                        // decides which comes first. The answers are dropped,
                                        // since out-of-range values may rightly fail.
                                        Select(s, (pages + order) % 2 == 0);
                                        Select(s, (pages + order) % 2 == 1);
                                        built += 2;
                                    }
    // The finishing codes and the icons' fields, one at a time over their whole ranges.
    for (int staple = 0; staple <= 16; ++staple)
        for (int punch = 0; punch <= 6; ++punch)
            for (int holes = 0; holes <= 3; ++holes)
                for (int sheet = 1; sheet <= 2; ++sheet)
                    for (int folding = 0; folding <= 7; ++folding)
                        for (int flags = 0; flags < 64; ++flags) {
                            // The layout stays that of Plain() here, so this sweep varies
                            // finishing and icons on the plain view.
                            FinishingState s = Plain();
                            s.stapleCode = static_cast<uint16_t>(staple);
                            s.punchCode = static_cast<uint16_t>(punch);
                            s.punchHoles = static_cast<uint8_t>(holes);
                            s.sheetOrientation = static_cast<uint16_t>(sheet);
                            s.foldingCode = static_cast<uint8_t>(folding);
                            // Bit 0 chooses between the middle value and the outer ones: flags 32
                            // gives 1, flags 1 gives 0 and flags 33 gives 2.
                            s.zFoldOrientation = static_cast<uint8_t>(flags & 1 ? 2 * (flags >> 5) : 1);
                            s.outsideFold = static_cast<uint8_t>(flags >> 1 & 1);
                            // Some fields share a bit and so change together: bit 2 sets collate
                            // and watermark, bit 3 the transparency inserts and mixedSizes.
                            s.collate = flags >> 2 & 1;
                            s.transparencyInserts = flags >> 3 & 1;
                            s.transparencyInsertsPrinted = static_cast<uint8_t>(flags >> 4 & 1);
                            s.separators = static_cast<uint16_t>(flags % 3);
                            s.backCover = static_cast<uint16_t>(flags % 5 == 0);
                            s.frontCover = static_cast<uint16_t>(flags >> 5);
                            s.printOnFrontCover = flags & 1;
                            s.bannerSheet = static_cast<uint8_t>(flags % 4);
                            s.headerFooter = flags >> 1 & 1;
                            s.watermark = static_cast<uint8_t>(flags >> 2 & 1);
                            s.formOverlay = static_cast<uint8_t>(flags % 3);
                            s.mixedSizes = flags >> 3 & 1;
                            // Tied to a single folding value, so the other seven still reach the
                            // ordinary view.
                            s.perfectBinding = folding == 7;
                            s.bindingPosition = static_cast<uint8_t>(punch % 4);
                            // Holes 0 to 3 plus the low bit of the staple code cover 0 to 4.
                            s.coverPrinting = static_cast<uint8_t>(holes + (staple & 1));
                            Select(s, false);
                            ++built;
                        }
    // Guards against a sweep that an edit has emptied, which would pass the next check without
    // testing anything. The loops as written build 2,048,000 and 487,424 selections.
    EXPECT_GT(built, 100000u);
    EXPECT_EQ(FinishingIndexFaults(), before);
}

}  // namespace
}  // namespace Qvui
