// Per-user values of one printer: they live below HKEY_CURRENT_USER in the per-printer user key, the model's
// per-user root followed by the printer's identity. The favourites of the device models are kept here.
#pragma once

#include <string>

#include "win/types.h"

namespace Qvpf {

// "<per-user root>\<PRNID>"; false when the printer's identity cannot be read or made, or when its model
// description cannot be loaded. Nothing is thrown.
bool GetPrinterUserKey(HANDLE printer, std::u16string* path);

// Writes a REG_SZ value under "<per-printer key>\<subKey>", creating the keys; false when the key path cannot
// be formed, a key cannot be made or the write fails.
bool WritePrinterUserString(HANDLE printer, const std::u16string& subKey, const std::u16string& valueName,
                            const std::u16string& value);
// The same under a per-printer key GetPrinterUserKey gave, for callers that store several values at once.
bool WritePrinterUserString(const std::u16string& printerKey, const std::u16string& subKey,
                            const std::u16string& valueName, const std::u16string& value);

// Reads a REG_SZ value under "<per-printer key>\<subKey>" (no data gives the empty text); false when the path
// cannot be formed or the value is missing or of another type. Reads create no keys.
bool ReadPrinterUserString(HANDLE printer, const std::u16string& subKey, const std::u16string& valueName,
                           std::u16string* value);
bool ReadPrinterUserString(const std::u16string& printerKey, const std::u16string& subKey,
                           const std::u16string& valueName, std::u16string* value);

// "Favorite\" and the name as four lower-case hexadecimal digits per UTF-16 unit, so that any name is a valid
// key name.
std::u16string MakeFavoriteKeyPath(const std::u16string& favoriteName);

}  // namespace Qvpf
