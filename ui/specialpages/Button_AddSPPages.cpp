/*
 * Sets the button's state in steps where a later check overrides an earlier one: the base state,
 * dimmed for an empty page list, dimmed without permission, hidden when IsFeatureInModel says no.
 */
#include "ui/specialpages/Button_AddSPPages.h"

#include <exception>

#include "framework/model/IDataMgr.h"
#include "win/window.h"

namespace Qvui {

void CButton_AddSPPages::UpdateDisplayState()
{
    int state = GetDisplayState();
    const std::string box = GetName() == "BTN_D036_OK" ? "EDT_D036_InsertPages" : "EDT_D037_ExceptionPages";
    DWORD id = 0;
    std::u16string dlls;
    try {
        if (!GetDataMgr() || !GetDataMgr()->GetResource(box, "Resource", &dlls, &id)) id = 0;
    } catch (const std::exception&) {
        id = 0;  // a layout without the box
    }
    HWND pages = id ? GetDlgItem(GetDlgWindow(), static_cast<int>(id)) : nullptr;
    const bool empty = !pages || GetWindowTextLengthW(pages) == 0;
    const bool insertsAfter = ReadSetting("IsOpenAddInsertsDialog") == "True" &&
                              ReadSetting("InsertOptions") == "After";
    // CEditBox_Pages empties the box for "Before" in the inserts dialog, so there an empty list
    // must not block OK.
    if (empty && (insertsAfter || ReadSetting("IsOpenAddExceptionsDialog") == "True")) state = kStateDimmed;
    if (!HasPermission()) state = kStateDimmed;
    if (!IsFeatureInModel()) state = kStateHidden;
    SetDisplayState(state, nullptr);
}

}  // namespace Qvui
