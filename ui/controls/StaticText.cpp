/*
 * Refreshes a feature's static text: the text is written only when the refresh flags report
 * something, while the display state is applied on each refresh. InitControl runs the same
 * refresh, so the first text depends on those flags too.
 */
#include "ui/controls/StaticText.h"

namespace Qvui {

CStaticText::CStaticText(CSystemUIInfo* uiInfo, Qvpf::IDataMgr* dataMgr, HWND dialog, const std::string& name,
                         std::string ownerName, int titleStyle)
    : CCtrlBase(uiInfo, dataMgr, dialog, name, titleStyle), ownerName_(std::move(ownerName))
{
}

CStaticText::~CStaticText() = default;

void CStaticText::InitControl(CMsgInfo& msg) { Refresh(msg); }

bool CStaticText::Refresh(CMsgInfo& /*msg*/)
{
    if (GetRefreshFlags() != 0) ShowText();
    UpdateDisplayState();
    return true;
}

int CStaticText::GetTextCtrlId() { return GetCtrlId(); }

void CStaticText::SetTitleBold() {}

HWND CStaticText::GetSubclassWindow() { return GetWindow(); }

}  // namespace Qvui
