// The special-pages controls that the control creator makes by layout name.
#pragma once

#include <string>

#include "win/types.h"

namespace Qvpf {
class IDataMgr;
}

namespace Qvui {

class CCtrlBase;
class CSystemUIInfo;

// The control of a special-pages layout name ("EDT_D036_InsertPages", "EDT_D037_ExceptionPages",
// "BTN_D036_OK", "BTN_D037_OK"), owned by the caller; null for any other name.
CCtrlBase* CreateSpecialPagesControl(const std::string& name, CSystemUIInfo* uiInfo, Qvpf::IDataMgr* dataMgr,
                                     HWND parent, const std::string& ownerName);

}  // namespace Qvui
