// The menu half of the control creator. It lives with the control library rather than with the named control
// tables, so that the menus reach it wherever the dialog controls come from.
#include <exception>
#include <new>
#include <vector>

#include "framework/model/IDataMgr.h"
#include "ui/controls/Menu.h"
#include "ui/controls/MenuAction.h"
#include "ui/controls/MenuItems.h"
#include "ui/controls/MenuItems_PaperInDevice.h"
#include "ui/controls/MenuSeparator.h"
#include "ui/dialogcontrols/CtrCreator.h"

namespace Qvui {
namespace {

// The feature state that hides a menu item.
constexpr int kStateHiddenLevel = 10;

// Whether the item is left out: its feature is hidden, or the layout lacks the item. An item without a feature
// (one that shows what it reads itself) is not hidden.
bool IsItemLeftOut(Qvpf::IDataMgr* dataMgr, const std::string& name)
{
    if (!dataMgr) return true;
    std::string feature;
    try {
        if (!dataMgr->GetFeature(name, &feature)) return false;
    } catch (const std::exception&) {
        return true;
    }
    return dataMgr->GetFeatureState(feature) == kStateHiddenLevel;
}

// The menus and menu items with a class of their own. The other named entries come with the dialogs and pages
// they belong to; until then their names take the generic entry of their type.
struct NamedMenuRow {
    const char* name;
    int layoutType;
    CMenuEntry* (*make)(CSystemUIInfo*, Qvpf::IDataMgr*, HWND, const std::string&, uint32_t);
};

constexpr NamedMenuRow kNamedMenus[] = {
    {"MI_PaperInDevice", kLayoutMenuItem,
     [](CSystemUIInfo* ui, Qvpf::IDataMgr* data, HWND owner, const std::string& name, uint32_t first) -> CMenuEntry* {
         return new (std::nothrow) CMenuItems_PaperInDevice(ui, data, owner, name, first);
     }},
};

}  // namespace

CMenuEntry* CCtrCreator::CreateControl(HWND dialog, int layoutType, const std::string& name, uint32_t firstCommandId)
{
    CMenuEntry* entry = CreateMenuControl(dialog, layoutType, name, firstCommandId);
    if (!entry) entry = CreateSpecialControl(dialog, layoutType, name, firstCommandId);
    if (entry) entry->Setup();
    return entry;
}

CMenuEntry* CCtrCreator::CreateMenuControl(HWND dialog, int layoutType, const std::string& name,
                                           uint32_t firstCommandId)
{
    if (layoutType != kLayoutMenu && layoutType != kLayoutMenuItem) return nullptr;
    // A hidden item is left out whatever its name.
    if (layoutType == kLayoutMenuItem && IsItemLeftOut(dataMgr_, name)) return nullptr;
    for (const NamedMenuRow& row : kNamedMenus) {
        if (row.layoutType == layoutType && name == row.name)
            return row.make(uiInfo_, dataMgr_, dialog, name, firstCommandId);
    }
    return nullptr;
}

CMenuEntry* CCtrCreator::CreateSpecialControl(HWND dialog, int layoutType, const std::string& name,
                                              uint32_t firstCommandId)
{
    switch (layoutType) {
    case kLayoutMenu: return new (std::nothrow) CMenu(uiInfo_, dataMgr_, dialog, name, firstCommandId);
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
            return new (std::nothrow) CMenuAction(uiInfo_, dataMgr_, dialog, name, firstCommandId);
        return new (std::nothrow) CMenuItems(uiInfo_, dataMgr_, dialog, name, firstCommandId);
    }
    case kLayoutMenuSeparator:
        return new (std::nothrow) CMenuSeparator(uiInfo_, dataMgr_, dialog, name, firstCommandId);
    default: return nullptr;
    }
}

}  // namespace Qvui
