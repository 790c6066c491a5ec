// The rendering plug-in's eight indexed locks: re-entrant critical sections made when the library is loaded
// and deleted when it is unloaded. Each index guards one piece of process-wide state:
//   0 opening and reading render descriptions, and each description's format level;
//   1 the plug-in's module handle and folder, and the resource-string modules with their use counts;
//   2 the driver-data key path and the temporary-file bookkeeping that reads it;
//   3 the choice of the device-font substitution set;
//   4 nothing;
//   5 the job id counter of the records handed to the security-marking and job-monitor libraries;
//   6 the cached operating-system version answer;
//   7 the cached locale values.
// Entering or leaving an index outside 0 to 7, or a lock that is not made (before load or after unload),
// does nothing.
#pragma once

namespace Qvrend {

inline constexpr int kIndexedLockCount = 8;

void EnterIndexedLock(int index);
void LeaveIndexedLock(int index);

// Holds one indexed lock for a scope.
class IndexedLockHolder {
public:
    explicit IndexedLockHolder(int index) : index_(index) { EnterIndexedLock(index_); }
    ~IndexedLockHolder() { LeaveIndexedLock(index_); }
    IndexedLockHolder(const IndexedLockHolder&) = delete;
    IndexedLockHolder& operator=(const IndexedLockHolder&) = delete;

private:
    int index_;
};

}  // namespace Qvrend
