/*
 * Converts one feature's value between text and the bytes at its item's offset in a values block.
 * On the way in, SetValue parses the text by type code and, for numbers, calls SetSigned,
 * SetUnsigned or SetReal, which check count, group and range before WriteBytes touches the block.
 * On the way out, ReadBytes feeds the typed getters, and GetValue turns their result into text
 * that the object holds. Pick-one features pass through a map of option numbers, the others
 * through value limits; map and limits are taken from the description on first use and then kept.
 */
#include "framework/settings/FeatureOnDevmode.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

#include "framework/description/DeviceDescription.h"
#include "framework/util/TextConversion.h"
#include "win/error.h"
#include "win/text.h"

namespace Qvpf {

namespace {

constexpr char kOptionKeyword[] = "*Option:";
constexpr char kValueKeyword[] = "*Value:";

// Written byte by byte, low byte first, so the target needs no alignment: 0x1234 becomes 34 12.
void Put16(BYTE* out, uint16_t v)
{
    out[0] = static_cast<BYTE>(v);
    out[1] = static_cast<BYTE>(v >> 8);
}
// The low half goes first, so 0x12345678 becomes 78 56 34 12.
void Put32(BYTE* out, uint32_t v)
{
    Put16(out, static_cast<uint16_t>(v));
    Put16(out + 2, static_cast<uint16_t>(v >> 16));
}
uint16_t Get16(const BYTE* in) { return static_cast<uint16_t>(in[0] | in[1] << 8); }
// The upper half is widened to 32 bits unsigned before the shift; as a plain 16-bit value it would
// be promoted to a signed int and 0x8000 would be shifted into the sign bit.
uint32_t Get32(const BYTE* in) { return Get16(in) | static_cast<uint32_t>(Get16(in + 2)) << 16; }

// A description's "*Value:" number: leading blanks and a sign, then decimal digits up to the first other
// character; no digits give 0. Kept to 32 bits without overflowing on the way.
int32_t ReadOptionNumber(const char* text)
{
    while (*text == ' ' || *text == '\t') ++text;
    bool negative = false;
    // Takes one sign at most: in "-+5" the digit loop stops at the plus and the result is 0.
    if (*text == '+' || *text == '-') negative = *text++ == '-';
    int64_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        value = value * 10 + (*text - '0');
        // Held at 2^31 after each digit, so the next multiplication by ten stays far inside 64
        // bits however long the number is. The bound is one above the largest int32_t because the
        // negative side needs it.
        if (value > int64_t{1} << 31) value = int64_t{1} << 31;
    }
    if (negative) value = -value;
    // Only the positive side can still be too large: "2147483648" becomes 2147483647, while
    // "-2147483648" fits as it is.
    if (value > std::numeric_limits<int32_t>::max()) value = std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(value);
}

// Folds ASCII letters only, so the outcome does not depend on the locale.
bool EqualsNoCase(const char* text, const char* word)
{
    for (; *text && *word; ++text, ++word) {
        char a = *text, b = *word;
        if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
        if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
        if (a != b) return false;
    }
    // At least one text has ended here; they are equal only if both have, so "Tru" does not match
    // "True".
    return *text == *word;
}

// A real number written the way "%lf" reads it: optional blanks, then a finite decimal number that takes up
// the rest of the text (blanks after it allowed). Anything else is no number.
bool ParseReal(const char* text, double* out)
{
    while (*text == ' ' || *text == '\t') ++text;
    // std::from_chars accepts a minus but no plus, so the plus is stepped over by hand.
    if (*text == '+') ++text;
    const char* end = text + std::strlen(text);
    while (end > text && (end[-1] == ' ' || end[-1] == '\t')) --end;
    if (text == end) return false;
    double value = 0;
    // The general format takes "1.5" as well as "1e3", with a point as the decimal sign in any
    // locale.
    auto [stop, error] = std::from_chars(text, end, value, std::chars_format::general);
    // Stopping before the end refuses "1.5mm". The finite check is needed because from_chars also
    // reads "inf" and "nan" as numbers; "1e999" already comes back as an error.
    if (error != std::errc() || stop != end || !std::isfinite(value)) return false;
    *out = value;
    return true;
}

// UTF-8 to UTF-16, refusing bytes that are not UTF-8 rather than storing replacement characters.
bool StrictUtf8ToWide(const char* text, std::u16string* out)
{
    out->clear();
    const int length = static_cast<int>(std::strlen(text));
    // MultiByteToWideChar fails for a length of 0, so the empty text is answered here as a valid
    // empty result.
    if (length == 0) return true;
    // This call only counts the UTF-16 units; with MB_ERR_INVALID_CHARS it returns 0 for malformed
    // bytes. The length leaves out the terminator, so none is counted.
    const int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, length, nullptr, 0);
    if (units <= 0) return false;
    out->resize(static_cast<size_t>(units));
    return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, length, out->data(), units) == units;
}

}  // namespace

