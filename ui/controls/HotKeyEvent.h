// The keys of an edit field that mean something to the whole page, handled for one key message: F1 and Alt+H
// (help, which must not interrupt an invalid entry), Alt+D (the Defaults button being pressed), and the other
// Alt mnemonics, before which the field is checked again so that the dialog does not leave an invalid entry.
#pragma once

#include "ui/display/MsgInfo.h"
#include "win/types.h"

namespace Qvpf {
class IDataMgr;
}

namespace Qvui {

class CCtrlBase;

// The key of a mnemonic character: the digits and the letters (as upper case) but d, D, h and H, which Alt+D
// and Alt+H take; 0 for any other character.
WORD MnemonicKey(char16_t character);

class CHotKeyEvent {
public:
    // None is owned; the object lives for one key message.
    CHotKeyEvent(CMsgInfo& msg, Qvpf::IDataMgr* dataMgr, CCtrlBase* control, HWND edit, HWND dialog)
        : msg_(msg), dataMgr_(dataMgr), control_(control), edit_(edit), dialog_(dialog)
    {
    }
    virtual ~CHotKeyEvent() = default;

    // 1 when the key was handled here (the edit field does not see it), 0 when not.
    virtual LRESULT HandleKey();

protected:
    CMsgInfo& Msg() { return msg_; }
    CCtrlBase* Control() { return control_; }
    HWND EditWindow() { return edit_; }

private:
    CMsgInfo& msg_;
    Qvpf::IDataMgr* dataMgr_;
    CCtrlBase* control_;
    HWND edit_;
    HWND dialog_;
};

// For fields whose Alt+D must not leave an invalid entry: an invalid field keeps the focus instead.
class CHotKeyEvent_DeleteAction : public CHotKeyEvent {
public:
    using CHotKeyEvent::CHotKeyEvent;

    LRESULT HandleKey() override;
};

}  // namespace Qvui
