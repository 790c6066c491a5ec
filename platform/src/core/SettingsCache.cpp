#include "core/SettingsCache.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <shared_mutex>
#include <stdexcept>
#include <utility>

#include "core/State.h"
#include "qvplatform/Platform.h"

namespace qvp::settings {

namespace {

using Counter = std::atomic<uint64_t>;
static_assert(Counter::is_always_lock_free, "the shared counter is updated by several processes");

struct Cache {
    std::shared_mutex lock;  // guards the members below; taken after the state lock, never before
    bool opened = false;     // the counter file was tried under the current root
    int fd = -1;
    Counter* seq = nullptr;  // mapped from the counter file; null when it could not be mapped
    std::shared_ptr<const Snapshot> snapshot;
};

Cache& TheCache()
{
    static auto* cache = new Cache;  // used by other libraries' exits, so never destroyed
    return *cache;
}

std::atomic<uint64_t> g_nextId{1};

// What a thread checks its own view against without taking a lock: the root's counter (null when
// none is mapped) and the number of root changes so far.
std::atomic<Counter*> g_seq{nullptr};
std::atomic<uint64_t> g_rootChanges{0};

struct ThreadView {
    std::shared_ptr<const Snapshot> snapshot;
    // The view before, kept one call longer: a caller still reading it may have asked again.
    std::shared_ptr<const Snapshot> previous;
    uint64_t rootChanges = 0;
};
thread_local ThreadView t_view;

// Maps the counter file under the root. Without it (a read-only root) every read goes to the
// database: slower, never stale. Call with the state lock and the cache lock held.
void OpenCounter(Cache& c)
{
    if (c.opened) return;
    c.opened = true;
    std::string path = Root() + "/settings.seq";
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return;
    struct stat st {};
    // Grown, never shrunk: another process may have it mapped already.
    if (fstat(fd, &st) != 0 ||
        (st.st_size < static_cast<off_t>(sizeof(Counter)) && ftruncate(fd, sizeof(Counter)) != 0)) {
        close(fd);
        return;
    }
    void* p = mmap(nullptr, sizeof(Counter), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (p == MAP_FAILED) {
        close(fd);
        return;
    }
    c.fd = fd;
    c.seq = static_cast<Counter*>(p);
    g_seq.store(c.seq, std::memory_order_release);
}

void LockFile(int fd, int how)
{
    while (flock(fd, how) != 0 && errno == EINTR) {
    }
}

// A counter left odd by a writer that died mid-change: when no writer holds the file lock, the change
// either committed or rolled back, so the mark is cleared and the next read loads what is there.
// Call with the state lock held, so that no writer of this process (which shares the lock through
// the same open file) is under way.
void ClearDeadWriter(const Cache& c)
{
    if (flock(c.fd, LOCK_EX | LOCK_NB) != 0) return;  // a writer is at work: it will clear it
    uint64_t now = c.seq->load();
    if (now & 1) c.seq->store(now + 1);
    LockFile(c.fd, LOCK_UN);
}

std::shared_ptr<Snapshot> ReadAll()
{
    auto snap = std::make_shared<Snapshot>();
    state::Stmt st(state::Db().Handle(), "SELECT name, value FROM settings");
    while (st.Step()) snap->values.emplace(st.Text(0), st.Text(1));
    snap->id = g_nextId.fetch_add(1);
    return snap;
}

std::shared_ptr<const Snapshot> Reload()
{
    std::lock_guard<std::recursive_mutex> stateGuard(state::Lock());
    Cache& c = TheCache();
    state::Db();  // opens the database (and the root) before the counter beside it
    {
        std::unique_lock<std::shared_mutex> guard(c.lock);
        OpenCounter(c);
        // Another thread may have reloaded while this one waited for the state lock.
        if (c.snapshot && c.seq && c.seq->load(std::memory_order_acquire) == c.snapshot->seq) return c.snapshot;
    }
    if (!c.seq) return ReadAll();  // never kept

    uint64_t before = c.seq->load(std::memory_order_acquire);
    if (before & 1) {
        ClearDeadWriter(c);
        before = c.seq->load(std::memory_order_acquire);
    }
    auto snap = ReadAll();
    // Kept only when no change began or ended while the table was read; otherwise this call still
    // answers what it read, and the next one reads again.
    if ((before & 1) == 0 && c.seq->load(std::memory_order_acquire) == before) {
        snap->seq = before;
        std::unique_lock<std::shared_mutex> guard(c.lock);
        c.snapshot = snap;
    }
    return snap;
}

std::shared_ptr<const Snapshot> Shared()
{
    Cache& c = TheCache();
    {
        std::shared_lock<std::shared_mutex> guard(c.lock);
        if (c.snapshot && c.seq && c.seq->load(std::memory_order_acquire) == c.snapshot->seq) return c.snapshot;
    }
    return Reload();
}

}  // namespace

const Snapshot& Current()
{
    ThreadView& view = t_view;
    uint64_t rootChanges = g_rootChanges.load(std::memory_order_acquire);
    Counter* seq = g_seq.load(std::memory_order_acquire);
    if (view.snapshot && seq && view.rootChanges == rootChanges &&
        seq->load(std::memory_order_acquire) == view.snapshot->seq)
        return *view.snapshot;
    view.previous = std::exchange(view.snapshot, Shared());
    view.rootChanges = rootChanges;
    return *view.snapshot;
}

void Write(const std::function<void()>& change)
{
    std::lock_guard<std::recursive_mutex> stateGuard(state::Lock());
    if (state::TransactionDepth() > 0)
        throw std::logic_error("platform settings are not written inside a state transaction");
    Cache& c = TheCache();
    state::Db();
    {
        std::unique_lock<std::shared_mutex> guard(c.lock);
        OpenCounter(c);
    }
    if (!c.seq) {
        state::Transaction tx;
        change();
        tx.Commit();
        return;
    }
    // The file lock orders this writer after any other process's; the state lock after this process's.
    LockFile(c.fd, LOCK_EX);
    c.seq->store(c.seq->load() | 1);
    try {
        state::Transaction tx;
        change();
        tx.Commit();
    } catch (...) {
        c.seq->store(c.seq->load() + 1);
        LockFile(c.fd, LOCK_UN);
        throw;
    }
    c.seq->store(c.seq->load() + 1);
    LockFile(c.fd, LOCK_UN);
}

void Forget()
{
    Cache& c = TheCache();
    std::unique_lock<std::shared_mutex> guard(c.lock);
    c.snapshot.reset();
    g_seq.store(nullptr, std::memory_order_release);
    g_rootChanges.fetch_add(1, std::memory_order_acq_rel);
    if (c.fd >= 0) close(c.fd);
    c.seq = nullptr;
    c.fd = -1;
    c.opened = false;
}

}  // namespace qvp::settings
