// wsprintfW and the strsafe formatting and copying functions.
#include <cstdio>
#include <cstring>
#include <string>

#include "qvplatform/Platform.h"
#include "text/CodePages.h"
#include "win/text.h"

namespace {

// Turns a Windows format string and its arguments into UTF-16 text, then delivers that text into a
// caller's buffer under the length rules of the function called. Format does the parsing for both
// families, with Mode choosing the dialect; wvsprintfW cuts the result itself, while the strsafe
// functions pass theirs to CopyCut. The variadic functions only open an argument list and hand it
// to their va_list counterpart. The whole text is built before the destination is written, so a
// source argument may point into the destination.
enum class Mode { Wsprintf, Crt };

// Formats like the Windows functions: %s is wide text, %S narrow (in the ANSI code page), 'l' means 32
// bits (LONG), 'll'/'I64' 64 bits, 'I'/'z' pointer-sized. Mode::Wsprintf knows no floating point and
// no '*', as wsprintf; Mode::Crt has both, as the run-time's _vsnwprintf behind strsafe.
std::u16string Format(LPCWSTR format, va_list args, Mode mode)
{
    std::u16string out;
    // Works on a copy, so the caller's list is not advanced and the caller still ends its own.
    va_list ap;
    va_copy(ap, args);
    for (const WCHAR* p = format; *p;) {
        if (*p != u'%') {
            out += *p++;
            continue;
        }
        // Kept so that a specification broken off by the end of the format can be copied out as
        // written.
        const WCHAR* start = p++;
        if (*p == u'%') {
            out += u'%';
            ++p;
            continue;
        }
        // Flags may come in any order and repeat. Under Wsprintf a '+' or a space ends the loop
        // and is then taken as the conversion itself: "%+d" gives "+d" and uses no argument.
        bool left = false, zero = false, alt = false, plus = false, space = false;
        for (;; ++p) {
            if (*p == u'-') left = true;
            else if (*p == u'0') zero = true;
            else if (*p == u'#') alt = true;
            else if (*p == u'+' && mode == Mode::Crt) plus = true;
            else if (*p == u' ' && mode == Mode::Crt) space = true;
            else break;
        }
        int width = 0;
        if (*p == u'*' && mode == Mode::Crt) {
            width = va_arg(ap, int);
            // A negative '*' width means left-aligned: -8 becomes the '-' flag with width 8.
            if (width < 0) {
                left = true;
                width = -width;
            }
            ++p;
        } else {
            while (*p >= u'0' && *p <= u'9') width = width * 10 + (*p++ - u'0');
        }
        // -1 means no precision was given. A bare '.' means 0, so "%.s" prints nothing; a negative
        // '*' value fails the later >= 0 tests and so counts as not given.
        int precision = -1;
        if (*p == u'.') {
            ++p;
            precision = 0;
            if (*p == u'*' && mode == Mode::Crt) {
                precision = va_arg(ap, int);
                ++p;
            } else {
                while (*p >= u'0' && *p <= u'9') precision = precision * 10 + (*p++ - u'0');
            }
        }
        // Longer prefixes are tested before their own beginnings: 'll' before 'l', and 'I64' and
        // 'I32' before a plain 'I'. Otherwise the rest of the prefix would be taken for the
        // conversion letter. For integers kLong reads the same 32 bits as kDefault; it matters for
        // %C and %S, which it makes wide.
        enum { kDefault, kShort, kLong, kLongLong, kPtr } size = kDefault;
        if (*p == u'h') {
            size = kShort;
            ++p;
        } else if (*p == u'l' && p[1] == u'l') {
            size = kLongLong;
            p += 2;
        } else if (*p == u'l' || *p == u'w') {
            size = kLong;
            ++p;
        } else if (*p == u'I' && p[1] == u'6' && p[2] == u'4') {
            size = kLongLong;
            p += 3;
        } else if (*p == u'I' && p[1] == u'3' && p[2] == u'2') {
            size = kLong;
            p += 3;
        } else if (*p == u'I' || *p == u'z') {
            size = kPtr;
            ++p;
        }
        WCHAR type = *p;
        // The format ended inside a specification. What was read is copied and the loop ends, so
        // "50%" comes out as "50%".
        if (!type) {
            out.append(start, p);
            break;
        }
        ++p;
        std::u16string piece;
        // True when snprintf has already applied the width, so that the padding step at the end
        // leaves the piece alone.
        bool numeric = false;
        switch (type) {
        case u'c':
        case u'C': {
            int v = va_arg(ap, int);
            // 'h' makes either letter narrow and 'l' makes either one wide; without them the case
            // of the letter decides. A zero character still adds one unit to the text.
            bool narrow = (type == u'C' && size != kLong) || size == kShort;
            if (narrow) {
                char ch = static_cast<char>(v);
                piece = qvp::text::AnsiToWide(std::string_view(&ch, 1));
            } else {
                piece = static_cast<WCHAR>(v);
            }
            break;
        }
        case u's':
        case u'S': {
            bool narrow = (type == u'S' && size != kLong) || size == kShort;
            if (narrow) {
                const char* s = va_arg(ap, const char*);
                std::string text = s ? std::string(s) : std::string("(null)");
                // The precision counts bytes here, because the cut comes before the conversion to
                // UTF-16; in the wide branch it counts UTF-16 units. The "(null)" text is cut in
                // the same way.
                if (precision >= 0 && text.size() > static_cast<size_t>(precision)) text.resize(precision);
                piece = qvp::text::AnsiToWide(text);
            } else {
                const WCHAR* s = va_arg(ap, const WCHAR*);
                piece = s ? std::u16string(s) : std::u16string(u"(null)");
                if (precision >= 0 && piece.size() > static_cast<size_t>(precision)) piece.resize(precision);
            }
            break;
        }
        case u'd':
        case u'i':
        case u'u':
        case u'x':
        case u'X':
        case u'o':
        case u'p': {
            numeric = true;
            bool isSigned = type == u'd' || type == u'i';
            // Each value is widened according to its own signedness. %x of -1 therefore prints
            // ffffffff and not sixteen digits, and %hd of 70000 keeps the low 16 bits and prints
            // 4464.
            unsigned long long uv = 0;
            long long sv = 0;
            if (type == u'p') {
                uv = reinterpret_cast<uintptr_t>(va_arg(ap, void*));
            } else if (size == kLongLong || size == kPtr) {
                if (isSigned) sv = va_arg(ap, long long);
                else uv = va_arg(ap, unsigned long long);
            } else {
                // int and LONG are both 32 bits on Windows.
                if (isSigned) sv = size == kShort ? static_cast<short>(va_arg(ap, int)) : va_arg(ap, int);
                else uv = size == kShort ? static_cast<unsigned short>(va_arg(ap, unsigned)) : va_arg(ap, unsigned);
            }
            // The specification is rebuilt for the host's snprintf. It uses "ll" whatever size the
            // format named, because the value now sits in a 64-bit variable.
            std::string spec = "%";
            if (left) spec += '-';
            // '-' overrides '0', here and in the padding step.
            if (zero && !left) spec += '0';
            if (alt && type != u'p') spec += '#';
            if (plus) spec += '+';
            if (space) spec += ' ';
            // A zero width is left out, since a 0 in this place would read as the zero flag.
            if (width) spec += std::to_string(width);
            if (precision >= 0) spec += "." + std::to_string(precision);
            char buf[96];
            // Pointers print as 16 upper-case digits without a prefix: 0x1234 gives
            // 0000000000001234. Clearing numeric hands the width to the padding step; the
            // precision is ignored.
            if (type == u'p') {
                std::snprintf(buf, sizeof buf, "%016llX", static_cast<unsigned long long>(uv));
                piece = qvp::ToUtf16(buf);
                numeric = false;
                break;
            }
            spec += "ll";
            spec += static_cast<char>(type == u'i' ? 'd' : type);
            if (isSigned) std::snprintf(buf, sizeof buf, spec.c_str(), sv);
            else std::snprintf(buf, sizeof buf, spec.c_str(), uv);
            piece = qvp::ToUtf16(buf);
            break;
        }
        case u'e':
        case u'E':
        case u'f':
        case u'F':
        case u'g':
        case u'G':
        case u'a':
        case u'A': {
            if (mode != Mode::Crt) {
                // wsprintf has no floating point: the letter stands for itself and takes no argument.
                piece = type;
                break;
            }
            numeric = true;
            double v = va_arg(ap, double);
            std::string spec = "%";
            if (left) spec += '-';
            if (zero && !left) spec += '0';
            if (alt) spec += '#';
            if (plus) spec += '+';
            if (space) spec += ' ';
            if (width) spec += std::to_string(width);
            if (precision >= 0) spec += "." + std::to_string(precision);
            spec += static_cast<char>(type);
            char buf[512];
            std::snprintf(buf, sizeof buf, spec.c_str(), v);
            piece = qvp::ToUtf16(buf);
            break;
        }
        default:
            // An unknown conversion is copied as its letter, as wsprintf does.
            piece = type;
            break;
        }
        // Pads text, characters, pointers and copied letters. For "ab", "%5s" gives three spaces
        // before it, "%-5s" three after it, and "%05s" gives "000ab".
        if (!numeric && piece.size() < static_cast<size_t>(width)) {
            std::u16string pad(width - piece.size(), (zero && !left) ? u'0' : u' ');
            piece = left ? piece + pad : pad + piece;
        }
        out += piece;
    }
    va_end(ap);
    return out;
}

// Copies text into dst and terminates it, cutting what does not fit. cch counts the terminator and
// must be at least 1, since cch - 1 would wrap at 0; the callers check this. With cch 4, "abcd" is
// stored as "abc" and reported as cut; with cch 5 it fits.
HRESULT CopyCut(LPWSTR dst, size_t cch, const std::u16string& text)
{
    if (text.size() < cch) {
        std::memcpy(dst, text.data(), text.size() * sizeof(WCHAR));
        dst[text.size()] = 0;
        return S_OK;
    }
    std::memcpy(dst, text.data(), (cch - 1) * sizeof(WCHAR));
    dst[cch - 1] = 0;
    return STRSAFE_E_INSUFFICIENT_BUFFER;
}

// The largest 32-bit signed value. A negative length converted to size_t lies above it and is
// refused.
constexpr size_t kStrsafeMax = 2147483647;

}  // namespace

