/*
 * Reads a printer's SNMP tables into vectors of plain records and hands them out by index. A count
 * call clears its vector, opens a request from the settings stored by initialize, walks the
 * table's columns and lets a visitor append records; the matching getter then copies one record
 * without a new request. So initialize comes first, and counting comes before indexing. Job rows
 * need more: they carry text ids, resolved by further requests that use the private character set
 * kept in the object. Job cancel is the one path that writes to the printer, under a row index
 * rebuilt from the job id.
 */
#include "devplugin/api/LMXDeviceTables.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "devplugin/api/LMXPluginUSM.h"
#include "devplugin/api/LMXText.h"
#include "devplugin/core/MgcAutoPtr.h"
#include "devplugin/core/MgcStatus.h"
#include "devplugin/snmp/MgsOid.h"
#include "devplugin/snmp/MgsSnmpValue.h"

namespace {

// initialize falls back on these ports when the address text carries none: 161, the standard SNMP
// agent port, for UDP over IPv4 or IPv6, and the second one for IPX.
constexpr uint16_t kPortUdp = 161;
constexpr uint16_t kPortIpx = 36879;

// In this and the following column lists the position in the array is the index a visitor passes
// to LMXRowValue, so entries cannot be moved or inserted without changing the matching refresh
// method. Here subcolumns 2, 4 and 5 are indexes 0, 1 and 2, and subcolumn 3, the description,
// comes last as index 3.
constexpr const char* kStorageColumns[] = {"1.3.6.1.2.1.25.2.3.1.2", "1.3.6.1.2.1.25.2.3.1.4", "1.3.6.1.2.1.25.2.3.1.5",
                                           "1.3.6.1.2.1.25.2.3.1.3"};
constexpr const char* kDeviceColumns[] = {"1.3.6.1.2.1.25.3.2.1.2", "1.3.6.1.2.1.25.3.2.1.5", "1.3.6.1.2.1.25.3.2.1.3"};
constexpr const char* kPrinterColumns[] = {"1.3.6.1.2.1.25.3.5.1.1", "1.3.6.1.2.1.25.3.5.1.2"};
// The first ten entries are read as integers and the last five as texts, a split InputRecord
// relies on. Subcolumns 14 to 17, 19 and 20 are left out, so index 12 is subcolumn 18, not 14.
constexpr const char* kInputColumns[] = {
    "1.3.6.1.2.1.43.8.2.1.2",  "1.3.6.1.2.1.43.8.2.1.3",  "1.3.6.1.2.1.43.8.2.1.4",  "1.3.6.1.2.1.43.8.2.1.5",
    "1.3.6.1.2.1.43.8.2.1.6",  "1.3.6.1.2.1.43.8.2.1.7",  "1.3.6.1.2.1.43.8.2.1.8",  "1.3.6.1.2.1.43.8.2.1.9",
    "1.3.6.1.2.1.43.8.2.1.10", "1.3.6.1.2.1.43.8.2.1.11", "1.3.6.1.2.1.43.8.2.1.12", "1.3.6.1.2.1.43.8.2.1.13",
    "1.3.6.1.2.1.43.8.2.1.18", "1.3.6.1.2.1.43.8.2.1.21", "1.3.6.1.2.1.43.8.2.1.22"};
// Walked apart from the other input columns, so that a printer which does not answer for this
// private column still yields its trays.
constexpr const char* kInputMediumSizeColumn[] = {"1.3.6.1.4.1.32473.1.2.9999.43.8.2.1.2"};
constexpr const char* kOutputColumns[] = {"1.3.6.1.2.1.43.9.2.1.2", "1.3.6.1.2.1.43.9.2.1.6", "1.3.6.1.2.1.43.9.2.1.7",
                                          "1.3.6.1.2.1.43.9.2.1.12"};
constexpr const char* kTonerColumns[] = {"1.3.6.1.2.1.43.11.1.1.5", "1.3.6.1.2.1.43.11.1.1.7", "1.3.6.1.2.1.43.11.1.1.8",
                                         "1.3.6.1.2.1.43.11.1.1.9", "1.3.6.1.2.1.43.11.1.1.6"};
constexpr const char* kAlertColumns[] = {"1.3.6.1.2.1.43.18.1.1.2", "1.3.6.1.2.1.43.18.1.1.4", "1.3.6.1.2.1.43.18.1.1.5",
                                         "1.3.6.1.2.1.43.18.1.1.6", "1.3.6.1.2.1.43.18.1.1.7", "1.3.6.1.2.1.43.18.1.1.8"};
// The job walk's columns in label order J1 ... J12; J1 is the root.
constexpr const char* kJobColumns[] = {
    "1.3.6.1.4.1.32473.2.8.59.6.1.1.4",  "1.3.6.1.4.1.32473.2.8.59.6.1.1.9",  "1.3.6.1.4.1.32473.2.8.59.6.1.1.10",
    "1.3.6.1.4.1.32473.2.8.59.16.1.1.5", "1.3.6.1.4.1.32473.2.8.59.16.1.1.6", "1.3.6.1.4.1.32473.2.8.59.6.1.1.5",
    "1.3.6.1.4.1.32473.2.8.59.6.1.1.6",  "1.3.6.1.4.1.32473.2.8.59.10.1.1.7", "1.3.6.1.4.1.32473.2.8.59.6.1.1.3",
    "1.3.6.1.4.1.32473.2.8.59.10.1.1.10", "1.3.6.1.4.1.32473.2.8.59.16.1.1.4", "1.3.6.1.4.1.32473.2.8.59.16.1.1.7"};
// read_job_text appends device, text id and character set to this column; device 101, text id 7
// and character set 3 give an OID ending in .101.7.3.
constexpr const char* kJobText = "1.3.6.1.4.1.32473.2.8.51.5.1.1.4";
constexpr const char* kJobOperation = "1.3.6.1.4.1.32473.2.8.76.3.2.1.1";
// The integer cancel_job sets in the kJobOperation column at the job's row index.
constexpr int32_t kCancelOperation = 1414;
constexpr const char* kStdLocalization = "1.3.6.1.2.1.43.5.1.1.2";
constexpr const char* kStdCharSet = "1.3.6.1.2.1.43.7.1.1.4";
constexpr const char* kPrivLocalization = "1.3.6.1.4.1.32473.2.8.51.3.1.1.1";
constexpr const char* kPrivCharSet = "1.3.6.1.4.1.32473.2.8.51.4.1.1.7";

// Both ends are inclusive: {1, 8} accepts 1 as well as 8.
struct CodeRange {
    int first, last;
};

// The code N of a text "prefix.N" when N (without leading zeros) lies in one of the ranges, else 0.
template <size_t R>
int32_t CodeOf(const char* text, const char* prefix, const CodeRange (&ranges)[R])
{
    size_t length = std::strlen(prefix);
    // The dot has to follow the prefix directly. Without that test the prefix 1.3.6.1.2.1.25.3.1
    // would also accept 1.3.6.1.2.1.25.3.10.5.
    if (std::strncmp(text, prefix, length) != 0 || text[length] != '.') return 0;
    const char* digits = text + length + 1;
    // A first digit of 1 to 9 rules out an empty tail, a sign, blanks and leading zeros, which
    // strtol would let through. The limit of four characters keeps the number at 9999 or below, so
    // the cast to int32_t cannot overflow.
    if (*digits < '1' || *digits > '9' || std::strlen(digits) > 4) return 0;
    char* end = nullptr;
    long number = std::strtol(digits, &end, 10);
    // Rejects a longer OID such as prefix.4.2, where strtol stops at the second dot.
    if (*end != '\0') return 0;
    // A number in a gap between ranges counts as unknown: with kStandardDeviceTypes, 6 and 10 are
    // returned unchanged while 7 gives 0.
    for (const CodeRange& range : ranges)
        if (number >= range.first && number <= range.last) return static_cast<int32_t>(number);
    return 0;
}

constexpr CodeRange kStorageTypes[] = {{1, 8}};
constexpr CodeRange kStandardDeviceTypes[] = {{1, 6}, {10, 21}};
constexpr CodeRange kPrivateDeviceTypes[] = {{101, 109}, {151, 154}, {201, 207}};
constexpr CodeRange kJobClasses[] = {{1, 12}};

int32_t StorageType(const char* text) { return CodeOf(text, "1.3.6.1.2.1.25.2.1", kStorageTypes); }
int32_t DeviceType(const char* text)
{
    // Standard and private codes share one result. Their ranges do not overlap (1 to 21 against
    // 101 to 207), so the number alone still tells which table it came from; 0 means that neither
    // matched.
    int32_t code = CodeOf(text, "1.3.6.1.2.1.25.3.1", kStandardDeviceTypes);
    return code != 0 ? code : CodeOf(text, "1.3.6.1.4.1.32473.2.8.52.2", kPrivateDeviceTypes);
}
int32_t JobClass(const char* text) { return CodeOf(text, "1.3.6.1.4.1.32473.2.8.58.2", kJobClasses); }

// The code text of a value (a dotted OID), empty when it has none.
std::string TextOf(const IMgsSnmpValue* value)
{
    // Zeroed first, so the text is terminated even if nothing gets written to it.
    char text[256] = {};
    LMXValueText(value, text);
    return text;
}

// The part of a row OID after the column: "a.b.c" for column.a.b.c; false when the OID does not lie
// under the column.
bool IndexAfter(const IMgsOid* oid, const char* column, std::string* index)
{
    if (oid == nullptr || oid->c_str() == nullptr) return false;
    size_t length = std::strlen(column);
    const char* text = oid->c_str();
    // The dot test keeps a column ending in .1.5 from matching a sibling ending in .1.50. For an
    // OID made of the column and .101.3.65 the index becomes "101.3.65"; on a mismatch *index
    // stays as it was.
    if (std::strncmp(text, column, length) != 0 || text[length] != '.') return false;
    *index = text + length + 1;
    return true;
}

// The getters share this bounds check. With three records, index 2 is the last valid one and 3
// gives MGC_E_OUTOFRANGE; a negative number passed by a caller turns into a huge unsigned one and
// is refused too. The record is copied, so a later refresh does not change what the caller holds.
template <class T>
int CopyRecord(const std::vector<T>& records, unsigned index, T* out)
{
    if (index >= records.size()) return MGC_E_OUTOFRANGE;
    *out = records[index];
    return MGC_OK;
}

}  // namespace

