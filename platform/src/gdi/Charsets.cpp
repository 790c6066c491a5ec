// The table of Windows character sets, their ANSI code pages and their bits in a font signature's code-page
// field, and TranslateCharsetInfo over it.
#include <cstdint>
#include <cstring>

#include "win/fonts.h"

namespace {

struct CharsetEntry {
    UINT charset;
    UINT codePage;
    int bit;  // of fsCsb[0]
};

// In the order of their code-page bits; bits 9 to 15 and 22 to 30 name no ANSI character set.
constexpr CharsetEntry kCharsets[] = {
    {ANSI_CHARSET, 1252, 0},   {EASTEUROPE_CHARSET, 1250, 1},  {RUSSIAN_CHARSET, 1251, 2},
    {GREEK_CHARSET, 1253, 3},  {TURKISH_CHARSET, 1254, 4},     {HEBREW_CHARSET, 1255, 5},
    {ARABIC_CHARSET, 1256, 6}, {BALTIC_CHARSET, 1257, 7},      {VIETNAMESE_CHARSET, 1258, 8},
    {THAI_CHARSET, 874, 16},   {SHIFTJIS_CHARSET, 932, 17},    {GB2312_CHARSET, 936, 18},
    {HANGUL_CHARSET, 949, 19}, {CHINESEBIG5_CHARSET, 950, 20}, {JOHAB_CHARSET, 1361, 21},
    {SYMBOL_CHARSET, 42, 31},
};

}  // namespace

BOOL TranslateCharsetInfo(DWORD* lpSrc, LPCHARSETINFO lpCs, DWORD dwFlags)
{
    if (!lpCs) return FALSE;
    // TCI_SRCCHARSET and TCI_SRCCODEPAGE carry their value in the pointer itself.
    const auto value = static_cast<UINT>(reinterpret_cast<uintptr_t>(lpSrc));
    const CharsetEntry* found = nullptr;
    for (const CharsetEntry& e : kCharsets) {
        bool match = false;
        switch (dwFlags) {
        case TCI_SRCCHARSET: match = e.charset == (value & 0xFFFF); break;
        case TCI_SRCCODEPAGE: match = e.codePage == (value & 0xFFFF); break;
        case TCI_SRCFONTSIG: match = lpSrc && (*lpSrc & (DWORD(1) << e.bit)); break;
        default: return FALSE;
        }
        if (match) {
            found = &e;
            break;
        }
    }
    if (!found) return FALSE;
    CHARSETINFO info{};
    info.ciCharset = found->charset;
    info.ciACP = found->codePage;
    info.fs.fsCsb[0] = DWORD(1) << found->bit;
    std::memcpy(lpCs, &info, sizeof info);
    return TRUE;
}
