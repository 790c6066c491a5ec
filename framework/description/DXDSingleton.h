// The holder of the loaded model descriptions of a process. The first request for a printer of a
// model loads that model's description, from a current cache file when there is one, else by parsing
// the description files and the driver's pre-configuration and writing a new cache file. Every later
// request for a printer of the same model, from any thread, gets the same read-only description,
// which lives as long as the holder. Printers of different models get descriptions of their own.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/description/DeviceDescription.h"
#include "win/types.h"

namespace Qvpf {

struct DxdBinaryImage;
class CDxdFileInfo;

class CDXDSingleton {
public:
    // How the most recent load got its description.
    enum class LoadSource { kNone, kCache, kParsed };

    // The process-wide holder, made on the first call under the loader lock.
    static CDXDSingleton* GetInstance();

    // A holder of its own (tests, and tools that must not share the process's descriptions).
    CDXDSingleton();
    virtual ~CDXDSingleton();
    CDXDSingleton(const CDXDSingleton&) = delete;
    CDXDSingleton& operator=(const CDXDSingleton&) = delete;

    // The description of the printer's model, loaded on first request. Errors of the parser and of
    // the file list propagate as std::invalid_argument and store nothing. A printer handle that got its
    // description before gets it again without a spooler query, as long as the handle stays open and
    // this process added or deleted no printer or driver since; otherwise the spooler is asked for the
    // printer's driver again. Takes the loader lock.
    virtual CDeviceDescription_PlugIn* GetDescription(HANDLE printer);
    // The hash over the directory entries (name, attributes, write time, size) of the description
    // files and the configuration file.
    virtual uint32_t ComputeSourceHash(const CDxdFileInfo& files, const std::u16string& configPath);
    // Stamps the image with the hash and magic "CDXD" and writes it to the first cache location
    // that takes it; false when none did.
    bool WriteCacheFile(DxdBinaryImage* image, uint32_t sourceHash, const CDxdFileInfo& files);

    // Makes the next request of every printer look its driver up and load its description anew, as
    // under a new platform root, where a driver of a known name may have other files. The descriptions
    // handed out so far stay valid as long as the holder. Takes the loader lock.
    void ForgetLoaded();

    LoadSource GetLastLoadSource() const { return lastSource_; }
    // How many times this holder parsed description text.
    unsigned GetParseCount() const { return parseCount_; }

private:
    // What the description of a handle was found under: the handle's object and the printer set.
    struct HandleStamp {
        uint64_t serial = 0;
        uint64_t printerSet = 0;
        bool operator==(const HandleStamp&) const = default;
    };
    struct KnownHandle {
        HandleStamp stamp;
        CDeviceDescription_PlugIn* description = nullptr;
    };

    CDeviceDescription_PlugIn* LoadDescription(HANDLE printer);
    // Keeps the handle's description; drops the entries of handles that closed once the map has doubled.
    void RememberHandle(HANDLE printer, const HandleStamp& stamp, CDeviceDescription_PlugIn* description);

    HANDLE printer_ = nullptr;
    // Keyed by the printer's driver name: one description per model.
    std::map<std::u16string, std::unique_ptr<CDeviceDescription_PlugIn>> descriptions_;
    // Descriptions no request finds any more, kept for the callers that still hold them.
    std::vector<std::unique_ptr<CDeviceDescription_PlugIn>> retired_;
    // The descriptions handles got, so that a handle's next request needs no spooler query.
    std::map<HANDLE, KnownHandle> handles_;
    size_t pruneAt_ = 64;
    LoadSource lastSource_ = LoadSource::kNone;
    std::atomic<unsigned> parseCount_{0};
};

// "Software\" and the description's "*RegSubKey:" value, or "Software\Undefined\Print Driver Data" when the
// description has none: the per-user registry root of the printer's model below HKEY_CURRENT_USER. False
// when the printer's description cannot be loaded (the loader's error is not passed on): no root is
// guessed then, so nothing is written under another model's key.
bool GetUserRegistryRoot(HANDLE printer, std::u16string* root);

}  // namespace Qvpf
