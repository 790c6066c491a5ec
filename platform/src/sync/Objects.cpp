// Events, semaphores and mutexes, their names, and the wait functions.
#include <algorithm>
#include <map>
#include <string>

#include "core/Handles.h"
#include "qvplatform/Platform.h"
#include "sync/Waitable.h"
#include "win/sync.h"

namespace qvp::sync {
namespace {

class Event : public Waitable {
public:
    Event(bool manual, bool signaled) : manual_(manual), signaled_(signaled) {}
    bool IsSignaledFor(DWORD) const override { return signaled_; }
    void Acquire(DWORD) override
    {
        if (!manual_) signaled_ = false;
    }
    void Set(bool signaled) { signaled_ = signaled; }

private:
    bool manual_;
    bool signaled_;
};

class Semaphore : public Waitable {
public:
    Semaphore(LONG count, LONG maximum) : count_(count), maximum_(maximum) {}
    bool IsSignaledFor(DWORD) const override { return count_ > 0; }
    void Acquire(DWORD) override { --count_; }
    // Adds n to the count unless that passes the maximum; answers the count before.
    bool Release(LONG n, LONG* previous)
    {
        if (n > maximum_ - count_) return false;
        *previous = count_;
        count_ += n;
        return true;
    }

private:
    LONG count_;
    LONG maximum_;
};

class Mutex : public Waitable {
public:
    explicit Mutex(DWORD owner) : owner_(owner), count_(owner ? 1 : 0) {}
    bool IsSignaledFor(DWORD thread) const override { return owner_ == 0 || owner_ == thread; }
    void Acquire(DWORD thread) override
    {
        owner_ = thread;
        ++count_;
    }
    bool Release(DWORD thread)
    {
        if (owner_ != thread || count_ == 0) return false;
        if (--count_ == 0) owner_ = 0;
        return true;
    }

private:
    DWORD owner_;
    DWORD count_;
};

// Named objects: one namespace of the process; a name lives as long as some handle holds its object.
std::map<std::u16string, std::weak_ptr<KernelObject>>& Names()
{
    static auto* names = new std::map<std::u16string, std::weak_ptr<KernelObject>>;
    return *names;
}

// Creates the object, or opens the one that already carries the name (ERROR_ALREADY_EXISTS); a name
// held by another kind of object fails with ERROR_INVALID_HANDLE, as on Windows.
template <typename T, typename Make>
HANDLE CreateNamed(LPCWSTR name, Make make)
{
    std::lock_guard<std::mutex> lock(DispatchLock());
    if (name && *name) {
        auto& names = Names();
        std::u16string key(name);
        if (auto it = names.find(key); it != names.end()) {
            if (auto existing = it->second.lock()) {
                if (!std::dynamic_pointer_cast<T>(existing)) {
                    SetLastError(ERROR_INVALID_HANDLE);
                    return nullptr;
                }
                HANDLE h = handles::Add(existing);
                SetLastError(ERROR_ALREADY_EXISTS);
                return h;
            }
        }
        std::shared_ptr<KernelObject> object = make();
        names[key] = object;
        SetLastError(ERROR_SUCCESS);
        return handles::Add(std::move(object));
    }
    SetLastError(ERROR_SUCCESS);
    return handles::Add(make());
}

std::u16string Widen(LPCSTR name) { return name ? ToUtf16(name) : std::u16string(); }
LPCWSTR OrNull(const std::u16string& text, LPCSTR original) { return original ? text.c_str() : nullptr; }

template <typename T>
std::shared_ptr<T> Lookup(HANDLE h)
{
    auto object = handles::GetAs<T>(h);
    if (!object) SetLastError(ERROR_INVALID_HANDLE);
    return object;
}

std::chrono::steady_clock::time_point DeadlineAfter(DWORD ms)
{
    return std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
}

}  // namespace
}  // namespace qvp::sync

using namespace qvp::sync;

// CreateEventW: manual- or auto-reset event; names are per process here (Windows: per session).
HANDLE CreateEventW(LPSECURITY_ATTRIBUTES, BOOL bManualReset, BOOL bInitialState, LPCWSTR lpName)
{
    return CreateNamed<Event>(lpName, [&] { return std::make_shared<Event>(bManualReset, bInitialState); });
}

// CreateEventA: CreateEventW with the name taken as UTF-8 (names are the system's own ASCII texts).
HANDLE CreateEventA(LPSECURITY_ATTRIBUTES sa, BOOL bManualReset, BOOL bInitialState, LPCSTR lpName)
{
    std::u16string name = Widen(lpName);
    return CreateEventW(sa, bManualReset, bInitialState, OrNull(name, lpName));
}

// SetEvent: signals; an auto-reset event lets exactly one waiter through.
BOOL SetEvent(HANDLE hEvent)
{
    auto event = Lookup<Event>(hEvent);
    if (!event) return FALSE;
    {
        std::lock_guard<std::mutex> lock(DispatchLock());
        event->Set(true);
    }
    WakeWaiters();
    return TRUE;
}

