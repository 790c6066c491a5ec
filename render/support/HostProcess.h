// Which program the rendering plug-in runs in: the file name of the process's program, the spooler's
// 32-bit bridge process, and the one host that gets the wide table of drawing hooks.
//
// The wide-table host is named by the driver's ".cfg" file: entry "WideHookTableHost" of section
// "RenderHost" holds a program file name (for example "qvhost.exe"). The host's own name and that entry are
// compared as the plug-in always compared them: the first 8 characters, lower-cased, scrambled and
// Base64-encoded into 24 characters. Without the entry every host gets the standard table.
#pragma once

#include <string>

#include "framework/util/SecureText.h"
#include "win/types.h"

namespace Qvrend {

inline constexpr char16_t kRenderHostSection[] = u"RenderHost";
inline constexpr char16_t kWideHookHostKey[] = u"WideHookTableHost";

// The file part (after the last '\') of the process's first command-line argument; empty when it cannot be
// had.
std::u16string GetHostExeName();
// The host is the spooler's bridge process "splwow64" or "splwow64.exe", in any case.
bool IsSplwow64Host();
// The host is the one the ".cfg" file at the path names for the wide hook table; false without the file,
// the entry or a host name.
bool IsSpecialHostProcess(const std::u16string& configPath);
// The same for the printer's driver (its ".cfg" dependent file).
bool IsSpecialHostProcess(HANDLE printer);

// The 24-character scrambled Base64 form of the first 8 characters of the name, lower-cased (18 bytes: 8
// UTF-16 characters and a terminator, zero-padded); false when it cannot be encoded.
bool EncodeHostName(const std::u16string& name, const Qvpf::SecureTextKey& key, std::string* encoded);

}  // namespace Qvrend
