/*
 * Forwards the modal dialog calls to the display object it owns.
 */
#include "ui/controls/ModalDisplay.h"

#include "ui/display/DspDlg.h"

namespace Qvui {

// The sheet pointer is a second, non-owning view of the dialog; dialog_ must stay declared before
// it, because the cast reads that member.
CModalDisplay::CModalDisplay(std::unique_ptr<CDspDlg> dialog)
    : dialog_(std::move(dialog)), sheet_(dynamic_cast<CDspPropSheet*>(dialog_.get()))
{
}

CModalDisplay::~CModalDisplay() = default;

const std::string& CModalDisplay::GetName() const { return dialog_->GetName(); }

INT_PTR CModalDisplay::Open() { return dialog_->Open(); }

void CModalDisplay::SetStartPage(const std::string& page)
{
    if (sheet_) sheet_->SetStartPage(page);
}

}  // namespace Qvui
