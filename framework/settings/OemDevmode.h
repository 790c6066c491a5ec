// The plug-in's private part of the DEVMODE: a 32-byte header followed by the values block of the DEVMODE
// storage area. It follows the core's own part inside the driver-private bytes (dmDriverExtra) of a DEVMODEW.
// DEVMODEs come from applications and documents, so everything here is checked against the sizes the DEVMODE
// claims and against the buffer it was handed in; a part that does not fit is not found.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "framework/util/CoreKind.h"
#include "win/types.h"

namespace Qvpf {

constexpr DWORD kOemSignature = 0x51565046;  // 'QVPF'
constexpr DWORD kOemHeaderSize = 32;
// Packed versions of "6.9.6.1" (current), "6.5.0.0" (first layout with the model id) and "6.0.0.0".
constexpr DWORD kOemVersionCurrent = 0x69060000;
constexpr DWORD kOemVersion650 = 0x65000000;
constexpr DWORD kOemVersion600 = 0x60000000;
// The effective version of a header whose copies disagree: older than every layout this system wrote.
constexpr DWORD kOemVersionUnknown = 0x50000000;

// All numbers little-endian, as stored.
struct OemDevmodeHeader {
    DWORD size;  // of the whole private part
    DWORD signature;
    DWORD version;
    DWORD size2;
    DWORD signature2;
    DWORD version2;
    DWORD modelId;
    BYTE initialSyncPending;
    BYTE localePaperIsLetter;
    BYTE reserved[2];
};
static_assert(sizeof(OemDevmodeHeader) == kOemHeaderSize);
static_assert(offsetof(OemDevmodeHeader, modelId) == 24);
static_assert(offsetof(OemDevmodeHeader, initialSyncPending) == 28);

// "a.b.c.d" -> a in bits 31-28, the low 4 bits of b in 27-24, the low 8 bits of c in 23-16, zero below.
// A text that is not four dot-separated decimal numbers packs to 0.
DWORD PackVersion(std::string_view dotted);

// A located private part: its first byte and its size, both checked to lie inside the DEVMODE's
// driver-private bytes and the caller's buffer.
struct OemDevmodePart {
    BYTE* data = nullptr;
    DWORD size = 0;

    // The header by value: a DEVMODE's private part need not be aligned for a direct view.
    OemDevmodeHeader ReadHeader() const;
    void WriteHeader(const OemDevmodeHeader& header) const;
    // The values block of the current layout (offset 32 on) and its size.
    BYTE* Values() const { return data + kOemHeaderSize; }
    DWORD ValuesSize() const { return size - kOemHeaderSize; }
    // The bytes of an item at this offset of the values block, or null when any of them lies outside it.
    BYTE* Item(DWORD offset, DWORD length) const;
};

// Locates the private part of a DEVMODE handed in a buffer of bufferSize bytes. The core's part (its size read
// from the core's own header: the word at offset 8 of the driver-private bytes under Unidrv, at offset 114
// under the PostScript core, 0 when dmDriverExtra is too small to hold it) comes first. Found only when the
// public part, dmDriverExtra and the private part's size field all fit in the buffer, the signature is
// 'QVPF', and the part (at least its header) lies inside dmDriverExtra. No part for a null DEVMODE or a core
// kind other than Unidrv or PostScript.
std::optional<OemDevmodePart> FindOEMDevmode(DEVMODEW* devmode, size_t bufferSize, CoreKind kind);

// Whether a private part (at least a header's bytes readable) is one of the current layout and of the expected
// size; false for a null part or an expected size below a header's.
bool IsCurrentOemPart(const void* part, DWORD expectedSize);

// The version a converter reads the part by: the second version copy when the second signature copy is
// 'QVPF', else kOemVersionUnknown.
DWORD EffectiveVersion(const OemDevmodeHeader& header);
// Where the values block of a layout of that version begins: layouts before 6.5.0.0 lack the model id and
// start their values four bytes earlier.
DWORD ValuesOffset(DWORD effectiveVersion);

// The locale paper flag of a new header: the current user's LOCALE_IPAPERSIZE is "1" (Letter).
bool IsLocalePaperLetter();

}  // namespace Qvpf
