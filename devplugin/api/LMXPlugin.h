// The handle of the exported interface: one opened printer (option reader and device tables), one
// discovery state, the three communities and the SNMP version and user settings.
#pragma once

#include "devplugin/api/LMXDeviceFinder.h"
#include "devplugin/api/LMXDeviceTables.h"
#include "devplugin/api/LMXTarn2Option.h"

class ILMXPluginUSM;
struct LMXUsmParam;

class CLMXPlugin {
public:
    // Null when the handle or one of its parts cannot be made.
    static CLMXPlugin* create();
    virtual ~CLMXPlugin();
    CLMXPlugin(const CLMXPlugin&) = delete;
    CLMXPlugin& operator=(const CLMXPlugin&) = delete;

    int command_string(const char* command, const char* value);
    int find_devices(const char* destination, int transport, int version, const LMXUsmParam* settings, int timeout,
                     int retries, int* count);
    int init_device(const char* address, int transport, int version, const LMXUsmParam* settings, int timeout,
                    int retries);

    ILMXDeviceOption* options() const { return m_options; }
    CLMXDeviceFinder* finder() const { return m_finder; }
    CLMXDeviceTables* tables() const { return m_tables; }

    // The protocol of an exported transport number; false for a number without one.
    static bool protocol_of(int transport, IMgcNetworkAddress::EProtocol* protocol);

private:
    CLMXPlugin() = default;

    ILMXDeviceOption* m_options = nullptr;
    CLMXDeviceFinder* m_finder = nullptr;
    char m_findCommunity[256] = {};
    char m_getOptionCommunity[256] = {};
    char m_writeCommunity[256] = {};
    CLMXDeviceTables* m_tables = nullptr;
    ILMXPluginUSM* m_settings = nullptr;
};
