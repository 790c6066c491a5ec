// The core's part of the DEVMODE (layout in win/printcore.h): reading and writing the options it keeps, the
// defaults of a model, and keeping the public fields in step with the options. The one place that knows the
// layout; the helpers and the core's DEVMODE calls both go through it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "CoreModel.h"

namespace qvp::printcore {

constexpr DWORD kCoreSignature = 0x44435651;  // 'QVCD'
constexpr WORD kCoreVersion = 2;

// The options of one DEVMODE: a slot per feature (option index or value) and the PostScript custom size.
struct Selection {
    std::vector<DWORD> slots;
    DWORD custom[CUSTOMPARAM_MAX]{};  // width, height, offsets (thousandths of a point), feed direction
};

// Bytes of the core part for a model.
WORD CorePartSize(const CoreModel& model);
// The description's defaults.
Selection DefaultSelection(const CoreModel& model);
// True when the DEVMODE's own sizes fit in cbSize bytes and its public part is one the spooler takes: up to
// and with dmFields at least (older versions are shorter), at most this version's 220 bytes.
bool IsWellFormed(const DEVMODEW* dm, DWORD cbSize);
// Why a DEVMODE is not well formed, naming the field that is wrong and what it would need ("its dmSize 72 is
// below the 76 bytes of the shortest public part"); empty when it is well formed.
std::string MalformedReason(const DEVMODEW* dm, DWORD cbSize);
// True when the DEVMODE carries a core part written for this model.
bool HasOwnCorePart(const CoreModel& model, const DEVMODEW* dm, DWORD cbSize);
// The options kept in a DEVMODE; the defaults when it has no core part written for this model. False when the
// DEVMODE is not well formed.
bool ReadSelection(const CoreModel& model, const DEVMODEW* dm, DWORD cbSize, Selection* out);
// Writes the options into the core part and the public fields that follow them. False when the DEVMODE is not
// well formed or has no room for the core part.
bool WriteSelection(const CoreModel& model, DEVMODEW* dm, DWORD cbSize, const Selection& sel);
// Takes the public fields that the caller set (dmFields) over into the options they stand for.
void MergePublicFields(const CoreModel& model, const DEVMODEW& dm, Selection* sel);
// Writes the device's name into dmDeviceName as the cores do: cut to CCHDEVICENAME - 1 characters, the rest of the
// field zero.
void SetDeviceName(DEVMODEW* dm, std::u16string_view deviceName);
// A complete default DEVMODE: public part, core part, plugInExtra zero bytes.
std::vector<BYTE> MakeDefaultDevmode(const CoreModel& model, std::u16string_view deviceName, WORD plugInExtra);
// A caller's DEVMODE in this core's layout (see PrintCore::ConvertDevmode); empty when not well formed.
std::vector<BYTE> ConvertDevmode(const CoreModel& model, const DEVMODEW* dm, DWORD cbSize, WORD plugInExtra);

// A plug-in's private part in a DEVMODE of this core's kind, found as the core finds it: through the core part's
// size word (offset 8 under the Unidrv core, 114 under the PostScript core), whatever model wrote the core part,
// then the plug-in's header, whose size must lie within dmDriverExtra and whose signature must be the plug-in's.
// Null when the DEVMODE has no such part.
const BYTE* FindPlugInPart(CoreKind kind, const DEVMODEW* dm, DWORD cbSize, DWORD signature, DWORD* partSize);

// The text of a PostScript custom size ("595 842 0 0 ShortEdge") and back; false for a malformed text or values
// outside the model's limits.
std::string CustomSizeText(const DWORD custom[CUSTOMPARAM_MAX]);
bool ParseCustomSize(const CoreModel& model, std::string_view text, DWORD custom[CUSTOMPARAM_MAX]);

}  // namespace qvp::printcore
