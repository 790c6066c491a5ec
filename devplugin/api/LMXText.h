// Bounded text helpers of the interface layer: every text from a printer or a caller is cut to the
// field that receives it and always terminated.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

class IMgsSnmpValue;

// Copies at most size - 1 characters of text and terminates; a null text gives an empty field.
inline void LMXCopyText(char* field, size_t size, const char* text)
{
    if (size == 0) return;
    size_t length = text != nullptr ? strnlen(text, size - 1) : 0;
    std::memcpy(field, text != nullptr ? text : "", length);
    field[length] = '\0';
}

template <size_t N>
void LMXCopyText(char (&field)[N], const char* text)
{
    LMXCopyText(field, N, text);
}

// The value's text form cut to the field; a value without a text form leaves the field as it was.
void LMXValueText(const IMgsSnmpValue* value, char* field, size_t size);
template <size_t N>
void LMXValueText(const IMgsSnmpValue* value, char (&field)[N])
{
    LMXValueText(value, field, N);
}

// The value as a signed 32-bit number; -1 for a value without that form (an exception value, say).
int32_t LMXValueInt(const IMgsSnmpValue* value);
uint32_t LMXValueUint(const IMgsSnmpValue* value);

// Splits "HOST:PORT" (IPv4 or a name) and "[IPV6]:PORT" into the address and the port; any other text
// is copied whole and the port left at 0. False when the address does not fit or the port is no number
// from 1 to 65535.
bool LMXSplitAddress(const char* text, char* host, size_t size, uint16_t* port);
