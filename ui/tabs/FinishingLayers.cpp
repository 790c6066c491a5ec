/*
 * Chooses the bitmap layers of the finishing preview for one FinishingState. Build first picks a
 * view (perfect binding, plain, poster or booklet) and, if that succeeds, appends the summary
 * icons. Each step condenses the settings into small digits, combines them into a RowIndex and
 * lets AddRow copy that table row into the caller's list. The digit order and bases in a step must
 * therefore match the layout of its table in FinishingLayerTables.h. The state is only read; the
 * shared data are the layer list, which grows in step order, and a counter of indexes past a
 * table's end.
 */
#include "ui/tabs/FinishingLayers.h"

#include <atomic>
#include <span>

#include "ui/tabs/FinishingLayerTables.h"

namespace Qvui {

namespace {

// Relaxed order is enough: the count stands alone and no other data is published through it.
std::atomic<uint64_t> g_indexFaults{0};

// A row index built digit by digit: each digit multiplies the index by its base and adds its value. A value
// outside its digit's domain spoils the index, and the step that builds it adds nothing.
class RowIndex {
public:
    // The start value acts as a leading digit without a domain check. It selects a block of rows:
    // start 2 followed by digits of base 2 and 4 begins at row 16.
    explicit RowIndex(int start = 0) : value_(start) {}
    RowIndex& Digit(int base, int value)
    {
        // The spoilt mark stays for the rest of the chain, so callers can add all digits and test
        // ok() once. The value is still computed but means nothing then.
        if (value < 0 || value >= base) ok_ = false;
        value_ = value_ * base + value;
        return *this;
    }
    RowIndex& Fail()
    {
        ok_ = false;
        return *this;
    }
    bool ok() const { return ok_; }
    int value() const { return value_; }

private:
    int value_;
    bool ok_ = true;
};

// Lies outside every digit's domain, so a digit function can return it and leave the rejection to
// RowIndex::Digit.
constexpr int kBad = -1;

bool IsPages(int pages, std::initializer_list<int> set)
{
    for (int p : set)
        if (p == pages) return true;
    return false;
}

class LayerSelection {
public:
    // Keeps references to the state and the list, so both must outlive the object. The list is
    // appended to, not cleared.
    LayerSelection(const FinishingState& s, bool rkq, std::vector<CBitmapLayer>* layers)
        : s_(s), rkq_(rkq), layers_(*layers)
    {
    }

    bool Build()
    {
        bool viewResult = false;
        // Perfect binding overrides the page layout. A layout other than 0, 1 or 2 leaves the
        // result false.
        if (s_.perfectBinding == 1) {
            viewResult = AddPerfectBindingLayer();
        } else if (s_.pageLayout == 0) {
            viewResult = PlainView();
        } else if (s_.pageLayout == 1) {
            viewResult = PosterView();
        } else if (s_.pageLayout == 2) {
            viewResult = BookletView();
        }
        // A failed view ends the selection without icons, but the layers it had already added stay
        // in the list.
        if (!viewResult) return false;
        // The results of the first five icons are dropped, so a bad value there costs just that
        // icon. The folding icon's result becomes the result of the whole selection.
        AddRotationIcon();
        AddCollateIcon();
        AddSpecialPagesIcon();
        AddPrintAdditionsIcon();
        AddMixedSizeIcon();
        return AddFoldingIcon();
    }

private:
    // Digits -------------------------------------------------------------------------------------------------

