// CButton_PrinterStatus: the printer-status button of the basic, paper/output and tray/output pages. Bound to the
// pseudo-feature "InvokeBidi" it starts the status monitor with its update switch; bound to any other feature it
// opens the printer's own web page at the address the device reports.
#pragma once

#include <string>

#include "ui/controls/Button.h"

namespace Qvui {

class CButton_PrinterStatus : public CButton {
public:
    using CButton::CButton;

    // The program or the web page, the focus back to the button, then the button's own handling.
    LRESULT OnCommand(CMsgInfo& msg) override;
    // One identity query of the device; on success its address opened as "http://address/".
    virtual void OpenDeviceWebPage();
};

// The web address of a device address that the device query gave: "http://" + address + "/", a bare IPv6 address
// in brackets; empty for text that is not a plain device address (IsDeviceAddressText), which opens nothing.
std::u16string DeviceWebAddress(const std::string& address);

}  // namespace Qvui
