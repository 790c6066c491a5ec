// The log-enabler file: a small INI file in the user's temporary folder that switches the debug log
// (framework/util/Log.h) on for one printer driver until a given time. Its base name is derived from the
// driver's name and kept in the printer data as "LogEnablerFileName", so that people can find it:
// "<temporary folder><32 hex digits>.cfg", section "LOG_ENABLER", keys "DEST_DIR", "FLAG" and
// "EXPIRE_DATE".
#pragma once

#include <string>

#include "win/types.h"

namespace Qvpf {

// The file's base name under "PrinterDriverData".
inline constexpr char16_t kLogEnablerValueName[] = u"LogEnablerFileName";
// An enabler file larger than this is not read: a real one holds three short lines.
inline constexpr DWORD kMaxLogEnablerFileSize = 64 * 1024;

// Reads the printer's log-enabler file. Always answers true; the outputs hold the file's values, or
// empty texts and 0 when there is no file, no such key, or no way to name the file (no driver name, or a
// path beyond MAX_PATH; *path is then empty). A DEST_DIR that fills the 261-character value buffer is
// taken as cut and left empty. "FLAG" and "EXPIRE_DATE" read as StringToUInt does. Any output may be null.
// A stored base name that is not 32 hexadecimal digits is not used: the name is derived again.
bool ReadLogEnabler(HANDLE printer, std::u16string* destination, DWORD* flagWord, DWORD* expiry,
                    std::u16string* path);

// The base name of the printer's enabler file: MD5 of the UTF-8 of Rot47Text(driver name), as 32
// lower-case hex digits, derived and stored under kLogEnablerValueName when absent. Empty when the
// printer's driver name cannot be read.
std::u16string GetLogEnablerBaseName(HANDLE printer);

// The first of "%TMP%\", "%TEMP%\", "%windir%\" that expands to something else than itself: true with it.
// False when none does; *folder then holds the last expansion tried.
bool GetTempFolder(std::u16string* folder);

// Every unit from '!' to '~' rotated by 47 places within that range; others unchanged. Its own inverse.
std::u16string Rot47Text(const std::u16string& text);

// MD5 of the bytes of the text (which is consumed) through the platform's CryptoAPI, as 32 lower-case
// hex digits. False when a step failed; *hex is then 32 zeros.
bool Md5HexString(std::string&& text, std::string* hex);

}  // namespace Qvpf
