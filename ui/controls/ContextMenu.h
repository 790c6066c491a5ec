// The standard right-click menu of a control ("MN_ContextMenu"): help for the control's topic, context help and
// the versions dialog. Its ids start at 1; unlike other menus it keeps a leading and a trailing separator.
#pragma once

#include "ui/controls/Menu.h"

namespace Qvui {

class CContextMenu : public CMenu {
public:
    CContextMenu(CSystemUIInfo* uiInfo, Qvpf::IDataMgr* dataMgr, HWND dialog, const std::string& name,
                 std::string helpTopic);

    // The children only: the context menu has no item of its own.
    void Setup() override;
    void CreateChildren() override;

private:
    std::string helpTopic_;
};

}  // namespace Qvui
