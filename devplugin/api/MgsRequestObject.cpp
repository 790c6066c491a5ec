/*
 * Holds what the SNMP request objects share: the address, one target for community access, one for
 * SNMPv3 users, and the PDU. The order of calls is set_community, init, add_oid, then a send. init
 * fills the target that fits the version and starts an empty PDU, add_oid queues names in it, and
 * exchange sends it. The answer is read from that same PDU afterwards.
 */
#include "devplugin/api/MgsRequestObject.h"

#include <cstring>

#include "devplugin/core/MgcAutoPtr.h"
#include "devplugin/core/MgcStatus.h"
#include "devplugin/net/MgcNetworkService.h"
#include "devplugin/snmp/MgsOid.h"
#include "devplugin/snmp/MgsPdu.h"
#include "devplugin/snmp/MgsSnmpTarget.h"
#include "devplugin/snmp/MgsSnmpValue.h"
#include "devplugin/snmp/SessionDispatcher.h"

namespace {

constexpr uint32_t kMaxUdpMessage = 1400;
constexpr uint32_t kMaxIpxMessage = 546;

}  // namespace

// A request without a set_community call uses this community.
CMgsRequestObject::CMgsRequestObject() { set_community("public"); }

CMgsRequestObject::~CMgsRequestObject()
{
    if (m_pdu != nullptr) m_pdu->destroy();
    if (m_communityTarget != nullptr) m_communityTarget->destroy();
    if (m_usmTarget != nullptr) m_usmTarget->destroy();
    // Destroyed last, because init handed this address to the targets.
    if (m_address != nullptr) m_address->destroy();
}

void CMgsRequestObject::set_community(const char* community)
{
    // Zeroing the field and copying at most its size less one keeps the text terminated; a longer
    // community is cut and a null one becomes empty.
    std::memset(m_community, 0, sizeof(m_community));
    if (community != nullptr) std::strncpy(m_community, community, sizeof(m_community) - 1);
}

IMgsSnmpTarget* CMgsRequestObject::target() const
{
    // Null until init has created the target for this version, which the senders report as
    // MGC_E_NOTINITIALIZED.
    if (m_version == MGS_VERSION_3) return m_usmTarget;
    return m_communityTarget;
}

