// The label of the tray and output tab that shows the description of the current output bin and keeps the bin in
// step with the finisher and output settings: at every refresh the output-bin handler says which bin they call
// for, and when it proposes exactly one change the label sets it before showing the text.
#pragma once

#include <memory>
#include <string>

#include "framework/constraints/CstHandler_OutputBin.h"
#include "ui/controls/StaticTextDescription.h"

namespace Qvui {

class CStaticText_OutputBin : public CStaticTextDescription {
public:
    CStaticText_OutputBin(CSystemUIInfo* uiInfo, Qvpf::IDataMgr* dataMgr, HWND dialog, const std::string& name,
                          std::string ownerName)
        : CStaticTextDescription(uiInfo, dataMgr, dialog, name, std::move(ownerName))
    {
    }

    // Makes the output-bin handler over the page's constraint handler and device-model manager (once), then
    // binds as every control does.
    bool Init(CToolTip* toolTip) override;
    // Sets the bin the handler proposes (when it proposes exactly one change), then shows the text.
    bool Refresh(CMsgInfo& msg) override;

private:
    std::unique_ptr<Qvpf::CCstHandler_OutputBin> handler_;
};

}  // namespace Qvui
