// Text conversions of the render side between UTF-16 and the 8-bit code pages: the driver code page, whole
// texts to and from the ANSI code page, and the conversions that count a double-byte character as one
// character (towards UTF-16) or as two bytes (towards the code page). Text sent to the printer or to outside
// libraries goes through these, so a double-byte character is never split at a length limit.
//
// None of them writes beyond the buffer size the caller gives: a result that does not fit fails instead.
#pragma once

#include <string>

#include "win/types.h"

namespace Qvrend {

// The text in the ANSI code page; false when it cannot be converted (an empty text converts to empty).
bool WideToAnsiAlloc(const WCHAR* text, std::string* out);
// The ANSI text as UTF-16; false when it cannot be converted.
bool AnsiToWideAlloc(const char* text, std::u16string* out);
// Converts the ANSI text with its terminator into the buffer of size characters (size > 0) and terminates
// the buffer at its last character, so a longer text is cut. Answers the buffer; with a size below 1 or no
// buffer nothing is written.
WCHAR* AnsiToWide(WCHAR* buffer, const char* text, int size);
// Counts the characters of the text (a lead byte of the code page and the byte after it are one character).
// With a size of 0 answers that count (the buffer is not touched); otherwise converts the counted bytes into
// the buffer, terminates it and answers the characters written. Answers 0 (nothing written) when the count
// and its terminator do not fit size, for a negative size, and for a missing text.
int AnsiToWideDbcs(UINT codePage, WCHAR* buffer, const char* text, int size);

// The length in bytes of the text in the code page (GetDriverCodePage), each UTF-16 character counting as
// the bytes it converts to on its own. With a size of 0 answers that length plus 1 (a size query);
// otherwise writes the converted text with its terminator into the buffer and answers the length. Answers 0
// for a negative size, a missing text or buffer, and when the text and its terminator do not fit size.
int WideToAnsiDbcs(UINT codePage, const WCHAR* text, char* buffer, int size);
// The text converted as WideToAnsiDbcs does in the driver code page; false when it cannot be.
bool WideToAnsiDbcsAlloc(const WCHAR* text, std::string* out);

}  // namespace Qvrend