// The byte positions are the stored format, and DecodeItem must mirror any change to them. The
// output needs room for kItemSize bytes.
void EncodeItem(const PreservationItem& item, BYTE* out)
{
    Put32(out, item.featureEntry);
    Put16(out + 4, item.count);
    Put16(out + 6, item.offset);
    out[8] = item.defaultEntry;
    out[9] = item.orderEntry;
    out[10] = item.elementSize;
    out[11] = item.flags;
}

// Judges none of the values it reads: a type code outside the table comes through unchanged and is
// turned down later by the group checks and switches.
PreservationItem DecodeItem(const BYTE* in)
{
    PreservationItem item;
    item.featureEntry = Get32(in);
    item.count = Get16(in + 4);
    item.offset = Get16(in + 6);
    item.defaultEntry = in[8];
    item.orderEntry = in[9];
    item.elementSize = in[10];
    item.flags = in[11];
    return item;
}

// CFeatureOnDevmode ------------------------------------------------------------------------------

CFeatureOnDevmode::CFeatureOnDevmode(const PreservationItem& item, CDeviceDescription_PlugIn* description)
    : item_(item), description_(description)
{
}

CFeatureOnDevmode::~CFeatureOnDevmode() = default;

// Rests on the codes 0 to 2 being CHAR, SHORT and LONG; BYTE is unsigned, so no lower bound is
// needed.
bool CFeatureOnDevmode::IsSignedGroup() const { return GetTypeCode() <= DataType_Long; }

bool CFeatureOnDevmode::IsUnsignedGroup() const
{
    // BIT (6) lies between BOOL (5) and BYTE (7) and is left out, so it belongs to no group and
    // the typed accessors refuse it.
    BYTE code = GetTypeCode();
    return code == DataType_Bool || (code >= DataType_Byte && code <= DataType_Dword);
}

bool CFeatureOnDevmode::IsRealGroup() const
{
    return GetTypeCode() == DataType_Float || GetTypeCode() == DataType_Double;
}

bool CFeatureOnDevmode::SetBinary(BYTE* block, const BYTE* bytes, DWORD length)
{
    if (GetTypeCode() != DataType_Str) return false;
    // Bytes beyond the item's size are cut and missing ones become zero; no terminator is added.
    return WriteBytes(block, bytes, length);
}

bool CFeatureOnDevmode::SetReal(BYTE* block, double value)
{
    if (GetCount() != 1 || !std::isfinite(value)) return false;
    if (GetTypeCode() == DataType_Float) {
        // Must come before the cast, because converting a double outside float's range is
        // undefined: 1e39 fails here.
        if (std::fabs(value) > std::numeric_limits<float>::max()) return false;
        float f = static_cast<float>(value);
        BYTE bytes[4];
        std::memcpy(bytes, &f, 4);
        return WriteBytes(block, bytes, 4);
    }
    if (GetTypeCode() == DataType_Double) {
        BYTE bytes[8];
        std::memcpy(bytes, &value, 8);
        return WriteBytes(block, bytes, 8);
    }
    return false;
}

