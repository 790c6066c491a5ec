// Serialises the saves of one printer's settings between the processes of the platform, whoever runs them: a
// save holds an exclusive lock on a lock file of the printer from reading the stored values again to writing
// the last of them, so that two processes that each change some settings of the printer write one after the
// other and neither writes back the other's older copy. The printer's settings are shared by every user, so
// the lock file lies in a folder of the machine, not of a user: the spooler's folder
// "<system>\spool\PRINTERS\", named after a hash of the printer's name. A lock that is not had within a
// bounded wait is not had at all, and the save must not go on: it fails and changes nothing.
//
// The lock belongs to the holder's handle: it ends with the object, and when the process ends, killed or
// not, the system lets it go. Within a process the saves of all printers wait for one another (one recursive
// mutex, within the same wait), and a thread that holds a printer's lock may take it again (a caller that
// saves the store and the DEVMODE together holds it around the store's own save).
#pragma once

#include <mutex>
#include <string>

#include "qvplatform/Scoped.h"
#include "win/types.h"

namespace Qvpf {

class CSettingsSaveLock {
public:
    // How long a save waits for another save of the printer before it gives up.
    static constexpr DWORD kWaitMilliseconds = 10000;

    // Waits at most `waitMilliseconds` for the printer's lock. Without a printer there is nothing to lock.
    explicit CSettingsSaveLock(HANDLE printer, DWORD waitMilliseconds = kWaitMilliseconds);
    ~CSettingsSaveLock();
    CSettingsSaveLock(const CSettingsSaveLock&) = delete;
    CSettingsSaveLock& operator=(const CSettingsSaveLock&) = delete;

    // True when a printer was given and its lock was not had (held by another save past the wait, or the
    // printer's name or lock file not to be had): the save must not go on.
    bool Failed() const { return failed_; }
    // The lock file's Windows path for a printer name; empty when the folder has no path.
    static std::u16string LockPath(const std::u16string& printerName);

private:
    std::unique_lock<std::recursive_timed_mutex> inProcess_;
    qvp::ScopedHandle file_;
    std::u16string path_;
    bool held_ = false;
    bool failed_ = false;
};

}  // namespace Qvpf
