/*
 * The check box hands its display state to the page's label before applying it to itself. The
 * helper is shared with the combo box; comparing the label's feature with the caller's lets only
 * the control that the layout names drive the label.
 */
#include "ui/dialogcontrols/CheckBox_TonerSave.h"

#include <stdexcept>
#include <string>

#include "framework/model/IDataMgr.h"
#include "win/window.h"

namespace Qvui {

void FollowTonerSaveLabel(CCtrlBase* control, const char* labelFeature)
{
    constexpr char kLabel[] = "TXT_T005_TonerSave";
    const int state = control->GetDisplayState();
    Qvpf::IDataMgr* dataMgr = control->GetDataMgr();
    if (!dataMgr) return;
    std::string feature;
    std::u16string dlls;
    DWORD id = 0;
    try {
        if (!dataMgr->GetFeature(kLabel, &feature) || feature != labelFeature) return;
        if (!dataMgr->GetResource(kLabel, "Resource", &dlls, &id)) return;
    } catch (const std::exception&) {
        return;  // the layout has no such label
    }
    // An id with no window in this dialog is passed over.
    if (HWND label = GetDlgItem(control->GetDlgWindow(), static_cast<int>(id)))
        control->SetDisplayState(state, label);
}

void CCheckBox_TonerSave::UpdateDisplayState()
{
    FollowTonerSaveLabel(this, "TonerSaveTitle");
    ApplyDisplayState(nullptr);
}

}  // namespace Qvui
