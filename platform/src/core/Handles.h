// Kernel-object handles: every HANDLE the platform gives out (files, events, threads, printers …)
// names an object in one process-wide table, so CloseHandle and the waits work on any kind. The table
// counts its open handles by kind (qvp::OpenHandleCount).
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>

#include "qvplatform/Platform.h"
#include "win/types.h"

namespace qvp {

// Base of every object behind a HANDLE. Closing the last handle destroys the object.
class KernelObject {
public:
    virtual ~KernelObject() = default;
    // What its handles count as; fixed for the life of the object.
    virtual HandleKind Kind() const = 0;
    // Waitable objects (events, semaphores, threads, mutexes) override these; others cannot be waited on.
    virtual bool IsWaitable() const { return false; }
    // Waits until signalled or the deadline passes (no deadline: for ever); true when signalled.
    // Acquiring objects (auto-reset events, semaphores, mutexes) are acquired by a successful wait.
    virtual bool WaitUntil(const std::chrono::steady_clock::time_point* deadline)
    {
        (void)deadline;
        return false;
    }
};

namespace handles {

// Adds an object and answers its new handle (never INVALID_HANDLE_VALUE). Null only once the table is
// gone at process exit, when nothing can be opened any more.
HANDLE Add(std::shared_ptr<KernelObject> object);
// The object behind a handle, or null when the handle is not open.
std::shared_ptr<KernelObject> Get(HANDLE h);
// The objects behind several handles, looked up under one lock of the table (out[i] for handles[i], null for
// one that is not open): a walk over many handles pays for the lock once.
void GetEach(const HANDLE* handles, std::size_t count, std::shared_ptr<KernelObject>* out);
// The index of the first of several handles whose object the test accepts (count when none), tested in order
// under one lock of the table; handles that are not open are passed over. The test must not use the table.
std::size_t FindFirst(const HANDLE* handles, std::size_t count, const std::function<bool(KernelObject&)>& test);
template <typename T>
std::shared_ptr<T> GetAs(HANDLE h)
{
    return std::dynamic_pointer_cast<T>(Get(h));
}
// Removes the handle; false when it was not open (and after the table is gone at process exit).
bool Remove(HANDLE h);
// A second handle to the same object (DuplicateHandle).
HANDLE Duplicate(HANDLE h);
// Handles of the kind in the table now.
std::size_t OpenCount(HandleKind kind);

}  // namespace handles
}  // namespace qvp
