// The switches of the rendering plug-in's call trace, read from section "LOG" of the driver's ".cfg" file:
// the flag word of key "Log" and the list of setting items that every settings dump adds ("LOGOUT.DDMID="
// entries). The state is process-wide: the configuration path is recorded by the first EnablePDEV of the
// process (LoadTraceSettings) and the settings are read once, with success or refusal; only an empty path
// postpones the reading. Opening a printer's render description reads the switch again
// (ReloadTraceLogSwitch).
//
// Threads: every operation takes the state's own lock briefly; the answers are copies.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "win/types.h"

namespace Qvrend {

// Bits of the trace flag word.
enum TraceFlag : uint32_t {
    kTraceOn = 0x1,          // nothing is traced without it
    kTraceHooks = 0x2,       // hook entry, exit and time lines
    kTraceAllItems = 0x4,    // settings dumps list the items 1-25 and 257-483
    kTraceDmFields = 0x8,    // settings dumps add the dmFields section
    kTraceLowItems = 0x10,   // settings dumps list the items 1-25
    kTraceHighItems = 0x20,  // settings dumps list the items 257-483
    kTraceDumpEnablePdev = 0x10000,
    kTraceDumpResetPdev = 0x20000,
    kTraceDumpStartDoc = 0x80000,
    kTraceDumpStartPage = 0x100000,
    kTraceDumpOccasions = 0x1F0000,  // when any is set, only the dumps whose bit is set are written
    kTraceToDebugger = 0x80000000,   // lines go to OutputDebugStringW instead of the trace file
};

inline constexpr char16_t kTraceSection[] = u"LOG";
inline constexpr char16_t kTraceKey[] = u"Log";
inline constexpr char16_t kLogoutKey[] = u"LOGOUT.DDMID=";
// The most "LOGOUT.DDMID=" entries read from the section.
inline constexpr size_t kMaxLogoutEntries = 256;

// What the trace state holds.
struct TraceSettings {
    std::u16string configPath;        // the driver's ".cfg" file; empty until the first EnablePDEV
    bool read = false;                // the "LOG" settings were read (successfully or not)
    uint32_t flags = 0;               // TraceFlag bits
    std::vector<uint16_t> logoutIds;  // distinct, in file order
};

// A number of the ".cfg" file: decimal digits only, or "0x"/"0X" and hexadecimal digits, into 32 bits. An empty
// text and any other character fail.
bool ParseCfgNumber(const std::u16string& text, uint32_t* value);

// Records the printer driver's first ".cfg" dependent file (one of 260 characters or more leaves the path as
// it was), then reads the settings. Always 1.
int LoadTraceSettings(HANDLE printer);
// Reads "Log" of section "LOG" (default "0"). A value whose text after its first two characters is at most 8
// characters long and reads as ParseCfgNumber becomes the flag word and the LOGOUT list is read again (its
// result is the answer); any other value sets the flag word to 0 and answers 0. With no configuration path
// it answers 0 and leaves the settings unread, so that a later call tries again.
int ReadLogSettings();
// Rebuilds the LOGOUT list from the "LOGOUT.DDMID=" entries of section "LOG"; 1 when the section could be
// read, else 0.
int ReadLogoutIds();
// Whether the trace is on (kTraceOn), reading the settings first when they are not read yet.
bool IsTraceEnabled();
// Reads the switch again from the recorded configuration file; nothing when none is recorded.
void ReloadTraceLogSwitch();
// A copy of the state as it stands (without reading anything).
TraceSettings GetTraceSettings();
// The flag word as it stands (without reading anything).
uint32_t GetTraceFlagWord();
// Forgets everything read and recorded, as at the start of a process (tests, and a host that changes the
// platform root).
void ResetTraceSettings();

}  // namespace Qvrend
