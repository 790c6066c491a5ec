// Code-page identity and the conversions between multibyte text and UTF-16.
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/SettingsCache.h"
#include "core/Utf.h"
#include "qvplatform/Platform.h"
#include "text/CodePages.h"
#include "win/text.h"

using Table = qvp::text::CodePage;
using qvp::text::kNoChar;
using qvp::text::kNoCode;

namespace {

// A code page number from a platform setting; the default when unset or unknown.
UINT CodePageSetting(const qvp::settings::Snapshot& now, const char* name, UINT fallback)
{
    const std::string* value = now.Find(name);
    if (!value || value->empty()) return fallback;
    char* end = nullptr;
    unsigned long n = std::strtoul(value->c_str(), &end, 10);
    if (*end != '\0') return fallback;
    UINT cp = static_cast<UINT>(n);
    if (cp == CP_UTF8 || Table::Get(cp)) return cp;
    return fallback;
}

UINT AnsiSetting(const qvp::settings::Snapshot& now) { return CodePageSetting(now, "acp", 1252); }
UINT OemSetting(const qvp::settings::Snapshot& now) { return CodePageSetting(now, "oemcp", 437); }
// The table of the ANSI code page; none for UTF-8, which has no lead bytes.
const Table* AnsiTable(const qvp::settings::Snapshot& now) { return Table::Get(AnsiSetting(now)); }

// The code page of a setting as of now, parsed again only after the settings changed.
UINT CurrentCodePage(qvp::settings::Derived<UINT>& derived, UINT fallback)
{
    try {
        return derived.Get(qvp::settings::Current());
    } catch (...) {
        // No state database (no root yet): the default, as a fresh Windows installation.
        return fallback;
    }
}

bool IsUtf(UINT cp) { return cp == CP_UTF8 || cp == CP_UTF7; }

// Windows' CP_SYMBOL: bytes 0x20..0xFF are the private-use characters U+F020..U+F0FF.
void DecodeSymbol(const uint8_t* s, size_t n, std::u16string& out)
{
    for (size_t i = 0; i < n; ++i) out += static_cast<char16_t>(s[i] < 0x20 ? s[i] : 0xF000 + s[i]);
}

bool EncodeSymbol(const char16_t* s, size_t n, std::string& out)
{
    for (size_t i = 0; i < n; ++i) {
        char16_t c = s[i];
        if (c < 0x20) out += static_cast<char>(c);
        else if (c >= 0xF020 && c <= 0xF0FF) out += static_cast<char>(c - 0xF000);
        else if (c >= 0x20 && c <= 0xFF) out += static_cast<char>(c);
        else return false;
    }
    return true;
}

// Multibyte -> UTF-16 through a code page's tables. Invalid sequences become the code page's default
// Unicode character, or fail the call when `strict`.
bool DecodeTable(const Table& cp, const uint8_t* s, size_t n, bool strict, std::u16string& out)
{
    for (size_t i = 0; i < n; ++i) {
        uint8_t b = s[i];
        if (cp.IsLeadByte(b)) {
            char16_t c = i + 1 < n ? cp.DecodeDouble(b, s[i + 1]) : kNoChar;
            if (c != kNoChar) {
                out += c;
                ++i;
                continue;
            }
            if (strict) return false;
            out += cp.UnicodeDefault();
            // A trail byte that could belong to the pair is taken with it; an ASCII byte starts anew.
            if (i + 1 < n && s[i + 1] >= 0x40) ++i;
            continue;
        }
        char16_t c = cp.DecodeSingle(b);
        if (c == kNoChar) {
            if (strict) return false;
            c = cp.UnicodeDefault();
        }
        out += c;
    }
    return true;
}

size_t MultiByteLength(LPCSTR s, int cb) { return cb == -1 ? std::strlen(s) + 1 : static_cast<size_t>(cb); }

size_t WideLength(LPCWSTR s, int cch)
{
    if (cch != -1) return static_cast<size_t>(cch);
    size_t n = 0;
    while (s[n]) ++n;
    return n + 1;
}

}  // namespace