bool CFeatureOnDevmode::SetUnsigned(BYTE* block, uint32_t value)
{
    if (GetCount() != 1 || !IsUnsignedGroup()) return false;
    const DWORD size = GetByteSize();
    // The size test comes first because shifting a 32-bit value by 32 is undefined. With one byte,
    // 300 >> 8 is 1 and fails, while 255 >> 8 is 0 and passes.
    if (size < 4 && value >> (8 * size) != 0) return false;  // would be cut to another number
    BYTE bytes[4];
    Put32(bytes, value);
    // Four bytes are offered whatever the item's size. As the low byte comes first, the bytes
    // WriteBytes keeps still hold the number: 300 is 2C 01 00 00, and a two-byte item stores 2C
    // 01.
    return WriteBytes(block, bytes, 4);
}

bool CFeatureOnDevmode::SetSigned(BYTE* block, int32_t value)
{
    if (GetCount() != 1 || !IsSignedGroup()) return false;
    const DWORD size = GetByteSize();
    if (size < 4) {
        // One byte gives a limit of 128, so -128 to 127 pass; two bytes give 32768.
        const int32_t limit = 1 << (8 * size - 1);
        if (value < -limit || value >= limit) return false;
    }
    BYTE bytes[4];
    // The cast keeps the two's complement pattern, so the low bytes are enough: -2 is FE FF FF FF,
    // stored as FE FF in a two-byte item, and GetSigned restores the sign.
    Put32(bytes, static_cast<uint32_t>(value));
    return WriteBytes(block, bytes, 4);
}

bool CFeatureOnDevmode::WriteBytes(BYTE* block, const BYTE* bytes, DWORD length)
{
    if (!block || !bytes || length == 0) return false;
    const DWORD size = GetByteSize();
    // The block must reach at least offset plus byte size: offset 10 with 20 elements of 2 bytes
    // touches bytes 10 to 49.
    BYTE* target = block + GetOffset();
    // Clearing first keeps the tail of a longer old value from surviving behind a shorter new one.
    // For the same reason the source bytes must not lie inside the target.
    std::memset(target, 0, size);
    std::memcpy(target, bytes, std::min(size, length));
    return true;
}

bool CFeatureOnDevmode::GetBinary(const BYTE* block, BYTE* buffer, DWORD length)
{
    if (GetTypeCode() != DataType_Str) return false;
    return ReadBytes(block, buffer, length);
}

bool CFeatureOnDevmode::GetReal(const BYTE* block, double* value)
{
    if (!value || GetCount() != 1) return false;
    if (GetTypeCode() == DataType_Float) {
        BYTE bytes[4];
        if (!ReadBytes(block, bytes, 4)) return false;
        float f;
        // Copied rather than read through a cast pointer, since the value's offset in the block
        // need not be aligned for its type.
        std::memcpy(&f, bytes, 4);
        *value = f;
        return true;
    }
    if (GetTypeCode() == DataType_Double) {
        BYTE bytes[8];
        if (!ReadBytes(block, bytes, 8)) return false;
        std::memcpy(value, bytes, 8);
        return true;
    }
    return false;
}

bool CFeatureOnDevmode::GetUnsigned(const BYTE* block, uint32_t* value)
{
    if (!value || GetCount() != 1 || !IsUnsignedGroup()) return false;
    BYTE bytes[4];
    // ReadBytes clears all four bytes first, so a one-byte FF arrives as FF 00 00 00 and reads as
    // 255.
    if (!ReadBytes(block, bytes, 4)) return false;
    *value = Get32(bytes);
    return true;
}

bool CFeatureOnDevmode::GetSigned(const BYTE* block, int32_t* value)
{
    if (!value || GetCount() != 1 || !IsSignedGroup()) return false;
    BYTE bytes[4];
    if (!ReadBytes(block, bytes, 4)) return false;
    // The bytes arrive zero-filled, so the sign has to come from a cast of the stored width: a
    // CHAR of FF is -1 through int8_t but would be 255 through Get32. After the group check, the
    // default case can only be LONG.
    switch (GetTypeCode()) {
    case DataType_Char: *value = static_cast<int8_t>(bytes[0]); break;
    case DataType_Short: *value = static_cast<int16_t>(Get16(bytes)); break;
    default: *value = static_cast<int32_t>(Get32(bytes)); break;
    }
    return true;
}

