#include "core/Handles.h"

#include <array>
#include <atomic>
#include <mutex>
#include <unordered_map>

#include "gdi/DeviceContexts.h"
#include "module/ModuleTable.h"
#include "win/error.h"
#include "win/handle.h"

namespace qvp::handles {

namespace {

constexpr std::size_t kKindCount = std::size(kHandleKinds);

std::size_t Index(HandleKind kind) { return static_cast<std::size_t>(kind); }

// Set by the table's destructor at process exit. Trivially destructible, so static destructors that
// run after the table's (and close their handles late) can still read it and find nothing open.
std::atomic<bool> g_tableGone{false};

struct Table {
    std::mutex lock;
    std::unordered_map<uintptr_t, std::shared_ptr<KernelObject>> objects;
    std::array<std::size_t, kKindCount> open{};
    // Handle values are multiples of 4, as on Windows, and are not reused soon after closing.
    uintptr_t next = 0x1000;

    Table() = default;
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;
    ~Table()
    {
        decltype(objects) left;
        {
            std::lock_guard<std::mutex> guard(lock);
            g_tableGone.store(true);
            left.swap(objects);
        }
        // The objects still open are destroyed here, outside the lock; whatever their destructors
        // ask of the table finds it gone.
    }
};

// The table, or null once it is gone. It is made on first use, after the platform state its objects
// reach from their destructors, so it is destroyed before that state at exit.
Table* TheTable()
{
    if (g_tableGone.load()) return nullptr;
    static Table table;
    return &table;
}

}  // namespace

HANDLE Add(std::shared_ptr<KernelObject> object)
{
    Table* t = TheTable();
    if (!t) return nullptr;
    HandleKind kind = object->Kind();
    std::lock_guard<std::mutex> guard(t->lock);
    uintptr_t value = t->next;
    t->next += 4;
    t->objects.emplace(value, std::move(object));
    ++t->open[Index(kind)];
    return reinterpret_cast<HANDLE>(value);
}

std::shared_ptr<KernelObject> Get(HANDLE h)
{
    Table* t = TheTable();
    if (!t) return nullptr;
    std::lock_guard<std::mutex> guard(t->lock);
    auto it = t->objects.find(reinterpret_cast<uintptr_t>(h));
    return it == t->objects.end() ? nullptr : it->second;
}

void GetEach(const HANDLE* handles, std::size_t count, std::shared_ptr<KernelObject>* out)
{
    Table* t = TheTable();
    if (!t) {
        for (std::size_t i = 0; i < count; ++i) out[i].reset();
        return;
    }
    std::lock_guard<std::mutex> guard(t->lock);
    for (std::size_t i = 0; i < count; ++i) {
        auto it = t->objects.find(reinterpret_cast<uintptr_t>(handles[i]));
        if (it == t->objects.end()) out[i].reset();
        else out[i] = it->second;
    }
}

std::size_t FindFirst(const HANDLE* handles, std::size_t count, const std::function<bool(KernelObject&)>& test)
{
    Table* t = TheTable();
    if (!t) return count;
    std::lock_guard<std::mutex> guard(t->lock);
    for (std::size_t i = 0; i < count; ++i) {
        auto it = t->objects.find(reinterpret_cast<uintptr_t>(handles[i]));
        if (it != t->objects.end() && test(*it->second)) return i;
    }
    return count;
}

bool Remove(HANDLE h)
{
    std::shared_ptr<KernelObject> doomed;  // destroyed outside the table lock
    Table* t = TheTable();
    if (!t) return false;
    std::lock_guard<std::mutex> guard(t->lock);
    auto it = t->objects.find(reinterpret_cast<uintptr_t>(h));
    if (it == t->objects.end()) return false;
    doomed = std::move(it->second);
    t->objects.erase(it);
    --t->open[Index(doomed->Kind())];
    return true;
}

HANDLE Duplicate(HANDLE h)
{
    auto object = Get(h);
    return object ? Add(std::move(object)) : nullptr;
}

std::size_t OpenCount(HandleKind kind)
{
    Table* t = TheTable();
    if (!t) return 0;
    std::lock_guard<std::mutex> guard(t->lock);
    return t->open[Index(kind)];
}

}  // namespace qvp::handles

namespace qvp {

std::size_t OpenHandleCount(HandleKind kind)
{
    // Modules and device contexts are not behind HANDLEs: their own tables count them.
    if (kind == HandleKind::Module) return modules::OpenCount();
    if (kind == HandleKind::DeviceContext) return gdi::OpenDeviceContextCount();
    return handles::OpenCount(kind);
}

std::size_t OpenHandleCount()
{
    std::size_t total = 0;
    for (HandleKind kind : kHandleKinds) total += OpenHandleCount(kind);
    return total;
}

}  // namespace qvp

BOOL CloseHandle(HANDLE hObject)
{
    // A window's handle is closed by DestroyWindow alone.
    auto object = qvp::handles::Get(hObject);
    if (!object || object->Kind() == qvp::HandleKind::Window || !qvp::handles::Remove(hObject)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}
