// The answers live where the shell keeps them: values under the current user's
// DontShowMeThisDialogAgain key, which the framework also reads.
#include "msgbox/DontShowAgain.h"

#include "qvplatform/Scoped.h"
#include "win/registry.h"

namespace qvp::msgbox {

bool DontShowAgainIsSet(const std::u16string& valueName)
{
    ScopedKey key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kDontShowKey, 0, KEY_QUERY_VALUE, Out(key)) != ERROR_SUCCESS) return false;
    return RegQueryValueExW(key.get(), valueName.c_str(), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

void SetDontShowAgain(const std::u16string& valueName)
{
    ScopedKey key;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kDontShowKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, Out(key), nullptr) !=
        ERROR_SUCCESS)
        return;
    static const char16_t kNo[] = u"no";
    RegSetValueExW(key.get(), valueName.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(kNo), sizeof kNo);
}

}  // namespace qvp::msgbox
