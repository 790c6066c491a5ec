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

// A value as GetPrivateProfileStringW hands it out: a value enclosed in a matching pair of quotes (' or ")
// loses them, then as much as fits with its terminator. Answers the units copied, so nSize - 1 when
// the value was cut.
DWORD CopyValue(WCHAR* buffer, std::u16string_view value, size_t size)
{
    if (size == 0) return 0;
    bool quoted = value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') &&
                  value.back() == value.front();
    if (quoted) value = value.substr(1, value.size() - 2);
    CopyN(buffer, value, size);
    return static_cast<DWORD>(std::min(value.size(), size - 1));
}

// Builds the lists the profile functions return: strings each followed by a zero, and one more zero
// after the last (two zeros for an empty list). A list that does not fit is cut so that both closing
// zeros still fit: what remains is the list's first size - 2 units, and the count is size - 2.
class MultiStringWriter {
public:
    MultiStringWriter(WCHAR* buffer, size_t size) : buffer_(buffer), size_(size) {}

    // Appends text to the string being built.
    void Put(std::u16string_view text)
    {
        for (char16_t c : text) Unit(c);
    }
    // Ends the string being built with its zero.
    void EndString() { Unit(0); }

    bool Full() const { return cut_; }
    bool Empty() const { return used_ == 0 && !cut_; }

    // Closes the list; answers the units written before the closing zero.
    DWORD Finish()
    {
        if (size_ == 0) return 0;
        if (cut_) {
            if (size_ < 2) {
                buffer_[0] = 0;
                return 0;
            }
            buffer_[size_ - 2] = 0;
            buffer_[size_ - 1] = 0;
            return static_cast<DWORD>(size_ - 2);
        }
        buffer_[used_] = 0;
        if (used_ == 0 && size_ > 1) buffer_[1] = 0;
        return static_cast<DWORD>(used_);
    }

private:
    // One unit of the list; the last place of the buffer is kept for the closing zero.
    void Unit(char16_t c)
    {
        if (cut_) return;
        if (used_ + 1 >= size_) {
            cut_ = true;
            return;
        }
        buffer_[used_++] = c;
    }

    WCHAR* buffer_;
    size_t size_;
    size_t used_ = 0;
    bool cut_ = false;
};

// The entries of the section that starts at `header`, in file order: with values, every key line as
// "name=value" (a line without '=' as its name alone), as GetPrivateProfileSectionW lists them; without,
// the names of the key lines that have a value, as GetPrivateProfileStringW lists them.
void ListSection(const IniFile& ini, size_t header, bool withValues, MultiStringWriter& out)
{
    size_t end = ini.SectionEnd(header);
    for (size_t i = header + 1; i < end && !out.Full(); ++i) {
        const Line& line = ini.lines[i];
        if (line.kind != Line::Key || (!withValues && !line.hasValue)) continue;
        out.Put(line.name);
        if (withValues && line.hasValue) {
            out.Put(u"=");
            out.Put(line.value);
        }
        out.EndString();
    }
}

// The names of the file's sections, in file order (the unnamed start of the file is none).
void ListSectionNames(const IniFile& ini, MultiStringWriter& out)
{
    for (const Line& line : ini.lines) {
        if (out.Full()) break;
        if (line.kind != Line::Section || line.name.empty()) continue;
        out.Put(line.name);
        out.EndString();
    }
}

// The number of an integer entry, read as GetPrivateProfileIntW documents it: blanks before it, an
// optional sign, then digits of the base its prefix names ("0x" hexadecimal, "0o" octal, "0b" binary,
// none decimal) up to the first character that is no digit of that base. Wraps modulo 2^32.
UINT ReadProfileInt(std::u16string_view text)
{
    size_t pos = 0;
    auto at = [&](size_t i) -> char16_t { return i < text.size() ? text[i] : u'\0'; };
    while (pos < text.size() && text[pos] <= u' ') ++pos;
    bool minus = at(pos) == u'-';
    if (minus || at(pos) == u'+') ++pos;

    struct Prefix {
        char16_t letter;
        uint32_t base;
    };
    static constexpr Prefix kPrefixes[] = {{u'x', 16}, {u'o', 8}, {u'b', 2}};
    uint32_t base = 10;
    if (at(pos) == u'0')
        for (const Prefix& p : kPrefixes)
            if ((at(pos + 1) | 0x20) == p.letter) {
                base = p.base;
                pos += 2;
                break;
            }

    uint32_t number = 0;
    for (; pos < text.size(); ++pos) {
        char16_t c = text[pos];
        uint32_t digit = c >= u'0' && c <= u'9'                     ? c - u'0'
                         : (c | 0x20) >= u'a' && (c | 0x20) <= u'z' ? (c | 0x20) - u'a' + 10
                                                                    : base;
        if (digit >= base) break;
        number = number * base + digit;
    }
    return minus ? 0u - number : number;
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
    if (!lpAppName) {
        MultiStringWriter names(lpReturnedString, nSize);
        ListSectionNames(*ini, names);
        return names.Finish();
    }
    int header = ini->FindSection(lpAppName);
    if (!lpKeyName) {
        MultiStringWriter keys(lpReturnedString, nSize);
        if (header >= 0) ListSection(*ini, static_cast<size_t>(header), /*withValues=*/false, keys);
        // A section that is missing or has no keys gives the default instead.
        if (!keys.Empty()) return keys.Finish();
        return CopyValue(lpReturnedString, def, nSize);
    }
    int key = header >= 0 && *lpKeyName ? ini->FindKey(static_cast<size_t>(header), lpKeyName) : -1;
    if (key >= 0 && ini->lines[static_cast<size_t>(key)].hasValue) {
        DWORD n = CopyValue(lpReturnedString, ini->lines[static_cast<size_t>(key)].value, nSize);
        SetLastError(ERROR_SUCCESS);  // so that a caller can tell a found value from the default
        return n;
    }
    DWORD n = CopyValue(lpReturnedString, def, nSize);
    SetLastError(ERROR_FILE_NOT_FOUND);
    return n;
}

// Windows: a key's value read as a number (decimal, or with 0x/0o/0b); the default when the key is
// missing or empty. As Windows.
UINT GetPrivateProfileIntW(LPCWSTR lpAppName, LPCWSTR lpKeyName, INT nDefault, LPCWSTR lpFileName)
{
    WCHAR buffer[30];
    if (GetPrivateProfileStringW(lpAppName, lpKeyName, u"", buffer, 30, lpFileName) == 0 || !buffer[0])
        return static_cast<UINT>(nDefault);
    return ReadProfileInt(buffer);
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
    MultiStringWriter entries(lpReturnedString, nSize);
    ListSection(*ini, static_cast<size_t>(header), /*withValues=*/true, entries);
    return entries.Finish();
}

// Windows: the section names, as GetPrivateProfileStringW with a null section. As Windows.
DWORD GetPrivateProfileSectionNamesW(LPWSTR lpszReturnBuffer, DWORD nSize, LPCWSTR lpFileName)
{
    if (!lpszReturnBuffer || nSize == 0) return 0;
    lpszReturnBuffer[0] = 0;
    if (nSize > 1) lpszReturnBuffer[1] = 0;
    auto ini = qvp::ini::Load(ProfilePath(lpFileName, false));
    if (!ini) return 0;
    MultiStringWriter names(lpszReturnBuffer, nSize);
    ListSectionNames(*ini, names);
    return names.Finish();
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
