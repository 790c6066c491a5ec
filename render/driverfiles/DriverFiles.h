// Small services of the rendering side around the driver's files and the spooler: a whole INI section, the
// model name and the ".cfg" path from the render description's header, the font substitution table (from
// printer data, or built from the description's device fonts), and copies of spooler records (printer level 5,
// driver information, forms).
//
// Every result is a value the caller owns; "none" is an empty value (or std::nullopt where an empty value is a
// valid answer). Nothing here throws; no call blocks beyond the spooler and file reads it makes.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "render/description/DescriptionFile.h"
#include "win/spooler.h"
#include "win/types.h"

// The whole section as GetPrivateProfileSectionW gives it (zero-separated "key=value" lines, an empty line at
// the end), read into (file size + 1) code units; empty when a name is missing, the file is missing or empty,
// or the section is missing or empty.
std::u16string ReadIniSection(const std::u16string& iniPath, const std::u16string& section);

// The model name of the ".ddd"'s header. *status: 0 success; 2 or 3 when reading the header failed with 2 or 4;
// 1 for another header failure.
std::u16string GetDescriptionModelName(DescriptionData* data, WORD* status);
// The driver's ".cfg": the folder of the pair (the driver folder, where the rendering plug-in lies), then the
// base name the ".ddd"'s header records with what follows its last "." replaced by "cfg". Empty when the header
// cannot be read, the folder is unknown or the name has no ".".
std::u16string GetDriverConfigPath(DescriptionData* data);

// The font substitution table: pairs of zero-terminated UTF-16 strings {face name, device font name}, ended by
// an empty string (one more zero). The smallest table is one zero.
using FontSubstitutionTable = std::u16string;
// Printer data "FontSubTable" with its byte count "FontSubTableSize", when both are there, the count is within
// kMaxFontSubTableBytes and the value is a whole table (every string terminated, the final empty string
// inside the count); otherwise the table built from the printer's render description. None when neither
// gives one.
std::optional<FontSubstitutionTable> GetFontSubstitutionTable(HANDLE printer);
// The printer-data table alone (the first half of GetFontSubstitutionTable), for a caller that holds the
// printer's description open already and builds the other half from it.
std::optional<FontSubstitutionTable> ReadStoredFontSubstitutionTable(HANDLE printer);
inline constexpr DWORD kMaxFontSubTableBytes = 256u * 1024;
// The table of the description's device fonts: for each font record in directory order, each face name paired
// with the font's name. None when a font record cannot be read.
std::optional<FontSubstitutionTable> BuildFontSubstitutionTable(DescriptionData* data);
// The device font name that the table pairs with the face (compared exactly, case included), pointing into the
// table; null when the face is not there.
const char16_t* FindFontSubstitute(const FontSubstitutionTable& table, const std::u16string& face);
// Whether the bytes hold a whole table; *units gets its length in code units, final zero included.
bool IsWholeFontSubstitutionTable(const char16_t* units, size_t count, size_t* used);

// Spooler records, as the spooler answers them (their strings inside the same block); empty on failure.
std::vector<BYTE> GetPrinterInfo5Alloc(HANDLE printer);
std::vector<BYTE> GetPrinterDriverInfoAlloc(HANDLE printer, DWORD level);

// A form's size and printable area in tenths of a millimetre (the spooler's thousandths divided by 100,
// truncated toward zero), and its name.
struct FormRect {
    SHORT width = 0;
    SHORT height = 0;
    SHORT left = 0;
    SHORT top = 0;
    SHORT right = 0;
    SHORT bottom = 0;
    WCHAR name[32] = {};
};

// Form statuses.
inline constexpr int kFormOk = 1;
inline constexpr int kFormSpoolerError = 2;  // an error other than a short buffer, or an index beyond the forms
inline constexpr int kFormNothing = 3;       // no forms, a zero size, or the second call failed
inline constexpr int kFormBadArgument = 10;  // a required argument missing, or memory

// A FORM_INFO_1W copy whose pName points at the name held in the same block.
struct FormCopy {
    std::vector<BYTE> block;
    const FORM_INFO_1W* Get() const
    {
        return block.size() >= sizeof(FORM_INFO_1W) ? reinterpret_cast<const FORM_INFO_1W*>(block.data()) : nullptr;
    }
};

// By name when one is given, else by a non-zero 1-based index.
int GetFormRect(HANDLE printer, const WCHAR* name, DWORD index, FormRect* rect);
int GetFormByName(HANDLE printer, const WCHAR* name, FormCopy* form);
// The name of the copy is cut to 31 characters.
int GetFormByIndex(HANDLE printer, DWORD index, FormCopy* form);
// All forms of level 1 in one block; *bytes its size, *count the number of forms.
int EnumFormsAlloc(HANDLE printer, std::vector<BYTE>* forms, DWORD* bytes, DWORD* count);
