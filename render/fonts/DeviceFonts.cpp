/*
 * Turns the raw bytes of one font body into a single PDEV block: fixed fields, width array,
 * IFIMETRICS, kerning pairs and a copy of the body. BuildDeviceFontEntry has CheckBody test the
 * body first; the fill steps then read at the offsets left in BodyLayout without testing them
 * again. Their order matters, because the metrics take the copied metrics block and may average
 * the widths filled before them. Widths of further codes come from a DeviceFontCursor over the
 * stored copy, which LookupCharWidth searches. Separately, the host's TrueType faces are walked
 * through GDI callbacks, to list their full names or to find one of them.
 */
#include "render/fonts/DeviceFonts.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <new>
#include <unordered_set>
#include <vector>

#include "framework/util/Log.h"
#include "framework/util/TextConversion.h"
#include "render/pdev/RenderPdev.h"
#include "windows.h"

namespace Qvrend {

namespace {

void LogRefused(const char* why) { Qvpf::CLog() << "device fonts: a font body is refused: " << why << "\n"; }

uint8_t U8(const BYTE* p) { return p[0]; }
// Values are little-endian and put together byte by byte, so a field may lie at an odd address:
// the bytes 34 12 give 0x1234. No bound is tested here; the caller must have done it.
uint16_t U16(const BYTE* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
int16_t I16(const BYTE* p) { return static_cast<int16_t>(U16(p)); }
// Both halves are widened to unsigned before the shift, so a high half of 0x8000 or more does not
// run into a sign bit.
uint32_t U32(const BYTE* p) { return static_cast<uint32_t>(U16(p)) | static_cast<uint32_t>(U16(p + 2)) << 16; }

// Whether count bytes at offset lie inside length.
bool Fits(uint64_t offset, uint64_t count, uint64_t length) { return offset <= length && count <= length - offset; }

// A NUL-terminated text inside the body: its length, or false when no terminator lies inside.
bool TextAt(const BYTE* body, uint32_t length, uint64_t offset, size_t* size)
{
    // This test must come first: with an offset beyond the end, length - offset below would wrap
    // to a huge count.
    if (offset >= length) return false;
    const void* end = std::memchr(body + offset, 0, length - offset);
    if (!end) return false;
    *size = static_cast<const BYTE*>(end) - (body + offset);
    return true;
}

// Reads of the lookup: inside the limit, else 0 and the cursor is no longer valid.
uint16_t CursorU16(DeviceFontCursor* c, uint64_t position)
{
    // A failed read returns 0, which is also a possible value, so valid tells the two apart.
    // Nothing here sets it back to 1, which lets a caller make several reads and test it once
    // afterwards.
    if (!c->base || !Fits(position, 2, c->limit)) {
        c->valid = 0;
        return 0;
    }
    return U16(c->base + position);
}
uint32_t CursorU32(DeviceFontCursor* c, uint64_t position)
{
    if (!c->base || !Fits(position, 4, c->limit)) {
        c->valid = 0;
        return 0;
    }
    return U32(c->base + position);
}

// The face name table: in every row the face, family and key are the same text.
// clang-format off
#define QV_FONT_ROW(text) {text, text, text}
// clang-format on
constexpr DeviceFontNameRow kFaceNameRows[] = {
    QV_FONT_ROW(u"Arial"),
    QV_FONT_ROW(u"Arial Bold"),
    QV_FONT_ROW(u"Arial Bold Italic"),
    QV_FONT_ROW(u"Arial Italic"),
    QV_FONT_ROW(u"Century"),
    QV_FONT_ROW(u"Courier"),
    QV_FONT_ROW(u"Courier Bold"),
    QV_FONT_ROW(u"Courier Bold Italic"),
    QV_FONT_ROW(u"Courier Italic"),
    QV_FONT_ROW(u"\uFF7A\uFF9E\uFF7C\uFF6F\uFF78"),
    QV_FONT_ROW(u"\u5E73\u6210\u89D2\u30B4\u30B7\u30C3\u30AF"),
    QV_FONT_ROW(u"\u5E73\u6210\u660E\u671D"),
    QV_FONT_ROW(u"\u660E\u671D"),
    QV_FONT_ROW(u"Symbol"),
    QV_FONT_ROW(u"Times New Roman"),
    QV_FONT_ROW(u"Times New Roman Bold"),
    QV_FONT_ROW(u"Times New Roman Bold Italic"),
    QV_FONT_ROW(u"Times New Roman Italic"),
    QV_FONT_ROW(u"Wingdings"),
    QV_FONT_ROW(u"@\uFF7A\uFF9E\uFF7C\uFF6F\uFF78"),
    QV_FONT_ROW(u"@\u5E73\u6210\u89D2\u30B4\u30B7\u30C3\u30AF"),
    QV_FONT_ROW(u"@\u5E73\u6210\u660E\u671D"),
    QV_FONT_ROW(u"@\u660E\u671D"),
};
#undef QV_FONT_ROW
// The count follows the array, so a row can be added above without a change here.
constexpr DeviceFontNameTable kFaceNameTable = {kFaceNameRows, std::size(kFaceNameRows)};

// Code page text to UTF-16; false when the code page rejects it.
bool Convert(UINT codePage, DWORD flags, const std::string& text, std::u16string* out)
{
    // Cleared before anything can fail, so a refused first call leaves no text of an earlier
    // attempt behind.
    out->clear();
    // MultiByteToWideChar fails on a length of 0; an empty text is a success here, not a rejected
    // one.
    if (text.empty()) return true;
    // The first call has no buffer and only asks for the number of UTF-16 units; the second must
    // then write exactly that many.
    const int n = MultiByteToWideChar(codePage, flags, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (n <= 0) return false;
    out->resize(static_cast<size_t>(n));
    return MultiByteToWideChar(codePage, flags, text.data(), static_cast<int>(text.size()), out->data(), n) == n;
}

}  // namespace

// Tries code page 932, then UTF-8, both strictly, and last the ANSI code page, which replaces what
// it cannot map instead of failing. The order decides for bytes valid in more than one: C3 A9 is
// one accented letter in UTF-8 but comes out as two half-width katakana, because 932 accepts it
// first. An empty key gives an empty text.
std::u16string DeviceFontKeyText(const std::string& key)
{
    std::u16string text;
    if (Convert(932, MB_ERR_INVALID_CHARS, key, &text)) return text;
    if (Convert(CP_UTF8, MB_ERR_INVALID_CHARS, key, &text)) return text;
    Convert(CP_ACP, 0, key, &text);
    return text;
}

namespace {

// One byte through the western code page; if the conversion does not yield exactly one character,
// the byte value itself is used.
WCHAR Cp1252(BYTE c)
{
    WCHAR w = 0;
    const char byte = static_cast<char>(c);
    return MultiByteToWideChar(1252, 0, &byte, 1, &w, 1) == 1 ? w : WCHAR(c);
}

// Decides two things: whether a font without a width table gets half its maximum width per byte
// code, and which fixed-pitch flags the metrics carry.
bool IsDoubleByteCharSet(BYTE charSet)
{
    return charSet == SHIFTJIS_CHARSET || charSet == HANGUL_CHARSET || charSet == GB2312_CHARSET ||
           charSet == CHINESEBIG5_CHARSET;
}

// What the checks of a body found, the offsets already made absolute within the body.
struct BodyLayout {
    // The first of the body's two names, still in its stored bytes; FaceNames converts it.
    std::string key;
    // Absolute offset of the metrics block; the whole block is known to lie inside the body.
    uint32_t metrics = 0;
    uint32_t widths = 0;   // 0: no width table
    uint32_t kerning = 0;  // 0: no kerning table
    uint16_t kerningCount = 0;
    uint32_t fontNumber = 0;
    // CheckBody refuses first above last, so last - first + 1 lies between 1 and 256 and can be
    // used as a divisor.
    uint8_t first = 0;
    uint8_t last = 0;
};

// Tests each offset the build steps use and records it, with a log line for the reason of a
// refusal. Stored offsets count from kFontBodyHeaderBase, so that base is added in 64 bits, where
// the sum cannot wrap. After false the layout may be filled in part and must not be used.
bool CheckBody(const BYTE* body, uint32_t length, BodyLayout* layout)
{
    if (!body || length < kFontBodyMinimumLength) {
        LogRefused("it is shorter than its fixed fields");
        return false;
    }
    std::string group;
    if (!ReadDeviceFontNames(body, length, &layout->key, &group)) {
        LogRefused("its names lie outside it");
        return false;
    }
    layout->first = U8(body + kFontBodyFirstCode);
    layout->last = U8(body + kFontBodyLastCode);
    if (layout->first > layout->last) {
        LogRefused("its first code lies above its last");
        return false;
    }
    const uint64_t metrics = uint64_t{kFontBodyHeaderBase} + U32(body + kFontBodyMetricsOffset);
    if (!Fits(metrics, kFontMetricsBlockSize, length)) {
        LogRefused("its metrics block lies outside it");
        return false;
    }
    // The cast loses nothing: the offset was just shown to lie within a 32-bit length.
    layout->metrics = static_cast<uint32_t>(metrics);
    // The width lookup reaches the width table and the lookup header through the low 16 bits of their offsets
    // only: a table beyond them could be measured one way and looked up another.
    const uint32_t widthsOffset = U32(body + kFontBodyWidthsOffset);
    const uint32_t lookupOffset = U32(body + kFontBodyLookupOffset);
    // For example, an offset of 0x10010 would be cut to 0x0010 by ParseDeviceFontHeader and point
    // at other data.
    if (widthsOffset > 0xFFFF || lookupOffset > 0xFFFF) {
        LogRefused("its width table or lookup header lies beyond the lookup's reach");
        return false;
    }
    if (widthsOffset != 0) {
        const uint64_t widths = uint64_t{kFontBodyHeaderBase} + widthsOffset;
        // Two bytes per code with both ends counted: codes 0x20 to 0xFF are 224 entries, so 448
        // bytes must fit.
        if (!Fits(widths, 2u * (layout->last - layout->first + 1u), length)) {
            LogRefused("its width table lies outside it");
            return false;
        }
        layout->widths = static_cast<uint32_t>(widths);
    }
    if (const uint32_t kerningOffset = U32(body + kFontBodyKerningOffset)) {
        const uint64_t kerning = uint64_t{kFontBodyHeaderBase} + kerningOffset;
        // The table is a 16-bit count followed by 4 bytes per pair. The count itself must be shown
        // to fit before the second test reads it, so the two tests cannot change places. A count
        // of 0 passes and is later treated as no kerning.
        if (!Fits(kerning, 2, length) || !Fits(kerning + 2, 4u * U16(body + kerning), length)) {
            LogRefused("its kerning table lies outside it");
            return false;
        }
        layout->kerning = static_cast<uint32_t>(kerning);
        layout->kerningCount = U16(body + kerning);
    }
    size_t numberLength = 0;
    // The font number is stored as hexadecimal text at its own offset, not as a binary field.
    // FillDefaultDeviceLogfont later compares the parsed value with the default font setting.
    const uint64_t number = uint64_t{kFontBodyHeaderBase} + U32(body + kFontBodyNumberOffset);
    if (!TextAt(body, length, number, &numberLength)) {
        LogRefused("its font number text lies outside it");
        return false;
    }
    const std::string numberText(reinterpret_cast<const char*>(body + number), numberLength);
    if (!Qvpf::ParseHex(numberText.c_str(), &layout->fontNumber)) {
        LogRefused("its font number is not a hexadecimal number");
        return false;
    }
    return true;
}

// Gives each element of the entry's width array a value, also for codes the body does not cover.
// Must run before BuildDeviceFontMetrics, which may average these widths.
void FillDeviceCharWidths(DeviceFontEntry* entry, const BYTE* body, const BodyLayout& layout)
{
    const uint16_t maximum = U16(body + kFontBodyMaximumWidth);
    if (layout.widths == 0) {
        // Without a table a single-byte code of a double-byte font counts as half a full
        // character: a maximum of 1000 gives 500.
        const uint16_t width = IsDoubleByteCharSet(U8(body + kFontBodyCharSet)) ? maximum / 2 : maximum;
        std::fill(std::begin(entry->widths), std::end(entry->widths), width);
        return;
    }
    auto tableWidth = [&](unsigned relative) -> uint16_t {
        // The index is relative to the first code. An entry with its top bit set carries no usable
        // width and is stored as 0.
        const uint16_t w = U16(body + layout.widths + 2 * relative);
        return (w & 0x8000) ? 0 : w;
    };
    // A default character outside the table has no width of its own: it takes the maximum width, as every
    // character of a font without a table does.
    const unsigned defaultChar = U8(body + kFontBodyDefaultChar);
    // The default character is stored relative to the first code as well: with codes 0x20 to 0xFF,
    // a stored 0x0E means code 0x2E, and values up to 223 have a table entry.
    const uint16_t fallback = defaultChar <= unsigned(layout.last - layout.first) ? tableWidth(defaultChar) : maximum;
    // The fallback goes in first and the loop then overwrites the covered codes, so the codes
    // outside first to last keep it. The counter is wider than a byte, as it must pass 255 for the
    // loop to end when the last code is 0xFF.
    std::fill(std::begin(entry->widths), std::end(entry->widths), fallback);
    for (unsigned c = layout.first; c <= layout.last; ++c) entry->widths[c] = tableWidth(c - layout.first);
}

// The engine's names: the face name table's, or the key itself for a key the table does not have.
void FaceNames(const std::string& key, std::u16string* face, std::u16string* family)
{
    // The comparison with the rows is exact, case included. As long as a row holds the same text
    // three times, a match yields what the key gave already; the search makes a difference once a
    // row's face or family differs from its key.
    const std::u16string text = DeviceFontKeyText(key);
    *face = text;
    *family = text;
    for (const DeviceFontNameRow& row : kFaceNameRows) {
        if (text == row.key) {
            *face = row.face;
            *family = row.family;
            break;
        }
    }
    // 31 characters and the terminator fill a LOGFONT face name. The limit also bounds how much
    // room the two names take in the metrics area.
    if (face->size() > 31) face->resize(31);
    if (family->size() > 31) family->resize(31);
}

// Copies instead of writing through a typed pointer, since an offset behind the names is even but
// may not be aligned for the structure stored there. The bound of the area is not tested.
void StoreAt(BYTE* area, size_t offset, const void* data, size_t size) { std::memcpy(area + offset, data, size); }

// Lays out the metrics area as IFIMETRICS, face name, family name, FONTSIM and three FONTDIFFs,
// linked by byte offsets from the start of the area. The structure is gathered in a local and
// copied in at the end. Needs entry->metricsBlock and entry->widths filled beforehand.
void BuildDeviceFontMetrics(DeviceFontEntry* entry, const BYTE* body, const BodyLayout& layout)
{
    IFIMETRICS ifi{};
    BYTE* area = entry->metricsArea;
    const BYTE* block = entry->metricsBlock;
    std::u16string face, family;
    FaceNames(layout.key, &face, &family);
    const size_t faceOffset = sizeof(IFIMETRICS);
    // For the face "Arial", 5 characters and a terminator, the family starts 12 bytes after the
    // face, its own terminator lies 10 bytes further, and FONTSIM follows 2 bytes after that.
    const size_t familyOffset = faceOffset + (face.size() + 1) * sizeof(WCHAR);
    const size_t familyEnd = familyOffset + family.size() * sizeof(WCHAR);
    const size_t simOffset = familyEnd + sizeof(WCHAR);
    StoreAt(area, faceOffset, face.c_str(), (face.size() + 1) * sizeof(WCHAR));
    StoreAt(area, familyOffset, family.c_str(), (family.size() + 1) * sizeof(WCHAR));
    ifi.dpwszFaceName = static_cast<PTRDIFF>(faceOffset);
    ifi.dpwszFamilyName = static_cast<PTRDIFF>(familyOffset);
    // Style and unique name point at the family's terminator and so read as empty strings without
    // taking room of their own.
    ifi.dpwszStyleName = static_cast<PTRDIFF>(familyEnd);
    ifi.dpwszUniqueName = static_cast<PTRDIFF>(familyEnd);
    ifi.dpFontSim = static_cast<PTRDIFF>(simOffset);
    // The size has to reach past the last FONTDIFF, so that a copy of cjThis bytes takes the names
    // and simulations along.
    ifi.cjThis = static_cast<ULONG>(simOffset + sizeof(FONTSIM) + 3 * sizeof(FONTDIFF));

    const BYTE charSet = U8(body + kFontBodyCharSet);
    const BYTE pitchFamily = U8(body + kFontBodyPitchFamily);
    // In the body a low nibble of 0 means fixed pitch, unlike the LOGFONT coding. The byte is
    // recoded below: 0x30 becomes 0x31 and 0x22 stays 0x22.
    const bool fixedPitch = (pitchFamily & 0x0F) == 0;
    ifi.flInfo = FM_INFO_ARB_XFORMS | FM_INFO_NOT_CONTIGUOUS | FM_INFO_RIGHT_HANDED;
    // A fixed-pitch double-byte font mixes half and full widths, so it is not flagged as having
    // one constant width.
    if (fixedPitch && IsDoubleByteCharSet(charSet))
        ifi.flInfo |= FM_INFO_DBCS_FIXED_PITCH | FM_INFO_OPTICALLY_FIXED_PITCH;
    else if (fixedPitch) ifi.flInfo |= FM_INFO_OPTICALLY_FIXED_PITCH | FM_INFO_CONSTANT_WIDTH;
    ifi.jWinCharSet = charSet;
    ifi.jWinPitchAndFamily = static_cast<BYTE>((pitchFamily & 0xF0) | (fixedPitch ? FIXED_PITCH : VARIABLE_PITCH));
    const uint16_t weight = U16(body + kFontBodyWeight);
    // A weight outside 1 to 1000 is replaced by 400, the normal weight.
    ifi.usWinWeight = weight == 0 || weight > 1000 ? 400 : weight;
    if (U8(body + kFontBodyUnderline)) ifi.fsSelection |= FM_SEL_UNDERSCORE;
    if (U8(body + kFontBodyStrikeOut)) ifi.fsSelection |= FM_SEL_STRIKEOUT;
    ifi.fsType = 2;

    const int ascent = I16(body + kFontBodyAscent);
    const int d = I16(body + kFontBodyDescent);
    const int gap = I16(body + kFontBodyGap);
    // The descent is what the 1000-unit em leaves below the ascent, plus d: an ascent of 880 with
    // d = 30 gives 150. The Windows field takes it as a positive number, the Mac and typographic
    // ones as -150.
    const int descent = d - ascent + 1000;
    ifi.fwdUnitsPerEm = 1000;
    ifi.fwdLowestPPEm = I16(block + kFontMetricsLowestPPEm);
    ifi.fwdWinAscender = ifi.fwdMacAscender = ifi.fwdTypoAscender = static_cast<FWORD>(ascent);
    ifi.fwdWinDescender = static_cast<FWORD>(descent);
    ifi.fwdMacDescender = ifi.fwdTypoDescender = static_cast<FWORD>(-descent);
    // Only the part of the gap beyond d counts: gap 50 with d = 30 gives 20, while gap 10 would be
    // negative and becomes 0.
    ifi.fwdMacLineGap = ifi.fwdTypoLineGap = static_cast<FWORD>(std::max(0, gap - d));

    // A stored average of 0 means none is given. It is then the mean over first to last, where
    // adding n / 2 rounds to the nearest unit: a sum of 1001 over 2 codes gives 501.
    int average = U16(body + kFontBodyAverageWidth);
    if (average == 0) {
        const int n = layout.last - layout.first + 1;
        int sum = 0;
        for (int c = layout.first; c <= layout.last; ++c) sum += entry->widths[c];
        average = (sum + n / 2) / n;
    }
    ifi.fwdAveCharWidth = static_cast<FWORD>(average);
    // The maximum may not lie below the average, so the larger of the two is reported.
    ifi.fwdMaxCharInc = static_cast<FWORD>(std::max<int>(I16(body + kFontBodyMaximumWidth), ifi.fwdAveCharWidth));
    ifi.fwdCapHeight = I16(block + kFontMetricsCapHeight);
    ifi.fwdXHeight = I16(block + kFontMetricsXHeight);
    ifi.fwdSubscriptYSize = I16(block + kFontMetricsSubscriptYSize);
    ifi.fwdSubscriptYOffset = I16(block + kFontMetricsSubscriptYOffset);
    ifi.fwdSuperscriptYSize = I16(block + kFontMetricsSuperscriptYSize);
    ifi.fwdSuperscriptYOffset = I16(block + kFontMetricsSuperscriptYOffset);
    ifi.fwdUnderscoreSize = I16(block + kFontMetricsUnderscoreSize);
    // Half the line's thickness below the baseline: a size of 50 gives -25.
    ifi.fwdUnderscorePosition = static_cast<FWORD>(-(ifi.fwdUnderscoreSize / 2));
    ifi.fwdStrikeoutSize = I16(block + kFontMetricsStrikeoutSize);
    const int strikeBase = I16(block + kFontMetricsStrikeoutBase);
    // The divisor depends on the stored base: 900 gives 225, while 880 is not above the limit and
    // gives 440.
    ifi.fwdStrikeoutPosition = static_cast<FWORD>(strikeBase > 880 ? strikeBase / 4 : strikeBase / 2);

    ifi.chFirstChar = layout.first;
    ifi.chLastChar = layout.last;
    // Both characters are stored relative to the first code and become real codes here: first code
    // 0x20 and a stored 0x0E give 0x2E.
    ifi.chDefaultChar = static_cast<BYTE>(layout.first + U8(body + kFontBodyDefaultChar));
    ifi.chBreakChar = static_cast<BYTE>(layout.first + U8(body + kFontBodyBreakChar));
    if (charSet == SHIFTJIS_CHARSET) {
        // Fixed values replace the body's own here: 0xA5 in Shift-JIS and U+FF65 are the same
        // half-width middle dot, which code page 1252 would turn into another character.
        ifi.chDefaultChar = 0xA5;
        ifi.wcDefaultChar = 0xFF65;
        ifi.chBreakChar = 0x20;
        ifi.wcBreakChar = 0x20;
        ifi.wcFirstChar = 0;
        ifi.wcLastChar = 0xFFE5;
    } else {
        ifi.wcDefaultChar = Cp1252(ifi.chDefaultChar);
        ifi.wcBreakChar = Cp1252(ifi.chBreakChar);
        // The range is taken over all 256 bytes of code page 1252, not over first to last, which
        // gives 0 and U+2122. A search is needed because the order of the bytes is not the order
        // of their characters.
        WCHAR lowest = 0xFFFF, highest = 0;
        for (unsigned c = 0; c < 256; ++c) {
            const WCHAR w = Cp1252(static_cast<BYTE>(c));
            lowest = std::min(lowest, w);
            highest = std::max(highest, w);
        }
        ifi.wcFirstChar = lowest;
        ifi.wcLastChar = highest;
    }
    ifi.lItalicAngle = I16(block + kFontMetricsItalicAngle);
    // The caret runs straight up for an upright font and leans one unit right for two up when an
    // italic angle is given.
    ifi.ptlCaret = ifi.lItalicAngle == 0 ? POINTL{0, 1} : POINTL{1, 2};
    ifi.ptlBaseline = {1, 0};
    ifi.ptlAspect = {U16(body + kFontBodyAspectX), U16(body + kFontBodyAspectY)};
    // Left, top, right, bottom with y pointing up: the bottom is the negative descender, so the
    // fields set above must be final by now.
    ifi.rclFontBox = {0, ifi.fwdTypoAscender, ifi.fwdMaxCharInc, ifi.fwdTypoDescender};
    std::memcpy(ifi.achVendId, "Unkn", 4);
    ifi.cKerningPairs = layout.kerningCount;

    // Maps the weight to the PANOSE scale: 400 gives 5, 700 gives 8.
    ifi.panose.bWeight = static_cast<BYTE>(ifi.usWinWeight / 100 + 1);
    ifi.panose.bProportion = fixedPitch ? PAN_PROP_MONOSPACED : 0;
    // Runs after the pitch was entered, so for FF_MODERN the proportion set here replaces the
    // monospaced one.
    switch (pitchFamily & 0xF0) {
    case FF_DONTCARE:
    case FF_ROMAN: break;
    case FF_SWISS: ifi.panose.bSerifStyle = PAN_SERIF_NORMAL_SANS; break;
    case FF_MODERN: ifi.panose.bProportion = PAN_PROP_MODERN; break;
    case FF_SCRIPT: ifi.panose.bFamilyType = 3; break;
    case FF_DECORATIVE: ifi.panose.bFamilyType = 4; break;
    default:
        ifi.panose.bFamilyType = 1;
        ifi.panose.bSerifStyle = 1;
        break;
    }

    // The simulated styles start from the font's own values and change just what differs. It must
    // be filled after the weight, widths and caret are settled.
    FONTDIFF base{};
    base.bWeight = ifi.panose.bWeight;
    base.usWinWeight = ifi.usWinWeight;
    base.fsSelection = ifi.fsSelection;
    base.fwdAveCharWidth = ifi.fwdAveCharWidth;
    base.fwdMaxCharInc = ifi.fwdMaxCharInc;
    base.ptlCaret = ifi.ptlCaret;
    FONTDIFF bold = base;
    // Bold is one PANOSE step and 300 weight units heavier, so 400 becomes 700, and one unit wider
    // per character.
    bold.bWeight = static_cast<BYTE>(base.bWeight + 1);
    bold.fsSelection |= FM_SEL_BOLD;
    bold.usWinWeight = static_cast<USHORT>(base.usWinWeight + 300);
    bold.fwdAveCharWidth = static_cast<FWORD>(base.fwdAveCharWidth + 1);
    bold.fwdMaxCharInc = static_cast<FWORD>(base.fwdMaxCharInc + 1);
    FONTDIFF italic = base;
    italic.fsSelection |= FM_SEL_ITALIC;
    italic.ptlCaret = {1, 3};
    // Copied from bold, not from the base, so it keeps the greater weight and widths and adds the
    // slant.
    FONTDIFF boldItalic = bold;
    boldItalic.fsSelection |= FM_SEL_BOLD | FM_SEL_ITALIC;
    boldItalic.ptlCaret = {1, 3};
    // These offsets count from the start of FONTSIM, not of the metrics area, which is why
    // simOffset is added when the three differences are stored.
    const FONTSIM sim = {sizeof(FONTSIM), sizeof(FONTSIM) + sizeof(FONTDIFF), sizeof(FONTSIM) + 2 * sizeof(FONTDIFF)};
    StoreAt(area, simOffset, &sim, sizeof(sim));
    StoreAt(area, simOffset + sim.dpBold, &bold, sizeof(bold));
    StoreAt(area, simOffset + sim.dpItalic, &italic, sizeof(italic));
    StoreAt(area, simOffset + sim.dpBoldItalic, &boldItalic, sizeof(boldItalic));
    std::memcpy(area, &ifi, sizeof(ifi));
}

// The ANSI code page of the font's character set; the default and symbol sets count as the western one.
UINT KerningCodePage(BYTE charSet)
{
    // With TCI_SRCCHARSET the call takes the character set value itself in place of a pointer,
    // hence the cast. If the set is unknown to Windows, the system's ANSI code page is used.
    DWORD source = charSet == DEFAULT_CHARSET || charSet == SYMBOL_CHARSET ? ANSI_CHARSET : charSet;
    CHARSETINFO info{};
    if (!TranslateCharsetInfo(reinterpret_cast<DWORD*>(static_cast<uintptr_t>(source)), &info, TCI_SRCCHARSET))
        return CP_ACP;
    return info.ciACP;
}

// Turns the body's pairs, two character bytes and a signed 16-bit amount, into FD_KERNINGPAIRs
// with UTF-16 codes. For a western font the bytes 41 56 CE FF become 'A', 'V', -50.
// BuildDeviceFontEntry has reserved one slot more than the count for the end mark.
void BuildDeviceKerningPairs(DeviceFontEntry* entry, const BYTE* body, const BodyLayout& layout)
{
    if (layout.kerningCount == 0) return;
    const UINT codePage = KerningCodePage(U8(body + kFontBodyCharSet));
    auto* pairs = reinterpret_cast<BYTE*>(entry) + kDeviceFontKerningOffset;
    for (uint16_t i = 0; i < layout.kerningCount; ++i) {
        // The 2 skips the count word in front of the pairs.
        const BYTE* in = body + layout.kerning + 2 + 4u * i;
        WCHAR wide[2] = {0, 0};
        MultiByteToWideChar(codePage, 0, reinterpret_cast<const char*>(in), 2, wide, 2);
        FD_KERNINGPAIR pair{wide[0], wide[1], I16(in + 2)};
        std::memcpy(pairs + sizeof(FD_KERNINGPAIR) * i, &pair, sizeof(pair));
    }
    // The zero pair after the last one is already there: the block is zero-filled.
}

}  // namespace

// The table is static: it stays valid for the life of the module and must not be freed.
const DeviceFontNameTable* GetDeviceFontNameTable() { return &kFaceNameTable; }

// The result points into the entry's own block, so it ends with the entry and is not freed
// separately.
IFIMETRICS* DeviceFontMetrics(DeviceFontEntry* entry)
{
    return entry ? reinterpret_cast<IFIMETRICS*>(entry->metricsArea) : nullptr;
}
const IFIMETRICS* DeviceFontMetrics(const DeviceFontEntry* entry)
{
    return entry ? reinterpret_cast<const IFIMETRICS*>(entry->metricsArea) : nullptr;
}
FD_KERNINGPAIR* DeviceFontKerningPairs(DeviceFontEntry* entry)
{
    // A font without pairs gives null, not an empty list; otherwise the list ends with a zero
    // pair.
    if (!entry || entry->kerningCount == 0 || entry->kerningOffset == 0) return nullptr;
    return reinterpret_cast<FD_KERNINGPAIR*>(reinterpret_cast<BYTE*>(entry) + entry->kerningOffset);
}
const BYTE* DeviceFontBody(const DeviceFontEntry* entry)
{
    // This is the copy made by BuildDeviceFontEntry, counted from the start of the body and not
    // from its header base.
    return entry ? reinterpret_cast<const BYTE*>(entry) + entry->bodyOffset : nullptr;
}

// Reads two NUL-terminated texts that lie back to back, the key first and the group after it.
// Either output may be null, yet both texts must lie inside the body. On false neither output has
// been touched.
bool ReadDeviceFontNames(const BYTE* body, uint32_t length, std::string* key, std::string* group)
{
    // The 4 bytes of the offset field must lie inside before they can be read.
    if (!body || length < kFontBodyNamesOffset + 4) return false;
    const uint64_t offset = uint64_t{kFontBodyHeaderBase} + U32(body + kFontBodyNamesOffset);
    size_t keyLength = 0, groupLength = 0;
    // The second text starts one past the first one's terminator: a 5-character key at 100 puts
    // the group at 106. The second test uses the length found by the first.
    if (!TextAt(body, length, offset, &keyLength) || !TextAt(body, length, offset + keyLength + 1, &groupLength))
        return false;
    if (key) key->assign(reinterpret_cast<const char*>(body + offset), keyLength);
    if (group) group->assign(reinterpret_cast<const char*>(body + offset + keyLength + 1), groupLength);
    return true;
}

// Fills the cursor from a header and returns whether it can be used. base is the header base and
// not the start of the body, so b is taken off the field constants while stored offsets apply
// directly. Failed reads just clear valid, and the end of the function deals with them together.
uint32_t ParseDeviceFontHeader(DeviceFontCursor* cursor, const BYTE* base, uint32_t limit)
{
    if (!cursor) return 0;
    *cursor = DeviceFontCursor{};
    cursor->base = base;
    cursor->limit = limit;
    cursor->valid = base ? 1 : 0;
    constexpr uint32_t b = kFontBodyHeaderBase;
    // The code is one byte; a whole word is read through the checked reader and its high byte
    // dropped.
    cursor->firstCode = static_cast<uint8_t>(CursorU16(cursor, kFontBodyFirstCode - b) & 0xFF);
    cursor->lastCode = static_cast<uint8_t>(CursorU16(cursor, kFontBodyLastCode - b) & 0xFF);
    cursor->averageWidth = CursorU16(cursor, kFontBodyAverageWidth - b);
    cursor->widthTable = CursorU32(cursor, kFontBodyWidthsOffset - b) & 0xFFFF;
    cursor->lookup = CursorU32(cursor, kFontBodyLookupOffset - b) & 0xFFFF;
    // The whole table is tested once here, so a lookup between first and last code cannot run past
    // the limit.
    if (cursor->widthTable != 0 && cursor->firstCode <= cursor->lastCode &&
        !Fits(cursor->widthTable, 2u * (cursor->lastCode - cursor->firstCode + 1u), limit))
        cursor->valid = 0;
    if (cursor->lookup != 0) {
        // A table offset of 0 would place the table on the body's own header: no such table.
        const uint32_t ranges = CursorU32(cursor, uint64_t{cursor->lookup} + 6) & 0xFFFF;
        const uint32_t blocks = CursorU32(cursor, uint64_t{cursor->lookup} + 10) & 0xFFFF;
        const uint32_t pairs = CursorU32(cursor, uint64_t{cursor->lookup} + 14) & 0xFFFF;
        if (ranges != 0) {
            // A count word, then 6 bytes per range: lowest code, highest code and the one width
            // they share.
            cursor->rangeCount = CursorU16(cursor, ranges);
            cursor->rangeTable = ranges + 2;
            if (!Fits(cursor->rangeTable, 6u * cursor->rangeCount, limit)) cursor->valid = 0;
        }
        if (blocks != 0) {
            // Here the count lies 4 bytes in and the rows start at 6. A row of 8 bytes holds
            // lowest code, highest code and a 32-bit offset to a list of widths. That list is not
            // tested here but when LookupCharWidth reads from it.
            cursor->blockCount = CursorU16(cursor, uint64_t{blocks} + 4);
            cursor->blockTable = blocks + 6;
            if (!Fits(cursor->blockTable, 8u * cursor->blockCount, limit)) cursor->valid = 0;
        }
        if (pairs != 0) {
            // A count word, then 4 bytes per pair: code and width. The codes must ascend, since
            // LookupCharWidth searches them by halving.
            cursor->pairCount = CursorU16(cursor, pairs);
            cursor->pairTable = pairs + 2;
            if (!Fits(cursor->pairTable, 4u * cursor->pairCount, limit)) cursor->valid = 0;
        }
    }
    // An unusable cursor also loses its counts and width table, so no loop over them would run.
    if (!cursor->valid) {
        cursor->rangeCount = cursor->blockCount = cursor->pairCount = 0;
        cursor->widthTable = 0;
    }
    return cursor->valid;
}

// Asks the width table for codes from first to last, and for others the pairs, then the ranges,
// then the blocks; the first that answers wins. kNoCharWidth means no width is known. A read
// beyond the limit makes the cursor invalid, so later lookups fail as well.
uint16_t LookupCharWidth(DeviceFontCursor* cursor, uint16_t code)
{
    if (!cursor || !cursor->valid) return kNoCharWidth;
    if (code >= cursor->firstCode && code <= cursor->lastCode) {
        // Inside first to last the table alone decides; the lookup tables are not asked. Its value
        // is handed on unchanged, even with the top bit set, where FillDeviceCharWidths stores 0.
        if (cursor->widthTable == 0) return kNoCharWidth;
        return CursorU16(cursor, uint64_t{cursor->widthTable} + 2u * (code - cursor->firstCode));
    }
    if (cursor->lookup == 0) return kNoCharWidth;
    uint16_t width = kNoCharWidth;
    // With no pairs high starts at -1 and the search is skipped; this needs signed bounds.
    int low = 0, high = static_cast<int>(cursor->pairCount) - 1;
    while (low <= high) {
        const int middle = (low + high) / 2;
        const uint64_t at = cursor->pairTable + 4ull * static_cast<unsigned>(middle);
        const uint16_t found = CursorU16(cursor, at);
        // Tested before the comparison, because a failed read returns 0 and would pass for a code.
        if (!cursor->valid) return kNoCharWidth;
        if (found == code) {
            width = CursorU16(cursor, at + 2);
            break;
        }
        if (found < code) low = middle + 1;
        else high = middle - 1;
    }
    // A pair whose width has its top bit set does not settle the matter, and the ranges and blocks
    // are asked next. kNoCharWidth must have that bit too, or a code missing from the pairs would
    // end here.
    if (!(width & 0x8000)) return width;
    for (uint16_t i = 0; i < cursor->rangeCount; ++i) {
        const uint64_t at = cursor->rangeTable + 6ull * i;
        if (code >= CursorU16(cursor, at) && code <= CursorU16(cursor, at + 2)) return CursorU16(cursor, at + 4);
    }
    for (uint16_t i = 0; i < cursor->blockCount; ++i) {
        const uint64_t at = cursor->blockTable + 8ull * i;
        const uint16_t lowCode = CursorU16(cursor, at);
        if (code >= lowCode && code <= CursorU16(cursor, at + 2)) {
            // The block's width list holds one word per code from its lowest: with a lowest code
            // of 0x8140, code 0x8143 is read 6 bytes into the list.
            const uint16_t w = CursorU16(cursor, uint64_t{CursorU32(cursor, at + 4)} + 2u * (code - lowCode));
            return cursor->valid ? w : kNoCharWidth;
        }
    }
    return kNoCharWidth;
}

// Builds the entry as one allocation: the fixed part up to kDeviceFontKerningOffset, the kerning
// pairs if there are any, then the body copy. The caller owns the result and releases it with a
// single FreeFromRenderPdev. Returns null for a refused body or a failed allocation.
DeviceFontEntry* BuildDeviceFontEntry(RenderPdev* pdev, const BYTE* body, uint32_t length)
{
    BodyLayout layout;
    if (!CheckBody(body, length, &layout)) return nullptr;
    // One pair more than the count leaves room for the zero pair that ends the list: 3 pairs
    // reserve 4 slots.
    const uint64_t kerningBytes = layout.kerningCount ? uint64_t{sizeof(FD_KERNINGPAIR)} * (layout.kerningCount + 1u)
                                                      : 0;
    const uint64_t total = uint64_t{kDeviceFontKerningOffset} + kerningBytes + length;
    // The size and offsets are kept in 32-bit fields, so a larger total could not be recorded.
    if (total > 0xFFFFFFFFu) {
        LogRefused("it is too large");
        return nullptr;
    }
    auto* entry = static_cast<DeviceFontEntry*>(AllocFromRenderPdev(pdev, static_cast<size_t>(total)));
    if (!entry) return nullptr;
    entry->version = kDeviceFontEntryVersion;
    entry->totalSize = static_cast<uint32_t>(total);
    entry->metricsOffset = kDeviceFontMetricsAreaOffset;
    entry->kerningCount = layout.kerningCount;
    entry->kerningOffset = layout.kerningCount ? kDeviceFontKerningOffset : 0;
    entry->bodySize = length;
    entry->bodyOffset = static_cast<uint32_t>(kDeviceFontKerningOffset + kerningBytes);
    entry->fontNumber = layout.fontNumber;
    // Must precede BuildDeviceFontMetrics, which reads the block from the entry and not from the
    // body.
    std::memcpy(entry->metricsBlock, body + layout.metrics, kFontMetricsBlockSize);
    FillDeviceCharWidths(entry, body, layout);
    BuildDeviceFontMetrics(entry, body, layout);
    BuildDeviceKerningPairs(entry, body, layout);
    BYTE* copy = reinterpret_cast<BYTE*>(entry) + entry->bodyOffset;
    std::memcpy(copy, body, length);
    // The cursor is set over the copy, since the caller's bytes may be gone later; LoadDeviceFonts
    // drops its records on return. A header that fails here does not refuse the font: lookupValid
    // records it and the filled width array remains usable.
    entry->lookupValid =
        ParseDeviceFontHeader(&entry->cursor, copy + kFontBodyHeaderBase, length - kFontBodyHeaderBase);
    return entry;
}

// The length of a vector rounded up to a whole number: (3, 4) gives 5 and (1, 1) gives 2. Widening
// to 64 bits before taking the absolute value covers the lowest LONG, whose positive counterpart a
// LONG cannot hold.
ULONG VectorLength(LONG x, LONG y)
{
    const uint64_t ax = static_cast<uint64_t>(std::llabs(int64_t{x}));
    const uint64_t ay = static_cast<uint64_t>(std::llabs(int64_t{y}));
    if (ax == 0) return static_cast<ULONG>(ay);
    if (ay == 0) return static_cast<ULONG>(ax);
    // Both squares are below 2^62 each: their sum fits 64 bits without sign.
    const uint64_t square = ax * ax + ay * ay;
    // A double has 53 bits of precision, so for large squares the root may be slightly off. The
    // loops correct it with integers to the smallest r whose square reaches the sum: for (1, 1) r
    // starts at 1 and rises to 2.
    uint64_t r = static_cast<uint64_t>(std::sqrt(static_cast<double>(square)));
    while (r > 0 && (r - 1) * (r - 1) >= square) --r;
    while (r * r < square) ++r;
    return static_cast<ULONG>(r);
}

namespace {

// What a walk of the host's TrueType faces does with each face; false stops the walk.
using HostFaceVisitor = std::function<bool(const ENUMLOGFONTW& face)>;

// The state a walk passes to VisitFace through the LPARAM. The visitor is borrowed and must
// outlive the walk.
struct FaceWalk {
    const HostFaceVisitor* visit;
    // Returning 0 from the callback ends the enumeration of one family; this flag also ends the
    // loop over the families.
    bool stopped = false;
};

// Forwards TrueType faces to the visitor and skips others by returning 1, which lets GDI go on.
// Exceptions are not caught here, so a visitor has to handle its own before they reach GDI.
int CALLBACK VisitFace(const LOGFONTW* font, const TEXTMETRICW*, DWORD type, LPARAM param)
{
    auto* walk = reinterpret_cast<FaceWalk*>(param);
    if (!(type & TRUETYPE_FONTTYPE)) return 1;
    // GDI hands the callback an ENUMLOGFONTW whose first member is the LOGFONTW, which makes the
    // cast valid.
    if (!(*walk->visit)(*reinterpret_cast<const ENUMLOGFONTW*>(font))) {
        walk->stopped = true;
        return 0;
    }
    return 1;
}

int CALLBACK CollectFamily(const LOGFONTW* font, const TEXTMETRICW*, DWORD type, LPARAM param)
{
    if (!(type & TRUETYPE_FONTTYPE)) return 1;
    auto* families = reinterpret_cast<std::vector<std::u16string>*>(param);
    try {
        families->emplace_back(font->lfFaceName);
    } catch (const std::bad_alloc&) {
        // An exception must not pass through GDI's frames. The list is emptied and the enumeration
        // ended, so no half-collected set of families is walked.
        families->clear();
        return 0;
    }
    return 1;
}

// Visits every TrueType face of the screen, family by family; false when no screen context can be had.
bool WalkHostTrueTypeFaces(const HostFaceVisitor& visit)
{
    HDC dc = GetDC(nullptr);
    if (!dc) return false;
    // The families first, then the faces of each: the enumeration is not entered again from its own callback.
    std::vector<std::u16string> families;
    FaceWalk walk{&visit};
    // With no family named, GDI reports one font per family, which yields the names for the second
    // round.
    EnumFontFamiliesW(dc, nullptr, CollectFamily, reinterpret_cast<LPARAM>(&families));
    for (size_t i = 0; i < families.size() && !walk.stopped; ++i)
        EnumFontFamiliesW(dc, families[i].c_str(), VisitFace, reinterpret_cast<LPARAM>(&walk));
    ReleaseDC(nullptr, dc);
    return true;
}

// The length of a face's full name, which fills at most its field.
size_t FullNameLength(const ENUMLOGFONTW& face)
{
    // The field may be filled to its last character without a terminator, so the length is bounded
    // by its size.
    size_t length = 0;
    while (length < LF_FULLFACESIZE && face.elfFullName[length]) ++length;
    return length;
}

}  // namespace

// Returns the full names in one block, a NUL after each and one more at the end: A, NUL, B, NUL,
// NUL. No value, as opposed to an empty list, means the host could not be asked or memory ran out;
// ClassifyDeviceFontRecords then publishes no font.
std::optional<std::u16string> EnumHostTrueTypeFonts()
{
    std::u16string block;
    std::unordered_set<std::u16string> seen;  // each full name once
    bool failed = false;
    const bool walked = WalkHostTrueTypeFaces([&](const ENUMLOGFONTW& face) {
        // Caught inside the visitor because it runs within a GDI callback; the flag carries the
        // failure out.
        try {
            const std::u16string name(face.elfFullName, FullNameLength(face));
            // insert reports whether the name is new, so a name met again in another family is not
            // appended twice.
            if (!name.empty() && seen.insert(name).second) block.append(name).push_back(u'\0');
            return true;
        } catch (const std::bad_alloc&) {
            failed = true;
            return false;
        }
    });
    if (!walked || failed) return std::nullopt;
    try {
        // The closing NUL makes an empty name, at which ClassifyDeviceFontRecords stops reading.
        block.push_back(u'\0');
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    return block;
}

// Looks for an exact match of the full name, case included, and ends the walk at the first one.
// found may be null when just the answer matters, and it is left untouched when nothing matches.
bool FindHostTrueTypeFace(const std::u16string& fullName, LOGFONTW* found)
{
    bool matched = false;
    // A name longer than the field could match no face, so the walk is spared.
    if (fullName.empty() || fullName.size() > LF_FULLFACESIZE) return false;
    WalkHostTrueTypeFaces([&](const ENUMLOGFONTW& face) {
        // Compared by length, as the field may lack a terminator; true here means go on with the
        // next face.
        if (fullName.compare(0, std::u16string::npos, face.elfFullName, FullNameLength(face)) != 0) return true;
        if (found) *found = face.elfLogFont;
        matched = true;
        return false;
    });
    return matched;
}

}  // namespace Qvrend