    int Orientation() const { return s_.orientation == 1 ? 0 : s_.orientation == 2 ? 1 : kBad; }
    // Must agree with ImageOrder: two pages have codes 1 and 2 (digits 0 and 1), other counts have
    // codes 3 to 6 (digits 0 to 3).
    int ImageOrderBase() const { return s_.pages == 2 ? 2 : 4; }
    int ImageOrder() const
    {
        if (s_.pages == 2) return s_.imageOrder == 1 ? 0 : s_.imageOrder == 2 ? 1 : kBad;
        return s_.imageOrder >= 3 && s_.imageOrder <= 6 ? s_.imageOrder - 3 : kBad;
    }
    // The digit is relative: 1 means that the N-up orientation differs from the document's. N-up 2
    // on orientation 1 gives 1, N-up 2 on orientation 2 gives 0, and N-up 0 follows the document.
    int NupOrientation() const
    {
        switch (s_.nupOrientation) {
        case 0: return 0;
        case 1: return s_.orientation == 2 ? 1 : 0;
        case 2: return s_.orientation == 1 ? 1 : 0;
        default: return kBad;
        }
    }
    int Rotation() const
    {
        // The page images lie as the N-up orientation says when several share a sheet, else as the document.
        const int layout = s_.pages != 1 && s_.nupOrientation != 0 ? s_.nupOrientation : s_.orientation;
        // Codes 1 and 2 turn the images for one layout each, code 3 for both. With code 1,
        // orientation 2 and N-up orientation 1, a single page gives 1 but four pages give 0,
        // because the N-up orientation then decides.
        switch (s_.imageRotation) {
        case 0: return 0;
        case 1: return layout == 2 ? 1 : 0;
        case 2: return layout == 1 ? 1 : 0;
        case 3: return 1;
        default: return kBad;
        }
    }
    // The layout in effect is the N-up orientation, or the document's when that is 0. Counts 4, 9
    // and 16 keep it, while 2, 8 and 32 turn it: with orientation 1 and N-up 0, four pages give 0
    // and two pages give 1.
    int BookletSheet() const
    {
        const int o = s_.orientation, n = s_.nupOrientation;
        if (o != 1 && o != 2) return kBad;
        if (s_.pages == 1) return o == 2 ? 1 : 0;
        if (IsPages(s_.pages, {2, 8, 32})) return o == 1 ? (n != 2 ? 1 : 0) : (n == 1 ? 1 : 0);
        if (IsPages(s_.pages, {4, 9, 16})) return o == 2 ? (n != 1 ? 1 : 0) : (n == 2 ? 1 : 0);
        return kBad;
    }
    int BindEdge() const { return s_.bindEdge <= 1 ? s_.bindEdge : kBad; }
    int DuplexFlip() const
    {
        const int d = s_.duplex, sheet = s_.sheetOrientation;
        const int staple = s_.stapleCode, punch = s_.punchCode;
        if ((d != 2 && d != 3) || (sheet != 1 && sheet != 2)) return kBad;
        // Duplex mode and sheet orientation together decide which staple and punch codes matter.
        // With staple code 4 on sheet orientation 1, duplex 2 gives 1 and duplex 3 gives 0; staple
        // code 6 gives 1 in both cases.
        if ((d == 2) == (sheet == 1))
            return staple == 4 || staple == 5 || staple == 6 || staple == 14 || punch == 3 ? 1 : 0;
        return staple == 6 || staple == 7 || staple == 8 || staple == 15 || punch == 4 ? 1 : 0;
    }
    // With rkq, 2 and 8 pages undo the turn made by BookletSheet: two pages on orientation 1 with
    // N-up 0 have sheet 1 but page 0. Without rkq the page follows the sheet whatever the count.
    int BookletPage() const
    {
        const int b = BookletSheet();
        if (b == kBad) return kBad;
        const int n = rkq_ ? s_.pages : 1;
        if (IsPages(n, {1, 4, 9, 16, 32})) return b;
        if (IsPages(n, {2, 8})) return 1 - b;
        return kBad;
    }
    // An orientation of 0 becomes -1, which Digit rejects; a caller that uses this in a start
    // value must check the range itself.
    int Sheet() const { return s_.sheetOrientation - 1; }

    // Rows ---------------------------------------------------------------------------------------------------

    // Adds the row of the index; a row with id 0 adds nothing and succeeds. An index past the table's end is
    // counted as a fault and adds nothing.
    bool AddRow(std::span<const FinishingLayerRow> table, const RowIndex& index)
    {
        // A spoilt index is an unsupported setting and is not counted; the counter below is for
        // valid digits that overrun the table.
        if (!index.ok()) return false;
        if (index.value() < 0 || static_cast<size_t>(index.value()) >= table.size()) {
            g_indexFaults.fetch_add(1, std::memory_order_relaxed);
            return false;
        }
        const FinishingLayerRow& row = table[static_cast<size_t>(index.value())];
        if (row.id != 0) layers_.push_back(CBitmapLayer{row.id, row.x, row.y, row.group});
        return true;
    }
    // Runs a step and moves the layer it added, if any.
    template <typename Step>
    bool AddMoved(Step step, int dx, int dy)
    {
        // The step may add at most one layer, since only the last one is moved. Comparing sizes
        // keeps a step that added nothing from shifting an earlier layer.
        const size_t before = layers_.size();
        const bool result = step();
        if (layers_.size() > before) {
            layers_.back().x += dx;
            layers_.back().y += dy;
        }
        return result;
    }

