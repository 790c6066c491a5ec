/*
 * Reads numbers out of text: a decimal parser that clamps instead of overflowing, and a small
 * scanf-like scanner that uses it for %d and reads %x itself. Both stop at the first character
 * that does not fit, and the scanner's count tells how many fields were read by then.
 */
#include "devplugin/snmp/MgsTextScan.h"

#include <limits>

namespace {

bool is_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

int hex_digit(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Accumulates digits, holding the magnitude at a limit that no 64-bit field can pass.
constexpr uint64_t kCap = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());

}  // namespace

// Null text and text without digits give 0, just like a real zero, so a caller that must tell them
// apart has to check for digits first, as the %d branch of mgs_scan_fields does.
int64_t mgs_parse_decimal(const char* text)
{
    if (text == nullptr) {
        return 0;
    }
    while (is_space(*text)) {
        ++text;
    }
    bool negative = false;
    if (*text == '+' || *text == '-') {
        negative = *text == '-';
        ++text;
    }
    uint64_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        const uint64_t digit = static_cast<uint64_t>(*text - '0');
        // The test comes before the multiplication, so nothing wraps: 922337203685477580 followed
        // by 7 gives exactly kCap, and followed by 8 it is held at kCap. A negative result goes no
        // lower than -kCap.
        value = (value > (kCap - digit) / 10) ? kCap : value * 10 + digit;
    }
    return negative ? -static_cast<int64_t>(value) : static_cast<int64_t>(value);
}

// The fields array needs room for max entries. The format "%d.%d.%d" on "10.20.x" stores 10 and 20
// and returns 2. Text left over after the format is not reported.
size_t mgs_scan_fields(const char* text, const char* format, int64_t* fields, size_t max)
{
    size_t count = 0;
    if (text == nullptr || format == nullptr) {
        return 0;
    }
    while (*format != '\0' && count < max) {
        if (*format != '%') {
            if (*text != *format) {
                break;
            }
            ++text;
            ++format;
            continue;
        }
        ++format;
        size_t width = 0;
        while (*format >= '0' && *format <= '9') {
            width = width * 10 + static_cast<size_t>(*format - '0');
            ++format;
        }
        const char conversion = *format++;
        while (is_space(*text)) {
            ++text;
        }
        if (conversion == 'd') {
            const char* start = text;
            if (*text == '+' || *text == '-') {
                ++text;
            }
            if (*text < '0' || *text > '9') {
                break;
            }
            fields[count++] = mgs_parse_decimal(start);
            while (*text >= '0' && *text <= '9') {
                ++text;
            }
        } else if (conversion == 'x') {
            uint64_t value = 0;
            size_t digits = 0;
            // The width, which %d ignores, splits digits that run together: "%2x%2x" on "0A1b"
            // gives 10 and 27. Width 0 means no limit.
            for (int d; (width == 0 || digits < width) && (d = hex_digit(*text)) >= 0; ++text, ++digits) {
                value = (value > (kCap >> 4)) ? kCap : (value << 4) | static_cast<uint64_t>(d);
            }
            if (digits == 0) {
                break;
            }
            fields[count++] = static_cast<int64_t>(value);
        } else {
            break;
        }
    }
    return count;
}
