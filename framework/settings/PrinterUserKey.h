// Per-user values of one printer: they live below HKEY_CURRENT_USER in the per-printer user key, the model's
// per-user root followed by the printer's identity. The favourites of the device models are kept here.
#pragma once

#include <string>
#include <vector>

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

// Makes sure the per-printer key exists. A new key is made only after stale keys of the root were pruned, and
// gets the printer's attribute word (PRINTER_INFO_5) as its 4-byte REG_BINARY default value; false when the
// key cannot be made or the word cannot be read or written (a key made by then stays).
bool EnsurePrinterUserKey(HANDLE printer, const std::u16string& printerKey);

// Reads under "<per-printer key>\<subKey>"; they never create keys (the printer's identity may be made).
bool ReadPrinterUserDword(HANDLE printer, const std::u16string& subKey, const std::u16string& valueName,
                          DWORD* value);
bool ReadPrinterUserMultiString(HANDLE printer, const std::u16string& subKey, const std::u16string& valueName,
                                std::vector<std::u16string>* values);
// Appends the value's bytes; a missing, empty or non-REG_BINARY value fails and appends nothing.
bool ReadPrinterUserBinary(HANDLE printer, const std::u16string& subKey, const std::u16string& valueName,
                           std::vector<BYTE>* bytes);
// A new copy of a REG_BINARY value that the caller frees with delete[], with its length; null when the value
// is missing, of another type or cannot be read.
BYTE* ReadPrinterUserBinaryAlloc(HANDLE printer, const std::u16string& subKey, const std::u16string& valueName,
                                 DWORD* length);

// Writes ensure the per-printer key first (EnsurePrinterUserKey), then create the sub-key and write the value.
bool WritePrinterUserDword(HANDLE printer, const std::u16string& subKey, const std::u16string& valueName,
                           DWORD value);
bool WritePrinterUserMultiString(HANDLE printer, const std::u16string& subKey, const std::u16string& valueName,
                                 const std::vector<std::u16string>& values);
bool WritePrinterUserBinary(HANDLE printer, const std::u16string& subKey, const std::u16string& valueName,
                            std::vector<BYTE> bytes);
bool WritePrinterUserBinaryData(HANDLE printer, const std::u16string& subKey, const std::u16string& valueName,
                                const BYTE* data, DWORD length);
bool DeletePrinterUserValue(HANDLE printer, const std::u16string& subKey, const std::u16string& valueName);

// The names of the direct sub-keys of the printer's per-user root, in registry order; empty when the root
// cannot be opened.
std::vector<std::u16string> ListPrinterUserKeys(HANDLE printer);

// Deletes, with everything below it, each named key of the per-user root whose default value carries
// PRINTER_ATTRIBUTE_LOCAL. Keys without a readable default value are left alone; false when some key was kept
// because its flag was clear.
bool DeleteFlaggedPrinterUserKeys(HANDLE printer, const std::vector<std::u16string>& names);

// Where pruning learns which printers exist: the platform's spooler unless a caller gives its own.
class CLocalPrinters {
public:
    virtual ~CLocalPrinters() = default;
    // The names of the local printers; false when the list cannot be read.
    virtual bool List(std::vector<std::u16string>* names);
    // The printer's "PRNID" (empty when it has none); false when the printer cannot be opened.
    virtual bool ReadId(const std::u16string& printerName, std::u16string* id);
};

// Deletes the flagged keys of the per-user root that belong to no live printer. A key is deleted only when its
// printer is known to be gone: when the printer list cannot be read or is empty, or some listed printer cannot
// be opened (its identity is then unknown), nothing is deleted and the result is false.
bool PrunePrinterUserKeys(HANDLE printer, CLocalPrinters& printers);
bool PrunePrinterUserKeys(HANDLE printer);

// Forgets the printer for the current user: deletes its per-printer key when flagged, and then its two values
// in "...\Explorer\DontShowMeThisDialogAgain". False, with nothing changed, when the printer has no "PRNID".
bool InitPrinterUserKey(HANDLE printer);

// Delete the sub-tree "WaterMark" or "CustomForms" of the per-user root; true when it was deleted.
bool DeleteUserWatermarks(HANDLE printer);
bool DeleteUserCustomForms(HANDLE printer);

}  // namespace Qvpf
