/*
 * Gives each operation on the user's key path its own handle and reports a registry error as plain
 * false. The Set methods turn a typed value into bytes and hand them to Write, where the key is
 * created if needed. The text and number getters go the other way through Read, which sizes,
 * limits and copies the data before they decode it, while GetBinary queries the registry itself
 * since it fills the caller's buffer. No handle or lock outlives a call, so two calls in a row are
 * not one atomic step.
 */
#include "framework/settings/CurrentUserRegAccess.h"

#include <cstring>
#include <utility>

#include "qvplatform/Scoped.h"
#include "win/error.h"
#include "win/registry.h"

namespace Qvpf {

namespace {

// This limit and the next count characters without the terminating null, so the name buffers below
// are one longer.
constexpr DWORD kMaxSubKeyName = 255;
constexpr DWORD kMaxValueName = 260;
// In bytes, unlike the two limits above: room for 16,580 UTF-16 units.
constexpr DWORD kMaxEnumData = 33160;
// No value that this system stores comes near this; a larger one is refused rather than loaded.
constexpr DWORD kMaxValueData = 16u << 20;

// The text of string data: up to the first null, or all of it when there is none.
std::u16string TextOf(const BYTE* data, DWORD length)
{
    // The division drops an odd last byte: 5 bytes give 2 characters.
    std::u16string text(length / sizeof(char16_t), u'\0');
    // Empty data may come with a null pointer, which memcpy must not be given.
    if (!text.empty()) std::memcpy(text.data(), data, text.size() * sizeof(char16_t));
    size_t end = text.find(u'\0');
    if (end != std::u16string::npos) text.resize(end);
    return text;
}

}  // namespace

CCurrentUserRegAccess::CCurrentUserRegAccess(std::u16string keyPath) : path_(std::move(keyPath)) {}

bool CCurrentUserRegAccess::Write(const std::u16string& name, DWORD type, const BYTE* data, DWORD length)
{
    qvp::ScopedKey key;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, path_.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                        nullptr, qvp::Out(key), nullptr) != ERROR_SUCCESS)
        return false;
    return RegSetValueExW(key.get(), name.c_str(), 0, type, data, length) == ERROR_SUCCESS;
}

bool CCurrentUserRegAccess::Read(const std::u16string& name, DWORD* type, std::vector<BYTE>* data, DWORD limit)
{
    qvp::ScopedKey key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path_.c_str(), 0, KEY_READ, qvp::Out(key)) != ERROR_SUCCESS) return false;
    DWORD size = 0;
    // Without a buffer this asks only for type and size, so the limit is checked before memory is
    // taken for the data.
    if (RegQueryValueExW(key.get(), name.c_str(), nullptr, type, nullptr, &size) != ERROR_SUCCESS) return false;
    if (size > limit) return false;
    data->assign(size, 0);
    if (size == 0) return true;
    // The value can change between the two queries. If it grew, this one fails for want of room;
    // if it shrank, size now holds the smaller count and the resize drops the rest.
    if (RegQueryValueExW(key.get(), name.c_str(), nullptr, type, data->data(), &size) != ERROR_SUCCESS) return false;
    data->resize(size);
    return true;
}

bool CCurrentUserRegAccess::SetMultiString(const std::u16string& name, const std::vector<std::u16string>& values)
{
    // The strings "A" and "BC" become A 0 B C 0 0, six units or 12 bytes. An empty string in the
    // list adds a lone null, which GetMultiString takes as the end of the list.
    std::u16string joined;
    for (const auto& v : values) {
        joined += v;
        joined += u'\0';
    }
    joined += u'\0';
    return Write(name, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(joined.data()),
                 static_cast<DWORD>(joined.size() * sizeof(char16_t)));
}

