// Overlay mode: a job rendered for a merge step. Each recorded page is replayed into a page file of its own; a
// merge component combines that file with a form and writes the merged page as raw pixels, which go to the
// printer as one uncompressed image covering the output paper.
//
// This file holds the records the merge component is handed and the hand-back of its result. The records are
// little-endian, laid out byte for byte as the component reads them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "qvplatform/Platform.h"

namespace Qvrend {

struct PdlOperatorLayer;

inline constexpr size_t kOverlayColorRecordSize = 236;
inline constexpr size_t kOverlayFileRecordSize = 552;
inline constexpr size_t kOverlayWorkBufferSize = 14392;
inline constexpr size_t kOverlayPageRecordSize = 296;
// The text field of the page record that holds the folder of temporary files, its terminating zero included.
inline constexpr size_t kOverlayFolderField = 260;

// The colour record for the value of the colour setting (item 270): the colour kind is 0 for 0 and 4 to 9, 1 for
// 1 and 2 for 2. False, with `out` untouched, for any other value: the component would be told a kind it has no
// meaning for.
bool BuildOverlayColorRecord(uint32_t colorSetting, uint8_t out[kOverlayColorRecordSize]);

// The file record: its size, every other byte zero.
void BuildOverlayFileRecord(uint8_t out[kOverlayFileRecordSize]);

// What the page record is made from.
struct OverlayPageValues {
    uint32_t resolution = 0;     // dots per inch (setting item 20)
    int32_t paperWidth = 0;      // the output paper, tenths of a millimetre
    int32_t paperLength = 0;     // raised to 9000 (900 mm) when shorter
    std::string tempFolder;      // the folder of temporary files, ANSI; a trailing backslash is added when missing
    uint32_t duplex = 1;         // setting item 16: 2 long edge, 3 short edge, other values one-sided
    uint32_t shortEdgeTurn = 0;  // setting item 321: 2 turns a long-edge job into the short-edge code
};

// The page record. False, with `out` untouched, when a value does not fit its field: a resolution or a pixel size
// beyond 16 bits, a paper size that is not positive, or a folder that does not fit 259 characters.
bool BuildOverlayPageRecord(const OverlayPageValues& values, uint8_t out[kOverlayPageRecordSize]);

// A tenths-of-a-millimetre extent in device pixels, rounded to nearest (half a pixel rounds up).
int64_t OverlayPixels(int64_t tenths, uint32_t resolution);

// Writes a merged page: one image of `width` x `height` pixels at the origin with the identity placement, 8 bits a
// component, uncompressed: RGB (3 bytes a pixel) when `color`, else grey. The pixels are the first bytes of
// the result file, read in pieces. A result file that is missing or shorter than the image fails without writing
// anything; bytes beyond the image are not sent.
int EmitMergedPage(PdlOperatorLayer* layer, const WCHAR* resultFile, uint16_t width, uint16_t height, bool color);

}  // namespace Qvrend
