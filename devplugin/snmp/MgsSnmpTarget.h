// Where and how a request is sent: version, time-out per try, retries, maximum message size, the
// agent's address and the local port, and either a community or an SNMPv3 user.
#pragma once

#include "devplugin/core/MgcString.h"

#include <cstddef>
#include <cstdint>

class CMgcByteString;
class IMgcNetworkAddress;
class IMgsCommunityTarget;
class IMgsUsmTarget;

enum : int {
    MGS_TARGET_COMMUNITY = 0,
    MGS_TARGET_USM = 1,
    // query_interface kinds
    MGS_QUERY_COMMUNITY = 2,
    MGS_QUERY_COMMUNITY_CONST = 3,
    MGS_QUERY_USM = 4,
    MGS_QUERY_USM_CONST = 5,
};

enum : int32_t {
    MGS_VERSION_UNSET = -1,
    MGS_VERSION_1 = 0,
    MGS_VERSION_2C = 1,
    MGS_VERSION_3 = 2,
};

// What a target's accept calls for its kind (the codec writes or reads the matching message header).
class IMgsTargetVisitor {
public:
    virtual int visit_community_target(IMgsCommunityTarget* target) = 0;
    virtual int visit_usm_target(IMgsUsmTarget* target) = 0;

protected:
    virtual ~IMgsTargetVisitor() = default;
};

class IMgsSnmpTarget {
public:
    virtual int accept(IMgsTargetVisitor* visitor) = 0;
    virtual void destroy() = 0;
    virtual void clear() = 0;
    virtual IMgsSnmpTarget* clone(int* status) const = 0;
    virtual int copy_from(const IMgsSnmpTarget* other) = 0;
    virtual bool equals(const IMgsSnmpTarget* other) const = 0;
    virtual int get_kind() const = 0;
    // Community targets answer kinds 2 and 3, USM targets 4 and 5; other kinds store null.
    virtual void query_interface(int kind, void** out) = 0;
    virtual void query_interface(int kind, const void** out) const = 0;
    virtual void set_version(int32_t version) = 0;
    virtual void set_timeout(int32_t milliseconds) = 0;
    virtual void set_retries(int32_t retries) = 0;
    virtual void set_max_message_size(int64_t bytes) = 0;
    virtual void set_port(uint16_t port) = 0;
    virtual int32_t get_version() const = 0;
    virtual int32_t get_timeout() const = 0;
    virtual int32_t get_retries() const = 0;
    virtual int64_t get_max_message_size() const = 0;
    virtual uint16_t get_port() const = 0;
    // Stores a copy of the address (null clears it); -3 when the copy cannot be made.
    virtual int set_address(const IMgcNetworkAddress* address) = 0;
    virtual IMgcNetworkAddress* get_address() const = 0;

protected:
    virtual ~IMgsSnmpTarget() = default;
};

class IMgsCommunityTarget : public virtual IMgsSnmpTarget {
public:
    // Replaces the community text (null clears it); -3 when no memory is left.
    virtual int set_community(const char* community) = 0;
    // The text, null when there is none.
    virtual const char* get_community() const = 0;
    // Replaces the community with the octets as they are, zero octets included (a received message's
    // community is any octet string); null bytes give the empty community.
    virtual int set_community_octets(const unsigned char* bytes, size_t length) = 0;
    // The community's length in octets (0 without one); get_community holds that many octets.
    virtual size_t get_community_length() const = 0;
};

class IMgsUsmTarget : public virtual IMgsSnmpTarget {
public:
    virtual int set_user_name(const char* name) = 0;
    virtual void set_security_level(int32_t level) = 0;
    virtual void set_auth_protocol(int32_t protocol) = 0;
    virtual void set_priv_protocol(int32_t protocol) = 0;
    virtual int set_auth_passphrase(const char* text) = 0;
    virtual int set_priv_passphrase(const char* text) = 0;
    virtual int set_context_name(const char* name) = 0;
    virtual int set_engine_id(const unsigned char* bytes, size_t length) = 0;
    virtual const char* get_user_name() const = 0;
    virtual int32_t get_security_level() const = 0;
    virtual int32_t get_auth_protocol() const = 0;
    virtual int32_t get_priv_protocol() const = 0;
    virtual const char* get_auth_passphrase() const = 0;
    virtual const char* get_priv_passphrase() const = 0;
    virtual const char* get_context_name() const = 0;
    virtual const CMgcByteString* get_engine_id() const = 0;
    // The agent's engine boots and engine time as last learned from it, carried from one exchange to
    // the next together with the engine id: an authenticated request must carry a time inside the
    // engine's window, or the agent refuses it and the request goes out a second time. The time is
    // stored with the local moment it was learned; get_engine_time answers it advanced by the seconds
    // passed since, and false when none is known. A new engine id forgets it.
    virtual void set_engine_time(uint32_t boots, uint32_t time) = 0;
    virtual bool get_engine_time(uint32_t* boots, uint32_t* time) const = 0;
};

