/*
 * Keeps a user's settings for each printer under one registry key per printer, inside a root below
 * HKEY_CURRENT_USER. Reads resolve the key path and fail when it is absent; writes through a
 * printer handle first make sure that the key exists. Creating a key stamps it with the printer's
 * attributes in its unnamed value, and the cleanup later decides by that stamp whether the key may
 * be deleted. Creation is also the moment when keys of vanished printers are pruned, so ordinary
 * writes to an existing key do not enumerate printers.
 */
#include "framework/settings/PrinterUserKey.h"

#include <algorithm>
#include <vector>

#include "framework/description/DXDSingleton.h"
#include "framework/settings/CurrentUserRegAccess.h"
#include "framework/util/DriverInfo.h"
#include "framework/util/TextConversion.h"
#include "qvplatform/Scoped.h"
#include "win/error.h"
#include "win/registry.h"
#include "win/spooler.h"

namespace Qvpf {

namespace {

// An empty sub-key addresses the per-printer key itself, without a trailing backslash; "UserInfo"
// gives the printer's key followed by "\UserInfo".
std::u16string ValuePath(const std::u16string& printerKey, const std::u16string& subKey)
{
    return subKey.empty() ? printerKey : printerKey + u"\\" + subKey;
}

constexpr char16_t kDontShowAgainKey[] =
    u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\DontShowMeThisDialogAgain";

// The access object of "<per-printer key>\<subKey>"; false when the printer's key cannot be had.
bool ValueAccess(HANDLE printer, const std::u16string& subKey, std::u16string* path)
{
    std::u16string printerKey;
    if (!GetPrinterUserKey(printer, &printerKey)) return false;
    *path = ValuePath(printerKey, subKey);
    return true;
}

// Resolves and ensures the per-printer key, as every write does before its value.
bool EnsuredValuePath(HANDLE printer, const std::u16string& subKey, std::u16string* path)
{
    std::u16string printerKey;
    if (!GetPrinterUserKey(printer, &printerKey) || !EnsurePrinterUserKey(printer, printerKey)) return false;
    *path = ValuePath(printerKey, subKey);
    return true;
}

// A name from a list or from printer data names one key of the root only when it has no separator.
bool IsSingleKeyName(const std::u16string& name) { return !name.empty() && name.find(u'\\') == std::u16string::npos; }

// Removes the named key with everything below it. It sits directly under the root, beside the
// per-printer keys, so the deletion affects the user's data for all printers sharing that root. A
// missing key gives false, like any other failure.
bool DeleteRootTree(HANDLE printer, const char16_t* name)
{
    std::u16string root;
    if (!GetUserRegistryRoot(printer, &root)) return false;
    qvp::ScopedKey key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, root.c_str(), 0, KEY_ALL_ACCESS, qvp::Out(key)) != ERROR_SUCCESS)
        return false;
    return SHDeleteKeyW(key.get(), name) == ERROR_SUCCESS;
}

}  // namespace

// An empty id is refused because the path would then end at the root, and values meant for one
// printer would land among the keys of all. The output is written only on success.
bool GetPrinterUserKey(HANDLE printer, std::u16string* path)
{
    if (!path) return false;
    std::u16string id;
    if (!GetPrinterId(printer, &id) || id.empty()) return false;
    std::u16string root;
    if (!GetUserRegistryRoot(printer, &root)) return false;
    *path = root + u"\\" + id;
    return true;
}

bool WritePrinterUserString(HANDLE printer, const std::u16string& subKey, const std::u16string& valueName,
                            const std::u16string& value)
{
    std::u16string printerKey;
    if (!GetPrinterUserKey(printer, &printerKey) || !EnsurePrinterUserKey(printer, printerKey)) return false;
    return WritePrinterUserString(printerKey, subKey, valueName, value);
}

// Takes a path that is already resolved and does not go through EnsurePrinterUserKey. A
// per-printer key first created here carries no attribute stamp, so DeleteFlaggedPrinterUserKeys
// leaves it alone.
bool WritePrinterUserString(const std::u16string& printerKey, const std::u16string& subKey,
                            const std::u16string& valueName, const std::u16string& value)
{
    if (printerKey.empty()) return false;
    qvp::ScopedKey key;
    // Creating the value's key creates the per-printer key with it.
    if (RegCreateKeyExW(HKEY_CURRENT_USER, ValuePath(printerKey, subKey).c_str(), 0, nullptr,
                        REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, qvp::Out(key), nullptr) != ERROR_SUCCESS)
        return false;
    // The byte count includes the terminator: "ab" is stored as (2 + 1) * 2 = 6 bytes.
    return RegSetValueExW(key.get(), valueName.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                          static_cast<DWORD>((value.size() + 1) * sizeof(WCHAR))) == ERROR_SUCCESS;
}

