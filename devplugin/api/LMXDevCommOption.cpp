/*
 * Reads the installed options of one printer over SNMP into fixed-size members and then answers
 * lookups by key from them without further traffic. Init stores the target, SetCommunityStr an
 * optional community, and refresh_options clears the old values and runs its reading steps in
 * order, with a request from open_request for each query. The device table is read early because
 * later steps, and many keys, ask has_device_index what is installed. The get_option overloads
 * look the key up and return the matching member or tray row. Before a refresh they see zeros,
 * empty texts and no trays.
 */
#include "devplugin/api/LMXDevCommOption.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "devplugin/api/LMXMediumSizes.h"
#include "devplugin/api/LMXOptionKeys.h"
#include "devplugin/api/LMXPluginUSM.h"
#include "devplugin/api/LMXRequest.h"
#include "devplugin/api/LMXText.h"
#include "devplugin/core/MgcAutoPtr.h"
#include "devplugin/core/MgcStatus.h"

using namespace lmxkeys;

namespace {

// The default ports apply when the address passed to Init names none.
constexpr int kPortUdp = 161;
constexpr int kPortIpx = 36879;
// These three are values of the device index column. The fax and booklet units decide whether
// their objects are queried at all, and the controller's row supplies the ROM version text.
constexpr int kFaxUnit = 104;
constexpr int kBookletUnit = 124;
constexpr int kController = 10;

// The table is taken by reference so that its length comes from the type and no end marker is
// needed. The comparison is exact and case-sensitive, the first match wins, and key must not be
// null because strcmp reads it.
template <size_t N>
const OptionKey* FindKey(const OptionKey (&table)[N], const char* key)
{
    for (const OptionKey& entry : table)
        if (std::strcmp(entry.key, key) == 0) return &entry;
    return nullptr;
}

constexpr const char* kSysNameOid = "1.3.6.1.2.1.1.5";
constexpr const char* kMemorySize = "1.3.6.1.2.1.25.2.2";
// Index, description and status of the Host Resources device table. The row callback fetches
// values by position in this array, so reordering it means changing the numbers given to
// LMXRowValue as well.
constexpr const char* kDeviceColumns[] = {"1.3.6.1.2.1.25.3.2.1.1", "1.3.6.1.2.1.25.3.2.1.3", "1.3.6.1.2.1.25.3.2.1.5"};
// Columns of the Printer MIB input table, in the positions 0 to 9 that refresh_input_tray_table
// reads: type, dimension unit, feed and cross-feed size, capacity unit, maximum, level, name,
// description and media type.
constexpr const char* kInputColumns[] = {
    "1.3.6.1.2.1.43.8.2.1.2",  "1.3.6.1.2.1.43.8.2.1.3",  "1.3.6.1.2.1.43.8.2.1.6",  "1.3.6.1.2.1.43.8.2.1.7",
    "1.3.6.1.2.1.43.8.2.1.8",  "1.3.6.1.2.1.43.8.2.1.9",  "1.3.6.1.2.1.43.8.2.1.10", "1.3.6.1.2.1.43.8.2.1.13",
    "1.3.6.1.2.1.43.8.2.1.18", "1.3.6.1.2.1.43.8.2.1.21"};
constexpr const char* kOutputColumns[] = {"1.3.6.1.2.1.43.9.2.1.2", "1.3.6.1.2.1.43.9.2.1.7",
                                          "1.3.6.1.2.1.43.9.2.1.24"};
constexpr const char* kMediaPathColumns[] = {"1.3.6.1.2.1.43.13.4.1.9"};
constexpr const char* kNetWareName = "1.3.6.1.4.1.32473.2.8.64.4.2.1.7.10.19159104";
// The answers come back in this order as values[0] to values[2] in refresh_fax_attributes.
constexpr const char* kFaxObjects[] = {"1.3.6.1.4.1.32473.2.8.64.4.2.1.5.10.13124141",
                                       "1.3.6.1.4.1.32473.2.8.64.4.2.1.5.10.13124142",
                                       "1.3.6.1.4.1.32473.2.8.64.4.2.1.5.10.13124143"};
// The order pairs with the members array in refresh_kqm_hrdev_detail_setting. The fax entry has to
// stay last, because it is dropped from the query by shortening the count from 6 to 5.
constexpr const char* kSettingObjects[] = {
    "1.3.6.1.4.1.32473.2.8.53.13.2.1.6.1.1.1", "1.3.6.1.4.1.32473.2.8.53.13.2.1.6.1.1.2",
    "1.3.6.1.4.1.32473.2.8.53.13.2.1.6.1.1.4", "1.3.6.1.4.1.32473.2.8.53.13.2.1.6.1.1.5",
    "1.3.6.1.4.1.32473.2.8.53.13.2.1.6.1.1.6", "1.3.6.1.4.1.32473.2.8.53.13.2.1.6.104.1.1"};
constexpr const char* kBookletObject = "1.3.6.1.4.1.32473.2.8.53.13.2.1.8.124.6.1";

}  // namespace

