// Waitable kernel objects (events, semaphores, mutexes, threads). They share one dispatcher lock and
// condition, so that a wait on several objects sees every change and takes what it acquires atomically.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "core/Handles.h"

namespace qvp::sync {

std::mutex& DispatchLock();
// Wakes every waiter; call after changing an object's state (with or without the lock held).
void WakeWaiters();

class Waitable : public KernelObject {
public:
    HandleKind Kind() const override { return HandleKind::Kernel; }
    bool IsWaitable() const override { return true; }
    bool WaitUntil(const std::chrono::steady_clock::time_point* deadline) override;

    // Both are called with DispatchLock() held. A successful wait calls Acquire, which takes what the
    // object hands out (the signal of an auto-reset event, a semaphore count, a mutex's ownership).
    virtual bool IsSignaledFor(DWORD threadId) const = 0;
    virtual void Acquire(DWORD threadId) { (void)threadId; }
};

// Waits for one (any) or all of the objects, which the caller keeps alive; answers the index of the object
// that satisfied a wait-any (0 for wait-all), -1 on time-out. Objects of other areas that only override
// KernelObject::WaitUntil are polled, and a wait-all over them takes them one after the other.
int WaitObjects(const std::vector<KernelObject*>& objects, bool all,
                const std::chrono::steady_clock::time_point* deadline);

}  // namespace qvp::sync
