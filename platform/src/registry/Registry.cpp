// The wide registry functions over the registry store.
#include <stdexcept>

#include "core/Handles.h"
#include "core/State.h"
#include "qvplatform/Platform.h"
#include "registry/RegistryForms.h"
#include "registry/RegistryKeys.h"
#include "registry/RegistryStore.h"

namespace qvp::registry {

namespace {

constexpr REGSAM kAllKeyRights = KEY_ALL_ACCESS;
constexpr size_t kMaxKeyNameLength = 255;
constexpr size_t kMaxValueNameLength = 16383;
// Windows' registry is at most 512 levels deep; here a level is a key below the root that holds
// HKEY_LOCAL_MACHINE's hives or the users' keys (HKEY_LOCAL_MACHINE\SOFTWARE and HKEY_CURRENT_USER are
// each on level 1).
constexpr size_t kMaxKeyDepth = 512;

class RegKeyObject : public KernelObject {
public:
    explicit RegKeyObject(OpenKey key) : key_(std::move(key)) {}
    HandleKind Kind() const override { return HandleKind::RegistryKey; }
    const OpenKey& Key() const { return key_; }

private:
    OpenKey key_;
};

bool IsPredefined(HKEY hKey)
{
    return hKey == HKEY_CLASSES_ROOT || hKey == HKEY_CURRENT_USER || hKey == HKEY_LOCAL_MACHINE ||
           hKey == HKEY_USERS;
}

// Splits "A\B\C" into its names. One trailing backslash is allowed, as Windows allows it; a leading one
// or an empty name in between is not a key path.
LSTATUS SplitPath(std::u16string_view path, std::vector<std::u16string>* names)
{
    names->clear();
    if (path.empty()) return ERROR_SUCCESS;
    if (path.front() == u'\\') return ERROR_BAD_PATHNAME;
    if (path.back() == u'\\') path.remove_suffix(1);
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find(u'\\', start);
        if (end == std::u16string_view::npos) end = path.size();
        if (end == start) return ERROR_BAD_PATHNAME;
        if (end - start > kMaxKeyNameLength) return ERROR_INVALID_PARAMETER;
        names->emplace_back(path.substr(start, end - start));
        start = end + 1;
    }
    return ERROR_SUCCESS;
}

// The 32-bit view of HKEY_LOCAL_MACHINE\Software is its sub-key WOW6432Node: insert that name where a
// walk with KEY_WOW64_32KEY passes from Software into its children.
void RedirectView(const OpenKey& base, REGSAM samDesired, std::vector<std::u16string>* names)
{
    if (!(samDesired & KEY_WOW64_32KEY) || base.root != kMachineRoot || base.path.size() > 1) return;
    std::vector<std::u16string> full = base.path;
    for (const auto& n : *names) full.push_back(Fold(n));
    if (full.empty() || full[0] != u"SOFTWARE") return;
    if (full.size() > 1 && full[1] == u"WOW6432NODE") return;
    names->insert(names->begin() + static_cast<long>(1 - base.path.size()), u"WOW6432Node");
}

// Walks from base along names; with create set, makes the missing keys (the base handle must allow
// creating sub-keys). *created tells whether the last key was made.
LSTATUS Walk(const OpenKey& base, std::vector<std::u16string> names, REGSAM samDesired, bool create,
             std::u16string_view className, OpenKey* out, bool* created)
{
    RedirectView(base, samDesired, &names);
    OpenKey key = base;
    if (created) *created = false;
    for (size_t i = 0; i < names.size(); ++i) {
        auto child = FindChild(key.id, names[i]);
        if (!child) {
            if (!create) return ERROR_FILE_NOT_FOUND;
            // The roots hold fixed hives (and the users' keys), as on Windows; nothing else is made there.
            if (!(base.access & KEY_CREATE_SUB_KEY) || key.path.empty()) return ERROR_ACCESS_DENIED;
            // Windows documents the depth limit without the error past it; this answers what it answers
            // for a name past its length limit.
            if (key.path.size() >= kMaxKeyDepth) return ERROR_INVALID_PARAMETER;
            child = CreateChild(key.id, names[i], i + 1 == names.size() ? className : std::u16string_view());
            if (created && i + 1 == names.size()) *created = true;
        }
        key.id = *child;
        key.path.push_back(Fold(names[i]));
    }
    *out = std::move(key);
    return ERROR_SUCCESS;
}

HKEY AddHandle(OpenKey key)
{
    return static_cast<HKEY>(handles::Add(std::make_shared<RegKeyObject>(std::move(key))));
}

std::u16string ToText(LPCWSTR text) { return text ? std::u16string(text) : std::u16string(); }

// A key that must stay: the roots, their hives and users' keys, and the classes key behind HKEY_CLASSES_ROOT.
bool IsProtected(const OpenKey& key)
{
    bool classes = key.path.size() == 2 && key.path[0] == u"SOFTWARE" && key.path[1] == u"CLASSES";
    return key.path.size() <= 1 || (key.root == kMachineRoot && classes);
}

LSTATUS FindForDelete(HKEY hKey, LPCWSTR lpSubKey, REGSAM samDesired, OpenKey* target)
{
    OpenKey base;
    if (LSTATUS s = Resolve(hKey, &base)) return s;
    std::vector<std::u16string> names;
    if (LSTATUS s = SplitPath(ToText(lpSubKey), &names)) return s;
    if (LSTATUS s = Walk(base, names, samDesired, false, {}, target, nullptr)) return s;
    return IsProtected(*target) ? ERROR_ACCESS_DENIED : ERROR_SUCCESS;
}

}  // namespace

