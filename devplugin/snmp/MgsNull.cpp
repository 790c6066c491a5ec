/*
 * Implements the values that consist of a type code alone. Copying therefore reduces to a type
 * check, comparing to a match of codes, and accept only picks the visitor method.
 */
#include "devplugin/snmp/MgsNull.h"

#include <new>

#include "devplugin/core/MgcStatus.h"

int CMgsNull::accept(IMgsValueVisitor* visitor)
{
    return visitor != nullptr ? visitor->visit_null(this) : MGC_E_INVALIDARG;
}

CMgsSnmpValue* CMgsNull::make_empty() const
{
    return new (std::nothrow) CMgsNull;
}

// Nothing is copied; the status just tells whether the other value was a NULL too.
int CMgsNull::copy_from(const IMgsSnmpValue* other)
{
    return (other != nullptr && other->get_type() == get_type()) ? MGC_OK : MGC_E_INVALIDARG;
}

bool CMgsNull::equals(const IMgsSnmpValue* other) const
{
    return other != nullptr && other->get_type() == get_type();
}

void CMgsNull::query_class(uint32_t classId, void** out) const
{
    if (out != nullptr && classId == mgs_class_of(MGS_TYPE_NULL)) {
        *out = const_cast<CMgsNull*>(this);
        return;
    }
    CMgsSnmpValue::query_class(classId, out);
}

int CMgsExceptionValue::accept(IMgsValueVisitor* visitor)
{
    return visitor != nullptr ? visitor->visit_exception(this) : MGC_E_INVALIDARG;
}

CMgsSnmpValue* CMgsExceptionValue::make_empty() const
{
    // Passes the type on, so an empty noSuchInstance is still a noSuchInstance.
    return new (std::nothrow) CMgsExceptionValue(m_type);
}

int CMgsExceptionValue::copy_from(const IMgsSnmpValue* other)
{
    // The three exceptions do not convert into each other: noSuchObject cannot be copied into
    // endOfMibView.
    if (other == nullptr || other->get_type() != get_type()) {
        return MGC_E_INVALIDARG;
    }
    m_type = other->get_type();
    return MGC_OK;
}

bool CMgsExceptionValue::equals(const IMgsSnmpValue* other) const
{
    return other != nullptr && other->get_type() == get_type();
}

void CMgsExceptionValue::query_class(uint32_t classId, void** out) const
{
    // One class id covers the three exceptions, so a caller must still ask get_type which one it
    // holds.
    if (out != nullptr && classId == MGS_CLASS_EXCEPTION) {
        *out = const_cast<CMgsExceptionValue*>(this);
        return;
    }
    CMgsSnmpValue::query_class(classId, out);
}