bool CFeatureOnDevmode::ReadBytes(const BYTE* block, BYTE* buffer, DWORD length)
{
    if (!block || !buffer || length == 0) return false;
    std::memset(buffer, 0, length);
    std::memcpy(buffer, block + GetOffset(), std::min(GetByteSize(), length));
    return true;
}

// A text set here takes precedence, as GetDefaultText asks the description only while the member
// is empty. Setting an empty text therefore brings the description's default back.
void CFeatureOnDevmode::SetDefaultText(const std::string& text) { defaultText_ = text; }

void CFeatureOnDevmode::GetDefaultText(std::string* text)
{
    if (!text) return;
    if (defaultText_.empty() && description_) {
        DxdNode feature{item_.featureEntry};
        DWORD first = description_->IsValidNode(&feature);
        if (first != 0) {
            // The default's row is counted from the row IsValidNode returned: 120 with a
            // defaultEntry of 4 reads row 124. A result of 0 means there is nothing to count from,
            // and the default stays empty.
            const char* value = description_->GetValueByIndex(first + item_.defaultEntry);
            if (value) defaultText_ = value;
        }
    }
    *text = defaultText_;
}

// CFeatureOnDevmode_pickOne ----------------------------------------------------------------------

CFeatureOnDevmode_pickOne::CFeatureOnDevmode_pickOne(const PreservationItem& item,
                                                     CDeviceDescription_PlugIn* description)
    : CFeatureOnDevmode(item, description)
{
}

const std::map<int32_t, std::string>& CFeatureOnDevmode_pickOne::GetOptionNumbers()
{
    if (optionsBuilt_ || !description_) return options_;
    // Set before the search, so a feature without options is not searched for again. Without a
    // description the flag stays false and the map empty.
    optionsBuilt_ = true;
    DxdNode feature{item_.featureEntry};
    std::vector<DxdNode> options;
    description_->FindAllNodes(&feature, kOptionKeyword, &options);
    uint32_t next = 1;
    for (const DxdNode& option : options) {
        const char* value = nullptr;
        if (SUCCEEDED(description_->GetAttribute(&option, &value, nullptr, kValueKeyword, 0)) && value) {
            // The running number restarts from the given one: three options of which only the
            // second has a "*Value:", of 5, get 1, 5 and 6. A value without digits gives 0. The
            // counter is unsigned so that stepping past 2147483647 is no signed overflow.
            next = static_cast<uint32_t>(ReadOptionNumber(value));
        }
        const char* name = description_->GetNodeValue(&option);
        // emplace leaves a number that is already taken with its first name, yet the count still
        // moves on.
        options_.emplace(static_cast<int32_t>(next), name ? name : "");
        ++next;
    }
    return options_;
}

bool CFeatureOnDevmode_pickOne::GetValue(const BYTE* block, const char** text)
{
    if (!block) return false;
    int32_t number = 0;
    if (IsSignedGroup()) {
        if (!GetSigned(block, &number)) return false;
    } else if (IsUnsignedGroup()) {
        uint32_t u = 0;
        if (!GetUnsigned(block, &u)) return false;
        // Matches the cast in SetValue: option number -1 in a DWORD is stored as FF FF FF FF, read
        // as 4294967295 and becomes -1 again.
        number = static_cast<int32_t>(u);
    } else {
        return false;
    }
    const auto& options = GetOptionNumbers();
    // The map does not change once built, so the name's pointer handed out below lasts as long as
    // this object.
    auto found = options.find(number);
    if (!text || found == options.end()) return false;
    *text = found->second.c_str();
    return true;
}

bool CFeatureOnDevmode_pickOne::SetValue(BYTE* block, const char* text)
{
    if (!block || !text) return false;
    for (const auto& [number, name] : GetOptionNumbers()) {
        // An exact comparison, upper and lower case included. The first match decides: if its
        // number does not fit the item, a later option of the same name is not tried.
        if (name != text) continue;
        if (IsSignedGroup()) return SetSigned(block, number);
        if (IsUnsignedGroup()) return SetUnsigned(block, static_cast<uint32_t>(number));
        return false;
    }
    return false;
}

// CFeatureOnDevmode_any --------------------------------------------------------------------------

