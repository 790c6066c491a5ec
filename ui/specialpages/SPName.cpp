#include "ui/specialpages/SPName.h"

#include <functional>
#include <mutex>
#include <unordered_map>

namespace Qvui {

namespace {

// The shared table: made on first use and never freed, so that names held by objects ending late in the
// process's exit stay valid.
struct SharedNames {
    std::mutex lock;
    std::unordered_map<std::string_view, const SPName::Entry*> entries;  // keys are the entries' own texts
};

SharedNames& Shared()
{
    static SharedNames* names = new SharedNames;
    return *names;
}

std::atomic<uint64_t> g_generation{0};

}  // namespace

SPName::Entry::Entry(std::string_view name) : text(name), hash(std::hash<std::string_view>()(name))
{
    for (auto& code : codes) code.store(0, std::memory_order_relaxed);
}

SPName::Entry::Entry(const Entry& other) : text(other.text), hash(other.hash)
{
    for (auto& code : codes) code.store(0, std::memory_order_relaxed);
}

namespace {

// The shared entry of the name; null when the table is full (the empty name is always taken).
const SPName::Entry* SharedEntry(std::string_view name)
{
    SharedNames& shared = Shared();
    std::lock_guard<std::mutex> hold(shared.lock);
    auto found = shared.entries.find(name);
    if (found != shared.entries.end()) return found->second;
    if (shared.entries.size() >= SPName::kMaxSharedNames && !name.empty()) return nullptr;
    const auto* entry = new SPName::Entry(name);
    shared.entries.emplace(std::string_view(entry->text), entry);
    return entry;
}

}  // namespace

const SPName::Entry* SPName::Empty()
{
    static const Entry* const empty = SharedEntry({});
    return empty;
}

SPName::SPName() : entry_(Empty()) {}

SPName::SPName(std::string_view name)
    : entry_(name.empty()                      ? Empty()
             : name.size() <= kMaxSharedLength ? SharedEntry(name)
                                               : nullptr)
{
    if (!entry_) {
        entry_ = new Entry(name);
        owned_ = true;
    }
}

void SPName::AssignOwned(const SPName& other)
{
    if (this == &other) return;
    if (other.owned_) {
        SPName copy(other);
        Swap(copy);
    } else {
        Release();
        entry_ = other.entry_;
        owned_ = false;
    }
}

uint64_t SPName::NewGeneration() { return g_generation.fetch_add(1, std::memory_order_relaxed) + 1; }

}  // namespace Qvui
