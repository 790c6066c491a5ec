// The control creator of the control tests: the control library's generic classes by layout type, as the
// factory makes them for names without a class of their own.
#include "support/ControlFixture.h"
#include "ui/controls/Button.h"
#include "ui/controls/ComboBox.h"
#include "ui/controls/CtrlBase.h"
#include "ui/controls/IconicComboBox.h"
#include "ui/dialogcontrols/CtrCreator.h"

namespace Qvui {

CCtrlBase* CCtrCreator::CreateDialogControl(const std::string& controlName, HWND parent, const std::string& ownerName,
                                            void* /*createParam*/)
{
    switch (LayoutTypeOfElement(dataMgr_, controlName)) {
    case 0: return nullptr;
    case 9: return new CComboBox(uiInfo_, dataMgr_, parent, controlName);
    case 10: return new CIconicComboBox(uiInfo_, dataMgr_, parent, controlName);
    case 12: return new qvtest::RecordingEdit(uiInfo_, dataMgr_, parent, controlName, 0);
    case 14: return new CButton(uiInfo_, dataMgr_, parent, controlName, ownerName);
    default: return new CCtrlBase(uiInfo_, dataMgr_, parent, controlName, 0);
    }
}

}  // namespace Qvui