// Windows: the system ANSI code page. Here the platform setting "acp" (default 1252; unknown values
// fall back to 1252).
UINT GetACP()
{
    thread_local qvp::settings::Derived<UINT> acp(&AnsiSetting);
    return CurrentCodePage(acp, 1252);
}

// Windows: the OEM code page. Here the platform setting "oemcp" (default 437).
UINT GetOEMCP()
{
    thread_local qvp::settings::Derived<UINT> oemcp(&OemSetting);
    return CurrentCodePage(oemcp, 437);
}

// Windows: whether the code page is installed. Here: the code pages of this platform's table (437,
// 850, 874, 932, 936, 949, 950, 1250-1258, 10000, 20127, 28591), UTF-8 and CP_SYMBOL. Differs: no UTF-7.
BOOL IsValidCodePage(UINT CodePage)
{
    if (CodePage == CP_UTF8 || CodePage == CP_SYMBOL) return TRUE;
    return Table::Get(CodePage) ? TRUE : FALSE;
}

// Windows: whether the byte is a lead byte of the ANSI code page; as Windows. Text parsers ask this of
// every byte, so the ANSI code page's table is kept per thread until the settings change.
BOOL IsDBCSLeadByte(BYTE TestChar)
{
    thread_local qvp::settings::Derived<const Table*> ansi(&AnsiTable);
    const Table* cp = nullptr;
    try {
        cp = ansi.Get(qvp::settings::Current());
    } catch (...) {
        cp = Table::Get(1252);  // no state database: the default ANSI code page
    }
    return cp && cp->IsLeadByte(TestChar) ? TRUE : FALSE;
}

// Windows: the same for a given code page; an unknown code page gives FALSE and ERROR_INVALID_PARAMETER.
BOOL IsDBCSLeadByteEx(UINT CodePage, BYTE TestChar)
{
    UINT cpn = qvp::text::ResolveCodePage(CodePage);
    if (cpn == CP_UTF8 || cpn == CP_SYMBOL) return FALSE;
    const Table* cp = Table::Get(cpn);
    if (!cp) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return cp->IsLeadByte(TestChar) ? TRUE : FALSE;
}

// Windows: size, default character and lead-byte ranges of a code page. As Windows, with '?' as the
// default character of every table code page; UTF-8 answers MaxCharSize 4, CP_SYMBOL 1.
BOOL GetCPInfo(UINT CodePage, LPCPINFO lpCPInfo)
{
    if (!lpCPInfo) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    UINT cpn = qvp::text::ResolveCodePage(CodePage);
    CPINFO info{};
    info.DefaultChar[0] = '?';
    if (cpn == CP_UTF8 || cpn == CP_SYMBOL) {
        info.MaxCharSize = cpn == CP_UTF8 ? 4 : 1;
        *lpCPInfo = info;
        return TRUE;
    }
    const Table* cp = Table::Get(cpn);
    if (!cp) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    info.MaxCharSize = cp->IsDbcs() ? 2 : 1;
    int k = 0;
    for (int b = 0; b < 256 && k + 1 < MAX_LEADBYTES;) {
        if (!cp->IsLeadByte(static_cast<uint8_t>(b))) {
            ++b;
            continue;
        }
        int first = b;
        while (b < 256 && cp->IsLeadByte(static_cast<uint8_t>(b))) ++b;
        info.LeadByte[k++] = static_cast<BYTE>(first);
        info.LeadByte[k++] = static_cast<BYTE>(b - 1);
    }
    *lpCPInfo = info;
    return TRUE;
}

