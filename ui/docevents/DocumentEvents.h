// The document events of a print job as the user-interface plug-in hands them on, and the per-user files
// of document settings that the events leave behind. The events' own work is not built yet: until it is,
// every event is answered as one the driver does not handle, and no settings file is written or removed.
#pragma once

#include <string>

#include "win/types.h"

// The int results of a document event (the spooler reads them).
#ifndef DOCUMENTEVENT_SUCCESS
#define DOCUMENTEVENT_SUCCESS 1
#define DOCUMENTEVENT_UNSUPPORTED 0
#define DOCUMENTEVENT_FAILURE (-1)
#endif

namespace Qvui {

// The driver kinds a dispatcher is told: the core that hosts the plug-in.
constexpr int kDriverKindPostScript = 1;
constexpr int kDriverKindUnidrv = 3;

// The result of the document event `escape` for the printer and DC, with the core's helper.
int DocumentEventDispatch(HANDLE printer, HDC dc, INT escape, ULONG inSize, PVOID in, ULONG outSize, PVOID out,
                          IUnknown* coreHelper, int driverKind);

// Temporary files of document settings, recorded under the printer's per-user key "TempFile".
class CDocPropFile {
public:
    explicit CDocPropFile(HANDLE printer) : printer_(printer) {}
    // Writes the document settings to a new temporary file and records it with the owner's top window; false
    // and an empty name when no file was written.
    bool Save(std::u16string* fileName, HWND owner);
    // Deletes the recorded files whose owner window is gone; false when nothing could be cleaned.
    bool CleanUp();
    HANDLE Printer() const { return printer_; }

private:
    HANDLE printer_;
};

}  // namespace Qvui
