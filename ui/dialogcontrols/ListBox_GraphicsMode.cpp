/*
 * On the first Init, creates the handler and then the binding that receives its raw pointer, so
 * the handler must outlive the binding.
 */
#include "ui/dialogcontrols/ListBox_GraphicsMode.h"

#include <new>

#include "framework/model/IDataMgr.h"
#include "ui/controls/ToolTip.h"

namespace Qvui {

CListBox_GraphicsMode::~CListBox_GraphicsMode() { SetDspInfo(nullptr); }

bool CListBox_GraphicsMode::Init(CToolTip* toolTip)
{
    // Returning here keeps handler_ from being replaced while the existing binding still points at
    // it.
    if (HasDspInfo()) return true;
    Qvpf::IDataMgr* dataMgr = GetDataMgr();
    handler_.reset(new (std::nothrow)
                       CCstHandler_GraphicsMode(dataMgr ? dataMgr->GetCstHandler() : nullptr, dataMgr));
    SetDspInfo(CreateDspInfo(dataMgr, LayoutFeature(), handler_.get()));
    if (toolTip && GetWindow()) toolTip->AddToolForWindow(GetWindow());
    if (!IsFeatureInModel()) {
        SetDisplayState(kStateHidden, nullptr);
        return false;
    }
    return true;
}

}  // namespace Qvui
