/*
 * Works out how many content bytes an SNMP integer needs in BER, and translates or checks the
 * small codes of a message by arithmetic and table look-up, keeping no state.
 */
#include "devplugin/snmp/MgsBer.h"

#include "devplugin/snmp/MgsSnmpValue.h"

namespace {

struct PduTag {
    int tag;
    int type;
};

// Tags of the PDUs and the library's PDU types; both trap tags stand for the one trap type.
constexpr PduTag kPduTags[] = {
    {0xA0, 0}, {0xA1, 1}, {0xA2, 2}, {0xA3, 3}, {0xA4, 4}, {0xA5, 5}, {0xA6, 6}, {0xA7, 4}, {0xA8, 8},
};

// The value tags a received message may carry (the IPv6 address is not one of them).
constexpr int kValueTags[] = {
    MGS_TYPE_INTEGER,    MGS_TYPE_OCTET_STRING,   MGS_TYPE_NULL,          MGS_TYPE_OID,
    MGS_TYPE_IP_ADDRESS, MGS_TYPE_COUNTER32,      MGS_TYPE_GAUGE32,       MGS_TYPE_TIME_TICKS,
    MGS_TYPE_OPAQUE,     MGS_TYPE_COUNTER64,      MGS_TYPE_NO_SUCH_OBJECT, MGS_TYPE_NO_SUCH_INSTANCE,
    MGS_TYPE_END_OF_MIB_VIEW,
};

// Each limit is where the leading bit would become set: 127 fits one byte, but 128 needs two,
// because 0x80 alone would read as negative.
uint32_t magnitude_size(uint32_t v)
{
    if (v < 128u) {
        return 1;
    }
    if (v < 32768u) {
        return 2;
    }
    if (v < 8388608u) {
        return 3;
    }
    if (v < 2147483648u) {
        return 4;
    }
    return 5;
}

}  // namespace

uint32_t mgs_ber_signed_size(int32_t value)
{
    // Inverting a negative value gives a number that needs the same room: -128 becomes 127 and
    // takes one byte, -129 becomes 128 and takes two.
    const uint32_t v = value < 0 ? ~static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    const uint32_t size = magnitude_size(v);
    return size > 4 ? 4 : size;
}

uint32_t mgs_ber_unsigned_size(uint32_t value)
{
    return magnitude_size(value);
}

uint32_t mgs_ber_unsigned64_size(uint32_t low, uint32_t high)
{
    // A nonzero high half brings all four low bytes with it: high 1 and low 0 take 4 + 1 = 5
    // bytes.
    return high == 0 ? mgs_ber_unsigned_size(low) : 4 + mgs_ber_unsigned_size(high);
}

int mgs_ber_pdu_tag(int pduType, int version)
{
    return (version == 1 && pduType == 4) ? 0xA7 : 0xA0 + pduType;
}

int mgs_ber_pdu_type(int tag)
{
    for (const PduTag& entry : kPduTags) {
        if (entry.tag == tag) {
            return entry.type;
        }
    }
    return -1;
}

int mgs_ber_check_version(int version)
{
    return (version == 0 || version == 1) ? version : -1;
}

int mgs_ber_check_error_status(int status)
{
    return (status >= 0 && status <= 18) ? status : -1;
}

int mgs_ber_check_value_type(int tag)
{
    for (int known : kValueTags) {
        if (known == tag) {
            return tag;
        }
    }
    return 0xFFFF;
}
