/*
 * Runs single-byte fields through the base class's focus-loss and page-leaving checks, supplying
 * the character test and the message, with one accepted text shared by both checks.
 */
#include "ui/controls/EditBoxSBCS.h"

#include "framework/constraints/CstMessages.h"
#include "framework/jcl/JobString.h"
#include "framework/model/IDataMgr.h"

namespace Qvui {

CEditBoxSBCS::~CEditBoxSBCS() = default;

bool CEditBoxSBCS::Validate() { return CheckBeforeLeaving(&accepted_); }

void CEditBoxSBCS::InitControl(CMsgInfo& msg)
{
    CEditBox::InitControl(msg);
    LoadAcceptedText(&accepted_);
}

LRESULT CEditBoxSBCS::OnKillFocus(CMsgInfo& msg)
{
    CheckOnKillFocus(msg, &accepted_);
    return 1;
}

// Every text passes until a value refresh has created the checker; true asks it for the
// single-byte test.
bool CEditBoxSBCS::IsCharsetValid(const std::u16string& text)
{
    return !GetChecker() || GetChecker()->IsValid(text, true) != 0;
}

void CEditBoxSBCS::ShowInputError()
{
    std::u16string strings;
    if (!GetDataMgr()->GetDefaultResourceDll("String", &strings)) strings.clear();
    Qvpf::CCstMessage_54(GetDataMgr(), strings, GetDlgWindow(), GetFeatureName()).Show();
}

}  // namespace Qvui
