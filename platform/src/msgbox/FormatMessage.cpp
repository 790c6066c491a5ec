// FormatMessageW over a string or the system's error texts.
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "msgbox/SystemMessages.h"
#include "qvplatform/Platform.h"
#include "win/memory.h"
#include "win/msgbox.h"
#include "win/text.h"


namespace {

// One insert's printf form, parsed from the text between the '!' marks.
struct InsertFormat {
    // Kept as spelled so FormatInsert can paste them back into a printf format. The precision
    // includes its leading dot, so a lone "." has size 1.
    std::string flags, width, precision;
    bool wide64 = false;      // I64 / ll: a 64-bit number
    bool narrowText = false;  // an 8-bit string or character
    char type = 's';
};

// Reads flags, width, precision, size prefix and type letter in that fixed order, and answers
// nullopt if anything is left over or the letter is unknown. "04X" gives flags "0", width "4",
// type X. Because the flags loop runs first, a leading zero is a flag and not part of the width.
std::optional<InsertFormat> ParseFormat(const std::u16string& spec)
{
    InsertFormat f;
    size_t i = 0;
    // Yields NUL past the end, so the scanning loops stop there without their own bounds checks.
    auto at = [&](size_t k) -> char16_t { return k < spec.size() ? spec[k] : u'\0'; };
    while (at(i) == u'-' || at(i) == u'+' || at(i) == u'0' || at(i) == u' ' || at(i) == u'#') f.flags += char(spec[i++]);
    while (at(i) >= u'0' && at(i) <= u'9') f.width += char(spec[i++]);
    if (at(i) == u'.') {
        ++i;
        f.precision.assign(1, '.');
        while (at(i) >= u'0' && at(i) <= u'9') f.precision += char(spec[i++]);
    }
    // These matter only to the text and character types, where they choose between 8-bit and
    // UTF-16 input.
    bool shortPrefix = false, longPrefix = false;
    if (spec.compare(i, 3, u"I64") == 0) {
        f.wide64 = true;
        i += 3;
    } else if (spec.compare(i, 3, u"I32") == 0) {
        i += 3;
    } else if (spec.compare(i, 2, u"ll") == 0) {
        f.wide64 = true;
        i += 2;
    } else if (at(i) == u'h') {
        shortPrefix = true;
        ++i;
    } else if (at(i) == u'l' || at(i) == u'w') {
        longPrefix = true;
        ++i;
    }
    // Widths and precisions past four digits are not texts anyone formats; they are refused.
    if (i + 1 != spec.size() || f.width.size() > 4 || f.precision.size() > 5) return std::nullopt;
    // Exactly one character remains here, which the check above ensures; an empty spec, as in
    // "%1!!", has already been refused.
    char16_t t = spec[i];
    switch (t) {
    case u's':
    case u'c': f.narrowText = shortPrefix; break;
    // The capital forms are 8-bit unless an l or w prefix says otherwise, the reverse of s and c,
    // which are UTF-16 unless prefixed with h.
    case u'S':
    case u'C': f.narrowText = !longPrefix; break;
    case u'd':
    case u'i':
    case u'u':
    case u'x':
    case u'X':
    case u'o':
    case u'p': break;
    default: return std::nullopt;
    }
    // S and C fold into s and c, since narrowText now carries the difference and later code tests
    // only the small letters.
    f.type = static_cast<char>(t == u'S' ? 's' : t == u'C' ? 'c' : t);
    return f;
}

// True when the argument is a pointer to text. Type c is left out because its argument is the
// character itself, passed as an int.
bool IsTextType(const InsertFormat& f) { return f.type == 's'; }

// Does for text what printf does for numbers, counting in UTF-16 units. Precision cuts first, then
// width fills with spaces, on the right if the flags hold '-'. With ".3s", "abcdef" becomes "abc";
// with "-5s", "ab" gains three trailing spaces.
std::u16string Pad(std::u16string s, const InsertFormat& f)
{
    if (f.precision.size() > 1) s = s.substr(0, std::stoul(f.precision.substr(1)));
    size_t width = f.width.empty() ? 0 : std::stoul(f.width);
    if (s.size() < width) {
        std::u16string fill(width - s.size(), u' ');
        s = f.flags.find('-') != std::string::npos ? s + fill : fill + s;
    }
    return s;
}

// Converts in two calls, one to measure and one to fill. A length of -1 means s is NUL-terminated,
// and the measured count then includes the terminator, which is trimmed off at the end.
std::u16string Ansi(const char* s, int length = -1)
{
    int n = MultiByteToWideChar(CP_ACP, 0, s, length, nullptr, 0);
    if (n <= 0) return {};
    std::u16string out(static_cast<size_t>(n), u'\0');
    MultiByteToWideChar(CP_ACP, 0, s, length, out.data(), n);
    if (length < 0) out.resize(static_cast<size_t>(n - 1));
    return out;
}

// Turns one argument into text. The value is a pointer for type s and the number or character
// itself otherwise, so it must have been fetched according to the same format.
std::u16string FormatInsert(const InsertFormat& f, DWORD_PTR value)
{
    if (IsTextType(f)) {
        if (!value) return Pad(u"(null)", f);
        if (f.narrowText) return Pad(Ansi(reinterpret_cast<const char*>(value)), f);
        return Pad(reinterpret_cast<LPCWSTR>(value), f);
    }
    if (f.type == 'c') {
        if (f.narrowText) {
            char c = static_cast<char>(value);
            return Pad(Ansi(&c, 1), f);
        }
        return Pad(std::u16string(1, static_cast<char16_t>(value)), f);
    }
    // ParseFormat lets through only flag characters, digits, a dot and a known type letter, so
    // this format consumes exactly the one argument passed with it.
    std::string fmt = "%" + f.flags + f.width + f.precision;
    char buffer[128];
    // Pointers take a fixed form of 16 capital hex digits, without regard to flags, width or
    // precision: 0x1F gives 000000000000001F.
    if (f.type == 'p') {
        std::snprintf(buffer, sizeof buffer, "%016llX", static_cast<unsigned long long>(value));
    } else if (f.wide64) {
        fmt += std::string("ll") + f.type;
        std::snprintf(buffer, sizeof buffer, fmt.c_str(), static_cast<long long>(value));
    } else {
        fmt += f.type;
        if (f.type == 'd' || f.type == 'i') std::snprintf(buffer, sizeof buffer, fmt.c_str(), static_cast<int>(value));
        else std::snprintf(buffer, sizeof buffer, fmt.c_str(), static_cast<unsigned>(value));
    }
    return qvp::ToUtf16(buffer);
}

struct Piece {
    bool insert = false;
    // The spelling is what the output shows when inserts are to be ignored.
    std::u16string text;  // literal text, or the insert's original spelling
    int index = 0;
    InsertFormat format;
};

// Splits the message into literal text and inserts; escapes become their characters. Answers
// nullopt for a malformed insert form.
std::optional<std::vector<Piece>> Parse(const std::u16string& src, bool joinLines)
{
    // Starting with one empty literal piece keeps back() valid; the lambda opens a new literal
    // only after an insert, so neighbouring characters share a piece.
    std::vector<Piece> pieces(1);
    auto literal = [&](std::u16string s) {
        if (pieces.back().insert) pieces.emplace_back();
        pieces.back().text += s;
    };
    for (size_t i = 0; i < src.size(); ++i) {
        char16_t c = src[i];
        // Only line breaks typed in the source are joined, CR LF counting as one. A break written
        // as %n is still produced.
        if (joinLines && (c == u'\r' || c == u'\n')) {
            if (c == u'\r' && i + 1 < src.size() && src[i + 1] == u'\n') ++i;
            literal(u" ");
            continue;
        }
        // A lone '%' at the very end has nothing to escape and stays as text.
        if (c != u'%' || i + 1 >= src.size()) {
            literal(std::u16string(1, c));
            continue;
        }
        char16_t n = src[++i];
        if (n == u'0') break;  // ends the message here, without a line break
        if (n >= u'1' && n <= u'9') {
            size_t start = i - 1;
            int index = n - u'0';
            // Takes at most two digits, so "%123" is insert 12 followed by a literal "3".
            if (i + 1 < src.size() && src[i + 1] >= u'0' && src[i + 1] <= u'9') index = index * 10 + (src[++i] - u'0');
            // An insert without a '!' form is a UTF-16 string.
            std::u16string spec = u"s";
            if (i + 1 < src.size() && src[i + 1] == u'!') {
                size_t close = src.find(u'!', i + 2);
                if (close == std::u16string::npos) return std::nullopt;
                spec = src.substr(i + 2, close - i - 2);
                // Moves to the closing '!' so that the spelling cut below covers the whole insert.
                // For "%1!d!" at position 0, start is 0 and i is 4, giving five characters.
                i = close;
            }
            auto format = ParseFormat(spec);
            if (!format) return std::nullopt;
            Piece p;
            p.insert = true;
            p.text = src.substr(start, i + 1 - start);
            p.index = index;
            p.format = *format;
            pieces.push_back(std::move(p));
            continue;
        }
        switch (n) {
        case u'n': literal(u"\r\n"); break;
        case u'r': literal(u"\r"); break;
        case u't': literal(u"\t"); break;
        case u'b': literal(u" "); break;
        default: literal(std::u16string(1, n)); break;  // %% %. %! and any other character
        }
    }
    return pieces;
}

}  // namespace

