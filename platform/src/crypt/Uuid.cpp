// UUIDs through libuuid. GUID fields are little-endian numbers; libuuid's bytes are the big-endian
// wire order, so the first three fields are swapped on the way in and out.
#include <uuid/uuid.h>

#include <cstring>
#include <string>

#include "qvplatform/Platform.h"
#include "win/rpc.h"

namespace {

UUID FromBytes(const uuid_t bytes)
{
    UUID u;
    u.Data1 = (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | bytes[3];
    u.Data2 = static_cast<uint16_t>((bytes[4] << 8) | bytes[5]);
    u.Data3 = static_cast<uint16_t>((bytes[6] << 8) | bytes[7]);
    std::memcpy(u.Data4, bytes + 8, 8);
    return u;
}

void ToBytes(const UUID& u, uuid_t bytes)
{
    bytes[0] = static_cast<unsigned char>(u.Data1 >> 24);
    bytes[1] = static_cast<unsigned char>(u.Data1 >> 16);
    bytes[2] = static_cast<unsigned char>(u.Data1 >> 8);
    bytes[3] = static_cast<unsigned char>(u.Data1);
    bytes[4] = static_cast<unsigned char>(u.Data2 >> 8);
    bytes[5] = static_cast<unsigned char>(u.Data2);
    bytes[6] = static_cast<unsigned char>(u.Data3 >> 8);
    bytes[7] = static_cast<unsigned char>(u.Data3);
    std::memcpy(bytes + 8, u.Data4, 8);
}

std::string Text(const UUID& u)
{
    uuid_t bytes;
    ToBytes(u, bytes);
    char text[37];
    uuid_unparse_lower(bytes, text);
    return text;
}

RPC_STATUS Parse(const std::string& text, UUID* out)
{
    uuid_t bytes;
    if (text.size() != 36 || uuid_parse(text.c_str(), bytes) != 0) return RPC_S_INVALID_STRING_UUID;
    *out = FromBytes(bytes);
    return RPC_S_OK;
}

}  // namespace

// UuidCreate: a random UUID (version 4), as Windows makes them; never RPC_S_UUID_LOCAL_ONLY.
RPC_STATUS UuidCreate(UUID* Uuid)
{
    if (!Uuid) return RPC_S_INVALID_ARG;
    uuid_t bytes;
    uuid_generate_random(bytes);
    *Uuid = FromBytes(bytes);
    return RPC_S_OK;
}

// UuidToStringW: the lower-case 36-character form, allocated; free it with RpcStringFreeW.
RPC_STATUS UuidToStringW(const UUID* Uuid, RPC_WSTR* StringUuid)
{
    if (!Uuid || !StringUuid) return RPC_S_INVALID_ARG;
    std::u16string text = qvp::ToUtf16(Text(*Uuid));
    auto* out = new (std::nothrow) WCHAR[text.size() + 1];
    if (!out) return RPC_S_OUT_OF_MEMORY;
    std::memcpy(out, text.c_str(), (text.size() + 1) * sizeof(WCHAR));
    *StringUuid = out;
    return RPC_S_OK;
}

// UuidToStringA: the same in narrow text; free it with RpcStringFreeA.
RPC_STATUS UuidToStringA(const UUID* Uuid, RPC_CSTR* StringUuid)
{
    if (!Uuid || !StringUuid) return RPC_S_INVALID_ARG;
    std::string text = Text(*Uuid);
    auto* out = new (std::nothrow) unsigned char[text.size() + 1];
    if (!out) return RPC_S_OUT_OF_MEMORY;
    std::memcpy(out, text.c_str(), text.size() + 1);
    *StringUuid = out;
    return RPC_S_OK;
}

// UuidFromStringW: the 36-character form in either case (no braces); a null string is the nil UUID.
RPC_STATUS UuidFromStringW(RPC_WSTR StringUuid, UUID* Uuid)
{
    if (!Uuid) return RPC_S_INVALID_ARG;
    if (!StringUuid) {
        *Uuid = UUID{};
        return RPC_S_OK;
    }
    std::u16string wide(StringUuid);
    for (char16_t c : wide)
        if (c > 0x7F) return RPC_S_INVALID_STRING_UUID;
    return Parse(qvp::ToUtf8(wide), Uuid);
}

// UuidFromStringA: as UuidFromStringW.
RPC_STATUS UuidFromStringA(RPC_CSTR StringUuid, UUID* Uuid)
{
    if (!Uuid) return RPC_S_INVALID_ARG;
    if (!StringUuid) {
        *Uuid = UUID{};
        return RPC_S_OK;
    }
    return Parse(reinterpret_cast<const char*>(StringUuid), Uuid);
}

// RpcStringFreeW: frees a string of UuidToStringW and clears the pointer.
RPC_STATUS RpcStringFreeW(RPC_WSTR* String)
{
    if (!String) return RPC_S_INVALID_ARG;
    delete[] *String;
    *String = nullptr;
    return RPC_S_OK;
}

// RpcStringFreeA: frees a string of UuidToStringA and clears the pointer.
RPC_STATUS RpcStringFreeA(RPC_CSTR* String)
{
    if (!String) return RPC_S_INVALID_ARG;
    delete[] *String;
    *String = nullptr;
    return RPC_S_OK;
}