// The character arrays have no initialisers in the class, so they must become valid strings here,
// before target() can pass them on. The write community has a default that stays until
// set_write_community replaces it.
CLMXDeviceTables::CLMXDeviceTables()
{
    m_address[0] = '\0';
    m_readCommunity[0] = '\0';
    LMXCopyText(m_writeCommunity, "private");
}

CLMXDeviceTables::~CLMXDeviceTables() = default;

// Stores what target() later packs into each request; no request is opened here, so an unreachable
// printer shows up only at the first read.
int CLMXDeviceTables::initialize(IMgcNetworkAddress::EProtocol protocol, const char* address, ILMXPluginUSM* settings,
                                 uint32_t timeout, uint32_t retries, uint32_t maxSize)
{
    if (address == nullptr || settings == nullptr) return MGC_E_INVALIDARG;
    uint16_t port = 0;
    // The split writes straight into m_address, so a failure empties it again instead of leaving a
    // partial address behind.
    if (!LMXSplitAddress(address, m_address, sizeof(m_address), &port)) {
        m_address[0] = '\0';
        return MGC_E_INVALIDARG;
    }
    // A port of 0 means the address named none. A UDP address without a port therefore gets 161,
    // while one that names 1161 keeps 1161.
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
    // The version is read once, so a later change in the settings object takes effect only after
    // another initialize.
    m_version = settings->get_version();
    m_usm = {settings->get_user_name(),       settings->get_security_level(),  settings->get_auth_protocol(),
             settings->get_priv_protocol(),   settings->get_auth_passphrase(), settings->get_priv_passphrase(),
             settings->get_context_name()};
    return MGC_OK;
}

