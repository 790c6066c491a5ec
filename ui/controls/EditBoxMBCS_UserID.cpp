/*
 * Chooses the message for a refused user id: UTF-8 job control decides first, and the device type
 * matters only without it.
 */
#include "ui/controls/EditBoxMBCS_UserID.h"

#include "framework/constraints/CstMessages.h"
#include "framework/features/FeatureLogic.h"
#include "framework/model/IDataMgr.h"
#include "framework/util/TextConversion.h"

namespace Qvui {

CEditBoxMBCS_UserID::~CEditBoxMBCS_UserID() = default;

void CEditBoxMBCS_UserID::ShowInputError()
{
    std::u16string strings;
    if (!GetDataMgr()->GetDefaultResourceDll("String", &strings)) strings.clear();
    // UTF-8 takes precedence, so an "MF" device with UTF-8 job control gets the first message, not
    // the second.
    if (Qvpf::IsPjlUtf8Enabled(GetDataMgr())) {
        Qvpf::CCstMessage_119(GetDataMgr(), strings, GetDlgWindow(), GetFeatureName()).Show();
    } else if (ReadSetting("pfsst_DeviceType") == "MF") {
        Qvpf::CCstMessage_24(GetDataMgr(), strings, GetDlgWindow(), GetFeatureName()).Show();
    } else {
        // The message takes the field's label as its argument, so the mnemonic marks are removed
        // first.
        const std::u16string label = Qvpf::RemoveMnemonics(FormatText(GetFeatureDisplayName()));
        Qvpf::CCstMessage_05(GetDataMgr(), strings, GetDlgWindow(), GetFeatureName()).ShowWithArgs(label);
    }
}

}  // namespace Qvui
