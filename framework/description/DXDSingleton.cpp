#include "framework/description/DXDSingleton.h"

#include <algorithm>
#include <exception>

#include "framework/description/DxdBinaryImage.h"
#include "framework/description/DxdFileInfo.h"
#include "framework/description/DxdTree.h"
#include "framework/description/MyHash.h"
#include "framework/settings/CriticalSection2.h"
#include "framework/settings/PreConfigInfo.h"
#include "framework/util/DriverInfo.h"
#include "framework/util/QvFile.h"
#include "framework/util/TextConversion.h"
#include "qvplatform/RootChange.h"
#include "qvplatform/Scoped.h"
#include "qvplatform/Spooler.h"
#include "win/debug.h"
#include "win/file.h"
#include "win/handle.h"

namespace Qvpf {

namespace {

// The loader lock and the process-wide holder, made with the module and gone with it; the lock
// outlives the holder because it is made first. The descriptions are keyed by driver name, which
// another platform root may give to a driver of other files, so a new root starts the holder afresh.
struct Process {
    CCriticalSection2 lock;
    std::unique_ptr<CDXDSingleton> instance;
    qvp::RootChangeHandler forgetRoot{[this] {
        CCriticalSection2::CLock held(lock);
        if (instance) instance->ForgetLoaded();
    }};
};

Process& TheProcess()
{
    static Process process;
    return process;
}

}  // namespace

CDXDSingleton* CDXDSingleton::GetInstance()
{
    Process& process = TheProcess();
    CCriticalSection2::CLock lock(process.lock);
    if (!process.instance) process.instance = std::make_unique<CDXDSingleton>();
    return process.instance.get();
}

CDXDSingleton::CDXDSingleton() = default;

CDXDSingleton::~CDXDSingleton()
{
    CCriticalSection2::CLock lock(TheProcess().lock);
    handles_.clear();
    descriptions_.clear();
    retired_.clear();
}

void CDXDSingleton::ForgetLoaded()
{
    CCriticalSection2::CLock lock(TheProcess().lock);
    handles_.clear();
    for (auto& [driver, description] : descriptions_) retired_.push_back(std::move(description));
    descriptions_.clear();
}

CDeviceDescription_PlugIn* CDXDSingleton::GetDescription(HANDLE printer)
{
    CCriticalSection2::CLock lock(TheProcess().lock);
    printer_ = printer;
    // The descriptions are keyed by the printer's driver, which only the spooler knows. While a handle
    // names the same object and no printer or driver came or went, its printer's driver is the one it
    // had, so the handle's description is too. A closed handle's value names another object (or none)
    // when it comes back, and so never finds the old entry. The stamp is read before the spooler is, so a
    // change made meanwhile shows at the next request.
    const HandleStamp stamp{qvp::PrinterHandleSerial(printer), qvp::PrinterSetVersion()};
    if (stamp.serial != 0) {
        auto known = handles_.find(printer);
        if (known != handles_.end() && known->second.stamp == stamp) return known->second.description;
    }
    CDeviceDescription_PlugIn* description = nullptr;
    auto found = descriptions_.find(GetDriverName(printer));
    description = found != descriptions_.end() ? found->second.get() : LoadDescription(printer);
    if (stamp.serial != 0) RememberHandle(printer, stamp, description);
    return description;
}

void CDXDSingleton::RememberHandle(HANDLE printer, const HandleStamp& stamp, CDeviceDescription_PlugIn* description)
{
    handles_[printer] = KnownHandle{stamp, description};
    if (handles_.size() < pruneAt_) return;
    const uint64_t printerSet = qvp::PrinterSetVersion();
    std::erase_if(handles_, [printerSet](const auto& entry) {
        const HandleStamp& kept = entry.second.stamp;
        return kept.printerSet != printerSet || kept.serial != qvp::PrinterHandleSerial(entry.first);
    });
    pruneAt_ = std::max<size_t>(64, 2 * handles_.size());
}

uint32_t CDXDSingleton::ComputeSourceHash(const CDxdFileInfo& files, const std::u16string& configPath)
{
    std::vector<std::u16string> list;
    for (int i = 0; i < files.GetFileCount(); ++i) list.push_back(files.GetFile(i));
    list.push_back(configPath);
    CMyHash outer;
    for (const auto& path : list) {
        CMyHash file;
        WIN32_FIND_DATAW found{};
        if (!path.empty() && FileExists(path, &found)) {
            size_t slash = path.rfind(u'\\');
            if (slash != std::u16string::npos) file.AddWideString(path.substr(slash + 1));
            file.AddDword(found.dwFileAttributes);
            file.AddDword(found.ftLastWriteTime.dwLowDateTime);
            file.AddDword(found.nFileSizeLow);
        }
        outer.AddDword(file.GetValue());
    }
    return outer.GetValue();
}

bool CDXDSingleton::WriteCacheFile(DxdBinaryImage* image, uint32_t sourceHash, const CDxdFileInfo& files)
{
    // A wide image has no file form.
    if (!image || image->wide || image->bytes.size() < DxdBinaryImage::kHeaderSize) return false;
    image->SetField32(DxdBinaryImage::kHashAt, sourceHash);
    image->bytes[4] = 'C';
    image->bytes[5] = 'D';
    image->bytes[6] = 'X';
    image->bytes[7] = 'D';
    const uint32_t rows = image->GetRowCount();
    const uint32_t strings = image->GetStringCount();
    const uint32_t regions[4][2] = {
        {0, DxdBinaryImage::kHeaderSize},
        {image->Field32(DxdBinaryImage::kRowTableAt), DxdBinaryImage::kRowSize * rows},
        {image->Field32(DxdBinaryImage::kOffsetTableAt), 4 * strings},
        {image->Field32(DxdBinaryImage::kPoolAt), image->Field32(DxdBinaryImage::kPoolSizeAt)},
    };
    for (int location = 0; location < files.GetCacheLocationCount(); ++location) {
        const std::u16string path = files.GetCacheFilePath(location);
        WIN32_FIND_DATAW before{};
        const bool existed = FileExists(path, &before);
        qvp::ScopedHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                           FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!qvp::IsOpen(file)) continue;
        uint64_t total = 0;
        for (const auto& [offset, size] : regions) {
            DWORD written = 0;
            if (static_cast<uint64_t>(offset) + size > image->bytes.size()) break;
            if (!WriteFile(file.get(), image->bytes.data() + offset, size, &written, nullptr)) break;
            total += written;
        }
        if (existed) SetFileTime(file.get(), nullptr, nullptr, &before.ftLastWriteTime);
        if (total == image->GetTotalSize()) return true;
    }
    return false;
}

