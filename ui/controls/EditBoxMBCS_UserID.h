// The user id boxes (secure print, billing): as the multibyte box, with the message that names the field's
// limits on printers that are not multifunction devices.
#pragma once

#include "ui/controls/EditBoxMBCS.h"

namespace Qvui {

class CEditBoxMBCS_UserID : public CEditBoxMBCS {
public:
    using CEditBoxMBCS::CEditBoxMBCS;
    ~CEditBoxMBCS_UserID() override;

    void ShowInputError() override;
};

}  // namespace Qvui
