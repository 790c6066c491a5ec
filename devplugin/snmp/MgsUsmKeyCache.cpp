/*
 * Turns SNMPv3 pass phrases into user keys and keeps the last eight in a fixed ring, so that
 * repeated requests skip Net-SNMP's derivation. get_key searches the slots in use; on a miss it
 * derives into the slot at m_next, and counts that slot and moves on only once the key is there.
 * The one shared cache comes from mgs_library_usm_keys and has no lock of its own, so callers hold
 * a CMgsNetSnmpScope around its use.
 */
#include "devplugin/snmp/MgsUsmKeyCache.h"

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include <cstring>
#include <new>
#include <string>

#include "devplugin/core/MgcLibrary.h"
#include "devplugin/core/MgcStatus.h"
#include "devplugin/snmp/MgsNetSnmp.h"
#include "devplugin/snmp/MgsSnmpLog.h"

CMgsUsmKeyCache::~CMgsUsmKeyCache()
{
    clear();
}

// explicit_bzero is used because a plain memset of memory that is not read again may be optimised
// away. The strings are cleared over their capacity, which also covers what a longer earlier text
// left behind the current end. Protocol 0 is what takes the entry out of the search, since get_key
// accepts only 1 and 2.
void CMgsUsmKeyCache::wipe(Entry& entry)
{
    explicit_bzero(entry.key, sizeof(entry.key));
    explicit_bzero(entry.passphrase.data(), entry.passphrase.capacity());
    explicit_bzero(entry.user.data(), entry.user.capacity());
    entry.length = 0;
    entry.hashProtocol = 0;
}

void CMgsUsmKeyCache::clear()
{
    for (Entry& entry : m_entries) wipe(entry);
    m_used = 0;
    m_next = 0;
}

int CMgsUsmKeyCache::get_key(const char* user, int hashProtocol, const char* passphrase, unsigned char* key,
                             size_t* length)
{
    if (key == nullptr || length == nullptr || (hashProtocol != 1 && hashProtocol != 2)) return MGC_E_INVALIDARG;
    if (passphrase == nullptr || *passphrase == '\0') {
        *length = 0;
        return MGC_OK;
    }
    // The password-to-key algorithm of user-based security takes at least 8 characters; Net-SNMP's
    // own refusal says no more than "general failure".
    if (std::strlen(passphrase) < kMinPassphrase) {
        mgs_snmp_log(1, "generate_Ku(): the pass phrase is shorter than %d characters",
                     static_cast<int>(kMinPassphrase));
        return MGC_E_INVALIDARG;
    }
    if (user == nullptr) user = "";
    for (size_t i = 0; i < m_used; ++i) {
        const Entry& entry = m_entries[i];
        if (entry.hashProtocol == hashProtocol && entry.user == user && entry.passphrase == passphrase) {
            if (*length < entry.length) return MGC_E_INVALIDARG;
            std::memcpy(key, entry.key, entry.length);
            *length = entry.length;
            return MGC_OK;
        }
    }
    Entry& entry = m_entries[m_next];
    // Wiped before the assignments below: a longer text can make a string move to a new buffer and
    // free the old one, which must hold no secret by then.
    wipe(entry);
    entry.hashProtocol = 0;  // unusable until the key is in place
    try {
        entry.user = user;
        entry.passphrase = passphrase;
    } catch (const std::bad_alloc&) {
        wipe(entry);
        return MGC_E_OUTOFMEMORY;
    }
    const oid* hash = hashProtocol == 1 ? usmHMACMD5AuthProtocol : usmHMACSHA1AuthProtocol;
    const size_t hashLength = hashProtocol == 1 ? OID_LENGTH(usmHMACMD5AuthProtocol)
                                                : OID_LENGTH(usmHMACSHA1AuthProtocol);
    // In and out value: the room for the key on entry (a caller's 100 becomes 64), the key's real
    // length afterwards.
    entry.length = *length < kMaxKey ? *length : kMaxKey;
    int rc = generate_Ku(hash, static_cast<u_int>(hashLength), reinterpret_cast<const u_char*>(passphrase),
                         std::strlen(passphrase), entry.key, &entry.length);
    ++m_derivations;
    if (rc != SNMPERR_SUCCESS) {
        wipe(entry);
        mgs_snmp_log(1, "generate_Ku(): ErrNo = 0, SnmpErrNo = %d, %s", rc, snmp_api_errstring(rc));
        return mgs_map_netsnmp_error(rc);
    }
    entry.hashProtocol = hashProtocol;
    std::memcpy(key, entry.key, entry.length);
    *length = entry.length;
    // The slot is in use now; while there are free slots it is the last one in use.
    if (m_next == m_used && m_used < kMaxEntries) ++m_used;
    // After eight keys m_next is 0 again, so the ninth overwrites the oldest. A failed derivation
    // never gets here and leaves the slot as the next one to fill.
    m_next = (m_next + 1) % kMaxEntries;
    return MGC_OK;
}

CMgsUsmKeyCache& mgs_library_usm_keys()
{
    static CMgsUsmKeyCache keys;
    static bool registered = false;  // whether the wipe at the library's stop is registered
    // Tried at each call until the library is started. The callback resets the flag, so a library
    // started again registers the wipe again.
    if (!registered && CMgcLibrary::instance().is_started())
        registered = CMgcLibrary::instance().register_unload(
            [](void*) {
                keys.clear();
                registered = false;
            },
            nullptr);
    return keys;
}