// The prefix has to end on a whole number of the identifier, not in the middle of one. With prefix
// 1.3.6.1.4 both 1.3.6.1.4 and 1.3.6.1.4.1 belong, while 1.3.6.1.41 does not, since the character
// after the match is a digit.
bool LMXBelongsToModel(const char* sysObjectId, const char* prefix)
{
    if (sysObjectId == nullptr || prefix == nullptr) return false;
    size_t length = std::strlen(prefix);
    // The character at length is read only after strncmp has matched that many characters, so the
    // index cannot pass the terminator of a shorter identifier.
    return std::strncmp(sysObjectId, prefix, length) == 0 &&
           (sysObjectId[length] == '\0' || sysObjectId[length] == '.');
}

CLMXDevCommOption::CLMXDevCommOption()
{
    m_address[0] = '\0';
    m_community[0] = '\0';
    initialize_data();
}

// Memberwise copying duplicates the option values, address and community, but the user name,
// passphrases and context name are pointers, so a copy refers to the same texts as the original.
CLMXDevCommOption::CLMXDevCommOption(const CLMXDevCommOption& other) = default;
CLMXDevCommOption& CLMXDevCommOption::operator=(const CLMXDevCommOption& other) = default;
CLMXDevCommOption::~CLMXDevCommOption() = default;

// The object deletes itself, so it must have been created with new and must not be used after this
// call.
void CLMXDevCommOption::destroy() { delete this; }

// The flag is kept apart from the text so that open_request can tell a community that was set,
// even an empty one, from one that was not. A change takes effect with the next request; Init
// leaves it alone.
void CLMXDevCommOption::SetCommunityStr(const char* community)
{
    LMXCopyText(m_community, community);
    m_communitySet = true;
}

// Clears what a refresh fills and keeps the target settings and community. The reading steps rely
// on this: they append rows behind the counts and only ever turn flags such as m_duplex on, so a
// second refresh without it would mix old and new options.
void CLMXDevCommOption::initialize_data()
{
    m_printerRomVersion[0] = m_sysName[0] = m_netWareSapUnitName[0] = '\0';
    m_duplex = m_inputManualFeed = m_offsetCatch = m_isdnG4Kit = m_lineSwitchKit = false;
    m_memorySize = m_faxMaxSpeedDial = m_faxType = 0;
    m_romMajor = m_romMinor = m_romRevision = 0;
    m_paperSizeGroup = m_paperSize8K = m_bookletImpression = m_limitedColor = m_minPasswordLength = m_userPrompt = 0;
    m_deviceCount = m_inputCount = m_outputCount = 0;
    std::memset(m_devices, 0, sizeof(m_devices));
    std::memset(m_inputs, 0, sizeof(m_inputs));
    std::memset(m_outputs, 0, sizeof(m_outputs));
}

