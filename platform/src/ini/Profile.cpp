// The private-profile functions over IniFile, with Windows' rules for defaults, quotes, truncation
// and the counts returned.
#include <cstring>
#include <string>
#include <vector>

#include "file/FileInternal.h"
#include "ini/IniFile.h"
#include "qvplatform/Platform.h"
#include "text/CodePages.h"
#include "win/ini.h"
#include "win/text.h"

using qvp::ini::IniFile;
using qvp::ini::Line;

namespace {

// Windows: a name without a path is in the Windows folder; no name is "win.ini" there.
std::string ProfilePath(LPCWSTR fileName, bool forWriting)
{
    std::u16string name = fileName ? std::u16string(fileName) : std::u16string(u"win.ini");
    if (name.find_first_of(u"\\/") == std::u16string::npos) {
        if (forWriting) qvp::file::EnsureFolder(qvp::file::WindowsDir());
        name = qvp::file::WindowsDir() + u"\\" + name;
    }
    return qvp::MapPath(name);
}

size_t Len(const WCHAR* s) { return wcslen16(s); }

// lstrcpyn into the caller's buffer: at most len - 1 units and a terminator.
void CopyN(WCHAR* dst, std::u16string_view src, size_t len)
{
    if (len == 0) return;
    size_t n = std::min(src.size(), len - 1);
    std::memcpy(dst, src.data(), n * sizeof(WCHAR));
    dst[n] = 0;
}

// Windows' copy of a value: one pair of matching quotes (' or ") around it is dropped, then the text is
// cut to the buffer. The closing quote is dropped by shortening the copied text by one, as Windows does,
// when the copy (opening quote skipped) was not cut by more than that quote.
void CopyEntry(WCHAR* buffer, std::u16string_view value, size_t len)
{
    char16_t quote = 0;
    if (!value.empty() && (value[0] == u'\'' || value[0] == u'"') && value.size() > 1 && value.back() == value[0]) {
        quote = value[0];
        value.remove_prefix(1);
    }
    CopyN(buffer, value, len);
    if (quote && len >= value.size() && len > 0) {
        size_t n = Len(buffer);
        if (n > 0) buffer[n - 1] = 0;
    }
}

// The entries of a section as Windows lists them: keys (with "=value" when `withValues`), no comments,
// no blank lines, and for key lists no lines without '='. Truncation and counts as Windows.
DWORD ListSection(const IniFile& ini, int header, WCHAR* buffer, DWORD size, bool withValues)
{
    if (size == 0) return 0;
    if (size == 1) {
        buffer[0] = 0;
        return 0;
    }
    size_t len = size;
    WCHAR* p = buffer;
    size_t end = ini.SectionEnd(static_cast<size_t>(header));
    for (size_t i = static_cast<size_t>(header) + 1; i < end; ++i) {
        const Line& line = ini.lines[i];
        if (len <= 2) break;
        if (line.kind != Line::Key) continue;
        if (!withValues && !line.hasValue) continue;
        CopyN(p, line.name, len - 1);
        size_t n = Len(p);
        len -= n + 1;
        p += n + 1;
        if (len < 2) break;
        if (withValues && line.hasValue) {
            p[-1] = u'=';
            CopyN(p, line.value, len - 1);
            n = Len(p);
            len -= n + 1;
            p += n + 1;
        }
    }
    *p = 0;
    if (len <= 1) {
        p[-1] = 0;
        return size - 2;
    }
    if (p == buffer) buffer[1] = 0;  // an empty list is two zeros
    return static_cast<DWORD>(size - len);
}

DWORD ListSectionNames(const IniFile& ini, WCHAR* buffer, DWORD size)
{
    if (!buffer || size == 0) return 0;
    if (size == 1) {
        buffer[0] = 0;
        return 0;
    }
    size_t room = size - 1;
    WCHAR* p = buffer;
    for (const Line& line : ini.lines) {
        if (line.kind != Line::Section || line.name.empty()) continue;
        size_t n = line.name.size() + 1;
        if (n >= room) {
            if (room > 0) {
                std::memcpy(p, line.name.data(), (room - 1) * sizeof(WCHAR));
                p += room - 1;
                *p++ = 0;
            }
            *p = 0;
            return size - 2;
        }
        std::memcpy(p, line.name.c_str(), n * sizeof(WCHAR));
        p += n;
        room -= n;
    }
    *p = 0;
    if (p == buffer) buffer[1] = 0;
    return static_cast<DWORD>(p - buffer);
}

// RtlUnicodeStringToInteger with base 0, as GetPrivateProfileIntW reads its number: blanks, a sign,
// "0x"/"0o"/"0b" prefixes, digits up to the first other character.
UINT ParseProfileInt(std::u16string_view s)
{
    size_t i = 0;
    while (i < s.size() && s[i] <= u' ') ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) negative = s[i++] == u'-';
    unsigned base = 10;
    if (i + 1 < s.size() && s[i] == u'0') {
        char16_t x = s[i + 1];
        if (x == u'x' || x == u'X') base = 16;
        else if (x == u'o' || x == u'O') base = 8;
        else if (x == u'b' || x == u'B') base = 2;
        if (base != 10) i += 2;
    }
    uint32_t value = 0;
    for (; i < s.size(); ++i) {
        char16_t c = s[i];
        unsigned d;
        if (c >= u'0' && c <= u'9') d = c - u'0';
        else if (c >= u'a' && c <= u'f') d = c - u'a' + 10;
        else if (c >= u'A' && c <= u'F') d = c - u'A' + 10;
        else break;
        if (d >= base) break;
        value = value * base + d;
    }
    return negative ? static_cast<UINT>(0u - value) : value;
}

}  // namespace

