#include "framework/util/LogEnabler.h"

#include <array>
#include <cstdio>

#include "framework/util/DriverInfo.h"
#include "framework/util/TextConversion.h"
#include "win/crypt.h"
#include "win/file.h"
#include "win/ini.h"

namespace Qvpf {

namespace {

constexpr char16_t kSection[] = u"LOG_ENABLER";
constexpr DWORD kValueChars = MAX_PATH + 1;  // each value is read into a buffer of this many units
constexpr size_t kDigestDigits = 32;

// The CryptoAPI context and hash, released on every path.
struct CryptContext {
    HCRYPTPROV handle = 0;
    ~CryptContext()
    {
        if (handle) CryptReleaseContext(handle, 0);
    }
};
struct CryptHash {
    HCRYPTHASH handle = 0;
    ~CryptHash()
    {
        if (handle) CryptDestroyHash(handle);
    }
};

bool IsDigestName(const std::u16string& name)
{
    if (name.size() != kDigestDigits) return false;
    for (char16_t c : name)
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'))) return false;
    return true;
}

// The value of a key of the enabler section; *cut tells that it filled the buffer.
std::u16string ReadValue(const std::u16string& path, const char16_t* key, const char16_t* fallback, bool* cut)
{
    std::array<WCHAR, kValueChars> buffer{};
    DWORD length = GetPrivateProfileStringW(kSection, key, fallback, buffer.data(), kValueChars, path.c_str());
    if (cut) *cut = length >= kValueChars - 1;
    return std::u16string(buffer.data(), length < kValueChars ? length : 0);
}

// Whether the file is there and small enough to be read as an enabler file.
bool IsReadableSize(const std::u16string& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return false;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return false;
    return data.nFileSizeHigh == 0 && data.nFileSizeLow <= kMaxLogEnablerFileSize;
}

}  // namespace

std::u16string Rot47Text(const std::u16string& text)
{
    std::u16string out = text;
    for (char16_t& c : out)
        if (c >= 33 && c <= 126) c = static_cast<char16_t>((c + 14) % 94 + 33);
    return out;
}

bool Md5HexString(std::string&& text, std::string* hex)
{
    std::string bytes = std::move(text);
    text.clear();
    std::array<BYTE, 16> digest{};
    bool ok = false;
    {
        CryptContext context;
        CryptHash hash;
        DWORD size = static_cast<DWORD>(digest.size());
        ok = CryptAcquireContextW(&context.handle, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT) &&
             CryptCreateHash(context.handle, CALG_MD5, 0, 0, &hash.handle) &&
             CryptHashData(hash.handle, reinterpret_cast<const BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()),
                           0) &&
             CryptGetHashParam(hash.handle, HP_HASHVAL, digest.data(), &size, 0) && size == digest.size();
    }
    if (!ok) digest.fill(0);
    if (hex) *hex = BytesToHexText(digest.data(), digest.size());
    return ok;
}

bool GetTempFolder(std::u16string* folder)
{
    static constexpr const char16_t* kCandidates[] = {u"%TMP%\\", u"%TEMP%\\", u"%windir%\\"};
    std::u16string last;
    for (const char16_t* candidate : kCandidates) {
        std::array<WCHAR, MAX_PATH> buffer{};
        if (!ExpandEnvironmentStringsForUserW(nullptr, candidate, buffer.data(), MAX_PATH)) {
            last = candidate;
            continue;
        }
        last = buffer.data();
        if (last != candidate) {
            if (folder) *folder = last;
            return true;
        }
    }
    if (folder) *folder = last;
    return false;
}

std::u16string GetLogEnablerBaseName(HANDLE printer)
{
    std::u16string stored;
    if (GetPrinterDataString(printer, u"", kLogEnablerValueName, &stored) && IsDigestName(stored)) return stored;

    std::u16string driver = GetDriverName(printer);
    if (driver.empty()) return {};
    std::string hex;
    Md5HexString(WideToUtf8(Rot47Text(driver)), &hex);
    std::u16string derived = AnsiToWide(hex);
    // Stored for people and for the other plug-in; when the printer data cannot be written (no right to
    // administer the printer), the name is derived again next time.
    std::u16string back;
    if (SetPrinterDataString(printer, u"", kLogEnablerValueName, derived) &&
        GetPrinterDataString(printer, u"", kLogEnablerValueName, &back) && IsDigestName(back)) {
        return back;
    }
    return derived;
}

bool ReadLogEnabler(HANDLE printer, std::u16string* destination, DWORD* flagWord, DWORD* expiry, std::u16string* path)
{
    std::u16string dest;
    DWORD flag = 0, until = 0;
    std::u16string file;

    std::u16string base = GetLogEnablerBaseName(printer);
    std::u16string folder;
    GetTempFolder(&folder);
    // A name cut to fit MAX_PATH would name another file, so an overlong one names none.
    if (!base.empty() && folder.size() + base.size() + 4 < MAX_PATH) file = folder + base + u".cfg";

    if (!file.empty() && IsReadableSize(file)) {
        bool cut = false;
        dest = ReadValue(file, u"DEST_DIR", u"", &cut);
        if (cut) dest.clear();
        flag = StringToUInt(WideToUtf8(ReadValue(file, u"FLAG", u"0", nullptr)));
        until = StringToUInt(WideToUtf8(ReadValue(file, u"EXPIRE_DATE", u"0", nullptr)));
    }
    if (destination) *destination = dest;
    if (flagWord) *flagWord = flag;
    if (expiry) *expiry = until;
    if (path) *path = file;
    return true;
}

}  // namespace Qvpf