// Windows: wvsprintfW; %s wide, %S narrow (ANSI code page), 'l' is 32 bits, no floating point (the
// letter is copied), output cut to 1023 characters and a terminator. As Windows.
int wvsprintfW(LPWSTR out, LPCWSTR format, va_list args)
{
    if (!out || !format) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    std::u16string text = Format(format, args, Mode::Wsprintf);
    // No buffer size is passed in, so out must have room for the text and its terminator, at most
    // 1024 units. The returned count leaves the terminator out.
    if (text.size() > 1023) text.resize(1023);
    std::memcpy(out, text.data(), text.size() * sizeof(WCHAR));
    out[text.size()] = 0;
    return static_cast<int>(text.size());
}

// Windows: wsprintfW over wvsprintfW. As Windows.
int wsprintfW(LPWSTR out, LPCWSTR format, ...)
{
    va_list args;
    va_start(args, format);
    int n = wvsprintfW(out, format, args);
    va_end(args);
    return n;
}

// strsafe: formats into cchDest characters, always terminated; STRSAFE_E_INSUFFICIENT_BUFFER when cut,
// STRSAFE_E_INVALID_PARAMETER for a zero or oversized buffer. As Windows.
HRESULT StringCchVPrintfW(LPWSTR pszDest, size_t cchDest, LPCWSTR pszFormat, va_list args)
{
    if (!pszDest || cchDest == 0 || cchDest > kStrsafeMax) return STRSAFE_E_INVALID_PARAMETER;
    // The destination is already known to be usable, so it is left as an empty text even on this
    // failure.
    if (!pszFormat) {
        pszDest[0] = 0;
        return STRSAFE_E_INVALID_PARAMETER;
    }
    return CopyCut(pszDest, cchDest, Format(pszFormat, args, Mode::Crt));
}

