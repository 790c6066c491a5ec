/*
 * Checks the structure's size and class bits without registering anything, and hands mouse
 * tracking straight on to TrackMouseEvent, so neither initialising call changes state.
 */
#include "win/commctrl.h"
#include "win/error.h"
#include "win/message.h"

BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* picce)
{
    constexpr DWORD kKnown = 0x0000FFFF;
    if (!picce || picce->dwSize != sizeof(INITCOMMONCONTROLSEX) || (picce->dwICC & ~kKnown)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return TRUE;
}

void InitCommonControls() {}

BOOL _TrackMouseEvent(LPTRACKMOUSEEVENT lpEventTrack) { return TrackMouseEvent(lpEventTrack); }
