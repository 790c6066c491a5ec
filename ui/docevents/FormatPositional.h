// A printf-like formatter for the texts of page decorations whose arguments may be named by position, so that
// one argument list serves formats of any order ("%2s/%3s/%1d" and "%1d/%2s/%3s" for the dates of different
// locales).
//
// Directives: "%s" and "%d" take the next argument (the count of directives before them is their index);
// "%1s" … "%9s" and "%1d" … "%9d" name an argument by its number; "%S" and "%D" (also numbered) take their
// argument but print nothing; "%%" prints "%". Anything else, a "%" that starts none of these included, is
// copied as it stands, and so is a directive whose index is not below the number of directives. "s" takes a
// wide string (const char16_t*; null prints nothing), "d" an int. Arguments are taken from the list in the
// order of their indexes; two directives of one index take two arguments and print the later (a directive of
// the other kind than the later one is copied as written). Directives are
// recognised in the first 19 pieces of the format only; the rest is copied.
//
// Works in fixed tables and allocates nothing; the time is linear in the lengths of the format and result.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

namespace Qvui {

// One piece of a format.
struct PositionalItem {
    enum Kind : int32_t { Literal = 0, String = 1, Integer = 2 };
    Kind kind;
    uint16_t index;  // of the argument, from 0
    size_t start;    // of the piece's characters in the format
    size_t length;   // in characters
    int32_t shown;   // 0 for an upper-case directive, whose argument prints nothing
};

inline constexpr size_t kMaxPositionalItems = 20;

// Splits the format into at most kMaxPositionalItems pieces; answers their number and the number of argument
// directives in *argumentCount.
size_t ParsePositionalFormat(const char16_t* format, PositionalItem* items, size_t* argumentCount);

// Writes the formatted text to out and answers its length in characters. With maxLength above 0, a piece that
// would bring the length to maxLength or beyond is left out (later, shorter pieces may still fit), so out needs
// maxLength characters; with 0 the caller's buffer must hold the whole result. The text is NUL-terminated.
int FormatPositional(char16_t* out, size_t maxLength, const char16_t* format, ...);
int FormatPositionalV(char16_t* out, size_t maxLength, const char16_t* format, va_list arguments);

}  // namespace Qvui
