// The datagram socket: the one transport of the library's own SNMP stack. Bound at creation (to any
// free port when asked for port 0), it sends datagrams to an address, waits a bounded time for one
// datagram and names its sender, allows broadcasts and joins multicast groups.
#pragma once

#include "devplugin/net/MgcNetworkAddress.h"

#include <cstddef>
#include <cstdint>

struct sockaddr;

class IMgcDataGramSocket {
public:
    virtual void destroy() = 0;
    // 0; -2 for a null buffer or destination or one that cannot become a socket address; -205 when the
    // system refused, or sent fewer bytes than asked.
    virtual int send(const void* buffer, size_t length, const IMgcNetworkAddress* destination) = 0;
    // Waits up to timeout milliseconds (-1: without limit) for one datagram. 0 with *received and *from
    // (owned by the caller); -2, -3, -1 (sender unreadable), -203 (nothing came), -204.
    virtual int receive(void* buffer, size_t size, int timeout, int* received, IMgcNetworkAddress** from) = 0;
    // The bound local address (the socket's own object).
    virtual IMgcNetworkAddress* get_local_address() = 0;
    virtual int set_broadcast(bool on) = 0;
    virtual int join_multicast_group(const char* group) = 0;

protected:
    virtual ~IMgcDataGramSocket() = default;
};

class DataGramSocket : public IMgcDataGramSocket {
public:
    void destroy() override;
    int send(const void* buffer, size_t length, const IMgcNetworkAddress* destination) override;
    int receive(void* buffer, size_t size, int timeout, int* received, IMgcNetworkAddress** from) override;
    IMgcNetworkAddress* get_local_address() override { return m_local; }
    int set_broadcast(bool on) override;
    int join_multicast_group(const char* group) override;

    // Creation steps, used by the factory.
    int init_local_address(IMgcNetworkAddress::EProtocol protocol, uint16_t port);
    int create();

    DataGramSocket(const DataGramSocket&) = delete;
    DataGramSocket& operator=(const DataGramSocket&) = delete;

protected:
    DataGramSocket() = default;
    ~DataGramSocket() override;

    // The variant's part.
    virtual int startup() = 0;
    virtual int bind_any_address() = 0;
    virtual bool from_sockaddr(const sockaddr* address, IMgcNetworkAddress* out) = 0;
    // Fills a 128-byte buffer; *length is the size of the socket address written.
    virtual bool to_sockaddr(const IMgcNetworkAddress* address, sockaddr* out, int* length) = 0;
    virtual int create_socket() = 0;

    uintptr_t m_socket = ~static_cast<uintptr_t>(0);
    IMgcNetworkAddress* m_local = nullptr;
    bool m_started = false;
};

class DataGramSocketIPv4 : public DataGramSocket {
protected:
    int startup() override;
    int bind_any_address() override;
    bool from_sockaddr(const sockaddr* address, IMgcNetworkAddress* out) override;
    bool to_sockaddr(const IMgcNetworkAddress* address, sockaddr* out, int* length) override;
    int create_socket() override;
};

class DataGramSocketIPX : public DataGramSocket {
protected:
    int startup() override;
    int bind_any_address() override;
    bool from_sockaddr(const sockaddr* address, IMgcNetworkAddress* out) override;
    bool to_sockaddr(const IMgcNetworkAddress* address, sockaddr* out, int* length) override;
    int create_socket() override;
};

class DataGramSocketWs2 : public DataGramSocket {
protected:
    int startup() override;
    int bind_any_address() override;
    bool from_sockaddr(const sockaddr* address, IMgcNetworkAddress* out) override;
    bool to_sockaddr(const IMgcNetworkAddress* address, sockaddr* out, int* length) override;
    int create_socket() override;
};

int create_datagram_socket(IMgcNetworkAddress::EProtocol protocol, uint16_t port, IMgcDataGramSocket** out);
int mgc_create_datagram_socket(IMgcNetworkAddress::EProtocol protocol, IMgcDataGramSocket** out);
int mgc_create_datagram_socket_on_port(IMgcNetworkAddress::EProtocol protocol, uint16_t port, IMgcDataGramSocket** out);
