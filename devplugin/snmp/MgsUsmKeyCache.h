// The keys SNMPv3 derives from a user's pass phrases. Turning a pass phrase into a key hashes a
// megabyte of it (the password-to-key algorithm of user-based security), which cost more than all else
// of a request when it ran for every message of a walk or table read. The library keeps each key it
// derived until it stops (mgs_library_usm_keys), so every request object, session and exchange of its
// life derives each key once; the keys are secrets and are wiped when they are dropped.
#pragma once

#include <array>
#include <cstddef>
#include <string>

class CMgsUsmKeyCache {
public:
    // The longest key a hash protocol of user-based security derives (Net-SNMP's key buffer).
    static constexpr size_t kMaxKey = 64;
    // The shortest pass phrase a key is made from.
    static constexpr size_t kMinPassphrase = 8;

    CMgsUsmKeyCache() = default;
    ~CMgsUsmKeyCache();
    CMgsUsmKeyCache(const CMgsUsmKeyCache&) = delete;
    CMgsUsmKeyCache& operator=(const CMgsUsmKeyCache&) = delete;

    // The key of the pass phrase for the user with the hash protocol (1 HMAC-MD5, 2 HMAC-SHA-1), the one
    // derived before for the same three when there is one. key receives at least *length bytes (its
    // size on entry, at most kMaxKey), *length the key's length: 0 for an empty pass phrase. The key
    // does not depend on the agent's engine: Net-SNMP localises it to each engine itself, with one hash.
    // -2 for another protocol, a short buffer or a pass phrase shorter than kMinPassphrase; a failed
    // derivation answers its status and keeps nothing. Runs Net-SNMP's derivation: call it inside a CMgsNetSnmpScope.
    int get_key(const char* user, int hashProtocol, const char* passphrase, unsigned char* key, size_t* length);

    // How many keys were derived (not taken from the cache) since the cache was made.
    size_t derivations() const { return m_derivations; }
    // Wipes and drops every kept key.
    void clear();

private:
    struct Entry {
        std::string user;
        int hashProtocol = 0;
        std::string passphrase;
        unsigned char key[kMaxKey] = {};
        size_t length = 0;
    };
    static void wipe(Entry& entry);

    // A handle talks to a few users at most; past this many the oldest key is overwritten. The entries
    // never move, so no copy of a secret is left behind in freed memory.
    static constexpr size_t kMaxEntries = 8;
    std::array<Entry, kMaxEntries> m_entries;
    size_t m_used = 0;
    size_t m_next = 0;  // the entry the next derived key goes to
    size_t m_derivations = 0;
};

// The library's key cache: made on first use, wiped when the library stops (its release is registered
// then, as the on-demand objects of the library do). Use it inside a CMgsNetSnmpScope, whose lock keeps
// two threads from it at once.
CMgsUsmKeyCache& mgs_library_usm_keys();
