/*
 * A click reads the feature's "*Action:" values, opens the dialog named second when the first is
 * "OpenDialog", and then posts a refresh.
 */
#include "ui/controls/ActionBitmap.h"

#include <vector>

#include "framework/model/IDataMgr.h"

namespace Qvui {

CActionBitmap::~CActionBitmap() = default;

LRESULT CActionBitmap::OnClick(CMsgInfo& msg)
{
    std::vector<std::string> values;
    if (!GetDataMgr() || FAILED(GetDataMgr()->GetFeatureAttribute(GetFeatureName(), "*Action:", &values))) return 1;
    if (values.size() >= 2 && values[0] == "OpenDialog") OpenDialog(values[1]);
    msg.PostRefresh();
    return 1;
}

}  // namespace Qvui
