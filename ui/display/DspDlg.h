// The modal display objects: CDspDlg, a dialog opened with DialogBoxParamW, and CDspPropSheet, a modal property
// sheet of configuration pages, itself a dialog.
//
// The order of calls for a dialog: made by the dialog factory; SetParentWindow (owner); Open; WM_INITDIALOG
// (AttachWindow, OnInitDialog); messages and refreshes as for tabs; IDOK: OnOK (validate, EndDialog IDOK);
// IDCANCEL: OnCancel (cancel controls, EndDialog IDCANCEL); Open returns; the opener deletes the dialog. A dialog
// runs inside a sheet or command that has loaded the settings and does not initialise them again.
//
// Both are the dialogs that the user-interface commands open (IModalDialog, IModalPropSheet): a command backs
// up the settings, calls Open and restores them when the answer is IDCANCEL.
#pragma once

#include <list>
#include <memory>
#include <vector>

#include "ui/commands/ModalDialog.h"
#include "ui/display/DspBasic.h"
#include "ui/display/DspTab.h"

namespace Qvui {

class CDspDlg : public CDspBasic, public virtual Qvpf::IModalDialog {
public:
    CDspDlg(CSystemUIInfo* uiInfo, Qvpf::IDataMgr* dataMgr, const std::string& name, bool permission);

    // The layout name, for the display framework and the commands alike.
    const std::string& GetName() const override { return CDspBasic::GetName(); }

    // A dialog is never a sheet page: 0.
    INT_PTR AddPage() override { return 0; }
    LRESULT HandleMessage(CMsgInfo& msg) override;
    // "CurrentDisplay", the default units, the title, the controls, the constraint states, then InitControls.
    LRESULT OnInitDialog(CMsgInfo& msg) override;
    // IDOK and IDCANCEL end the dialog through OnOK and OnCancel; other ids go to the controls.
    LRESULT OnCommand(CMsgInfo& msg) override;

    // Runs the dialog modally (with the plug-in's activation context active); IDOK or IDCANCEL, or what
    // DialogBoxParamW answers when the dialog cannot be made.
    INT_PTR Open() override;
    // Ends the dialog with IDOK when every control validates; otherwise it stays open.
    virtual void OnOK(CMsgInfo& msg);
    virtual void OnCancel(CMsgInfo& msg);

protected:
    // The module that holds the template of the layout name's "Resource"; null when none does.
    HMODULE FindTemplateModule();
};

class CDspPropSheet : public CDspDlg, public Qvpf::IModalPropSheet {
public:
    CDspPropSheet(CSystemUIInfo* uiInfo, Qvpf::IDataMgr* dataMgr, const std::string& name, bool permission);
    ~CDspPropSheet() override;

    // PropertySheetW over the pages; IDCANCEL when it answers 0, IDOK for anything else.
    INT_PTR Open() override;
    // The start page: the name's position among the sheet's layout children; a name that is not a child gives
    // the number of children.
    void SetStartPage(const std::string& pageName) override;
    // A configuration page for each layout child that the factory makes one of.
    virtual void CreatePages();

    const std::vector<std::unique_ptr<CDspPropPage>>& Pages() const { return pages_; }
    UINT GetStartPage() const { return startPage_; }

private:
    bool EnumChildren(std::list<std::string>* children);

    std::vector<std::unique_ptr<CDspPropPage>> pages_;
    UINT startPage_ = 0;
};

}  // namespace Qvui
