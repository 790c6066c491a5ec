/*
 * Finds printers by broadcasting a query for sysObjectID and keeping the answers that belong to a
 * supported model and pass the filters. start prepares the request and an empty result list,
 * search sends the query and fills the list, and get_next hands out one device per call until it
 * returns false. The list and its cursor live until the next start or the destructor, so
 * reset_position can begin the reading again without a new search.
 */
#include "devplugin/api/LMXDeviceFinder.h"

#include <cstring>
#include <new>

#include "devplugin/api/LMXMediumSizes.h"
#include "devplugin/api/LMXPluginUSM.h"
#include "devplugin/api/LMXRequest.h"
#include "devplugin/api/LMXText.h"
#include "devplugin/core/MgcByteString.h"
#include "devplugin/core/MgcStatus.h"
#include "devplugin/snmp/MgsSnmpTarget.h"
#include "devplugin/snmp/MgsSnmpValue.h"

// The null prefix ends the table. search looks for it to stop, so it must remain the last row.
const LMXSupportedModel kLMXSupportedModels[] = {
    {kLMXModelPrefix, kLMXModelName},
    {nullptr, nullptr},
};

namespace {

// The sysObjectID text of a discovery answer. False when it has none, when the value is no OID (a text
// that reads like the model's identifier names no model), or when the whole text does not fit the
// field: cut short it could name another model, pass a filter the printer does not match, and would not
// be the identifier the printer answered.
template <size_t N>
bool SysObjectIdOf(const IMgsPdu* answer, char (&field)[N])
{
    const IMgsSnmpValue* value = LMXRowValue(answer, 0);
    if (value == nullptr) return false;
    if (value->get_type() != MGS_TYPE_OID) {
        LMXLog("a sysObjectID that is no OID: the answer is left out");
        return false;
    }
    int status = MGC_OK;
    CMgcByteString* text = value->to_string(&status);
    if (text == nullptr) return false;
    // The length must leave room for the terminator, and the strnlen comparison refuses a text
    // with a zero byte inside, which would otherwise be copied only up to that byte.
    bool fits = status == MGC_OK && text->length() < N && strnlen(text->c_str(), N) == text->length();
    if (fits)
        LMXCopyText(field, text->c_str());
    else if (status == MGC_OK)
        LMXLog("a sysObjectID longer than its field: the answer is left out");
    // The text belongs to this function once to_string has returned it, so it is given back
    // whether it fitted or not.
    text->destroy();
    return fits;
}

}  // namespace

CLMXDeviceFinder::CLMXDeviceFinder()
{
    std::memset(m_filters, 0, sizeof(m_filters));
    m_community[0] = '\0';
}

CLMXDeviceFinder::~CLMXDeviceFinder()
{
    release_results();
    if (m_request != nullptr) m_request->destroy();
}

void CLMXDeviceFinder::set_community(const char* community) { LMXCopyText(m_community, community); }

// The first free slot is taken, which keeps slot 0 filled whenever a filter exists; passes_filters
// depends on that. An empty prefix leaves its slot free, and once all slots are taken a further
// prefix is ignored.
void CLMXDeviceFinder::add_filter(const char* prefix)
{
    if (prefix == nullptr) return;
    for (auto& slot : m_filters)
        if (slot[0] == '\0') {
            LMXCopyText(slot, prefix);
            return;
        }
}

void CLMXDeviceFinder::clear_filters() { std::memset(m_filters, 0, sizeof(m_filters)); }

void CLMXDeviceFinder::release_results()
{
    if (m_results == nullptr) return;
    for (LMXFoundDevice* entry = m_results->first; entry != nullptr;) {
        // The successor is read before the entry is deleted, since its next field is gone
        // afterwards.
        LMXFoundDevice* next = entry->next;
        delete entry;
        entry = next;
    }
    delete m_results;
    m_results = nullptr;
}

// The previous request and results are dropped before anything is checked, so even a failing call
// ends the former search. Devices not yet fetched with get_next are lost.
int CLMXDeviceFinder::start(IMgcNetworkAddress::EProtocol protocol, const char* destination, ILMXPluginUSM* settings,
                            uint32_t timeout, uint32_t retries, uint32_t maxSize)
{
    if (m_request != nullptr) {
        m_request->destroy();
        m_request = nullptr;
    }
    release_results();
    if (destination == nullptr || settings == nullptr) return MGC_E_INVALIDARG;
    int status = MGC_OK;
    m_request = mgc_create_find_device_snmp(&status);
    if (m_request == nullptr) {
        LMXLog("mgc_create_find_device_snmp()");
        return status;
    }
    char host[64];
    uint16_t port = 0;
    if (!LMXSplitAddress(destination, host, sizeof(host), &port)) return MGC_E_INVALIDARG;
    int found = 0;
    // The protocol is worked out from the host text and must equal the one the caller named, so an
    // IPv6 address passed as IPv4 is refused.
    if ((status = m_request->get_protocol(host, &found)) != MGC_OK) return status;
    if (found != protocol) return MGC_E_INVALIDARG;
    MgsUsmSettings usm{settings->get_user_name(),       settings->get_security_level(),
                       settings->get_auth_protocol(),   settings->get_priv_protocol(),
                       settings->get_auth_passphrase(), settings->get_priv_passphrase(),
                       settings->get_context_name()};
    if (port == 0)
        port = protocol == IMgcNetworkAddress::PROTOCOL_UDP_IPV4 || protocol == IMgcNetworkAddress::PROTOCOL_UDP_IPV6
                   ? 161
                   : 36879;
    // An empty community counts as not set, and the request then keeps its own.
    if (m_community[0] != '\0') m_request->set_community(m_community);
    status = m_request->init(host, protocol, port, settings->get_version(), &usm, timeout, retries, maxSize);
    if (status != MGC_OK) {
        LMXLog("m_pFindDeviceSnmp->init()");
        return status;
    }
    // Created last, so the list exists only after everything else succeeded. That is how search
    // recognises a start that failed after the request was made.
    m_results = new (std::nothrow) ResultList{0, 0, nullptr};
    return m_results != nullptr ? MGC_OK : MGC_E_OUTOFMEMORY;
}