bool CCurrentUserRegAccess::SetDword(const std::u16string& name, DWORD value)
{
    return Write(name, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
}

bool CCurrentUserRegAccess::SetBinary(const std::u16string& name, const BYTE* data, DWORD length)
{
    // Null data is accepted only with length 0, which stores an empty value.
    if (!data && length) return false;
    return Write(name, REG_BINARY, data, length);
}

bool CCurrentUserRegAccess::SetString(const std::u16string& name, const std::u16string& text)
{
    // The null is part of the stored size: "AB" is written as 6 bytes.
    return Write(name, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                 static_cast<DWORD>((text.size() + 1) * sizeof(char16_t)));
}

bool CCurrentUserRegAccess::GetMultiString(const std::u16string& name, std::vector<std::u16string>* values)
{
    if (!values) return false;
    values->clear();
    DWORD type = 0;
    std::vector<BYTE> data;
    // A value of zero bytes is refused, but the lone null that SetMultiString writes for an empty
    // list is 2 bytes and reads back as an empty list with true.
    if (!Read(name, &type, &data, kMaxValueData) || type != REG_MULTI_SZ || data.empty()) return false;
    std::u16string all(data.size() / sizeof(char16_t), u'\0');
    if (!all.empty()) std::memcpy(all.data(), data.data(), all.size() * sizeof(char16_t));
    // A list whose last string lacks its null still ends at the data's end.
    size_t at = 0;
    // For A 0 B C 0 0 this takes A at 0 to 1 and BC at 2 to 4, then finds a null at 5 itself and
    // stops.
    while (at < all.size()) {
        size_t end = all.find(u'\0', at);
        if (end == std::u16string::npos) end = all.size();
        if (end == at) break;
        values->push_back(all.substr(at, end - at));
        at = end + 1;
    }
    return true;
}

bool CCurrentUserRegAccess::GetDword(const std::u16string& name, DWORD* value)
{
    if (!value) return false;
    DWORD type = 0;
    std::vector<BYTE> data;
    // The limit keeps the copy below within the four bytes of result.
    if (!Read(name, &type, &data, sizeof(DWORD))) return false;
    // Starts at zero because a shorter value overwrites only the low bytes: the single byte 05
    // gives 5, and a value of zero bytes gives 0.
    DWORD result = 0;
    if (!data.empty()) std::memcpy(&result, data.data(), data.size());
    *value = result;
    return true;
}

bool CCurrentUserRegAccess::GetBinary(const std::u16string& name, BYTE* buffer, DWORD* length)
{
    if (!length) return false;
    qvp::ScopedKey key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path_.c_str(), 0, KEY_READ, qvp::Out(key)) != ERROR_SUCCESS) return false;
    DWORD type = 0, stored = 0;
    if (RegQueryValueExW(key.get(), name.c_str(), nullptr, &type, nullptr, &stored) != ERROR_SUCCESS ||
        type != REG_BINARY)
        return false;
    // Comes after the type check, so a size query on a value of another type fails and leaves
    // *length alone.
    if (!buffer) {
        *length = stored;
        return true;
    }
    // The caller's buffer is only as long as it says: a longer value is not read, and the caller learns the
    // size it needs.
    if (stored > *length) {
        *length = stored;
        return false;
    }
    // The full buffer size goes in, not the stored length, so a value that grew since the first
    // query is still read if the buffer has room.
    DWORD size = *length;
    if (stored > 0 && RegQueryValueExW(key.get(), name.c_str(), nullptr, &type, buffer, &size) != ERROR_SUCCESS) {
        *length = size;
        return false;
    }
    *length = stored > 0 ? size : 0;
    // The second query fills type again, so a value replaced by one of another type in between is
    // refused, although the buffer has already been written.
    return type == REG_BINARY;
}

bool CCurrentUserRegAccess::GetString(const std::u16string& name, std::u16string* text)
{
    if (!text) return false;
    DWORD type = 0;
    std::vector<BYTE> data;
    // The text is assigned only after this check, so a failure leaves the caller's string as it
    // was; GetMultiString clears its list first.
    if (!Read(name, &type, &data, kMaxValueData) || type != REG_SZ) return false;
    *text = TextOf(data.data(), static_cast<DWORD>(data.size()));
    return true;
}

