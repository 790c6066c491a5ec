// The current user's "do not show this again" answers, kept where the shell keeps them.
#pragma once

#include <string>


namespace qvp::msgbox {

inline constexpr char16_t kDontShowKey[] = u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\DontShowMeThisDialogAgain";

// True when the value is present under kDontShowKey of HKEY_CURRENT_USER.
bool DontShowAgainIsSet(const std::u16string& valueName);
// Stores the value (REG_SZ "no").
void SetDontShowAgain(const std::u16string& valueName);

}  // namespace qvp::msgbox