// The flag, not the text, records that a community was chosen: once this has been called, target()
// passes the stored text on even if it is empty.
void CLMXDeviceTables::set_read_community(const char* community)
{
    LMXCopyText(m_readCommunity, community);
    m_readCommunitySet = true;
}

void CLMXDeviceTables::set_write_community(const char* community) { LMXCopyText(m_writeCommunity, community); }

LMXTarget CLMXDeviceTables::target(bool write) const
{
    // The write community travels only with the SET that cancels a job; every read uses the read
    // community or the request object's default.
    const char* community = write ? m_writeCommunity : (m_readCommunitySet ? m_readCommunity : nullptr);
    return {m_protocol, m_address, m_port, m_timeout, m_retries, m_maxSize, m_version, m_usm, community};
}

// The caller has to release the returned request, which is why the callers hold it in a
// CMgcReleasePtr. A null result leaves the reason in *status.
IMgsGetData* CLMXDeviceTables::open(int* status) const { return LMXOpenRequest(target(), kLMXTableLogs, status); }

// Common path of the refresh methods: the visitor turns one row into a record and returns a
// status. The request belongs to this call alone and is released on each return, so a visitor may
// open further requests, as the job and character-set visitors do, without disturbing the walk in
// progress.
template <class Visitor>
int CLMXDeviceTables::read_table(const char* const* columns, size_t count, Visitor&& visit)
{
    int status = MGC_OK;
    CMgcReleasePtr<IMgsGetData> request(open(&status));
    if (!request) return status;
    return LMXWalk(request.get(), columns, count, kLMXTableLogs, visit);
}

