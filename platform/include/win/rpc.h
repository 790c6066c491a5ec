// UUID creation and text forms.
#pragma once

#include "win/types.h"
#include "win/error.h"

typedef LONG RPC_STATUS;
typedef WCHAR* RPC_WSTR;
typedef unsigned char* RPC_CSTR;

#define RPC_S_OK 0L
#define RPC_S_OUT_OF_MEMORY 14L
#define RPC_S_INVALID_ARG 87L
#define RPC_S_INVALID_STRING_UUID 1705L
#define RPC_S_UUID_LOCAL_ONLY 1824L
#define RPC_S_UUID_NO_ADDRESS 1739L

// UuidCreate: a random (version 4) UUID from libuuid; never the local-only kind.
QVPLATFORM_API RPC_STATUS UuidCreate(UUID* Uuid);
// UuidToString: the 36-character lower-case form "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx", allocated;
// free it with RpcStringFree.
QVPLATFORM_API RPC_STATUS UuidToStringW(const UUID* Uuid, RPC_WSTR* StringUuid);
QVPLATFORM_API RPC_STATUS UuidToStringA(const UUID* Uuid, RPC_CSTR* StringUuid);
// UuidFromString: the 36-character form in either case; a null string gives the nil UUID.
QVPLATFORM_API RPC_STATUS UuidFromStringW(RPC_WSTR StringUuid, UUID* Uuid);
QVPLATFORM_API RPC_STATUS UuidFromStringA(RPC_CSTR StringUuid, UUID* Uuid);
QVPLATFORM_API RPC_STATUS RpcStringFreeW(RPC_WSTR* String);
QVPLATFORM_API RPC_STATUS RpcStringFreeA(RPC_CSTR* String);