    // Plain view ---------------------------------------------------------------------------------------------

    bool PlainView()
    {
        AddSheetLayer();
        AddNupLayer();
        AddColourLayer();
        AddNup32OrderLayer();
        AddDuplexLayer();
        AddColourDuplexLayer();
        AddBindingSideLayer();
        AddStapleLayer();
        return AddPunchLayer();
    }
    bool AddSheetLayer() { return AddRow(kSheetTable, RowIndex().Digit(2, Sheet())); }
    // The start picks the page count's block. Eight pages (start 1) with orientation 2, image
    // order 4, N-up 0 and no rotation go 1, 3, 13, 26, 52, so row 52 of the shared table.
    RowIndex NupDigits(int start)
    {
        RowIndex index(start);
        return index.Digit(2, Orientation())
            .Digit(ImageOrderBase(), ImageOrder())
            .Digit(2, NupOrientation())
            .Digit(2, Rotation());
    }
    bool AddNupLayer()
    {
        switch (s_.pages) {
        case 1: return AddRow(kNupTable1, RowIndex().Digit(2, Orientation()).Digit(2, Rotation()));
        case 2: return AddRow(kNupTable2, NupDigits(0));
        case 4: return AddRow(kNupTable4to16, NupDigits(0));
        case 8: return AddRow(kNupTable4to16, NupDigits(1));
        case 16: return AddRow(kNupTable4to16, NupDigits(2));
        case 9: return AddRow(kNupTable9, NupDigits(0));
        case 32:
            // The image order is no digit here; for 32 pages AddNup32OrderLayer adds it as a layer
            // of its own.
            return AddRow(kNupTable32,
                          RowIndex().Digit(2, Orientation()).Digit(2, NupOrientation()).Digit(2, Rotation()));
        default: return false;
        }
    }
    bool AddColourLayer()
    {
        if (s_.monochrome) return true;
        if (s_.pages == 1) return AddRow(kColourTable1, RowIndex().Digit(2, Orientation()).Digit(2, Rotation()));
        // Each start covers eight rows, and image order plays no part. Sixteen pages use rows 24
        // to 31, and nine pages come last with 40 to 47.
        int start = 0;
        switch (s_.pages) {
        case 2: start = 0; break;
        case 4: start = 1; break;
        case 8: start = 2; break;
        case 16: start = 3; break;
        case 32: start = 4; break;
        case 9: start = 5; break;
        default: return false;
        }
        return AddRow(kColourTableN,
                      RowIndex(start).Digit(2, Orientation()).Digit(2, NupOrientation()).Digit(2, Rotation()));
    }
    bool AddNup32OrderLayer()
    {
        if (s_.pages != 32) return true;
        return AddRow(kNup32OrderTable, NupDigits(0));
    }
    // The index of a duplex step, into the 1-page, N-page or 9-page table.
    enum class DuplexTable { One, N, Nine };
    // False means an unknown page count. Other bad values return true with a spoilt index, which
    // AddRow then refuses.
    bool DuplexIndex(RowIndex* index, DuplexTable* which)
    {
        const int f = s_.duplex == 3 ? 1 : 0;
        if (s_.pages == 1) {
            *which = DuplexTable::One;
            *index = RowIndex(f);
            index->Digit(2, Orientation()).Digit(2, DuplexFlip()).Digit(2, Rotation());
            return true;
        }
        // The N-page table has five blocks of 16 rows per duplex mode. Eight pages with duplex 3
        // start at 5 + 2 = 7, rows 112 to 127. Nine pages share the start of 16 but read their own
        // table, so the positions are the same.
        int start = 0;
        switch (s_.pages) {
        case 2: start = 0; break;
        case 4: start = 1; break;
        case 8: start = 2; break;
        case 9:
        case 16: start = 3; break;
        case 32: start = 4; break;
        default: return false;
        }
        *which = s_.pages == 9 ? DuplexTable::Nine : DuplexTable::N;
        *index = RowIndex(5 * f + start);
        index->Digit(2, Orientation()).Digit(2, DuplexFlip()).Digit(2, NupOrientation()).Digit(2, Rotation());
        return true;
    }
    // The plain and the colour duplex layers come through here with the same index, so their
    // tables must keep the same row order.
    bool AddDuplexFrom(std::span<const FinishingLayerRow> one, std::span<const FinishingLayerRow> n,
                       std::span<const FinishingLayerRow> nine)
    {
        RowIndex index;
        DuplexTable which = DuplexTable::One;
        if (!DuplexIndex(&index, &which)) return false;
        return AddRow(which == DuplexTable::One ? one : which == DuplexTable::N ? n : nine, index);
    }
    bool AddDuplexLayer()
    {
        if (s_.duplex == 1) return true;
        return AddDuplexFrom(kDuplexTable1, kDuplexTableN, kDuplexTable9);
    }
    bool AddColourDuplexLayer()
    {
        if (s_.duplex == 1 || s_.monochrome) return true;
        return AddDuplexFrom(kColourDuplexTable1, kColourDuplexTableN, kColourDuplexTable9);
    }
    bool AddBindingSideLayer()
    {
        if (s_.duplex == 1) return true;
        const int f = s_.duplex == 3 ? 1 : 0;
        // The sheet is part of the start value, which Digit does not check, so a bad one has to be
        // caught here or it would select another row.
        if (Sheet() != 0 && Sheet() != 1) return false;
        return AddRow(kBindingSideTable, RowIndex(2 * f + Sheet()).Digit(2, DuplexFlip()));
    }
    bool AddStapleLayer()
    {
        // The staple position code's picture group: codes 1 and 10, and 2 and 9, share one.
        static constexpr int kGroups[16] = {kBad, 0, 1, 2, 3, 4, 5, 6, 7, 1, 0, 8, 9, 10, 11, 12};
        if (s_.stapleCode == 0) return true;
        if (s_.stapleCode >= 16) return false;
        // Code 14 on sheet orientation 2 is group 11, so row 11 * 2 + 1 = 23.
        return AddRow(kStapleTable, RowIndex(kGroups[s_.stapleCode]).Digit(2, Sheet()));
    }
    bool AddPunchLayer()
    {
        static constexpr int kGroups[6] = {kBad, 0, 1, 2, 3, 0};
        if (s_.punchCode == 0) return true;
        if (s_.punchCode >= 6) return false;
        // Code 3 with hole digit 1 on sheet orientation 1 goes 2, 7, 14, so row 14. Codes 1 and 5
        // share a group.
        return AddRow(kPunchTable, RowIndex(kGroups[s_.punchCode]).Digit(3, s_.punchHoles).Digit(2, Sheet()));
    }

