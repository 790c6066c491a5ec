/*
 * Implements a signed 32-bit value with conversion to and from decimal text and one index sub-id.
 * Both kinds of input end in m_value, the only state, but by different rules: text is held within
 * the signed range, whereas a sub-id is taken over bit for bit. Copy and comparison use the other
 * value's get_int32 once its type code has matched.
 */
#include "devplugin/snmp/MgsInteger.h"

#include <cstdio>
#include <limits>
#include <new>

#include "devplugin/core/MgcByteString.h"
#include "devplugin/core/MgcStatus.h"
#include "devplugin/snmp/MgsOid.h"
#include "devplugin/snmp/MgsTextScan.h"

int CMgsInteger::accept(IMgsValueVisitor* visitor)
{
    return visitor != nullptr ? visitor->visit_integer(this) : MGC_E_INVALIDARG;
}

CMgsSnmpValue* CMgsInteger::make_empty() const
{
    return new (std::nothrow) CMgsInteger;
}

int CMgsInteger::copy_from(const IMgsSnmpValue* other)
{
    // The type must be settled first, because get_int32 is called below without a status that
    // could report a refusal.
    if (other == nullptr || other->get_type() != get_type()) {
        return MGC_E_INVALIDARG;
    }
    m_value = other->get_int32(nullptr);
    return MGC_OK;
}

bool CMgsInteger::equals(const IMgsSnmpValue* other) const
{
    return other != nullptr && other->get_type() == get_type() && other->get_int32(nullptr) == m_value;
}

void CMgsInteger::query_class(uint32_t classId, void** out) const
{
    if (out != nullptr && classId == mgs_class_of(MGS_TYPE_INTEGER)) {
        *out = const_cast<CMgsInteger*>(this);
        return;
    }
    CMgsSnmpValue::query_class(classId, out);
}

int32_t CMgsInteger::get_int32(int* status) const
{
    mgc_set_status(status, MGC_OK);
    return m_value;
}

int CMgsInteger::set_int32(int32_t value)
{
    m_value = value;
    return MGC_OK;
}

int CMgsInteger::write_text(CMgcByteString* out) const
{
    if (out == nullptr) {
        return MGC_E_INVALIDARG;
    }
    // At most 11 characters (-2147483648) and the terminating zero.
    char text[16];
    const int length = std::snprintf(text, sizeof text, "%d", static_cast<int>(m_value));
    return out->assign(text, static_cast<size_t>(length));
}

int CMgsInteger::from_text(const char* text)
{
    if (text == nullptr) {
        return MGC_E_INVALIDARG;
    }
    // Numbers outside the 32-bit range are held at its limits rather than wrapped into another value.
    const int64_t value = mgs_parse_decimal(text);
    // Kept in 64 bits so that 3000000000 is compared as such and becomes 2147483647, and
    // -3000000000 becomes -2147483648.
    constexpr int64_t low = std::numeric_limits<int32_t>::min();
    constexpr int64_t high = std::numeric_limits<int32_t>::max();
    m_value = static_cast<int32_t>(value < low ? low : (value > high ? high : value));
    return MGC_OK;
}

uint32_t CMgsInteger::get_index_subid(size_t i, int* status) const
{
    // 0xFFFFFFFF is also the sub-id of -1, so a caller has to look at the status to recognise a
    // bad position.
    if (i != 0) {
        mgc_set_status(status, MGC_E_INVALIDARG);
        return 0xFFFFFFFFu;
    }
    mgc_set_status(status, MGC_OK);
    return static_cast<uint32_t>(m_value);
}

int CMgsInteger::append_to_index(IMgsOid* oid, bool) const
{
    // Sub-ids are unsigned, so a negative value travels as its pattern: -1 is appended as
    // 4294967295, and from_index turns that back into -1.
    return oid != nullptr ? oid->append_subid(static_cast<uint32_t>(m_value)) : MGC_E_INVALIDARG;
}

int CMgsInteger::to_index(IMgsOid* oid, bool) const
{
    return oid != nullptr ? oid->set_uint32(static_cast<uint32_t>(m_value)) : MGC_E_INVALIDARG;
}

int CMgsInteger::from_index(const IMgsOid* oid, bool, uint32_t)
{
    if (oid == nullptr) {
        return MGC_E_INVALIDARG;
    }
    int status = MGC_OK;
    const uint32_t subid = oid->get_index_subid(0, &status);
    // The old value survives when the first sub-id cannot be read.
    if (status != MGC_OK) {
        return status;
    }
    m_value = static_cast<int32_t>(subid);
    return MGC_OK;
}
