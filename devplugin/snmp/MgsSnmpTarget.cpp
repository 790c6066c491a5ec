/*
 * Holds the settings for reaching an agent, in one common base with two kinds on top: a community
 * target and a USM target. The derived clear, copy_from and equals each call the base version for
 * the common part and handle their own members themselves. To read another target's own members
 * they ask it through query_interface, which answers null for the wrong kind. A USM target also
 * keeps the engine id with the engine's boots and time, and setting a different id drops that
 * time, so the id has to be set first.
 */
#include "devplugin/snmp/MgsSnmpTarget.h"

#include "devplugin/core/MgcAutoPtr.h"
#include "devplugin/core/MgcByteString.h"
#include "devplugin/core/MgcStatus.h"
#include "devplugin/net/MgcNetworkAddress.h"

#include <chrono>
#include <cstring>
#include <new>

// Only the community kind can be made here. MGS_TARGET_USM gives MGC_E_INVALIDARG like any unknown
// kind; USM targets come from mgs_create_usm_target.
IMgsSnmpTarget* mgs_create_target(int kind, int* err)
{
    if (kind != MGS_TARGET_COMMUNITY) {
        mgc_set_status(err, MGC_E_INVALIDARG);
        return nullptr;
    }
    return mgs_create_community_target(err);
}

IMgsCommunityTarget* mgs_create_community_target(int* err)
{
    IMgsCommunityTarget* target = new (std::nothrow) CMgsCommunityTarget;
    mgc_set_status(err, target != nullptr ? MGC_OK : MGC_E_OUTOFMEMORY);
    return target;
}

IMgsUsmTarget* mgs_create_usm_target(int* err)
{
    IMgsUsmTarget* target = new (std::nothrow) CMgsUsmTarget;
    mgc_set_status(err, target != nullptr ? MGC_OK : MGC_E_OUTOFMEMORY);
    return target;
}

// --- Common members -----------------------------------------------------------------------------------

CMgsSnmpTarget::~CMgsSnmpTarget()
{
    if (m_address != nullptr) m_address->destroy();
}

// Objects must come from new, as the factories make them; the destructors are protected, so
// callers release a target through this method.
void CMgsSnmpTarget::destroy() { delete this; }

void CMgsSnmpTarget::clear()
{
    m_version = MGS_VERSION_UNSET;
    m_timeout = -1;
    m_retries = 0;
    m_maxMessageSize = 0;
    // Null involves no clone, so this call cannot fail and its status needs no check.
    set_address(nullptr);
    m_port = 0;
}

int CMgsSnmpTarget::copy_from(const IMgsSnmpTarget* other)
{
    if (other == nullptr) return MGC_E_INVALIDARG;
    // The address is the one common member whose copy can fail, so it goes first: on failure none
    // of the others has changed.
    int status = set_address(other->get_address());
    if (status != MGC_OK) return status;
    m_version = other->get_version();
    m_timeout = other->get_timeout();
    m_retries = other->get_retries();
    m_maxMessageSize = other->get_max_message_size();
    m_port = other->get_port();
    return MGC_OK;
}

// Version, time-out, retries, message size, address and port do not count, so two targets for
// different agents are equal when their community or user data match.
bool CMgsSnmpTarget::equals(const IMgsSnmpTarget*) const { return true; }

// The clone is made before the old address is destroyed. A failed clone thus keeps the old
// address, and a caller may pass the target's own address.
int CMgsSnmpTarget::set_address(const IMgcNetworkAddress* address)
{
    IMgcNetworkAddress* copy = nullptr;
    if (address != nullptr) {
        int status = address->clone(&copy);
        if (status != MGC_OK) return status;
    }
    if (m_address != nullptr) m_address->destroy();
    m_address = copy;
    return MGC_OK;
}

// --- Community target ---------------------------------------------------------------------------------

void CMgsCommunityTarget::clear()
{
    CMgsSnmpTarget::clear();
    set_community(nullptr);
}

IMgsSnmpTarget* CMgsCommunityTarget::clone(int* status) const
{
    CMgcReleasePtr<IMgsCommunityTarget> copy(mgs_create_community_target(status));
    if (!copy) return nullptr;
    int result = copy->copy_from(this);
    if (result != MGC_OK) {
        mgc_set_status(status, result);
        return nullptr;
    }
    return copy.release();
}

int CMgsCommunityTarget::copy_from(const IMgsSnmpTarget* other)
{
    // Must come first, as it also rejects a null source before the query below uses it.
    int status = CMgsSnmpTarget::copy_from(other);
    if (status != MGC_OK) return status;
    const void* community = nullptr;
    other->query_interface(MGS_QUERY_COMMUNITY_CONST, &community);
    if (community == nullptr) return MGC_E_INVALIDARG;
    const auto* theirs = static_cast<const IMgsCommunityTarget*>(community);
    // Having no community is kept apart from having an empty one, so null is copied as null and
    // not as zero octets.
    if (theirs->get_community() == nullptr) return set_community(nullptr);
    return set_community_octets(reinterpret_cast<const unsigned char*>(theirs->get_community()),
                                theirs->get_community_length());
}

