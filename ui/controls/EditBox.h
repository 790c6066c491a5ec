// The edit box: a text field bound to one free-text feature. Every keystroke reaches the binding, the finished
// text is checked and stored when the focus leaves the field, the field's keys go through the page's hot keys,
// and the check waits while the user holds Cancel or Defaults. The character-set boxes, the numeric and spin
// boxes and the read-only summary boxes derive from it.
#pragma once

#include <memory>
#include <string>

#include "ui/controls/CtrlBase.h"

namespace Qvpf {
class CCheckStringCode;
}

namespace Qvui {

// The units in which lengths are shown ("Units").
enum LengthUnits : int {
    kUnitsMillimeters = 0,
    kUnitsInches = 1,
    kUnitsPoints = 2,
};

class CEditBox : public CCtrlBase {
public:
    CEditBox(CSystemUIInfo* uiInfo, Qvpf::IDataMgr* dataMgr, HWND dialog, const std::string& name);
    // Puts the edit window's own procedure back.
    ~CEditBox() override;

    bool IsSelfValidating() override;
    // Before the page is left, applied or closed: a text within the limits is stored; any other gives way to the
    // last good text, as at the focus loss (this box has no message to show); true.
    bool Validate() override;
    void OnCancel(CMsgInfo& msg) override;
    void InitControl(CMsgInfo& msg) override;
    bool Refresh(CMsgInfo& msg) override;
    LRESULT OnCommand(CMsgInfo& msg) override;
    // The label, the text limit and a new character checker for the bound feature.
    void RefreshValue(int flags, bool loaded) override;
    // The field shows the binding's text.
    void RefreshState() override;

    // Takes the typed text into the binding; nothing is stored yet.
    virtual LRESULT OnTextUpdate(CMsgInfo& msg);
    // Stores a text within the limits; any other text gives way to the last good one.
    virtual LRESULT OnKillFocus(CMsgInfo& msg);
    // Within the binding's length limits and the character ranges.
    virtual bool IsLengthValid(const std::u16string& text);
    virtual bool IsCharsetValid(const std::u16string& text);
    virtual int GetUnits();
    // The field's whole text.
    virtual std::u16string ReadText();
    // Sets the text with the caret after its end.
    virtual void WriteText(const std::u16string& text);
    // True when the text must be refused; may rewrite it.
    virtual bool FilterInput(std::u16string* text);
    virtual void ShowInputError();
    // Whether a refused text is checked at this focus loss: not while an error is shown, after a cancel, while
    // Cancel or Defaults is held, nor when the focus went to the related control ("*RelatedCtrlID:").
    virtual bool ShouldValidate(CMsgInfo* msg);
    // The edit window's messages: keys through the page's hot keys; a keystroke, paste, cut or undo that changes
    // the text sends the page WM_APP_FIELD_EDITED.
    virtual LRESULT EditWindowProc(CMsgInfo& msg);
    // Takes the edit window's messages (once).
    virtual void Subclass();
    // Whether the focus went to a button whose press defers the check.
    virtual bool IsCancelPending();
    bool IsRelatedCtrlFocused(CMsgInfo* msg);

protected:
    bool IsValidating() const { return validating_; }
    void SetValidating(bool validating) { validating_ = validating; }
    void SetCancelled(bool cancelled) { cancelled_ = cancelled; }
    Qvpf::CCheckStringCode* GetChecker() { return checker_.get(); }
    // The focus loss and the check of the character-set boxes, which keep the last accepted text.
    void LoadAcceptedText(std::u16string* accepted);
    void CheckOnKillFocus(CMsgInfo& msg, std::u16string* accepted);
    bool CheckBeforeLeaving(std::u16string* accepted);
    void SetFocusOnEdit();

private:
    static LRESULT CALLBACK SharedEditProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    std::unique_ptr<Qvpf::CCheckStringCode> checker_;
    bool validating_ = false;
    bool cancelled_ = false;
    WNDPROC savedProc_ = nullptr;
    HWND subclassed_ = nullptr;
    // The last text that passed (or was shown from the settings), put back when a typed one is refused: a
    // one-step undo cannot restore a paste followed by typing.
    std::u16string lastGood_;
};

// Every "\n" as "\r\n", for multi-line edit boxes.
std::u16string ToMultilineText(const std::u16string& text);
// True for a text that is not empty and holds nothing but white space.
bool IsAllBlank(std::u16string text);

}  // namespace Qvui