// Appends without clearing. Count empties the vector beforehand, and the other refresh methods
// that fill a vector depend on this in the same way.
int CLMXDeviceTables::refresh_storage_table()
{
    return read_table(kStorageColumns, std::size(kStorageColumns), [&](IMgsPdu* row) -> int {
        LMXStorageInfo record{};
        // The type arrives as an OID and is reduced to its last number: 1.3.6.1.2.1.25.2.1.4
        // becomes 4, and a type outside the known range becomes 0.
        record.type = StorageType(TextOf(LMXRowValue(row, 0)).c_str());
        record.allocationUnits = LMXValueInt(LMXRowValue(row, 1));
        record.size = LMXValueInt(LMXRowValue(row, 2));
        LMXValueText(LMXRowValue(row, 3), record.description);
        m_storage.push_back(record);
        return MGC_OK;
    });
}

int CLMXDeviceTables::refresh_device_table()
{
    return read_table(kDeviceColumns, std::size(kDeviceColumns), [&](IMgsPdu* row) -> int {
        LMXDeviceInfo record{};
        record.type = DeviceType(TextOf(LMXRowValue(row, 0)).c_str());
        record.status = LMXValueInt(LMXRowValue(row, 1));
        LMXValueText(LMXRowValue(row, 2), record.description);
        m_devices.push_back(record);
        return MGC_OK;
    });
}

// Fills the single m_printer instead of a vector, so if several rows are visited the last one
// stays.
int CLMXDeviceTables::refresh_printer_status()
{
    return read_table(kPrinterColumns, std::size(kPrinterColumns), [&](IMgsPdu* row) -> int {
        m_printer.status = LMXValueInt(LMXRowValue(row, 0));
        // Cleared for each row because the copy below may fill only part of the field: a one-octet
        // value sets the first byte and leaves the rest zero. Longer values are cut to four
        // octets.
        std::memset(m_printer.detectedErrorState, 0, sizeof(m_printer.detectedErrorState));
        if (IMgsSnmpValue* value = LMXRowValue(row, 1)) {
            size_t length = 0;
            int status = MGC_OK;
            const unsigned char* octets = value->get_data(&length, &status);
            if (octets != nullptr && status == MGC_OK)
                std::memcpy(m_printer.detectedErrorState, octets, length < 4 ? length : 4);
        }
        return MGC_OK;
    });
}

namespace {

// Builds the record for both the plain and the extended tray table, so a change of columns has to
// be made only here and in kInputColumns.
LMXInputTrayInfo InputRecord(IMgsPdu* row)
{
    LMXInputTrayInfo record{};
    int32_t* numbers[] = {&record.type,
                          &record.dimUnit,
                          &record.mediaDimFeedDirDeclared,
                          &record.mediaDimXFeedDirDeclared,
                          &record.mediaDimFeedDirChosen,
                          &record.mediaDimXFeedDirChosen,
                          &record.capacityUnit,
                          &record.maxCapacity,
                          &record.currentLevel,
                          &record.status};
    // Entry i of numbers receives column i; index 8, for example, is subcolumn 10 and goes to
    // currentLevel. The order of the pointers must follow kInputColumns exactly.
    for (size_t i = 0; i < std::size(numbers); ++i) *numbers[i] = LMXValueInt(LMXRowValue(row, i));
    LMXValueText(LMXRowValue(row, 10), record.mediaName);
    LMXValueText(LMXRowValue(row, 11), record.name);
    LMXValueText(LMXRowValue(row, 12), record.description);
    LMXValueText(LMXRowValue(row, 13), record.mediaType);
    LMXValueText(LMXRowValue(row, 14), record.mediaColor);
    return record;
}

}  // namespace

int CLMXDeviceTables::refresh_input_tray_table()
{
    return read_table(kInputColumns, std::size(kInputColumns), [&](IMgsPdu* row) -> int {
        m_inputs.push_back(InputRecord(row));
        return MGC_OK;
    });
}

