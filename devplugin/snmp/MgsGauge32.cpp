/*
 * Implements one unsigned 32-bit value for three SNMP types, with conversion to and from decimal
 * text and a single index sub-id. The number lives in the base class alone; the derived classes
 * say which visitor method, class id and empty object belong to them. Copy and comparison ask the
 * virtual get_type on both sides, which keeps the three types apart although they run the same
 * code.
 */
#include "devplugin/snmp/MgsGauge32.h"

#include <cstdio>
#include <limits>
#include <new>

#include "devplugin/core/MgcByteString.h"
#include "devplugin/core/MgcStatus.h"
#include "devplugin/snmp/MgsOid.h"
#include "devplugin/snmp/MgsTextScan.h"

int CMgsGauge32::accept(IMgsValueVisitor* visitor)
{
    return visitor != nullptr ? visitor->visit_gauge32(this) : MGC_E_INVALIDARG;
}

int CMgsCounter32::accept(IMgsValueVisitor* visitor)
{
    return visitor != nullptr ? visitor->visit_counter32(this) : MGC_E_INVALIDARG;
}

int CMgsTimeTicks::accept(IMgsValueVisitor* visitor)
{
    return visitor != nullptr ? visitor->visit_time_ticks(this) : MGC_E_INVALIDARG;
}

CMgsSnmpValue* CMgsGauge32::make_empty() const
{
    return new (std::nothrow) CMgsGauge32;
}

// Needed for each type: the inherited version would answer a Gauge32, whose copy_from refuses a
// Counter32 because the type codes differ.
CMgsSnmpValue* CMgsCounter32::make_empty() const
{
    return new (std::nothrow) CMgsCounter32;
}

CMgsSnmpValue* CMgsTimeTicks::make_empty() const
{
    return new (std::nothrow) CMgsTimeTicks;
}

void CMgsGauge32::query_class(uint32_t classId, void** out) const
{
    if (out != nullptr && classId == mgs_class_of(MGS_TYPE_GAUGE32)) {
        *out = const_cast<CMgsGauge32*>(this);
        return;
    }
    CMgsSnmpValue::query_class(classId, out);
}

void CMgsCounter32::query_class(uint32_t classId, void** out) const
{
    if (out != nullptr && classId == mgs_class_of(MGS_TYPE_COUNTER32)) {
        *out = const_cast<CMgsCounter32*>(this);
        return;
    }
    // Other ids go on to the Gauge32 test, so a Counter32 also answers to the Gauge32 class.
    // Finding that class therefore does not prove that get_type reports Gauge32.
    CMgsGauge32::query_class(classId, out);
}

void CMgsTimeTicks::query_class(uint32_t classId, void** out) const
{
    if (out != nullptr && classId == mgs_class_of(MGS_TYPE_TIME_TICKS)) {
        *out = const_cast<CMgsTimeTicks*>(this);
        return;
    }
    CMgsGauge32::query_class(classId, out);
}

int CMgsGauge32::copy_from(const IMgsSnmpValue* other)
{
    // Both codes come from virtual calls, so a TimeTicks takes its value from another TimeTicks
    // but not from a Gauge32.
    if (other == nullptr || other->get_type() != get_type()) {
        return MGC_E_INVALIDARG;
    }
    m_value = other->get_uint32(nullptr);
    return MGC_OK;
}

bool CMgsGauge32::equals(const IMgsSnmpValue* other) const
{
    return other != nullptr && other->get_type() == get_type() && other->get_uint32(nullptr) == m_value;
}

uint32_t CMgsGauge32::get_uint32(int* status) const
{
    mgc_set_status(status, MGC_OK);
    return m_value;
}

int CMgsGauge32::set_uint32(uint32_t value)
{
    m_value = value;
    return MGC_OK;
}

int CMgsGauge32::write_text(CMgcByteString* out) const
{
    if (out == nullptr) {
        return MGC_E_INVALIDARG;
    }
    // Ten digits at most (4294967295) plus the terminating zero.
    char text[16];
    const int length = std::snprintf(text, sizeof text, "%u", static_cast<unsigned>(m_value));
    return out->assign(text, static_cast<size_t>(length));
}

int CMgsGauge32::from_text(const char* text)
{
    if (text == nullptr) {
        return MGC_E_INVALIDARG;
    }
    // The 32-bit pattern of the signed conversion ("-1" is 4294967295); numbers beyond the range that
    // has a 32-bit pattern are held at its limits.
    const int64_t value = mgs_parse_decimal(text);
    // The limits are 64-bit so that the comparison happens before the value is narrowed:
    // 5000000000 becomes 4294967295, and -3000000000 is held at -2147483648, whose pattern is
    // 2147483648.
    constexpr int64_t low = std::numeric_limits<int32_t>::min();
    constexpr int64_t high = std::numeric_limits<uint32_t>::max();
    m_value = static_cast<uint32_t>(value < low ? low : (value > high ? high : value));
    return MGC_OK;
}

uint32_t CMgsGauge32::get_index_subid(size_t i, int* status) const
{
    // One number is one sub-id, so 0 is the sole valid position. The 0xFFFFFFFF answered otherwise
    // is also a legal value; the status tells the two apart.
    if (i != 0) {
        mgc_set_status(status, MGC_E_INVALIDARG);
        return 0xFFFFFFFFu;
    }
    mgc_set_status(status, MGC_OK);
    return m_value;
}

// The flag is ignored: a value of exactly one sub-id has no length in front of it that could be
// left out.
int CMgsGauge32::append_to_index(IMgsOid* oid, bool) const
{
    return oid != nullptr ? oid->append_subid(m_value) : MGC_E_INVALIDARG;
}

int CMgsGauge32::to_index(IMgsOid* oid, bool) const
{
    return oid != nullptr ? oid->set_uint32(m_value) : MGC_E_INVALIDARG;
}

int CMgsGauge32::from_index(const IMgsOid* oid, bool, uint32_t)
{
    if (oid == nullptr) {
        return MGC_E_INVALIDARG;
    }
    int status = MGC_OK;
    const uint32_t subid = oid->get_index_subid(0, &status);
    // Leaving here keeps the old value when the first sub-id cannot be read. Further sub-ids are
    // not looked at.
    if (status != MGC_OK) {
        return status;
    }
    m_value = subid;
    return MGC_OK;
}
