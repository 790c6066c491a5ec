// What the finishing preview picture shows, condensed from the settings: one code per setting that a layer or
// icon of the picture depends on. The picture keeps the record of its last refresh and redraws only when a new
// collection differs from it in any byte, so a record is always zeroed whole (gaps included) before it is filled.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

namespace Qvui {

struct FinishingState {
    uint16_t nupOrientation;    // "NupOrientation": "Auto" 0, "Portrait" 1, else 2
    uint16_t orientation;       // "Orientation": "Portrait" 1, else 2
    uint16_t sheetOrientation;  // the N-up orientation text of the device model: "Portrait" 1, else 2
    int32_t collate;            // 1 when "Collate" is "On"
    uint16_t duplex;            // "Duplex": "None" 1, "DuplexLongEdge" 2, else 3
    uint16_t monochrome;        // 1 when the output is not in colour
    int32_t transparencyInserts;
    uint16_t pages;       // pages per sheet: 1, 2, 4, 8, 9, 16, else 32
    uint16_t imageOrder;  // 2-up: 1, 2, else 0; otherwise 3 to 6
    int32_t drawOutlines;
    uint16_t pageLayout;  // "None" 0, "Poster" 1, else 2
    uint16_t posterMode;  // columns in the high byte, rows in the low: 0x0102 ... 0x0404
    int32_t posterCropMarks;
    uint8_t watermark;
    uint16_t stapleCode;    // 0-15
    uint16_t punchCode;     // 0-5
    uint16_t bindEdge;      // 1 when "BindEdge" is not "LeftTop"
    uint8_t subsets;        // "Divide": "NoSubsets" 0, "AutoSubsets" 1, else 2
    uint8_t imageRotation;  // "Off" 0, "Landscape" 1, "Portrait" 2, else 3
    uint8_t transparencyInsertsPrinted;
    uint8_t punchHoles;  // "3Hole" 2, "4Hole" 1, else 0
    int32_t foldAndStaple;
    uint8_t bannerSheet;  // "None" 2, "StartPage" 1, else 0
    uint16_t frontCover;
    int32_t printOnFrontCover;
    uint16_t backCover;
    uint16_t separators;
    uint8_t formOverlay;
    int32_t mixedSizes;
    uint8_t foldingCode;  // 0 none ... 6 Z-fold half sheet with mixed sizes
    uint8_t zFoldOrientation;
    uint8_t outsideFold;
    int32_t headerFooter;
    int32_t perfectBinding;
    uint8_t bindingPosition;  // with perfect binding: "TopBind" 1, "RightBind" 2, else 0
    uint8_t coverPrinting;    // with perfect binding: "None" 0, "FrontOnly" 1, "BackOnly" 2, else 3
};

static_assert(std::is_trivially_copyable_v<FinishingState>);

// A record of all zero bytes, gaps included.
inline void ClearFinishingState(FinishingState* state) { std::memset(state, 0, sizeof *state); }

// True when the two records are the same byte for byte.
inline bool SameFinishingState(const FinishingState& a, const FinishingState& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

}  // namespace Qvui
