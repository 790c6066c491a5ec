/*
 * Turns a layout name into a newly created control: the two edit-box names share one class, the
 * two button names share another, and only the button is given the owner name.
 */
#include "ui/specialpages/SpecialPagesControls.h"

#include "ui/specialpages/Button_AddSPPages.h"
#include "ui/specialpages/EditBox_Pages.h"

namespace Qvui {

CCtrlBase* CreateSpecialPagesControl(const std::string& name, CSystemUIInfo* uiInfo, Qvpf::IDataMgr* dataMgr,
                                     HWND parent, const std::string& ownerName)
{
    if (name == "EDT_D036_InsertPages" || name == "EDT_D037_ExceptionPages")
        return new CEditBox_Pages(uiInfo, dataMgr, parent, name);
    if (name == "BTN_D036_OK" || name == "BTN_D037_OK")
        return new CButton_AddSPPages(uiInfo, dataMgr, parent, name, ownerName);
    return nullptr;
}

}  // namespace Qvui
