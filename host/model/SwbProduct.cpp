/*
 * Installs the product in two independent steps that share one registry key: the first copies the
 * library and records its path, the second enters a driver name in one of ten numbered values of a
 * sub-key. Both report failure as false with an optional reason, and neither undoes what it had
 * already done.
 */
#include "host/model/SwbProduct.h"

#include <filesystem>

#include "qvplatform/Platform.h"
#include "qvplatform/Scoped.h"
#include "windows.h"

namespace qvhost {

namespace {

constexpr char16_t kProductKey[] = u"SOFTWARE\\Velquist\\Sealweave Basic";

bool Fail(std::string* error, const std::string& text)
{
    if (error) *error = text;
    return false;
}

}  // namespace

bool InstallSwbProduct(const std::string& libraryFile, std::string* error)
{
    namespace fs = std::filesystem;
    const fs::path target = qvp::MapPath(kSwbLibraryPath);
    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
    if (!ec) fs::copy_file(libraryFile, target, fs::copy_options::overwrite_existing, ec);
    if (ec) return Fail(error, "cannot install " + libraryFile + " as " + target.string() + ": " + ec.message());
    qvp::ScopedKey key;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kProductKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, qvp::Out(key),
                        nullptr) != ERROR_SUCCESS)
        return Fail(error, "cannot create the product key");
    // The library reads its path narrow: the value is kept as the ANSI form of the path.
    const std::u16string path = kSwbLibraryPath;
    if (RegSetValueExW(key.get(), u"DRVIFInstallPath", 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                       static_cast<DWORD>((path.size() + 1) * sizeof(char16_t))) != ERROR_SUCCESS)
        return Fail(error, "cannot write the library's path");
    return true;
}

bool RegisterSwbDriver(const std::string& driverName, std::string* error)
{
    // The name is stored between double quotes, so a quote inside it would make the stored text
    // ambiguous.
    if (driverName.empty() || driverName.find('"') != std::string::npos)
        return Fail(error, "the driver name \"" + driverName + "\" cannot be registered");
    qvp::ScopedKey key;
    const std::u16string keyName = std::u16string(kProductKey) + u"\\PRINTERS";
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, keyName.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, qvp::Out(key),
                        nullptr) != ERROR_SUCCESS)
        return Fail(error, "cannot create the product's drivers key");
    const std::u16string data = u"\"" + qvp::ToUtf16(driverName) + u"\"";
    // Takes the digits in order and stops at the first value that already holds this name or does
    // not exist. With TYPE_0 holding another driver and TYPE_1 absent, the name goes into TYPE_1.
    for (char16_t digit = u'0'; digit <= u'9'; ++digit) {
        const std::u16string name = std::u16string(u"TYPE_") + digit;
        char16_t held[1024] = {};
        // One character of the zeroed buffer is held back, so the text read is terminated even if
        // the stored value is not.
        DWORD type = 0, size = sizeof held - sizeof(char16_t);
        const LSTATUS read =
            RegQueryValueExW(key.get(), name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(held), &size);
        if (read == ERROR_SUCCESS && std::u16string(held) == data) return true;
        // Any result but a missing value means the digit is taken, including a value too long for
        // the buffer, so foreign entries are never overwritten.
        if (read != ERROR_FILE_NOT_FOUND) continue;
        if (RegSetValueExW(key.get(), name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                           static_cast<DWORD>((data.size() + 1) * sizeof(char16_t))) != ERROR_SUCCESS)
            return Fail(error, "cannot register the driver");
        return true;
    }
    return Fail(error, "the product's ten driver registrations are in use");
}

}  // namespace qvhost