bool ReadPrinterUserString(HANDLE printer, const std::u16string& subKey, const std::u16string& valueName,
                           std::u16string* value)
{
    if (!value) return false;
    std::u16string printerKey;
    if (!GetPrinterUserKey(printer, &printerKey)) return false;
    return ReadPrinterUserString(printerKey, subKey, valueName, value);
}

bool ReadPrinterUserString(const std::u16string& printerKey, const std::u16string& subKey,
                           const std::u16string& valueName, std::u16string* value)
{
    if (!value || printerKey.empty()) return false;
    qvp::ScopedKey key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, ValuePath(printerKey, subKey).c_str(), 0, KEY_READ, qvp::Out(key)) !=
        ERROR_SUCCESS)
        return false;
    DWORD type = 0, size = 0;
    LSTATUS status = RegQueryValueExW(key.get(), valueName.c_str(), nullptr, &type, nullptr, &size);
    // One zeroed element more than the data needs guarantees a terminator. A value of 6 bytes gets
    // 4 elements, and an odd size of 7 also gets 4, which is 8 bytes and still enough.
    std::vector<WCHAR> data(size / sizeof(WCHAR) + 1, 0);
    if (status == ERROR_SUCCESS && type == REG_SZ && size > 0)
        status = RegQueryValueExW(key.get(), valueName.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data.data()),
                                  &size);
    // The type is tested after the second query because the value may have been replaced between
    // the two calls. An existing but empty string skips that query and counts as a successful read
    // of empty text.
    if (status != ERROR_SUCCESS || type != REG_SZ) return false;
    // The stored text may lack its terminator; it ends at its first zero or at the data's end.
    *value = std::u16string(data.data(), std::char_traits<char16_t>::length(data.data()));
    return true;
}

// The favorite's name is free text and may contain a backslash, which would split it into nested
// keys. Written as hexadecimal digits it stays a single key name.
std::u16string MakeFavoriteKeyPath(const std::u16string& favoriteName)
{
    return u"Favorite\\" + WideToHexText(favoriteName);
}

bool EnsurePrinterUserKey(HANDLE printer, const std::u16string& printerKey)
{
    if (printerKey.empty()) return false;
    {
        // The inner scope closes this probing handle before pruning starts. A key that can be
        // opened for writing is taken as it is, and its stamp is not refreshed.
        qvp::ScopedKey existing;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, printerKey.c_str(), 0, KEY_WRITE, qvp::Out(existing)) == ERROR_SUCCESS)
            return true;
    }
    // Pruning comes before the creation, so the new key, still without its stamp, is not among the
    // keys examined. Its result is ignored: a failed cleanup must not keep the user from saving
    // settings.
    PrunePrinterUserKeys(printer);
    qvp::ScopedKey key;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, printerKey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                        nullptr, qvp::Out(key), nullptr) != ERROR_SUCCESS)
        return false;
    PrinterInfoBuffer info;
    info.printer = printer;
    info.level = 5;
    // The size is checked before the buffer is read as a PRINTER_INFO_5W, since a shorter one
    // would not contain the attributes.
    if (!LoadPrinterInfo(&info) || info.buffer.size() < sizeof(PRINTER_INFO_5W)) return false;
    DWORD attributes = reinterpret_cast<const PRINTER_INFO_5W*>(info.Data())->Attributes;
    // The attributes go into the key's unnamed value as four raw bytes.
    // DeleteFlaggedPrinterUserKeys reads them back from there, so name and layout must stay the
    // same on both sides.
    return RegSetValueExW(key.get(), u"", 0, REG_BINARY, reinterpret_cast<const BYTE*>(&attributes),
                          sizeof(attributes)) == ERROR_SUCCESS;
}

bool ReadPrinterUserDword(HANDLE printer, const std::u16string& subKey, const std::u16string& valueName, DWORD* value)
{
    std::u16string path;
    return value && ValueAccess(printer, subKey, &path) && CCurrentUserRegAccess(path).GetDword(valueName, value);
}

bool ReadPrinterUserMultiString(HANDLE printer, const std::u16string& subKey, const std::u16string& valueName,
                                std::vector<std::u16string>* values)
{
    std::u16string path;
    return values && ValueAccess(printer, subKey, &path) &&
           CCurrentUserRegAccess(path).GetMultiString(valueName, values);
}

// Appends to the vector instead of replacing its content, so a caller who wants the value alone
// passes an empty one. A stored value of zero length returns false, although the allocating
// variant reports it as found.
bool ReadPrinterUserBinary(HANDLE printer, const std::u16string& subKey, const std::u16string& valueName,
                           std::vector<BYTE>* bytes)
{
    if (!bytes) return false;
    DWORD length = 0;
    BYTE* data = ReadPrinterUserBinaryAlloc(printer, subKey, valueName, &length);
    if (!data) return false;
    if (length > 0) bytes->insert(bytes->end(), data, data + length);
    delete[] data;
    return length > 0;
}

