// The user and computer names.
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "qvplatform/Platform.h"
#include "sysinfo/Settings.h"
#include "win/sysinfo.h"
#include "sysinfo/AnsiText.h"

namespace {

// GetUserName's count: characters with the terminator, in and out.
template <typename Char>
BOOL PutUserName(const std::basic_string<Char>& name, Char* buffer, LPDWORD count)
{
    if (!count) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    DWORD needed = static_cast<DWORD>(name.size() + 1);
    if (!buffer || *count < needed) {
        *count = needed;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::copy(name.begin(), name.end(), buffer);
    buffer[name.size()] = 0;
    *count = needed;
    return TRUE;
}

// GetComputerName's count: characters without the terminator on success, with it when too short.
template <typename Char>
BOOL PutComputerName(const std::basic_string<Char>& name, Char* buffer, LPDWORD count)
{
    if (!count) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!buffer || *count < name.size() + 1) {
        *count = static_cast<DWORD>(name.size() + 1);
        SetLastError(ERROR_BUFFER_OVERFLOW);
        return FALSE;
    }
    std::copy(name.begin(), name.end(), buffer);
    buffer[name.size()] = 0;
    *count = static_cast<DWORD>(name.size());
    return TRUE;
}

}  // namespace

// GetUserNameW: the platform's user; a short buffer answers ERROR_INSUFFICIENT_BUFFER and the count needed;
// ERROR_GEN_FAILURE when the platform state cannot be read.
BOOL GetUserNameW(LPWSTR lpBuffer, LPDWORD pcbBuffer)
{
    auto name = qvp::TryUserName();
    if (!name) {
        SetLastError(ERROR_GEN_FAILURE);
        return FALSE;
    }
    return PutUserName(qvp::ToUtf16(*name), lpBuffer, pcbBuffer);
}

// GetUserNameA: GetUserNameW in the ANSI code page, counted in bytes.
BOOL GetUserNameA(LPSTR lpBuffer, LPDWORD pcbBuffer)
{
    auto name = qvp::TryUserName();
    if (!name) {
        SetLastError(ERROR_GEN_FAILURE);
        return FALSE;
    }
    return PutUserName(qvp::ToAnsi(qvp::ToUtf16(*name)), lpBuffer, pcbBuffer);
}

// GetComputerNameW: "computer.name" or the host name as a NetBIOS name; ERROR_BUFFER_OVERFLOW when short.
BOOL GetComputerNameW(LPWSTR lpBuffer, LPDWORD nSize)
{
    return PutComputerName(qvp::ComputerName(), lpBuffer, nSize);
}

// GetComputerNameA: GetComputerNameW in the ANSI code page.
BOOL GetComputerNameA(LPSTR lpBuffer, LPDWORD nSize)
{
    return PutComputerName(qvp::ToAnsi(qvp::ComputerName()), lpBuffer, nSize);
}

std::u16string qvp::ComputerName()
{
    std::string name;
    if (const char* given = std::getenv("QVPLATFORM_COMPUTER"); given && *given) {
        name = given;
    } else if (auto setting = qvp::TrySetting("computer.name"); setting && !setting->empty()) {
        name = *setting;
    } else {
        char host[HOST_NAME_MAX + 1] = {};
        if (gethostname(host, sizeof host - 1) != 0 || !*host) std::snprintf(host, sizeof host, "localhost");
        name = host;
        name = name.substr(0, name.find('.'));
        for (auto& c : name)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    std::u16string wide = qvp::ToUtf16(name);
    if (wide.size() > MAX_COMPUTERNAME_LENGTH) wide.resize(MAX_COMPUTERNAME_LENGTH);
    return wide;
}
