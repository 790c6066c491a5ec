// The hand-over to the printer's status-monitor program, a program outside this system that the model
// description names ("*BidiEXE:"). The plug-in gives it its parameters through one per-user key of the printer,
// "Printer Bidi", which also counts the printing-preferences sheets open for the printer.
#pragma once

#include <string>

#include "framework/model/IDataMgr.h"
#include "win/types.h"

namespace Qvui {

// The hand-over key's name below the printer's per-user key.
inline constexpr char16_t kPrinterBidiKey[] = u"Printer Bidi";
// The help context the status monitor opens in the driver's help file.
inline constexpr DWORD kBidiHelpContext = 11250;

// The count of open document sheets of one printer, "ReferenceCounter" in the hand-over key. Another process may
// count at the same time: each change reads and writes the count under the printer's lock between processes (the
// one its settings saves take), waiting for it a bounded time.
class CPrinterBidi {
public:
    explicit CPrinterBidi(HANDLE printer) : printer_(printer), subKey_(kPrinterBidiKey) {}

    // Counts one more sheet (from 0 when there is no count yet); true when the count was written.
    bool Acquire();
    // Counts one sheet less; false, and nothing written, when there is no count or it is 0.
    bool Release();

private:
    HANDLE printer_;
    std::u16string subKey_;
};

// Starts the status monitor for a printer after writing what it reads.
class CBidiExe {
public:
    explicit CBidiExe(HANDLE printer) : printer_(printer) {}
    virtual ~CBidiExe() = default;

    // Writes the hand-over values under subKey of the printer's per-user key, in this order, and ends with false
    // at the first read or write that fails: "DeviceAddress" (the setting "NetworkAddress"), "SNMPCNString" (the
    // setting "CommunityName"), "DataFileName" ("*BidiDAT:"), "BrevantFileName" ("*DeviceDLL:"), "HelpFileID"
    // (the driver's ".chm" file name, "," and the help context; false without one) and "PollingInterval".
    bool WriteDeviceKeys(const std::u16string& subKey, Qvpf::IDataMgr* dataMgr, DWORD pollingInterval);
    // The program the description names: its "*BidiEXE:" in the description's own folder, and the printer's
    // name. False without a printer, a name, or the attribute, and for an attribute that names anything but a
    // file of that folder (a path, a drive, "..", or a name no file has there).
    bool GetProgramPath(Qvpf::IDataMgr* dataMgr);
    // Starts the program with the printer's name in double quotes, and " -u" with update; true when it started.
    // A name that holds a double quote is refused: it would end the quoted parameter and add others.
    virtual bool Launch(bool update);

    const std::u16string& PrinterName() const { return printerName_; }
    const std::u16string& ProgramPath() const { return programPath_; }

private:
    HANDLE printer_;
    std::u16string printerName_;
    std::u16string programPath_;
};

}  // namespace Qvui
