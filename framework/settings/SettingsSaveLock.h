// Serialises the saves of one printer's settings between the processes of the platform: a save holds an
// exclusive lock on a lock file of the printer (in the temporary folder, named after a hash of the printer's
// name) from reading the stored values again to writing the last of them, so that two processes that each
// change some settings of the printer write one after the other and neither writes back the other's older
// copy. The lock belongs to the holder's handle: it ends with the object, and when the process ends, killed
// or not, the system lets it go. Within a process the saves of all printers wait for one another (one
// recursive mutex), and a thread that holds a printer's lock may take it again (a caller that saves the
// store and the DEVMODE together holds it around the store's own save).
#pragma once

#include <mutex>
#include <string>

#include "qvplatform/Scoped.h"
#include "win/types.h"

namespace Qvpf {

class CSettingsSaveLock {
public:
    // Blocks until the printer's lock is had. Without a printer name or a lock file the lock is not held and
    // the save goes on alone.
    explicit CSettingsSaveLock(HANDLE printer);
    ~CSettingsSaveLock();
    CSettingsSaveLock(const CSettingsSaveLock&) = delete;
    CSettingsSaveLock& operator=(const CSettingsSaveLock&) = delete;

    bool Held() const { return held_; }
    // The lock file's Windows path for a printer name.
    static std::u16string LockPath(const std::u16string& printerName);

private:
    std::unique_lock<std::recursive_mutex> inProcess_;
    qvp::ScopedHandle file_;
    std::u16string path_;
    bool held_ = false;
};

}  // namespace Qvpf
