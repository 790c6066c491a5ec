// The menu half of the control creator. It lives with the control library rather than with the named control
// tables, so that the menus reach it wherever the dialog controls come from.
#include <exception>
#include <vector>

#include "framework/model/IDataMgr.h"
#include "ui/controls/Menu.h"
#include "ui/controls/MenuAction.h"
#include "ui/controls/MenuItems.h"
#include "ui/controls/MenuSeparator.h"
#include "ui/dialogcontrols/CtrCreator.h"

namespace Qvui {

CMenuEntry* CCtrCreator::CreateControl(HWND dialog, int layoutType, const std::string& name, uint32_t firstCommandId)
{
    CMenuEntry* entry = CreateSpecialControl(dialog, layoutType, name, firstCommandId);
    if (entry) entry->Setup();
    return entry;
}

CMenuEntry* CCtrCreator::CreateSpecialControl(HWND dialog, int layoutType, const std::string& name,
                                              uint32_t firstCommandId)
{
    switch (layoutType) {
    case kLayoutMenu: return new CMenu(uiInfo_, dataMgr_, dialog, name, firstCommandId);
    case kLayoutMenuItem: {
        std::string feature;
        try {
            if (!dataMgr_ || !dataMgr_->GetFeature(name, &feature)) return nullptr;
        } catch (const std::exception&) {
            return nullptr;
        }
        if (dataMgr_->GetFeatureState(feature) == 10) return nullptr;
        std::vector<std::string> action;
        if (SUCCEEDED(dataMgr_->GetFeatureAttribute(feature, "*Action:", &action)))
            return new CMenuAction(uiInfo_, dataMgr_, dialog, name, firstCommandId);
        return new CMenuItems(uiInfo_, dataMgr_, dialog, name, firstCommandId);
    }
    case kLayoutMenuSeparator: return new CMenuSeparator(uiInfo_, dataMgr_, dialog, name, firstCommandId);
    default: return nullptr;
    }
}

}  // namespace Qvui