// The members every target has.
class CMgsSnmpTarget : public virtual IMgsSnmpTarget {
public:
    void destroy() override;
    void clear() override;
    int copy_from(const IMgsSnmpTarget* other) override;
    bool equals(const IMgsSnmpTarget* other) const override;
    void set_version(int32_t version) override { m_version = version; }
    void set_timeout(int32_t milliseconds) override { m_timeout = milliseconds; }
    void set_retries(int32_t retries) override { m_retries = retries; }
    void set_max_message_size(int64_t bytes) override { m_maxMessageSize = bytes; }
    void set_port(uint16_t port) override { m_port = port; }
    int32_t get_version() const override { return m_version; }
    int32_t get_timeout() const override { return m_timeout; }
    int32_t get_retries() const override { return m_retries; }
    int64_t get_max_message_size() const override { return m_maxMessageSize; }
    uint16_t get_port() const override { return m_port; }
    int set_address(const IMgcNetworkAddress* address) override;
    IMgcNetworkAddress* get_address() const override { return m_address; }

    CMgsSnmpTarget(const CMgsSnmpTarget&) = delete;
    CMgsSnmpTarget& operator=(const CMgsSnmpTarget&) = delete;

protected:
    CMgsSnmpTarget() = default;
    ~CMgsSnmpTarget() override;

private:
    int32_t m_version = MGS_VERSION_UNSET;
    int32_t m_timeout = -1;
    int32_t m_retries = 0;
    int64_t m_maxMessageSize = 0;
    IMgcNetworkAddress* m_address = nullptr;
    uint16_t m_port = 0;
};

class CMgsCommunityTarget : public CMgsSnmpTarget, public IMgsCommunityTarget {
public:
    CMgsCommunityTarget() = default;
    int accept(IMgsTargetVisitor* visitor) override { return visitor != nullptr ? visitor->visit_community_target(this) : -2; }
    void clear() override;
    IMgsSnmpTarget* clone(int* status) const override;
    int copy_from(const IMgsSnmpTarget* other) override;
    bool equals(const IMgsSnmpTarget* other) const override;
    int get_kind() const override { return MGS_TARGET_COMMUNITY; }
    void query_interface(int kind, void** out) override;
    void query_interface(int kind, const void** out) const override;
    int set_community(const char* community) override;
    const char* get_community() const override { return m_hasCommunity ? m_community.c_str() : nullptr; }
    int set_community_octets(const unsigned char* bytes, size_t length) override;
    size_t get_community_length() const override { return m_community.length(); }

protected:
    ~CMgsCommunityTarget() override = default;

private:
    CMgcString m_community;
    bool m_hasCommunity = false;
};

class CMgsUsmTarget : public CMgsSnmpTarget, public IMgsUsmTarget {
public:
    CMgsUsmTarget() = default;
    int accept(IMgsTargetVisitor* visitor) override { return visitor != nullptr ? visitor->visit_usm_target(this) : -2; }
    void clear() override;
    IMgsSnmpTarget* clone(int* status) const override;
    int copy_from(const IMgsSnmpTarget* other) override;
    bool equals(const IMgsSnmpTarget* other) const override;
    int get_kind() const override { return MGS_TARGET_USM; }
    void query_interface(int kind, void** out) override;
    void query_interface(int kind, const void** out) const override;
    int set_user_name(const char* name) override;
    void set_security_level(int32_t level) override { m_securityLevel = level; }
    void set_auth_protocol(int32_t protocol) override { m_authProtocol = protocol; }
    void set_priv_protocol(int32_t protocol) override { m_privProtocol = protocol; }
    int set_auth_passphrase(const char* text) override;
    int set_priv_passphrase(const char* text) override;
    int set_context_name(const char* name) override;
    int set_engine_id(const unsigned char* bytes, size_t length) override;
    const char* get_user_name() const override { return m_userName.c_str(); }
    int32_t get_security_level() const override { return m_securityLevel; }
    int32_t get_auth_protocol() const override { return m_authProtocol; }
    int32_t get_priv_protocol() const override { return m_privProtocol; }
    const char* get_auth_passphrase() const override { return m_authPassphrase.c_str(); }
    const char* get_priv_passphrase() const override { return m_privPassphrase.c_str(); }
    const char* get_context_name() const override { return m_contextName.c_str(); }
    const CMgcByteString* get_engine_id() const override { return m_engineId; }
    void set_engine_time(uint32_t boots, uint32_t time) override;
    bool get_engine_time(uint32_t* boots, uint32_t* time) const override;

protected:
    ~CMgsUsmTarget() override;

private:
    CMgcString m_userName;
    int32_t m_securityLevel = 0;
    int32_t m_authProtocol = 0;
    int32_t m_privProtocol = 0;
    CMgcString m_authPassphrase;
    CMgcString m_privPassphrase;
    CMgcString m_contextName;
    CMgcByteString* m_engineId = nullptr;
    bool m_engineTimeKnown = false;
    uint32_t m_engineBoots = 0;
    uint32_t m_engineTime = 0;
    int64_t m_engineTimeLearnedMs = 0;  // steady clock
};

IMgsSnmpTarget* mgs_create_target(int kind, int* err);
IMgsCommunityTarget* mgs_create_community_target(int* err);
IMgsUsmTarget* mgs_create_usm_target(int* err);

// Whether two community targets carry the same community octets (a zero octet inside a community is
// part of it, not its end); no community counts as the empty one, as it is sent.
bool mgs_same_community(const IMgsCommunityTarget* a, const IMgsCommunityTarget* b);