// Windows: a key's value with quotes removed, the default (trailing blanks removed) when the file,
// section or key is missing; with a null key the section's key names, with a null section the section
// names (zero-separated, two zeros at the end). Counts without the final terminator; a cut value gives
// nSize - 1, a cut list nSize - 2; last error ERROR_FILE_NOT_FOUND with the default, ERROR_SUCCESS with a
// value. Differs: no IniFileMapping to the registry, no caching.
DWORD GetPrivateProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpDefault, LPWSTR lpReturnedString,
                               DWORD nSize, LPCWSTR lpFileName)
{
    if (!lpReturnedString || nSize == 0) return 0;
    std::u16string def = lpDefault ? std::u16string(lpDefault) : std::u16string();
    // Trailing blanks of the default go, though a default of blanks keeps one.
    while (def.size() > 1 && def.back() == u' ') def.pop_back();
    auto ini = qvp::ini::Load(ProfilePath(lpFileName, false));
    if (!ini) {
        CopyN(lpReturnedString, def, nSize);
        SetLastError(ERROR_FILE_NOT_FOUND);
        return static_cast<DWORD>(Len(lpReturnedString));
    }
    if (!lpAppName) return ListSectionNames(*ini, lpReturnedString, nSize);
    int header = ini->FindSection(lpAppName);
    if (!lpKeyName) {
        lpReturnedString[0] = 0;
        DWORD n = header >= 0 ? ListSection(*ini, header, lpReturnedString, nSize, false) : 0;
        if (lpReturnedString[0]) return n;
        CopyEntry(lpReturnedString, def, nSize);
        return static_cast<DWORD>(Len(lpReturnedString));
    }
    int key = header >= 0 && *lpKeyName ? ini->FindKey(static_cast<size_t>(header), lpKeyName) : -1;
    if (key >= 0 && ini->lines[static_cast<size_t>(key)].hasValue) {
        CopyEntry(lpReturnedString, ini->lines[static_cast<size_t>(key)].value, nSize);
        SetLastError(ERROR_SUCCESS);  // so that a caller can tell a found value from the default
    } else {
        CopyEntry(lpReturnedString, def, nSize);
        SetLastError(ERROR_FILE_NOT_FOUND);
    }
    return static_cast<DWORD>(Len(lpReturnedString));
}

