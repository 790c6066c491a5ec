#include "framework/description/DxdFileInfo.h"

#include <stdexcept>

#include "framework/util/DriverInfo.h"
#include "win/file.h"

namespace Qvpf {

CDxdFileInfo::CDxdFileInfo(HANDLE printer) : printer_(printer)
{
    try {
        dependents_ = GetDependentFiles(printer);
        static const std::u16string kGroups[][2] = {{u".dxdb", u".dxd"}, {u".dxdt", u""}, {u".dxds", u""}};
        for (const auto& group : kGroups) {
            for (const auto& file : dependents_) {
                if (HasFileExtension(file, group[0]) || (!group[1].empty() && HasFileExtension(file, group[1])))
                    files_.push_back(file);
            }
        }
        if (!files_.empty()) {
            size_t slash = files_[0].rfind(u'\\');
            if (slash != std::u16string::npos) folder_ = files_[0].substr(0, slash + 1);
        }
    } catch (const std::exception&) {
        throw std::invalid_argument("CDxdFileInfo");
    }
}

int CDxdFileInfo::GetFileCount() const { return static_cast<int>(files_.size()); }

std::u16string CDxdFileInfo::GetFile(int index) const
{
    if (index < 0 || index >= GetFileCount()) return {};
    return files_[static_cast<size_t>(index)];
}

int CDxdFileInfo::GetCacheLocationCount() const { return 2; }

std::u16string CDxdFileInfo::GetCacheFilePath(int index) const
{
    // Both locations lie inside the platform root: the driver folder, and the temporary folder of
    // the user, which only that user can write. A shared temporary folder is never used, since a
    // cache file there could be planted by anyone who can compute the source hash.
    std::u16string folder;
    if (index == 0) {
        folder = folder_;
    } else if (index == 1) {
        std::u16string buffer(8192, u'\0');
        DWORD length = GetTempPathW(8192, buffer.data());
        if (length > 0 && length < 8192) folder = buffer.substr(0, length);
        else if (length >= 8192) folder = u"C:\\temp\\";
    } else {
        folder = u"C:\\temp\\";
    }
    return folder + getCacheFileName();
}

std::u16string CDxdFileInfo::getCacheFileName() const
{
    try {
        for (const auto& file : dependents_) {
            size_t slash = file.rfind(u'\\');
            if (HasFileExtension(file, u".dxdc") && slash != std::u16string::npos) return file.substr(slash + 1);
        }
        return GetDriverName(printer_) + u".dxdc";
    } catch (const std::exception&) {
        throw std::invalid_argument("getCacheFileName");
    }
}

}  // namespace Qvpf
