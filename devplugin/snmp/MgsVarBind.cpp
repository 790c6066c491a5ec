#include "devplugin/snmp/MgsVarBind.h"

#include "devplugin/core/MgcStatus.h"
#include "devplugin/snmp/MgsOid.h"

#include <new>

IMgsVarBind* mgs_create_varbind(int* err)
{
    IMgsVarBind* binding = new (std::nothrow) CMgsVarBind;
    mgc_set_status(err, binding != nullptr ? MGC_OK : MGC_E_OUTOFMEMORY);
    return binding;
}

CMgsVarBind::~CMgsVarBind()
{
    if (m_oid != nullptr) m_oid->destroy();
    if (m_value != nullptr) m_value->destroy();
}

void CMgsVarBind::destroy() { delete this; }

IMgsVarBind* CMgsVarBind::clone(int* status) const
{
    IMgsVarBind* copy = mgs_create_varbind(status);
    if (copy == nullptr) return nullptr;
    IMgsOid* oid = nullptr;
    IMgsSnmpValue* value = nullptr;
    if (m_oid != nullptr && (oid = m_oid->clone(status)) == nullptr) {
        copy->destroy();
        return nullptr;
    }
    if (m_value != nullptr && (value = m_value->clone(status)) == nullptr) {
        if (oid != nullptr) oid->destroy();
        copy->destroy();
        return nullptr;
    }
    copy->set_oid(oid);
    copy->set_value(value);
    copy->set_status(m_status);
    mgc_set_status(status, MGC_OK);
    return copy;
}

bool CMgsVarBind::equals(const IMgsVarBind* other) const
{
    if (other == nullptr) return false;
    const IMgsSnmpValue* value = other->get_value();
    if ((m_value == nullptr) != (value == nullptr)) return false;
    if (m_value != nullptr && !m_value->equals(value)) return false;
    const IMgsOid* oid = other->get_oid();
    if ((m_oid == nullptr) != (oid == nullptr)) return false;
    if (m_oid != nullptr && !m_oid->equals(oid)) return false;
    return m_status == other->get_status();
}

int CMgsVarBind::set(IMgsOid* oid, IMgsSnmpValue* value)
{
    if (value == nullptr) {
        int status = MGC_OK;
        value = mgs_create_value(MGS_TYPE_NULL, &status);
        if (value == nullptr) {
            if (oid != nullptr) oid->destroy();  // the binding was handed both
            return status;
        }
    }
    set_oid(oid);
    set_value(value);
    return MGC_OK;
}

void CMgsVarBind::detach(IMgsOid** oid, IMgsSnmpValue** value)
{
    if (oid != nullptr)
        *oid = m_oid;
    else if (m_oid != nullptr)
        m_oid->destroy();
    if (value != nullptr)
        *value = m_value;
    else if (m_value != nullptr)
        m_value->destroy();
    m_oid = nullptr;
    m_value = nullptr;
}

void CMgsVarBind::set_oid(IMgsOid* oid)
{
    if (oid == m_oid) return;
    if (m_oid != nullptr) m_oid->destroy();
    m_oid = oid;
}

void CMgsVarBind::set_value(IMgsSnmpValue* value)
{
    if (value == m_value) return;
    if (m_value != nullptr) m_value->destroy();
    m_value = value;
}
