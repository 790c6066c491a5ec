// Critical sections, events, semaphores, mutexes, waits, threads, interlocked operations and clocks.
#pragma once

#include "win/types.h"
#include "win/error.h"

// Security attributes are accepted where Windows takes them; this platform has one user and no ACLs,
// so only bInheritHandle is meaningful (and there is no process creation to inherit into).
#define INFINITE 0xFFFFFFFF
#define WAIT_OBJECT_0 0x00000000L
#define WAIT_ABANDONED 0x00000080L
#define WAIT_ABANDONED_0 0x00000080L
#define WAIT_FAILED ((DWORD)0xFFFFFFFF)
#define MAXIMUM_WAIT_OBJECTS 64
#define STILL_ACTIVE 259L

#ifndef ERROR_TOO_MANY_POSTS
#define ERROR_TOO_MANY_POSTS 298L
#endif

#define CREATE_SUSPENDED 0x00000004
#define STACK_SIZE_PARAM_IS_A_RESERVATION 0x00010000

#define SEMAPHORE_ALL_ACCESS 0x1F0003
#define EVENT_ALL_ACCESS 0x1F0003
#define MUTEX_ALL_ACCESS 0x1F0001

// Critical sections -----------------------------------------------------------------------------

// Same size and field names as on 64-bit Windows (40 bytes). DebugInfo carries the re-entrant lock
// that InitializeCriticalSection allocates; OwningThread and RecursionCount are kept up to date for
// code that looks at them while debugging.
typedef struct _RTL_CRITICAL_SECTION {
    PVOID DebugInfo;
    LONG LockCount;
    LONG RecursionCount;
    HANDLE OwningThread;
    HANDLE LockSemaphore;
    ULONG_PTR SpinCount;
} CRITICAL_SECTION, *PCRITICAL_SECTION, *LPCRITICAL_SECTION, RTL_CRITICAL_SECTION;
static_assert(sizeof(CRITICAL_SECTION) == 40);

// As on Windows: a re-entrant lock; the spin count is kept but not used (the lock blocks at once).
QVPLATFORM_API void InitializeCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
QVPLATFORM_API BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION lpCriticalSection, DWORD dwSpinCount);
QVPLATFORM_API void EnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
QVPLATFORM_API BOOL TryEnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
QVPLATFORM_API void LeaveCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
QVPLATFORM_API void DeleteCriticalSection(LPCRITICAL_SECTION lpCriticalSection);

// Events, semaphores, mutexes and waits -------------------------------------------------------------

// Named objects live in one namespace per process ("Local\\" and "Global\\" prefixes are part of the
// name); Windows shares them between the processes of a session.
QVPLATFORM_API HANDLE CreateEventW(LPSECURITY_ATTRIBUTES lpEventAttributes, BOOL bManualReset, BOOL bInitialState,
                                   LPCWSTR lpName);
QVPLATFORM_API HANDLE CreateEventA(LPSECURITY_ATTRIBUTES lpEventAttributes, BOOL bManualReset, BOOL bInitialState,
                                   LPCSTR lpName);
QVPLATFORM_API BOOL SetEvent(HANDLE hEvent);
QVPLATFORM_API BOOL ResetEvent(HANDLE hEvent);
QVPLATFORM_API HANDLE CreateSemaphoreW(LPSECURITY_ATTRIBUTES lpSemaphoreAttributes, LONG lInitialCount,
                                       LONG lMaximumCount, LPCWSTR lpName);
QVPLATFORM_API HANDLE CreateSemaphoreA(LPSECURITY_ATTRIBUTES lpSemaphoreAttributes, LONG lInitialCount,
                                       LONG lMaximumCount, LPCSTR lpName);
QVPLATFORM_API BOOL ReleaseSemaphore(HANDLE hSemaphore, LONG lReleaseCount, LPLONG lpPreviousCount);
QVPLATFORM_API HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES lpMutexAttributes, BOOL bInitialOwner, LPCWSTR lpName);
QVPLATFORM_API HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES lpMutexAttributes, BOOL bInitialOwner, LPCSTR lpName);
QVPLATFORM_API BOOL ReleaseMutex(HANDLE hMutex);
QVPLATFORM_API DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds);
QVPLATFORM_API DWORD WaitForMultipleObjects(DWORD nCount, const HANDLE* lpHandles, BOOL bWaitAll,
                                            DWORD dwMilliseconds);

// Threads and processes -----------------------------------------------------------------------------

typedef DWORD(WINAPI* PTHREAD_START_ROUTINE)(LPVOID lpThreadParameter);
typedef PTHREAD_START_ROUTINE LPTHREAD_START_ROUTINE;

QVPLATFORM_API HANDLE CreateThread(LPSECURITY_ATTRIBUTES lpThreadAttributes, SIZE_T dwStackSize,
                                   LPTHREAD_START_ROUTINE lpStartAddress, LPVOID lpParameter,
                                   DWORD dwCreationFlags, LPDWORD lpThreadId);
QVPLATFORM_API DWORD ResumeThread(HANDLE hThread);
// ExitThread: ends the calling thread with the exit code, as if its routine had returned it; the frames between
// the routine and the call are left without running their destructors, as on Windows. A thread that
// CreateThread did not make ends through the host's thread exit.
[[noreturn]] QVPLATFORM_API void ExitThread(DWORD dwExitCode);
QVPLATFORM_API BOOL GetExitCodeThread(HANDLE hThread, LPDWORD lpExitCode);
QVPLATFORM_API DWORD GetThreadId(HANDLE Thread);
QVPLATFORM_API DWORD GetCurrentThreadId();
QVPLATFORM_API DWORD GetCurrentProcessId();
// Pseudo-handles of the calling thread and process, as on Windows: (HANDLE)-2 and (HANDLE)-1.
QVPLATFORM_API HANDLE GetCurrentThread();
QVPLATFORM_API HANDLE GetCurrentProcess();
QVPLATFORM_API void Sleep(DWORD dwMilliseconds);
QVPLATFORM_API BOOL SwitchToThread();

