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

struct DeviceFontCursor;
struct RenderPdev;

// The longest text of a cover item, in UTF-16 characters, and the most items of one cover page.
inline constexpr size_t kCoverTextChars = 129;
inline constexpr size_t kMaxCoverTextItems = 40;
// The most ANSI bytes (and advances) of one prepared text.
inline constexpr size_t kStampTextBytes = 258;

// One positioned text of the cover page: position in tenths of a millimetre, size in tenths of a point, the
// style (2 draws with the description's second cover font) and a zero-terminated text.
struct CoverTextItem {
    uint16_t x = 0, y = 0;
    uint16_t fontSize = 0;
    uint16_t style = 0;
    char16_t text[kCoverTextChars] = {};
};

// A cover text ready for its operators: the printer font's code, the position in device pixels, the text in
// the ANSI code page and one advance (device pixels) per character.
struct PreparedStampText {
    uint16_t fontCode = 0;
    float x = 0, y = 0;
    uint16_t count = 0;   // characters
    uint16_t length = 0;  // text bytes
    char text[kStampTextBytes] = {};
    float advances[kStampTextBytes] = {};
};

// Operator codes of the blocks.
inline constexpr uint16_t kOpResetClip = 0x4152;     // "AR"
inline constexpr uint16_t kOpPaintMode = 0x414B;     // "AK"
inline constexpr uint16_t kOpRop = 0x414C;           // "AL"
inline constexpr uint16_t kOpColor = 0x414D;         // "AM"
inline constexpr uint16_t kOpDeviceFont = 0x4441;    // "DA"
inline constexpr uint16_t kOpTextMatrix = 0x4462;    // "Db"
inline constexpr uint16_t kOpTextRun = 0x4464;       // "Dd"
inline constexpr uint16_t kOpResourceCall = 0x4567;  // "Eg"
inline constexpr size_t kStampTextHeadBytes = 19;    // "AR", "AK", "AL", "AM"
inline constexpr size_t kMaxResourceNameBytes = 256;

// The size that BuildStampTextOperators needs at most for the items (one advance counted per text byte);
// -1 for more than kMaxCoverTextItems items or items missing.
int MeasureStampTextOperators(const CoverTextItem* items, size_t count);
// The block of the items in `out` (room for `capacity` bytes): the bytes written, at most the measured size;
// -1 when a pointer is missing, an item cannot be prepared, or the block would not fit the measure or the room.
int BuildStampTextOperators(RenderPdev* pdev, const CoverTextItem* items, size_t count, uint8_t* out,
                            size_t capacity);
// Prepares one item from its render description, opened on the printer for this item alone: the font of
// its style (cover font 1 for style 2, else 0) found among the device-font records, the text in the ANSI
// code page and its advances. False when the description, the font or a character width is missing.
bool PrepareStampTextRun(RenderPdev* pdev, const CoverTextItem& item, PreparedStampText* out);
// The advances of out's text at the size (tenths of a point) from the font's widths; false when a character
// has no width. Lead bytes of the ANSI code page take the next byte with them as one character.
bool ComputeStampAdvances(RenderPdev* pdev, DeviceFontCursor* cursor, uint16_t fontSize, PreparedStampText* out);
// "Db" with six floats: 26 bytes.
int WriteMatrixOperator(uint8_t* out, const float matrix[6]);
// "Dd": position, one advance per character, the text bytes: 15 + 4 x count + length bytes.
int WriteTextRunOperator(uint8_t* out, float x, float y, const float* advances, uint16_t count, const char* text,
                         uint16_t length);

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