REGSAM MapAccess(REGSAM samDesired)
{
    REGSAM rights = samDesired & ~(KEY_WOW64_RES);
    if (rights & 0x80000000) rights |= KEY_READ;       // GENERIC_READ
    if (rights & 0x40000000) rights |= KEY_WRITE;      // GENERIC_WRITE
    if (rights & 0x20000000) rights |= KEY_EXECUTE;    // GENERIC_EXECUTE
    if (rights & 0x12000000) rights |= kAllKeyRights;  // GENERIC_ALL, MAXIMUM_ALLOWED
    return rights & kAllKeyRights;
}

LSTATUS Run(bool write, const std::function<LSTATUS()>& body)
{
    try {
        std::lock_guard<std::recursive_mutex> guard(state::Lock());
        EnsureSchema();
        if (!write) return body();
        state::Transaction tx;
        LSTATUS status = body();
        if (status == ERROR_SUCCESS) tx.Commit();
        return status;
    } catch (const std::exception&) {
        return ERROR_REGISTRY_IO_FAILED;
    }
}

LSTATUS Resolve(HKEY hKey, OpenKey* key)
{
    if (hKey == HKEY_LOCAL_MACHINE || hKey == HKEY_USERS) {
        key->root = key->id = hKey == HKEY_LOCAL_MACHINE ? kMachineRoot : kUsersRoot;
        key->path.clear();
    } else if (hKey == HKEY_CURRENT_USER) {
        std::u16string user = ToUtf16(UserName());
        key->root = kUsersRoot;
        key->id = EnsureChild(kUsersRoot, user);
        key->path = {Fold(user)};
    } else if (hKey == HKEY_CLASSES_ROOT) {
        key->root = kMachineRoot;
        key->id = EnsureChild(EnsureChild(kMachineRoot, u"SOFTWARE"), u"Classes");
        key->path = {u"SOFTWARE", u"CLASSES"};
    } else {
        auto object = handles::GetAs<RegKeyObject>(reinterpret_cast<HANDLE>(hKey));
        if (!object) return ERROR_INVALID_HANDLE;
        *key = object->Key();
        // A key of another platform root is gone for this one, whatever its row number names here.
        return key->platformRoot == Root() && KeyExists(key->id) ? ERROR_SUCCESS : ERROR_KEY_DELETED;
    }
    key->access = kAllKeyRights;
    key->platformRoot = Root();
    return ERROR_SUCCESS;
}

LSTATUS OpenSubKey(HKEY hKey, std::u16string_view subKey, REGSAM samDesired, PHKEY phkResult)
{
    if (!phkResult) return ERROR_INVALID_PARAMETER;
    if ((samDesired & KEY_WOW64_RES) == KEY_WOW64_RES) return ERROR_INVALID_PARAMETER;
    return Run(false, [&]() -> LSTATUS {
        OpenKey base;
        if (LSTATUS s = Resolve(hKey, &base)) return s;
        std::vector<std::u16string> names;
        if (LSTATUS s = SplitPath(subKey, &names)) return s;
        OpenKey key;
        if (LSTATUS s = Walk(base, names, samDesired, false, {}, &key, nullptr)) return s;
        key.access = MapAccess(samDesired);
        *phkResult = AddHandle(std::move(key));
        return ERROR_SUCCESS;
    });
}

LSTATUS CopyData(const std::vector<uint8_t>& data, LPBYTE out, LPDWORD size)
{
    DWORD needed = static_cast<DWORD>(data.size());
    if (out && *size < needed) {
        *size = needed;
        return ERROR_MORE_DATA;
    }
    if (out && needed) std::memcpy(out, data.data(), needed);
    *size = needed;
    return ERROR_SUCCESS;
}

}  // namespace qvp::registry

