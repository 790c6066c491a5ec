/*
 * Passes its display state to the toner-save label through the shared helper, then applies it to
 * itself.
 */
#include "ui/dialogcontrols/ComboBox_TonerSave.h"

#include "ui/dialogcontrols/CheckBox_TonerSave.h"

namespace Qvui {

CComboBox_TonerSave::~CComboBox_TonerSave() = default;

void CComboBox_TonerSave::UpdateDisplayState()
{
    FollowTonerSaveLabel(this, "TonerSaveTitleComboBox");
    ApplyDisplayState(nullptr);
}

}  // namespace Qvui
