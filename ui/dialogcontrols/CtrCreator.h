// The control creator: turns a control's layout name into a control object of the control library. Pages make
// one on the stack when they create their controls.
#pragma once

#include <cstdint>
#include <string>

#include "win/types.h"

namespace Qvpf {
class IDataMgr;
}

namespace Qvui {

class CCtrlBase;
class CMenuEntry;
class CSystemUIInfo;

class CCtrCreator {
public:
    CCtrCreator(CSystemUIInfo* uiInfo, Qvpf::IDataMgr* dataMgr) : uiInfo_(uiInfo), dataMgr_(dataMgr) {}
    virtual ~CCtrCreator() = default;

    // A new control for the layout name inside the parent window (owned by the caller), or null. The owner name
    // is the page's or dialog's layout name; the create parameter is the page's extra object for its controls.
    virtual CCtrlBase* CreateDialogControl(const std::string& controlName, HWND parent, const std::string& ownerName,
                                           void* createParam);
    // A menu entry of the layout type (26 menu, 27 item, 28 separator) for the name, its command ids starting at
    // the given one, already built (Setup); null for another type or an item whose feature is hidden.
    virtual CMenuEntry* CreateControl(HWND dialog, int layoutType, const std::string& name, uint32_t firstCommandId);
    // The generic entry of each menu layout type.
    virtual CMenuEntry* CreateSpecialControl(HWND dialog, int layoutType, const std::string& name,
                                             uint32_t firstCommandId);

protected:
    CSystemUIInfo* uiInfo_;
    Qvpf::IDataMgr* dataMgr_;
};

}  // namespace Qvui
