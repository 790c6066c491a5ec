// The option reader of the supported device family: the common reader plus the check, made when the
// printer is opened, that its sysObjectID belongs to the supported model.
#pragma once

#include "devplugin/api/LMXDevCommOption.h"

class LMX_API CLMXTarn2Option : public CLMXDevCommOption {
public:
    CLMXTarn2Option();
    CLMXTarn2Option(const CLMXTarn2Option& other);
    CLMXTarn2Option& operator=(const CLMXTarn2Option& other);
    ~CLMXTarn2Option() override;

    int Init(IMgcNetworkAddress::EProtocol protocol, const char* address, ILMXPluginUSM* settings, uint32_t timeout,
             uint32_t retries, uint32_t maxSize) override;
    bool is_supported_OID(const char* oid) override;
    int get_option(const char* key, const char** text, int index) const override;
    int get_option(const char* key, int32_t* value, int index) const override;
    int get_option(const char* key, bool* value, int index) const override;
    using CLMXDevCommOption::get_option;

    const char* sys_object_id() const { return m_sysObjectId; }

private:
    int is_supported_device();

    char m_sysObjectId[256];
};