// Returns a buffer that the caller must release with delete[], or null on failure, in which case
// the length is left untouched.
BYTE* ReadPrinterUserBinaryAlloc(HANDLE printer, const std::u16string& subKey, const std::u16string& valueName,
                                 DWORD* length)
{
    std::u16string path;
    if (!length || !ValueAccess(printer, subKey, &path)) return nullptr;
    CCurrentUserRegAccess access(path);
    DWORD size = 0;
    if (!access.GetBinary(valueName, nullptr, &size)) return nullptr;
    // At least one byte is allocated, so an empty value yields a valid pointer with length 0 and
    // differs from the null of a failed read.
    BYTE* data = new BYTE[size ? size : 1];
    // The value may have grown since the size query; GetBinary then fails rather than overrun.
    if (!access.GetBinary(valueName, data, &size)) {
        delete[] data;
        return nullptr;
    }
    *length = size;
    return data;
}

bool WritePrinterUserDword(HANDLE printer, const std::u16string& subKey, const std::u16string& valueName, DWORD value)
{
    std::u16string path;
    return EnsuredValuePath(printer, subKey, &path) && CCurrentUserRegAccess(path).SetDword(valueName, value);
}

bool WritePrinterUserMultiString(HANDLE printer, const std::u16string& subKey, const std::u16string& valueName,
                                 const std::vector<std::u16string>& values)
{
    std::u16string path;
    return EnsuredValuePath(printer, subKey, &path) && CCurrentUserRegAccess(path).SetMultiString(valueName, values);
}

bool WritePrinterUserBinary(HANDLE printer, const std::u16string& subKey, const std::u16string& valueName,
                            std::vector<BYTE> bytes)
{
    return WritePrinterUserBinaryData(printer, subKey, valueName, bytes.data(), static_cast<DWORD>(bytes.size()));
}

bool WritePrinterUserBinaryData(HANDLE printer, const std::u16string& subKey, const std::u16string& valueName,
                                const BYTE* data, DWORD length)
{
    std::u16string path;
    return EnsuredValuePath(printer, subKey, &path) && CCurrentUserRegAccess(path).SetBinary(valueName, data, length);
}

// Uses the lookup that does not create anything, so deleting a value never brings a printer's key
// into being.
bool DeletePrinterUserValue(HANDLE printer, const std::u16string& subKey, const std::u16string& valueName)
{
    std::u16string path;
    return ValueAccess(printer, subKey, &path) && CCurrentUserRegAccess(path).DeleteValue(valueName);
}

std::vector<std::u16string> ListPrinterUserKeys(HANDLE printer)
{
    std::vector<std::u16string> names;
    std::u16string root;
    if (!GetUserRegistryRoot(printer, &root)) return names;
    qvp::ScopedKey key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, root.c_str(), 0, KEY_READ, qvp::Out(key)) != ERROR_SUCCESS) return names;
    for (DWORD index = 0;; ++index) {
        // Registry key names have at most 255 characters, so 261 leaves room for the terminator.
        // The count must be reset for each call because the function overwrites it with the length
        // of the name it returned.
        WCHAR name[261];
        DWORD chars = 261;
        if (RegEnumKeyExW(key.get(), index, name, &chars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        names.emplace_back(name, chars);
    }
    return names;
}

// Deletes those named keys whose stamp marks a local printer. False means that at least one key
// carries a stamp without the local bit and was kept. True means only that no such key was met:
// missing keys, keys without a stamp and a root that cannot be opened also give true, and the
// outcome of a deletion is not reported.
bool DeleteFlaggedPrinterUserKeys(HANDLE printer, const std::vector<std::u16string>& names)
{
    std::u16string rootPath;
    if (!GetUserRegistryRoot(printer, &rootPath)) return true;
    qvp::ScopedKey root;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, rootPath.c_str(), 0, KEY_ALL_ACCESS, qvp::Out(root)) != ERROR_SUCCESS)
        return true;
    bool allGone = true;
    for (const auto& name : names) {
        // SHDeleteKeyW removes a whole subtree, so the name must denote one direct child. An empty
        // name would open the root itself, and a backslash would reach below a child.
        if (!IsSingleKeyName(name)) continue;
        DWORD attributes = 0, type = 0, size = sizeof(attributes);
        {
            // The scope closes the subkey's handle before the key is deleted.
            qvp::ScopedKey sub;
            if (RegOpenKeyExW(root.get(), name.c_str(), 0, KEY_QUERY_VALUE, qvp::Out(sub)) != ERROR_SUCCESS) continue;
            if (RegQueryValueExW(sub.get(), u"", nullptr, &type, reinterpret_cast<BYTE*>(&attributes), &size) !=
                ERROR_SUCCESS)
                continue;
        }
        // The stamp, not the printer's present state, decides, because the printer may no longer
        // exist. A key of a printer connection lacks the local bit and survives.
        if (attributes & PRINTER_ATTRIBUTE_LOCAL) SHDeleteKeyW(root.get(), name.c_str());
        else allGone = false;
    }
    return allGone;
}