// Stores the target without contacting the printer. It has to succeed before refresh_options,
// because until then the protocol is unset and the address empty.
int CLMXDevCommOption::Init(IMgcNetworkAddress::EProtocol protocol, const char* address, ILMXPluginUSM* settings,
                            uint32_t timeout, uint32_t retries, uint32_t maxSize)
{
    if (address == nullptr || settings == nullptr) return MGC_E_INVALIDARG;
    // An address with a port names the agent's port; one that does not fit the field is refused rather
    // than cut, which would name another printer.
    uint16_t port = 0;
    if (!LMXSplitAddress(address, m_address, sizeof(m_address), &port)) {
        m_address[0] = '\0';
        return MGC_E_INVALIDARG;
    }
    // Port 0 means that the address carried none. A UDP address without a port therefore uses 161,
    // while one with port 1161 keeps 1161. Any protocol other than UDP or IPX is refused.
    if (protocol == IMgcNetworkAddress::PROTOCOL_UDP_IPV4 || protocol == IMgcNetworkAddress::PROTOCOL_UDP_IPV6)
        m_port = port != 0 ? port : kPortUdp;
    else if (protocol == IMgcNetworkAddress::PROTOCOL_IPX)
        m_port = port != 0 ? port : kPortIpx;
    else
        return MGC_E_INVALIDARG;
    m_protocol = protocol;
    m_timeout = timeout;
    m_retries = retries;
    m_maxSize = maxSize;
    // The text getters return pointers that are stored as they are. The texts behind them must
    // stay valid for as long as this object opens requests, not just during this call.
    m_version = settings->get_version();
    m_userName = settings->get_user_name();
    m_securityLevel = settings->get_security_level();
    m_authProtocol = settings->get_auth_protocol();
    m_privProtocol = settings->get_priv_protocol();
    m_authPassphrase = settings->get_auth_passphrase();
    m_privPassphrase = settings->get_priv_passphrase();
    m_contextName = settings->get_context_name();
    return MGC_OK;
}

IMgsGetData* CLMXDevCommOption::open_request(int* status, const char* failedInit) const
{
    LMXTarget target{m_protocol,
                     m_address,
                     m_port,
                     m_timeout,
                     m_retries,
                     m_maxSize,
                     m_version,
                     {m_userName, m_securityLevel, m_authProtocol, m_privProtocol, m_authPassphrase, m_privPassphrase,
                      m_contextName},
                     m_communitySet ? m_community : nullptr};
    // The shared log texts are copied so that the init text can be replaced for this one request
    // without altering it for the others.
    LMXStepLogs logs = kLMXOptionLogs;
    logs.init = failedInit;
    return LMXOpenRequest(target, logs, status);
}

// The release pointer gives the request back on every return path. When no request could be
// opened, the status returned is the one open_request filled in.
int CLMXDevCommOption::get_text(const char* oid, bool scalar, char* text) const
{
    int status = MGC_OK;
    CMgcReleasePtr<IMgsGetData> request(open_request(&status, kLMXOptionLogs.init));
    if (!request) return status;
    if ((status = request->add_oid_string(oid, scalar)) != MGC_OK) {
        LMXLog(kLMXOptionLogs.queue);
        return status;
    }
    if ((status = request->get_data(text)) != MGC_OK) {
        LMXLog(kLMXOptionLogs.walk);
        return status;
    }
    return MGC_OK;
}

