// The commands that open dialogs: CUICmd_SettingsBackup keeps every setting while a dialog is open so that
// Cancel can put them back; CUICmd_OpenDlg opens a dialog and undoes its changes when it is cancelled, with
// subclasses that also repair what the restored settings may leave incomplete (a job type without its user id,
// a custom paper size that was never confirmed, a mail notification without an address); CUICmd_OpenPropSheet
// opens a configuration sheet at a given page. Each command is built on the stack by the control that handles
// the click, executed once and destroyed.
#pragma once

#include <memory>
#include <string>

#include "framework/jcl/UICommand.h"
#include "framework/model/IDeviceModelMgr.h"
#include "ui/commands/ModalDialog.h"
#include "win/types.h"

namespace Qvpf {

class IDataMgr;

class CUICmd_SettingsBackup : public CUICommand {
public:
    // The data manager is not owned and must outlive the command.
    explicit CUICmd_SettingsBackup(IDataMgr* data);
    ~CUICmd_SettingsBackup() override;

    // Takes a snapshot of every setting (replacing one taken before); 1.
    INT64 Execute() override;
    // Puts the snapshot's settings back; 1, also when no snapshot was taken (nothing changes then).
    virtual INT64 Restore();
    // Drops the snapshot.
    void Free();

private:
    IDataMgr* data_;
    std::unique_ptr<SettingsSnapshot> snapshot_;
};

class CUICmd_OpenDlg : public CUICommand {
public:
    // Neither the dialog (may be null) nor the data manager is owned.
    CUICmd_OpenDlg(IModalDialog* dialog, IDataMgr* data);

    // 0 without a dialog (nothing happens); else the dialog's answer, after the settings were restored and
    // the subclass's repair made when it was IDCANCEL.
    INT64 Execute() override;

protected:
    // What a subclass repairs after a cancelled dialog's settings were restored.
    virtual void OnCancelled() {}

    IModalDialog* dialog_;
    CUICmd_SettingsBackup backup_;
    IDataMgr* data_;
};

// The dialogs of a job type that needs an input (secure print, sample print, a background form): a cancelled
// dialog whose input is empty falls back to normal printing, as the job could not be sent without it.
class CUICmd_OpenDlg_JobType : public CUICmd_OpenDlg {
public:
    CUICmd_OpenDlg_JobType(IModalDialog* dialog, IDataMgr* data);

protected:
    void OnCancelled() override;

private:
    std::string name_;
};

// The custom paper size and advanced paper selection dialogs: a cancelled dialog leaves a paper size that the
// constraints were never asked about, so they are asked again, with messages owned by the given window.
class CUICmd_OpenDlg_CustomPaperSize : public CUICmd_OpenDlg {
public:
    CUICmd_OpenDlg_CustomPaperSize(IModalDialog* dialog, IDataMgr* data, HWND owner);

protected:
    void OnCancelled() override;

private:
    // The change with its constraint action (messages included); when the action refuses it, the option is
    // set directly, as the dialog's restored value must stand.
    void Recheck(const std::string& feature, const std::string& option);

    HWND owner_;
};

// The e-mail job confirmation dialog: without an address the notification is turned off, with what that
// change brings.
class CUICmd_OpenDlg_EmailJobConfirmation : public CUICmd_OpenDlg {
public:
    CUICmd_OpenDlg_EmailJobConfirmation(IModalDialog* dialog, IDataMgr* data);

protected:
    void OnCancelled() override;
};

// Opens a configuration sheet as CUICmd_OpenDlg opens a dialog; the feature's "*Action:" attribute may name
// the page that opens first as its third value.
class CUICmd_OpenPropSheet : public CUICommand {
public:
    // Neither the sheet (may be null) nor the data manager is owned.
    CUICmd_OpenPropSheet(IModalPropSheet* sheet, IDataMgr* data, std::string actionFeature);

    // 0 without a sheet; else the sheet's answer, after the settings were restored when it was IDCANCEL.
    INT64 Execute() override;

private:
    IModalPropSheet* sheet_;
    CUICmd_SettingsBackup backup_;
    IDataMgr* data_;
    std::string feature_;
};

// Opens the named dialog of the creator as a control's button does, through the command its name calls for
// (the job-type, custom-paper-size or plain command), owned by the given window. 0 when the creator has no
// dialog of that name; else the dialog's answer.
INT64 OpenDialogByName(IDialogCreator* creator, IDataMgr* data, const std::string& name, HWND owner);

}  // namespace Qvpf