// Without filters everything passes. Otherwise one match is enough, compared character by
// character and not by whole numbers as in LMXBelongsToModel: the filter 1.3.6.1.4.1.3 also passes
// 1.3.6.1.4.1.32473.
bool CLMXDeviceFinder::passes_filters(const char* sysObjectId) const
{
    if (m_filters[0][0] == '\0') return true;
    for (const auto& slot : m_filters)
        if (slot[0] != '\0' && std::strncmp(sysObjectId, slot, std::strlen(slot)) == 0) return true;
    return false;
}

int CLMXDeviceFinder::search(const LMXSupportedModel* models, int* count)
{
    if (count == nullptr || models == nullptr) return MGC_E_INVALIDARG;
    *count = 0;
    m_models = models;
    if (m_request == nullptr || m_results == nullptr) return MGC_E_NOTINITIALIZED;
    int status = m_request->add_oid_string("1.3.6.1.2.1.1.2");
    if (status != MGC_OK) {
        LMXLog("m_pFindDeviceSnmp->add_oid_string()");
        return status;
    }
    IMgsSnmpPacketList* answers = nullptr;
    if ((status = m_request->send_broad_cast(&answers)) != MGC_OK) {
        LMXLog("m_pFindDeviceSnmp->send_broad_cast()");
        return status;
    }
    int err = MGC_OK;
    IMgcListPosition<IMgsSnmpPacket>* position = answers->get_head_position(&err);
    for (IMgsSnmpPacket* packet; position != nullptr && (packet = answers->get_at(position)) != nullptr;
         answers->get_next(position)) {
        IMgsSnmpTarget* sender = packet->get_target();
        IMgcNetworkAddress* address = sender != nullptr ? sender->get_address() : nullptr;
        // An answer without a sender address could not be reported to the caller, so it is skipped
        // and the loop goes on.
        if (address == nullptr || address->get_text() == nullptr) continue;
        char sysObjectId[sizeof(LMXFoundDevice::sysObjectId)] = {};
        if (!SysObjectIdOf(packet->get_pdu(), sysObjectId)) continue;
        // The first matching row gives the model name, so a more specific prefix has to stand
        // before a general one.
        const LMXSupportedModel* model = models;
        while (model->prefix != nullptr && !LMXBelongsToModel(sysObjectId, model->prefix)) ++model;
        if (model->prefix == nullptr || !passes_filters(sysObjectId)) continue;
        LMXFoundDevice* entry = new (std::nothrow) LMXFoundDevice{};
        if (entry == nullptr) {
            status = MGC_E_OUTOFMEMORY;
            break;
        }
        LMXCopyText(entry->sysObjectId, sysObjectId);
        LMXCopyText(entry->modelName, model->name);
        LMXCopyText(entry->address, address->get_text());
        // New entries go to the front, so get_next returns the devices in reverse order of the
        // answers. A further search without a new start adds to the same list, and the count
        // reported covers them all.
        entry->next = m_results->first;
        m_results->first = entry;
        ++m_results->count;
    }
    // The position is released while the list it came from still exists.
    if (position != nullptr) answers->release_position(position);
    answers->destroy();
    // After running out of memory the count stays 0, though the devices already entered remain in
    // the list.
    if (status == MGC_OK) *count = m_results->count;
    return status != MGC_OK ? status : err;
}

// Each text buffer must hold at least 64 bytes; reserved receives an empty text. On false none of
// them is written.
bool CLMXDeviceFinder::get_next(char* address, char* modelName, char* reserved, char* sysObjectId)
{
    if (m_results == nullptr || m_results->cursor >= m_results->count) return false;
    LMXFoundDevice* entry = m_results->first;
    // The cursor is a number, not a pointer, so each call walks from the front again.
    for (int i = 0; i < m_results->cursor && entry != nullptr; ++i) entry = entry->next;
    if (entry == nullptr) return false;
    LMXCopyText(address, 64, entry->address);
    LMXCopyText(modelName, 64, entry->modelName);
    LMXCopyText(reserved, 64, "");
    LMXCopyText(sysObjectId, 64, entry->sysObjectId);
    ++m_results->cursor;
    return true;
}

void CLMXDeviceFinder::reset_position()
{
    if (m_results != nullptr) m_results->cursor = 0;
}