// The first failing step ends the refresh and its status is returned. Values read by earlier steps
// stay, and those of the steps not reached keep the zeros from initialize_data, so a failed
// refresh can leave a partly filled object.
int CLMXDevCommOption::refresh_options()
{
    initialize_data();
    // The device table step must precede the fax, detail setting and booklet steps. With an empty
    // table has_device_index answers false, and they would skip their objects while still
    // reporting success.
    int (CLMXDevCommOption::*const steps[])() = {
        &CLMXDevCommOption::refresh_system_attributes,   &CLMXDevCommOption::refresh_hrdevice_table,
        &CLMXDevCommOption::refresh_input_tray_table,    &CLMXDevCommOption::refresh_output_tray_table,
        &CLMXDevCommOption::refresh_memory_size,         &CLMXDevCommOption::refresh_prt_media_table,
        &CLMXDevCommOption::refresh_netware_attributes,  &CLMXDevCommOption::refresh_fax_attributes,
        &CLMXDevCommOption::refresh_kqm_hrdev_detail_setting, &CLMXDevCommOption::refresh_finisher_booklet_info,
    };
    for (auto step : steps) {
        int status = (this->*step)();
        if (status != MGC_OK) return status;
    }
    return MGC_OK;
}

int CLMXDevCommOption::refresh_system_attributes()
{
    char text[CMgsGetData::kTextSize] = {};
    if (int status = get_text(kSysNameOid, true, text); status != MGC_OK) return status;
    LMXCopyText(m_sysName, text);
    return MGC_OK;
}

int CLMXDevCommOption::refresh_hrdevice_table()
{
    int status = MGC_OK;
    CMgcReleasePtr<IMgsGetData> request(open_request(&status, kLMXOptionLogs.init));
    if (!request) return status;
    status = LMXWalk(request.get(), kDeviceColumns, std::size(kDeviceColumns), kLMXOptionLogs, [&](IMgsPdu* row) -> int {
        // Rows beyond the 50 that fit are passed over with MGC_OK, so a printer with more devices
        // does not make the refresh fail. Devices in those rows count as not installed.
        if (m_deviceCount >= kMaxDevices) return MGC_OK;
        DeviceEntry& entry = m_devices[m_deviceCount++];
        entry.index = LMXValueInt(LMXRowValue(row, 0));
        LMXValueText(LMXRowValue(row, 1), entry.description);
        entry.status = LMXValueInt(LMXRowValue(row, 2));
        if (entry.index == kController) {
            LMXCopyText(m_printerRomVersion, entry.description);
            // A controller text that does not follow the version banner leaves the version numbers at 0
            // (logged) but does not keep the other options from being read.
            parse_version_value();
        }
        return MGC_OK;
    });
    return status;
}

void CLMXDevCommOption::MediaDimensionToMediumSize(int32_t unit, int32_t feed, int32_t crossFeed, int32_t* sizeCode,
                                                   int32_t* direction)
{
    // The outputs are left untouched on refusal, so callers set their defaults first. Negative
    // sizes, which the Printer MIB uses for unknown or unspecified dimensions, are refused here
    // too.
    if (unit != 4 || feed < 0 || crossFeed < 0 || sizeCode == nullptr || direction == nullptr) return;
    // Sorting the edges lets one table row serve both feed directions. For a row of 210000 by
    // 297000, feed 297000 with cross feed 210000 gives its code and direction 3; the two swapped
    // give the same code and direction 2. Equal edges give 3.
    int64_t shorter = feed < crossFeed ? feed : crossFeed;
    int64_t longer = feed < crossFeed ? crossFeed : feed;
    // The first row within the tolerance wins, so the order of the table decides where two sizes
    // lie close together.
    for (const LMXMediumSize& size : kLMXMediumSizes) {
        int64_t d1 = shorter - size.shorterEdge;
        int64_t d2 = longer - size.longerEdge;
        if (d1 >= -2000 && d1 <= 2000 && d2 >= -2000 && d2 <= 2000) {
            *sizeCode = size.code;
            *direction = feed >= crossFeed ? 3 : 2;
            return;
        }
    }
}

void CLMXDevCommOption::ConvertMediumLevel(int32_t unit, int32_t maxCapacity, int32_t level, int32_t* maxOut,
                                           int32_t* percent)
{
    if (unit != 8 || maxOut == nullptr || percent == nullptr) return;
    *maxOut = maxCapacity;
    // A negative level is a special answer in the Printer MIB, not a sheet count, and is reported
    // as -1. Testing the capacity here also keeps zero out of the division. The level is widened
    // to 64 bits because times 100 it would overflow an int32_t above about 21 million.
    if (level < 0 || maxCapacity < 1)
        *percent = -1;
    else
        *percent = static_cast<int32_t>((static_cast<int64_t>(level) * 100 + 50) / maxCapacity);
}

