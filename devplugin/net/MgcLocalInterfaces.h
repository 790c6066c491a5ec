// The network service's questions about the local host's adapters: whether a transport can be used,
// how many adapters a protocol has, an adapter's hardware (MAC) address, whether a MAC address is this
// host's, and which local address the host uses towards a destination.
#pragma once

#include <cstddef>
#include <cstdint>

#include "devplugin/core/MgcCriticalSection.h"
#include "devplugin/net/MgcLocalNetworkTables.h"
#include "devplugin/net/MgcNetworkAddress.h"

class CMgcByteString;
struct _IP_ADAPTER_INFO;
struct _IP_ADAPTER_ADDRESSES;

// The IP Helper adapter lists of one question; each fetch frees the previous list of its kind.
class CMgcAdapterList {
public:
    CMgcAdapterList() = default;
    ~CMgcAdapterList();
    CMgcAdapterList(const CMgcAdapterList&) = delete;
    CMgcAdapterList& operator=(const CMgcAdapterList&) = delete;

    // 0, or -10 when the IP Helper library does not load.
    int init();
    // 0 with the first record; -10 function missing, -7 no list, -3 no memory.
    int get_ipv4_adapters(_IP_ADAPTER_INFO** first);
    int get_ipv6_adapters(_IP_ADAPTER_ADDRESSES** first);

private:
    unsigned char* m_ipv4 = nullptr;
    unsigned char* m_ipv6 = nullptr;
};

// The IPv4 source-address choice from the host's route and address tables.
class CMgcLocalNetworkProvider {
public:
    static CMgcLocalNetworkProvider& instance();
    CMgcCriticalSection& lock() { return m_lock; }

    int get_source_address(const IMgcNetworkAddress* destination, IMgcNetworkAddress** out);
    // Mode 0: IP Helper, else the extension agent; 1 extension agent; 2 IP Helper.
    int select_backend(int mode);
    int refresh();
    void release_tables();
    int find_source(const IMgcNetworkAddress* destination, IMgcNetworkAddress* address);

    // For tests: a back end of the caller's (owned from then on); null drops the current one.
    void set_backend(IMgcLocalNetworkTables* backend);

    ~CMgcLocalNetworkProvider();

private:
    CMgcLocalNetworkProvider() = default;
    int address_of_interface(uint32_t index, uint32_t* address);

    CMgcCriticalSection m_lock;
    IMgcLocalNetworkTables* m_backend = nullptr;
    CMgcIpAddressTable* m_addresses = nullptr;
    CMgcRouteTable* m_routes = nullptr;
};

int mgc_net_is_transport_available(IMgcNetworkAddress::EProtocol protocol, bool* out);
int mgc_net_get_adapter_count(IMgcNetworkAddress::EProtocol protocol, int* count);
int mgc_net_get_mac_address(IMgcNetworkAddress::EProtocol protocol, const char* address, CMgcByteString** out);
int mgc_net_has_mac_address(const char* mac, bool* out);
int mgc_net_get_source_address(const IMgcNetworkAddress* destination, IMgcNetworkAddress** out);
// "%02X-%02X-%02X-%02X-%02X-%02X" of the first six bytes.
void mgc_mac_text(const unsigned char* bytes, char (&out)[18]);
