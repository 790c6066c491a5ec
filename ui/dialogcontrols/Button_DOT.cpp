#include "ui/dialogcontrols/Button_DOT.h"

#include <utility>

namespace Qvui {

namespace {
// The title style of the description string that marks a control opening a dialog.
constexpr int kDialogOpenerStyle = 4;
}  // namespace

CButton_DOT::CButton_DOT(CSystemUIInfo* uiInfo, Qvpf::IDataMgr* dataMgr, HWND dialog, const std::string& name,
                         std::string ownerName)
    : CButton(uiInfo, dataMgr, dialog, name, std::move(ownerName))
{
}

CButton_DOT::~CButton_DOT() = default;

std::u16string CButton_DOT::GetDisplayText()
{
    SetTitleStyle(kDialogOpenerStyle);
    return CCtrlBase::GetDisplayText();
}

}  // namespace Qvui
