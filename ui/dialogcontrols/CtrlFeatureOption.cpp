/*
 * Compares a feature's current option, read through the control's own data manager, with a given
 * name; a null control or manager gives false.
 */
#include "ui/dialogcontrols/CtrlFeatureOption.h"

#include "framework/model/IDataMgr.h"
#include "ui/controls/CtrlBase.h"

namespace Qvui {

bool IsCtrlFeatureOption(CCtrlBase* control, const std::string& feature, const std::string& option)
{
    Qvpf::IDataMgr* dataMgr = control ? control->GetDataMgr() : nullptr;
    std::string current;
    return dataMgr && SUCCEEDED(dataMgr->GetOption(feature, &current)) && current == option;
}

}  // namespace Qvui
