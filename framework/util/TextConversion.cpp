/*
 * Narrow and wide text are converted by measuring first and then filling a buffer of that size,
 * and conversions between two narrow code pages pass through UTF-16. Number reading comes in two
 * strengths: the strict readers refuse a text at its first wrong character, while the lenient one
 * takes what it can and stops. The hex decoder uses both styles, a fast path for pure digits and a
 * slower one that hands odd groups to the lenient reader. Nothing is shared between calls except
 * constant digit tables, so no order of calls is needed.
 */
#include "framework/util/TextConversion.h"

#include <memory>
#include <new>

#include "win/sysinfo.h"
#include "win/text.h"

namespace Qvpf {

namespace {

// The converters ask for the length first and convert into a buffer of exactly that size; the
// text is passed whole with its terminating zero, so the zero is part of both counts.
std::u16string ToWide(const char* text, UINT codePage)
{
    std::u16string result;
    int needed = MultiByteToWideChar(codePage, 0, text, -1, nullptr, 0);
    if (needed <= 0) return result;
    std::u16string buffer(static_cast<size_t>(needed), u'\0');
    int written = MultiByteToWideChar(codePage, 0, text, -1, buffer.data(), needed);
    if (written <= 0) return result;
    // The zero was counted, so "abc" gives written 4 and a length of 3; an empty text gives 1 and
    // a length of 0.
    buffer.resize(static_cast<size_t>(written) - 1);
    return buffer;
}

// The same two passes as ToWide in the other direction. The last two arguments stay null because
// the Windows function refuses a replacement character or a "was it used" flag for UTF-8.
std::string ToNarrow(const WCHAR* text, UINT codePage)
{
    std::string result;
    int needed = WideCharToMultiByte(codePage, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (needed <= 0) return result;
    std::string buffer(static_cast<size_t>(needed), '\0');
    int written = WideCharToMultiByte(codePage, 0, text, -1, buffer.data(), needed, nullptr, nullptr);
    if (written <= 0) return result;
    buffer.resize(static_cast<size_t>(written) - 1);
    return buffer;
}

bool IsDecimalDigit(char c) { return c >= '0' && c <= '9'; }

// Answers -1 for anything that is no hex digit, so callers test the sign before they use the
// value.
int HexDigitValue(int c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The lenient reader behind StringToUInt and HexTextToBytes, over text[0, length): white space, a
// sign, in base 16 an optional "0x", then the digits of the base. Answers false when no digit was
// read; a value beyond 32 bits saturates at 4294967295 before the sign is applied.
bool ReadLenient(const char* text, size_t length, int base, uint32_t* value)
{
    size_t i = 0;
    while (i < length && IsSpace(text[i])) ++i;
    bool negative = false;
    if (i < length && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // The prefix is skipped only when a hex digit follows it. Otherwise "0x" or "0xg" reads as the
    // digit 0 and stops at the x, which still counts as a number.
    if (base == 16 && i + 2 < length && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') &&
        HexDigitValue(static_cast<unsigned char>(text[i + 2])) >= 0) {
        i += 2;
    }
    uint64_t accumulated = 0;
    bool overflow = false;
    bool any = false;
    for (; i < length; ++i) {
        int digit = base == 16 ? HexDigitValue(static_cast<unsigned char>(text[i]))
                               : (IsDecimalDigit(text[i]) ? text[i] - '0' : -1);
        if (digit < 0) break;
        any = true;
        // Later digits are still walked over after an overflow but no longer added. The sum is
        // thus at most 32 bits before each multiplication and cannot wrap in 64.
        if (!overflow) {
            accumulated = accumulated * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
            if (accumulated > 0xFFFFFFFFull) overflow = true;
        }
    }
    if (!any) {
        *value = 0;
        return false;
    }
    // This answer comes before the sign is looked at: "-4294967296" gives 4294967295 just as
    // "4294967296" does.
    if (overflow) {
        *value = 0xFFFFFFFFu;
        return true;
    }
    // Unsigned negation wraps, so "-1" gives 4294967295.
    uint32_t v = static_cast<uint32_t>(accumulated);
    *value = negative ? static_cast<uint32_t>(0u - v) : v;
    return true;
}

}  // namespace

// Clearing *out first means that every later failure leaves the caller a null pointer. The count
// includes the zero, so "ab" answers 3, and a failed allocation is reported as 0 instead of
// thrown.
int MultiByteToWideAlloc(const char* text, WCHAR** out, UINT codePage)
{
    if (!out) return 0;
    *out = nullptr;
    if (!text) return 0;
    int needed = MultiByteToWideChar(codePage, 0, text, -1, nullptr, 0);
    if (needed <= 0) return 0;
    WCHAR* buffer = new (std::nothrow) WCHAR[static_cast<size_t>(needed)];
    if (!buffer) return 0;
    int written = MultiByteToWideChar(codePage, 0, text, -1, buffer, needed);
    if (written <= 0) {
        delete[] buffer;
        return 0;
    }
    *out = buffer;
    return written;
}

std::u16string MultiByteToWide(const std::string& text, UINT codePage) { return ToWide(text.c_str(), codePage); }
std::string WideToMultiByte(const std::u16string& text, UINT codePage) { return ToNarrow(text.c_str(), codePage); }
std::u16string Utf8ToWide(const std::string& text) { return MultiByteToWide(text, CP_UTF8); }
std::string WideToUtf8(const std::u16string& text) { return WideToMultiByte(text, CP_UTF8); }
std::u16string AnsiToWide(const std::string& text) { return MultiByteToWide(text, CP_ACP); }
std::string WideToAnsi(const std::u16string& text) { return WideToMultiByte(text, CP_ACP); }
// If the first step fails, the second converts an empty text, so the caller sees the same result
// for a failure as for an empty input.
std::string Utf8ToAnsi(const std::string& text) { return WideToAnsi(Utf8ToWide(text)); }
std::string AnsiToUtf8(const std::string& text) { return WideToUtf8(AnsiToWide(text)); }

bool ParseUnsigned(const char* text, uint32_t* out)
{
    if (!out) return false;
    uint64_t value = 0;
    if (text) {
        for (const char* p = text; *p; ++p) {
            if (!IsDecimalDigit(*p)) return false;
            value = value * 10 + static_cast<uint64_t>(*p - '0');
            // The range is checked after each digit, which keeps the next multiplication within 64
            // bits: "4294967295" passes, "4294967296" is refused.
            if (value > 0xFFFFFFFFull) return false;
        }
    }
    *out = static_cast<uint32_t>(value);
    return true;
}

bool ParseSigned(const char* text, int32_t* out)
{
    if (!out) return false;
    if (!text) {
        *out = 0;
        return true;
    }
    if (*text != '-') {
        uint32_t value = 0;
        if (!ParseUnsigned(text, &value) || value > 2147483647u) return false;
        *out = static_cast<int32_t>(value);
        return true;
    }
    // A lone "-" has no digits to refuse and reads as 0. ReadWhole in ValueLimits.cpp turns that
    // text away itself before calling here.
    const char* p = text + 1;
    while (*p == '0') ++p;
    int64_t value = 0;
    for (; *p; ++p) {
        if (!IsDecimalDigit(*p)) return false;
        // Digits are subtracted, so the value grows downward and -2147483648, which has no
        // positive counterpart in 32 bits, is reached directly.
        value = value * 10 - (*p - '0');
        if (value < -2147483648LL) return false;
    }
    *out = static_cast<int32_t>(value);
    return true;
}

bool ParseHex(const char* text, uint32_t* out)
{
    if (!out) return false;
    uint32_t value = 0;
    if (text) {
        int digits = 0;
        for (const char* p = text; *p; ++p) {
            int digit = HexDigitValue(static_cast<unsigned char>(*p));
            // The limit counts digits, not size: "000000001" is refused although its value is 1.
            // Eight digits are what 32 bits hold, so the shift loses nothing.
            if (digit < 0 || ++digits > 8) return false;
            value = (value << 4) | static_cast<uint32_t>(digit);
        }
    }
    *out = value;
    return true;
}

bool ParseNumber(const char* text, uint32_t* out)
{
    if (!out) return false;
    // A bare "0x" falls through to the decimal reader, which refuses the x. The tests run left to
    // right and stop at the terminating zero, so a short text is not read past its end.
    if (text && text[0] == '0' && (text[1] == 'x' || text[1] == 'X') && text[2] != '\0')
        return ParseHex(text + 2, out);
    return ParseUnsigned(text, out);
}

uint32_t StringToUInt(const std::string& text)
{
    // The base is chosen from the first two characters alone. " 0x10" and "-0x10" are therefore
    // read in base 10 and give 0, stopping at the x.
    int base = text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X') ? 16 : 10;
    uint32_t value = 0;
    ReadLenient(text.data(), text.size(), base, &value);
    return value;
}

std::string IntToString(int32_t value) { return std::to_string(value); }

std::string ToUpperAscii(const std::string& text)
{
    std::string result = text;
    for (char& c : result) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return result;
}

bool GetCurrentUserName(std::u16string* out)
{
    if (!out) return false;
    DWORD size = 0;
    // With no buffer this call only reports the needed size, terminating zero included; its own
    // failure is expected and not checked.
    GetUserNameW(nullptr, &size);
    if (size == 0) return false;
    std::u16string buffer(size, u'\0');
    if (!GetUserNameW(buffer.data(), &size)) return false;
    // Cuts the name at its terminating zero, which the reported size includes.
    buffer.resize(buffer.find(u'\0') == std::u16string::npos ? buffer.size() : buffer.find(u'\0'));
    *out = buffer;
    return true;
}

std::string BytesToHexText(const BYTE* bytes, size_t count)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string result;
    if (!bytes) return result;
    result.reserve(count * 2);
    for (size_t i = 0; i < count; ++i) {
        result += kDigits[bytes[i] >> 4];
        result += kDigits[bytes[i] & 15];
    }
    return result;
}

namespace {

// Whether every character is a hexadecimal digit; written without branches, so that the compiler checks many
// characters at once.
bool AllHexDigits(const char* text, size_t length)
{
    unsigned bad = 0;
    for (size_t i = 0; i < length; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // Characters below '0' wrap around to large values, so one comparison covers both ends of
        // the range.
        const auto digit = static_cast<unsigned char>(c - '0');
        // Setting bit 0x20 folds upper case onto lower: 'F' gives 5 and passes, 'G' gives 6 and
        // fails. A character is bad only when both tests reject it.
        const auto letter = static_cast<unsigned char>((c | 0x20) - 'a');
        bad |= static_cast<unsigned>(digit > 9) & static_cast<unsigned>(letter > 5);
    }
    return bad == 0;
}

// The value of a character that AllHexDigits accepted.
unsigned char HexDigit(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return static_cast<unsigned char>(u <= '9' ? u - '0' : (u | 0x20) - 'a' + 10);
}

}  // namespace

HRESULT HexTextToBytes(const std::string& text, BYTE* buffer, DWORD* count)
{
    return HexTextToBytes(text.data(), text.size(), buffer, count);
}

HRESULT HexTextToBytes(const char* text, size_t length, BYTE* buffer, DWORD* count)
{
    // A null text is accepted with length 0, where nothing is read from it.
    if (!count || (!text && length)) return E_FAIL;
    // Digits only, the common text: each pair straight into the buffer, a last single digit a byte of its own.
    if (AllHexDigits(text, length)) {
        // Rounds up for a last single digit: "abc" needs two bytes, 0xAB and 0x0C.
        const size_t needed = (length + 1) / 2;
        if (needed > *count) {
            *count = static_cast<DWORD>(needed);
            return E_OUTOFMEMORY;
        }
        if (needed == 0) return S_OK;
        if (!buffer) return E_FAIL;
        const size_t pairs = length / 2;
        for (size_t i = 0; i < pairs; ++i)
            buffer[i] = static_cast<BYTE>(HexDigit(text[2 * i]) << 4 | HexDigit(text[2 * i + 1]));
        if (length % 2 != 0) buffer[pairs] = HexDigit(text[length - 1]);
        return S_OK;
    }
    // Decoding goes to a temporary first, so a bad group late in the text leaves the caller's
    // buffer and count untouched.
    std::string bytes;
    bytes.reserve(length / 2 + 1);
    for (size_t i = 0; i < length; i += 2) {
        size_t group = length - i < 2 ? length - i : 2;
        // Two hex digits, the common group, read directly; any other group as the lenient reader takes it.
        if (group == 2) {
            const int high = HexDigitValue(static_cast<unsigned char>(text[i]));
            const int low = HexDigitValue(static_cast<unsigned char>(text[i + 1]));
            if (high >= 0 && low >= 0) {
                bytes += static_cast<char>(high * 16 + low);
                continue;
            }
        }
        // Groups are cut by position, blanks included: "1 23" splits into "1 " and "23" and gives
        // 0x01, 0x23. A sign counts too, so "-1" becomes 0xFF after the mask, while "g7" has no
        // leading digit and fails the whole text.
        uint32_t value = 0;
        if (!ReadLenient(text + i, group, 16, &value)) return E_FAIL;
        bytes += static_cast<char>(value & 0xFF);
    }
    return CopyDecodedBytes(bytes.data(), bytes.size(), buffer, count);
}

HRESULT CopyDecodedBytes(const void* bytes, size_t size, BYTE* buffer, DWORD* count)
{
    // *count is the capacity on entry and must not be null here. Size is tested before the buffer,
    // so a null buffer with *count 0 serves to ask for the needed size.
    if (size > *count) {
        *count = static_cast<DWORD>(size);
        return E_OUTOFMEMORY;
    }
    if (size != 0) {
        if (!buffer) return E_FAIL;
        std::memcpy(buffer, bytes, size);
    }
    return S_OK;
}

std::u16string WideToHexText(const std::u16string& text)
{
    static constexpr char16_t kDigits[] = u"0123456789abcdef";
    std::u16string result;
    result.reserve(text.size() * 4);
    for (char16_t unit : text) {
        // Takes the highest four bits first, so the unit 0x00E4 becomes "00e4".
        for (int shift = 12; shift >= 0; shift -= 4) result += kDigits[(unit >> shift) & 15];
    }
    return result;
}

std::u16string HexTextToWide(const std::u16string& text)
{
    std::u16string result;
    if (text.size() % 4 != 0) return result;
    for (size_t i = 0; i < text.size(); i += 4) {
        uint32_t unit = 0;
        for (size_t k = 0; k < 4; ++k) {
            char16_t c = text[i + k];
            int digit = c < 0x80 ? HexDigitValue(static_cast<int>(c)) : -1;
            // Units finished before the bad digit are kept: "004100zz" gives "A".
            if (digit < 0) return result;
            unit = (unit << 4) | static_cast<uint32_t>(digit);
        }
        result += static_cast<char16_t>(unit);
    }
    return result;
}

std::string UrlEncode(const std::string& text)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string result;
    for (char ch : text) {
        // Made unsigned so that bytes from 0x80 up give table indexes of 0 to 15; 0xE4 becomes
        // "%E4". A literal '+' becomes "%2B" and stays distinct from a blank.
        unsigned char c = static_cast<unsigned char>(ch);
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
            result += static_cast<char>(c);
        } else if (c == ' ') {
            result += '+';
        } else {
            result += '%';
            result += kDigits[c >> 4];
            result += kDigits[c & 15];
        }
    }
    return result;
}

std::u16string RemoveMnemonics(const std::u16string& text)
{
    std::u16string s = text;
    size_t i = 0;
    while (i + 1 < s.size()) {
        // Groups must go before single ampersands are dropped, or "(&P)" would turn into "(P)" and
        // stay in the text. "Print (&P)" becomes "Print " with its blank kept.
        if (s[i] == u'(' && s[i + 1] == u'&' && i + 3 < s.size() && s[i + 3] == u')') {
            s.erase(i, 4);  // look again at the same place: adjacent groups all go
        } else {
            ++i;
        }
    }
    std::u16string result;
    for (size_t k = 0; k < s.size(); ++k) {
        if (s[k] != u'&') {
            result += s[k];
        } else if (k + 1 < s.size() && s[k + 1] == u'&') {
            result += u'&';
            // Skips the second of the pair, so that "&&&" gives one '&' and the third, standing
            // alone, is dropped.
            ++k;
        }
    }
    return result;
}

std::u16string RemoveNewlines(const std::u16string& text)
{
    std::u16string result;
    for (char16_t c : text) {
        // Carriage returns stay: "a\r\nb" becomes "a\rb".
        if (c != u'\n') result += c;
    }
    return result;
}

std::u16string TrimFormatTail(const std::u16string& text)
{
    std::u16string s = text;
    size_t format = s.find(u"%s");
    if (format != std::u16string::npos) s.resize(format);
    size_t newline = s.find(u'\n');
    if (newline != std::u16string::npos) s.resize(newline);
    // Blanks are trimmed after both cuts because a cut can expose new ones: "Copies: %s" is first
    // "Copies: " and then "Copies:".
    size_t last = s.find_last_not_of(u' ');
    if (last != std::u16string::npos) s.resize(last + 1);
    return s;
}

}  // namespace Qvpf