// Windows: a key's value read as a number (decimal, or with 0x/0o/0b); the default when the key is
// missing or empty. As Windows.
UINT GetPrivateProfileIntW(LPCWSTR lpAppName, LPCWSTR lpKeyName, INT nDefault, LPCWSTR lpFileName)
{
    WCHAR buffer[30];
    if (GetPrivateProfileStringW(lpAppName, lpKeyName, u"", buffer, 30, lpFileName) == 0 || !buffer[0])
        return static_cast<UINT>(nDefault);
    return ParseProfileInt(buffer);
}

// Windows: the "key=value" lines of a section (no comments or blank lines), cut and counted as the
// lists of GetPrivateProfileStringW. As Windows.
DWORD GetPrivateProfileSectionW(LPCWSTR lpAppName, LPWSTR lpReturnedString, DWORD nSize, LPCWSTR lpFileName)
{
    if (!lpAppName || !lpReturnedString) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (nSize == 0) return 0;
    lpReturnedString[0] = 0;
    if (nSize > 1) lpReturnedString[1] = 0;
    auto ini = qvp::ini::Load(ProfilePath(lpFileName, false));
    if (!ini) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return 0;
    }
    int header = ini->FindSection(lpAppName);
    if (header < 0) return 0;
    return ListSection(*ini, header, lpReturnedString, nSize, true);
}

// Windows: the section names, as GetPrivateProfileStringW with a null section. As Windows.
DWORD GetPrivateProfileSectionNamesW(LPWSTR lpszReturnBuffer, DWORD nSize, LPCWSTR lpFileName)
{
    if (!lpszReturnBuffer || nSize == 0) return 0;
    lpszReturnBuffer[0] = 0;
    if (nSize > 1) lpszReturnBuffer[1] = 0;
    auto ini = qvp::ini::Load(ProfilePath(lpFileName, false));
    if (!ini) return 0;
    return ListSectionNames(*ini, lpszReturnBuffer, nSize);
}

