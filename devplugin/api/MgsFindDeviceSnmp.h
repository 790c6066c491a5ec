// The find-device request object: one GET sent as a broadcast, one answer per device.
#pragma once

#include "devplugin/api/MgsRequestObject.h"
#include "devplugin/snmp/MgsLists.h"

class IMgsFindDeviceSnmp {
public:
    virtual void destroy() = 0;
    virtual void set_community(const char* community) = 0;
    virtual int init(const char* address, IMgcNetworkAddress::EProtocol protocol, uint16_t port, int version,
                     const MgsUsmSettings* settings, uint32_t timeout, uint32_t retries, uint32_t maxSize) = 0;
    // Always queued as a scalar (.0 appended).
    virtual int add_oid_string(const char* oid) = 0;
    // On 0 *answers is a new list (the caller releases it) with one packet per answering device.
    virtual int send_broad_cast(IMgsSnmpPacketList** answers) = 0;
    virtual int get_protocol(const char* address, int* protocol) = 0;

protected:
    virtual ~IMgsFindDeviceSnmp() = default;
};

class CMgsFindDeviceSnmp : public CMgsRequestObject, public IMgsFindDeviceSnmp {
public:
    CMgsFindDeviceSnmp() = default;

    void destroy() override { delete this; }
    void set_community(const char* community) override { CMgsRequestObject::set_community(community); }
    int init(const char* address, IMgcNetworkAddress::EProtocol protocol, uint16_t port, int version,
             const MgsUsmSettings* settings, uint32_t timeout, uint32_t retries, uint32_t maxSize) override
    {
        return CMgsRequestObject::init(address, protocol, port, version, settings, timeout, retries, maxSize);
    }
    int add_oid_string(const char* oid) override { return add_oid(oid, true); }
    int send_broad_cast(IMgsSnmpPacketList** answers) override;
    int get_protocol(const char* address, int* protocol) override
    {
        return CMgsRequestObject::get_protocol(address, protocol);
    }

protected:
    ~CMgsFindDeviceSnmp() override = default;
};

IMgsFindDeviceSnmp* mgc_create_find_device_snmp(int* status);
