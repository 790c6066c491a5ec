/*
 * Shows a help topic when its menu item is chosen, in place of the feature's action.
 */
#include "ui/controls/MenuActionHelp.h"

#include "framework/util/TextConversion.h"
#include "ui/controls/HtmlHelp.h"
#include "ui/sheet/SystemUIInfo.h"
#include "win/window.h"

namespace Qvui {

CMenuActionHelp::CMenuActionHelp(CSystemUIInfo* uiInfo, Qvpf::IDataMgr* dataMgr, HWND dialog, const std::string& name,
                                 uint32_t firstCommandId, std::string helpTopic)
    : CMenuAction(uiInfo, dataMgr, dialog, name, firstCommandId), helpTopic_(std::move(helpTopic))
{
}

bool CMenuActionHelp::OnMenuCommand(uint32_t id)
{
    // The range check of CMenuEntry is called directly, because CMenuAction's version would also
    // run the feature's action.
    if (!CMenuEntry::OnMenuCommand(id)) return false;
    if (helpTopic_.empty()) return true;
    std::u16string file;
    // Without a help file the path is just "::" and the topic.
    if (!GetUIInfo() || !GetUIInfo()->GetHelpFile(&file)) file.clear();
    ShowHtmlHelp(GetDesktopWindow(), file + u"::" + Qvpf::Utf8ToWide(helpTopic_));
    return true;
}

}  // namespace Qvui
