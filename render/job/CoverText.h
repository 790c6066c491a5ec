// Ready-made operator blocks of the page commands: the texts of a fax cover page drawn with the printer's
// resident fonts, the call of the named form (resource file) placed on the page, and the transform that
// carries a point of the page geometry into points of the sheet.
//
// The blocks are built into caller buffers, numbers most significant byte first, with the operators of the
// device data stream. A block is measured before it is built and never outgrows the measure: a block that
// would is refused whole (-1), so that no partial block is ever taken for a good one.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Qvrend {

struct RenderPdev;

// Operator codes of the blocks.
inline constexpr uint16_t kOpResourceCall = 0x4567;  // "Eg"
inline constexpr size_t kMaxResourceNameBytes = 256;

// The file name of the form to place (setting item 1830) without folder and extension, at most 255
// characters, into `name` (room for 256 with the terminator); false when there is none.
bool GetResourceFileBaseName(RenderPdev* pdev, char16_t name[256]);
// "Eg" for the form into `out` (room for `capacity` bytes): the bytes written, 0 when there is no form, -1
// when a pointer is missing, the name cannot be converted or the room is too small.
int BuildResourceCallOperator(RenderPdev* pdev, uint8_t* out, size_t capacity);
// "Eg": name length, the name, the matrix, the placement byte: length + 29 bytes; -1 for a name longer than
// kMaxResourceNameBytes.
int WriteResourceCallOperator(uint8_t* out, uint16_t length, const char* name, const float matrix[6],
                              uint8_t placement);

// The page matrix carried into a transform of points: a point is moved by (r, s), mirrored to (x, q - y),
// mapped by the page matrix and scaled from device pixels at the resolutions to points. 0, or -1 for a
// missing matrix or a resolution of 0.
int BuildPointTransform(const float page[6], float out[6], uint16_t resolutionX, uint16_t resolutionY, float q,
                        float r, float s);

}  // namespace Qvrend
