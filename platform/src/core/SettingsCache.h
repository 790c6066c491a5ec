// The platform settings as this process sees them: read from the state database once and kept in memory
// until some process changes them.
//
// Settings are read on hot paths (every CP_ACP conversion, every lead-byte test, every clock read), so a
// read must cost a memory look-up, not a query under the state lock. Every process that writes settings
// counts the change in a small shared counter beside the database ("settings.seq", mapped into each
// process): odd while a change is being committed, even once it is. A read compares that counter with
// the one its copy was loaded at, an atomic load, and reloads only when they differ. A change another
// process commits is therefore seen by the next read after its write returns, without a query per read.
// Writers hold an exclusive lock on the counter file while they change it, so a writer that died
// between the odd and the even step (the counter stays odd) is recognised by the next reader and its
// mark cleared; until then reads go to the database every time.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace qvp::settings {

// One consistent view of every setting.
struct Snapshot {
    // Unique within the process: a view taken after a change has another id, so that values worked out
    // from settings can be kept per id (see Derived below).
    uint64_t id = 0;
    // The shared counter the view was read at; kNotKept for a view that must not be reused.
    static constexpr uint64_t kNotKept = ~uint64_t{0};
    uint64_t seq = kNotKept;
    std::map<std::string, std::string, std::less<>> values;

    // The setting's value, or null when it was never written.
    const std::string* Find(std::string_view name) const
    {
        auto it = values.find(name);
        return it == values.end() ? nullptr : &it->second;
    }
};

// The settings as of this call, valid on the calling thread until its next call. When nothing changed
// it costs a few atomic loads: each thread keeps the view it used last. Otherwise the view is taken
// from the process's copy (a shared lock) or read from the settings table under the state lock.
// Throws when the state database cannot be opened.
const Snapshot& Current();

// Runs `change` (statements on the settings table) in its own transaction and publishes it to every
// process. Takes the state lock; must not be called inside a state::Transaction, whose commit would
// come after the change is announced (throws std::logic_error).
void Write(const std::function<void()>& change);

// Lets go of the copy and the shared counter (the root is changing). Call with the state lock held.
// The counter's mapping stays (a page per root the process used): a thread may be reading it.
void Forget();

// A value worked out from settings (a parsed number, a table), kept per thread and worked out again
// only when the settings changed. Threads do not share it, so reading it takes no lock at all.
template <class T>
class Derived {
public:
    explicit Derived(T (*compute)(const Snapshot&)) : compute_(compute) {}

    T Get(const Snapshot& now)
    {
        if (now.id != id_) {
            value_ = compute_(now);
            id_ = now.id;
        }
        return value_;
    }

private:
    T (*compute_)(const Snapshot&);
    uint64_t id_ = 0;
    T value_{};
};

}  // namespace qvp::settings
