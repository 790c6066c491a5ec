#include "ui/docevents/DocumentEvents.h"

namespace Qvui {

int DocumentEventDispatch(HANDLE, HDC, INT, ULONG, PVOID, ULONG, PVOID, IUnknown*, int)
{
    // No event is handled yet: the spooler then does its own work for each, as for a driver without events.
    return DOCUMENTEVENT_UNSUPPORTED;
}

bool CDocPropFile::Save(std::u16string* fileName, HWND)
{
    if (fileName) fileName->clear();
    return false;
}

bool CDocPropFile::CleanUp() { return false; }

}  // namespace Qvui
