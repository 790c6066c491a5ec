// The address of an SNMP peer: an address text, the protocol it travels over and a port.
#pragma once

#include <cstdint>

class CMgcByteString;

class IMgcNetworkAddress {
public:
    enum EProtocol : int32_t {
        PROTOCOL_UNSET = 0,
        PROTOCOL_UDP_IPV4 = 1,
        PROTOCOL_IPX = 2,
        PROTOCOL_NO_TRANSPORT = 3,
        PROTOCOL_UDP_IPV6 = 4,
    };

    virtual void destroy() = 0;
    // Takes the text (letters A-F lowered) and the protocol it names: 0; -2 for a null text or a text of
    // another protocol than the one already set; the code of mgc_net_get_protocol.
    virtual int set_address(const char* text) = 0;
    // Takes the text as it is (A-F lowered); a port or protocol of 0 keeps the current one.
    virtual int set(const char* text, EProtocol protocol, uint16_t port) = 0;
    // The text object itself; null while the address has no text.
    virtual const CMgcByteString* get_address_bytes() const = 0;
    // A copy of the text (owned by the caller) and, when asked, protocol and port.
    virtual int get(CMgcByteString** copy, EProtocol* protocol, uint16_t* port) const = 0;
    virtual int set_protocol(EProtocol protocol) = 0;
    virtual int set_port(uint16_t port) = 0;
    virtual EProtocol get_protocol() const = 0;
    virtual uint16_t get_port() const = 0;
    // Same address text (compared in normal form), same protocol, and the other's port 0 or this port.
    virtual bool equals(const IMgcNetworkAddress* other) const = 0;
    virtual int clone(IMgcNetworkAddress** out) const = 0;
    virtual bool is_valid() const = 0;
    virtual int normalize() = 0;
    // The text, null when the address has none.
    virtual const char* get_text() const = 0;

protected:
    virtual ~IMgcNetworkAddress() = default;
};

class CMgcNetworkAddress : public virtual IMgcNetworkAddress {
public:
    CMgcNetworkAddress() = default;
    CMgcNetworkAddress(const CMgcNetworkAddress&) = delete;
    CMgcNetworkAddress& operator=(const CMgcNetworkAddress&) = delete;

    void destroy() override;
    int set_address(const char* text) override;
    int set(const char* text, EProtocol protocol, uint16_t port) override;
    const CMgcByteString* get_address_bytes() const override { return m_text; }
    int get(CMgcByteString** copy, EProtocol* protocol, uint16_t* port) const override;
    int set_protocol(EProtocol protocol) override;
    int set_port(uint16_t port) override;
    EProtocol get_protocol() const override { return m_protocol; }
    uint16_t get_port() const override { return m_port; }
    bool equals(const IMgcNetworkAddress* other) const override;
    int clone(IMgcNetworkAddress** out) const override;
    bool is_valid() const override;
    int normalize() override;
    const char* get_text() const override;

protected:
    ~CMgcNetworkAddress() override;

private:
    int replace_text(const char* text);

    CMgcByteString* m_text = nullptr;
    EProtocol m_protocol = PROTOCOL_UNSET;
    uint16_t m_port = 0;
};

IMgcNetworkAddress* mgc_create_network_address(int* err);
// Protocol from the text; on a failure to tell it, null and that code. The address is handed out even
// when storing the text failed (err then says why).
IMgcNetworkAddress* mgc_create_network_address_from_text(const char* text, uint16_t port, int* err);
IMgcNetworkAddress* mgc_create_network_address_with_protocol(const char* text, IMgcNetworkAddress::EProtocol protocol,
                                                             uint16_t port, int* err);