// strsafe: StringCchPrintfW over StringCchVPrintfW. As Windows.
HRESULT StringCchPrintfW(LPWSTR pszDest, size_t cchDest, LPCWSTR pszFormat, ...)
{
    va_list args;
    va_start(args, pszFormat);
    HRESULT hr = StringCchVPrintfW(pszDest, cchDest, pszFormat, args);
    va_end(args);
    return hr;
}

// strsafe: StringCchPrintfW with the size in bytes.
HRESULT StringCbPrintfW(LPWSTR pszDest, size_t cbDest, LPCWSTR pszFormat, ...)
{
    va_list args;
    va_start(args, pszFormat);
    // The division rounds down: 7 bytes are 3 characters, and a single byte is 0 characters, which
    // StringCchVPrintfW refuses.
    HRESULT hr = StringCchVPrintfW(pszDest, cbDest / sizeof(WCHAR), pszFormat, args);
    va_end(args);
    return hr;
}

// strsafe: copies, cut and terminated as the others.
HRESULT StringCchCopyW(LPWSTR pszDest, size_t cchDest, LPCWSTR pszSrc)
{
    if (!pszDest || cchDest == 0 || cchDest > kStrsafeMax) return STRSAFE_E_INVALID_PARAMETER;
    if (!pszSrc) {
        pszDest[0] = 0;
        return S_OK;  // strsafe treats a null source as an empty text
    }
    return CopyCut(pszDest, cchDest, std::u16string(pszSrc));
}

