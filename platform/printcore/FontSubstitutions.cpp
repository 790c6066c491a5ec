/*
 * Keeps a printer's face-to-font map as one binary value, written and read under the same key and
 * value names. The writer lays the pairs end to end in map order and closes them with a lone zero
 * unit; the reader walks the bytes with one shared position and stops at that empty face. A failed
 * read gives an empty map, while a failed write is reported by its error code.
 */
#include "FontSubstitutions.h"

#include <algorithm>
#include <vector>

#include "win/error.h"
#include "win/registry.h"
#include "win/spooler.h"

namespace qvp::printcore {

namespace {

constexpr char16_t kKey[] = u"PrinterDriverData";
constexpr char16_t kValue[] = u"PSFontSubstitutions";
constexpr DWORD kMaxBytes = 1u << 20;

void Append(const std::u16string& text, std::vector<BYTE>* bytes)
{
    for (char16_t unit : text) {
        bytes->push_back(static_cast<BYTE>(unit & 0xFF));
        bytes->push_back(static_cast<BYTE>(unit >> 8));
    }
    bytes->push_back(0);
    bytes->push_back(0);
}

// The zero-terminated string at *at; one the bytes end inside ends with them.
std::u16string Next(const std::vector<BYTE>& bytes, size_t* at)
{
    std::u16string out;
    while (*at + 1 < bytes.size()) {
        const auto unit = static_cast<char16_t>(bytes[*at] | (bytes[*at + 1] << 8));
        *at += 2;
        if (unit == 0) return out;
        out.push_back(unit);
    }
    *at = bytes.size();
    return out;
}

}  // namespace

DWORD WriteFontSubstitutions(HANDLE printer, const FontSubstitutionMap& table)
{
    std::vector<BYTE> bytes;
    for (const auto& [face, font] : table) {
        if (face.empty() || font.empty()) continue;  // an empty face would end the stored table early
        Append(face, &bytes);
        Append(font, &bytes);
    }
    bytes.push_back(0);
    bytes.push_back(0);
    return SetPrinterDataExW(printer, kKey, kValue, REG_BINARY, bytes.data(), static_cast<DWORD>(bytes.size()));
}

FontSubstitutionMap ReadFontSubstitutions(HANDLE printer)
{
    FontSubstitutionMap table;
    DWORD type = 0, needed = 0;
    // Asks only for type and size. Without a buffer an error such as ERROR_MORE_DATA is expected,
    // so the tests go by type and needed, not by the result.
    GetPrinterDataExW(printer, kKey, kValue, &type, nullptr, 0, &needed);
    if (type != REG_BINARY || needed == 0 || needed > kMaxBytes) return table;
    std::vector<BYTE> bytes(needed);
    if (GetPrinterDataExW(printer, kKey, kValue, &type, bytes.data(), needed, &needed) != ERROR_SUCCESS ||
        type != REG_BINARY)
        return table;
    // The value may have shrunk between the two calls; the unused tail is cut off.
    bytes.resize(std::min<size_t>(needed, bytes.size()));
    size_t at = 0;
    while (at < bytes.size()) {
        std::u16string face = Next(bytes, &at);
        if (face.empty()) break;
        std::u16string font = Next(bytes, &at);
        // emplace keeps the first font when a face is stored twice.
        if (!font.empty()) table.emplace(std::move(face), std::move(font));
    }
    return table;
}

}  // namespace qvp::printcore
