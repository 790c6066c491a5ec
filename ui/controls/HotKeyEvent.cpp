/*
 * Handles one key message for an edit field, choosing by message and key whether to check the
 * field again, ask for help or record a key state as a "True" or "False" option in the data
 * manager. Other Alt mnemonics are looked up in a table that the dialog fills on request. The
 * derived handler steps in only for Alt+D on an invalid field and leaves the rest to the base.
 */
#include "ui/controls/HotKeyEvent.h"

#include <string>

#include "framework/model/IDataMgr.h"
#include "ui/controls/CtrlBase.h"
#include "win/message.h"

namespace Qvui {

WORD MnemonicKey(char16_t c)
{
    if (c >= u'0' && c <= u'9') return static_cast<WORD>(c);
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    if (c >= u'A' && c <= u'Z' && c != u'D' && c != u'H') return static_cast<WORD>(c);
    return 0;
}

LRESULT CHotKeyEvent::HandleKey()
{
    const auto key = static_cast<WORD>(msg_.wParam);
    switch (msg_.message) {
    case WM_KEYDOWN:
        if (key != VK_F1) return 0;
        // Set before the check, so that code run by Revalidate can already read it.
        dataMgr_->SetOption("IsHelpHotKeyDown", std::string("True"));
        if (control_->Revalidate()) control_->OnHelp(msg_);
        return 1;
    case WM_SYSKEYDOWN: {
        const bool digit = key >= '0' && key <= '9';
        const bool letter = key >= 'A' && key <= 'Z';
        if (!digit && !letter) return 0;
        if (key == 'D') {
            dataMgr_->SetOption("IsDefultCancelBtnDown", std::string("True"));
            return 1;
        }
        if (key == 'H') {
            if (!control_->Revalidate()) dataMgr_->SetOption("IsHelpHotKeyDown", std::string("True"));
            return 1;
        }
        // The page publishes its controls' mnemonics first.
        SendMessageW(dialog_, WM_APP_PUBLISH_HOTKEYS, 0, 0);
        // SendMessageW returns only after the dialog has handled the request, so the table is read
        // after publishing.
        std::u16string table;
        if (FAILED(dataMgr_->GetOption("HotKeyTable", &table))) table.clear();
        for (char16_t c : table) {
            // For Alt+P, an entry 'p' becomes 'P' and matches. Characters without a key give 0,
            // which cannot equal the digit or letter held in key.
            if (MnemonicKey(c) != key) continue;
            if (!control_->Revalidate()) SetFocus(edit_);
            // One match is enough: a repeated mnemonic must not check the field twice.
            break;
        }
        return 1;
    }
    case WM_SYSKEYUP:
        if (key != 'D') return 0;
        dataMgr_->SetOption("IsDefultCancelBtnDown", std::string("False"));
        return 1;
    default: return 0;
    }
}

LRESULT CHotKeyEvent_DeleteAction::HandleKey()
{
    // Returning here skips the base, so the option for Alt+D is not set to "True" while the entry
    // is invalid.
    if (Msg().message == WM_SYSKEYDOWN && static_cast<WORD>(Msg().wParam) == 'D' && !Control()->Revalidate()) {
        SetFocus(EditWindow());
        return 1;
    }
    return CHotKeyEvent::HandleKey();
}

}  // namespace Qvui