bool CCurrentUserRegAccess::DeleteSubKey(const std::u16string& name)
{
    qvp::ScopedKey key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path_.c_str(), 0, KEY_ALL_ACCESS, qvp::Out(key)) != ERROR_SUCCESS)
        return false;
    return RegDeleteKeyW(key.get(), name.c_str()) == ERROR_SUCCESS;
}

bool CCurrentUserRegAccess::DeleteValue(const std::u16string& name)
{
    qvp::ScopedKey key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path_.c_str(), 0, KEY_ALL_ACCESS, qvp::Out(key)) != ERROR_SUCCESS)
        return false;
    // A value that is already missing gives false too, so false does not mean that the value is
    // still there.
    return RegDeleteValueW(key.get(), name.c_str()) == ERROR_SUCCESS;
}

bool CCurrentUserRegAccess::EnumSubKeys(std::vector<std::u16string>* names)
{
    if (!names) return false;
    names->clear();
    qvp::ScopedKey key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path_.c_str(), 0, KEY_READ, qvp::Out(key)) != ERROR_SUCCESS) return false;
    for (DWORD index = 0;; ++index) {
        WCHAR name[kMaxSubKeyName + 1];
        // The call replaces this buffer size with the name's length, so it must be set anew for
        // each entry.
        DWORD chars = kMaxSubKeyName + 1;
        // The end of the list and an error both end the loop, so true says only that the key was
        // opened.
        if (RegEnumKeyExW(key.get(), index, name, &chars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        names->emplace_back(name, chars);
    }
    return true;
}

bool CCurrentUserRegAccess::EnumValues(std::map<std::u16string, std::u16string>* values)
{
    if (!values) return false;
    values->clear();
    qvp::ScopedKey key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path_.c_str(), 0, KEY_READ, qvp::Out(key)) != ERROR_SUCCESS) return false;
    // One buffer serves all values; the byte count of each call keeps TextOf from reading
    // leftovers of a longer earlier value.
    std::vector<BYTE> data(kMaxEnumData);
    for (DWORD index = 0;; ++index) {
        WCHAR name[kMaxValueName + 1];
        DWORD chars = kMaxValueName + 1, type = 0, bytes = kMaxEnumData;
        if (RegEnumValueW(key.get(), index, name, &chars, nullptr, &type, data.data(), &bytes) != ERROR_SUCCESS)
            break;
        // The key's default value has an empty name. It is skipped here, while EnumValueNames
        // lists it.
        if (chars == 0) continue;
        (*values)[std::u16string(name, chars)] = TextOf(data.data(), bytes);
    }
    return true;
}

bool CCurrentUserRegAccess::EnumValueNames(std::vector<std::u16string>* names)
{
    if (!names) return false;
    names->clear();
    qvp::ScopedKey key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path_.c_str(), 0, KEY_READ, qvp::Out(key)) != ERROR_SUCCESS) return false;
    for (DWORD index = 0;; ++index) {
        WCHAR name[kMaxValueName + 1];
        DWORD chars = kMaxValueName + 1;
        // No data is asked for, so a value too large for EnumValues does not end this listing.
        if (RegEnumValueW(key.get(), index, name, &chars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        names->emplace_back(name, chars);
    }
    return true;
}

bool CCurrentUserRegAccess::KeyExists()
{
    qvp::ScopedKey key;
    // False also covers a key that exists but may not be read by this user.
    return RegOpenKeyExW(HKEY_CURRENT_USER, path_.c_str(), 0, KEY_READ, qvp::Out(key)) == ERROR_SUCCESS;
}

bool SetUserDword(const std::u16string& keyPath, const std::u16string& name, DWORD value)
{
    return CCurrentUserRegAccess(keyPath).SetDword(name, value);
}

bool GetUserDword(const std::u16string& keyPath, const std::u16string& name, DWORD* value)
{
    // A failed read leaves *value unchanged, so a caller can preset its default.
    return CCurrentUserRegAccess(keyPath).GetDword(name, value);
}

}  // namespace Qvpf