// Interlocked operations: full barriers on LONG, as the Windows intrinsics are.
inline LONG InterlockedIncrement(LONG volatile* addend) { return __atomic_add_fetch(addend, 1, __ATOMIC_SEQ_CST); }
inline LONG InterlockedDecrement(LONG volatile* addend) { return __atomic_sub_fetch(addend, 1, __ATOMIC_SEQ_CST); }
inline LONG InterlockedExchange(LONG volatile* target, LONG value)
{
    return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);
}
inline LONG InterlockedExchangeAdd(LONG volatile* addend, LONG value)
{
    return __atomic_fetch_add(addend, value, __ATOMIC_SEQ_CST);
}
// Answers the initial value of *destination; stores exchange only when it equalled comparand.
inline LONG InterlockedCompareExchange(LONG volatile* destination, LONG exchange, LONG comparand)
{
    __atomic_compare_exchange_n(destination, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return comparand;
}
inline PVOID InterlockedExchangePointer(PVOID volatile* target, PVOID value)
{
    return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);
}
inline PVOID InterlockedCompareExchangePointer(PVOID volatile* destination, PVOID exchange, PVOID comparand)
{
    __atomic_compare_exchange_n(destination, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return comparand;
}

// Clocks and time conversions ---------------------------------------------------------------------------

// The wall clock follows the platform setting "clock.fixed" (an ISO-8601 UTC time such as
// "2026-03-01T08:30:00Z", optionally with milliseconds) when it is set, else the host's clock.
// Local time is UTC plus the setting "clock.tzoffset" (minutes east of UTC), else the host's current
// offset. The tick counts stand still while "clock.fixed" is set (elapsed times read 0); the performance
// counter always runs.
QVPLATFORM_API void GetSystemTime(LPSYSTEMTIME lpSystemTime);
QVPLATFORM_API void GetLocalTime(LPSYSTEMTIME lpSystemTime);
QVPLATFORM_API void GetSystemTimeAsFileTime(LPFILETIME lpSystemTimeAsFileTime);
QVPLATFORM_API DWORD GetTickCount();
QVPLATFORM_API ULONGLONG GetTickCount64();
QVPLATFORM_API BOOL QueryPerformanceCounter(LARGE_INTEGER* lpPerformanceCount);
QVPLATFORM_API BOOL QueryPerformanceFrequency(LARGE_INTEGER* lpFrequency);
QVPLATFORM_API BOOL SystemTimeToFileTime(const SYSTEMTIME* lpSystemTime, LPFILETIME lpFileTime);
QVPLATFORM_API BOOL FileTimeToSystemTime(const FILETIME* lpFileTime, LPSYSTEMTIME lpSystemTime);
QVPLATFORM_API BOOL FileTimeToLocalFileTime(const FILETIME* lpFileTime, LPFILETIME lpLocalFileTime);
QVPLATFORM_API BOOL LocalFileTimeToFileTime(const FILETIME* lpLocalFileTime, LPFILETIME lpFileTime);
QVPLATFORM_API LONG CompareFileTime(const FILETIME* lpFileTime1, const FILETIME* lpFileTime2);

// A time zone: local time = UTC - (Bias + StandardBias), or - (Bias + DaylightBias) in daylight saving time.
typedef struct _TIME_ZONE_INFORMATION {
    LONG Bias;
    WCHAR StandardName[32];
    SYSTEMTIME StandardDate;
    LONG StandardBias;
    WCHAR DaylightName[32];
    SYSTEMTIME DaylightDate;  // wMonth 0: the zone has no daylight saving time
    LONG DaylightBias;
} TIME_ZONE_INFORMATION, *PTIME_ZONE_INFORMATION, *LPTIME_ZONE_INFORMATION;
static_assert(sizeof(TIME_ZONE_INFORMATION) == 172);
// Windows: a UTC time as local time of the zone given, or of the current zone (the clock's local offset) for
// null. Differs: a zone given with daylight-saving rules (DaylightDate.wMonth not 0) fails with
// ERROR_NOT_SUPPORTED. An invalid time fails with ERROR_INVALID_PARAMETER.
#define TIME_ZONE_ID_UNKNOWN 0
#define TIME_ZONE_ID_STANDARD 1
#define TIME_ZONE_ID_DAYLIGHT 2
#define TIME_ZONE_ID_INVALID 0xFFFFFFFFu
// Windows: the current time zone. Here Bias is minus the clock's local offset ("clock.tzoffset", else the host's, as
// GetLocalTime uses it); the zone has no daylight-saving dates, so the answer is TIME_ZONE_ID_UNKNOWN. Differs: the
// names are empty. TIME_ZONE_ID_INVALID with ERROR_INVALID_PARAMETER for a null record.
QVPLATFORM_API DWORD GetTimeZoneInformation(LPTIME_ZONE_INFORMATION lpTimeZoneInformation);
QVPLATFORM_API BOOL SystemTimeToTzSpecificLocalTime(const TIME_ZONE_INFORMATION* lpTimeZoneInformation,
                                                    const SYSTEMTIME* lpUniversalTime, LPSYSTEMTIME lpLocalTime);
