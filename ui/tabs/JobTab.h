// CJobTab: what the basic and paper/output pages add to a tab of the document sheet. They start the printer's
// status monitor when they are initialised (bidirectional communication on, feature set "WS"), refuse to be left
// or applied while the chosen job type lacks an input (and open the dialog where it is entered), and in a
// protected browser process on the PostScript core keep the applied settings as the built-in favourite
// "Previous", since such a process cannot keep them in the document's own settings.
#pragma once

#include "ui/display/DspBase.h"
#include "ui/display/DspTab.h"

namespace Qvui {

class CJobTab : public CDspTab {
public:
    CJobTab(CSystemUIInfo* uiInfo, Qvpf::IDataMgr* dataMgr, const std::string& name, bool permission);

    // The tab's initialisation, then the status monitor's start when it is wanted; 0 when the tab's failed.
    LRESULT OnInitDialog(CMsgInfo& msg) override;
    // The controls, then the job type's inputs; a refusal of the latter asks for one refresh of the page.
    bool Validate(CMsgInfo& msg) override;
    // "Previous" in a protected process on the PostScript core, then the tab's own apply.
    LRESULT OnApply(CMsgInfo& msg) override;

private:
    CBidiKVRInitializer initializer_;
};

}  // namespace Qvui
