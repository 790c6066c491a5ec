// What the two request objects of the device plug-in share: one target (community or USM, by SNMP
// version), one PDU and the agent's address, set up by init and sent through a session dispatcher.
#pragma once

#include <cstdint>

#include "devplugin/net/MgcNetworkAddress.h"

class IMgsCommunityTarget;
class IMgsPdu;
class IMgsSnmpTarget;
class IMgsUsmTarget;

// The SNMPv3 user settings a request object is given; the texts are referenced, not copied.
struct MgsUsmSettings {
    const char* userName;
    int32_t securityLevel;
    int32_t authProtocol;
    int32_t privProtocol;
    const char* authPassphrase;
    const char* privPassphrase;
    const char* contextName;
};

class CMgsRequestObject {
public:
    CMgsRequestObject();
    virtual ~CMgsRequestObject();
    CMgsRequestObject(const CMgsRequestObject&) = delete;
    CMgsRequestObject& operator=(const CMgsRequestObject&) = delete;

    void set_community(const char* community);
    int init(const char* address, IMgcNetworkAddress::EProtocol protocol, uint16_t port, int version,
             const MgsUsmSettings* settings, uint32_t timeout, uint32_t retries, uint32_t maxSize);
    int add_oid(const char* oid, bool scalar);
    int get_protocol(const char* address, int* protocol);

    IMgsPdu* pdu() const { return m_pdu; }
    // The target that the version selects (USM for version 2), or null before init.
    IMgsSnmpTarget* target() const;

protected:
    // Sends the PDU as the given type through a new dispatcher; the PDU then holds the answer.
    int exchange(int32_t type);

    IMgsPdu* m_pdu = nullptr;
    IMgsCommunityTarget* m_communityTarget = nullptr;
    IMgsUsmTarget* m_usmTarget = nullptr;
    IMgcNetworkAddress* m_address = nullptr;
    char m_community[256];
    int32_t m_version = -1;
};
