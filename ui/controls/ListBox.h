// The list box of a feature's options: one row per option the engine does not hide, optionally owner-drawn with a
// small picture of the option's state (not allowed, marked). Selecting a row selects its option through the
// constraint engine and refreshes the page. Unlike the combo box a dimmed option is drawn like any other row.
#pragma once

#include <string>

#include "ui/controls/CtrlBase.h"

namespace Qvui {

class CListBox : public CCtrlBase {
public:
    CListBox(CSystemUIInfo* uiInfo, Qvpf::IDataMgr* dataMgr, HWND dialog, const std::string& name);
    // The state pictures are the system's and the model's shared icons: nothing of them is destroyed here.
    ~CListBox() override;

    void InitControl(CMsgInfo& msg) override;
    LRESULT OnCommand(CMsgInfo& msg) override;
    LRESULT OnDrawItem(DRAWITEMSTRUCT* item) override;
    void RefreshState() override;
    void RefreshWith(int flags, bool loaded) override;

    virtual LRESULT OnSelect(CMsgInfo& msg);
    virtual COLORREF SetItemTextColor(DRAWITEMSTRUCT* item);
    virtual COLORREF FillItemBackground(DRAWITEMSTRUCT* item);
    virtual void DrawItemImage(DRAWITEMSTRUCT* item);
    virtual void DrawItemText(DRAWITEMSTRUCT* item);
    virtual void SetItemHeights(HDC dc);

private:
    // The option a row stands for.
    uint32_t RowToOption(const DRAWITEMSTRUCT* item);

    HICON warningIcon_ = nullptr;
    HICON markedIcon_ = nullptr;
};

}  // namespace Qvui
