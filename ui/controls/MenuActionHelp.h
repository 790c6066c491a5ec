// The help items of the context menu: they show the control's help topic.
#pragma once

#include "ui/controls/MenuAction.h"

namespace Qvui {

class CMenuActionHelp : public CMenuAction {
public:
    CMenuActionHelp(CSystemUIInfo* uiInfo, Qvpf::IDataMgr* dataMgr, HWND dialog, const std::string& name,
                    uint32_t firstCommandId, std::string helpTopic);

    bool OnMenuCommand(uint32_t id) override;

private:
    std::string helpTopic_;
};

}  // namespace Qvui