    // Poster view --------------------------------------------------------------------------------------------

    int PosterModeDigit() const
    {
        switch (s_.posterMode) {
        case 0x0102: return 0;
        case 0x0202: return 1;
        case 0x0303: return 2;
        case 0x0404: return 3;
        default: return kBad;
        }
    }
    bool PosterView()
    {
        // A strip of 1 x 3 or 1 x 4 sheets shows the plain sheet with the strip over it, never crop marks.
        const bool strip = s_.posterMode == 0x0103 || s_.posterMode == 0x0104;
        bool result = true;
        if (strip) {
            result = PlainView();
        } else {
            // Colour is the leading digit instead of a separate layer: rows 0 to 15 are
            // monochrome, 16 to 31 colour. Colour, orientation 2, mode 0x0303 and no rotation give
            // row 28.
            result = AddRow(kPosterTable, RowIndex(s_.monochrome ? 0 : 1)
                                              .Digit(2, Orientation())
                                              .Digit(4, PosterModeDigit())
                                              .Digit(2, Rotation()));
        }
        if (!strip && s_.posterCropMarks == 1)
            result &= AddRow(kPosterCropTable, RowIndex().Digit(2, Orientation()).Digit(4, PosterModeDigit()));
        if (strip)
            result &= AddRow(kPosterStripTable,
                             RowIndex().Digit(2, Orientation()).Digit(2, s_.posterMode == 0x0104 ? 1 : 0));
        return result;
    }

    // Booklet view -------------------------------------------------------------------------------------------

