#include "framework/features/HostHelpers.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

#include "framework/util/TextConversion.h"
#include "qvplatform/Scoped.h"
#include "win/error.h"
#include "win/memory.h"
#include "win/process.h"
#include "win/registry.h"
#include "win/text.h"

namespace Qvpf {

namespace {

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

bool EqualsNoCase(const std::u16string& a, const std::u16string& b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char16_t x = a[i], y = b[i];
        if (x >= u'A' && x <= u'Z') x = static_cast<char16_t>(x - u'A' + u'a');
        if (y >= u'A' && y <= u'Z') y = static_cast<char16_t>(y - u'A' + u'a');
        if (x != y) return false;
    }
    return true;
}

// The byte length of the text's first units in the code page; -1 when it cannot be converted.
long long ByteLength(const std::u16string& text, size_t units, UINT codePage)
{
    if (units == 0) return 0;
    int n = WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(units), nullptr, 0, nullptr, nullptr);
    return n > 0 ? n : -1;
}

}  // namespace

bool GetProcessExeName(std::u16string* name)
{
    if (!name) return false;
    int count = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!argv) return false;
    bool ok = count > 0 && argv[0];
    if (ok) {
        std::u16string first = argv[0];
        size_t slash = first.rfind(u'\\');
        *name = slash == std::u16string::npos ? first : first.substr(slash + 1);
    }
    LocalFree(argv);
    return ok;
}

bool IsSplwow64Process()
{
    std::u16string name;
    return GetProcessExeName(&name) && (EqualsNoCase(name, u"splwow64") || EqualsNoCase(name, u"splwow64.exe"));
}

bool GetWinlogonDefaultUserName(std::u16string* name)
{
    if (!name) return false;
    qvp::ScopedKey key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon\\", 0, KEY_READ,
                      qvp::Out(key)) != ERROR_SUCCESS)
        return false;
    DWORD type = 0, size = 0;
    if (RegQueryValueExW(key.get(), u"DefaultUserName", nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
        return false;
    if (size < 1 || size > 256 || (type != REG_SZ && type != REG_EXPAND_SZ)) return false;
    // One unit more than the value holds, so that a value stored without its terminator still ends.
    std::vector<WCHAR> buffer(size / sizeof(WCHAR) + 2, 0);
    DWORD read = static_cast<DWORD>((buffer.size() - 1) * sizeof(WCHAR));
    if (RegQueryValueExW(key.get(), u"DefaultUserName", nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()),
                         &read) != ERROR_SUCCESS)
        return false;
    *name = std::u16string(buffer.data());
    return true;
}

bool IsBlankText(const std::u16string& text)
{
    return std::all_of(text.begin(), text.end(), [](char16_t c) { return c == u' ' || c == 0x3000; });
}

bool TruncateToByteLength(std::u16string* text, UINT codePage, size_t limit)
{
    if (!text) return false;
    // A text that cannot be measured in the code page is left whole rather than lost.
    long long whole = ByteLength(*text, text->size(), codePage);
    if (whole < 0 || static_cast<unsigned long long>(whole) <= limit) return false;
    // Every unit gives at least one byte, so no more than limit units can fit; the byte length grows with
    // the number of units, so the longest fitting prefix is found by halving rather than unit by unit.
    size_t low = 0, high = std::min(text->size(), limit);
    while (low < high) {
        size_t mid = low + (high - low + 1) / 2;
        long long bytes = ByteLength(*text, mid, codePage);
        if (bytes >= 0 && static_cast<unsigned long long>(bytes) <= limit) low = mid;
        else high = mid - 1;
    }
    size_t keep = low;
    // A pair is never split: its high half alone goes too.
    if (keep > 0 && keep < text->size() && IsHighSurrogate((*text)[keep - 1]) && IsLowSurrogate((*text)[keep]))
        --keep;
    if (keep == text->size()) return false;
    text->resize(keep);
    return true;
}

bool TruncateAtCharBoundary(std::u16string* text, size_t limit, bool check)
{
    if (!text) return false;
    const size_t length = text->size();
    const size_t n = std::min(limit, length);
    if (n == 0) return false;
    if (limit <= length) check = true;

    // Units are marked and the text rebuilt once, so a text full of broken pairs costs one pass.
    std::vector<bool> removed(n, false);
    for (size_t k = n; k-- > 0;) {
        const char16_t c = (*text)[k];
        if (IsLowSurrogate(c) && (k == 0 || !IsHighSurrogate((*text)[k - 1]))) {
            removed[k] = true;
        } else if (check && IsHighSurrogate(c) && (k + 1 >= n || removed[k + 1] || !IsLowSurrogate((*text)[k + 1]))) {
            removed[k] = true;
            if (c == 0xDB40 && k > 0) {
                // A selector or tag without its base is dropped with the character it modified.
                if (k >= 2 && IsHighSurrogate((*text)[k - 2]) && IsLowSurrogate((*text)[k - 1])) {
                    removed[k - 1] = removed[k - 2] = true;
                    k -= 2;
                } else {
                    removed[k - 1] = true;
                    k -= 1;
                }
            }
        }
    }
    std::u16string kept;
    kept.reserve(n);
    for (size_t k = 0; k < n; ++k)
        if (!removed[k]) kept.push_back((*text)[k]);
    if (kept.size() == length) return false;
    *text = std::move(kept);
    return true;
}

void LoadExePrefixInfo(IDeviceModelMgr* manager, std::vector<std::u16string>* prefixes)
{
    if (!manager || !prefixes) return;
    std::vector<std::string> options;
    if (FAILED(manager->EnumOptions("ExePrefixInfo", &options, 0))) return;
    for (const std::string& option : options) {
        std::vector<std::string> values;
        if (SUCCEEDED(manager->GetOptionAttribute("ExePrefixInfo", option, "*Description:", &values)) &&
            !values.empty())
            prefixes->push_back(Utf8ToWide(values.front()));
    }
}

void RemoveAppNameFromDocName(IDeviceModelMgr* manager, std::u16string* docName)
{
    if (!manager || !docName) return;
    std::string option;
    if (FAILED(manager->GetOption("RemoveAppNamefromDocName", &option)) || option != "On") return;
    std::vector<std::u16string> prefixes;
    LoadExePrefixInfo(manager, &prefixes);
    for (const std::u16string& prefix : prefixes) {
        // An empty prefix would match every name and remove nothing.
        if (prefix.empty() || docName->compare(0, prefix.size(), prefix) != 0) continue;
        docName->erase(0, prefix.size());
        return;
    }
}

int ScaleFor96Dpi(HDC dc, int value, int axis)
{
    const int index = axis == LOGPIXELSX ? LOGPIXELSX : LOGPIXELSY;
    int pixelsPerInch = 0;
    if (dc) {
        pixelsPerInch = GetDeviceCaps(dc, index);
    } else if (HDC screen = GetDC(nullptr)) {
        pixelsPerInch = GetDeviceCaps(screen, index);
        ReleaseDC(nullptr, screen);
    }
    if (pixelsPerInch <= 0) return value;
    // In 64 bits, so that a large value at a high resolution cannot overflow before the division.
    const int64_t scaled = int64_t{value} * pixelsPerInch / 96;
    return static_cast<int>(
        std::clamp<int64_t>(scaled, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

}  // namespace Qvpf
