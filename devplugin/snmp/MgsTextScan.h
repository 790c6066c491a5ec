// Text conversions shared by the value classes: the leading-decimal conversion of the integer values
// and the field scanner of the address text forms.
#pragma once

#include <cstddef>
#include <cstdint>

// Leading white space, an optional sign and decimal digits; stops at the first other character and
// gives 0 without a digit. Numbers beyond 64 bits are held at the nearest 64-bit limit.
int64_t mgs_parse_decimal(const char* text);

// Converts the text field by field against the format: %d signed decimal, %x hexadecimal, %2x at most
// two hexadecimal digits (white space is skipped before a number), any other character matched
// literally. Stops at the first mismatch and answers the number of fields converted (at most max).
// Decimal fields are stored as their 64-bit value; out-of-range fields are left to the caller's checks.
size_t mgs_scan_fields(const char* text, const char* format, int64_t* fields, size_t max);
