// The job-owner helper library of the driver family: it turns the job owner and the host address into the
// printer's job-control string forms. The model description names it ("*DHDLL:"); it lies in the driver's
// folder and is loaded only while a job's helper strings are made.
#pragma once

#include <string>

#include "qvplatform/Scoped.h"
#include "win/types.h"

namespace Qvpf {

class IDeviceModelMgr;

// What the library exports. The output buffers are narrow texts of the printer's job-control form; the size
// is the buffer's size in bytes on the way in.
extern "C" {
using DhIsValidJobOwnerStringCodeAndLengthW = BOOL (*)(WORD kind, LPCWSTR text);
using DhGetJobOwnerFromInputW = BOOL (*)(WORD kind, LPCWSTR owner, WORD mode, void* reserved, char* buffer,
                                         WORD* size, WORD* result);
using DhGetJobOwnerFromUserHostName = BOOL (*)(WORD kind, WORD mode, void* reserved, char* buffer, WORD* size,
                                               WORD* result);
using DhGetHostAddress = BOOL (*)(char* buffer, WORD* size, WORD* reserved);
using DhGetNup = BOOL (*)(WORD pages, char* buffer, WORD* size);
}

// The loaded library and its entry points; each is null when the library does not export it. The binding
// frees the library when it goes.
struct DhLibraryBinding {
    IDeviceModelMgr* manager = nullptr;
    qvp::ScopedModule module;
    DhIsValidJobOwnerStringCodeAndLengthW isValidJobOwner = nullptr;
    DhGetJobOwnerFromInputW jobOwnerFromInput = nullptr;
    DhGetJobOwnerFromUserHostName jobOwnerFromUserHost = nullptr;
    DhGetHostAddress hostAddress = nullptr;
    DhGetNup nup = nullptr;
};

// Loads the library the description names from the folder of the printer's driver; true when it is loaded
// (also when it already was). A name with a folder part, a path longer than MAX_PATH or a file that cannot
// be loaded gives false and holds nothing.
bool LoadDhDll(DhLibraryBinding* binding);
void UnloadDhDll(DhLibraryBinding* binding);
// The job owner in job-control form, as "SpecifyJobOwnerName_Admin" (or "_User" when that cannot be read)
// asks: the logged-on user and host for "LoginName", the entered "JobOwnerName_User" for "EnterName", an
// empty text otherwise. True only when the library made the string. The buffer always ends in a zero.
bool GetJobOwnerJobString(DhLibraryBinding* binding, char* buffer, WORD size);
// The host address in job-control form; true only when the library made it. The buffer always ends in a
// zero.
bool GetHostAddressJobString(DhLibraryBinding* binding, char* buffer, WORD size);

}  // namespace Qvpf
