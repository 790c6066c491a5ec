/*
 * Turns positioned texts and a named form into big-endian operator bytes in caller buffers, and
 * builds a matrix that carries points to sheet points. For texts, the block is first measured with
 * one advance per ANSI byte; then each item is prepared in turn, which opens the printer's
 * description, finds the font record of the style, converts the text and computes its advances.
 * The prepared run is then appended, with font and matrix operators put in front only when style
 * or size changes. The measuring and building loops must stay in step, because the measured size
 * is the limit the builder checks against.
 */
#include "render/job/CoverText.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "render/description/DescriptionData.h"
#include "render/description/DescriptionReader.h"
#include "render/fonts/DeviceFonts.h"
#include "render/items/DdmItemTable.h"
#include "render/items/DdmItems.h"
#include "render/job/PageControl.h"
#include "render/pdev/RenderPdev.h"
#include "render/stream/PdlOperatorLayer.h"
#include "win/text.h"

namespace Qvrend {

namespace {

constexpr DdmId kItemResolutionX = 20;
constexpr DdmId kItemResolutionY = 21;
constexpr DdmId kItemResourceFile = 1830;
// The item's text buffer holds 258 bytes.
constexpr size_t kResourceItemChars = 129;
constexpr uint16_t kCoverFontCodeBit = 2;
constexpr uint16_t kSecondCoverFontStyle = 2;
constexpr uint8_t kTextRunMode = 2;

// A cursor over a caller buffer whose size was checked before: numbers go out most significant byte first.
class BlockWriter {
public:
    // Takes no size and checks none, so the caller must have made sure of the room for everything
    // it chains on.
    explicit BlockWriter(uint8_t* out) : p_(out) {}
    BlockWriter& U8(uint32_t v)
    {
        *p_++ = static_cast<uint8_t>(v);
        return *this;
    }
    // U8 keeps just the low byte, so the unmasked second call is enough: 0x4152 goes out as 0x41,
    // 0x52.
    BlockWriter& U16(uint32_t v) { return U8(v >> 8).U8(v); }
    BlockWriter& U32(uint32_t v) { return U16(v >> 16).U16(v); }
    BlockWriter& F32(float v) { return U32(PdlFloatBits(v)); }
    BlockWriter& Bytes(const void* data, size_t n)
    {
        // An empty run may come with a null pointer, which memcpy must not be given even for 0
        // bytes.
        if (n) std::memcpy(p_, data, n);
        p_ += n;
        return *this;
    }

private:
    uint8_t* p_;
};

// Only the low 16 bits of the setting are kept, so the result lies between 0 and 65535.
float Resolution(RenderPdev* pdev, DdmId id) { return static_cast<float>(GetSettingNumber(pdev, id, 0, 0) & 0xFFFF); }

// The item's text up to its terminator, never beyond its array.
std::u16string_view ItemText(const CoverTextItem& item)
{
    const char16_t* end = std::find(item.text, item.text + kCoverTextChars, u'\0');
    return {item.text, static_cast<size_t>(end - item.text)};
}

// The text in the ANSI code page into `out` (room for kStampTextBytes); the byte count, or -1 when it
// cannot be converted or needs more room.
int ToAnsi(std::u16string_view text, char* out)
{
    // WideCharToMultiByte fails on a source length of 0, so an empty text is answered here and
    // doesn't count as an error.
    if (text.empty()) return 0;
    // The source length is passed explicitly, so no terminator is written; callers must carry the
    // returned count. A text that needs more than the buffer makes the call return 0, which
    // becomes -1.
    const int n = WideCharToMultiByte(GetACP(), 0, reinterpret_cast<LPCWSTR>(text.data()),
                                      static_cast<int>(text.size()), out, static_cast<int>(kStampTextBytes), nullptr,
                                      nullptr);
    return n > 0 ? n : -1;
}

// The font id of the style from the description, then the device-font record that carries it, read whole.
// The partial reads skip the font data of every record but the one taken.
DescriptionFontRecord* FindCoverFont(DescriptionData* data, uint16_t style)
{
    const auto id = static_cast<WORD>(
        GetPropertyNumber(data->ddd, kDescriptionPropertyCoverFonts, 2, style == kSecondCoverFontStyle ? 1 : 0));
    if (id == 0) return nullptr;
    // The counter is wider than the WORD handed to the reader; a 16-bit counter would wrap after
    // 0xFFFF and the loop would not end. A read that fails, as for a position without a record,
    // ends the search with null.
    for (uint32_t position = 1; position <= 0xFFFF; ++position) {
        DescriptionRecord* record = nullptr;
        if (ReadDescriptionRecord(FALSE, data->ddd, data->cdd, kDescriptionFontType, static_cast<WORD>(position),
                                  &record) != kDescriptionOk ||
            !record) {
            FreeDescriptionRecord(&record, -1);
            return nullptr;
        }
        // The id is compared before the record is freed, since it cannot be read afterwards.
        const bool found = record->id == id;
        if (FreeDescriptionRecord(&record, -1) != kDescriptionOk) return nullptr;
        if (!found) continue;
        // The matching record is read a second time, now with its font data. Its type is checked
        // before the downcast below, and on success the caller owns the record and has to free it.
        if (ReadDescriptionRecord(TRUE, data->ddd, data->cdd, kDescriptionFontType, static_cast<WORD>(position),
                                  &record) != kDescriptionOk ||
            !record || record->type != kDescriptionFontType) {
            FreeDescriptionRecord(&record, -1);
            return nullptr;
        }
        return static_cast<DescriptionFontRecord*>(record);
    }
    return nullptr;
}

struct DataCloser {
    DescriptionData* data;
    ~DataCloser() { CloseDescriptionData(data); }
};

}  // namespace

// Two bytes of code and six 4-byte floats make the 26 bytes that the measuring and the room check
// count on.
int WriteMatrixOperator(uint8_t* out, const float matrix[6])
{
    BlockWriter w(out);
    w.U16(kOpTextMatrix);
    for (int i = 0; i < 6; ++i) w.F32(matrix[i]);
    return 26;
}

int WriteTextRunOperator(uint8_t* out, float x, float y, const float* advances, uint16_t count, const char* text,
                         uint16_t length)
{
    BlockWriter w(out);
    w.U16(kOpTextRun).F32(x).F32(y).U8(kTextRunMode).U16(count);
    for (uint16_t i = 0; i < count; ++i) w.F32(advances[i]);
    w.U16(length).Bytes(text, length);
    // The fixed part is code 2, x and y 8, mode 1, advance count 2 and text length 2, together 15.
    return 15 + 4 * count + length;
}

bool ComputeStampAdvances(RenderPdev* pdev, DeviceFontCursor* cursor, uint16_t fontSize, PreparedStampText* out)
{
    if (!pdev || !cursor || !out) return false;
    const float resolution = Resolution(pdev, kItemResolutionX);
    // The clamp keeps the reads inside the text array. There is at most one character per byte, so
    // the advances array, which has as many entries, cannot overflow either.
    const size_t length = std::min<size_t>(out->length, kStampTextBytes);
    uint16_t count = 0;
    for (size_t i = 0; i < length; ++count) {
        auto code = static_cast<uint8_t>(out->text[i]);
        uint16_t wide = code;
        // A lead byte that is the last byte has no partner and is looked up as a single-byte
        // character, so nothing past the text is read.
        if (IsDBCSLeadByte(code) && i + 1 < length) {
            wide = static_cast<uint16_t>(code << 8 | static_cast<uint8_t>(out->text[i + 1]));
            i += 2;
        } else {
            ++i;
        }
        const uint16_t width = LookupCharWidth(cursor, wide);
        if (width == kNoCharWidth) return false;
        // Widths count in thousandths of the font size, and the size is in tenths of a point,
        // hence the last division by 10. A width of 500 at size 120 and 600 dpi gives 500 x 120 /
        // 1000 = 60, x 600 / 72 = 500, / 10 = 50 pixels.
        out->advances[count] =
            static_cast<float>(width) * static_cast<float>(fontSize) / 1000.0f * resolution / 72.0f / 10.0f;
    }
    out->count = count;
    return true;
}

bool PrepareStampTextRun(RenderPdev* pdev, const CoverTextItem& item, PreparedStampText* out)
{
    if (!pdev || !out) return false;
    // The guard closes the description on every return, after the font record has been freed at
    // the end of the function.
    DataCloser bundle{OpenDescriptionData(pdev->printerHandle)};
    if (!bundle.data) return false;
    DescriptionFontRecord* font = FindCoverFont(bundle.data, item.style);
    if (!font) return false;
    // The header base lies 6 bytes into the font data; the cursor reads only within the data it was given.
    DeviceFontCursor cursor{};
    const size_t dataLength = font->fontData.size();
    // The length is compared first, because the subtraction in the call would wrap for data no
    // longer than the base.
    const bool parsed = dataLength > kFontBodyHeaderBase &&
                        ParseDeviceFontHeader(&cursor, font->fontData.data() + kFontBodyHeaderBase,
                                              static_cast<uint32_t>(dataLength - kFontBodyHeaderBase)) != 0;
    bool prepared = false;
    if (parsed) {
        *out = PreparedStampText{};
        out->fontCode = static_cast<uint16_t>(font->id | kCoverFontCodeBit);
        const int length = ToAnsi(ItemText(item), out->text);
        if (length >= 0) {
            out->length = static_cast<uint16_t>(length);
            prepared = ComputeStampAdvances(pdev, &cursor, item.fontSize, out);
            // An inch is 254 tenths of a millimetre, so x = 508 at 600 dpi lands on pixel 1200.
            out->x = static_cast<float>(item.x) * Resolution(pdev, kItemResolutionX) / 254.0f;
            out->y = static_cast<float>(item.y) * Resolution(pdev, kItemResolutionY) / 254.0f;
        }
    }
    DescriptionRecord* record = font;
    // The cursor was set up over this record's font data, so the record is freed only after the
    // advances are done.
    FreeDescriptionRecord(&record, -1);
    return prepared;
}

int MeasureStampTextOperators(const CoverTextItem* items, size_t count)
{
    if ((!items && count) || count > kMaxCoverTextItems) return -1;
    size_t size = kStampTextHeadBytes;
    // No 16-bit style equals -1, so the first item counts a font operator. The size starts at 0,
    // so a first item of size 0 counts no matrix; the builder starts from the same values.
    int previousStyle = -1, previousSize = 0;
    for (size_t i = 0; i < count; ++i) {
        char text[kStampTextBytes];
        const int length = ToAnsi(ItemText(items[i]), text);
        if (length < 0) return -1;
        if (items[i].style != previousStyle) size += 4;
        if (items[i].fontSize != previousSize) size += 26;
        // Four bytes per advance plus one per text byte, on top of the fixed 15. A single
        // double-byte character is measured as 25 bytes but built as 21, so the measure is an
        // upper bound.
        size += 5 * static_cast<size_t>(length) + 15;
        previousStyle = items[i].style;
        previousSize = items[i].fontSize;
    }
    return static_cast<int>(size);
}

// A return of -1 from inside the loop leaves the operators of earlier items in the buffer, so the
// caller must discard its contents.
int BuildStampTextOperators(RenderPdev* pdev, const CoverTextItem* items, size_t count, uint8_t* out, size_t capacity)
{
    if (!pdev || !out || (!items && count)) return -1;
    const int measured = MeasureStampTextOperators(items, count);
    if (measured < 0) return -1;
    // Every operator is checked against the room left before its first byte is written.
    const size_t limit = std::min(capacity, static_cast<size_t>(measured));
    if (limit < kStampTextHeadBytes) return -1;
    static const uint8_t kBlack[3] = {0, 0, 0};
    BlockWriter(out)
        .U16(kOpResetClip)
        .U16(kOpPaintMode)
        .U8(2)
        .U16(kOpRop)
        .U8(kPdlRopMix)
        .U32(13)
        .U16(kOpColor)
        .U8(2)
        .U8(kPdlSpaceRgb)
        .Bytes(kBlack, 3);
    size_t total = kStampTextHeadBytes;
    int previousStyle = -1, previousSize = 0;
    PreparedStampText prepared;
    for (size_t i = 0; i < count; ++i) {
        const CoverTextItem& item = items[i];
        if (!PrepareStampTextRun(pdev, item, &prepared)) return -1;
        const bool font = item.style != previousStyle, size = item.fontSize != previousSize;
        // An empty text gets no run operator, though its style and size changes are still written
        // and remembered for the next item.
        const size_t run = prepared.length ? 15 + 4 * size_t{prepared.count} + prepared.length : 0;
        // The sum covers all operators of this item, so an item is written whole or not at all.
        // The writers below do no check of their own.
        if (total + (font ? 4 : 0) + (size ? 26 : 0) + run > limit) return -1;
        if (font) {
            BlockWriter(out + total).U16(kOpDeviceFont).U16(prepared.fontCode);
            total += 4;
        }
        if (size) {
            const float fontSize = item.fontSize;
            // Font size in pixels: size 120 at 600 dpi gives 600 x 120 / 720 = 100. The vertical
            // scale is negative, which flips the y axis of the glyphs.
            const float matrix[6] = {Resolution(pdev, kItemResolutionX) * fontSize / 720.0f,  0, 0,
                                     Resolution(pdev, kItemResolutionY) * fontSize / -720.0f, 0, 0};
            total += static_cast<size_t>(WriteMatrixOperator(out + total, matrix));
        }
        if (run) {
            total += static_cast<size_t>(WriteTextRunOperator(out + total, prepared.x, prepared.y, prepared.advances,
                                                              prepared.count, prepared.text, prepared.length));
        }
        previousStyle = item.style;
        previousSize = item.fontSize;
    }
    return static_cast<int>(total);
}

bool GetResourceFileBaseName(RenderPdev* pdev, char16_t name[256])
{
    if (!pdev || !name) return false;
    name[0] = u'\0';
    const auto value = GetDdmValue(pdev, kItemResourceFile, kDdmText, 8);
    if (value == kDdmNotSet || value == 0) return false;
    const auto* text = reinterpret_cast<const char16_t*>(static_cast<uintptr_t>(value));
    // The item holds at most 129 characters; a text without a terminator there is cut.
    const std::u16string_view full(text, std::find(text, text + kResourceItemChars, u'\0') - text);
    // Without a separator find_last_of gives npos, and npos + 1 wraps to 0, so the whole text is
    // taken.
    std::u16string_view file = full.substr(full.find_last_of(u"\\/:") + 1);
    // Only the last extension goes: "C:\forms\a.b.frm" becomes "a.b". A name such as ".frm" leaves
    // nothing and counts as no form.
    const size_t dot = file.rfind(u'.');
    if (dot != std::u16string_view::npos) file = file.substr(0, dot);
    if (file.empty()) return false;
    file = file.substr(0, 255);
    std::copy(file.begin(), file.end(), name);
    name[file.size()] = u'\0';
    return true;
}

int WriteResourceCallOperator(uint8_t* out, uint16_t length, const char* name, const float matrix[6],
                              uint8_t placement)
{
    // Refused before the first byte is written. The room in the buffer is not checked here; the
    // caller has to do that.
    if (length > kMaxResourceNameBytes) return -1;
    BlockWriter w(out);
    w.U16(kOpResourceCall).U16(length).Bytes(name, length);
    for (int i = 0; i < 6; ++i) w.F32(matrix[i]);
    w.U8(placement);
    return length + 29;
}

int BuildResourceCallOperator(RenderPdev* pdev, uint8_t* out, size_t capacity)
{
    if (!pdev || !out) return -1;
    char16_t name[256];
    if (!GetResourceFileBaseName(pdev, name)) return 0;
    // A name the 256 bytes cannot hold is refused rather than cut, which could split a double-byte character.
    char ansi[kMaxResourceNameBytes];
    // The length excludes the terminator, so the result has none and only the returned count
    // bounds it. A name too long for the buffer yields 0 and ends in -1 below.
    const int length = WideCharToMultiByte(GetACP(), 0, reinterpret_cast<LPCWSTR>(name),
                                           static_cast<int>(std::char_traits<char16_t>::length(name)), ansi,
                                           static_cast<int>(sizeof ansi), nullptr, nullptr);
    if (length <= 0 || static_cast<size_t>(length) + 29 > capacity) return -1;
    static const float kIdentity[6] = {1, 0, 0, 1, 0, 0};
    return WriteResourceCallOperator(out, static_cast<uint16_t>(length), ansi, kIdentity, 0);
}

int BuildPointTransform(const float page[6], float out[6], uint16_t resolutionX, uint16_t resolutionY, float q,
                        float r, float s)
{
    if (!page || !out || resolutionX == 0 || resolutionY == 0) return -1;
    // At 600 dpi the factor is 72 / 600 = 0.12, so 100 device pixels become 12 points. The zero
    // check above keeps this division valid.
    const float scale[6] = {72.0f / resolutionX, 0, 0, 72.0f / resolutionY, 0, 0};
    const float mirror[6] = {1, 0, 0, -1, 0, q};
    const float move[6] = {1, 0, 0, 1, r, s};
    float ms[6], fms[6];
    // The factors are combined from the sheet end backwards, so the move reaches a point first.
    // With s = 10 and q = 100, y = 20 becomes 30 and then 70 before the page matrix applies.
    MultiplyMatrix(ms, page, scale);
    MultiplyMatrix(fms, mirror, ms);
    MultiplyMatrix(out, move, fms);
    return 0;
}

}  // namespace Qvrend
