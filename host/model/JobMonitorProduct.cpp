/*
 * Copies the library into place and then writes the registry value naming its folder, so the key
 * is touched only once the file is there. The first step that fails ends the installation with a
 * reason, and earlier steps are not undone.
 */
#include "host/model/JobMonitorProduct.h"

#include <filesystem>

#include "framework/jcl/JobMonitorLibrary.h"
#include "qvplatform/Platform.h"
#include "qvplatform/Scoped.h"
#include "windows.h"

namespace qvhost {

bool InstallJobMonitorProduct(const std::string& libraryFile, std::string* error)
{
    namespace fs = std::filesystem;
    const auto fail = [error](const std::string& text) {
        if (error) *error = text;
        return false;
    };
    const fs::path target = qvp::MapPath(kJobMonitorLibraryPath);
    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
    // Skipped when the folder could not be made, so ec still holds that first error for the
    // message.
    if (!ec) fs::copy_file(libraryFile, target, fs::copy_options::overwrite_existing, ec);
    if (ec) return fail("cannot install " + libraryFile + " as " + target.string() + ": " + ec.message());
    qvp::ScopedKey key;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, Qvpf::kZorLibKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, qvp::Out(key),
                        nullptr) != ERROR_SUCCESS)
        return fail("cannot create the product key");
    const std::u16string folder = kJobMonitorFolder;
    // The size is in bytes and includes the terminator: 37 characters give 76.
    if (RegSetValueExW(key.get(), Qvpf::kZorLibValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                       static_cast<DWORD>((folder.size() + 1) * sizeof(char16_t))) != ERROR_SUCCESS)
        return fail("cannot write the product's folder");
    return true;
}

}  // namespace qvhost