using namespace qvp::registry;

// RegCreateKeyExW: opens the key or makes it with its missing parents; links are not supported here.
LSTATUS RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD Reserved, LPWSTR lpClass, DWORD dwOptions,
                        REGSAM samDesired, const LPSECURITY_ATTRIBUTES lpSecurityAttributes, PHKEY phkResult,
                        LPDWORD lpdwDisposition)
{
    (void)Reserved;
    (void)lpSecurityAttributes;
    if (!phkResult || !lpSubKey) return ERROR_INVALID_PARAMETER;
    if (dwOptions & REG_OPTION_CREATE_LINK) return ERROR_NOT_SUPPORTED;
    if (dwOptions & ~(REG_OPTION_VOLATILE | REG_OPTION_BACKUP_RESTORE | REG_OPTION_OPEN_LINK))
        return ERROR_INVALID_PARAMETER;
    if ((samDesired & KEY_WOW64_RES) == KEY_WOW64_RES) return ERROR_INVALID_PARAMETER;
    return Run(true, [&]() -> LSTATUS {
        OpenKey base;
        if (LSTATUS s = Resolve(hKey, &base)) return s;
        std::vector<std::u16string> names;
        if (LSTATUS s = SplitPath(lpSubKey, &names)) return s;
        OpenKey key;
        bool created = false;
        if (LSTATUS s = Walk(base, names, samDesired, true, ToText(lpClass), &key, &created)) return s;
        key.access = MapAccess(samDesired);
        *phkResult = AddHandle(std::move(key));
        if (lpdwDisposition) *lpdwDisposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
        return ERROR_SUCCESS;
    });
}

// RegOpenKeyExW: a null or empty sub-key opens a new handle to hKey's own key.
LSTATUS RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD ulOptions, REGSAM samDesired, PHKEY phkResult)
{
    (void)ulOptions;
    return OpenSubKey(hKey, ToText(lpSubKey), samDesired, phkResult);
}

// RegCloseKey: predefined keys are never closed and answer success, as on Windows.
LSTATUS RegCloseKey(HKEY hKey)
{
    if (IsPredefined(hKey)) return ERROR_SUCCESS;
    HANDLE h = reinterpret_cast<HANDLE>(hKey);
    if (!qvp::handles::GetAs<RegKeyObject>(h)) return ERROR_INVALID_HANDLE;
    qvp::handles::Remove(h);
    return ERROR_SUCCESS;
}

// RegFlushKey: every write is already committed to the database when its call returns.
LSTATUS RegFlushKey(HKEY hKey)
{
    return Run(false, [&]() -> LSTATUS {
        OpenKey key;
        return Resolve(hKey, &key);
    });
}

// RegQueryValueExW: a null data pointer asks the size; a short buffer answers ERROR_MORE_DATA with the size.
LSTATUS RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData,
                         LPDWORD lpcbData)
{
    return QueryValue<char16_t>(hKey, ToText(lpValueName), lpReserved, lpType, lpData, lpcbData);
}

