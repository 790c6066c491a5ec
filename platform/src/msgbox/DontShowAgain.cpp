// PENDING: kept in the platform settings until the registry lands; then HKCU under kDontShowKey.
#include "msgbox/DontShowAgain.h"

#include "qvplatform/Platform.h"

namespace qvp::msgbox {

bool DontShowAgainIsSet(const std::u16string& valueName)
{
    return GetSetting("pending.dontshow." + ToUtf8(valueName)).has_value();
}

void SetDontShowAgain(const std::u16string& valueName) { SetSetting("pending.dontshow." + ToUtf8(valueName), "no"); }

}  // namespace qvp::msgbox
