// COpenFlagDialog: a modal dialog that keeps a working setting "True" while it is open, so that constraint rules
// of the model and anything else that consults settings by name can tell the dialog is on screen. The flag turns
// "True" before the dialog's own initialisation (its controls see it) and "False" when the object is deleted,
// which is after the opening command restored its snapshot on Cancel, so the snapshot cannot bring "True" back.
#pragma once

#include <string>

#include "ui/display/DspDlg.h"

namespace Qvui {

class COpenFlagDialog : public CDspDlg {
public:
    // The flag is the name of a text setting of the model; none is written before OnInitDialog.
    COpenFlagDialog(CSystemUIInfo* uiInfo, Qvpf::IDataMgr* dataMgr, const std::string& name, bool permission,
                    const char* openFlag);
    // Writes "False" whether or not the dialog was ever opened; the result is not used.
    ~COpenFlagDialog() override;

    // "True", then the dialog's initialisation.
    LRESULT OnInitDialog(CMsgInfo& msg) override;

    const char* GetOpenFlag() const { return openFlag_; }

private:
    const char* openFlag_;
};

}  // namespace Qvui
