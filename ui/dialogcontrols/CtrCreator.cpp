#include "ui/dialogcontrols/CtrCreator.h"

namespace Qvui {

// The control classes and their name tables come with the dialog controls; until then no layout name makes a
// control, and pages show their template windows without bound controls.
CCtrlBase* CCtrCreator::CreateDialogControl(const std::string& /*controlName*/, HWND /*parent*/,
                                            const std::string& /*ownerName*/, void* /*createParam*/)
{
    return nullptr;
}

}  // namespace Qvui