// RegSetValueExW: stores the bytes as given (strings must count their terminator, as on Windows).
LSTATUS RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD Reserved, DWORD dwType, const BYTE* lpData,
                       DWORD cbData)
{
    (void)Reserved;
    if (!lpData && cbData) return ERROR_NOACCESS;
    std::u16string name = ToText(lpValueName);
    if (name.size() > kMaxValueNameLength) return ERROR_INVALID_PARAMETER;
    return Run(true, [&]() -> LSTATUS {
        OpenKey key;
        if (LSTATUS s = Resolve(hKey, &key)) return s;
        if (!(key.access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
        SetValue(key.id, name, dwType, lpData, cbData);
        return ERROR_SUCCESS;
    });
}

// RegDeleteValueW: ERROR_FILE_NOT_FOUND for a missing value.
LSTATUS RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName)
{
    return Run(true, [&]() -> LSTATUS {
        OpenKey key;
        if (LSTATUS s = Resolve(hKey, &key)) return s;
        if (!(key.access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
        return DeleteValue(key.id, ToText(lpValueName)) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
    });
}

// RegDeleteKeyExW: deletes one key without sub-keys, in the view samDesired names; a key with sub-keys
// answers ERROR_ACCESS_DENIED as Windows does.
LSTATUS RegDeleteKeyExW(HKEY hKey, LPCWSTR lpSubKey, REGSAM samDesired, DWORD Reserved)
{
    (void)Reserved;
    if (!lpSubKey) return ERROR_INVALID_PARAMETER;
    return Run(true, [&]() -> LSTATUS {
        OpenKey target;
        if (LSTATUS s = FindForDelete(hKey, lpSubKey, samDesired, &target)) return s;
        if (HasChildren(target.id)) return ERROR_ACCESS_DENIED;
        DeleteKey(target.id);
        return ERROR_SUCCESS;
    });
}

// RegDeleteKeyW: RegDeleteKeyExW in the 64-bit view.
LSTATUS RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey) { return RegDeleteKeyExW(hKey, lpSubKey, 0, 0); }

// RegDeleteTreeW: with a sub-key, deletes it and everything below; without one, empties hKey's key.
LSTATUS RegDeleteTreeW(HKEY hKey, LPCWSTR lpSubKey)
{
    return Run(true, [&]() -> LSTATUS {
        if (!lpSubKey) {
            OpenKey key;
            if (LSTATUS s = Resolve(hKey, &key)) return s;
            constexpr REGSAM kNeeded = KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE | KEY_SET_VALUE;
            if ((key.access & kNeeded) != kNeeded) return ERROR_ACCESS_DENIED;
            ClearKey(key.id);
            return ERROR_SUCCESS;
        }
        OpenKey target;
        if (LSTATUS s = FindForDelete(hKey, lpSubKey, 0, &target)) return s;
        DeleteKey(target.id);
        return ERROR_SUCCESS;
    });
}

// SHDeleteKeyW: deletes the sub-key with everything below it in one step.
LSTATUS SHDeleteKeyW(HKEY hkey, LPCWSTR pszSubKey)
{
    return Run(true, [&]() -> LSTATUS {
        OpenKey target;
        if (LSTATUS s = FindForDelete(hkey, pszSubKey, 0, &target)) return s;
        DeleteKey(target.id);
        return ERROR_SUCCESS;
    });
}

// RegEnumKeyExW: names in upper-cased order; *lpcchName counts characters, with the terminator going in and
// without it coming out; a short buffer answers ERROR_MORE_DATA and leaves the counts as they were.
LSTATUS RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName, LPDWORD lpReserved, LPWSTR lpClass,
                      LPDWORD lpcchClass, PFILETIME lpftLastWriteTime)
{
    if (!lpName || !lpcchName || lpReserved || (lpClass && !lpcchClass)) return ERROR_INVALID_PARAMETER;
    return Run(false, [&]() -> LSTATUS {
        OpenKey key;
        if (LSTATUS s = Resolve(hKey, &key)) return s;
        if (!(key.access & KEY_ENUMERATE_SUB_KEYS)) return ERROR_ACCESS_DENIED;
        std::u16string className;
        int64_t written = 0;
        auto name = SubKeyAt(key.id, dwIndex, &className, &written);
        if (!name) return ERROR_NO_MORE_ITEMS;
        if (name->size() >= *lpcchName || (lpClass && className.size() >= *lpcchClass)) return ERROR_MORE_DATA;
        CopyName(*name, lpName, lpcchName);
        if (lpClass) CopyName(className, lpClass, lpcchClass);
        if (lpftLastWriteTime) PutFileTime(written, lpftLastWriteTime);
        return ERROR_SUCCESS;
    });
}

// RegEnumValueW: the index-th value in upper-cased name order; the name follows RegEnumKeyExW's count rules
// and the data RegQueryValueExW's.
LSTATUS RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, LPDWORD lpcchValueName, LPDWORD lpReserved,
                      LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData)
{
    return EnumValue(hKey, dwIndex, lpValueName, lpcchValueName, lpReserved, lpType, lpData, lpcbData);
}

// RegQueryInfoKeyW: name lengths in characters without terminator, data length in bytes; there are no
// security descriptors here, so their size is 0.
LSTATUS RegQueryInfoKeyW(HKEY hKey, LPWSTR lpClass, LPDWORD lpcchClass, LPDWORD lpReserved, LPDWORD lpcSubKeys,
                         LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen, LPDWORD lpcValues,
                         LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen, LPDWORD lpcbSecurityDescriptor,
                         PFILETIME lpftLastWriteTime)
{
    return QueryInfo(hKey, lpClass, lpcchClass, lpReserved, lpcSubKeys, lpcbMaxSubKeyLen, lpcbMaxClassLen, lpcValues,
                     lpcbMaxValueNameLen, lpcbMaxValueLen, lpcbSecurityDescriptor, lpftLastWriteTime);
}
