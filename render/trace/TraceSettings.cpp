#include "render/trace/TraceSettings.h"

#include <algorithm>
#include <mutex>

#include "framework/util/DriverInfo.h"
#include "framework/util/TextConversion.h"
#include "qvplatform/RootChange.h"
#include "windows.h"

namespace Qvrend {
namespace {

// GetPrivateProfileStringW's buffer for "Log", in characters.
constexpr DWORD kLogValueChars = 261;
// The flag word's text after a two-character prefix ("0x" or the first two digits) has at most this many.
constexpr size_t kMaxLogDigits = 8;
// The section buffer is sized from the file, within this bound: a ".cfg" larger than this has its "LOG"
// section read as far as the bound reaches.
constexpr DWORD kMaxSectionChars = 1u << 20;

struct State {
    std::mutex lock;
    TraceSettings settings;
};

State& GetState()
{
    static State state;
    return state;
}

bool StartsWithNoCase(const char16_t* text, const char16_t* prefix)
{
    for (; *prefix; ++text, ++prefix) {
        char16_t a = *text, b = *prefix;
        if (a >= u'a' && a <= u'z') a = static_cast<char16_t>(a - u'a' + u'A');
        if (b >= u'a' && b <= u'z') b = static_cast<char16_t>(b - u'a' + u'A');
        if (a != b) return false;
    }
    return true;
}

// The LOGOUT list of the file; false when the section cannot be read. Called with the state's lock held.
bool ReadLogoutIdsLocked(TraceSettings& settings)
{
    settings.logoutIds.clear();
    if (settings.configPath.empty()) return false;
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(settings.configPath.c_str(), GetFileExInfoStandard, &data)) return false;
    // Each byte of the file gives at most one character; two more hold the closing zeros.
    const DWORD chars = data.nFileSizeHigh || data.nFileSizeLow > kMaxSectionChars - 2 ? kMaxSectionChars
                                                                                       : data.nFileSizeLow + 2;
    std::u16string buffer(chars, u'\0');
    const DWORD length = GetPrivateProfileSectionW(kTraceSection, buffer.data(), chars, settings.configPath.c_str());
    buffer.resize(std::min<DWORD>(length, chars));
    const size_t keyLength = std::char_traits<char16_t>::length(kLogoutKey);
    size_t entries = 0;
    for (size_t at = 0; at < buffer.size() && entries < kMaxLogoutEntries;) {
        size_t end = buffer.find(u'\0', at);
        if (end == std::u16string::npos) end = buffer.size();
        const std::u16string entry = buffer.substr(at, end - at);
        at = end + 1;
        if (entry.size() <= keyLength || !StartsWithNoCase(entry.c_str(), kLogoutKey)) continue;
        ++entries;
        uint32_t value = 0;
        if (!ParseCfgNumber(entry.substr(keyLength), &value)) continue;
        const auto id = static_cast<uint16_t>(value & 0xFFFF);
        if (std::find(settings.logoutIds.begin(), settings.logoutIds.end(), id) == settings.logoutIds.end())
            settings.logoutIds.push_back(id);
    }
    return true;
}

int ReadLogSettingsLocked(TraceSettings& settings)
{
    if (settings.configPath.empty()) return 0;
    settings.read = true;
    WCHAR value[kLogValueChars] = {};
    GetPrivateProfileStringW(kTraceSection, kTraceKey, u"0", value, kLogValueChars, settings.configPath.c_str());
    const std::u16string text(value);
    uint32_t flags = 0;
    if (text.size() > kMaxLogDigits + 2 || !ParseCfgNumber(text, &flags)) {
        settings.flags = 0;
        settings.logoutIds.clear();
        return 0;
    }
    settings.flags = flags;
    return ReadLogoutIdsLocked(settings) ? 1 : 0;
}

// The configuration path and what was read from it belong to the platform root they were found under.
const qvp::RootChangeHandler g_forgetSettings([] { ResetTraceSettings(); });

}  // namespace

bool ParseCfgNumber(const std::u16string& text, uint32_t* value)
{
    if (text.empty() || !value) return false;
    // Only ASCII digits, letters and the prefix can pass; anything else fails before the conversion.
    for (char16_t c : text)
        if (c > 0x7F) return false;
    return Qvpf::ParseNumber(Qvpf::WideToUtf8(text).c_str(), value);
}

int LoadTraceSettings(HANDLE printer)
{
    const std::u16string path = Qvpf::FindDependentFile(printer, u".cfg");
    State& state = GetState();
    std::lock_guard<std::mutex> guard(state.lock);
    if (!path.empty() && path.size() < MAX_PATH) state.settings.configPath = path;
    ReadLogSettingsLocked(state.settings);
    return 1;
}

int ReadLogSettings()
{
    State& state = GetState();
    std::lock_guard<std::mutex> guard(state.lock);
    return ReadLogSettingsLocked(state.settings);
}

int ReadLogoutIds()
{
    State& state = GetState();
    std::lock_guard<std::mutex> guard(state.lock);
    return ReadLogoutIdsLocked(state.settings) ? 1 : 0;
}

bool IsTraceEnabled()
{
    State& state = GetState();
    std::lock_guard<std::mutex> guard(state.lock);
    if (!state.settings.read && !ReadLogSettingsLocked(state.settings)) return false;
    return (state.settings.flags & kTraceOn) != 0;
}

void ReloadTraceLogSwitch()
{
    State& state = GetState();
    std::lock_guard<std::mutex> guard(state.lock);
    if (!state.settings.configPath.empty()) ReadLogSettingsLocked(state.settings);
}

TraceSettings GetTraceSettings()
{
    State& state = GetState();
    std::lock_guard<std::mutex> guard(state.lock);
    return state.settings;
}

uint32_t GetTraceFlagWord()
{
    State& state = GetState();
    std::lock_guard<std::mutex> guard(state.lock);
    return state.settings.flags;
}

void ResetTraceSettings()
{
    State& state = GetState();
    std::lock_guard<std::mutex> guard(state.lock);
    state.settings = TraceSettings{};
}

}  // namespace Qvrend
