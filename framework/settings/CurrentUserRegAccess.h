// Typed reads, writes, deletions and enumerations on one key path below HKEY_CURRENT_USER. Every call opens,
// uses and closes its own handle: nothing is kept open between calls. Strings are UTF-16 throughout; every
// operation answers true on success and false otherwise (the registry's error code is not kept).
#pragma once

#include <map>
#include <string>
#include <vector>

#include "win/types.h"

namespace Qvpf {

class CCurrentUserRegAccess {
public:
    // The path is relative to HKEY_CURRENT_USER and never changes.
    explicit CCurrentUserRegAccess(std::u16string keyPath);

    // Writes create the key and any missing parents (non-volatile, full access).
    // REG_MULTI_SZ: each string with its null, then one more null; an empty list writes the final null only.
    virtual bool SetMultiString(const std::u16string& name, const std::vector<std::u16string>& values);
    virtual bool SetDword(const std::u16string& name, DWORD value);
    virtual bool SetBinary(const std::u16string& name, const BYTE* data, DWORD length);
    virtual bool SetString(const std::u16string& name, const std::u16string& text);

    // Reads open the key for reading and fail when it is missing; they never create it.
    // The value must be REG_MULTI_SZ and not empty; its strings up to the first empty one.
    virtual bool GetMultiString(const std::u16string& name, std::vector<std::u16string>* values);
    // Any type of at most 4 bytes (a shorter value fills the low bytes); a longer value fails.
    virtual bool GetDword(const std::u16string& name, DWORD* value);
    // The value must be REG_BINARY. Without a buffer, *length becomes the stored length (a size query). With
    // one, *length is the buffer's size on entry: a stored value longer than that fails with *length set to
    // the size needed, and nothing is written past the buffer; otherwise *length becomes the stored length.
    virtual bool GetBinary(const std::u16string& name, BYTE* buffer, DWORD* length);
    // The value must be REG_SZ; its text ends at the first null or at the data's end.
    virtual bool GetString(const std::u16string& name, std::u16string* text);

    // Deletes one direct sub-key that has no sub-keys of its own.
    virtual bool DeleteSubKey(const std::u16string& name);
    virtual bool DeleteValue(const std::u16string& name);

    // Enumerations empty the output first and stop at the first entry that cannot be read within their limits
    // (sub-key names up to 255 characters; value names up to 260; value data up to 33,160 bytes).
    virtual bool EnumSubKeys(std::vector<std::u16string>* names);
    // Every value with a non-empty name, its data taken as text up to its first null.
    virtual bool EnumValues(std::map<std::u16string, std::u16string>* values);
    virtual bool EnumValueNames(std::vector<std::u16string>* names);
    // True when the key can be opened for reading.
    virtual bool KeyExists();

    const std::u16string& KeyPath() const { return path_; }

    // A value of any type as stored, for callers that put back what they replaced.
    bool Write(const std::u16string& name, DWORD type, const BYTE* data, DWORD length);
    // The value's type and bytes; false when the key or value is missing or larger than limit.
    bool Read(const std::u16string& name, DWORD* type, std::vector<BYTE>* data, DWORD limit);

private:
    std::u16string path_;
};

// SetDword and GetDword on an explicit key path, without an object.
bool SetUserDword(const std::u16string& keyPath, const std::u16string& name, DWORD value);
bool GetUserDword(const std::u16string& keyPath, const std::u16string& name, DWORD* value);

}  // namespace Qvpf