// Works in two passes over one request: first the trays as in the plain table, then the private
// medium sizes. It does not go through read_table because the request has to outlive the first
// walk.
int CLMXDeviceTables::refresh_input_tray_table_ex()
{
    int status = MGC_OK;
    CMgcReleasePtr<IMgsGetData> request(open(&status));
    if (!request) return status;
    status = LMXWalk(request.get(), kInputColumns, std::size(kInputColumns), kLMXTableLogs, [&](IMgsPdu* row) -> int {
        LMXInputTrayInfoEx record{};
        record.tray = InputRecord(row);
        m_inputsEx.push_back(record);
        return MGC_OK;
    });
    if (status != MGC_OK) return status;
    // The printer's own medium-size codes, matched to the trays by position; a tray without a row of
    // its own, or a walk that fails, gets -1.
    for (LMXInputTrayInfoEx& record : m_inputsEx) record.mediumSize = -1;
    const LMXTarget t = target();
    status = request->init(t.address, t.protocol, t.port, t.version, &t.usm, t.timeout, t.retries, t.maxSize);
    if (status != MGC_OK) {
        LMXLog(kLMXTableLogs.init);
        return status;
    }
    // Counts size rows in step with the tray records, since the match is by order and not by row
    // index.
    size_t position = 0;
    LMXStepLogs quiet = kLMXTableLogs;
    quiet.walk = "pGetData->get_data() of the medium sizes";
    IMgsPduList* rows = nullptr;
    status = LMXWalkRows(request.get(), kInputMediumSizeColumn, 1, quiet, &rows);
    // Among the failures of this walk only lack of memory ends the call; the others fall through
    // and leave the trays with a mediumSize of -1.
    if (status == MGC_E_OUTOFMEMORY) return status;
    if (status == MGC_OK) {
        int err = MGC_OK;
        IMgcListPosition<IMgsPdu>* at = rows->get_head_position(&err);
        // Ends when either side runs out. With three trays and two size rows the third tray keeps
        // -1; surplus size rows are ignored.
        for (IMgsPdu* row; at != nullptr && (row = rows->get_at(at)) != nullptr && position < m_inputsEx.size();
             rows->get_next(at))
            m_inputsEx[position++].mediumSize = LMXValueInt(LMXRowValue(row, 0));
        // The position is given back before the list it came from is destroyed.
        if (at != nullptr) rows->release_position(at);
        rows->destroy();
    }
    // Unlike the plain tray table, this one reports an empty result as a failure and not as a
    // count of 0.
    return m_inputsEx.empty() ? MGC_E_FAIL : MGC_OK;
}

int CLMXDeviceTables::refresh_output_tray_table()
{
    return read_table(kOutputColumns, std::size(kOutputColumns), [&](IMgsPdu* row) -> int {
        LMXOutputTrayInfo record{};
        record.type = LMXValueInt(LMXRowValue(row, 0));
        record.status = LMXValueInt(LMXRowValue(row, 1));
        LMXValueText(LMXRowValue(row, 2), record.name);
        LMXValueText(LMXRowValue(row, 3), record.description);
        m_outputs.push_back(record);
        return MGC_OK;
    });
}

int CLMXDeviceTables::refresh_toner_table()
{
    return read_table(kTonerColumns, std::size(kTonerColumns), [&](IMgsPdu* row) -> int {
        // Rows with another value in the first column are skipped with MGC_OK, so the walk is not
        // reported as failed. Indexes given to get_toner_info are therefore positions among the
        // kept records, not row numbers of the printer's table.
        if (LMXValueInt(LMXRowValue(row, 0)) != 3) return MGC_OK;
        LMXTonerInfo record{};
        record.supplyUnit = LMXValueInt(LMXRowValue(row, 1));
        record.maxCapacity = LMXValueInt(LMXRowValue(row, 2));
        record.level = LMXValueInt(LMXRowValue(row, 3));
        LMXValueText(LMXRowValue(row, 4), record.description);
        m_toners.push_back(record);
        return MGC_OK;
    });
}

int CLMXDeviceTables::refresh_alert_table()
{
    return read_table(kAlertColumns, std::size(kAlertColumns), [&](IMgsPdu* row) -> int {
        LMXAlertInfo record{};
        // The first five entries of kAlertColumns go to these fields by position; the text at
        // index 5 is read separately.
        int32_t* numbers[] = {&record.severityLevel, &record.group, &record.groupIndex, &record.location,
                              &record.code};
        for (size_t i = 0; i < std::size(numbers); ++i) *numbers[i] = LMXValueInt(LMXRowValue(row, i));
        LMXValueText(LMXRowValue(row, 5), record.description);
        m_alerts.push_back(record);
        return MGC_OK;
    });
}

namespace {

// Clears before reading because the refresh methods only append; otherwise a second call would
// list the records twice. The null check comes first, so a bad call leaves the earlier records in
// place, and *count is written only on success.
template <class T, class Reader>
int Count(std::vector<T>& records, Reader read, int* count)
{
    if (count == nullptr) return MGC_E_INVALIDARG;
    records.clear();
    int status = read();
    if (status == MGC_OK) *count = static_cast<int>(records.size());
    return status;
}

}  // namespace

