// The registry's storage: keys and values in the platform state database. Keys form a tree of rows
// (two roots: HKEY_LOCAL_MACHINE and HKEY_USERS); each name is kept as first spelt and upper-cased for
// lookups, so that names compare without regard to case and enumerate in a fixed order.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "win/types.h"

namespace qvp::registry {

inline constexpr int64_t kMachineRoot = 1;
inline constexpr int64_t kUsersRoot = 2;

// A name upper-cased the way key and value names are compared.
std::u16string Fold(std::u16string_view name);

struct ValueData {
    std::u16string name;
    DWORD type = 0;
    std::vector<uint8_t> data;
};

struct SubKeyData {
    std::u16string name;
    std::u16string className;
};

struct KeyHeader {
    std::u16string className;
    int64_t lastWrite = 0;  // FILETIME count
};

// Every function expects the caller to hold state::Lock(). A write joins the caller's transaction or makes its own; reads
// are kept in memory until some process changes the registry.
void EnsureSchema();
bool KeyExists(int64_t key);
std::optional<int64_t> FindChild(int64_t parent, std::u16string_view name);
int64_t CreateChild(int64_t parent, std::u16string_view name, std::u16string_view className);
bool HasChildren(int64_t key);
// Deletes the key with everything below it.
void DeleteKey(int64_t key);
// Deletes every sub-key and value of the key, keeping the key.
void ClearKey(int64_t key);
void Touch(int64_t key);

std::optional<ValueData> GetValue(int64_t key, std::u16string_view name);
void SetValue(int64_t key, std::u16string_view name, DWORD type, const uint8_t* data, size_t size);
bool DeleteValue(int64_t key, std::u16string_view name);

// The index-th entry in enumeration order, or nothing past the end.
std::optional<std::u16string> SubKeyAt(int64_t key, DWORD index, std::u16string* className, int64_t* lastWrite);
std::optional<ValueData> ValueAt(int64_t key, DWORD index);
std::vector<ValueData> AllValues(int64_t key);
// Visits each value's name, type and data size, without reading its data; with `withText`, the data of string values
// (REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ) too, for callers that measure it converted.
struct ValueSize {
    std::u16string name;
    DWORD type = 0;
    size_t size = 0;
    std::vector<uint8_t> text;
};
void ForEachValueSize(int64_t key, bool withText, const std::function<void(const ValueSize&)>& visit);
std::vector<SubKeyData> AllSubKeys(int64_t key);
KeyHeader Header(int64_t key);

}  // namespace qvp::registry

namespace qvp::registry {
// What the registry holds, as a number: two reads under equal stamps saw the same registry, whichever process changed
// it in between. Nothing while a change is under way, or where changes cannot be counted. Takes the state lock.
struct ContentStamp {
    uint64_t opening = 0;  // of the state database
    uint64_t count = 0;
    bool operator==(const ContentStamp&) const = default;
};
std::optional<ContentStamp> CurrentStamp();

// The counts serve other tables of the state database too, whose every write calls CountChange() inside its
// transaction (a change of them then also empties the registry's kept reads). KeptRead answers a read of them from
// memory while no process changed anything counted since it was kept, and asks `query` otherwise; `key` names the
// read among all of them, and answers over 16 KiB are asked each time. Both expect the caller to hold state::Lock().
void CountChange();
std::optional<ValueData> KeptRead(const std::string& key, const std::function<std::optional<ValueData>()>& query);

// The child of that name, made when missing; safe when another process makes it at the same time.
int64_t EnsureChild(int64_t parent, std::u16string_view name);
}  // namespace qvp::registry
