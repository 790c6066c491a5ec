/*
 * Maps the "Units" option to a description string and writes it on each refresh, whatever the
 * refresh flags say.
 */
#include "ui/controls/StaticText_Units.h"

#include "framework/model/IDataMgr.h"
#include "win/dialog.h"

namespace Qvui {

bool CStaticText_Units::Refresh(CMsgInfo& /*msg*/)
{
    GetRefreshFlags();
    std::string unit;
    if (FAILED(GetDataMgr()->GetOption("Units", &unit))) unit.clear();
    DWORD id = 0;
    if (unit == "Millimeter") id = 13093;
    else if (unit == "Inches") id = 13094;
    else if (unit == "Point") id = 35235;
    std::u16string text;
    // An unknown unit or a failed load empties the control, so no earlier unit's name remains.
    if (id == 0 || !GetDataMgr()->LoadDescriptionString(id, &text)) text.clear();
    SetDlgItemTextW(GetDlgWindow(), GetCtrlId(), text.c_str());
    UpdateDisplayState();
    return true;
}

}  // namespace Qvui
