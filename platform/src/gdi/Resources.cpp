// Glyph sets of single-byte code pages and the engine's resource access.
#include <algorithm>
#include <cstring>
#include <vector>

#include "win/ddi.h"
#include "win/memory.h"
#include "win/module.h"
#include "win/resource.h"
#include "win/text.h"

// Works in two passes over a sorted list of code points: the first counts runs to size the block,
// the second fills it. Both split runs by the same test, so change them together or the second
// pass writes past the space counted.
FD_GLYPHSET* EngComputeGlyphSet(INT nCodePage, INT nFirstChar, INT cChars)
{
    // Subtracting from 256 avoids overflow in a sum: from 250, at most 6 characters pass.
    if (cChars <= 0 || nFirstChar < 0 || nFirstChar > 255 || cChars > 256 - nFirstChar) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Each code's Unicode point with its handle (the code's place from nFirstChar); a point two codes share
    // keeps the first code's handle.
    std::vector<std::pair<WCHAR, HGLYPH>> map;
    for (INT i = 0; i < cChars; ++i) {
        char byte = char(nFirstChar + i);
        WCHAR wc = 0;
        // A code that does not convert to one UTF-16 unit is left out, and later codes still keep
        // their own place as handle.
        if (MultiByteToWideChar(UINT(nCodePage), 0, &byte, 1, &wc, 1) != 1) continue;
        map.push_back({wc, HGLYPH(i)});
    }
    // Must be stable: unique keeps the first of equals, which is then the lowest code.
    std::stable_sort(map.begin(), map.end(), [](auto& a, auto& b) { return a.first < b.first; });
    map.erase(std::unique(map.begin(), map.end(), [](auto& a, auto& b) { return a.first == b.first; }), map.end());
    size_t runs = 0;
    for (size_t i = 0; i < map.size(); ++i)
        if (i == 0 || map[i].first != map[i - 1].first + 1) ++runs;
    // Points 0x41, 0x42 and 0x44 make two runs; the handles follow the last run. An empty map
    // still reserves one.
    size_t head = offsetof(FD_GLYPHSET, awcrun) + std::max<size_t>(runs, 1) * sizeof(WCRUN);
    size_t size = head + map.size() * sizeof(HGLYPH);
    // One block, so the caller frees it with GlobalFree.
    auto* gs = static_cast<FD_GLYPHSET*>(GlobalAlloc(GPTR, size));
    if (!gs) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    gs->cjThis = ULONG(size);
    gs->flAccel = GS_8BIT_HANDLES;
    gs->cGlyphsSupported = ULONG(map.size());
    gs->cRuns = ULONG(runs);
    auto* handles = reinterpret_cast<HGLYPH*>(reinterpret_cast<BYTE*>(gs) + head);
    WCRUN* run = nullptr;
    for (size_t i = 0; i < map.size(); ++i) {
        if (i == 0 || map[i].first != map[i - 1].first + 1) {
            run = run ? run + 1 : gs->awcrun;
            run->wcLow = map[i].first;
            run->cGlyphs = 0;
            // Points into the same block, so the runs are valid only while the set is.
            run->phg = handles + i;
        }
        ++run->cGlyphs;
        handles[i] = map[i].second;
    }
    return gs;
}

HANDLE EngLoadModule(LPWSTR pwsz)
{
    if (!pwsz) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Loaded as data, for its resources and not to run its code.
    return LoadLibraryExW(pwsz, nullptr, LOAD_LIBRARY_AS_DATAFILE);
}

VOID EngFreeModule(HANDLE h)
{
    if (h) FreeLibrary(static_cast<HMODULE>(h));
}

PVOID EngFindResource(HANDLE h, int iName, int iType, PULONG pulSize)
{
    // Cleared first, so each failure below reports size 0.
    if (pulSize) *pulSize = 0;
    auto module = static_cast<HMODULE>(h);
    HRSRC res = FindResourceW(module, MAKEINTRESOURCEW(iName), MAKEINTRESOURCEW(iType));
    if (!res) return nullptr;
    HGLOBAL data = LoadResource(module, res);
    PVOID p = data ? LockResource(data) : nullptr;
    if (p && pulSize) *pulSize = SizeofResource(module, res);
    return p;
}
