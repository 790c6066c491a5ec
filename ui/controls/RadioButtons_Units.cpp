/*
 * Puts the group's feature back to its default option during Init, and relabels the buttons on a
 * refresh only when kRefreshRebound is set.
 */
#include "ui/controls/RadioButtons_Units.h"

#include <exception>

#include "framework/model/IDataMgr.h"

namespace Qvui {

bool CRadioButtons_Units::Init(CToolTip* toolTip)
{
    // A repeated Init stops here, so it does not overwrite a choice made since the first.
    if (HasDspInfo()) return true;
    if (!CRadioButtons::Init(toolTip)) return false;
    std::string feature;
    try {
        if (!GetDataMgr()->GetFeature(GetName(), &feature)) return false;
    } catch (const std::exception&) {
        return false;
    }
    std::string defaultOption;
    std::string current;
    // The option is written only when both values could be read and they differ.
    if (ReadFirstFeatureValue(GetDataMgr(), feature, "DefaultOption", &defaultOption) &&
        SUCCEEDED(GetDataMgr()->GetOption(feature, &current)) && current != defaultOption)
        GetDataMgr()->SetOption(feature, defaultOption);
    return true;
}

void CRadioButtons_Units::RefreshWith(int flags, bool loaded)
{
    if (flags & kRefreshRebound) RefreshValue(flags, loaded);
    RefreshState();
}

}  // namespace Qvui