CDeviceDescription_PlugIn* CDXDSingleton::LoadDescription(HANDLE printer)
{
    CDxdFileInfo files(printer);
    const std::u16string configPath = FindDependentFile(printer, u".cfg");
    const uint32_t hash = ComputeSourceHash(files, configPath);

    DxdBinaryImage* image = nullptr;
    for (int location = 0; location < files.GetCacheLocationCount() && !image; ++location) {
        DxdBinaryImage* cached = LoadBinaryImage(files.GetCacheFilePath(location));
        // The empty image stands for a file that failed its checks: it is never taken, even when
        // the sources happen to hash to its marker.
        if (cached->GetSourceHash() == hash && cached->GetRowCount() > 0) {
            image = cached;
            lastSource_ = LoadSource::kCache;
        } else {
            ReleaseBinaryImage(cached);
        }
    }
    if (!image) {
        ++parseCount_;
        CDxdTree tree(files.GetFile(0));
        for (int i = 1; i < files.GetFileCount(); ++i) tree.AddFile(files.GetFile(i));
        CPreConfigInfo preConfig(printer, configPath);
        std::u16string temporary;
        if (preConfig.WriteConstraints(&temporary)) {
            try {
                tree.AddFile(temporary);
            } catch (...) {
                DeleteFileW(temporary.c_str());
                throw;
            }
            DeleteFileW(temporary.c_str());
        }
        // A description past what the file form holds is still used, from an image kept in memory
        // only; it is parsed again by every process that loads it, as no cache file can hold it.
        image = BuildBinaryImage(tree.GetRoot(), ImageUse::kFileOrMemory);
        if (image->wide) {
            OutputDebugStringW((u"description " + files.GetFile(0) +
                                u" has more distinct texts than a cache file holds; it is used uncached\n")
                                   .c_str());
        } else {
            WriteCacheFile(image, hash, files);
        }
        lastSource_ = LoadSource::kParsed;
    }
    auto description = std::make_unique<CDeviceDescription_PlugIn_bin>(image);
    description->SetSourcePath(files.GetFile(0));
    description->SetHash(hash);
    CDeviceDescription_PlugIn* result = description.get();
    descriptions_[GetDriverName(printer)] = std::move(description);
    return result;
}

bool GetUserRegistryRoot(HANDLE printer, std::u16string* root)
{
    if (!root) return false;
    CDeviceDescription_PlugIn* description = nullptr;
    try {
        description = CDXDSingleton::GetInstance()->GetDescription(printer);
    } catch (const std::exception&) {
        return false;
    }
    if (!description) return false;
    const char* value = nullptr;
    DWORD size = 0;
    const bool named = SUCCEEDED(description->GetAttribute(nullptr, &value, &size, "*RegSubKey:", 0)) && value;
    *root = named ? u"Software\\" + Utf8ToWide(value) : std::u16string(u"Software\\Undefined\\Print Driver Data");
    return true;
}

}  // namespace Qvpf
