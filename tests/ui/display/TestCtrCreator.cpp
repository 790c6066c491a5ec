// The control creator of the display tests: test controls by layout name, in place of the control library's.
#include "support/DisplayFixture.h"
#include "ui/dialogcontrols/CtrCreator.h"

namespace qvtest {

std::vector<std::string>& DisplayEvents()
{
    static std::vector<std::string> events;
    return events;
}

std::map<std::string, TestControl::Behaviour>& TestControlBehaviours()
{
    static std::map<std::string, TestControl::Behaviour> behaviours;
    return behaviours;
}

}  // namespace qvtest

namespace Qvui {

CCtrlBase* CCtrCreator::CreateDialogControl(const std::string& controlName, HWND parent,
                                            const std::string& /*ownerName*/, void* /*createParam*/)
{
    auto& behaviours = qvtest::TestControlBehaviours();
    auto found = behaviours.find(controlName);
    if (found == behaviours.end()) return nullptr;
    return new qvtest::TestControl(controlName, found->second, dataMgr_, parent);
}

}  // namespace Qvui