CFeatureOnDevmode_any::CFeatureOnDevmode_any(const PreservationItem& item, CDeviceDescription_PlugIn* description)
    : CFeatureOnDevmode(item, description)
{
}

// A std::set does not move its elements when others are added, so earlier pointers stay good. The
// set grows with each different text until the object goes.
const char* CFeatureOnDevmode_any::Keep(const std::string& text) { return texts_.insert(text).first->c_str(); }

bool CFeatureOnDevmode_any::WithinLimits(const char* text)
{
    const BYTE code = GetTypeCode();
    if (code == DataType_Bool || IsRealGroup() || IsByteArray()) return true;
    if (!limitsRead_) {
        // Set before the lookup, so the description is asked once even if it holds no limits.
        limitsRead_ = true;
        if (description_) {
            const DxdNode feature{item_.featureEntry};
            auto read = [&](const char* keyword) -> const char* {
                const char* value = nullptr;
                return SUCCEEDED(description_->GetAttribute(&feature, &value, nullptr, keyword, 0)) ? value : nullptr;
            };
            // As for the feature itself: a text's number limits bound the numbers in it, not the text.
            const bool text = code == DataType_Str;
            // Inside this block "text" is the flag declared just above, not the parameter; the
            // Admits call below means the parameter again.
            limits_ = ValueLimits::FromTexts(text ? nullptr : read(kMinValueAttribute),
                                             text ? nullptr : read(kMaxValueAttribute), read(kMaxLengthAttribute));
        }
    }
    return limits_.Admits(text);
}

bool CFeatureOnDevmode_any::GetValue(const BYTE* block, const char** text)
{
    if (!block || !text) return false;
    const char* read = nullptr;
    // A failed read may still carry a text: an unreadable BOOL hands "False" to the caller
    // together with the false result. A value outside the limits leaves the caller's pointer
    // untouched.
    if (!ReadText(block, &read)) {
        if (read) *text = read;
        return false;
    }
    if (!WithinLimits(read)) return false;
    *text = read;
    return true;
}

bool CFeatureOnDevmode_any::ReadText(const BYTE* block, const char** text)
{
    const DWORD count = GetCount();
    char number[256];
    switch (GetTypeCode()) {
    case DataType_Char: {
        if (count == 0 || count > kMaxCharElements) return false;
        char buffer[kMaxCharElements];
        if (!ReadBytes(block, reinterpret_cast<BYTE*>(buffer), count)) return false;
        // Ends the text even when the stored bytes hold no terminator. A CHAR of count 1 therefore
        // reads as the empty text.
        buffer[count - 1] = '\0';
        *text = Keep(buffer);
        return true;
    }
    case DataType_Short:
    case DataType_Long: {
        int32_t value = 0;
        // GetSigned takes a count of 1 only, so an array of SHORT or LONG has no text form.
        if (!GetSigned(block, &value)) return false;
        std::snprintf(number, sizeof(number), "%ld", static_cast<long>(value));
        *text = Keep(number);
        return true;
    }
    case DataType_Float:
    case DataType_Double: {
        double value = 0;
        if (!GetReal(block, &value)) return false;
        // Prints six decimals, so a stored 2.5 reads as "2.500000".
        std::snprintf(number, sizeof(number), "%lf", value);
        *text = Keep(number);
        return true;
    }
    case DataType_Bool: {
        uint32_t value = 0;
        if (!GetUnsigned(block, &value)) {
            *text = Keep("False");
            return false;
        }
        *text = Keep(value ? "True" : "False");
        return true;
    }
    case DataType_Byte:
        if (count > 1) {
            std::vector<BYTE> bytes(GetByteSize());
            if (!ReadBytes(block, bytes.data(), GetByteSize())) return false;
            byteArrayText_ = BytesToHexText(bytes.data(), bytes.size());
            *text = byteArrayText_.c_str();
            return true;
        }
        // A single BYTE is a plain number like WORD and DWORD; a count of 0 then fails in
        // GetUnsigned.
        [[fallthrough]];
    case DataType_Word:
    case DataType_Dword: {
        uint32_t value = 0;
        if (!GetUnsigned(block, &value)) return false;
        std::snprintf(number, sizeof(number), "%lu", static_cast<unsigned long>(value));
        *text = Keep(number);
        return true;
    }
    case DataType_Str: {
        if (count == 0) return false;
        std::u16string wide;
        const BYTE* at = block + GetOffset();
        for (DWORD i = 0; i < count; ++i) {
            // Put together from two bytes because the offset may be odd. The loop ends at the
            // first zero unit or after count units, so a value without a terminator is still read
            // within its bounds.
            char16_t unit = static_cast<char16_t>(at[2 * i] | at[2 * i + 1] << 8);
            if (unit == 0) break;
            wide.push_back(unit);
        }
        std::string utf8 = WideToUtf8(wide);
        if (utf8.empty() && !wide.empty()) return false;  // not UTF-16 that converts
        *text = Keep(utf8);
        return true;
    }
    default: return false;  // "BIT" and codes outside the table
    }
}

