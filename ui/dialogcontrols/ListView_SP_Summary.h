// The special-pages summary list: one report row per cover, insert and exception of the process-wide
// special-pages list (record 0), with the page, type and paper texts. The list holds no element data of its own:
// every refresh asks the record, rebuilding the rows when it changed (or rewriting them in place after a move),
// and otherwise passes the selection between rows and elements. The rows have their own tooltip.
#pragma once

#include <string>

#include "ui/controls/ListView.h"

namespace Qvui {

class CSP_ListViewDisplayInfo;

class CListView_SP_Summary : public CListView {
public:
    // Makes the window a report list with grid lines and full-row selection, with its three columns.
    CListView_SP_Summary(CSystemUIInfo* uiInfo, Qvpf::IDataMgr* dataMgr, HWND dialog, const std::string& name);
    // Puts the window's own procedure back and resets record 0: the page that showed it is gone.
    ~CListView_SP_Summary() override;
    bool Refresh(CMsgInfo& msg) override;
    // The rows answer for themselves (HandleMessage); 1.
    LRESULT OnToolTipText(CMsgInfo& msg) override;
    LRESULT OnClick(CMsgInfo& msg) override;
    LRESULT OnDblClick(CMsgInfo& msg) override;
    LRESULT OnKeyDown(CMsgInfo& msg) override;
    virtual LRESULT HandleMessage(CMsgInfo& msg);
    virtual void Subclass();
    virtual LRESULT CallSavedProc(CMsgInfo& msg);

    // The tooltip of a row: header 54432, the page text, the type text and the paper text; empty past the last.
    std::u16string GetRowToolTipText(int row);

private:
    static LRESULT CALLBACK ListWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void AddColumns();
    void RebuildRows(CSP_ListViewDisplayInfo* record);
    void UpdateRowsInPlace(CSP_ListViewDisplayInfo* record);
    void UpdateTabRows(CSP_ListViewDisplayInfo* record);
    void ReadRowSelection(CSP_ListViewDisplayInfo* record);
    void WriteRowSelection(CSP_ListViewDisplayInfo* record);
    LRESULT ShowRowToolTip(CMsgInfo& msg);

    WNDPROC savedProc_ = nullptr;
    std::u16string toolTipText_;
    bool readSelection_ = false;
    // The feature state of the last refresh. Dimmed at first, so the first refresh shows a record that was loaded
    // before the list existed.
    int previousState_ = kStateDimmed;
};

}  // namespace Qvui
