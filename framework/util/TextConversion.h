// Text and number conversions shared by every subsystem: code-page conversions between UTF-16 and
// narrow text, strict and lenient number readers, hexadecimal and URL texts, and the clean-up of
// display texts. All functions are stateless, never throw on bad input and report failure through
// their results (an empty text, false, or an HRESULT).
#pragma once

#include <cstdint>
#include <string>

#include "win/types.h"

namespace Qvpf {

// Code pages ------------------------------------------------------------------------------------

// Converts a zero-terminated narrow text of the given code page. Answers the number of wide
// characters written including the terminating zero and puts a new buffer into *out, which the
// caller frees with delete[]; answers 0 and leaves *out null on failure.
int MultiByteToWideAlloc(const char* text, WCHAR** out, UINT codePage);

// The text up to its first zero byte, converted; empty on failure.
std::u16string MultiByteToWide(const std::string& text, UINT codePage);
// The text up to its first zero unit, converted; empty on failure. No replacement character is
// requested and none is reported.
std::string WideToMultiByte(const std::u16string& text, UINT codePage);

std::u16string Utf8ToWide(const std::string& text);
std::string WideToUtf8(const std::u16string& text);
std::u16string AnsiToWide(const std::string& text);
std::string WideToAnsi(const std::u16string& text);
std::string Utf8ToAnsi(const std::string& text);
std::string AnsiToUtf8(const std::string& text);

// Numbers ---------------------------------------------------------------------------------------

// Strict readers: true and the value, or false with *out untouched (also for a null out pointer).
// A null or empty text reads as 0.
bool ParseUnsigned(const char* text, uint32_t* out);
bool ParseSigned(const char* text, int32_t* out);
bool ParseHex(const char* text, uint32_t* out);
// Hexadecimal after a "0x"/"0X" prefix (with at least one character after it), else decimal.
bool ParseNumber(const char* text, uint32_t* out);

// Lenient reader of description values: base 16 after a leading "0x"/"0X", else base 10; leading
// white space and a sign are accepted, reading stops at the first non-digit, no digits give 0, a
// value beyond 32 bits gives 4294967295 and a minus sign negates modulo 2^32.
uint32_t StringToUInt(const std::string& text);

std::string IntToString(int32_t value);
std::string ToUpperAscii(const std::string& text);

// The name of the user the calling thread runs as; false when it cannot be had.
bool GetCurrentUserName(std::u16string* out);

// Hexadecimal and URL texts ---------------------------------------------------------------------

// Two lower-case hex digits per byte.
std::string BytesToHexText(const BYTE* bytes, size_t count);
// Reads the text two characters at a time (a last single character is a group of its own) into
// buffer. S_OK when the bytes were copied (*count is then left as it was); E_OUTOFMEMORY with the
// needed count in *count when *count is too small; E_FAIL when a group holds no number or a pointer
// is missing.
HRESULT HexTextToBytes(const std::string& text, BYTE* buffer, DWORD* count);
// The same over text[0, length).
HRESULT HexTextToBytes(const char* text, size_t length, BYTE* buffer, DWORD* count);
// The answer of HexTextToBytes for a text that decodes to bytes[0, size): copied into buffer as it says.
HRESULT CopyDecodedBytes(const void* bytes, size_t size, BYTE* buffer, DWORD* count);
// Four lower-case hex digits per UTF-16 unit.
std::u16string WideToHexText(const std::u16string& text);
// The inverse; empty when the length is not a multiple of four, cut before the first bad group.
std::u16string HexTextToWide(const std::u16string& text);
// Letters and digits stay, a blank becomes '+', every other byte becomes %XX.
std::string UrlEncode(const std::string& text);

// Display texts ---------------------------------------------------------------------------------

// Removes "(&X)" groups and single '&'; "&&" becomes '&'.
std::u16string RemoveMnemonics(const std::u16string& text);
// Removes every line feed.
std::u16string RemoveNewlines(const std::u16string& text);
// Cuts a resource text before its first "%s", then before its first line feed, then drops trailing
// blanks (a text of blanks only is left as it is).
std::u16string TrimFormatTail(const std::u16string& text);

}  // namespace Qvpf
