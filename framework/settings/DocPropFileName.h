// The per-document settings file that the setting "DocPropFileName" names. The setting lies in the DEVMODE, so
// whatever application hands a DEVMODE in chooses its text: a name that reached another folder would have the
// settings store and the security-marking block write an INI file wherever the application likes. The files
// this system makes itself lie in the current user's temporary folder (in his own application data), under
// system-made names ending in ".tmp"; only such a file is ever read or written.
#pragma once

#include <string>

namespace Qvpf {

// The extension of every per-document settings file.
inline constexpr char16_t kDocPropFileExtension[] = u".tmp";

// The full path of the file the setting names, or empty when it names none. Taken: a plain file name (no folder,
// drive, stream or ".." part, no control or wildcard character) with the extension ".tmp", resolved in the user's
// temporary folder; and the same name given with that folder's full path in front (as the settings sheets store
// it). Anything else is refused and logged. An empty setting is no file and is not logged.
std::u16string ResolveDocPropFile(const std::u16string& setting);

}  // namespace Qvpf