int CLMXDevCommOption::refresh_input_tray_table()
{
    int status = MGC_OK;
    CMgcReleasePtr<IMgsGetData> request(open_request(&status, kLMXOptionLogs.init));
    if (!request) return status;
    int row = 0;
    return LMXWalk(request.get(), kInputColumns, std::size(kInputColumns), kLMXOptionLogs, [&](IMgsPdu* answer) -> int {
        // Counted before the capacity test, so the stored row is the tray's position in the walk,
        // starting at 1.
        ++row;
        // Trays past the twentieth are ignored altogether, which also means that a manual feed
        // among them does not set m_inputManualFeed.
        if (m_inputCount >= kMaxTrays) return MGC_OK;
        InputTrayEntry& entry = m_inputs[m_inputCount++];
        entry.row = row;
        entry.type = LMXValueInt(LMXRowValue(answer, 0));
        int32_t dimUnit = LMXValueInt(LMXRowValue(answer, 1));
        entry.feedDimChosen = LMXValueInt(LMXRowValue(answer, 2));
        entry.crossFeedDimChosen = LMXValueInt(LMXRowValue(answer, 3));
        int32_t capacityUnit = LMXValueInt(LMXRowValue(answer, 4));
        int32_t maxCapacity = LMXValueInt(LMXRowValue(answer, 5));
        int32_t level = LMXValueInt(LMXRowValue(answer, 6));
        LMXValueText(LMXRowValue(answer, 7), entry.name);
        LMXValueText(LMXRowValue(answer, 8), entry.description);
        LMXValueText(LMXRowValue(answer, 9), entry.mediaType);
        // These values remain when MediaDimensionToMediumSize finds no match, for example for a
        // custom size or another unit.
        entry.mediumSize = 10000;
        entry.direction = 1;
        MediaDimensionToMediumSize(dimUnit, entry.feedDimChosen, entry.crossFeedDimChosen, &entry.mediumSize,
                                   &entry.direction);
        // Both stay -1 when the capacity unit is not sheets, because ConvertMediumLevel then
        // writes nothing.
        entry.maxCapacity = entry.level = -1;
        ConvertMediumLevel(capacityUnit, maxCapacity, level, &entry.maxCapacity, &entry.level);
        // Type 5 is the manual sheet feed of the Printer MIB. One such tray is enough, and later
        // rows do not clear the flag.
        if (entry.type == 5) m_inputManualFeed = true;
        return MGC_OK;
    });
}

int CLMXDevCommOption::refresh_output_tray_table()
{
    int status = MGC_OK;
    CMgcReleasePtr<IMgsGetData> request(open_request(&status, kLMXOptionLogs.init));
    if (!request) return status;
    int row = 0;
    return LMXWalk(request.get(), kOutputColumns, std::size(kOutputColumns), kLMXOptionLogs, [&](IMgsPdu* answer) -> int {
        ++row;
        if (m_outputCount >= kMaxTrays) return MGC_OK;
        OutputTrayEntry& entry = m_outputs[m_outputCount++];
        entry.row = row;
        entry.type = LMXValueInt(LMXRowValue(answer, 0));
        LMXValueText(LMXRowValue(answer, 1), entry.name);
        entry.offsetStacking = LMXValueInt(LMXRowValue(answer, 2));
        // The value 3 means that offset stacking is switched on. A single stored tray with it sets
        // the option for the whole printer, while the per-tray answer in get_option tests the
        // tray's own value.
        if (entry.offsetStacking == 3) m_offsetCatch = true;
        return MGC_OK;
    });
}

