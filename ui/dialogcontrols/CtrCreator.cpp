#include "ui/dialogcontrols/CtrCreator.h"

#include "ui/specialpages/SpecialPagesControls.h"

namespace Qvui {

// The control classes and their name tables come with the dialog controls; until then only the special-pages
// names make a control, and pages show their other template windows without bound controls.
CCtrlBase* CCtrCreator::CreateDialogControl(const std::string& controlName, HWND parent, const std::string& ownerName,
                                            void* /*createParam*/)
{
    return CreateSpecialPagesControl(controlName, uiInfo_, dataMgr_, parent, ownerName);
}

}  // namespace Qvui
