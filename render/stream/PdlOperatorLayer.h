// PdlOperatorLayer: the operators of the device data stream, written through the job's PdlOutputStream. The
// layer keeps the graphics state it last sent, so that a setter whose value has not changed sends nothing;
// it chooses between the integer and the floating-point form of each operator; and it keeps the map of the
// printer's glyph memory (FontCache).
//
// Every operator is checked whole before its first byte is written and is then handed to the stream as one
// item: an operator that is refused (a code, kind, count or position its operands cannot carry) leaves
// nothing in the stream, and the cache changes only after the whole operator was written, so a failed
// operator is sent again at the next call.
//
// All operations answer 0 on success and -1 on failure unless said otherwise; a null layer always fails.
// Coordinates called "28.4" are sixteenths of a device pixel; "pixels" are whole device pixels.
//
// Threads: one layer per job, used on the thread that runs the job's drawing calls; no locks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "render/stream/FontCache.h"
#include "win/types.h"

namespace Qvrend {

struct PdlOutputStream;
struct RenderPdev;

// Answer of the glyph operators for a glyph whose position lies outside any sheet: nothing was written.
inline constexpr int kPdlGlyphNotSent = 1;
// Highest glyph address the 16-bit (compact) form can carry.
inline constexpr uint32_t kPdlCompactAddressLimit = 0x3FFFC0;
// Most palette bytes the cache keeps (256 RGB entries and one spare).
inline constexpr uint32_t kPdlPaletteCacheBytes = 769;
// Colour spaces of the colour operands.
inline constexpr uint8_t kPdlSpaceGray = 3;
inline constexpr uint8_t kPdlSpaceRgb = 4;
// Kinds of "AL".
inline constexpr uint8_t kPdlRopMix = 1;       // a two-operand mix code 1-16 (13 copies the pen)
inline constexpr uint8_t kPdlRopTernary = 2;   // a three-operand code 0x00-0xFF (0xCC copies the source)
inline constexpr uint8_t kPdlRopFourCode = 3;  // a four-operand code 0x0000-0xFFFF (0xAACC: source through a mask)

struct PdlRect {
    int32_t left, top, right, bottom;
};
struct PdlPoint {
    int32_t x, y;
};

// The image brush of "AP" as the cache holds it.
struct PdlImageBrush {
    int32_t originX = 0, originY = 0;
    uint8_t target = 0, space = 0;
    uint16_t bitsPerComponent = 0, width = 0, height = 0, planes = 0;
    std::vector<uint8_t> data;  // empty: no brush cached
};

// The graphics state last sent; the members' initial values are those of a reset (PdlOpResetState). While
// `valid` is 0 every setter sends its operator; callers clear it around replays and repeated jobs and restore
// it afterwards.
struct PdlStateCache {
    int32_t valid = 1;
    float pageMatrix[6] = {};
    float lineWidth = 0;
    int32_t lineJoin = -1, lineCap = -1;
    float miterLimit = -1.0f;
    int32_t aiFlag = -1;
    int16_t fillRule = 0, paintMode = 0, ropKind = 0;
    uint32_t ropCode = 0;
    uint8_t colorTarget = 0, colorSpace = 0;
    int32_t colorValue = -1;
    uint8_t dashStyle = 255;
    PdlImageBrush imageBrush;
    bool monoValid = false;
    uint8_t monoTarget = 0, monoSpace = 0, monoSlot = 0;
    int32_t monoValue = 0;
    int32_t pageModeFlags[2] = {-1, -1};
    uint16_t paletteEntries = 0;
    uint8_t paletteKind = 0;
    uint16_t paletteBytes = 0;
    uint8_t palette[kPdlPaletteCacheBytes] = {};
    uint16_t resolution = 0;
    int32_t deviceFontCode = 0;
    float textMatrix[6] = {};
    int32_t printMode[2] = {-1, -1};
};

struct PdlOperatorLayer {
    PdlOutputStream* stream = nullptr;
    int32_t resetFontCache = 1;
    bool fontCacheActive = false;
    std::unique_ptr<FontCache> fontCache;
    uint32_t fontCacheCapacity = 0;
    bool currentPointKnown = false;
    PdlPoint currentPoint{};  // pixels
    PdlStateCache state;
    bool compactAddresses = false;  // glyph addresses go out as 16 bits (address / 64)
    uint32_t specVersion = 0;       // 0x01MMmmrr
    bool monoCacheOff = false;      // "AQ" is sent every time and there is no font cache
    std::vector<uint8_t> scratch;   // the operator being built
    // The bits of the last advance a glyph run sent in 16 bits, and that advance (at first those of 0): text
    // sends most runs with the advance of the run before.
    uint32_t wholeAdvanceBits = 0;
    int16_t wholeAdvance = 0;
};

// What a layer is made from; PdlOpCreate reads it from the job.
struct PdlLayerOptions {
    uint32_t specVersion = 0;
    bool monoCacheOff = false;    // setting item 1343 nonzero
    uint32_t fontMemorySize = 0;  // bytes of glyph memory; 0: no font cache
};

// Makes the layer of the job's stream (RenderPdev::dataStream) from setting items 1343 and 8205 and the
// given glyph memory size; null when the job has no stream or memory runs out. Freed with PdlOpFree.
PdlOperatorLayer* PdlOpCreate(RenderPdev* pdev, uint32_t fontMemorySize);
PdlOperatorLayer* PdlOpCreateLayer(PdlOutputStream* stream, const PdlLayerOptions& options);
void PdlOpFree(PdlOperatorLayer* layer);

// Puts the state cache back to its reset values and forgets every downloaded glyph. The valid flag stays.
// A new layer starts reset: nothing is taken as sent before it was.
int PdlOpResetState(PdlOperatorLayer* layer);

// True when every value is a whole number in -32,768..32,767.
bool PdlAreIntegral(const float* values, size_t count);

// Graphics state.
int PdlOpSetOrientation(PdlOperatorLayer* layer, int kind);  // "AA", kinds 1-4; not cached
int PdlOpSetMatrix(PdlOperatorLayer* layer, const float matrix[6]);
int PdlOpSetClipRect(PdlOperatorLayer* layer, const PdlRect& pixels);  // "AB"/"Ab"; not cached
int PdlOpSetLineWidth(PdlOperatorLayer* layer, float width);
int PdlOpSetLineCap(PdlOperatorLayer* layer, int cap);    // 1 butt, 2 round, 3 square
int PdlOpSetLineJoin(PdlOperatorLayer* layer, int join);  // 1 miter, 2 round, 3 bevel
int PdlOpSetMiterLimit(PdlOperatorLayer* layer, float limit);
// Style 6 is a custom dash (offset and `count` lengths, at most 255) and is sent every time; any other
// style is sent when it differs from the one last sent.
int PdlOpSetDash(PdlOperatorLayer* layer, int style, float offset, int count, const float* lengths);
int PdlOpSetDashInt(PdlOperatorLayer* layer, int style, int32_t offset, int count, const int32_t* lengths);
int PdlOpSetFillRule(PdlOperatorLayer* layer, int rule);   // 1 even-odd, 2 winding
int PdlOpSetPaintMode(PdlOperatorLayer* layer, int mode);  // 1 stroke, 2 fill, 3 both
// "AL" of kind kPdlRopMix, kPdlRopTernary or kPdlRopFourCode; a change makes the next colour go out again.
int PdlOpSetRop(PdlOperatorLayer* layer, int kind, uint32_t code);
// "AM": colour of a target (1 pen, 2 brush, 3 source) in space 3 (colour[0] grey) or 4 (R, G, B).
int PdlOpSetColor(PdlOperatorLayer* layer, int target, int space, const uint8_t* colour);
// "AO"/"Ao": a 1-bit pattern brush of (width + 7) / 8 x height bytes of rows; never cached.
int PdlOpSetPatternBrush(PdlOperatorLayer* layer, PdlPoint origin, int target, int space, const uint8_t* colour,
                         int width, int height, const uint8_t* rows);
// "AP": an image brush; sent when any part of it differs from the one last sent.
int PdlOpSetImageBrush(PdlOperatorLayer* layer, PdlPoint origin, int target, int space, int bitsPerComponent,
                       int width, int height, int planes, uint32_t length, const uint8_t* data);
// "AN"/"An": a solid or hatched brush (hatch 1-7); the layer forgets the colour and image brush it sent.
int PdlOpSetHatchBrush(PdlOperatorLayer* layer, PdlPoint origin, int target, int space, const uint8_t* colour,
                       int hatch);
// "AQ": the colour of slot 1 or 2 of 1-bit patterns and images.
int PdlOpSetMonoColors(PdlOperatorLayer* layer, int target, int space, int slot, const uint8_t* colour);
// "AQ" slot 2 and "AO" with the fixed 8 x 8 shading pattern, in colour 0xRRGGBB.
int PdlOpSolidPattern(PdlOperatorLayer* layer, int target, uint32_t rgb);

// Paths, in 28.4.
int PdlOpMoveTo(PdlOperatorLayer* layer, PdlPoint point);
// Lines to `count` points; more than 65,535 go out as several operators, each going on from the last point.
int PdlOpPolyLineTo(PdlOperatorLayer* layer, size_t count, const PdlPoint* points);
// The loops that put the whole-pixel steps of "B0"; all give the same bytes. Paths use the widest this
// processor runs; PdlUseStepLoop makes them use another (limited to what the processor runs) and answers the
// loop now in use, so that tests can run each loop this machine has.
enum class PdlStepLoop { Plain, Avx2, Avx512 };
PdlStepLoop PdlWidestStepLoop();
PdlStepLoop PdlUseStepLoop(PdlStepLoop loop);
// `groups` cubic segments of three points each; 65,536 groups or more go out in runs of 21,845.
int PdlOpBezierTo(PdlOperatorLayer* layer, size_t groups, const PdlPoint* points);
// "BA", "BC" and "BD": a new path, the end of a closed subpath and the painting of the path. The printer's
// current point is then no longer the one the layer knows, so the next lines after them go out absolute.
int PdlOpBeginPath(PdlOperatorLayer* layer);
int PdlOpClosePath(PdlOperatorLayer* layer);
int PdlOpPaintPath(PdlOperatorLayer* layer);
int PdlOpRectangle(PdlOperatorLayer* layer, const PdlRect& rect);       // 28.4
int PdlOpRectangleInt(PdlOperatorLayer* layer, const PdlRect& pixels);  // pixels

// The header of a colour or grey image ("Cq"); the raster output fills it and writes the data after it.
struct ImageHeader {
    float x = 0, y = 0;
    float transform[6] = {};
    uint16_t width = 0, height = 0;
    uint8_t maskFlag = 1;  // 1 no mask; 2 a 1-bit mask follows the data
    uint32_t maskByteCount = 0;
    uint8_t sourceFlag = 2;  // 1 no image data; 2 image data
    uint8_t formatKind = 0;  // 3 grey, 4 RGB, 5 JPEG, 10 grey palette, 11 RGB palette, 15 palette sent before
    uint8_t paletteEntryBits = 8;
    uint16_t paletteEntryCount = 0;
    uint16_t paletteByteCount = 0;
    const uint8_t* palette = nullptr;
    uint8_t bitsPerComponent = 8;
    uint8_t compression = 1;  // 1 none, 4 JPEG, 6 and 7 outside codec, 8 row codec
    uint32_t dataByteCount = 0;
};
// The palette as "AV" unless the same one was sent last (stream versions above 0x0101FFFF), then "Cq" and
// the header. The caller's header is left as it was.
int PdlOpBeginImage(PdlOperatorLayer* layer, const ImageHeader* header);

// The header of a 1-bit image ("Cp"); `length` is height x ((width + 7) / 8).
struct PdlMonoImageHeader {
    float x = 0, y = 0;
    uint16_t width = 0, height = 0;
    uint8_t polarity = 0;
    float transform[6] = {};
    uint32_t length = 0;
};
int PdlOpDrawImage(PdlOperatorLayer* layer, const PdlMonoImageHeader& header);

// Text.
int PdlOpSetTextMatrix(PdlOperatorLayer* layer, const float matrix[6]);
// "DA": a printer-resident font by its code, when it differs from the one last sent.
int PdlOpSetDeviceFont(PdlOperatorLayer* layer, uint16_t code);
// A run of `count` (1 to 32,767) glyph codes at a pixel position. Mode 0: one advance for all glyphs
// ("DC"/"Dc"); mode 1: an advance after each glyph but the last ("DD"/"Dd"), `advances` holding count - 1.
int PdlOpDrawGlyphs(PdlOperatorLayer* layer, PdlPoint position, int count, const uint16_t* codes, int mode,
                    const float* advances);
// Draws a stored glyph ("DI"/"Di", compact "DM"/"Dm").
int PdlOpSetFont(PdlOperatorLayer* layer, int32_t x, int32_t y, uint32_t address);

// One value of a glyph record: type 0 and 1 u24; 2, 6, 7 and 12 u8; 3 and 11 the 32 bits of `value` (an
// integer, or a float's bits, PdlFloatBits); 4, 5, 9, 10 and 13 u16; 8 `length` bytes of `block`; 14 u32.
// Other types, and values wider than their type, fail without output.
int PdlOpWriteTypedValue(PdlOperatorLayer* layer, int type, uint32_t value, const void* block = nullptr,
                         uint32_t length = 0);
uint32_t PdlFloatBits(float value);

// A glyph's bitmap: `height` rows of (width + 7) / 8 bytes, or the outside library's compressed bytes.
struct PdlBitmapGlyph {
    int32_t originX = 0, originY = 0;  // relative to the glyph's reference point
    uint16_t width = 0, height = 0;
    const uint8_t* data = nullptr;
    uint32_t dataLength = 0;
    bool compressed = false;
};
// A glyph's outline: points in 28.4 and segment types (1 start, 2 line, 4 Bézier, 5 close, 6 end).
struct PdlOutlineGlyph {
    bool floatPoints = true;  // f32 pixels; else i16 sixty-fourths of a pixel
    bool shaded = false;
    bool simulatedBold = false;  // the header's bold bits; the points are written as given
    bool leadingPoints = false;  // setting item 1343 nonzero: two extra points of `emPoints`, always f32
    float emPoints = 0;
    std::vector<PdlPoint> points;
    std::vector<uint8_t> types;
};
// The glyph record bytes, header to fill; false (and `out` empty) when the glyph cannot be carried.
bool PdlBuildBitmapGlyph(const PdlBitmapGlyph& glyph, std::vector<uint8_t>* out);
bool PdlBuildOutlineGlyph(const PdlOutlineGlyph& glyph, std::vector<uint8_t>* out);
// "DH"/"DL" with the address and the record: the glyph is stored in the printer's memory.
int PdlOpDownloadGlyph(PdlOperatorLayer* layer, uint32_t address, const std::vector<uint8_t>& record);
// "DE" and the record: the glyph drawn in place at a pixel position. kPdlGlyphNotSent, with nothing written,
// when the position does not fit 16 bits.
int PdlOpDrawInlineGlyph(PdlOperatorLayer* layer, PdlPoint position, const std::vector<uint8_t>& record);

// Job, page and device modes.
// "Ec": colour byte, paper source and size code; size code 'Q' adds width and height, each rounded to one
// decimal place.
int PdlOpSetPageSize(PdlOperatorLayer* layer, int colour, int source, int sizeCode, float width, float height);
int PdlOpSetResolution(PdlOperatorLayer* layer, int dpi);
int PdlOpSetPrintMode(PdlOperatorLayer* layer, int duplex, int binding);
// "AI": the state of setting item 1293 (0 or 1), when it changed.
int PdlOpSetAiFlag(PdlOperatorLayer* layer, int flag);
// "FF": the page modes of setting items 1293 (bit 0) and 1294 (bit 2), when either changed; nothing is sent
// to streams below version 0x01010701, which do not know the operator.
int PdlOpSetPageModes(PdlOperatorLayer* layer, bool item1293, bool item1294);
struct PdlFontNameRecord {
    float transform[6] = {1, 0, 0, 1, 0, 0};
    uint8_t style = 0;
    uint8_t sizeCode = 0;  // style 2 only; 'Q' adds width and height
    float width = 0, height = 0;
};
// "Eg": a printer-resident font by name (sent in the ANSI code page).
int PdlOpSelectFontByName(PdlOperatorLayer* layer, const PdlFontNameRecord& record, const WCHAR* name);

// Font cache (the printer's glyph memory).
int PdlOpResetFontCache(PdlOperatorLayer* layer);
// The address of a glyph already stored (it becomes the most recently used), or 0xFFFFFFFF.
uint32_t PdlOpFindGlyph(PdlOperatorLayer* layer, uint16_t glyphCode, uint16_t fontId, uint32_t kind);
// Commit flag 0: the address a glyph of `size` bytes would get; 1: takes it for the glyph. 0xFFFFFFFF when
// there is no cache or no room.
uint32_t PdlOpLookupFontCache(PdlOperatorLayer* layer, uint16_t glyphCode, uint16_t fontId, uint32_t kind,
                              uint32_t size, int commit);

// Operators written on a stream without the layer's state.
struct PdlGlyphTableEntry {
    PdlPoint position{};  // pixels
    uint8_t flags = 1;
    int16_t advance = 0;
    int16_t trailing = 1;
};
// "DE" in its integer layout; kPdlGlyphNotSent, with nothing written, for a position outside 16 bits. The
// caller then sends no glyph record either.
int PdlWriteGlyphTable(PdlOutputStream* stream, const PdlGlyphTableEntry& entry);
// "AN", or "An" when the origin does not fit 16 bits.
int PdlWriteHatchBrush(PdlOutputStream* stream, PdlPoint origin, int target, int space, const uint8_t* colour,
                       int hatch);
// "EP" comments of at most 255 bytes each; an empty text sends nothing.
int PdlWriteJobLogComment(PdlOutputStream* stream, const void* text, size_t length);

}  // namespace Qvrend