// The lambda is formed inside a member function, which lets the free template Count reach a
// private refresh method. The count methods below follow the same pattern.
int CLMXDeviceTables::get_number_of_storage_info(int* count)
{
    return Count(m_storage, [this] { return refresh_storage_table(); }, count);
}
int CLMXDeviceTables::get_number_of_device_info(int* count)
{
    return Count(m_devices, [this] { return refresh_device_table(); }, count);
}
int CLMXDeviceTables::get_number_of_input_tray_info(int* count)
{
    return Count(m_inputs, [this] { return refresh_input_tray_table(); }, count);
}
int CLMXDeviceTables::get_number_of_input_tray_info_ex(int* count)
{
    return Count(m_inputsEx, [this] { return refresh_input_tray_table_ex(); }, count);
}
int CLMXDeviceTables::get_number_of_output_tray_info(int* count)
{
    return Count(m_outputs, [this] { return refresh_output_tray_table(); }, count);
}
int CLMXDeviceTables::get_number_of_toner_info(int* count)
{
    return Count(m_toners, [this] { return refresh_toner_table(); }, count);
}
int CLMXDeviceTables::get_number_of_alert_info(int* count)
{
    return Count(m_alerts, [this] { return refresh_alert_table(); }, count);
}

// Serves the records held since the last get_number_of_storage_info call and never asks the
// printer itself. The indexed getters below do the same for their own vectors.
int CLMXDeviceTables::get_storage_info(unsigned index, LMXStorageInfo* out) const
{
    return out == nullptr ? MGC_E_INVALIDARG : CopyRecord(m_storage, index, out);
}
int CLMXDeviceTables::get_device_info(unsigned index, LMXDeviceInfo* out) const
{
    return out == nullptr ? MGC_E_INVALIDARG : CopyRecord(m_devices, index, out);
}
int CLMXDeviceTables::get_input_tray_info(unsigned index, LMXInputTrayInfo* out) const
{
    return out == nullptr ? MGC_E_INVALIDARG : CopyRecord(m_inputs, index, out);
}
int CLMXDeviceTables::get_input_tray_info_ex(unsigned index, LMXInputTrayInfoEx* out) const
{
    return out == nullptr ? MGC_E_INVALIDARG : CopyRecord(m_inputsEx, index, out);
}
int CLMXDeviceTables::get_output_tray_info(unsigned index, LMXOutputTrayInfo* out) const
{
    return out == nullptr ? MGC_E_INVALIDARG : CopyRecord(m_outputs, index, out);
}
int CLMXDeviceTables::get_toner_info(unsigned index, LMXTonerInfo* out) const
{
    return out == nullptr ? MGC_E_INVALIDARG : CopyRecord(m_toners, index, out);
}
int CLMXDeviceTables::get_alert_info(unsigned index, LMXAlertInfo* out) const
{
    return out == nullptr ? MGC_E_INVALIDARG : CopyRecord(m_alerts, index, out);
}
int CLMXDeviceTables::get_job_info(unsigned index, LMXJobInfo* out) const
{
    return out == nullptr ? MGC_E_INVALIDARG : CopyRecord(m_jobs, index, out);
}

int CLMXDeviceTables::get_printer_info(LMXPrinterInfo* out)
{
    if (out == nullptr) return MGC_E_INVALIDARG;
    // Reset first, so values from an earlier call cannot appear in the result when the walk visits
    // no row.
    m_printer = {};
    int status = refresh_printer_status();
    if (status == MGC_OK) *out = m_printer;
    return status;
}

// The object must have been created with new, and neither it nor its pointer may be used after
// this call.
void CLMXDeviceTables::release()
{
    m_storage.clear();
    m_devices.clear();
    m_inputs.clear();
    m_inputsEx.clear();
    m_outputs.clear();
    m_toners.clear();
    m_alerts.clear();
    m_jobs.clear();
    delete this;
}

// ---- Jobs, job cancel and character sets ----

LMXDateTime CLMXDeviceTables::decode_date_time(const IMgsSnmpValue* value)
{
    LMXDateTime time{};
    if (value == nullptr) return time;
    size_t length = 0;
    int status = MGC_OK;
    const unsigned char* octets = value->get_data(&length, &status);
    if (octets == nullptr || status != MGC_OK) return time;
    // The year takes two octets, high byte first: 0x07 0xE8 gives 7 * 256 + 232 = 2024.
    if (length >= 2) time.field[0] = static_cast<int16_t>(octets[0] * 256 + octets[1]);
    // Octets 2 to 6 fill fields 1 to 5, month through second. A short value leaves the remaining
    // fields at 0, and later octets, such as the offset from UTC, are ignored, so no time zone
    // conversion takes place.
    for (size_t i = 2; i < 7 && i < length; ++i) time.field[i - 1] = static_cast<int8_t>(octets[i]);
    return time;
}