    bool BookletNup() const { return rkq_ && IsPages(s_.pages, {2, 4, 8}); }
    // Runs from 0 to 3 and serves the offset arrays as well as the tables, so those arrays need an
    // entry for each of the four.
    RowIndex SubsetsIndex() const { return RowIndex().Digit(2, BookletSheet()).Digit(2, BindEdge()); }
    bool BookletView()
    {
        // The subset layers come before those of the booklet itself. Using &= runs every step even
        // after a failure, and any failure makes the view fail.
        bool result = AddSubsetsLayer();
        result &= AddSubsetsContentLayer();
        result &= AddSubsetsColourLayer();
        result &= AddSubsetsStapleLayer();
        result &= AddBookletPageLayer();
        result &= AddBookletContentLayer();
        result &= AddBookletColourLayer();
        result &= AddBookletOrderLayer();
        result &= AddBookletStapleLayer();
        return result;
    }
    bool AddSubsetsLayer()
    {
        if (!rkq_ || s_.subsets == 0) return true;
        const RowIndex i = SubsetsIndex();
        // Needed before value() subscripts the offset arrays below, which have no bounds check of
        // their own.
        if (!i.ok()) return false;
        // For 2, 4 and 8 pages the subset is the booklet's own page layer shifted aside; other
        // counts have a ready row in a table.
        if (!IsPages(s_.pages, {2, 4, 8})) return AddRow(kSubsetsTable, i);
        return AddMoved([&] { return AddBookletPageLayer(); }, kSubsetsOffsetX[i.value()],
                        kSubsetsOffsetY[i.value()]);
    }
    // Repeats a booklet step at the offset AddSubsetsLayer used, so that content and colour land
    // on the shifted page. Other page counts succeed without a layer.
    template <typename Step>
    bool AddSubsetsCopy(Step step)
    {
        if (!rkq_ || s_.subsets == 0 || !IsPages(s_.pages, {2, 4, 8})) return true;
        const RowIndex i = SubsetsIndex();
        if (!i.ok()) return false;
        return AddMoved(step, kSubsetsOffsetX[i.value()], kSubsetsOffsetY[i.value()]);
    }
    bool AddSubsetsContentLayer()
    {
        return AddSubsetsCopy([&] { return AddBookletContentLayer(); });
    }
    bool AddSubsetsColourLayer()
    {
        if (s_.monochrome) return true;
        return AddSubsetsCopy([&] { return AddBookletColourLayer(); });
    }
    bool AddSubsetsStapleLayer()
    {
        if (s_.subsets == 0 || s_.foldAndStaple != 1) return true;
        return AddRow(kSubsetsStapleTable, SubsetsIndex());
    }
    bool AddBookletPageLayer()
    {
        return AddRow(kBookletPageTable,
                      RowIndex(BookletNup() ? 1 : 0).Digit(2, BookletSheet()).Digit(2, BindEdge()));
    }
    // Shared by the content and colour tables, which must match row for row. With rkq, four pages,
    // page digit 0, bind edge 1 and no rotation, the index goes 2, 4, 9, 18.
    RowIndex BookletContentIndex() const
    {
        int start = 0;
        if (rkq_) start = s_.pages == 2 ? 1 : s_.pages == 4 ? 2 : s_.pages == 8 ? 3 : 0;
        return RowIndex(start).Digit(2, BookletPage()).Digit(2, BindEdge()).Digit(2, Rotation());
    }
    bool AddBookletContentLayer() { return AddRow(kBookletContentTable, BookletContentIndex()); }
    bool AddBookletColourLayer()
    {
        if (s_.monochrome) return true;
        return AddRow(kBookletColourTable, BookletContentIndex());
    }
    bool AddBookletOrderLayer()
    {
        if (!BookletNup()) return true;
        // The order digit has base 2 for two pages and 4 otherwise, giving 16 or 32 rows, so the
        // two-page table cannot be exchanged with the others.
        const RowIndex index = RowIndex()
                                   .Digit(2, BookletPage())
                                   .Digit(2, BindEdge())
                                   .Digit(ImageOrderBase(), ImageOrder())
                                   .Digit(2, Rotation());
        if (s_.pages == 2) return AddRow(kBookletOrderTable2, index);
        return AddRow(s_.pages == 4 ? std::span<const FinishingLayerRow>(kBookletOrderTable4)
                                    : std::span<const FinishingLayerRow>(kBookletOrderTable8),
                      index);
    }
    bool AddBookletStapleLayer()
    {
        if (s_.foldAndStaple != 1) return true;
        return AddRow(kBookletStapleTable, SubsetsIndex());
    }

