// The code pages the platform emulates: per code page, tables built once through iconv, so that the
// conversions themselves are table look-ups with Windows' rules for invalid and unmappable text.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "win/types.h"

namespace qvp::text {

// No mapping in a table (U+FFFF is a non-character; 0xFFFF is no valid multibyte code).
inline constexpr char16_t kNoChar = 0xFFFF;
inline constexpr uint16_t kNoCode = 0xFFFF;

class CodePage {
public:
    UINT Number() const { return number_; }
    bool IsDbcs() const { return dbcs_; }
    bool IsLeadByte(uint8_t b) const { return dbcs_ && lead_[b]; }
    // The character U+… an invalid or unmapped multibyte sequence becomes (Windows' "default Unicode
    // character" of the code page).
    char16_t UnicodeDefault() const { return unicodeDefault_; }
    // One byte (not a lead byte) -> character, or kNoChar.
    char16_t DecodeSingle(uint8_t b) const { return single_[b]; }
    // A lead and trail byte -> character, or kNoChar.
    char16_t DecodeDouble(uint8_t lead, uint8_t trail) const
    {
        if (!dbcs_ || lead < 0x80) return kNoChar;
        if (!rowReady_[lead - 0x80].load(std::memory_order_acquire)) BuildRow(lead);
        return double_[(lead - 0x80) * 256 + trail];
    }
    // A BMP character -> its code (one byte below 0x100, else lead << 8 | trail), or kNoCode.
    uint16_t Encode(char16_t c) const
    {
        EnsurePage(c >> 8);
        return encode_[c];
    }
    // True when Encode(c) is an exact mapping (decoding the code gives c back); false for best fit.
    bool RoundTrips(char16_t c) const;

    // The code page behind a number (after CP_ACP and the like are resolved); null when unknown.
    static const CodePage* Get(UINT number);

private:
    UINT number_ = 0;
    bool dbcs_ = false;
    char16_t unicodeDefault_ = u'?';
    std::array<bool, 256> lead_{};
    std::array<char16_t, 256> single_{};
    // The characters of the byte pairs, worked out a lead byte at a time when a pair of it is first decoded,
    // as the encodings are: a double-byte code page holds some eleven thousand pairs, one iconv call each.
    mutable std::vector<char16_t> double_;
    mutable std::array<std::atomic<bool>, 128> rowReady_{};
    // The encodings are worked out a page of 256 characters at a time, when a character of the page is
    // first encoded: a process that converts ASCII text to its ANSI code page pays for one page, not
    // for the 65,536 iconv calls of the whole table.
    mutable std::vector<uint16_t> encode_;
    mutable std::array<std::atomic<bool>, 256> pageReady_{};
    mutable std::mutex pageLock_;
    void* encoder_ = nullptr;  // the iconv conversion from UTF-16, used under pageLock_
    void* decoder_ = nullptr;  // the iconv conversion to UTF-16 of a double-byte code page, used under pageLock_

    void EnsurePage(unsigned page) const
    {
        if (!pageReady_[page].load(std::memory_order_acquire)) BuildPage(page);
    }
    void BuildPage(unsigned page) const;
    void FillPage(unsigned page) const;  // with pageLock_ held
    void BuildRow(uint8_t lead) const;

    // Records the bytes a character encodes to: one byte, or a lead and a trail byte; anything else
    // leaves the character without an encoding.
    void SetEncoding(char16_t c, std::string_view bytes) const;

    friend const CodePage* Build(UINT number);
};

// Resolves CP_ACP, CP_OEMCP, CP_THREAD_ACP and CP_MACCP to real numbers.
UINT ResolveCodePage(UINT codePage);

// Case mapping of single UTF-16 units (simple Unicode case mapping; surrogates map to themselves).
char16_t ToUpper(char16_t c);
char16_t ToLower(char16_t c);
// Ordinal comparison after upper-casing each unit: <0, 0, >0. n = maximum units (npos: whole text).
int CompareNoCase(std::u16string_view a, std::u16string_view b);
bool EqualsNoCase(std::u16string_view a, std::u16string_view b);

// Conversions between the ANSI code page and UTF-16 for the platform's own use (INI files, the narrow
// entry points). Invalid or unmappable text becomes the code page's default character.
std::u16string AnsiToWide(std::string_view text, UINT codePage = 0);
std::string WideToAnsi(std::u16string_view text, UINT codePage = 0);

}  // namespace qvp::text
