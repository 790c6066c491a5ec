/*
 * Puts the shared list's multiple-edit state ahead of the wrapped handler: while list 0 is in that
 * state, the base class is not asked at all.
 */
#include "ui/specialpages/CstHandler_InsertOptions.h"

#include "ui/specialpages/SPDisplayInfoRegistry.h"
#include "ui/specialpages/SP_ListViewDisplayInfo.h"

namespace Qvui {

int CCstHandler_InsertOptions::GetFeatureState(const std::string& feature)
{
    constexpr int kDimmed = 9;
    const int id = 0;
    const CSP_ListViewDisplayInfo* list = GetSPDisplayInfo(GetSPDisplayInfoRegistry(), id);
    if (list && list->IsMultipleEdit()) return kDimmed;
    return CCstHandler_Override::GetFeatureState(feature);
}

}  // namespace Qvui