// Windows: sets a value (leading blanks of the value dropped), deletes the key for a null value or
// the section for a null key, creating the file as needed; all-null (a cache flush) answers FALSE.
// The rest of the file is kept line for line. Differs: the file is replaced atomically under a lock
// shared with other processes of this platform.
BOOL WritePrivateProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpString, LPCWSTR lpFileName)
{
    if (!lpAppName && !lpKeyName && !lpString) return FALSE;
    if (!lpAppName) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    std::string path = ProfilePath(lpFileName, true);
    if (path.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    std::u16string section(lpAppName), key(lpKeyName ? lpKeyName : u""), value(lpString ? lpString : u"");
    bool adds = lpKeyName && lpString;
    bool ok = qvp::ini::Modify(path, adds, [&](IniFile& ini) {
        if (!lpKeyName) return ini.DeleteSection(section);
        if (!lpString) return ini.DeleteKey(section, key);
        return ini.SetValue(section, key, value);
    });
    return ok ? TRUE : FALSE;
}

// Windows: replaces the keys of a section with the "key=value" lines given (lines without '=' are
// dropped, as Windows does); a null text deletes the section. As Windows otherwise.
BOOL WritePrivateProfileSectionW(LPCWSTR lpAppName, LPCWSTR lpString, LPCWSTR lpFileName)
{
    if (!lpAppName && !lpString) return FALSE;
    if (!lpAppName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string path = ProfilePath(lpFileName, true);
    if (path.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    std::u16string section(lpAppName);
    std::vector<std::pair<std::u16string, std::u16string>> keys;
    if (lpString) {
        for (const WCHAR* p = lpString; *p; p += Len(p) + 1) {
            std::u16string entry(p);
            auto eq = entry.find(u'=');
            if (eq != std::u16string::npos) keys.emplace_back(entry.substr(0, eq), entry.substr(eq + 1));
        }
    }
    bool ok = qvp::ini::Modify(path, lpString != nullptr, [&](IniFile& ini) {
        if (!lpString) return ini.DeleteSection(section);
        return ini.ReplaceSection(section, keys);
    });
    return ok ? TRUE : FALSE;
}

// Windows: reads a block written by WritePrivateProfileStructW: exactly 2 * uSizeStruct hexadecimal
// digits and two more of the checksum (sum of the bytes mod 256). FALSE for a missing key
// (ERROR_FILE_NOT_FOUND), another size (ERROR_BAD_LENGTH), a bad digit or checksum (ERROR_INVALID_DATA).
// Differs: the caller's buffer is written only when the block is valid.
BOOL GetPrivateProfileStructW(LPCWSTR lpszSection, LPCWSTR lpszKey, LPVOID lpStruct, UINT uSizeStruct, LPCWSTR szFile)
{
    if (!lpszSection || !lpszKey || (!lpStruct && uSizeStruct)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto ini = qvp::ini::Load(ProfilePath(szFile, false));
    int header = ini ? ini->FindSection(lpszSection) : -1;
    int key = header >= 0 ? ini->FindKey(static_cast<size_t>(header), lpszKey) : -1;
    if (key < 0 || !ini->lines[static_cast<size_t>(key)].hasValue) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    const std::u16string& value = ini->lines[static_cast<size_t>(key)].value;
    if (value.size() != 2 * static_cast<size_t>(uSizeStruct) + 2) {
        SetLastError(ERROR_BAD_LENGTH);
        return FALSE;
    }
    auto nibble = [](char16_t c) -> int {
        if (c >= u'0' && c <= u'9') return c - u'0';
        if (c >= u'a' && c <= u'f') return c - u'a' + 10;
        if (c >= u'A' && c <= u'F') return c - u'A' + 10;
        return -1;
    };
    std::vector<uint8_t> bytes(uSizeStruct + 1);
    for (size_t i = 0; i < bytes.size(); ++i) {
        int hi = nibble(value[2 * i]), lo = nibble(value[2 * i + 1]);
        if (hi < 0 || lo < 0) {
            SetLastError(ERROR_INVALID_DATA);
            return FALSE;
        }
        bytes[i] = static_cast<uint8_t>(hi << 4 | lo);
    }
    uint8_t sum = 0;
    for (UINT i = 0; i < uSizeStruct; ++i) sum = static_cast<uint8_t>(sum + bytes[i]);
    if (sum != bytes[uSizeStruct]) {
        SetLastError(ERROR_INVALID_DATA);
        return FALSE;
    }
    if (uSizeStruct) std::memcpy(lpStruct, bytes.data(), uSizeStruct);
    return TRUE;
}

// Windows: writes a block as upper-case hexadecimal digits followed by its checksum byte; a null block
// deletes the key. As Windows.
BOOL WritePrivateProfileStructW(LPCWSTR lpszSection, LPCWSTR lpszKey, LPVOID lpStruct, UINT uSizeStruct,
                                LPCWSTR szFile)
{
    if (!lpszSection || !lpszKey) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!lpStruct) return WritePrivateProfileStringW(lpszSection, lpszKey, nullptr, szFile);
    static constexpr char16_t kHex[] = u"0123456789ABCDEF";
    std::u16string text;
    text.reserve(2 * static_cast<size_t>(uSizeStruct) + 2);
    const auto* p = static_cast<const uint8_t*>(lpStruct);
    uint8_t sum = 0;
    for (UINT i = 0; i < uSizeStruct; ++i) {
        text += kHex[p[i] >> 4];
        text += kHex[p[i] & 0xF];
        sum = static_cast<uint8_t>(sum + p[i]);
    }
    text += kHex[sum >> 4];
    text += kHex[sum & 0xF];
    return WritePrivateProfileStringW(lpszSection, lpszKey, text.c_str(), szFile);
}
