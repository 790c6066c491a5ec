// A per-object cache of attribute answers by text key: each record is an answer's type, data block and
// size. The cache owns the blocks (allocated with new[]) and frees them when it goes.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "win/types.h"

namespace Qvpf {

class CDataCache {
public:
    CDataCache() = default;
    virtual ~CDataCache() = default;
    CDataCache(const CDataCache&) = delete;
    CDataCache& operator=(const CDataCache&) = delete;

    // true with the record of the key; the data stays the cache's. Any out pointer may be null.
    virtual bool Lookup(const std::string& key, DWORD* type, PBYTE* data, DWORD* size);
    // Takes the block (allocated with new[]) and sets the key's record, replacing an earlier one. A null
    // block stores nothing and leaves the key as it was.
    virtual void Store(const std::string& key, DWORD type, PBYTE data, DWORD size);

private:
    struct Record {
        DWORD type = 0;
        std::unique_ptr<BYTE[]> data;
        DWORD size = 0;
    };
    std::map<std::string, Record> records_;
};

}  // namespace Qvpf
