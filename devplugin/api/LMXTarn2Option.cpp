/*
 * Accepts a printer only if the sysObjectID it answers over SNMP belongs to the supported model.
 * Init runs the common reader's Init first, because the device check builds its request from the
 * inherited connection members. The answered OID stays in the object, where is_supported_OID
 * compares against it. Option reads go on to the common reader once their pointers are checked.
 */
#include "devplugin/api/LMXTarn2Option.h"

#include "devplugin/api/LMXMediumSizes.h"
#include "devplugin/api/LMXRequest.h"
#include "devplugin/api/LMXText.h"
#include "devplugin/core/MgcStatus.h"

namespace {

constexpr const char* kSysObjectId = "1.3.6.1.2.1.1.2";

}  // namespace

CLMXTarn2Option::CLMXTarn2Option() { m_sysObjectId[0] = '\0'; }
CLMXTarn2Option::CLMXTarn2Option(const CLMXTarn2Option& other) = default;
CLMXTarn2Option& CLMXTarn2Option::operator=(const CLMXTarn2Option& other) = default;
CLMXTarn2Option::~CLMXTarn2Option() = default;

int CLMXTarn2Option::Init(IMgcNetworkAddress::EProtocol protocol, const char* address, ILMXPluginUSM* settings,
                          uint32_t timeout, uint32_t retries, uint32_t maxSize)
{
    int status = CLMXDevCommOption::Init(protocol, address, settings, timeout, retries, maxSize);
    return status != MGC_OK ? status : is_supported_device();
}

bool CLMXTarn2Option::is_supported_OID(const char* oid)
{
    if (oid == nullptr) return true;
    // Compares only the length of oid, so this is a prefix test: a stored 1.3.6.1.4.1 matches
    // 1.3.6.1.4, and an empty oid matches everything.
    return std::strncmp(m_sysObjectId, oid, std::strlen(oid)) == 0;
}

int CLMXTarn2Option::is_supported_device()
{
    int status = MGC_OK;
    IMgsGetData* request = mgc_create_get_data(&status);
    if (request == nullptr) {
        LMXLog("mgc_create_get_data()");
        return status;
    }
    int protocol = 0;
    status = request->get_protocol(m_address, &protocol);
    // The protocol found for the address must be the one the caller asked for; otherwise nothing
    // is sent.
    if (status == MGC_OK && protocol != m_protocol) status = MGC_E_INVALIDARG;
    if (status == MGC_OK) {
        // Must come before init, which hands the community to the target.
        if (m_communitySet) request->set_community(m_community);
        MgsUsmSettings usm{m_userName,       m_securityLevel,  m_authProtocol, m_privProtocol,
                           m_authPassphrase, m_privPassphrase, m_contextName};
        status = request->init(m_address, m_protocol, m_port, m_version, &usm, m_timeout, m_retries, m_maxSize);
        if (status != MGC_OK) LMXLog("pGetData->init()");
    }
    if (status == MGC_OK && (status = request->add_oid_string(kSysObjectId, true)) != MGC_OK)
        LMXLog("pGetData->add_oid_string()");
    // get_data takes no size and may write kTextSize bytes, so the buffer must be that large.
    char text[CMgsGetData::kTextSize] = {};
    if (status == MGC_OK) status = request->get_data(text);
    if (status == MGC_OK) {
        LMXCopyText(m_sysObjectId, text);
        if (!LMXBelongsToModel(m_sysObjectId, kLMXModelPrefix)) status = MGC_E_INVALIDARG;
    }
    // Reached on success and failure alike, which is why the steps above chain on status instead
    // of returning early.
    request->destroy();
    return status;
}

int CLMXTarn2Option::get_option(const char* key, const char** text, int index) const
{
    if (key == nullptr || text == nullptr) return MGC_E_INVALIDARG;
    return CLMXDevCommOption::get_option(key, text, index);
}

int CLMXTarn2Option::get_option(const char* key, int32_t* value, int index) const
{
    if (key == nullptr || value == nullptr) return MGC_E_INVALIDARG;
    return CLMXDevCommOption::get_option(key, value, index);
}

int CLMXTarn2Option::get_option(const char* key, bool* value, int index) const
{
    if (key == nullptr || value == nullptr) return MGC_E_INVALIDARG;
    return CLMXDevCommOption::get_option(key, value, index);
}