int CMgsRequestObject::init(const char* address, IMgcNetworkAddress::EProtocol protocol, uint16_t port, int version,
                            const MgsUsmSettings* settings, uint32_t timeout, uint32_t retries, uint32_t maxSize)
{
    int status = MGC_OK;
    if (m_address == nullptr) {
        m_address = mgc_create_network_address(&status);
        if (m_address == nullptr) return status;
    }
    status = m_address->set(address, protocol, port);
    if (status != MGC_OK) return status;
    // Read back from the address object, so the size limit follows the protocol it holds after
    // set.
    IMgcNetworkAddress::EProtocol used = m_address->get_protocol();
    if (used == IMgcNetworkAddress::PROTOCOL_UDP_IPV4 || used == IMgcNetworkAddress::PROTOCOL_UDP_IPV6) {
        // 0 means no wish of the caller and takes the limit: 0 and 5000 both become 1400, while
        // 484 stays. Protocols other than UDP and IPX keep the caller's number unchanged.
        if (maxSize == 0 || maxSize > kMaxUdpMessage) maxSize = kMaxUdpMessage;
    } else if (used == IMgcNetworkAddress::PROTOCOL_IPX) {
        if (maxSize == 0 || maxSize > kMaxIpxMessage) maxSize = kMaxIpxMessage;
    }
    m_version = version;
    IMgsSnmpTarget* chosen = nullptr;
    if (version == MGS_VERSION_3) {
        if (settings == nullptr) return MGC_E_INVALIDARG;
        // The target is created once and reused by later init calls, so every setting is written
        // again below.
        if (m_usmTarget == nullptr) {
            m_usmTarget = mgs_create_usm_target(&status);
            if (m_usmTarget == nullptr) return status;
        }
        m_usmTarget->set_timeout(static_cast<int32_t>(timeout));
        m_usmTarget->set_retries(static_cast<int32_t>(retries));
        m_usmTarget->set_version(MGS_VERSION_3);
        status = m_usmTarget->set_address(m_address);
        if (status != MGC_OK) return status;
        if ((status = m_usmTarget->set_user_name(settings->userName)) != MGC_OK) return status;
        m_usmTarget->set_security_level(settings->securityLevel);
        m_usmTarget->set_auth_protocol(settings->authProtocol);
        m_usmTarget->set_priv_protocol(settings->privProtocol);
        if ((status = m_usmTarget->set_auth_passphrase(settings->authPassphrase)) != MGC_OK) return status;
        if ((status = m_usmTarget->set_priv_passphrase(settings->privPassphrase)) != MGC_OK) return status;
        if ((status = m_usmTarget->set_context_name(settings->contextName)) != MGC_OK) return status;
        chosen = m_usmTarget;
    } else {
        // Every other version, SNMPv2c's number included, sends SNMPv1 with a community.
        if (m_communityTarget == nullptr) {
            m_communityTarget = mgs_create_community_target(&status);
            if (m_communityTarget == nullptr) return status;
        }
        m_communityTarget->set_timeout(static_cast<int32_t>(timeout));
        m_communityTarget->set_retries(static_cast<int32_t>(retries));
        m_communityTarget->set_version(MGS_VERSION_1);
        // The target gets the community only here; a later set_community has no effect on it until
        // the next init.
        if ((status = m_communityTarget->set_community(m_community)) != MGC_OK) return status;
        if ((status = m_communityTarget->set_address(m_address)) != MGC_OK) return status;
        chosen = m_communityTarget;
    }
    chosen->set_max_message_size(maxSize);
    // Each init drops the old PDU with its queued OIDs, so OIDs must be added after init, and a
    // new request on the same object starts with another init.
    if (m_pdu != nullptr) m_pdu->destroy();
    m_pdu = mgs_create_pdu(&status);
    return m_pdu != nullptr ? MGC_OK : status;
}

int CMgsRequestObject::add_oid(const char* text, bool scalar)
{
    if (m_pdu == nullptr) return MGC_E_NOTINITIALIZED;
    int status = MGC_OK;
    CMgcReleasePtr<IMgsOid> name(mgs_create_oid(text, &status));
    if (!name) return status;
    if (text == nullptr || *text == '\0') return MGC_E_INVALIDARG;
    // A scalar's instance is its OID with .0 added: 1.3.6.1.2.1.1.2 is asked as 1.3.6.1.2.1.1.2.0.
    if (scalar && (status = name->append_subid(0)) != MGC_OK) return status;
    CMgcReleasePtr<IMgsSnmpValue> null(mgs_create_value(MGS_TYPE_NULL, &status));
    if (!null) return status;
    // Until the append succeeds the two pointers here still own the name and the value, so a
    // failed return releases them.
    status = m_pdu->append(name.get(), null.get());
    if (status != MGC_OK) return status;
    // The PDU holds both now.
    name.release();
    null.release();
    return MGC_OK;
}

int CMgsRequestObject::get_protocol(const char* address, int* protocol)
{
    if (protocol == nullptr) return MGC_E_INVALIDARG;
    IMgcNetworkAddress::EProtocol found = IMgcNetworkAddress::PROTOCOL_UNSET;
    int status = mgc_net_get_protocol(address, &found);
    // The caller's value changes only when a protocol was found.
    if (status == MGC_OK) *protocol = found;
    return status;
}

int CMgsRequestObject::exchange(int32_t type)
{
    IMgsSnmpTarget* chosen = target();
    if (m_pdu == nullptr || chosen == nullptr) return MGC_E_NOTINITIALIZED;
    m_pdu->set_type(type);
    int status = MGC_OK;
    SessionDispatcher* dispatcher = mgs_create_session_dispatcher(&status);
    if (dispatcher == nullptr) return status;
    // The status covers the exchange alone; an error status sent by the agent stays in the PDU for
    // the caller to check.
    status = dispatcher->send_sync(m_pdu, chosen);
    dispatcher->destroy();
    return status;
}
