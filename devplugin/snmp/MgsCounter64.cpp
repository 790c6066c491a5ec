/*
 * Keeps a 64-bit count as two 32-bit words and turns it into decimal text and back. Copying and
 * comparing read the other value through the word getters of the common interface, once its type
 * code has matched. The 32-bit setter and the text reader replace the whole value, while each word
 * setter leaves the other half alone.
 */
#include "devplugin/snmp/MgsCounter64.h"

#include <cstdio>
#include <new>

#include "devplugin/core/MgcByteString.h"
#include "devplugin/core/MgcStatus.h"

int CMgsCounter64::accept(IMgsValueVisitor* visitor)
{
    return visitor != nullptr ? visitor->visit_counter64(this) : MGC_E_INVALIDARG;
}

CMgsSnmpValue* CMgsCounter64::make_empty() const
{
    return new (std::nothrow) CMgsCounter64;
}

void CMgsCounter64::query_class(uint32_t classId, void** out) const
{
    if (out != nullptr && classId == mgs_class_of(MGS_TYPE_COUNTER64)) {
        *out = const_cast<CMgsCounter64*>(this);
        return;
    }
    CMgsSnmpValue::query_class(classId, out);
}

int CMgsCounter64::copy_from(const IMgsSnmpValue* other)
{
    // The type test comes first because both getters are called without a status, so a refusal by
    // another type would go unnoticed.
    if (other == nullptr || other->get_type() != get_type()) {
        return MGC_E_INVALIDARG;
    }
    m_high = other->get_high32(nullptr);
    m_low = other->get_low32(nullptr);
    return MGC_OK;
}

bool CMgsCounter64::equals(const IMgsSnmpValue* other) const
{
    return other != nullptr && other->get_type() == get_type() && other->get_high32(nullptr) == m_high &&
           other->get_low32(nullptr) == m_low;
}

uint32_t CMgsCounter64::get_uint32(int* status) const
{
    mgc_set_status(status, MGC_OK);
    return m_low;
}

int CMgsCounter64::set_uint32(uint32_t value)
{
    // A high word left over from an earlier value would otherwise stay in the number: with 2
    // there, setting 5 would give 8589934597.
    m_high = 0;
    m_low = value;
    return MGC_OK;
}

uint32_t CMgsCounter64::get_high32(int* status) const
{
    mgc_set_status(status, MGC_OK);
    return m_high;
}

uint32_t CMgsCounter64::get_low32(int* status) const
{
    mgc_set_status(status, MGC_OK);
    return m_low;
}

int CMgsCounter64::set_high32(uint32_t value)
{
    m_high = value;
    return MGC_OK;
}

int CMgsCounter64::set_low32(uint32_t value)
{
    m_low = value;
    return MGC_OK;
}

int CMgsCounter64::write_text(CMgcByteString* out) const
{
    if (out == nullptr) {
        return MGC_E_INVALIDARG;
    }
    // Room for the longest number, 18446744073709551615 (20 digits), and the terminating zero.
    char text[24];
    const unsigned long long value = (static_cast<unsigned long long>(m_high) << 32) | m_low;
    const int length = std::snprintf(text, sizeof text, "%llu", value);
    return out->assign(text, static_cast<size_t>(length));
}

int CMgsCounter64::from_text(const char* text)
{
    if (text == nullptr) {
        return MGC_E_INVALIDARG;
    }
    while (*text == ' ' || *text == '\t') {
        ++text;
    }
    // Refuses a sign and empty text. After one digit the loop below simply stops at the first
    // other character, so "12 x" reads as 12.
    if (*text < '0' || *text > '9') {
        return MGC_E_INVALIDARG;
    }
    unsigned long long value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        const unsigned digit = static_cast<unsigned>(*text - '0');
        // Tested before multiplying, since the unsigned product would wrap silently: after
        // 1844674407370955161 a digit 5 still fits, a 6 does not.
        if (value > (~0ULL - digit) / 10) {
            return MGC_E_INVALIDARG;  // beyond 64 bits
        }
        value = value * 10 + digit;
    }
    // Stored only after the whole number is read, so refused text leaves the earlier value in
    // place.
    m_high = static_cast<uint32_t>(value >> 32);
    m_low = static_cast<uint32_t>(value);
    return MGC_OK;
}
