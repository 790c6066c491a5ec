/*
 * Holds one SNMP peer address as text, protocol and port, and leaves the interpretation of the
 * text to the mgc_net_ functions. Text enters through replace_text, which creates the string
 * object on first use; set and set_address lower its hexadecimal digits beforehand. set_address
 * asks the service which protocol the text names, whereas set stores what it is told. Comparison,
 * validation and normalisation hand get_text to the service, so an address without text fails
 * there as a null argument.
 */
#include "devplugin/net/MgcNetworkAddress.h"

#include "devplugin/core/MgcAutoPtr.h"
#include "devplugin/core/MgcByteString.h"
#include "devplugin/core/MgcStatus.h"
#include "devplugin/net/MgcNetworkService.h"

#include <new>
#include <string>

namespace {

// Hexadecimal digits are stored lower case so that IPX and IPv6 texts compare as they are.
std::string Lowered(const char* text)
{
    std::string s(text);
    for (char& c : s)
        if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

}  // namespace

IMgcNetworkAddress* mgc_create_network_address(int* err)
{
    IMgcNetworkAddress* address = new (std::nothrow) CMgcNetworkAddress;
    mgc_set_status(err, address != nullptr ? MGC_OK : MGC_E_OUTOFMEMORY);
    return address;
}

IMgcNetworkAddress* mgc_create_network_address_from_text(const char* text, uint16_t port, int* err)
{
    CMgcReleasePtr<IMgcNetworkAddress> address(mgc_create_network_address(err));
    if (!address) return nullptr;
    IMgcNetworkAddress::EProtocol protocol = IMgcNetworkAddress::PROTOCOL_UNSET;
    int status = mgc_net_get_protocol(text, &protocol);
    if (status != MGC_OK) {
        mgc_set_status(err, status);
        return nullptr;
    }
    mgc_set_status(err, address->set(text, protocol, port));
    return address.release();
}

// The protocol is stored as given, without a check against the text.
IMgcNetworkAddress* mgc_create_network_address_with_protocol(const char* text, IMgcNetworkAddress::EProtocol protocol,
                                                             uint16_t port, int* err)
{
    IMgcNetworkAddress* address = mgc_create_network_address(err);
    if (address == nullptr) return nullptr;
    mgc_set_status(err, address->set(text, protocol, port));
    return address;
}

CMgcNetworkAddress::~CMgcNetworkAddress()
{
    if (m_text != nullptr) m_text->destroy();
}

void CMgcNetworkAddress::destroy() { delete this; }

// Keeps one string object for the life of the address, so a pointer from get_address_bytes stays
// the same object while its content changes.
int CMgcNetworkAddress::replace_text(const char* text)
{
    if (m_text == nullptr) {
        int err = MGC_OK;
        m_text = mgc_create_byte_string(&err);
        if (m_text == nullptr) return err;
    }
    return m_text->assign(text);
}

int CMgcNetworkAddress::set_address(const char* text)
{
    if (text == nullptr) return MGC_E_INVALIDARG;
    std::string lowered = Lowered(text);
    EProtocol protocol = PROTOCOL_UNSET;
    int status = mgc_net_get_protocol(lowered.c_str(), &protocol);
    if (status != MGC_OK) return status;
    // Once a protocol is set, only text of that protocol is taken: an address marked
    // PROTOCOL_UDP_IPV4 refuses "::1" and keeps its old text.
    if (m_protocol != PROTOCOL_UNSET && m_protocol != protocol) return MGC_E_INVALIDARG;
    status = replace_text(lowered.c_str());
    if (status != MGC_OK) return status;
    m_protocol = protocol;
    return MGC_OK;
}

int CMgcNetworkAddress::set(const char* text, EProtocol protocol, uint16_t port)
{
    if (text == nullptr) return MGC_E_INVALIDARG;
    int status = replace_text(Lowered(text).c_str());
    if (status != MGC_OK) return status;
    if (port != 0) m_port = port;
    if (protocol != PROTOCOL_UNSET) m_protocol = protocol;
    return MGC_OK;
}

int CMgcNetworkAddress::get(CMgcByteString** copy, EProtocol* protocol, uint16_t* port) const
{
    if (copy == nullptr || m_text == nullptr) return MGC_E_INVALIDARG;
    int status = m_text->clone(copy);
    if (status != MGC_OK) return status;
    if (protocol != nullptr) *protocol = m_protocol;
    if (port != nullptr) *port = m_port;
    return MGC_OK;
}

// Unlike set, this takes PROTOCOL_UNSET literally, after which set_address no longer insists on
// the earlier protocol.
int CMgcNetworkAddress::set_protocol(EProtocol protocol)
{
    m_protocol = protocol;
    return MGC_OK;
}

int CMgcNetworkAddress::set_port(uint16_t port)
{
    m_port = port;
    return MGC_OK;
}

// Not symmetric, because only the other side's port 0 is a wildcard: port 161 here matches 0
// there, but 0 here does not match 161 there. Two addresses without text are unequal, since the
// comparison fails on null.
bool CMgcNetworkAddress::equals(const IMgcNetworkAddress* other) const
{
    if (other == nullptr) return false;
    bool same = false;
    if (mgc_net_compare_address(other->get_text(), get_text(), &same) != MGC_OK) return false;
    return same && other->get_protocol() == m_protocol && (other->get_port() == 0 || other->get_port() == m_port);
}

// *out is written only on success. An address without text cannot be copied, as set refuses the
// null from get_text.
int CMgcNetworkAddress::clone(IMgcNetworkAddress** out) const
{
    if (out == nullptr) return MGC_E_INVALIDARG;
    int err = MGC_OK;
    CMgcReleasePtr<IMgcNetworkAddress> copy(mgc_create_network_address(&err));
    if (!copy) return err;
    err = copy->set(get_text(), m_protocol, m_port);
    if (err != MGC_OK) return err;
    *out = copy.release();
    return MGC_OK;
}

bool CMgcNetworkAddress::is_valid() const
{
    bool valid = false;
    return mgc_net_is_valid_address(get_text(), &valid) == MGC_OK && valid;
}

int CMgcNetworkAddress::normalize()
{
    CMgcByteString* normal = nullptr;
    int status = mgc_net_normalize_address(get_text(), &normal);
    if (status != MGC_OK) return status;
    status = replace_text(normal->c_str());
    // The service's string belongs to this method and goes whether or not the text was replaced.
    normal->destroy();
    return status;
}

const char* CMgcNetworkAddress::get_text() const
{
    return m_text != nullptr && m_text->length() != 0 ? m_text->c_str() : nullptr;
}