// Asks for the needed size first, then fetches the list. False means that the list could not be
// had; true with no names means that there are no local printers.
bool CLocalPrinters::List(std::vector<std::u16string>* names)
{
    names->clear();
    DWORD needed = 0, count = 0;
    // With no buffer the call can succeed only when there is nothing to return.
    if (EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 4, nullptr, 0, &needed, &count)) return needed == 0;
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || needed < sizeof(PRINTER_INFO_4W)) return false;
    std::vector<BYTE> buffer(needed);
    if (!EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 4, buffer.data(), needed, &needed, &count)) return false;
    // The count comes from the second call, so it is checked against the buffer before the entries
    // are walked.
    if (static_cast<size_t>(count) * sizeof(PRINTER_INFO_4W) > buffer.size()) return false;
    const auto* infos = reinterpret_cast<const PRINTER_INFO_4W*>(buffer.data());
    for (DWORD i = 0; i < count; ++i)
        if (infos[i].pPrinterName) names->emplace_back(infos[i].pPrinterName);
    return true;
}

// False is kept for a printer that cannot be opened. One that opens but has no "PRNID" gives true
// with an empty id, so a printer without the value does not block pruning.
bool CLocalPrinters::ReadId(const std::u16string& printerName, std::u16string* id)
{
    id->clear();
    qvp::ScopedPrinter opened;
    if (!OpenPrinterW(printerName.c_str(), qvp::Out(opened), nullptr)) return false;
    if (!GetPrinterDataString(opened.get(), u"", u"PRNID", id)) id->clear();
    return true;
}

// Compares the ids of the local printers with the key names under the root and hands the unmatched
// ones to DeleteFlaggedPrinterUserKeys. With live ids A and B and keys A, B and C, only C is
// passed on, and it goes only if its stamp has the local bit. Connections are not in the local
// list, so their keys look stale here too and depend on that test. True means that the comparison
// was completed, not that something was deleted.
bool PrunePrinterUserKeys(HANDLE printer, CLocalPrinters& printers)
{
    // A printer that is there but cannot be looked at, or a list that cannot be had, would make its keys look
    // stale: the user's settings are then kept, not guessed away.
    std::vector<std::u16string> live;
    if (!printers.List(&live) || live.empty()) return false;
    std::vector<std::u16string> ids;
    for (const auto& name : live) {
        std::u16string id;
        // One unreadable printer ends the whole run, because its key could not be told apart from
        // a stale one.
        if (!printers.ReadId(name, &id)) return false;
        if (!id.empty()) ids.push_back(std::move(id));
    }
    std::vector<std::u16string> stale;
    for (auto& name : ListPrinterUserKeys(printer))
        if (std::find(ids.begin(), ids.end(), name) == ids.end()) stale.push_back(std::move(name));
    if (!stale.empty()) DeleteFlaggedPrinterUserKeys(printer, stale);
    return true;
}

bool PrunePrinterUserKeys(HANDLE printer)
{
    CLocalPrinters spooler;
    return PrunePrinterUserKeys(printer, spooler);
}

// Discards what the user has stored for this printer, so that it starts afresh. The result is
// false only when the printer has no readable "PRNID"; what was actually deleted is not reported.
bool InitPrinterUserKey(HANDLE printer)
{
    std::u16string id;
    if (!GetPrinterDataString(printer, u"", u"PRNID", &id) || id.empty()) return false;
    // The dialog marks are cleared only when the key was not kept. For a connection the key stays,
    // and so do the user's "do not show again" choices.
    if (DeleteFlaggedPrinterUserKeys(printer, {id})) {
        CCurrentUserRegAccess dontShow(kDontShowAgainKey);
        std::u16string text;
        // Two values belong to a printer, the bare id and the id followed by "IsInitialized": for
        // an id "X" these are "X" and "XIsInitialized". The read serves as an existence test, and
        // its text is not used.
        for (const std::u16string& name : {id, id + u"IsInitialized"})
            if (dontShow.GetString(name, &text)) dontShow.DeleteValue(name);
    }
    return true;
}

bool DeleteUserWatermarks(HANDLE printer) { return DeleteRootTree(printer, u"WaterMark"); }

bool DeleteUserCustomForms(HANDLE printer) { return DeleteRootTree(printer, u"CustomForms"); }

}  // namespace Qvpf
