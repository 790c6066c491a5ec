// IModalDialog and IDialogCreator: what the user-interface commands need of the dialogs they open. The
// display framework's modal dialogs (CDspDlg) and configuration sheets (CDspPropSheet) implement these calls, and
// its factory (CDspCreator) makes them by layout name; the commands and the controls that build them see nothing
// else of either, so a command runs the same over a real dialog and over a test's stand-in.
#pragma once

#include <memory>
#include <string>

#include "win/types.h"

namespace Qvpf {

// A modal dialog as an opener runs it: created, opened once, then deleted by the opener.
class IModalDialog {
public:
    virtual ~IModalDialog() = default;
    // The dialog's layout name ("DLG_D002_SecurePrint" ...).
    virtual const std::string& GetName() const = 0;
    // Runs the dialog modally and answers IDOK (1) or IDCANCEL (2), or what the dialog box function answers
    // when the dialog cannot be created. Blocks until the dialog is closed.
    virtual INT_PTR Open() = 0;
};

// A modal property sheet of configuration pages, which can open at any of its pages. The dialog is a virtual
// base: a configuration sheet is also one of the framework's dialogs, which implement IModalDialog themselves.
class IModalPropSheet : public virtual IModalDialog {
public:
    // The page that opens first, by its layout name; called before Open. A name that is none of the sheet's
    // pages opens no particular page.
    virtual void SetStartPage(const std::string& page) = 0;
};

// Makes the dialogs of one sheet by layout name; the sheet's UI context, data manager and permission are the
// creator's own.
class IDialogCreator {
public:
    virtual ~IDialogCreator() = default;
    // A new dialog owned by the caller, with the owner window as its parent; null when the name has no dialog.
    virtual std::unique_ptr<IModalDialog> CreateDialog(const std::string& layoutName, HWND owner) = 0;
};

}  // namespace Qvpf
