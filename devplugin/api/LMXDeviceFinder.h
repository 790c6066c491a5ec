// Discovery of supported printers: one broadcast GET of sysObjectID, the answers of supported models
// that pass the filters kept with address and model name, then read back one by one, the latest answer
// first.
#pragma once

#include <cstdint>

#include "devplugin/api/MgsFindDeviceSnmp.h"

class ILMXPluginUSM;

struct LMXFoundDevice {
    char sysObjectId[64];
    char modelName[64];
    char address[64];
    LMXFoundDevice* next;
};

struct LMXSupportedModel {
    const char* prefix;
    const char* name;
};

// The supported-model table, ended by a row of nulls.
extern const LMXSupportedModel kLMXSupportedModels[];

class CLMXDeviceFinder {
public:
    static constexpr int kFilterSlots = 50;

    CLMXDeviceFinder();
    virtual ~CLMXDeviceFinder();
    CLMXDeviceFinder(const CLMXDeviceFinder&) = delete;
    CLMXDeviceFinder& operator=(const CLMXDeviceFinder&) = delete;

    void set_community(const char* community);
    void add_filter(const char* prefix);
    void clear_filters();
    int start(IMgcNetworkAddress::EProtocol protocol, const char* destination, ILMXPluginUSM* settings,
              uint32_t timeout, uint32_t retries, uint32_t maxSize);
    int search(const LMXSupportedModel* models, int* count);
    bool get_next(char* address, char* modelName, char* reserved, char* sysObjectId);
    void reset_position();

private:
    struct ResultList {
        int32_t count;
        int32_t cursor;
        LMXFoundDevice* first;
    };
    void release_results();
    bool passes_filters(const char* sysObjectId) const;

    IMgsFindDeviceSnmp* m_request = nullptr;
    ResultList* m_results = nullptr;
    char m_filters[kFilterSlots][64];
    const LMXSupportedModel* m_models = nullptr;
    char m_community[256];
};
