// CTabBasic: the basic page of the document sheet ("TAB_T013_Basic" and its variant). Its tooltips show even when
// "pfsst_UseToolTip" turns them off elsewhere: the page is where new users start.
#pragma once

#include "ui/tabs/JobTab.h"

namespace Qvui {

class CTabBasic : public CJobTab {
public:
    using CJobTab::CJobTab;

    bool IsToolTipEnabled() override { return true; }
};

}  // namespace Qvui
