/*
 * Accepts or refuses multibyte text with the shared focus-loss and page-leaving checks of the base
 * class, which call back into the character test and the message here. Both checks work on the one
 * accepted text, which is loaded from the model at initialization.
 */
#include "ui/controls/EditBoxMBCS.h"

#include <algorithm>

#include "framework/constraints/CstMessages.h"
#include "framework/features/FeatureLogic.h"
#include "framework/features/HostHelpers.h"
#include "framework/jcl/JobString.h"
#include "framework/model/IDataMgr.h"

namespace Qvui {

CEditBoxMBCS::~CEditBoxMBCS() = default;

bool CEditBoxMBCS::Validate() { return CheckBeforeLeaving(&accepted_); }

void CEditBoxMBCS::InitControl(CMsgInfo& msg)
{
    CEditBox::InitControl(msg);
    LoadAcceptedText(&accepted_);
}

LRESULT CEditBoxMBCS::OnKillFocus(CMsgInfo& msg)
{
    CheckOnKillFocus(msg, &accepted_);
    return 1;
}

// The checker is created when the value is refreshed; until then every text passes. The flag false
// sets this test apart from the single-byte box, which passes true.
bool CEditBoxMBCS::IsCharsetValid(const std::u16string& text)
{
    return !GetChecker() || GetChecker()->IsValid(text, false) != 0;
}

void CEditBoxMBCS::ShowInputError()
{
    std::u16string strings;
    if (!GetDataMgr()->GetDefaultResourceDll("String", &strings)) strings.clear();
    if (Qvpf::IsPjlUtf8Enabled(GetDataMgr()))
        Qvpf::CCstMessage_119(GetDataMgr(), strings, GetDlgWindow(), GetFeatureName()).Show();
    else Qvpf::CCstMessage_24(GetDataMgr(), strings, GetDlgWindow(), GetFeatureName()).Show();
}

bool CEditBoxMBCS::TruncateToLimit(std::u16string* text)
{
    CDspInfo* info = GetDspInfo();
    // A missing binding or a negative limit counts as a limit of 0.
    const auto limit = static_cast<size_t>(std::max(info ? info->GetMaxLength() : 0, 0));
    if (Qvpf::IsPjlUtf8Enabled(GetDataMgr())) return Qvpf::TruncateAtCharBoundary(text, limit, false);
    return Qvpf::TruncateToByteLength(text, Qvpf::GetFeatureSetCodePage(GetDataMgr()->GetDeviceModelMgr()), limit);
}

}  // namespace Qvui