bool CFeatureOnDevmode_any::SetValue(BYTE* block, const char* text)
{
    // The limits are checked before any conversion, so a refused text leaves the block as it was.
    if (!block || !text || !WithinLimits(text)) return false;
    const DWORD count = GetCount();
    switch (GetTypeCode()) {
    case DataType_Char: {
        if (count == 0 || count > kMaxCharElements) return false;
        // Keeps one byte for the terminator: with count 4, "ABCDE" is stored as "ABC" and a zero.
        const DWORD length = std::min<DWORD>(static_cast<DWORD>(std::strlen(text)), count - 1);
        char buffer[kMaxCharElements];
        std::memcpy(buffer, text, length);
        buffer[length] = '\0';
        return WriteBytes(block, reinterpret_cast<const BYTE*>(buffer), length + 1);
    }
    case DataType_Short:
    case DataType_Long: {
        if (!*text) return false;
        int32_t value = 0;
        return ParseSigned(text, &value) && SetSigned(block, value);
    }
    case DataType_Float:
    case DataType_Double: {
        double value = 0;
        return ParseReal(text, &value) && SetReal(block, value);
    }
    case DataType_Bool:
        // Only these two words are taken, in any case; "1" or "0" fails.
        if (EqualsNoCase(text, "False")) return SetUnsigned(block, 0);
        if (EqualsNoCase(text, "True")) return SetUnsigned(block, 1);
        return false;
    case DataType_Byte:
        if (count > 1) {
            std::vector<BYTE> bytes(GetByteSize());
            DWORD capacity = GetByteSize();
            std::string hex(text);
            // Every character a digit: the shared reader would stop quietly inside a group.
            if (hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) return false;
            if (HexTextToBytes(hex, bytes.data(), &capacity) != S_OK) return false;
            // An odd number of digits rounds up, so three digits count as two bytes. An empty text
            // gives length 0, which WriteBytes refuses; bytes beyond the given ones are zeroed.
            return WriteBytes(block, bytes.data(), static_cast<DWORD>((hex.size() + 1) / 2));
        }
        [[fallthrough]];
    case DataType_Word:
    case DataType_Dword: {
        if (!*text) return false;
        uint32_t value = 0;
        return ParseUnsigned(text, &value) && SetUnsigned(block, value);
    }
    case DataType_Str: {
        if (count == 0) return false;
        std::u16string wide;
        if (!StrictUtf8ToWide(text, &wide)) return false;
        // The count includes the terminator: with count 10, nine units stay. Count 0 has returned
        // above, so the subtraction cannot wrap.
        if (wide.size() > count - 1) {
            wide.resize(count - 1);
            // Never keep half of a surrogate pair.
            if (!wide.empty() && wide.back() >= 0xD800 && wide.back() <= 0xDBFF) wide.pop_back();
        }
        // One unit more than the text, filled with zeros, serves as the terminator.
        std::vector<BYTE> bytes(2 * (wide.size() + 1), 0);
        for (size_t i = 0; i < wide.size(); ++i) Put16(&bytes[2 * i], wide[i]);
        return WriteBytes(block, bytes.data(), static_cast<DWORD>(bytes.size()));
    }
    default: return false;
    }
}

}  // namespace Qvpf
