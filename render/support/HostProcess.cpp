/*
 * Takes the running program's name from the process command line and tests it against fixed names
 * or against one configured name. For the configured test both names pass through the same
 * encoding with the same key, and the resulting texts are compared. A missing name or a failed
 * encoding makes the answer false. Nothing is kept between calls, so each test reads the command
 * line again.
 */
#include "render/support/HostProcess.h"

#include <cstring>

#include "framework/util/DriverInfo.h"
#include "win/process.h"
#include "windows.h"

namespace Qvrend {
namespace {

constexpr size_t kNameCharacters = 8;
constexpr int kNameBytes = 18;
// Base64 turns 3 bytes into 4 characters, so the 18 bytes give 6 * 4 = 24 without padding.
constexpr int kEncodedCharacters = 24;

}  // namespace

std::u16string GetHostExeName()
{
    LPWSTR line = GetCommandLineW();
    if (!line) return {};
    int count = 0;
    LPWSTR* args = CommandLineToArgvW(line, &count);
    if (!args) return {};
    std::u16string first = count > 0 && args[0] ? args[0] : u"";
    // The argument strings lie in the block freed here, so the name is copied out first.
    LocalFree(args);
    size_t slash = first.rfind(u'\\');
    return slash == std::u16string::npos ? first : first.substr(slash + 1);
}

bool IsSplwow64Host()
{
    std::u16string name = GetHostExeName();
    return !name.empty() &&
           (lstrcmpiW(name.c_str(), u"splwow64") == 0 || lstrcmpiW(name.c_str(), u"splwow64.exe") == 0);
}

bool EncodeHostName(const std::u16string& name, const Qvpf::SecureTextKey& key, std::string* encoded)
{
    if (!encoded) return false;
    WCHAR characters[kNameCharacters + 1] = {};
    // Only A to Z are lowered, and what follows the eighth character is ignored: "QvHost.exe" and
    // "qvhost.exe" both become "qvhost.e". A shorter name leaves zeros behind it, which are
    // encoded too.
    for (size_t i = 0; i < kNameCharacters && i < name.size(); ++i) {
        WCHAR c = name[i];
        characters[i] = c >= u'A' && c <= u'Z' ? static_cast<WCHAR>(c - u'A' + u'a') : c;
    }
    BYTE bytes[kNameBytes];
    std::memcpy(bytes, characters, kNameBytes);
    BYTE scrambled[kNameBytes + 1] = {};
    int scrambledLength = 0;
    if (Qvpf::ScrambleBytes(bytes, kNameBytes, scrambled, &scrambledLength, sizeof scrambled, key) != Qvpf::kCodecOk)
        return false;
    char text[kEncodedCharacters + 1] = {};
    int textLength = 0;
    if (Qvpf::EncodeBase64(scrambled, scrambledLength, text, &textLength, sizeof text) != Qvpf::kCodecOk ||
        textLength != kEncodedCharacters)
        return false;
    encoded->assign(text, kEncodedCharacters);
    return true;
}

bool IsSpecialHostProcess(const std::u16string& configPath)
{
    if (configPath.empty()) return false;
    WCHAR configured[MAX_PATH] = {};
    GetPrivateProfileStringW(kRenderHostSection, kWideHookHostKey, u"", configured, MAX_PATH, configPath.c_str());
    std::u16string host = GetHostExeName();
    if (!configured[0] || host.empty()) return false;
    Qvpf::SecureTextKey key = Qvpf::ReadSecureTextKey(configPath);
    std::string stored;
    std::string own;
    return EncodeHostName(configured, key, &stored) && EncodeHostName(host, key, &own) && stored == own;
}

bool IsSpecialHostProcess(HANDLE printer) { return IsSpecialHostProcess(Qvpf::FindDependentFile(printer, u".cfg")); }

}  // namespace Qvrend
