// The option reader of an opened printer: the target settings of one printer, one refresh that reads
// the installed options over SNMP, and answers by option key. Exported whole so that an outside
// caller can also use it directly.
#pragma once

#include <cstdint>

#include "devplugin/api/LMXExport.h"
#include "devplugin/net/MgcNetworkAddress.h"

class ILMXPluginUSM;
class IMgsGetData;

class LMX_API ILMXDeviceOption {
public:
    virtual void destroy() = 0;
    virtual void SetCommunityStr(const char* community) = 0;
    virtual int refresh_options() = 0;
    virtual int Init(IMgcNetworkAddress::EProtocol protocol, const char* address, ILMXPluginUSM* settings,
                     uint32_t timeout, uint32_t retries, uint32_t maxSize) = 0;
    virtual bool is_supported_OID(const char* oid) = 0;
    virtual int get_option(const char* key, const char** text, int index) const = 0;
    virtual int get_option(const char* key, uint32_t* value, int index) const = 0;
    virtual int get_option(const char* key, int32_t* value, int index) const = 0;
    virtual int get_option(const char* key, bool* value, int index) const = 0;
    virtual ~ILMXDeviceOption() = default;
};

class LMX_API CLMXDevCommOption : public ILMXDeviceOption {
public:
    static constexpr int kMaxDevices = 50;
    static constexpr int kMaxTrays = 20;

    struct DeviceEntry {
        int32_t index;
        int32_t status;
        char description[64];
    };
    struct InputTrayEntry {
        int32_t row;
        int32_t type;
        int32_t mediumSize;
        int32_t direction;
        int32_t maxCapacity;
        int32_t level;
        int32_t feedDimChosen;
        int32_t crossFeedDimChosen;
        char name[64];
        char description[256];
        char mediaType[256];
    };
    struct OutputTrayEntry {
        int32_t row;
        int32_t type;
        int32_t offsetStacking;
        char name[64];
    };

    CLMXDevCommOption();
    CLMXDevCommOption(const CLMXDevCommOption& other);
    CLMXDevCommOption& operator=(const CLMXDevCommOption& other);
    ~CLMXDevCommOption() override;

    void destroy() override;
    void SetCommunityStr(const char* community) override;
    int refresh_options() override;
    int Init(IMgcNetworkAddress::EProtocol protocol, const char* address, ILMXPluginUSM* settings, uint32_t timeout,
             uint32_t retries, uint32_t maxSize) override;
    int get_option(const char* key, const char** text, int index) const override;
    int get_option(const char* key, uint32_t* value, int index) const override;
    int get_option(const char* key, int32_t* value, int index) const override;
    int get_option(const char* key, bool* value, int index) const override;

protected:
    // Medium size code and feed direction of a tray's dimensions; nothing is written unless the unit is
    // micrometres (4) and a row of the size table matches within 2000 on both edges.
    static void MediaDimensionToMediumSize(int32_t unit, int32_t feed, int32_t crossFeed, int32_t* sizeCode,
                                           int32_t* direction);
    // Maximum capacity and level in percent; nothing is written unless the unit is sheets (8).
    static void ConvertMediumLevel(int32_t unit, int32_t maxCapacity, int32_t level, int32_t* maxOut,
                                   int32_t* percent);

    int refresh_system_attributes();
    int refresh_hrdevice_table();
    int refresh_input_tray_table();
    int refresh_output_tray_table();
    int refresh_memory_size();
    int refresh_prt_media_table();
    int refresh_netware_attributes();
    int refresh_fax_attributes();
    int refresh_kqm_hrdev_detail_setting();
    int refresh_finisher_booklet_info();
    int parse_version_value();
    bool has_device_index(int index, int* status) const;
    void initialize_data();

    // A get-data request object set up with this printer's target; null (and the status) on failure,
    // with the failing step logged.
    IMgsGetData* open_request(int* status, const char* failedInit) const;
    // One object's value as text into `text` (CMgsGetData::kTextSize bytes), the failing step logged.
    int get_text(const char* oid, bool scalar, char* text) const;

    IMgcNetworkAddress::EProtocol m_protocol = IMgcNetworkAddress::PROTOCOL_UNSET;
    char m_address[64];
    uint16_t m_port = 0;
    uint32_t m_timeout = 0;
    uint32_t m_retries = 0;
    uint32_t m_maxSize = 0;
    int32_t m_version = -1;
    const char* m_userName = "";
    int32_t m_securityLevel = 0;
    int32_t m_authProtocol = 0;
    int32_t m_privProtocol = 0;
    const char* m_authPassphrase = "";
    const char* m_privPassphrase = "";
    const char* m_contextName = "";
    char m_community[256];
    bool m_communitySet = false;
    char m_printerRomVersion[64];
    char m_sysName[256];
    char m_netWareSapUnitName[256];
    bool m_duplex = false;
    bool m_inputManualFeed = false;
    bool m_offsetCatch = false;
    bool m_isdnG4Kit = false;
    bool m_lineSwitchKit = false;
    int32_t m_memorySize = 0;
    int32_t m_faxMaxSpeedDial = 0;
    int32_t m_faxType = 0;
    int32_t m_romMajor = 0;
    int32_t m_romMinor = 0;
    int32_t m_romRevision = 0;
    int32_t m_paperSizeGroup = 0;
    int32_t m_paperSize8K = 0;
    int32_t m_bookletImpression = 0;
    int32_t m_limitedColor = 0;
    int32_t m_minPasswordLength = 0;
    int32_t m_userPrompt = 0;
    int32_t m_deviceCount = 0;
    DeviceEntry m_devices[kMaxDevices];
    int32_t m_inputCount = 0;
    InputTrayEntry m_inputs[kMaxTrays];
    int32_t m_outputCount = 0;
    OutputTrayEntry m_outputs[kMaxTrays];
};