// Stricter than mgs_same_community: there, no community and an empty one are the same, while here
// one null and one empty community make the targets different.
bool CMgsCommunityTarget::equals(const IMgsSnmpTarget* other) const
{
    if (other == nullptr) return false;
    const void* view = nullptr;
    other->query_interface(MGS_QUERY_COMMUNITY_CONST, &view);
    if (view == nullptr) return false;
    const auto* community = static_cast<const IMgsCommunityTarget*>(view);
    if ((get_community() == nullptr) != (community->get_community() == nullptr) ||
        !mgs_same_community(this, community))
        return false;
    return CMgsSnmpTarget::equals(other);
}

// The pointer is converted to the interface type before it becomes a void pointer, because with
// several bases the interface may lie at another address than the object. Callers must cast the
// result back to exactly IMgsCommunityTarget.
void CMgsCommunityTarget::query_interface(int kind, void** out)
{
    if (out == nullptr) return;
    *out = (kind == MGS_QUERY_COMMUNITY || kind == MGS_QUERY_COMMUNITY_CONST) ? static_cast<IMgsCommunityTarget*>(this)
                                                                             : nullptr;
}

void CMgsCommunityTarget::query_interface(int kind, const void** out) const
{
    if (out == nullptr) return;
    *out = (kind == MGS_QUERY_COMMUNITY || kind == MGS_QUERY_COMMUNITY_CONST)
               ? static_cast<const IMgsCommunityTarget*>(this)
               : nullptr;
}

int CMgsCommunityTarget::set_community(const char* community)
{
    if (community == nullptr) {
        m_community.clear();
        m_hasCommunity = false;
        return MGC_OK;
    }
    // The text ends at its first zero octet; a community that may contain one has to go through
    // set_community_octets.
    m_community.assign(community);
    m_hasCommunity = true;
    return MGC_OK;
}

int CMgsCommunityTarget::set_community_octets(const unsigned char* bytes, size_t length)
{
    if (bytes == nullptr) length = 0;
    m_community.assign(reinterpret_cast<const char*>(bytes), length);
    // The length after the assignment shows whether all octets were stored; a shorter one is
    // reported as lack of memory, and m_hasCommunity keeps its old value.
    if (m_community.length() != length) return MGC_E_OUTOFMEMORY;
    m_hasCommunity = true;
    return MGC_OK;
}

bool mgs_same_community(const IMgsCommunityTarget* a, const IMgsCommunityTarget* b)
{
    size_t length = a->get_community() != nullptr ? a->get_community_length() : 0;
    size_t other = b->get_community() != nullptr ? b->get_community_length() : 0;
    // Lengths are compared first: the octets a, 0 and a, 0, b have lengths 2 and 3 and differ at
    // once. At length 0 memcmp is skipped, since either pointer may be null.
    return length == other && (length == 0 || std::memcmp(a->get_community(), b->get_community(), length) == 0);
}

// --- USM target -------------------------------------------------------------------------------------------

CMgsUsmTarget::~CMgsUsmTarget()
{
    if (m_engineId != nullptr) m_engineId->destroy();
}

void CMgsUsmTarget::clear()
{
    CMgsSnmpTarget::clear();
    m_userName.clear();
    m_securityLevel = 0;
    m_authProtocol = 0;
    m_privProtocol = 0;
    m_authPassphrase.clear();
    m_privPassphrase.clear();
    m_contextName.clear();
    set_engine_id(nullptr, 0);
    // set_engine_id drops the time only when the id changes, so the flag is reset here whatever
    // the id was before.
    m_engineTimeKnown = false;
}

IMgsSnmpTarget* CMgsUsmTarget::clone(int* status) const
{
    CMgcReleasePtr<IMgsUsmTarget> copy(mgs_create_usm_target(status));
    if (!copy) return nullptr;
    int result = copy->copy_from(this);
    if (result != MGC_OK) {
        mgc_set_status(status, result);
        return nullptr;
    }
    return copy.release();
}

int CMgsUsmTarget::copy_from(const IMgsSnmpTarget* other)
{
    int status = CMgsSnmpTarget::copy_from(other);
    if (status != MGC_OK) return status;
    const void* view = nullptr;
    other->query_interface(MGS_QUERY_USM_CONST, &view);
    if (view == nullptr) return MGC_E_INVALIDARG;
    const auto* usm = static_cast<const IMgsUsmTarget*>(view);
    if ((status = set_user_name(usm->get_user_name())) != MGC_OK) return status;
    m_securityLevel = usm->get_security_level();
    m_authProtocol = usm->get_auth_protocol();
    m_privProtocol = usm->get_priv_protocol();
    if ((status = set_auth_passphrase(usm->get_auth_passphrase())) != MGC_OK) return status;
    if ((status = set_priv_passphrase(usm->get_priv_passphrase())) != MGC_OK) return status;
    if ((status = set_context_name(usm->get_context_name())) != MGC_OK) return status;
    const CMgcByteString* engine = usm->get_engine_id();
    // The id is set before the time, since a changed id makes set_engine_id forget the time known
    // so far.
    status = set_engine_id(engine != nullptr ? engine->data() : nullptr, engine != nullptr ? engine->length() : 0);
    if (status != MGC_OK) return status;
    uint32_t boots = 0;
    uint32_t time = 0;
    // With an unchanged id the old time would survive, so it is dropped here in case the source
    // knows none.
    m_engineTimeKnown = false;
    // The source answers its time already advanced to now, and the copy counts on from there: 500
    // learned 3.7 seconds ago is stored as 503 with the present moment.
    if (usm->get_engine_time(&boots, &time)) set_engine_time(boots, time);
    return MGC_OK;
}