// Picks the source text, parses it into pieces, fetches the arguments, joins the results and
// delivers them. The return value counts characters without the terminator; failures return 0 with
// the last error set.
DWORD FormatMessageW(DWORD dwFlags, LPCVOID lpSource, DWORD dwMessageId, DWORD dwLanguageId, LPWSTR lpBuffer,
                     DWORD nSize, va_list* Arguments)
{
    (void)dwLanguageId;
    if (!lpBuffer) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Only two widths are accepted: 0 keeps the source's line breaks, and the full mask turns them
    // into spaces. Any other width is refused.
    DWORD width = dwFlags & FORMAT_MESSAGE_MAX_WIDTH_MASK;
    if (width != 0 && width != FORMAT_MESSAGE_MAX_WIDTH_MASK) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::u16string source;
    // A string source wins if both source flags are set.
    if (dwFlags & FORMAT_MESSAGE_FROM_STRING) {
        if (!lpSource) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        source = static_cast<LPCWSTR>(lpSource);
    } else if (dwFlags & FORMAT_MESSAGE_FROM_SYSTEM) {
        const char16_t* text = nullptr;
        for (const auto& m : qvp::msgbox::kSystemMessages)
            if (m.code == dwMessageId) text = m.text;
        if (!text) {
            SetLastError(ERROR_MR_MID_NOT_FOUND);
            return 0;
        }
        source = text;
    } else {
        // Modules hold no message tables here.
        SetLastError(dwFlags & FORMAT_MESSAGE_FROM_HMODULE ? ERROR_MR_MID_NOT_FOUND : ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Parsing comes before the ignore-inserts test, so a malformed insert fails the call even when
    // inserts are to be left alone.
    auto pieces = Parse(source, width == FORMAT_MESSAGE_MAX_WIDTH_MASK);
    if (!pieces) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    bool ignoreInserts = dwFlags & FORMAT_MESSAGE_IGNORE_INSERTS;
    // The argument of each insert number: from the array, or read from the va_list in number order
    // with the sizes the inserts' forms give.
    std::map<int, DWORD_PTR> values;
    if (!ignoreInserts) {
        // Ordered by insert number, as the va_list walk needs. emplace keeps the first form seen
        // for a number, and that form decides how the argument is read.
        std::map<int, InsertFormat> used;
        for (const auto& p : *pieces)
            if (p.insert) used.emplace(p.index, p.format);
        if (!used.empty() && !Arguments) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        if (dwFlags & FORMAT_MESSAGE_ARGUMENT_ARRAY) {
            const auto* array = reinterpret_cast<const DWORD_PTR*>(Arguments);
            // Inserts count from 1, the array from 0.
            for (const auto& [index, format] : used) values[index] = array[index - 1];
        } else if (!used.empty()) {
            va_list args;
            // Reading from a copy leaves the caller's va_list where it was.
            va_copy(args, *Arguments);
            int last = used.rbegin()->first;
            // Arguments can't be skipped without reading them, so gaps are read too, as
            // pointer-sized. For "%3 %1" the loop reads 1, 2 and 3, though 2 is never printed.
            for (int k = 1; k <= last; ++k) {
                auto it = used.find(k);
                const InsertFormat* f = it == used.end() ? nullptr : &it->second;
                if (!f || IsTextType(*f) || f->type == 'p' || f->wide64) values[k] = va_arg(args, DWORD_PTR);
                else values[k] = static_cast<DWORD_PTR>(static_cast<UINT>(va_arg(args, int)));
            }
            va_end(args);
        }
    }
    std::u16string out;
    for (const auto& p : *pieces)
        out += !p.insert ? p.text : ignoreInserts ? p.text : FormatInsert(p.format, values[p.index]);
    // In this mode lpBuffer is really the address of a pointer that receives the new block, and
    // nSize is the least number of characters to allocate. The caller owns the block and releases
    // it with LocalFree.
    if (dwFlags & FORMAT_MESSAGE_ALLOCATE_BUFFER) {
        size_t chars = std::max<size_t>(out.size() + 1, nSize);
        auto* mem = static_cast<LPWSTR>(LocalAlloc(LMEM_FIXED | LMEM_ZEROINIT, chars * sizeof(WCHAR)));
        if (!mem) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return 0;
        }
        std::memcpy(mem, out.c_str(), (out.size() + 1) * sizeof(WCHAR));
        *reinterpret_cast<LPWSTR*>(lpBuffer) = mem;
        return static_cast<DWORD>(out.size());
    }
    // nSize must leave room for the terminator: a five-character result needs 6. On failure
    // nothing is written to the buffer.
    if (out.size() + 1 > nSize) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(lpBuffer, out.c_str(), (out.size() + 1) * sizeof(WCHAR));
    return static_cast<DWORD>(out.size());
}