int CLMXDevCommOption::refresh_memory_size()
{
    int status = MGC_OK;
    CMgcReleasePtr<IMgsGetData> request(open_request(&status, kLMXOptionLogs.init));
    if (!request) return status;
    if ((status = request->add_oid_string(kMemorySize, true)) != MGC_OK) {
        LMXLog(kLMXOptionLogs.queue);
        return status;
    }
    int value = 0;
    if ((status = request->get_data(&value)) != MGC_OK) {
        LMXLog(kLMXOptionLogs.walk);
        return status;
    }
    // The Host Resources MIB gives the memory size in units of 1024 bytes. It is stored that way
    // and divided only when the megabyte key is asked for.
    m_memorySize = value;
    return MGC_OK;
}

int CLMXDevCommOption::refresh_prt_media_table()
{
    int status = MGC_OK;
    CMgcReleasePtr<IMgsGetData> request(open_request(&status, kLMXOptionLogs.init));
    if (!request) return status;
    return LMXWalk(request.get(), kMediaPathColumns, 1, kLMXOptionLogs, [&](IMgsPdu* answer) -> int {
        int32_t type = LMXValueInt(LMXRowValue(answer, 0));
        // Types 3 and 4 are the long-edge and short-edge duplex paths of the Printer MIB. One such
        // path among the rows is enough, and with none the flag stays false.
        if (type == 3 || type == 4) m_duplex = true;
        return MGC_OK;
    });
}

int CLMXDevCommOption::refresh_netware_attributes()
{
    char text[CMgsGetData::kTextSize] = {};
    if (int status = get_text(kNetWareName, false, text); status != MGC_OK) return status;
    LMXCopyText(m_netWareSapUnitName, text);
    return MGC_OK;
}

// Searches the rows stored by the last refresh, so the answer is false for everything before one.
// The status is MGC_OK whether or not the index is found; only the return value tells.
bool CLMXDevCommOption::has_device_index(int index, int* status) const
{
    mgc_set_status(status, MGC_OK);
    for (int i = 0; i < m_deviceCount; ++i)
        if (m_devices[i].index == index) return true;
    return false;
}

int CLMXDevCommOption::refresh_fax_attributes()
{
    // A printer without the fax unit is not an error: nothing is sent and the fax members keep
    // their cleared values.
    if (!has_device_index(kFaxUnit, nullptr)) return MGC_OK;
    int status = MGC_OK;
    CMgcReleasePtr<IMgsGetData> request(open_request(&status, kLMXOptionLogs.init));
    if (!request) return status;
    for (const char* oid : kFaxObjects)
        if ((status = request->add_oid_string(oid, false)) != MGC_OK) {
            LMXLog(kLMXOptionLogs.queue);
            return status;
        }
    int values[3] = {};
    if ((status = request->get_data(values, 3)) != MGC_OK) {
        LMXLog(kLMXOptionLogs.walk);
        return status;
    }
    // Only the value 1 counts as a fitted kit; any other number reads as absent.
    m_isdnG4Kit = values[0] == 1;
    m_lineSwitchKit = values[1] == 1;
    m_faxMaxSpeedDial = values[2];
    return MGC_OK;
}

int CLMXDevCommOption::refresh_kqm_hrdev_detail_setting()
{
    int status = MGC_OK;
    CMgcReleasePtr<IMgsGetData> request(open_request(&status, kLMXOptionLogs.init));
    if (!request) return status;
    // The sixth object is the fax type, requested only when the fax unit is present. Without it
    // the loops stop at 5 and m_faxType stays 0.
    int count = has_device_index(kFaxUnit, nullptr) ? 6 : 5;
    for (int i = 0; i < count; ++i)
        if ((status = request->add_oid_string(kSettingObjects[i], false)) != MGC_OK) {
            LMXLog(kLMXOptionLogs.queue);
            return status;
        }
    int values[6] = {};
    if ((status = request->get_data(values, count)) != MGC_OK) {
        LMXLog(kLMXOptionLogs.walk);
        return status;
    }
    // Each position takes the value of the object at the same position in kSettingObjects, so the
    // two lists have to change together.
    int32_t* members[] = {&m_paperSizeGroup, &m_paperSize8K, &m_limitedColor, &m_minPasswordLength, &m_userPrompt,
                          &m_faxType};
    // A negative answer is stored as 0, the same value an option has before it is read.
    for (int i = 0; i < count; ++i) *members[i] = values[i] < 0 ? 0 : values[i];
    return MGC_OK;
}

