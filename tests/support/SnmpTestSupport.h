// Small builders for SNMP tests: BER elements by hand, PDUs and targets in one line.
#pragma once

#include "devplugin/core/MgcByteBuffer.h"
#include "devplugin/core/MgcByteString.h"
#include "devplugin/core/MgsVarBindList.h"
#include "devplugin/net/MgcNetworkAddress.h"
#include "devplugin/snmp/MgsOid.h"
#include "devplugin/snmp/MgsPdu.h"
#include "devplugin/snmp/MgsSnmpTarget.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace snmptest {

using Bytes = std::vector<uint8_t>;

// One BER element with a definite length.
inline Bytes Tlv(uint8_t tag, const Bytes& contents)
{
    Bytes out{tag};
    size_t n = contents.size();
    // Lengths below 128 take a single byte; longer ones begin with a byte that says how many
    // length bytes follow, so 200 becomes 81 C8 and 300 becomes 82 01 2C. Contents must stay
    // within 65535 bytes, the most that two length bytes hold.
    if (n < 128) {
        out.push_back(static_cast<uint8_t>(n));
    } else if (n < 256) {
        out.push_back(0x81);
        out.push_back(static_cast<uint8_t>(n));
    } else {
        out.push_back(0x82);
        out.push_back(static_cast<uint8_t>(n >> 8));
        out.push_back(static_cast<uint8_t>(n));
    }
    out.insert(out.end(), contents.begin(), contents.end());
    return out;
}

inline Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

inline Bytes Int(int32_t v)
{
    Bytes c;
    // Starts at four bytes and drops the leading one while the rest still carries the sign. 127
    // shrinks to 7F, but 128 keeps 00 80, since 80 alone would read as -128.
    int n = 4;
    while (n > 1 && ((v >> ((n - 1) * 8 - 1)) == 0 || (v >> ((n - 1) * 8 - 1)) == -1)) --n;
    for (int i = n - 1; i >= 0; --i) c.push_back(static_cast<uint8_t>(v >> (i * 8)));
    return Tlv(0x02, c);
}

inline Bytes Str(const std::string& s) { return Tlv(0x04, Bytes(s.begin(), s.end())); }

// An OID from dotted text (first two sub-ids combined, base-128 sub-ids).
inline Bytes Oid(const std::string& dotted)
{
    std::vector<uint32_t> ids;
    size_t pos = 0;
    while (pos <= dotted.size()) {
        size_t dot = dotted.find('.', pos);
        // For the last part dot is npos and the count reaches past the end, so substr takes the
        // rest. An empty part, as in "1..3", makes std::stoul throw.
        ids.push_back(static_cast<uint32_t>(std::stoul(dotted.substr(pos, dot - pos))));
        if (dot == std::string::npos) break;
        pos = dot + 1;
    }
    Bytes c;
    auto put = [&c](uint32_t v) {
        // Five groups of seven bits hold any 32-bit value. They are collected lowest first and
        // written in reverse, with the high bit set on all but the last: 32473 becomes 81 FD 59.
        uint8_t tmp[5];
        int n = 0;
        do {
            tmp[n++] = v & 0x7f;
            v >>= 7;
        } while (v != 0);
        while (n > 1) c.push_back(static_cast<uint8_t>(tmp[--n] | 0x80));
        c.push_back(tmp[0]);
    };
    // The text must have at least two sub-ids; 1.3 gives the single byte 2B.
    put(ids[0] * 40 + ids[1]);
    for (size_t i = 2; i < ids.size(); ++i) put(ids[i]);
    return Tlv(0x06, c);
}

inline Bytes VarBind(const std::string& oid, const Bytes& value) { return Tlv(0x30, Cat({Oid(oid), value})); }

// A whole message: version, community and a PDU with the usual three fields.
inline Bytes Message(int version, const std::string& community, uint8_t pduTag, int32_t requestId, int32_t errorStatus,
                     int32_t errorIndex, const Bytes& varbinds)
{
    // Each length counts encoded contents, so the message grows from the inside out. The varbinds
    // arrive as finished elements end to end; their list header is added here.
    Bytes pdu = Tlv(pduTag, Cat({Int(requestId), Int(errorStatus), Int(errorIndex), Tlv(0x30, varbinds)}));
    return Tlv(0x30, Cat({Int(version), Str(community), pdu}));
}

// A buffer that owns a copy of the bytes.
inline IMgcByteBuffer* Buffer(const Bytes& bytes)
{
    IMgcByteBuffer* buffer = mgc_create_byte_buffer(nullptr);
    auto* data = new unsigned char[bytes.size() + 1];
    // An empty vector's data() may be null, which memcpy must not be given even for zero bytes.
    if (!bytes.empty()) std::memcpy(data, bytes.data(), bytes.size());
    buffer->attach(data, bytes.size(), MGC_BUFFER_OWNED_NEW);
    return buffer;
}

inline Bytes Remaining(const IMgcByteBuffer* buffer)
{
    return Bytes(buffer->get_position(), buffer->get_position() + buffer->get_remaining());
}

inline IMgsOid* MakeOid(const char* text) { return mgs_create_oid(text, nullptr); }

inline IMgsCommunityTarget* Community(int version, const char* community, int64_t maxSize = 1472)
{
    IMgsCommunityTarget* t = mgs_create_community_target(nullptr);
    t->set_version(version);
    t->set_community(community);
    t->set_max_message_size(maxSize);
    return t;
}

// A PDU of the type with NULL values for the OIDs.
inline IMgsPdu* Request(int type, std::initializer_list<const char*> oids)
{
    IMgsPdu* pdu = mgs_create_pdu(nullptr);
    pdu->set_type(type);
    for (const char* o : oids) pdu->append(MakeOid(o), nullptr);
    return pdu;
}

inline std::string TextOf(const IMgsSnmpValue* value)
{
    int status = 0;
    CMgcByteString* s = value->to_string(&status);
    // The text is copied before destroy() ends its owner. A null result reads the same as an empty
    // text.
    std::string out = s != nullptr ? s->c_str() : "";
    if (s != nullptr) s->destroy();
    return out;
}

}  // namespace snmptest
