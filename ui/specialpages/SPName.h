// An option name as the special-pages elements hold it. Names are kept once per process in a shared table, so
// that copying an element copies a pointer per name, two names are equal when they point to the same entry, and
// each entry remembers the record code a list last found for it (one slot per code table), so that writing the
// record looks no name up twice. The table is bounded; a name it cannot take (it is full, or the name is long)
// gets an entry of its own, owned by the name and copied with it, and is compared by its text.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace Qvui {

class SPName {
public:
    // The code slots of an entry, one for each of a list's code tables.
    static constexpr size_t kCodeSlots = 9;
    // The most names the shared table takes, and the longest name it takes.
    static constexpr size_t kMaxSharedNames = 16384;
    static constexpr size_t kMaxSharedLength = 256;

    struct Entry {
        explicit Entry(std::string_view name);
        Entry(const Entry& other);
        Entry& operator=(const Entry&) = delete;
        const std::string text;
        const size_t hash;
        // Per slot: the generation of the code table that answered, whether it found the name, and the code
        // (bits 17 and up, bit 16, bits 0 to 15); 0 for no answer yet.
        mutable std::atomic<uint64_t> codes[kCodeSlots];
    };

    // The empty name.
    SPName();
    SPName(std::string_view name);  // NOLINT(google-explicit-constructor): names are given as texts everywhere
    SPName(const std::string& name) : SPName(std::string_view(name)) {}       // NOLINT(google-explicit-constructor)
    SPName(const char* name) : SPName(std::string_view(name ? name : "")) {}  // NOLINT(google-explicit-constructor)
    SPName(const SPName& other) : entry_(other.owned_ ? new Entry(*other.entry_) : other.entry_), owned_(other.owned_)
    {
    }
    SPName(SPName&& other) noexcept : entry_(other.entry_), owned_(other.owned_)
    {
        other.entry_ = Empty();
        other.owned_ = false;
    }
    SPName& operator=(const SPName& other)
    {
        if (!owned_ && !other.owned_) entry_ = other.entry_;  // the usual case: two shared names
        else AssignOwned(other);
        return *this;
    }
    SPName& operator=(SPName&& other) noexcept
    {
        Swap(other);
        return *this;
    }
    ~SPName() { Release(); }

    const std::string& Text() const { return entry_->text; }
    const Entry& GetEntry() const { return *entry_; }
    size_t Hash() const { return entry_->hash; }
    bool operator==(const SPName& other) const
    {
        return entry_ == other.entry_ || ((owned_ || other.owned_) && entry_->text == other.entry_->text);
    }

    // A new generation for a code table whose codes changed; never 0.
    static uint64_t NewGeneration();

private:
    static const Entry* Empty();
    // Assignment where either name has an entry of its own.
    void AssignOwned(const SPName& other);
    void Release()
    {
        if (owned_) delete entry_;
    }
    void Swap(SPName& other) noexcept
    {
        std::swap(entry_, other.entry_);
        std::swap(owned_, other.owned_);
    }

    const Entry* entry_;
    bool owned_ = false;
};

}  // namespace Qvui
