// The network service: what the library asks about address texts and the local host. One process-wide
// object, reached through the mgc_net_ functions; it uses the address-information functions of the
// socket library when that offers them, else it knows only IPv4 dotted text and the IPX text form.
#pragma once

#include "devplugin/core/MgcObjectList.h"
#include "devplugin/net/MgcNetworkAddress.h"

#include <cstdint>

class CMgcByteString;

// The addresses a host name stands for; owns them.
using IMgcAddressList = IMgcObjectList<IMgcNetworkAddress>;
inline IMgcAddressList* mgc_create_address_list(int* err) { return mgc_create_object_list<IMgcNetworkAddress>(err); }

class IMgcNetworkService {
public:
    virtual int normalize_address(const char* text, CMgcByteString** out) = 0;
    virtual int get_protocol(const char* text, IMgcNetworkAddress::EProtocol* out) = 0;
    virtual int resolve_addresses(const char* host, IMgcAddressList** out) = 0;
    virtual int get_host_name(const char* text, CMgcByteString** out) = 0;
    virtual int get_local_address(IMgcNetworkAddress::EProtocol protocol, IMgcNetworkAddress** out) = 0;
    virtual int get_service_port(const char* service, IMgcNetworkAddress::EProtocol protocol, uint16_t* port) = 0;
    virtual ~IMgcNetworkService() = default;
};

class CMgcNetworkService : public IMgcNetworkService {
public:
    int is_valid_address(const char* text, bool* out);
    int compare_address(const char* a, const char* b, bool* equal);
};

class CMgcNetworkServiceWs2 : public CMgcNetworkService {
public:
    int normalize_address(const char* text, CMgcByteString** out) override;
    int get_protocol(const char* text, IMgcNetworkAddress::EProtocol* out) override;
    int resolve_addresses(const char* host, IMgcAddressList** out) override;
    int get_host_name(const char* text, CMgcByteString** out) override;
    int get_local_address(IMgcNetworkAddress::EProtocol protocol, IMgcNetworkAddress** out) override;
    int get_service_port(const char* service, IMgcNetworkAddress::EProtocol protocol, uint16_t* port) override;
};

class CMgcNetworkServiceWs1 : public CMgcNetworkService {
public:
    int normalize_address(const char* text, CMgcByteString** out) override;
    int get_protocol(const char* text, IMgcNetworkAddress::EProtocol* out) override;
    int resolve_addresses(const char* host, IMgcAddressList** out) override;
    int get_host_name(const char* text, CMgcByteString** out) override;
    int get_local_address(IMgcNetworkAddress::EProtocol protocol, IMgcNetworkAddress** out) override;
    int get_service_port(const char* service, IMgcNetworkAddress::EProtocol protocol, uint16_t* port) override;
};

int mgc_net_initialize();
// Deletes the network-service singleton (the next use makes it again). Registered by a start-up step
// of the library, so it runs when the plug-in is unloaded.
void mgc_net_release();
int mgc_net_normalize_address(const char* text, CMgcByteString** out);
int mgc_net_get_protocol(const char* text, IMgcNetworkAddress::EProtocol* out);
int mgc_net_resolve_addresses(const char* host, IMgcAddressList** out);
int mgc_net_get_host_name(const char* text, CMgcByteString** out);
int mgc_net_get_local_address(IMgcNetworkAddress::EProtocol protocol, IMgcNetworkAddress** out);
int mgc_net_get_service_port(const char* service, IMgcNetworkAddress::EProtocol protocol, uint16_t* port);
int mgc_net_is_valid_address(const char* text, bool* out);
int mgc_net_compare_address(const char* a, const char* b, bool* equal);

// Socket-address family <-> protocol (AF_INET 1, AF_IPX 2, AF_INET6 4; other families 0).
IMgcNetworkAddress::EProtocol protocol_of_family(int family);
int family_of_protocol(IMgcNetworkAddress::EProtocol protocol);

// The text forms the older service knows.
bool is_ipv4_address_text(const char* text);
bool is_ipx_address_text(const char* text);
// IPv6 text (with "::" shortening) to 16 bytes, high byte of each group first: 0, or -2 for a null or
// unreadable text.
int ipv6_text_to_bytes(const char* text, uint8_t (&bytes)[16]);
