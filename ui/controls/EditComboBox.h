// A combo box whose selection field is an edit field: the user picks an option or types a text. It keeps the
// options and drawing of the combo box, shows the binding's text in the field, and takes every key of its edit
// child (the page's hot keys). What a typed text means is its subclasses' business.
#pragma once

#include <cstdint>

#include "ui/controls/ComboBox.h"

namespace Qvui {

class CEditComboBox : public CComboBox {
public:
    // Bits of the flags.
    enum : uint8_t {
        kReportingError = 1,  // a subclass is showing an input error
        kCancelPending = 2,   // the page is being cancelled
    };

    using CComboBox::CComboBox;
    // Puts the edit child's own procedure back.
    ~CEditComboBox() override;

    // The combo box, its list and its edit child: help, tooltips and messages about the field the user types
    // in belong to this control.
    bool IsCtrlWindow(HWND window) override;
    void OnCancel(CMsgInfo& msg) override;
    void InitControl(CMsgInfo& msg) override;
    bool Refresh(CMsgInfo& msg) override;
    LRESULT OnCommand(CMsgInfo& msg) override;
    // The field always shows the binding's text.
    void RefreshState() override;
    void RefreshWith(int flags, bool loaded) override;

    virtual void ReadEditText(std::u16string* text);
    virtual LRESULT OnEditUpdate(CMsgInfo& msg);
    virtual LRESULT OnEditKillFocus(CMsgInfo& msg);
    // Whether an input error may be reported now: not when the focus went to Cancel (or items 3110, 3033),
    // nor while an error is reported or the page is cancelled.
    virtual bool ShouldShowError(CMsgInfo* msg);
    virtual void Subclass();
    virtual LRESULT EditWindowProc(CMsgInfo& msg);

    void SetEditText(const std::u16string& text);
    HWND GetEditWindow() const { return edit_; }

protected:
    uint8_t& Flags() { return flags_; }

private:
    static LRESULT CALLBACK SharedEditProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    uint8_t flags_ = 0;
    WNDPROC savedProc_ = nullptr;
    HWND edit_ = nullptr;
};

}  // namespace Qvui
