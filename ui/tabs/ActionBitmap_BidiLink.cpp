/*
 * Shows or hides a picture according to a link value polled from the printer's user settings. Init
 * arms the window timer, BitmapWindowProc hands its ticks to Poll, and Poll stores a changed value
 * and posts a message to the dialog. Refresh then turns the stored value into visibility. A
 * non-null watcher_ marks the poll as started.
 */
#include "ui/tabs/ActionBitmap_BidiLink.h"

#include "framework/model/IDataMgr.h"
#include "framework/settings/PrinterUserKey.h"
#include "ui/bidi/PrinterBidi.h"
#include "ui/display/MsgInfo.h"
#include "win/message.h"
#include "win/window.h"

namespace Qvui {

CActionBitmap_BidiLink::~CActionBitmap_BidiLink()
{
    if (watcher_ && GetWindow()) KillTimer(GetWindow(), kBidiLinkTimer);
}

bool CActionBitmap_BidiLink::Init(CToolTip* toolTip)
{
    Qvpf::IDataMgr* data = GetDataMgr();
    std::string bidi;
    if (data && !watcher_ && SUCCEEDED(data->GetOption("BiDirectionalCommunication", &bidi)) && bidi == "On" &&
        GetWindow()) {
        watcher_ = std::make_unique<Watcher>(Watcher{data->GetPrinter(), kPrinterBidiKey});
        SetTimer(GetWindow(), kBidiLinkTimer, kBidiLinkPollMs, nullptr);
    }
    return CActionBitmap::Init(toolTip);
}

bool CActionBitmap_BidiLink::Refresh(CMsgInfo& msg)
{
    // The base refresh goes first so that the link state has the last word on visibility. Until a
    // poll has read 1, linkState_ is 0 and the picture stays hidden.
    CActionBitmap::Refresh(msg);
    if (HWND window = GetWindow()) {
        ShowWindow(window, linkState_ == 1 ? SW_SHOW : SW_HIDE);
        EnableWindow(window, linkState_ == 1);
    }
    return true;
}

LRESULT CActionBitmap_BidiLink::BitmapWindowProc(CMsgInfo& msg)
{
    if (watcher_ && msg.message == WM_TIMER && msg.wParam == kBidiLinkTimer) Poll();
    return CActionBitmap::BitmapWindowProc(msg);
}

void CActionBitmap_BidiLink::Poll()
{
    DWORD link = 0;
    if (!Qvpf::ReadPrinterUserDword(watcher_->printer, watcher_->subKey, u"BidiLink", &link)) link = 0;
    // A refresh of a tab marks the sheet changed; only a change of the link is worth one, or Apply would come on
    // every 5 seconds with nothing changed.
    if (link == linkState_) return;
    // Stored before the post, so the refresh that follows sees the new value.
    linkState_ = link;
    PostMessageW(GetDlgWindow(), WM_APP_SETTINGS_CHANGED, static_cast<WPARAM>(GetCtrlId()), 0);
}

LRESULT CActionBitmap_BidiLink::OnClick(CMsgInfo& /*msg*/)
{
    if (Qvpf::IDataMgr* data = GetDataMgr()) {
        CBidiExe program(data->GetPrinter());
        if (program.GetProgramPath(data)) program.Launch(true);
    }
    return 1;
}

}  // namespace Qvui
