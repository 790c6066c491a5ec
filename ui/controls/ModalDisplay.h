// A dialog or configuration sheet of the display framework as the dialog commands run it: the commands see
// IModalDialog (and IModalPropSheet for a sheet's start page) and nothing of the display objects. It owns the
// display object, so that the object is deleted with it on every path.
#pragma once

#include <memory>
#include <string>

#include "ui/commands/ModalDialog.h"

namespace Qvui {

class CDspDlg;
class CDspPropSheet;

class CModalDisplay : public Qvpf::IModalPropSheet {
public:
    explicit CModalDisplay(std::unique_ptr<CDspDlg> dialog);
    ~CModalDisplay() override;

    const std::string& GetName() const override;
    INT_PTR Open() override;
    // Only a configuration sheet has pages to start at; for a dialog nothing happens.
    void SetStartPage(const std::string& page) override;

    // The sheet, or null when the display object is a plain dialog.
    CDspPropSheet* AsPropSheet() const { return sheet_; }

private:
    std::unique_ptr<CDspDlg> dialog_;
    CDspPropSheet* sheet_;
};

}  // namespace Qvui
