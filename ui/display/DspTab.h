// The pages built on CDspBasic: CDspTab, a page of the driver's document or printer sheet, added through the
// core's common property-sheet UI and driven by the property-sheet notifications; and CDspPropPage, a page of a
// modal configuration sheet (CDspPropSheet).
//
// The order of calls for a tab: made by the tab factory, AddPage; on first show WM_INITDIALOG (AttachWindow,
// OnInitDialog: the first page of the sheet initialises, every page creates its controls); PSN_SETACTIVE on
// every activation; on a document sheet once WM_APP_REFRESH_CHILDREN (queued messages shown); each change
// WM_APP_SETTINGS_CHANGED, each typed change of a field WM_APP_FIELD_EDITED; PSN_KILLACTIVE when left; PSN_APPLY
// on every page that was shown; PSN_QUERYCANCEL and PSN_RESET on cancel; WM_DESTROY. The object outlives its
// window and is deleted by the sheet object.
#pragma once

#include "ui/display/DspBasic.h"
#include "win/prsht.h"

namespace Qvui {

class CDspTab : public CDspBasic {
public:
    CDspTab(CSystemUIInfo* uiInfo, Qvpf::IDataMgr* dataMgr, const std::string& name, bool permission);
    // Releases the page's activation context.
    ~CDspTab() override;

    // Adds the page through the context's common property-sheet UI callback, with an activation context of the
    // plug-in's own manifest; the page handle, or 0 (no callback, or no module holds the page's template).
    INT_PTR AddPage() override;
    LRESULT HandleMessage(CMsgInfo& msg) override;
    // Initialises the sheet (once per sheet) and creates the controls; 1.
    LRESULT OnInitDialog(CMsgInfo& msg) override;

    // Marks the sheet changed ("CurrentDisplay" too when this is the current page) and refreshes every control.
    virtual LRESULT OnSettingsChanged(CMsgInfo& msg);
    // A field's text typed but not stored yet: marks the sheet changed (PSM_CHANGED), refreshing nothing; 1.
    virtual LRESULT OnFieldEdited(CMsgInfo& msg);
    virtual LRESULT OnSetActive(CMsgInfo& msg);
    // Non-zero keeps the sheet open on the current page (DWLP_MSGRESULT PSNRET_INVALID_NOCHANGEPAGE) when a
    // control fails validation or the security-marking product vetoes.
    virtual LRESULT OnApply(CMsgInfo& msg);
    // Validates (each field of the page on screen takes its typed text through its own check and keeps it), then
    // restores the default units and cancels the controls; non-zero keeps the page (DWLP_MSGRESULT TRUE).
    virtual LRESULT OnKillActive(CMsgInfo& msg);
    virtual LRESULT OnReset(CMsgInfo& msg);
    virtual LRESULT OnQueryCancel(CMsgInfo& msg);
    // Shows and deletes the queued messages, then checks the job type's inputs; 1.
    virtual LRESULT OnRefreshChildren(CMsgInfo& msg);

    HANDLE GetActivationContext() const { return activationContext_; }

protected:
    // The page record of steps common to a tab and a configuration page; false when no module holds the page's
    // template.
    bool FillPageRecord(PROPSHEETPAGEW* page);

private:
    HANDLE activationContext_;
};

class CDspPropPage : public CDspTab {
public:
    using CDspTab::CDspTab;

    // A plain refresh: a configuration sheet has no Apply button to enable.
    LRESULT OnSettingsChanged(CMsgInfo& msg) override;
    // Nothing: no Apply button to enable; 0.
    LRESULT OnFieldEdited(CMsgInfo& msg) override;
    LRESULT OnApply(CMsgInfo& msg) override;
    // The page's record for PropertySheetW, without an activation context; true.
    virtual bool FillPage(PROPSHEETPAGEW* page);
};

}  // namespace Qvui
