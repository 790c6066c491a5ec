// Critical sections over a re-entrant host mutex.
#include <mutex>

#include "win/sync.h"

namespace {

std::recursive_mutex* Impl(LPCRITICAL_SECTION cs) { return static_cast<std::recursive_mutex*>(cs->DebugInfo); }

HANDLE Owner(LPCRITICAL_SECTION cs) { return __atomic_load_n(&cs->OwningThread, __ATOMIC_ACQUIRE); }

HANDLE Self() { return reinterpret_cast<HANDLE>(static_cast<uintptr_t>(GetCurrentThreadId())); }

void Entered(LPCRITICAL_SECTION cs)
{
    __atomic_store_n(&cs->OwningThread, Self(), __ATOMIC_RELEASE);
    ++cs->RecursionCount;
}

}  // namespace

// InitializeCriticalSection: as on Windows.
void InitializeCriticalSection(LPCRITICAL_SECTION lpCriticalSection)
{
    InitializeCriticalSectionAndSpinCount(lpCriticalSection, 0);
}

// InitializeCriticalSectionAndSpinCount: the spin count is stored and not used (waiters block at once).
BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION lpCriticalSection, DWORD dwSpinCount)
{
    *lpCriticalSection = CRITICAL_SECTION{};
    lpCriticalSection->LockCount = -1;
    lpCriticalSection->SpinCount = dwSpinCount;
    lpCriticalSection->DebugInfo = new std::recursive_mutex;
    return TRUE;
}

// EnterCriticalSection: blocks until owned; the owner may enter again and must leave as often.
void EnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection)
{
    Impl(lpCriticalSection)->lock();
    Entered(lpCriticalSection);
}

// TryEnterCriticalSection: TRUE when the section was free or is already the caller's.
BOOL TryEnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection)
{
    if (!Impl(lpCriticalSection)->try_lock()) return FALSE;
    Entered(lpCriticalSection);
    return TRUE;
}

// LeaveCriticalSection: a leave by a thread that does not own the section is ignored (on Windows it
// corrupts the section).
void LeaveCriticalSection(LPCRITICAL_SECTION lpCriticalSection)
{
    if (Owner(lpCriticalSection) != Self() || lpCriticalSection->RecursionCount <= 0) return;
    if (--lpCriticalSection->RecursionCount == 0)
        __atomic_store_n(&lpCriticalSection->OwningThread, nullptr, __ATOMIC_RELEASE);
    Impl(lpCriticalSection)->unlock();
}

// DeleteCriticalSection: frees the lock; the section must be initialized again before the next use.
void DeleteCriticalSection(LPCRITICAL_SECTION lpCriticalSection)
{
    delete Impl(lpCriticalSection);
    lpCriticalSection->DebugInfo = nullptr;
}
