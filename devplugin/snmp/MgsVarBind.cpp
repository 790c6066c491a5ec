/*
 * Implements the binding that owns one OID and one value, each of which may be null. Parts passed
 * in belong to the binding until detach hands them out or the destructor destroys them; the
 * getters only lend them.
 */
#include "devplugin/snmp/MgsVarBind.h"

#include <new>

#include "devplugin/core/MgcAutoPtr.h"
#include "devplugin/core/MgcStatus.h"
#include "devplugin/snmp/MgsOid.h"

IMgsVarBind* mgs_create_varbind(int* err)
{
    CMgsVarBind* binding = new (std::nothrow) CMgsVarBind;
    mgc_set_status(err, binding != nullptr ? MGC_OK : MGC_E_OUTOFMEMORY);
    return binding;
}

CMgsVarBind::~CMgsVarBind()
{
    if (m_oid != nullptr) {
        m_oid->destroy();
    }
    if (m_value != nullptr) {
        m_value->destroy();
    }
}

// A deep copy: both parts are cloned, a null part stays null, and the status goes along. If a
// clone fails, the holder destroys the half-made copy with what it already owns.
IMgsVarBind* CMgsVarBind::clone(int* status) const
{
    CMgcReleasePtr<CMgsVarBind> copy(new (std::nothrow) CMgsVarBind);
    if (!copy) {
        mgc_set_status(status, MGC_E_OUTOFMEMORY);
        return nullptr;
    }
    int result = MGC_OK;
    if (m_oid != nullptr) {
        copy->m_oid = m_oid->clone(&result);
    }
    if (result == MGC_OK && m_value != nullptr) {
        copy->m_value = m_value->clone(&result);
    }
    if (result != MGC_OK) {
        mgc_set_status(status, result);
        return nullptr;
    }
    copy->m_status = m_status;
    mgc_set_status(status, MGC_OK);
    return copy.release();
}

bool CMgsVarBind::equals(const IMgsVarBind* other) const
{
    if (other == nullptr) {
        return false;
    }
    const IMgsSnmpValue* value = other->get_value();
    const IMgsOid* oid = other->get_oid();
    // A missing part equals only another missing part; m_value must be tested first because
    // equals() is called on it.
    const bool valuesEqual = (m_value == nullptr) ? value == nullptr : m_value->equals(value);
    const bool oidsEqual = (m_oid == nullptr) ? oid == nullptr : m_oid->equals(oid);
    return valuesEqual && oidsEqual && m_status == other->get_status();
}

int CMgsVarBind::set(IMgsOid* oid, IMgsSnmpValue* value)
{
    // The substitute is made before anything is replaced, so a failure here leaves the binding
    // with its old OID and value.
    if (value == nullptr) {
        int status = MGC_OK;
        value = mgs_create_value(MGS_TYPE_NULL, &status);
        if (value == nullptr) {
            return status;
        }
    }
    set_oid(oid);
    set_value(value);
    return MGC_OK;
}

void CMgsVarBind::detach(IMgsOid** oid, IMgsSnmpValue** value)
{
    if (oid != nullptr) {
        *oid = m_oid;
    } else if (m_oid != nullptr) {
        m_oid->destroy();
    }
    if (value != nullptr) {
        *value = m_value;
    } else if (m_value != nullptr) {
        m_value->destroy();
    }
    m_oid = nullptr;
    m_value = nullptr;
}

void CMgsVarBind::set_oid(IMgsOid* oid)
{
    // Setting the OID already held must not destroy it, or m_oid would point to a dead object.
    if (oid != m_oid && m_oid != nullptr) {
        m_oid->destroy();
    }
    m_oid = oid;
}

void CMgsVarBind::set_value(IMgsSnmpValue* value)
{
    if (value != m_value && m_value != nullptr) {
        m_value->destroy();
    }
    m_value = value;
}
