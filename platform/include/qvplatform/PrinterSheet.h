// A printer's property sheet as the printer-driver core opens it for an application (printing preferences,
// DOCPROP) or for the printer folder (printer properties, DEVPROP): the user-interface plug-in of the printer's
// driver is loaded through its class factory, given the core's helper and IPrintCoreUI2, asked to hide the
// core's standard pages (HideStandardUI), and its DocumentPropertySheets or DevicePropertySheets runs the sheet
// through CommonPropertySheetUIW (win/compstui.h): INIT, GET_INFO_HEADER, the sheet, SET_RESULT after OK, DESTROY.
// The sheet's caption is the core's, "PRINTER Printing Preferences" or "PRINTER Properties": the plug-in is asked
// for its header, but the core is the sheet's top-level caller and gives the title.
// Differs: the core's own standard pages are not offered; a plug-in that does not hide them gets its sheet without
// them and one debug-log line.
#pragma once

#include <string>
#include <vector>

#include "win/compstui.h"
#include "win/types.h"

namespace qvp {

enum class PrinterSheetKind { Document = OEMCUIP_DOCPROP, Printer = OEMCUIP_PRNPROP };

struct PrinterSheetOutcome {
    // True when the sheet ran (whatever the user chose); false with the reason in error.
    bool ran = false;
    // CPSUI_OK after OK (or a change applied), else CPSUI_CANCEL.
    DWORD result = CPSUI_CANCEL;
    // A document sheet's DEVMODE after OK, with the core's and the plug-in's private parts (the settings the
    // caller passes on); empty after Cancel and for the printer sheet, whose DEVMODE became the printer's
    // default instead.
    std::vector<BYTE> devmode;
    std::string error;
};

// flags are OEMUIPSPARAM's: DM_NOPERMISSION, DM_USER_DEFAULT for a document sheet, DPS_NOPERMISSION for a printer
// sheet. devmode (its dmSize + dmDriverExtra bytes) is the document's; null takes the printer's default. owner is
// the sheet's owner window, or null. The sheet is modal on the calling thread.
QVPLATFORM_API PrinterSheetOutcome OpenPrinterSheet(HANDLE printer, PrinterSheetKind kind, const DEVMODEW* devmode,
                                                    DWORD flags, HWND owner = nullptr);

}  // namespace qvp
