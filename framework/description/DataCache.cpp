/*
 * Answers lookups from a map of blocks it owns, so a pointer from Lookup stays usable only until
 * Store replaces that key's record or the cache is destroyed.
 */
#include "framework/description/DataCache.h"

namespace Qvpf {

bool CDataCache::Lookup(const std::string& key, DWORD* type, PBYTE* data, DWORD* size)
{
    auto found = records_.find(key);
    if (found == records_.end()) return false;
    if (type) *type = found->second.type;
    if (data) *data = found->second.data.get();
    if (size) *size = found->second.size;
    return true;
}

void CDataCache::Store(const std::string& key, DWORD type, PBYTE data, DWORD size)
{
    if (!data) return;
    Record& record = records_[key];
    record.type = type;
    record.data.reset(data);
    record.size = size;
}

}  // namespace Qvpf