// ResetEvent: as on Windows.
BOOL ResetEvent(HANDLE hEvent)
{
    auto event = Lookup<Event>(hEvent);
    if (!event) return FALSE;
    std::lock_guard<std::mutex> lock(DispatchLock());
    event->Set(false);
    return TRUE;
}

// CreateSemaphoreW: 0 <= initial <= maximum and maximum > 0, else ERROR_INVALID_PARAMETER.
HANDLE CreateSemaphoreW(LPSECURITY_ATTRIBUTES, LONG lInitialCount, LONG lMaximumCount, LPCWSTR lpName)
{
    if (lMaximumCount <= 0 || lInitialCount < 0 || lInitialCount > lMaximumCount) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return CreateNamed<Semaphore>(lpName,
                                  [&] { return std::make_shared<Semaphore>(lInitialCount, lMaximumCount); });
}

// CreateSemaphoreA: CreateSemaphoreW with the name taken as UTF-8.
HANDLE CreateSemaphoreA(LPSECURITY_ATTRIBUTES sa, LONG lInitialCount, LONG lMaximumCount, LPCSTR lpName)
{
    std::u16string name = Widen(lpName);
    return CreateSemaphoreW(sa, lInitialCount, lMaximumCount, OrNull(name, lpName));
}

// ReleaseSemaphore: a count that would pass the maximum fails with ERROR_TOO_MANY_POSTS and changes nothing.
BOOL ReleaseSemaphore(HANDLE hSemaphore, LONG lReleaseCount, LPLONG lpPreviousCount)
{
    auto semaphore = Lookup<Semaphore>(hSemaphore);
    if (!semaphore) return FALSE;
    if (lReleaseCount <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    LONG previous = 0;
    {
        std::lock_guard<std::mutex> lock(DispatchLock());
        if (!semaphore->Release(lReleaseCount, &previous)) {
            SetLastError(ERROR_TOO_MANY_POSTS);
            return FALSE;
        }
    }
    WakeWaiters();
    if (lpPreviousCount) *lpPreviousCount = previous;
    return TRUE;
}

// CreateMutexW: a re-entrant mutex owned by a thread; opening an existing name answers ERROR_ALREADY_EXISTS
// (and does not take ownership). No mutex is ever reported abandoned here.
HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES, BOOL bInitialOwner, LPCWSTR lpName)
{
    DWORD owner = bInitialOwner ? GetCurrentThreadId() : 0;
    return CreateNamed<Mutex>(lpName, [&] { return std::make_shared<Mutex>(owner); });
}

// CreateMutexA: CreateMutexW with the name taken as UTF-8.
HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES sa, BOOL bInitialOwner, LPCSTR lpName)
{
    std::u16string name = Widen(lpName);
    return CreateMutexW(sa, bInitialOwner, OrNull(name, lpName));
}

// ReleaseMutex: ERROR_NOT_OWNER when the calling thread does not own it.
BOOL ReleaseMutex(HANDLE hMutex)
{
    auto mutex = Lookup<Mutex>(hMutex);
    if (!mutex) return FALSE;
    {
        std::lock_guard<std::mutex> lock(DispatchLock());
        if (!mutex->Release(GetCurrentThreadId())) {
            SetLastError(ERROR_NOT_OWNER);
            return FALSE;
        }
    }
    WakeWaiters();
    return TRUE;
}

// WaitForSingleObject: WAIT_OBJECT_0, WAIT_TIMEOUT, or WAIT_FAILED with ERROR_INVALID_HANDLE.
DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds)
{
    return WaitForMultipleObjects(1, &hHandle, FALSE, dwMilliseconds);
}

// WaitForMultipleObjects: 1 to MAXIMUM_WAIT_OBJECTS handles; a wait-all takes every object at once, and
// names one object twice only with ERROR_INVALID_PARAMETER, as on Windows.
DWORD WaitForMultipleObjects(DWORD nCount, const HANDLE* lpHandles, BOOL bWaitAll, DWORD dwMilliseconds)
{
    if (!lpHandles || nCount == 0 || nCount > MAXIMUM_WAIT_OBJECTS) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    std::vector<std::shared_ptr<qvp::KernelObject>> held;
    std::vector<qvp::KernelObject*> objects;
    for (DWORD i = 0; i < nCount; ++i) {
        auto object = qvp::handles::Get(lpHandles[i]);
        if (!object || !object->IsWaitable()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return WAIT_FAILED;
        }
        if (bWaitAll && std::find(objects.begin(), objects.end(), object.get()) != objects.end()) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return WAIT_FAILED;
        }
        objects.push_back(object.get());
        held.push_back(std::move(object));
    }
    auto deadline = DeadlineAfter(dwMilliseconds == INFINITE ? 0 : dwMilliseconds);
    int index = WaitObjects(objects, bWaitAll, dwMilliseconds == INFINITE ? nullptr : &deadline);
    return index < 0 ? static_cast<DWORD>(WAIT_TIMEOUT) : static_cast<DWORD>(WAIT_OBJECT_0 + index);
}