    // Perfect binding ----------------------------------------------------------------------------------------

    bool AddPerfectBindingLayer()
    {
        // Each position has a pair of rows, and positions other than 1 and 2 use the first.
        // Position 1 with cover printing 3 gives row 4 + 1 = 5.
        const int b = s_.bindingPosition == 1 ? 4 : s_.bindingPosition == 2 ? 2 : 0;
        int c = kBad;
        if (s_.coverPrinting == 1 || s_.coverPrinting == 3) c = 1;
        if (s_.coverPrinting == 0 || s_.coverPrinting == 2) c = 0;
        if (c == kBad) return false;
        return AddRow(kPerfectBindingTable, RowIndex(b + c));
    }

    // Icons ----------------------------------------------------------------------------------------------------

    bool AddRotationIcon()
    {
        // Takes the raw rotation code, not Rotation(), so the icon tells all four codes apart even
        // where the page images look the same.
        return AddRow(kRotationIconTable, RowIndex().Digit(2, Orientation()).Digit(4, s_.imageRotation));
    }
    bool AddCollateIcon() { return AddRow(kCollateIconTable, RowIndex().Digit(2, s_.collate)); }
    bool AddSpecialPagesIcon()
    {
        const int inserts = s_.transparencyInserts == 0 ? 0 : s_.transparencyInsertsPrinted ? 2 : 1;
        // The printed state is 1 here but 2 for the inserts above; the table depends on both
        // orders.
        const int front = s_.frontCover == 0 ? 0 : s_.printOnFrontCover ? 1 : 2;
        const int banner = s_.bannerSheet == 1 ? 1 : (s_.bannerSheet == 0 || s_.bannerSheet == 2) ? 0 : kBad;
        // Unprinted inserts, no separators, a back cover, a printed front cover and banner code 1
        // go 1, 2, 5, 16, 33.
        return AddRow(kSpecialPagesIconTable, RowIndex(inserts)
                                                  .Digit(2, s_.separators)
                                                  .Digit(2, s_.backCover)
                                                  .Digit(3, front)
                                                  .Digit(2, banner));
    }
    bool AddPrintAdditionsIcon()
    {
        return AddRow(kPrintAdditionsIconTable,
                      RowIndex().Digit(2, s_.headerFooter).Digit(2, s_.watermark).Digit(2, s_.formOverlay));
    }
    bool AddMixedSizeIcon()
    {
        // These codes share their pictures with others (staple 9 with 2 and 10 with 1, punch 5
        // with 1, folding 6 with 1), so this icon is what sets them apart.
        const bool mixedFinishing = s_.stapleCode == 9 || s_.stapleCode == 10 || s_.punchCode == 5 ||
                                    s_.foldingCode == 6;
        if (s_.mixedSizes != 1 || !mixedFinishing) return true;
        return AddRow(kMixedSizeIconTable, RowIndex().Digit(2, Orientation()));
    }
    bool AddFoldingIcon()
    {
        // Five groups of two rows: code 3 with outsideFold 1 is group 2, row 5. Code 5 has no
        // second variant and always takes row 8.
        int group = kBad, digit = kBad;
        switch (s_.foldingCode) {
        case 0: return true;
        case 1:
        case 6: group = 0, digit = s_.zFoldOrientation; break;
        case 2:
        case 3:
        case 4: group = s_.foldingCode - 1, digit = s_.outsideFold; break;
        case 5: group = 4, digit = 0; break;
        default: return false;
        }
        return AddRow(kFoldingIconTable, RowIndex(group).Digit(2, digit));
    }

    const FinishingState& s_;
    const bool rkq_;
    std::vector<CBitmapLayer>& layers_;
};

}  // namespace

// On false the list may still hold the layers added before the failure, so the caller must not
// take it as unchanged.
bool SelectFinishingLayers(const FinishingState& state, bool rkq, std::vector<CBitmapLayer>* layers)
{
    if (!layers) return false;
    return LayerSelection(state, rkq, layers).Build();
}

uint64_t FinishingIndexFaults() { return g_indexFaults.load(std::memory_order_relaxed); }

}  // namespace Qvui
