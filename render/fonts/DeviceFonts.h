// The printer's resident fonts as the engine sees them: each font record of the render description (type 11)
// carries a font body, which becomes one DeviceFontEntry on the PDEV's heap (the engine's IFIMETRICS with face
// and family names and the bold and italic simulations, 256 character widths, the kerning pairs and a copy of
// the body for the width lookup of double-byte codes), and one DeviceFontNameEntry that the substitution of
// TrueType fonts (FontSubstitution.h) scores.
//
// Font bodies come from a file: every offset and length in them is checked against the body before it is
// read, and an entry is sized and checked before anything is written into it. A body that fails a check is
// refused with a line in the debug log; the PDEV keeps its other fonts.
//
// Threads: the tables of one PDEV are touched by that PDEV's rendering thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "win/ddi.h"
#include "win/types.h"

namespace Qvrend {

struct RenderPdev;

// Byte offsets inside a font body. The fields marked "offset" hold a 32-bit offset counted from the header
// base, body byte 6.
inline constexpr uint32_t kFontBodyHeaderBase = 6;
inline constexpr uint32_t kFontBodyAspectY = 10;
inline constexpr uint32_t kFontBodyAspectX = 12;
inline constexpr uint32_t kFontBodyAscent = 14;
inline constexpr uint32_t kFontBodyDescent = 16;
inline constexpr uint32_t kFontBodyGap = 18;
inline constexpr uint32_t kFontBodyItalic = 20;
inline constexpr uint32_t kFontBodyUnderline = 21;
inline constexpr uint32_t kFontBodyStrikeOut = 22;
inline constexpr uint32_t kFontBodyWeight = 23;
inline constexpr uint32_t kFontBodyCharSet = 25;
inline constexpr uint32_t kFontBodyPitchFamily = 30;
inline constexpr uint32_t kFontBodyAverageWidth = 31;
inline constexpr uint32_t kFontBodyMaximumWidth = 33;
inline constexpr uint32_t kFontBodyFirstCode = 35;
inline constexpr uint32_t kFontBodyLastCode = 36;
inline constexpr uint32_t kFontBodyDefaultChar = 37;
inline constexpr uint32_t kFontBodyBreakChar = 38;
inline constexpr uint32_t kFontBodyNamesOffset = 45;
inline constexpr uint32_t kFontBodyMetricsOffset = 59;
inline constexpr uint32_t kFontBodyWidthsOffset = 63;
inline constexpr uint32_t kFontBodyKerningOffset = 71;
inline constexpr uint32_t kFontBodyNumberOffset = 79;
inline constexpr uint32_t kFontBodyLookupOffset = 83;
// The smallest body: every fixed field up to the lookup offset.
inline constexpr uint32_t kFontBodyMinimumLength = kFontBodyLookupOffset + 4;
// The metrics block and the i16 fields read from it, by their offset in the block.
inline constexpr uint32_t kFontMetricsBlockSize = 52;
inline constexpr uint32_t kFontMetricsLowestPPEm = 8;
inline constexpr uint32_t kFontMetricsCapHeight = 14;
inline constexpr uint32_t kFontMetricsXHeight = 16;
inline constexpr uint32_t kFontMetricsStrikeoutBase = 18;
inline constexpr uint32_t kFontMetricsItalicAngle = 22;
inline constexpr uint32_t kFontMetricsSuperscriptYOffset = 24;
inline constexpr uint32_t kFontMetricsSubscriptYOffset = 26;
inline constexpr uint32_t kFontMetricsSuperscriptYSize = 28;
inline constexpr uint32_t kFontMetricsSubscriptYSize = 30;
inline constexpr uint32_t kFontMetricsUnderscoreSize = 34;
inline constexpr uint32_t kFontMetricsStrikeoutSize = 46;

// What LookupCharWidth answers for a code the font has no width for.
inline constexpr uint16_t kNoCharWidth = 0xFFFF;

// The width lookup over a font body: the width table of the single-byte codes and, when the body has a
// lookup header, its range, block-range and pair tables of double-byte codes. Positions are counted from the
// header base; every read is checked against the limit (the body length less 6).
struct DeviceFontCursor {
    const BYTE* base;     // header base of the body
    uint32_t limit;       // bytes that may be read from base
    uint32_t valid;       // 0 once a read fell outside the limit
    uint32_t widthTable;  // 0: none
    uint32_t lookup;      // 0: no lookup header
    uint32_t rangeTable;  // first entry of the range table
    uint32_t blockTable;  // first entry of the block-range table
    uint32_t pairTable;   // first entry of the pair table
    uint16_t rangeCount;
    uint16_t blockCount;
    uint16_t pairCount;
    uint16_t averageWidth;  // body's average width
    uint8_t firstCode;
    uint8_t lastCode;
    BYTE reserved[50];
};
static_assert(sizeof(DeviceFontCursor) == 96);

// One device font: a self-relative block on the PDEV's heap. The header, the 256 widths (1/1000 em, indexed by
// the single-byte code), the metrics area at byte 696 (IFIMETRICS, face name, family name, FONTSIM with its
// three FONTDIFF), the kerning pairs at byte 1088 (count pairs and one zero pair), then the copy of the body.
struct DeviceFontEntry {
    uint32_t version;        // kDeviceFontEntryVersion
    uint32_t totalSize;      // bytes of the whole block
    uint32_t metricsOffset;  // kDeviceFontMetricsAreaOffset
    uint32_t kerningCount;   // 0: none
    uint32_t kerningOffset;  // kDeviceFontKerningOffset, or 0 when none
    uint32_t bodySize;
    uint32_t bodyOffset;
    uint32_t fontNumber;  // the body's hexadecimal font number text
    BYTE metricsBlock[kFontMetricsBlockSize];
    uint32_t lookupValid;  // 1 when the cursor is set up on the body's copy
    DeviceFontCursor cursor;
    uint16_t widths[256];
    BYTE metricsArea[392];
};
inline constexpr uint32_t kDeviceFontEntryVersion = 0x00010000;
inline constexpr uint32_t kDeviceFontMetricsAreaOffset = 696;
inline constexpr uint32_t kDeviceFontKerningOffset = 1088;
static_assert(offsetof(DeviceFontEntry, widths) == 184);
static_assert(offsetof(DeviceFontEntry, metricsArea) == kDeviceFontMetricsAreaOffset);
static_assert(sizeof(DeviceFontEntry) == kDeviceFontKerningOffset);

// The parts of an entry.
IFIMETRICS* DeviceFontMetrics(DeviceFontEntry* entry);
const IFIMETRICS* DeviceFontMetrics(const DeviceFontEntry* entry);
// The kerning pairs (kerningCount of them and a zero pair), or null when the font has none.
FD_KERNINGPAIR* DeviceFontKerningPairs(DeviceFontEntry* entry);
const BYTE* DeviceFontBody(const DeviceFontEntry* entry);

// The longest font name a name entry keeps, without its terminator.
inline constexpr size_t kDeviceFontNameChars = 32;

// A face key as text: keys are stored in code page 932 (the face name table's Japanese keys are), else in
// UTF-8; a key that is neither is read in the ANSI code page.
std::u16string DeviceFontKeyText(const std::string& key);

// One font record as the substitution scores it.
struct DeviceFontNameEntry {
    WCHAR name[kDeviceFontNameChars + 1];  // the body's face key (DeviceFontKeyText), at most 32 characters
    // The record's second text: the name of the printer font's metrics file, which the printer's substitution
    // table gives as the font a face prints in. Empty when the record has none or a longer one, which no table
    // entry then names.
    WCHAR fileName[kDeviceFontNameChars + 1];
    BYTE pitchAndFamily;  // body byte 30, as stored
    BYTE charSet;         // body byte 25
    uint16_t weight;      // body bytes 23-24, as stored
    BYTE italic;          // body byte 20
};

// The face name table: the font keys the engine is told a face and family name for.
struct DeviceFontNameRow {
    const char16_t* face;
    const char16_t* family;
    const char16_t* key;
};
struct DeviceFontNameTable {
    const DeviceFontNameRow* rows;
    size_t count;
};
const DeviceFontNameTable* GetDeviceFontNameTable();

// The two names at body offset 45 (face key, then the name that groups the records of one family) as they
// are stored; false when the offset or either terminator lies outside the body.
bool ReadDeviceFontNames(const BYTE* body, uint32_t length, std::string* key, std::string* group);

// Sets up the cursor over the body's bytes from its header base (limit: body length less 6). Answers the
// valid flag: 0 when a field or table of the lookup lies outside the limit.
uint32_t ParseDeviceFontHeader(DeviceFontCursor* cursor, const BYTE* base, uint32_t limit);
// The width of a 16-bit code in 1/1000 em: from the width table for the single-byte range (the entry as
// stored, or kNoCharWidth without a table), else from the pair, range and block-range tables; kNoCharWidth
// when no table has it or the cursor is not valid. A read outside the limit marks the cursor invalid.
uint16_t LookupCharWidth(DeviceFontCursor* cursor, uint16_t code);

// A new entry on the PDEV's heap built from the body, or null (a line in the debug log says why) when the
// body fails a check or memory is short. The body is copied; the caller keeps its own.
DeviceFontEntry* BuildDeviceFontEntry(RenderPdev* pdev, const BYTE* body, uint32_t length);

// The smallest r with r * r >= x * x + y * y; the absolute value of the other when x or y is 0.
ULONG VectorLength(LONG x, LONG y);

// The full names of the host's TrueType faces, in enumeration order, each with its terminator and one more
// terminator at the end; none when the enumeration fails.
std::optional<std::u16string> EnumHostTrueTypeFonts();
// The LOGFONTW under which the screen lists the TrueType face of that full name (its pitch and family, character
// set, weight and slant), or false when the screen has no such face.
bool FindHostTrueTypeFace(const std::u16string& fullName, LOGFONTW* found);

// --- The PDEV's device fonts ------------------------------------------------------------------------------

// Builds the PDEV's device font tables from its render description (pdev->dddFile and pdev->cddFile) and the
// host's TrueType fonts: the published fonts are those the engine is offered (a font the host has as a
// TrueType face, or a further style of the family before it, is not); every record gets an entry and a name
// entry. Called once at EnablePDEV after the description is stored. Answers 1, or 0 when the PDEV is left
// without device fonts (no records, a reader failure, memory); the caller goes on either way. Everything
// lives on the PDEV's heap.
int LoadDeviceFonts(RenderPdev* pdev);
// Gives back what LoadDeviceFonts and the substitution built and clears the tables (counts 0). Destroying
// the PDEV's heap frees the same; this serves a PDEV that lives on without its fonts. Null is accepted.
void FreeDeviceFonts(RenderPdev* pdev);

// The published entry of a 1-based face index, or null (ERROR_INVALID_PARAMETER set) when the index is
// outside 1 to the published count or the PDEV has no tables.
DeviceFontEntry* GetPublishedDeviceFont(RenderPdev* pdev, ULONG face);
// The name entry of the record the entry was built from; null for an entry of another PDEV.
const DeviceFontNameEntry* GetDeviceFontNameOfEntry(const RenderPdev* pdev, const DeviceFontEntry* entry);

// The DEVINFO default font: the first published font whose font number is the default font number (setting
// item 0x180), sized by setting item 0x181 (tenths of a point) at the horizontal resolution (setting item
// 20), its face, character set and pitch from the name entry of the same record. Answers 0 and leaves *out
// alone when no published font has that number.
int FillDefaultDeviceLogfont(RenderPdev* pdev, LOGFONTW* out);

// --- Bodies of the engine's font calls -------------------------------------------------------------------
// The hook entries check the PDEV and trace the calls; these bodies take the checked record.

// DrvQueryFont: *pid = 0; the IFIMETRICS of published font iFace (1-based). Null with ERROR_INVALID_PARAMETER
// for a face outside 1 to the published count, null without an error code when the PDEV has no tables.
IFIMETRICS* QueryDeviceFont(RenderPdev* pdev, ULONG iFace, ULONG_PTR* pid);
// DrvQueryFontTree: *pid = 0. QFT_KERNPAIRS: the font's kerning pairs, null when it has none; QFT_GLYPHSET:
// its glyph set (GetDeviceGlyphSet); any other mode (the entry traces "Invalid iMode: %d") and a face outside
// the published range: null with ERROR_INVALID_PARAMETER.
PVOID QueryDeviceFontTree(RenderPdev* pdev, ULONG iFace, ULONG iMode, ULONG_PTR* pid);
// DrvQueryFontData: QFD_GLYPHANDBITMAP fills *pgd (no bitmap; 0), QFD_MAXEXTENTS fills the FD_DEVICEMETRICS
// at pv (124; a null pv asks the size, a cjSize below it fails) for the font of pfo. -1 for another mode,
// a font without entry or transform. A null pfo: 0 with ERROR_INVALID_PARAMETER.
LONG QueryDeviceFontData(RenderPdev* pdev, FONTOBJ* pfo, ULONG iMode, HGLYPH hg, GLYPHDATA* pgd, PVOID pv,
                         ULONG cjSize);
// DrvQueryAdvanceWidths: the advance of each of cGlyphs handles into the USHORT array pvWidths, 28.4 rounded
// to whole pixels. FALSE with ERROR_INVALID_PARAMETER for a null argument or an iMode other than 0 and 1;
// FALSE for a font without entry or transform; TRUE at once for cGlyphs 0.
BOOL QueryDeviceAdvanceWidths(RenderPdev* pdev, FONTOBJ* pfo, ULONG iMode, HGLYPH* phg, PVOID pvWidths,
                              ULONG cGlyphs);
// DrvGetGlyphMode: always FO_GLYPHBITS.
ULONG GetDeviceGlyphMode(RenderPdev* pdev, FONTOBJ* pfo);

// The glyph set of a published font: the Shift-JIS set (resource 6 of type 260 of the PDEV's resource-string
// module, one per module) for character set 128, the generic single-byte set for the others. Built on first
// use under the glyph-set lock and kept for the process; null when it cannot be built.
FD_GLYPHSET* GetDeviceGlyphSet(RenderPdev* pdev, const DeviceFontEntry* entry);
// The Shift-JIS set built from the glyph-set resource of the module, kept for the process; null (a line in
// the debug log) when the module has no such resource or its runs or handles do not fit its size.
FD_GLYPHSET* GetShiftJisGlyphSet(HMODULE module);
// The generic set of the 256 single-byte codes.
FD_GLYPHSET* GetGenericGlyphSet();
// The process-wide glyph-set lock (re-entrant); available from load to unload.
void EnterGlyphSetLock();
void LeaveGlyphSetLock();
// Frees the process's glyph sets; called when the library is unloaded, when no PDEV is left.
void FreeDeviceGlyphSets();

}  // namespace Qvrend