// Windows: multibyte -> UTF-16 with its parameter checks, size query, -1 lengths, MB_ERR_INVALID_CHARS.
// Differs: MB_COMPOSITE and MB_USEGLYPHCHARS are accepted but change nothing (no decomposition data);
// bytes a code page leaves undefined become the default Unicode character ('?' or U+30FB) instead of
// Windows' private-use best fit, except the bytes Windows maps as plain characters (1252's C1 controls).
int MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte, LPWSTR lpWideCharStr,
                        int cchWideChar)
{
    if (!lpMultiByteStr || cbMultiByte == 0 || cbMultiByte < -1 || cchWideChar < 0 ||
        (cchWideChar > 0 && !lpWideCharStr) ||
        (lpWideCharStr && static_cast<const void*>(lpWideCharStr) == static_cast<const void*>(lpMultiByteStr))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    UINT cpn = qvp::text::ResolveCodePage(CodePage);
    const Table* cp = nullptr;
    if (cpn != CP_UTF8 && cpn != CP_SYMBOL) {
        cp = Table::Get(cpn);
        if (!cp) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
    }
    constexpr DWORD kValid = MB_PRECOMPOSED | MB_COMPOSITE | MB_USEGLYPHCHARS | MB_ERR_INVALID_CHARS;
    bool badFlags = (dwFlags & ~kValid) != 0 || ((dwFlags & MB_PRECOMPOSED) && (dwFlags & MB_COMPOSITE));
    if (IsUtf(cpn) && (dwFlags & ~static_cast<DWORD>(MB_ERR_INVALID_CHARS))) badFlags = true;
    if (cpn == CP_SYMBOL && dwFlags != 0) badFlags = true;
    if (badFlags) {
        SetLastError(ERROR_INVALID_FLAGS);
        return 0;
    }
    const auto* src = reinterpret_cast<const uint8_t*>(lpMultiByteStr);
    size_t n = MultiByteLength(lpMultiByteStr, cbMultiByte);
    bool strict = (dwFlags & MB_ERR_INVALID_CHARS) != 0;
    std::u16string out;
    out.reserve(n);
    bool ok = true;
    if (cpn == CP_UTF8) ok = qvp::utf::Decode(src, n, strict, out);
    else if (cpn == CP_SYMBOL) DecodeSymbol(src, n, out);
    else ok = DecodeTable(*cp, src, n, strict, out);
    if (!ok) {
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return 0;
    }
    if (out.size() > 0x7FFFFFFF) {
        SetLastError(ERROR_ARITHMETIC_OVERFLOW);
        return 0;
    }
    if (cchWideChar == 0) return static_cast<int>(out.size());
    if (out.size() > static_cast<size_t>(cchWideChar)) {
        // As Windows: the part that fits is written, then the call fails.
        std::memcpy(lpWideCharStr, out.data(), static_cast<size_t>(cchWideChar) * sizeof(WCHAR));
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(lpWideCharStr, out.data(), out.size() * sizeof(WCHAR));
    return static_cast<int>(out.size());
}

// Windows: UTF-16 -> multibyte with its parameter checks, size query, -1 lengths, best fit unless
// WC_NO_BEST_FIT_CHARS, the default character and lpUsedDefaultChar (both refused for UTF-8/UTF-7),
// WC_ERR_INVALID_CHARS for UTF-8 only. Differs: best fit covers a subset of Windows' tables (accents,
// full-width ASCII, dashes, quotes, spaces); WC_COMPOSITECHECK composes nothing, its DISCARDNS and
// DEFAULTCHAR modifiers only act on unmappable non-spacing marks; a surrogate pair is one default char.
int WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar, LPSTR lpMultiByteStr,
                        int cbMultiByte, LPCSTR lpDefaultChar, LPBOOL lpUsedDefaultChar)
{
    if (!lpWideCharStr || cchWideChar == 0 || cchWideChar < -1 || cbMultiByte < 0 ||
        (cbMultiByte > 0 && !lpMultiByteStr) ||
        (lpMultiByteStr && static_cast<const void*>(lpWideCharStr) == static_cast<const void*>(lpMultiByteStr))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    UINT cpn = qvp::text::ResolveCodePage(CodePage);
    const Table* cp = nullptr;
    if (cpn != CP_UTF8 && cpn != CP_SYMBOL) {
        cp = Table::Get(cpn);
        if (!cp) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
    }
    if (IsUtf(cpn) && (lpDefaultChar || lpUsedDefaultChar)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    constexpr DWORD kValid =
        WC_COMPOSITECHECK | WC_DISCARDNS | WC_SEPCHARS | WC_DEFAULTCHAR | WC_NO_BEST_FIT_CHARS | WC_ERR_INVALID_CHARS;
    DWORD modifiers = dwFlags & (WC_DISCARDNS | WC_SEPCHARS | WC_DEFAULTCHAR);
    bool badFlags = (dwFlags & ~kValid) != 0 || (modifiers & (modifiers - 1)) != 0;
    if (IsUtf(cpn)) badFlags = (dwFlags & ~static_cast<DWORD>(WC_ERR_INVALID_CHARS)) != 0;
    else if (dwFlags & WC_ERR_INVALID_CHARS) badFlags = true;
    if (cpn == CP_SYMBOL && dwFlags != 0) badFlags = true;
    if (badFlags) {
        SetLastError(ERROR_INVALID_FLAGS);
        return 0;
    }
    size_t n = WideLength(lpWideCharStr, cchWideChar);
    std::string out;
    out.reserve(n);
    bool usedDefault = false;
    if (cpn == CP_UTF8) {
        if (!qvp::utf::Encode(lpWideCharStr, n, (dwFlags & WC_ERR_INVALID_CHARS) != 0, out)) {
            SetLastError(ERROR_NO_UNICODE_TRANSLATION);
            return 0;
        }
    } else if (cpn == CP_SYMBOL) {
        if (!EncodeSymbol(lpWideCharStr, n, out)) {
            SetLastError(ERROR_NO_UNICODE_TRANSLATION);
            return 0;
        }
    } else {
        std::string defaultChar;
        if (lpDefaultChar) {
            defaultChar += lpDefaultChar[0];
            if (cp->IsLeadByte(static_cast<uint8_t>(lpDefaultChar[0])) && lpDefaultChar[1]) defaultChar += lpDefaultChar[1];
        } else {
            defaultChar = "?";
        }
        bool noBestFit = (dwFlags & WC_NO_BEST_FIT_CHARS) != 0;
        bool composite = (dwFlags & WC_COMPOSITECHECK) != 0;
        for (size_t i = 0; i < n; ++i) {
            char16_t c = lpWideCharStr[i];
            bool pair = c >= 0xD800 && c <= 0xDBFF && i + 1 < n && lpWideCharStr[i + 1] >= 0xDC00 &&
                        lpWideCharStr[i + 1] <= 0xDFFF;
            uint16_t code = (c >= 0xD800 && c <= 0xDFFF) ? kNoCode : cp->Encode(c);
            if (code != kNoCode && noBestFit && !cp->RoundTrips(c)) code = kNoCode;
            if (code == kNoCode) {
                if (pair) ++i;
                bool nonSpacing = c >= 0x0300 && c <= 0x036F;
                if (composite && nonSpacing && (dwFlags & WC_DISCARDNS) && i > 0) continue;
                out += defaultChar;
                usedDefault = true;
                continue;
            }
            if (code >= 0x100) out += static_cast<char>(code >> 8);
            out += static_cast<char>(code & 0xFF);
        }
    }
    if (lpUsedDefaultChar) *lpUsedDefaultChar = usedDefault ? TRUE : FALSE;
    if (out.size() > 0x7FFFFFFF) {
        SetLastError(ERROR_ARITHMETIC_OVERFLOW);
        return 0;
    }
    if (cbMultiByte == 0) return static_cast<int>(out.size());
    if (out.size() > static_cast<size_t>(cbMultiByte)) {
        // As Windows: whole characters that fit are written, then the call fails.
        size_t fit = 0;
        const auto* bytes = reinterpret_cast<const uint8_t*>(out.data());
        while (fit < static_cast<size_t>(cbMultiByte)) {
            size_t len = 1;
            if (cp && cp->IsLeadByte(bytes[fit]) && fit + 1 < out.size()) len = 2;
            if (cpn == CP_UTF8) len = bytes[fit] >= 0xF0 ? 4 : bytes[fit] >= 0xE0 ? 3 : bytes[fit] >= 0xC0 ? 2 : 1;
            if (fit + len > static_cast<size_t>(cbMultiByte)) break;
            fit += len;
        }
        std::memcpy(lpMultiByteStr, out.data(), fit);
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(lpMultiByteStr, out.data(), out.size());
    return static_cast<int>(out.size());
}
