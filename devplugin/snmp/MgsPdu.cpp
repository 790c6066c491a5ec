/*
 * Builds, copies, compares and frees PDUs. A PDU owns its binding list, time stamp and enterprise:
 * the setters destroy the object they replace, and the detach methods hand it to the caller and
 * leave null behind. Copies are deep and go from clone through copy_from to copy_header, which
 * make the new objects before they release the old ones. The append and prepend methods create the
 * binding list on first use, while reading from a PDU without a list just finds nothing.
 */
#include "devplugin/snmp/MgsPdu.h"

#include "devplugin/core/MgcAutoPtr.h"
#include "devplugin/core/MgcStatus.h"
#include "devplugin/snmp/MgsOid.h"
#include "devplugin/snmp/MgsVarBind.h"
#include "devplugin/core/MgsVarBindList.h"

#include <new>

IMgsPdu* mgs_create_pdu(int* err)
{
    IMgsPdu* pdu = new (std::nothrow) CMgsPdu;
    mgc_set_status(err, pdu != nullptr ? MGC_OK : MGC_E_OUTOFMEMORY);
    return pdu;
}

CMgsPdu::~CMgsPdu()
{
    if (m_bindings != nullptr) m_bindings->destroy();
    if (m_timeStamp != nullptr) m_timeStamp->destroy();
    if (m_enterprise != nullptr) m_enterprise->destroy();
}

void CMgsPdu::destroy() { delete this; }

// The request id is the one field left as it was, so a cleared PDU still carries its last id until
// set_request_id or copy_header changes it.
void CMgsPdu::clear()
{
    set_varbind_list(nullptr);
    if (m_timeStamp != nullptr) m_timeStamp->destroy();
    if (m_enterprise != nullptr) m_enterprise->destroy();
    m_timeStamp = nullptr;
    m_enterprise = nullptr;
    m_type = MGS_PDU_NONE;
    m_errorStatus = -1;
    m_errorIndex = 0;
}

// Creating the PDU and filling it can fail separately. The first failure reports through the
// factory, the second is passed on here, and the caller gets null in both cases.
IMgsPdu* CMgsPdu::clone(int* status) const
{
    CMgcReleasePtr<IMgsPdu> copy(mgs_create_pdu(status));
    if (!copy) return nullptr;
    int result = copy->copy_from(this);
    if (result != MGC_OK) {
        mgc_set_status(status, result);
        return nullptr;
    }
    return copy.release();
}

int CMgsPdu::copy_from(const IMgsPdu* other)
{
    if (other == nullptr) return MGC_E_INVALIDARG;
    // The header goes first, so a failure there returns before the bindings are touched.
    int status = copy_header(other);
    if (status != MGC_OK) return status;
    IMgsVarBindList* list = nullptr;
    if (other->get_varbind_list() != nullptr) {
        list = other->get_varbind_list()->clone(&status);
        if (list == nullptr) return status;
    }
    // The old list is destroyed only now that its replacement exists, so copying a PDU onto itself
    // works. A source without a list leaves this PDU without one as well.
    set_varbind_list(list);
    return MGC_OK;
}

// Copies all but the bindings. Both clones are finished before the first member changes, so a
// failed clone leaves this PDU as it was, and the source may be this PDU itself.
int CMgsPdu::copy_header(const IMgsPdu* other)
{
    if (other == nullptr) return MGC_E_INVALIDARG;
    int status = MGC_OK;
    CMgcReleasePtr<IMgsSnmpValue> stamp;
    CMgcReleasePtr<IMgsOid> enterprise;
    if (other->get_time_stamp() != nullptr) {
        stamp.reset(other->get_time_stamp()->clone(&status));
        if (!stamp) return status;
    }
    if (other->get_enterprise() != nullptr) {
        enterprise.reset(other->get_enterprise()->clone(&status));
        if (!enterprise) return status;
    }
    m_type = other->get_type();
    m_requestId = other->get_request_id();
    m_errorStatus = other->get_error_status();
    m_errorIndex = other->get_error_index();
    if (m_timeStamp != nullptr) m_timeStamp->destroy();
    if (m_enterprise != nullptr) m_enterprise->destroy();
    m_timeStamp = stamp.release();
    m_enterprise = enterprise.release();
    return MGC_OK;
}

