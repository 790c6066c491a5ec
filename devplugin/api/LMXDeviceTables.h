// The information tables of one opened printer: storage, devices, printer status, input and output
// trays, toners, alerts and jobs, read on demand into the exported records; job cancel and character
// sets.
#pragma once

#include <cstdint>
#include <vector>

#include "devplugin/api/LMXRecords.h"
#include "devplugin/api/LMXRequest.h"

class ILMXPluginUSM;

// A caller sets up an object with initialize, chooses communities if needed, counts a table,
// fetches its records and ends with release(). Each table has its own vector, so refreshing one
// leaves the others as they were.
class CLMXDeviceTables {
public:
    CLMXDeviceTables();
    virtual ~CLMXDeviceTables();
    CLMXDeviceTables(const CLMXDeviceTables&) = delete;
    CLMXDeviceTables& operator=(const CLMXDeviceTables&) = delete;

    // Returns MGC_E_INVALIDARG for a null address or settings, an address that cannot be split, or
    // a protocol other than UDP over IPv4 or IPv6 and IPX.
    int initialize(IMgcNetworkAddress::EProtocol protocol, const char* address, ILMXPluginUSM* settings,
                   uint32_t timeout, uint32_t retries, uint32_t maxSize);
    void set_read_community(const char* community);
    void set_write_community(const char* community);

    // The count methods read the printer again and replace the stored records; on failure *count
    // is not written.
    int get_number_of_storage_info(int* count);
    int get_number_of_device_info(int* count);
    int get_number_of_input_tray_info(int* count);
    int get_number_of_input_tray_info_ex(int* count);
    int get_number_of_output_tray_info(int* count);
    int get_number_of_toner_info(int* count);
    int get_number_of_alert_info(int* count);
    // kind 0 keeps all jobs, 1 those whose state is not 17, and 2 those whose state is 17.
    int get_number_of_job_info(int kind, int* count);

    // An index at or past the stored count gives MGC_E_OUTOFRANGE and leaves *out untouched.
    int get_storage_info(unsigned index, LMXStorageInfo* out) const;
    int get_device_info(unsigned index, LMXDeviceInfo* out) const;
    int get_input_tray_info(unsigned index, LMXInputTrayInfo* out) const;
    int get_input_tray_info_ex(unsigned index, LMXInputTrayInfoEx* out) const;
    int get_output_tray_info(unsigned index, LMXOutputTrayInfo* out) const;
    int get_toner_info(unsigned index, LMXTonerInfo* out) const;
    int get_alert_info(unsigned index, LMXAlertInfo* out) const;
    int get_job_info(unsigned index, LMXJobInfo* out) const;
    // Not const, because it reads the printer on each call and needs no count beforehand.
    int get_printer_info(LMXPrinterInfo* out);

    int cancel_job(const char* jobId);
    // kind 0 selects the standard character set and 1 the private one; other values are refused.
    int get_char_set(int kind, int* out);

    void release();

    // The index text "101.n.o1...on" of a job id, written into out (256 bytes).
    static int make_job_index(const char* jobId, char* out, size_t size);
    // The job id carried by a row index "device.n.o1...on" (as text), written into out.
    static int read_job_id(const char* indexText, char* out, size_t size);
    // The six fields of a DateAndTime value's octets.
    static LMXDateTime decode_date_time(const IMgsSnmpValue* value);

private:
    int refresh_storage_table();
    int refresh_device_table();
    int refresh_printer_status();
    int refresh_input_tray_table();
    int refresh_input_tray_table_ex();
    int refresh_output_tray_table();
    int refresh_toner_table();
    int refresh_alert_table();
    int refresh_job_table(int kind);
    int read_char_set(const char* localizationColumn, const char* charSetColumn, int* out);
    int read_indexed_int(const char* column, long first, long second, int* out);
    int read_job_text(long device, long textId, char* out, size_t size);

    LMXTarget target(bool write = false) const;
    IMgsGetData* open(int* status) const;
    template <class Visitor>
    int read_table(const char* const* columns, size_t count, Visitor&& visit);

    IMgcNetworkAddress::EProtocol m_protocol = IMgcNetworkAddress::PROTOCOL_UNSET;
    char m_address[64];
    uint16_t m_port = 0;
    uint32_t m_timeout = 0;
    uint32_t m_retries = 0;
    uint32_t m_maxSize = 0;
    char m_readCommunity[256];
    // Tells a community chosen by the caller from none at all, in which case the request object's
    // default applies.
    bool m_readCommunitySet = false;
    char m_writeCommunity[256];
    std::vector<LMXStorageInfo> m_storage;
    std::vector<LMXDeviceInfo> m_devices;
    LMXPrinterInfo m_printer{};
    std::vector<LMXInputTrayInfo> m_inputs;
    std::vector<LMXInputTrayInfoEx> m_inputsEx;
    std::vector<LMXOutputTrayInfo> m_outputs;
    std::vector<LMXTonerInfo> m_toners;
    std::vector<LMXAlertInfo> m_alerts;
    std::vector<LMXJobInfo> m_jobs;
    int32_t m_standardCharSet = 0;
    // 0 stands for not read yet; job texts cannot be addressed without it.
    int32_t m_privateCharSet = 0;
    // Stays -1 until initialize takes the version from the settings.
    int32_t m_version = -1;
    MgsUsmSettings m_usm{"", 0, 0, 0, "", "", ""};
};
