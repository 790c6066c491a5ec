// The context menu's item that opens the versions dialog: its text carries no dialog mark.
#pragma once

#include "ui/controls/MenuAction.h"

namespace Qvui {

class CMenuAction_OpenVersions : public CMenuAction {
public:
    using CMenuAction::CMenuAction;

    std::u16string GetDisplayText() override;
};

}  // namespace Qvui
