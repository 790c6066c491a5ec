#include "render/support/IndexedLocks.h"

#include "windows.h"

namespace Qvrend {
namespace {

// Spins this often on a busy lock before it waits: the locks are held for short reads.
constexpr DWORD kLockSpinCount = 4000;

// Made with the library's static objects and deleted with them, so that the locks live exactly as long as
// the library is loaded. A lock's mark is cleared before it is deleted: a static object of another file that
// still asks for it while the library goes away finds it unmade and passes.
struct LockTable {
    CRITICAL_SECTION sections[kIndexedLockCount];
    bool made[kIndexedLockCount] = {};

    LockTable()
    {
        for (int i = 0; i < kIndexedLockCount; ++i)
            made[i] = InitializeCriticalSectionAndSpinCount(&sections[i], kLockSpinCount) != FALSE;
    }
    ~LockTable()
    {
        for (int i = 0; i < kIndexedLockCount; ++i) {
            if (!made[i]) continue;
            made[i] = false;
            DeleteCriticalSection(&sections[i]);
        }
    }
};

LockTable g_locks;

bool IsMade(int index) { return index >= 0 && index < kIndexedLockCount && g_locks.made[index]; }

}  // namespace

void EnterIndexedLock(int index)
{
    if (IsMade(index)) EnterCriticalSection(&g_locks.sections[index]);
}

void LeaveIndexedLock(int index)
{
    if (IsMade(index)) LeaveCriticalSection(&g_locks.sections[index]);
}

}  // namespace Qvrend
