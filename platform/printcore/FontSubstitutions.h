// The PostScript core's TrueType font substitution table as it is kept in a printer's data: printer data
// "PrinterDriverData" value "PSFontSubstitutions", REG_BINARY, pairs of zero-terminated UTF-16LE strings (the
// TrueType face, then the device font) ended by one more zero.
#pragma once

#include <map>
#include <string>

#include "win/types.h"

namespace qvp::printcore {

using FontSubstitutionMap = std::map<std::u16string, std::u16string>;

// Writes the table; the Win32 error of the write (ERROR_SUCCESS when it was written).
DWORD WriteFontSubstitutions(HANDLE printer, const FontSubstitutionMap& table);
// The table kept for the printer: empty when there is none, when it is not REG_BINARY or when it is larger
// than 1 MiB (no table of real faces comes near). Pairs are read up to an empty face or the end of the bytes;
// a pair without a device font is left out.
FontSubstitutionMap ReadFontSubstitutions(HANDLE printer);

}  // namespace qvp::printcore