// The type decides which fields count: a trap compares time stamp and enterprise, other types
// compare request id, error index and error status. A PDU of type MGS_PDU_NONE equals nothing, not
// even itself.
bool CMgsPdu::equals(const IMgsPdu* other) const
{
    if (other == nullptr || m_type == MGS_PDU_NONE || m_type != other->get_type()) return false;
    if (m_type == MGS_PDU_TRAP) {
        auto same = [](const IMgsSnmpValue* a, const IMgsSnmpValue* b) {
            return a == nullptr ? b == nullptr : (b != nullptr && a->equals(b));
        };
        if (!same(m_timeStamp, other->get_time_stamp()) || !same(m_enterprise, other->get_enterprise())) return false;
    } else if (m_requestId != other->get_request_id() || m_errorIndex != other->get_error_index() ||
               m_errorStatus != other->get_error_status()) {
        return false;
    }
    const IMgsVarBindList* theirs = other->get_varbind_list();
    // A missing list matches only another missing list; a list object without entries on one side
    // and null on the other count as different.
    if (m_bindings == nullptr || theirs == nullptr) return m_bindings == nullptr && theirs == nullptr;
    return m_bindings->equals(theirs);
}

void CMgsPdu::set_varbind_list(IMgsVarBindList* list)
{
    // Setting the list already held must do nothing, or the PDU would destroy it and keep a
    // dangling pointer.
    if (list == m_bindings) return;
    if (m_bindings != nullptr) m_bindings->destroy();
    m_bindings = list;
}

IMgsVarBindList* CMgsPdu::detach_varbind_list()
{
    IMgsVarBindList* list = m_bindings;
    m_bindings = nullptr;
    return list;
}

int CMgsPdu::ensure_list()
{
    if (m_bindings != nullptr) return MGC_OK;
    int status = MGC_OK;
    m_bindings = mgs_create_varbind_list(&status);
    return m_bindings != nullptr ? MGC_OK : MGC_E_OUTOFMEMORY;
}

// When no list can be created, this returns before the OID and the value are passed on anywhere.
int CMgsPdu::append(IMgsOid* oid, IMgsSnmpValue* value)
{
    int status = ensure_list();
    return status != MGC_OK ? status : m_bindings->append(oid, value);
}

int CMgsPdu::append(IMgsVarBind* binding)
{
    int status = ensure_list();
    return status != MGC_OK ? status : m_bindings->append(binding);
}

int CMgsPdu::prepend(IMgsOid* oid, IMgsSnmpValue* value)
{
    int status = ensure_list();
    return status != MGC_OK ? status : m_bindings->prepend(oid, value);
}

int CMgsPdu::prepend(IMgsVarBind* binding)
{
    int status = ensure_list();
    return status != MGC_OK ? status : m_bindings->prepend(binding);
}

bool CMgsPdu::pop_value(IMgsOid** oid, IMgsSnmpValue** value)
{
    return m_bindings != nullptr && m_bindings->pop_front(oid, value);
}

IMgsVarBind* CMgsPdu::take_front() { return m_bindings != nullptr ? m_bindings->take_front() : nullptr; }

IMgsSnmpValue* CMgsPdu::detach_time_stamp()
{
    IMgsSnmpValue* value = m_timeStamp;
    m_timeStamp = nullptr;
    return value;
}

IMgsOid* CMgsPdu::detach_enterprise()
{
    IMgsOid* oid = m_enterprise;
    m_enterprise = nullptr;
    return oid;
}

int CMgsPdu::set_time_stamp(IMgsSnmpValue* value)
{
    // A refused value is neither stored nor destroyed, so it remains the caller's, and the old
    // time stamp stays in place.
    if (value == nullptr || value->get_type() != MGS_TYPE_TIME_TICKS) return MGC_E_INVALIDARG;
    if (value != m_timeStamp && m_timeStamp != nullptr) m_timeStamp->destroy();
    m_timeStamp = value;
    return MGC_OK;
}

int CMgsPdu::set_enterprise(IMgsSnmpValue* value)
{
    if (value == nullptr || value->get_type() != MGS_TYPE_OID || value->as_oid() == nullptr) return MGC_E_INVALIDARG;
    IMgsOid* oid = value->as_oid();
    // The comparison uses the OID got from the value, because that is the pointer stored and later
    // destroyed. Setting the present enterprise again therefore does not free it.
    if (oid != m_enterprise && m_enterprise != nullptr) m_enterprise->destroy();
    m_enterprise = oid;
    return MGC_OK;
}