// Passphrases and context name count as well as the user name. A community target answers the USM
// query with null and is therefore never equal.
bool CMgsUsmTarget::equals(const IMgsSnmpTarget* other) const
{
    if (other == nullptr) return false;
    const void* view = nullptr;
    other->query_interface(MGS_QUERY_USM_CONST, &view);
    if (view == nullptr) return false;
    const auto* usm = static_cast<const IMgsUsmTarget*>(view);
    // The engine id is learned from the agent; two targets for one user are the same without it.
    if (std::strcmp(get_user_name(), usm->get_user_name()) != 0 || m_securityLevel != usm->get_security_level() ||
        m_authProtocol != usm->get_auth_protocol() || m_privProtocol != usm->get_priv_protocol() ||
        std::strcmp(get_auth_passphrase(), usm->get_auth_passphrase()) != 0 ||
        std::strcmp(get_priv_passphrase(), usm->get_priv_passphrase()) != 0 ||
        std::strcmp(get_context_name(), usm->get_context_name()) != 0)
        return false;
    return CMgsSnmpTarget::equals(other);
}

void CMgsUsmTarget::query_interface(int kind, void** out)
{
    if (out == nullptr) return;
    *out = (kind == MGS_QUERY_USM || kind == MGS_QUERY_USM_CONST) ? static_cast<IMgsUsmTarget*>(this) : nullptr;
}

void CMgsUsmTarget::query_interface(int kind, const void** out) const
{
    if (out == nullptr) return;
    *out = (kind == MGS_QUERY_USM || kind == MGS_QUERY_USM_CONST) ? static_cast<const IMgsUsmTarget*>(this) : nullptr;
}

int CMgsUsmTarget::set_user_name(const char* name)
{
    m_userName.assign(name);
    return MGC_OK;
}

int CMgsUsmTarget::set_auth_passphrase(const char* text)
{
    m_authPassphrase.assign(text);
    return MGC_OK;
}

int CMgsUsmTarget::set_priv_passphrase(const char* text)
{
    m_privPassphrase.assign(text);
    return MGC_OK;
}

int CMgsUsmTarget::set_context_name(const char* name)
{
    m_contextName.assign(name);
    return MGC_OK;
}

int CMgsUsmTarget::set_engine_id(const unsigned char* bytes, size_t length)
{
    // The byte string is created on the first call and reused afterwards, so get_engine_id returns
    // null until then.
    if (m_engineId == nullptr) {
        int status = MGC_OK;
        m_engineId = mgc_create_byte_string(&status);
        if (m_engineId == nullptr) return status;
    }
    // The boots and time belong to the engine they were learned from.
    if (!m_engineId->equals(bytes, length)) m_engineTimeKnown = false;
    return m_engineId->assign(bytes, length);
}

namespace {

// Milliseconds of the steady clock, which only moves forward, so changing the system time does not
// shift the engine time. The value has a meaning only as a difference.
int64_t SteadyMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

// Boots, time and the local moment are stored together, because get_engine_time works out the
// present engine time from all of them.
void CMgsUsmTarget::set_engine_time(uint32_t boots, uint32_t time)
{
    m_engineBoots = boots;
    m_engineTime = time;
    m_engineTimeLearnedMs = SteadyMs();
    m_engineTimeKnown = true;
}

bool CMgsUsmTarget::get_engine_time(uint32_t* boots, uint32_t* time) const
{
    // On false neither output is written, so callers must not read them.
    if (!m_engineTimeKnown || boots == nullptr || time == nullptr) return false;
    // Whole seconds passed, as the engine counts them; the engine time stops at its largest value.
    constexpr uint32_t kMaxEngineTime = 2147483647u;
    // The division drops the fraction: a time of 100 learned at 5000 ms and read at 8999 ms gives
    // 3 seconds and the answer 103.
    int64_t passed = (SteadyMs() - m_engineTimeLearnedMs) / 1000;
    // The sum is formed in 64 bits, so it cannot wrap before it is limited: 2147483640 plus 20
    // seconds is answered as 2147483647.
    int64_t now = static_cast<int64_t>(m_engineTime) + (passed > 0 ? passed : 0);
    *boots = m_engineBoots;
    *time = static_cast<uint32_t>(now < kMaxEngineTime ? now : kMaxEngineTime);
    return true;
}