int CLMXDevCommOption::refresh_finisher_booklet_info()
{
    if (!has_device_index(kBookletUnit, nullptr)) return MGC_OK;
    char text[CMgsGetData::kTextSize] = {};
    if (int status = get_text(kBookletObject, false, text); status != MGC_OK) return status;
    int impression = 0;
    // The text "Max Impression = 15" gives 15. A text in another form leaves the option at 0 and
    // does not fail the refresh.
    if (std::sscanf(text, "Max Impression = %d", &impression) == 1) m_bookletImpression = impression;
    return MGC_OK;
}

int CLMXDevCommOption::parse_version_value()
{
    static constexpr char kBanner[] = "Printer Controller v";
    int major = 0, minor = 0, revision = 0;
    // sizeof counts the terminator, so one less is the 20 characters of the banner, and scanning
    // starts right behind the v. "Printer Controller v2.10.3" gives 2, 10 and 3, while "v2.10"
    // yields two numbers and is refused. The locals are copied to the members only after all three
    // were read, so a refused text changes none of them.
    if (std::strncmp(m_printerRomVersion, kBanner, sizeof(kBanner) - 1) != 0 ||
        std::sscanf(m_printerRomVersion + sizeof(kBanner) - 1, "%d.%d.%d", &major, &minor, &revision) != 3) {
        LMXLog("invalid PrinterROMVersion format");
        return MGC_E_FAIL;
    }
    m_romMajor = major;
    m_romMinor = minor;
    m_romRevision = revision;
    return MGC_OK;
}

// Answers from the values of the last refresh. On an error the output is not written, so a caller
// has to check the status before using it. The index matters for tray keys alone and is ignored
// for the others.
int CLMXDevCommOption::get_option(const char* key, bool* value, int index) const
{
    if (key == nullptr || value == nullptr) return MGC_E_INVALIDARG;
    const OptionKey* entry = FindKey(kBooleanKeys, key);
    if (entry == nullptr) return MGC_E_NOTSUPPORTED;
    // The bound is the number of rows stored, not the array size. An index is zero-based and
    // differs from the tray's row number, which starts at 1.
    if (entry->tray == kOutputTray && (index < 0 || index >= m_outputCount)) return MGC_E_OUTOFRANGE;
    switch (entry->source) {
    case Source::Device:
        *value = has_device_index(entry->a, nullptr);
        break;
    case Source::DeviceOr3:
        *value = has_device_index(entry->a, nullptr) || has_device_index(entry->b, nullptr) ||
                 has_device_index(entry->c, nullptr);
        break;
    // The first device has to be present and the other two absent, so fitting either of those
    // turns the answer to false.
    case Source::Center2:
        *value = has_device_index(entry->a, nullptr) && !has_device_index(entry->b, nullptr) &&
                 !has_device_index(entry->c, nullptr);
        break;
    case Source::OutputStacking:
        *value = m_outputs[index].offsetStacking == 3;
        break;
    // All remaining boolean keys select a flag by position, so the order of this array must agree
    // with the numbers in the key table.
    default: {
        const bool flags[] = {m_duplex, m_offsetCatch, m_inputManualFeed, m_isdnG4Kit, m_lineSwitchKit};
        *value = flags[entry->a];
    }
    }
    return MGC_OK;
}

