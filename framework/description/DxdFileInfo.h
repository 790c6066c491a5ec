// Which files make up a printer's model description, in which order, and where its cache file lives.
#pragma once

#include <string>
#include <vector>

#include "win/types.h"

namespace Qvpf {

class CDxdFileInfo {
public:
    // Lists the printer's dependent files: first the ".dxdb" and ".dxd" files, then the ".dxdt"
    // files, then the ".dxds" files, each group in list order. A printer whose driver information
    // cannot be read has no description files. Failures are thrown as std::invalid_argument.
    explicit CDxdFileInfo(HANDLE printer);
    virtual ~CDxdFileInfo() = default;

    virtual int GetFileCount() const;
    // The path, or empty for an index outside the list.
    virtual std::u16string GetFile(int index) const;
    virtual int GetCacheLocationCount() const;
    // Location 0: the description folder; location 1: the user's temporary folder.
    virtual std::u16string GetCacheFilePath(int index) const;

    const std::u16string& GetFolder() const { return folder_; }

private:
    std::u16string getCacheFileName() const;

    std::vector<std::u16string> files_;
    std::u16string folder_;
    HANDLE printer_;
    std::vector<std::u16string> dependents_;
};

}  // namespace Qvpf
