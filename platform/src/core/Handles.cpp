#include "core/Handles.h"

#include <mutex>
#include <unordered_map>

#include "win/error.h"
#include "win/handle.h"

namespace qvp::handles {

namespace {
struct Table {
    std::mutex lock;
    std::unordered_map<uintptr_t, std::shared_ptr<KernelObject>> objects;
    // Handle values are multiples of 4, as on Windows, and are not reused soon after closing.
    uintptr_t next = 0x1000;
};

Table& TheTable()
{
    static Table* table = new Table;  // outlives static destructors that may still close handles
    return *table;
}
}  // namespace

HANDLE Add(std::shared_ptr<KernelObject> object)
{
    auto& t = TheTable();
    std::lock_guard<std::mutex> guard(t.lock);
    uintptr_t value = t.next;
    t.next += 4;
    t.objects.emplace(value, std::move(object));
    return reinterpret_cast<HANDLE>(value);
}

std::shared_ptr<KernelObject> Get(HANDLE h)
{
    auto& t = TheTable();
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.objects.find(reinterpret_cast<uintptr_t>(h));
    return it == t.objects.end() ? nullptr : it->second;
}

bool Remove(HANDLE h)
{
    std::shared_ptr<KernelObject> doomed;  // destroyed outside the table lock
    auto& t = TheTable();
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.objects.find(reinterpret_cast<uintptr_t>(h));
    if (it == t.objects.end()) return false;
    doomed = std::move(it->second);
    t.objects.erase(it);
    return true;
}

HANDLE Duplicate(HANDLE h)
{
    auto object = Get(h);
    return object ? Add(std::move(object)) : nullptr;
}

}  // namespace qvp::handles

BOOL CloseHandle(HANDLE hObject)
{
    if (!qvp::handles::Remove(hObject)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}
