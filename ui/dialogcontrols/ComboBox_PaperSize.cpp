/*
 * Init installs the list's own binding before it checks the feature; once a binding exists, a
 * further call returns true and changes nothing.
 */
#include "ui/dialogcontrols/ComboBox_PaperSize.h"

#include <new>

#include "ui/dialogcontrols/DspInfo_PaperSize.h"

namespace Qvui {

CComboBox_PaperSize::~CComboBox_PaperSize() = default;

bool CComboBox_PaperSize::Init(CToolTip* toolTip)
{
    if (HasDspInfo()) return true;
    SetDspInfo(new (std::nothrow) CDspInfo_PaperSize(GetDataMgr(), nullptr));
    SetToolTip(toolTip);
    if (!IsFeatureInModel()) {
        UpdateDisplayState();
        return false;
    }
    return true;
}

}  // namespace Qvui
