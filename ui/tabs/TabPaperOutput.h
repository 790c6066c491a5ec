// CTabPaperOutput: the paper/output page of the document sheet ("TAB_T003_PaperOutput"); its tooltips follow
// "pfsst_UseToolTip".
#pragma once

#include "ui/tabs/JobTab.h"

namespace Qvui {

class CTabPaperOutput : public CJobTab {
public:
    using CJobTab::CJobTab;
};

}  // namespace Qvui
