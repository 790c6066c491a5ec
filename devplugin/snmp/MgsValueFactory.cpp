// The value factories: a new value of a type code, optionally set from an integer or a text.
#include <new>

#include "devplugin/core/MgcAutoPtr.h"
#include "devplugin/core/MgcStatus.h"
#include "devplugin/snmp/MgsCounter64.h"
#include "devplugin/snmp/MgsGauge32.h"
#include "devplugin/snmp/MgsInteger.h"
#include "devplugin/snmp/MgsIpAddress.h"
#include "devplugin/snmp/MgsIpv6Address.h"
#include "devplugin/snmp/MgsIpxAddress.h"
#include "devplugin/snmp/MgsNull.h"
#include "devplugin/snmp/MgsOctetString.h"
#include "devplugin/snmp/MgsOid.h"

namespace {

// Makes the bare object; mgs_create_value still has to run init() on it. Null means either an
// unknown type or no memory, which is why the caller checks the type with is_value_type first.
CMgsSnmpValue* make_value(int type)
{
    switch (type) {
    case MGS_TYPE_INTEGER: return new (std::nothrow) CMgsInteger;
    case MGS_TYPE_OCTET_STRING: return new (std::nothrow) CMgsOctetString;
    case MGS_TYPE_NULL: return new (std::nothrow) CMgsNull;
    case MGS_TYPE_OID: return new (std::nothrow) CMgsOid;
    case MGS_TYPE_IP_ADDRESS: return new (std::nothrow) CMgsIpAddress;
    case MGS_TYPE_COUNTER32: return new (std::nothrow) CMgsCounter32;
    case MGS_TYPE_GAUGE32: return new (std::nothrow) CMgsGauge32;
    case MGS_TYPE_TIME_TICKS: return new (std::nothrow) CMgsTimeTicks;
    case MGS_TYPE_OPAQUE: return new (std::nothrow) CMgsOpaque;
    case MGS_TYPE_COUNTER64: return new (std::nothrow) CMgsCounter64;
    case MGS_TYPE_IPV6_ADDRESS: return new (std::nothrow) CMgsIpv6Address;
    case MGS_TYPE_NO_SUCH_OBJECT:
    case MGS_TYPE_NO_SUCH_INSTANCE:
    // The three exception types share one class, which is told the type it stands for.
    case MGS_TYPE_END_OF_MIB_VIEW: return new (std::nothrow) CMgsExceptionValue(type);
    case MGS_TYPE_IP_PREFIX_ADDRESS: return new (std::nothrow) CMgsIpPrefixAddress;
    case MGS_TYPE_IPX_ADDRESS: return new (std::nothrow) CMgsIpxAddress;
    default: return nullptr;
    }
}

// The table must name the same types as the switch in make_value. A type added only to the switch
// is refused here as an invalid argument; one added only to the table passes, gets null from
// make_value and is reported as out of memory.
bool is_value_type(int type)
{
    constexpr int kTypes[] = {MGS_TYPE_INTEGER,        MGS_TYPE_OCTET_STRING,     MGS_TYPE_NULL,
                              MGS_TYPE_OID,            MGS_TYPE_IP_ADDRESS,       MGS_TYPE_COUNTER32,
                              MGS_TYPE_GAUGE32,        MGS_TYPE_TIME_TICKS,       MGS_TYPE_OPAQUE,
                              MGS_TYPE_COUNTER64,      MGS_TYPE_IPV6_ADDRESS,     MGS_TYPE_NO_SUCH_OBJECT,
                              MGS_TYPE_NO_SUCH_INSTANCE, MGS_TYPE_END_OF_MIB_VIEW, MGS_TYPE_IP_PREFIX_ADDRESS,
                              MGS_TYPE_IPX_ADDRESS};
    for (int known : kTypes) {
        if (known == type) {
            return true;
        }
    }
    return false;
}

// Runs one setter on a new value; a failure releases the value and reports the setter's status.
template <class Set>
IMgsSnmpValue* create_and_set(int type, int* status, Set set)
{
    int result = MGC_OK;
    // The holder releases the value on each early return below; only release() at the end hands it
    // to the caller.
    CMgcReleasePtr<IMgsSnmpValue> value(mgs_create_value(type, &result));
    if (!value) {
        mgc_set_status(status, result);
        return nullptr;
    }
    result = set(value.get());
    if (result != MGC_OK) {
        mgc_set_status(status, result);
        return nullptr;
    }
    mgc_set_status(status, MGC_OK);
    return value.release();
}

}  // namespace

// Checks the type, makes the object and runs its init(); a value whose init() fails is released
// and its status reported. The other factories come through here by way of create_and_set.
IMgsSnmpValue* mgs_create_value(int type, int* status)
{
    if (!is_value_type(type)) {
        mgc_set_status(status, MGC_E_INVALIDARG);
        return nullptr;
    }
    CMgcReleasePtr<CMgsSnmpValue> value(make_value(type));
    // The type is known by now, so null can only mean that memory ran out.
    if (!value) {
        mgc_set_status(status, MGC_E_OUTOFMEMORY);
        return nullptr;
    }
    const int result = value->init();
    if (result != MGC_OK) {
        mgc_set_status(status, result);
        return nullptr;
    }
    mgc_set_status(status, MGC_OK);
    return value.release();
}

// Whether the type takes an integer is for its set_int32 to decide; a refusal there releases the
// new value and becomes the status.
IMgsSnmpValue* mgs_create_value_int(int32_t number, int type, int* status)
{
    return create_and_set(type, status, [number](IMgsSnmpValue* value) { return value->set_int32(number); });
}

IMgsSnmpValue* mgs_create_value_uint(uint32_t number, int type, int* status)
{
    return create_and_set(type, status, [number](IMgsSnmpValue* value) { return value->set_uint32(number); });
}

IMgsSnmpValue* mgs_create_value_text(const char* text, int type, int* status)
{
    // Checked before a value is made, so from_text gets a real text.
    if (text == nullptr) {
        mgc_set_status(status, MGC_E_INVALIDARG);
        return nullptr;
    }
    return create_and_set(type, status, [text](IMgsSnmpValue* value) {
        const int result = value->from_text(text);
        if (result != MGC_OK) {
            return result;
        }
        // A conversion that reports success can still leave a value that is not valid; that is
        // answered as an invalid argument, and create_and_set then releases the value.
        return value->is_valid() ? MGC_OK : static_cast<int>(MGC_E_INVALIDARG);
    });
}

// Takes the 64-bit number as two 32-bit halves. The type is fixed, so the caller passes none; the
// status is that of the setter called last.
IMgsSnmpValue* mgs_create_counter64(uint32_t high, uint32_t low, int* status)
{
    return create_and_set(MGS_TYPE_COUNTER64, status, [high, low](IMgsSnmpValue* value) {
        value->set_high32(high);
        return value->set_low32(low);
    });
}