// strsafe: appends; a destination without a terminator within cchDest is STRSAFE_E_INVALID_PARAMETER.
HRESULT StringCchCatW(LPWSTR pszDest, size_t cchDest, LPCWSTR pszSrc)
{
    if (!pszDest || cchDest == 0 || cchDest > kStrsafeMax) return STRSAFE_E_INVALID_PARAMETER;
    // The search stops at cchDest, so a destination without a terminator is not read beyond its
    // stated size.
    size_t len = 0;
    while (len < cchDest && pszDest[len]) ++len;
    if (len == cchDest) return STRSAFE_E_INVALID_PARAMETER;
    // Appending a null source succeeds and leaves the destination as it was.
    if (!pszSrc) return S_OK;
    // len is below cchDest here, so CopyCut gets at least 1. Appending "cde" to "ab" in a buffer
    // of 5 leaves room for 3 units including the terminator, and gives "abcd" with the cut
    // reported.
    return CopyCut(pszDest + len, cchDest - len, std::u16string(pszSrc));
}

// strsafe: the length of a text that must end within cchMax units; else STRSAFE_E_INVALID_PARAMETER.
HRESULT StringCchLengthW(LPCWSTR psz, size_t cchMax, size_t* pcchLength)
{
    if (!psz || cchMax > kStrsafeMax) {
        if (pcchLength) *pcchLength = 0;
        return STRSAFE_E_INVALID_PARAMETER;
    }
    size_t n = 0;
    while (n < cchMax && psz[n]) ++n;
    // The terminator must lie within cchMax, so a text of 4 units needs a cchMax of 5 or more, and
    // a cchMax of 0 fails. pcchLength may be null, which leaves just the check.
    if (n == cchMax) {
        if (pcchLength) *pcchLength = 0;
        return STRSAFE_E_INVALID_PARAMETER;
    }
    if (pcchLength) *pcchLength = n;
    return S_OK;
}
