// BER helpers of the SNMP version 1 and 2c codec: content sizes of integer encodings and the maps
// between PDU types and tags, versions, error statuses and value tags.
#pragma once

#include <cstdint>

// Content bytes of the shortest two's-complement form.
uint32_t mgs_ber_signed_size(int32_t value);
// The same for an unsigned value: 5 when bit 31 is set (a leading zero byte).
uint32_t mgs_ber_unsigned_size(uint32_t value);
uint32_t mgs_ber_unsigned64_size(uint32_t low, uint32_t high);

// Version 1 (SNMPv2c) traps use 0xA7; everything else is 0xA0 + type.
int mgs_ber_pdu_tag(int pduType, int version);
// The library's PDU type of a tag, -1 for a tag that is no PDU.
int mgs_ber_pdu_type(int tag);
// 0 and 1 map to themselves, anything else to -1.
int mgs_ber_check_version(int version);
// 0 to 18 map to themselves, anything else to -1.
int mgs_ber_check_error_status(int status);
// The value tags the decoder accepts map to themselves, anything else to 0xFFFF.
int mgs_ber_check_value_type(int tag);
