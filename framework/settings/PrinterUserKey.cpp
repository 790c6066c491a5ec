#include "framework/settings/PrinterUserKey.h"

#include <vector>

#include "framework/description/DXDSingleton.h"
#include "framework/util/DriverInfo.h"
#include "framework/util/TextConversion.h"
#include "qvplatform/Scoped.h"
#include "win/error.h"
#include "win/registry.h"

namespace Qvpf {

namespace {

std::u16string ValuePath(const std::u16string& printerKey, const std::u16string& subKey)
{
    return subKey.empty() ? printerKey : printerKey + u"\\" + subKey;
}

}  // namespace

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
    if (!GetPrinterUserKey(printer, &printerKey)) return false;
    return WritePrinterUserString(printerKey, subKey, valueName, value);
}

bool WritePrinterUserString(const std::u16string& printerKey, const std::u16string& subKey,
                            const std::u16string& valueName, const std::u16string& value)
{
    if (printerKey.empty()) return false;
    qvp::ScopedKey key;
    // Creating the value's key creates the per-printer key with it.
    if (RegCreateKeyExW(HKEY_CURRENT_USER, ValuePath(printerKey, subKey).c_str(), 0, nullptr,
                        REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, qvp::Out(key), nullptr) != ERROR_SUCCESS)
        return false;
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
    std::vector<WCHAR> data(size / sizeof(WCHAR) + 1, 0);
    if (status == ERROR_SUCCESS && type == REG_SZ && size > 0)
        status = RegQueryValueExW(key.get(), valueName.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data.data()),
                                  &size);
    if (status != ERROR_SUCCESS || type != REG_SZ) return false;
    // The stored text may lack its terminator; it ends at its first zero or at the data's end.
    *value = std::u16string(data.data(), std::char_traits<char16_t>::length(data.data()));
    return true;
}

std::u16string MakeFavoriteKeyPath(const std::u16string& favoriteName)
{
    return u"Favorite\\" + WideToHexText(favoriteName);
}

}  // namespace Qvpf