int CLMXDevCommOption::get_option(const char* key, int32_t* value, int index) const
{
    if (key == nullptr || value == nullptr) return MGC_E_INVALIDARG;
    const OptionKey* entry = FindKey(kIntegerKeys, key);
    if (entry == nullptr) return MGC_E_NOTSUPPORTED;
    if (entry->tray == kInputTray && (index < 0 || index >= m_inputCount)) return MGC_E_OUTOFRANGE;
    switch (entry->source) {
    // Whole megabytes, rounded down: 524288 gives 512, and 1535 gives 1.
    case Source::MemoryMByte:
        *value = m_memorySize / 1024;
        break;
    // Device 137 is tested first, so a printer listing both 137 and 162 reports 6. With neither
    // the type is 0.
    case Source::FinisherType:
        *value = has_device_index(137, nullptr) ? 6 : has_device_index(162, nullptr) ? 7 : 0;
        break;
    // The status comes from the first row with the wanted index. 0 is returned with MGC_OK when
    // the device is not listed.
    case Source::FaxSipStatus:
        *value = 0;
        for (int i = 0; i < m_deviceCount; ++i)
            if (m_devices[i].index == entry->a) {
                *value = m_devices[i].status;
                break;
            }
        break;
    case Source::InputCount:
        *value = m_inputCount;
        break;
    case Source::OutputCount:
        *value = m_outputCount;
        break;
    // The entry's number is taken relative to kRow, so the fields must stand in the order of the
    // key constants that begin there. The index was checked above.
    case Source::InputField: {
        const InputTrayEntry& tray = m_inputs[index];
        const int32_t fields[] = {tray.row,         tray.type,  tray.mediumSize,    tray.direction,
                                  tray.maxCapacity, tray.level, tray.feedDimChosen, tray.crossFeedDimChosen};
        *value = fields[entry->a - kRow];
        break;
    }
    // Numbers kept once per printer are selected relative to kMemory. A new key of this kind needs
    // its constant and its place in this array added together.
    default: {
        const int32_t numbers[] = {m_memorySize,    m_faxMaxSpeedDial, m_faxType,         m_romMajor,
                                   m_romMinor,      m_romRevision,     m_paperSizeGroup,  m_paperSize8K,
                                   m_bookletImpression, m_limitedColor, m_userPrompt,    m_minPasswordLength};
        *value = numbers[entry->a - kMemory];
    }
    }
    return MGC_OK;
}

// No option is held as an unsigned number, so any valid call is answered with MGC_E_NOTSUPPORTED.
// Such values are read through the int32_t overload.
int CLMXDevCommOption::get_option(const char* key, uint32_t* value, int) const
{
    if (key == nullptr || value == nullptr) return MGC_E_INVALIDARG;
    return MGC_E_NOTSUPPORTED;
}

// The text returned is a pointer into this object, not a copy. It changes with the next
// refresh_options and ends with the object, so a caller who needs it longer has to copy it.
int CLMXDevCommOption::get_option(const char* key, const char** text, int index) const
{
    if (key == nullptr || text == nullptr) return MGC_E_INVALIDARG;
    const OptionKey* entry = FindKey(kTextKeys, key);
    if (entry == nullptr) return MGC_E_NOTSUPPORTED;
    if (entry->tray == kInputTray && (index < 0 || index >= m_inputCount)) return MGC_E_OUTOFRANGE;
    if (entry->tray == kOutputTray && (index < 0 || index >= m_outputCount)) return MGC_E_OUTOFRANGE;
    switch (entry->a) {
    case kRomText: *text = m_printerRomVersion; break;
    case kSysName: *text = m_sysName; break;
    case kNetWare: *text = m_netWareSapUnitName; break;
    case kTrayName: *text = m_inputs[index].name; break;
    case kTrayDescription: *text = m_inputs[index].description; break;
    case kTrayMediaType: *text = m_inputs[index].mediaType; break;
    // Only the output tray name may arrive here. A new text key needs a case of its own, or it
    // would read m_outputs with an index that was not checked against it.
    default: *text = m_outputs[index].name; break;
    }
    return MGC_OK;
}
