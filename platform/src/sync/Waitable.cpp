/*
 * Blocks the calling thread until one or all of a set of objects can be taken. Waitable objects
 * are tested and acquired under one process-wide mutex, and waiters sleep on one shared condition
 * variable between looks. A state change must therefore be followed by WakeWaiters, or a sleeper
 * without a deadline may never notice it. A set with other kinds of object goes through each
 * object's own WaitUntil.
 */
#include "sync/Waitable.h"

#include <thread>

#include "win/sync.h"

namespace qvp::sync {

namespace {

std::condition_variable& Condition()
{
    static auto* cv = new std::condition_variable;  // outlives threads still waiting at exit
    return *cv;
}

bool Passed(const std::chrono::steady_clock::time_point* deadline)
{
    return deadline && std::chrono::steady_clock::now() >= *deadline;
}

int WaitDispatched(const std::vector<Waitable*>& objects, bool all,
                   const std::chrono::steady_clock::time_point* deadline)
{
    DWORD self = GetCurrentThreadId();
    std::unique_lock<std::mutex> lock(DispatchLock());
    bool timedOut = false;
    for (;;) {
        if (all) {
            bool ready = true;
            for (auto* o : objects) ready = ready && o->IsSignaledFor(self);
            // Nothing is acquired until every object is signalled in the same pass, so a timed-out
            // wait-all has taken nothing here.
            if (ready) {
                for (auto* o : objects) o->Acquire(self);
                return 0;
            }
        } else {
            for (size_t i = 0; i < objects.size(); ++i) {
                if (objects[i]->IsSignaledFor(self)) {
                    objects[i]->Acquire(self);
                    return static_cast<int>(i);
                }
            }
        }
        if (timedOut) return -1;
        if (!deadline) {
            Condition().wait(lock);
        } else if (Condition().wait_until(lock, *deadline) == std::cv_status::timeout) {
            timedOut = true;  // one more look: the state may have changed just as the time ran out
        }
    }
}

}  // namespace

std::mutex& DispatchLock()
{
    static auto* lock = new std::mutex;
    return *lock;
}

// Waiters sleep for different objects on the same condition, so waking just one could pick a
// thread that cannot proceed.
void WakeWaiters() { Condition().notify_all(); }

bool Waitable::WaitUntil(const std::chrono::steady_clock::time_point* deadline)
{
    return WaitDispatched({this}, false, deadline) == 0;
}

int WaitObjects(const std::vector<KernelObject*>& objects, bool all,
                const std::chrono::steady_clock::time_point* deadline)
{
    std::vector<Waitable*> dispatched;
    for (auto* o : objects)
        if (auto* w = dynamic_cast<Waitable*>(o)) dispatched.push_back(w);
    if (dispatched.size() == objects.size()) return WaitDispatched(dispatched, all, deadline);
    if (objects.size() == 1) return objects[0]->WaitUntil(deadline) ? 0 : -1;

    if (all) {
        for (auto* o : objects)
            if (!o->WaitUntil(deadline)) return -1;
        return 0;
    }
    for (;;) {
        // With now as its deadline each WaitUntil is only a poll; the real deadline is checked
        // after a full round, so even an expired one gives every object a look.
        auto now = std::chrono::steady_clock::now();
        for (size_t i = 0; i < objects.size(); ++i)
            if (objects[i]->WaitUntil(&now)) return static_cast<int>(i);
        if (Passed(deadline)) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}  // namespace qvp::sync