int CLMXDeviceTables::read_job_id(const char* indexText, char* out, size_t size)
{
    if (indexText == nullptr || out == nullptr || size == 0) return MGC_E_INVALIDARG;
    // Made empty before parsing, so that the error returns below also leave a terminated string.
    out[0] = '\0';
    // device.n.o1...on: the job id is the n octets after the length. The whole id is kept (not only the
    // first 8 octets) so that the id handed out cancels the same job.
    char* end = nullptr;
    std::strtoul(indexText, &end, 10);
    if (*end != '.') return MGS_E_INDEX;
    unsigned long length = std::strtoul(end + 1, &end, 10);
    std::string id;
    for (unsigned long i = 0; i < length; ++i) {
        if (*end != '.') return MGS_E_INDEX;
        unsigned long octet = std::strtoul(end + 1, &end, 10);
        if (octet > 255) return MGS_E_INDEX;
        id.push_back(static_cast<char>(octet));
    }
    // Components left over mean that the length and the octets disagree, as in "101.2.65.66.67".
    if (*end != '\0') return MGS_E_INDEX;
    // An id with a zero octet, or one longer than the field, cannot be carried as text: the field stays
    // empty and such a job cannot be cancelled by id.
    if (id.size() >= size || id.find('\0') != std::string::npos) return MGC_OK;
    std::memcpy(out, id.data(), id.size());
    out[id.size()] = '\0';
    return MGC_OK;
}

int CLMXDeviceTables::make_job_index(const char* jobId, char* out, size_t size)
{
    if (jobId == nullptr || out == nullptr || size == 0) return MGC_E_INVALIDARG;
    std::string index = "101." + std::to_string(std::strlen(jobId));
    // Read as unsigned char because a plain char may be signed; a byte of 0xE9 has to become 233,
    // not -23.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(jobId); *p != 0; ++p)
        index += "." + std::to_string(*p);
    // The longest index accepted has size - 1 characters, which leaves room for the terminator. A
    // longer one is refused before anything is written to out.
    if (index.size() >= size) return MGC_E_INVALIDARG;
    std::memcpy(out, index.c_str(), index.size() + 1);
    return MGC_OK;
}

// Reads one integer at column.first.second; column X with 101 and 1 asks for X.101.1. It opens its
// own request because its caller is in the middle of a walk.
int CLMXDeviceTables::read_indexed_int(const char* column, long first, long second, int* out)
{
    int status = MGC_OK;
    CMgcReleasePtr<IMgsGetData> request(open(&status));
    if (!request) return status;
    char oid[300];
    std::snprintf(oid, sizeof(oid), "%s.%ld.%ld", column, first, second);
    if ((status = request->add_oid_string(oid, false)) != MGC_OK) {
        LMXLog(kLMXTableLogs.queue);
        return status;
    }
    status = request->get_data(out);
    if (status != MGC_OK) LMXLog(kLMXTableLogs.walk);
    return status;
}

// Fetches the text behind a text id. The private character set is the last part of the OID, so
// m_privateCharSet must have been read before this is called.
int CLMXDeviceTables::read_job_text(long device, long textId, char* out, size_t size)
{
    int status = MGC_OK;
    CMgcReleasePtr<IMgsGetData> request(open(&status));
    if (!request) return status;
    char oid[300];
    std::snprintf(oid, sizeof(oid), "%s.%ld.%ld.%ld", kJobText, device, textId, static_cast<long>(m_privateCharSet));
    if ((status = request->add_oid_string(oid, false)) != MGC_OK) {
        LMXLog(kLMXTableLogs.queue);
        return status;
    }
    // get_data() gets a buffer of the full kTextSize, and the copy below then fits the text to the
    // caller's smaller field.
    char text[CMgsGetData::kTextSize] = {};
    status = request->get_data(text);
    if (status != MGC_OK) {
        LMXLog(kLMXTableLogs.walk);
        return status;
    }
    LMXCopyText(out, size, text);
    return MGC_OK;
}

// Goes from localization to character set in two steps: the row's value gives the localization
// number and the first part of its index the device, and both together index charSetColumn. If
// several rows are visited, the last one decides *out.
int CLMXDeviceTables::read_char_set(const char* localizationColumn, const char* charSetColumn, int* out)
{
    const char* columns[] = {localizationColumn};
    return read_table(columns, 1, [&](IMgsPdu* row) -> int {
        int32_t localization = LMXValueInt(LMXRowValue(row, 0));
        std::string index;
        if (!IndexAfter(LMXRowOid(row, 0), localizationColumn, &index)) return static_cast<int>(MGS_E_INDEX);
        long device = std::strtol(index.c_str(), nullptr, 10);
        return read_indexed_int(charSetColumn, device, localization, out);
    });
}

