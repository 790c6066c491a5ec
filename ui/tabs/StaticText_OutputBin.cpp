/*
 * Makes the output-bin handler when the label is first bound, then consults it at each refresh and
 * writes a single proposed change back to the settings.
 */
#include "ui/tabs/StaticText_OutputBin.h"

#include <new>

#include "framework/constraints/FinalSolutionsInfo.h"
#include "framework/model/IDataMgr.h"

namespace Qvui {

bool CStaticText_OutputBin::Init(CToolTip* toolTip)
{
    if (HasDspInfo()) return true;
    // If the allocation fails the handler stays null, and Refresh then only shows the text.
    if (!handler_ && GetDataMgr())
        handler_.reset(new (std::nothrow) Qvpf::CCstHandler_OutputBin(GetDataMgr()->GetCstHandler(),
                                                                      GetDataMgr()->GetDeviceModelMgr()));
    return CStaticTextDescription::Init(toolTip);
}

bool CStaticText_OutputBin::Refresh(CMsgInfo& msg)
{
    if (handler_) {
        Qvpf::CFinalSolutionsInfo solutions;
        handler_->ResolveChange(nullptr, 0, "", "", &solutions);
        // A bin that already matches proposes nothing, and nothing is written.
        if (solutions.GetList().size() == 1) {
            // Two or more proposals also write nothing, since no single one could be picked.
            const Qvpf::FeatureValueEntry& change = solutions.GetList().front();
            GetDataMgr()->SetOption(change.feature, change.value);
        }
    }
    // Comes after the write, so that the base class refreshes with the new bin already set.
    return CStaticTextDescription::Refresh(msg);
}

}  // namespace Qvui
