/*
 * Converts text one code point at a time, checking it on the way, and appends the result to the
 * caller's string. Neither direction keeps state between calls, so a sequence split across two
 * buffers counts as malformed in both. In strict mode a call returns false at the first bad input
 * and leaves in the output what was converted before it. The two string wrappers start from an
 * empty output and convert leniently, so they have no failure to report.
 */
#include "core/Utf.h"

#include "qvplatform/Platform.h"

namespace qvp {

namespace utf {

bool Decode(const uint8_t* s, size_t n, bool strict, std::u16string& out)
{
    size_t i = 0;
    out.reserve(out.size() + n);  // never more units than bytes
    while (i < n) {
        uint8_t b = s[i];
        if (b < 0x80) {
            // A run of ASCII at once.
            size_t end = i + 1;
            while (end < n && s[end] < 0x80) ++end;
            const size_t at = out.size();
            out.resize(at + (end - i));
            for (size_t k = i; k < end; ++k) out[at + (k - i)] = static_cast<char16_t>(s[k]);
            i = end;
            continue;
        }
        size_t need;
        char32_t c;
        uint8_t lo = 0x80, hi = 0xBF;  // the allowed range of the second byte
        if (b >= 0xC2 && b <= 0xDF) {
            need = 1;
            c = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            need = 2;
            c = b & 0x0F;
            if (b == 0xE0) lo = 0xA0;   // no overlong forms
            if (b == 0xED) hi = 0x9F;   // no surrogates
        } else if (b >= 0xF0 && b <= 0xF4) {
            need = 3;
            c = b & 0x07;
            if (b == 0xF0) lo = 0x90;
            if (b == 0xF4) hi = 0x8F;   // nothing past U+10FFFF
        } else {
            // Lands here for a stray continuation byte (80 to BF), for C0 and C1, which could only
            // start overlong forms, and for F5 to FF.
            if (strict) return false;
            out += u'\xFFFD';
            ++i;
            continue;
        }
        // On a failure k is the offset of the byte that did not fit, which is then read afresh as
        // a possible lead: E2 82 41 gives one U+FFFD and then 'A', while E0 80 gives two.
        size_t k = 1;
        bool ok = true;
        for (; k <= need; ++k) {
            if (i + k >= n) {
                ok = false;
                break;
            }
            uint8_t cb = s[i + k];
            uint8_t l = k == 1 ? lo : 0x80, h = k == 1 ? hi : 0xBF;
            if (cb < l || cb > h) {
                ok = false;
                break;
            }
            // Each continuation byte adds six bits: E2 82 AC goes from 0x02 to 0x82 to 0x20AC.
            c = (c << 6) | (cb & 0x3F);
        }
        if (!ok) {
            if (strict) return false;
            out += u'\xFFFD';
            i += k;  // the maximal subpart: the lead and the continuation bytes that were valid
            continue;
        }
        if (c >= 0x10000) {
            // U+1F600 leaves 0xF600 here, which splits into D83D and DE00.
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
        i += need + 1;
    }
    return true;
}

bool Encode(const char16_t* s, size_t n, bool strict, std::string& out)
{
    for (size_t i = 0; i < n; ++i) {
        char32_t c = s[i];
        // The bound is tested before the next unit is read, so a high surrogate at the very end
        // counts as unpaired.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            if (strict) return false;
            // The replacement goes through the three-byte branch below and comes out as EF BF BD.
            c = 0xFFFD;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return true;
}

}  // namespace utf

std::string ToUtf8(std::u16string_view text)
{
    std::string out;
    // Exact for ASCII only; other units take up to three bytes and the string grows as needed.
    out.reserve(text.size());
    utf::Encode(text.data(), text.size(), false, out);
    return out;
}

std::u16string ToUtf16(std::string_view text)
{
    std::u16string out;
    out.reserve(text.size());
    utf::Decode(reinterpret_cast<const uint8_t*>(text.data()), text.size(), false, out);
    return out;
}

}  // namespace qvp