int CLMXDeviceTables::get_char_set(int kind, int* out)
{
    if (out == nullptr || kind < 0 || kind > 1) return MGC_E_INVALIDARG;
    int32_t& member = kind == 0 ? m_standardCharSet : m_privateCharSet;
    // Starts from the stored value, so a walk that succeeds without visiting a row leaves the
    // setting unchanged. The member itself is replaced only on success.
    int value = member;
    int status = kind == 0 ? read_char_set(kStdLocalization, kStdCharSet, &value)
                           : read_char_set(kPrivLocalization, kPrivCharSet, &value);
    if (status != MGC_OK) return status;
    member = value;
    *out = member;
    return MGC_OK;
}

// Builds one record per job row, with up to three extra requests per row for its texts. A failure
// in one of them is returned from the visitor as the row's status.
int CLMXDeviceTables::refresh_job_table(int kind)
{
    return read_table(kJobColumns, std::size(kJobColumns), [&](IMgsPdu* row) -> int {
        LMXJobInfo record{};
        record.jobClass = JobClass(TextOf(LMXRowValue(row, 0)).c_str());
        record.state = LMXValueInt(LMXRowValue(row, 1));
        record.value3 = LMXValueInt(LMXRowValue(row, 2));
        record.value4 = LMXValueUint(LMXRowValue(row, 3));
        record.value5 = LMXValueUint(LMXRowValue(row, 4));
        // Columns 5 to 7 hold text ids, not texts, so each one is looked up with read_job_text
        // using the device number from the row's own index.
        char* texts[] = {record.text6, record.text7, record.text8};
        for (size_t i = 0; i < 3; ++i) {
            std::string index;
            if (!IndexAfter(LMXRowOid(row, 5 + i), kJobColumns[5 + i], &index)) return static_cast<int>(MGS_E_INDEX);
            long device = std::strtol(index.c_str(), nullptr, 10);
            // A job without the text (no owner, say) has no text id: its field stays empty.
            const IMgsSnmpValue* textId = LMXRowValue(row, 5 + i);
            int status = MGC_OK;
            if (!mgs_is_exception(textId) &&
                (status = read_job_text(device, LMXValueInt(textId), texts[i], 256)) != MGC_OK)
                return status;
            // Only the index of the column at position 7 is parsed as a job id, which is why this
            // runs in the last round.
            if (i == 2 && (status = read_job_id(index.c_str(), record.jobId, sizeof(record.jobId))) != MGC_OK)
                return status;
        }
        LMXValueText(LMXRowValue(row, 8), record.text9);
        record.time10 = decode_date_time(LMXRowValue(row, 9));
        record.time11 = decode_date_time(LMXRowValue(row, 10));
        record.time12 = decode_date_time(LMXRowValue(row, 11));
        // The filter comes after the texts are read, so a job that is dropped costs as many
        // requests as one that is kept.
        bool keep = kind == 0 || (kind == 1 && record.state != 17) || (kind == 2 && record.state == 17);
        if (keep) m_jobs.push_back(record);
        return MGC_OK;
    });
}

int CLMXDeviceTables::get_number_of_job_info(int kind, int* count)
{
    if (count == nullptr || kind < 0 || kind > 2) return MGC_E_INVALIDARG;
    // Zero means the private character set is not known yet. It has to be read before the walk,
    // since each job text OID ends with it; a nonzero value is reused by later calls.
    if (m_privateCharSet == 0) {
        int value = 0;
        int status = read_char_set(kPrivLocalization, kPrivCharSet, &value);
        if (status != MGC_OK) return status;
        m_privateCharSet = value;
    }
    // Cleared only once the character set is known, so a failure above leaves the earlier jobs
    // available to get_job_info.
    m_jobs.clear();
    int status = refresh_job_table(kind);
    if (status == MGC_OK) *count = static_cast<int>(m_jobs.size());
    return status;
}

int CLMXDeviceTables::cancel_job(const char* jobId)
{
    if (jobId == nullptr) return MGC_E_INVALIDARG;
    // A byte of the id takes at most four characters, such as ".255". An id of 255 bytes therefore
    // needs at most 7 + 255 * 4 = 1027 characters and fits; make_job_index refuses what does not.
    char index[1100];
    int status = make_job_index(jobId, index, sizeof(index));
    if (status != MGC_OK) return status;
    // Passing true selects the write community, which the SET needs.
    CMgcReleasePtr<IMgsGetData> request(LMXOpenRequest(target(true), kLMXTableLogs, &status));
    if (!request) return status;
    if ((status = request->add_oid_integer(kJobOperation, index, kCancelOperation)) != MGC_OK) {
        LMXLog("pGetData->add_oid_string()");
        return status;
    }
    status = request->set_data();
    if (status != MGC_OK) LMXLog("pGetData->set_data()");
    return status;
}
