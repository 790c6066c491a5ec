// The texts FormatMessageW gives for the system's error codes (FORMAT_MESSAGE_FROM_SYSTEM): the codes
// this platform itself reports.
#pragma once

#include "win/types.h"

namespace qvp::msgbox {

// Pairs system error codes with their English message texts in a table fixed at compile time. An
// entry is plain data: a number and a pointer to a UTF-16 literal that lives as long as the
// program, so a reader may keep the pointer and must not free it. Nothing here searches the table
// or fills in inserts; that is left to the code that reads it.
struct SystemMessage {
    DWORD code;
    // Ends with a carriage return and line feed in every entry, so a caller that puts the text
    // inside a longer line has to trim them.
    const char16_t* text;
};

// Codes ascend without duplicates but with gaps (3 is followed by 5), so an entry must be found by
// comparing code, not by using the code as an index. Keep the order and uniqueness when adding
// one. The texts for 193 and 317 hold raw %1 and %2 inserts, which stay in the output unless the
// reader replaces them. Code 1438 is ERROR_INVALID_MSGBOX_STYLE, the error Show sets for a style
// without buttons.
inline constexpr SystemMessage kSystemMessages[] = {
    {0, u"The operation completed successfully.\r\n"},
    {1, u"Incorrect function.\r\n"},
    {2, u"The system cannot find the file specified.\r\n"},
    {3, u"The system cannot find the path specified.\r\n"},
    {5, u"Access is denied.\r\n"},
    {6, u"The handle is invalid.\r\n"},
    {8, u"Not enough memory resources are available to process this command.\r\n"},
    {13, u"The data is invalid.\r\n"},
    {14, u"Not enough memory resources are available to complete this operation.\r\n"},
    {29, u"The system cannot write to the specified device.\r\n"},
    {50, u"The request is not supported.\r\n"},
    {63, u"Your file waiting to be printed was deleted.\r\n"},
    {64, u"The specified network name is no longer available.\r\n"},
    {67, u"The network name cannot be found.\r\n"},
    {80, u"The file exists.\r\n"},
    {87, u"The parameter is incorrect.\r\n"},
    {112, u"There is not enough space on the disk.\r\n"},
    {122, u"The data area passed to a system call is too small.\r\n"},
    {123, u"The filename, directory name, or volume label syntax is incorrect.\r\n"},
    {124, u"The system call level is not correct.\r\n"},
    {126, u"The specified module could not be found.\r\n"},
    {127, u"The specified procedure could not be found.\r\n"},
    {183, u"Cannot create a file when that file already exists.\r\n"},
    {193, u"%1 is not a valid application.\r\n"},
    {234, u"More data is available.\r\n"},
    {259, u"No more data is available.\r\n"},
    {317, u"The system cannot find message text for message number 0x%1 in the message file for %2.\r\n"},
    {1168, u"Element not found.\r\n"},
    {1223, u"The operation was canceled by the user.\r\n"},
    {1225, u"The remote computer refused the network connection.\r\n"},
    {1231, u"The network location cannot be reached.\r\n"},
    {1232, u"The remote host cannot be reached.\r\n"},
    {1438, u"Invalid message box style.\r\n"},
    {1460, u"This operation returned because the timeout period expired.\r\n"},
    {1796, u"The specified port is unknown.\r\n"},
    {1797, u"The printer driver is unknown.\r\n"},
    {1800, u"The specified priority is invalid.\r\n"},
    {1801, u"The printer name is invalid.\r\n"},
    {1802, u"The printer already exists.\r\n"},
    {1804, u"The specified datatype is invalid.\r\n"},
    {1812, u"The specified image file did not contain a resource section.\r\n"},
    {1813, u"The specified resource type cannot be found in the image file.\r\n"},
    {1814, u"The specified resource name cannot be found in the image file.\r\n"},
    {1902, u"Invalid form name.\r\n"},
    {1903, u"Invalid form size.\r\n"},
    {1906, u"The state of the printer is invalid.\r\n"},
    {3001, u"The specified printer driver is currently in use.\r\n"},
    {3003, u"A StartDocPrinter call was not issued.\r\n"},
    {3012, u"No printers were found.\r\n"},
};

}  // namespace qvp::msgbox
