// The drop-down list of a feature's options, drawn by the control (fixed-height owner drawing): one row per
// option the engine does not hide, with a small icon of what choosing it would do, dimmed options in grey.
// Choosing a row sets the option through the binding and the engine, then the page refreshes; a refused or
// ignored choice snaps back on that refresh. With "pfsst_UseComboBoxExtension" "On" the list drops as wide as
// its widest text and a tooltip shows a current text that does not fit.
#pragma once

#include <string>
#include <unordered_map>

#include "ui/controls/CtrlBase.h"
#include "win/fonts.h"

namespace Qvui {

class CComboBox : public CCtrlBase {
public:
    CComboBox(CSystemUIInfo* uiInfo, Qvpf::IDataMgr* dataMgr, HWND dialog, const std::string& name);
    // Destroys the icons it loaded itself; shared icons belong to the system.
    ~CComboBox() override;

    bool Init(CToolTip* toolTip) override;
    bool IsCtrlWindow(HWND window) override;
    void InitControl(CMsgInfo& msg) override;
    LRESULT OnCommand(CMsgInfo& msg) override;
    LRESULT OnDrawItem(DRAWITEMSTRUCT* item) override;
    bool WantsToolTip() override;
    void RefreshWith(int flags, bool loaded) override;

    virtual LRESULT OnSelect(CMsgInfo& msg);
    virtual COLORREF SetItemTextColor(DRAWITEMSTRUCT* item);
    virtual COLORREF FillItemBackground(DRAWITEMSTRUCT* item);
    virtual void DrawItemImage(DRAWITEMSTRUCT* item);
    virtual void DrawStateIcon(DRAWITEMSTRUCT* item);
    virtual void DrawIcon(DRAWITEMSTRUCT* item);
    virtual void DrawItemText(DRAWITEMSTRUCT* item);
    virtual void SetItemHeights();
    virtual void AdjustStateIconRect(DRAWITEMSTRUCT* item);
    virtual void IndentForIcon(DRAWITEMSTRUCT* item);
    virtual int SetTextIndent(DRAWITEMSTRUCT* item);
    virtual int GetItemHeight(HDC dc);
    virtual int GetIconIndent();
    virtual int GetFontHeight(HDC dc);
    virtual void SetToolTip(CToolTip* toolTip);
    virtual CToolTip* GetToolTip();
    virtual void UpdateToolTipText();
    virtual bool GetCurrentText(std::u16string* text);
    virtual HICON LoadSystemIcon(int id, int width, int height);
    virtual void FitIconSize(int* width, int* height);
    virtual LRESULT SetDroppedWidth();
    virtual void MeasureDroppedWidth(int widest);
    virtual int MeasureTextWidth(const std::u16string& text);

    int GetDroppedWidth() const { return droppedWidth_; }
    bool IsTextTruncated() const { return textTruncated_; }

protected:
    // While it lives, a run of `MeasureTextWidth` calls (a refill's rows) shares one device context of the
    // control with the dialog's font selected, opened at the first text not measured before, and the control's
    // widths of texts already measured in the same font (the font's LOGFONTW, never its handle). The widths are
    // those a single measurement gives.
    class CMeasureScope {
    public:
        explicit CMeasureScope(CComboBox* owner);
        ~CMeasureScope();
        CMeasureScope(const CMeasureScope&) = delete;
        CMeasureScope& operator=(const CMeasureScope&) = delete;

        int Width(const std::u16string& text);

    private:
        CComboBox* owner_;
        HWND window_;
        HFONT font_ = nullptr;
        bool keep_ = false;
        HDC dc_ = nullptr;
        bool opened_ = false;
        HGDIOBJ previous_ = nullptr;
        CMeasureScope* outer_;
    };

    // For a combo box that measures its rows itself: the dropped list's width and whether the field cuts its text.
    void SetDroppedLayout(int droppedWidth, bool truncated)
    {
        droppedWidth_ = droppedWidth;
        textTruncated_ = truncated;
    }

private:
    // The option a row of the list stands for; the option count when the row names none.
    uint32_t RowToOption(int row);

    // The open measuring scope; null outside one.
    CMeasureScope* measuring_ = nullptr;
    // Widths of texts measured in a scope, in the font of `widthFont_` (none: the context's own font).
    std::unordered_map<std::u16string, int> widths_;
    LOGFONTW widthFont_{};
    bool widthFontSet_ = false;
    int droppedWidth_ = 0;
    bool textTruncated_ = false;
    HICON warningIcon_ = nullptr;
    HICON informationIcon_ = nullptr;
    HICON markedIcon_ = nullptr;
    CToolTip* toolTip_ = nullptr;
    bool sharedSystemIcons_ = false;
};

}  // namespace Qvui
