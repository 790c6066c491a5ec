// The system's icons and cursors, with pictures of the platform's own drawn at the size asked.
#pragma once

#include "win/types.h"

namespace qvp {

// The shared handle of a system icon (32512 application, 32513 error, 32514 question, 32515 warning, 32516
// information) at size × size pixels; NULL with ERROR_RESOURCE_NAME_NOT_FOUND for another id.
HANDLE SystemIcon(WORD id, int size);
// The shared handle of an icon of the common property-sheet UI's own (64002 a constrained choice, 64062 a sheet's
// settings, 64072 an option, 64077 a group of settings) at size × size pixels; NULL with
// ERROR_RESOURCE_NAME_NOT_FOUND for another id.
HANDLE CommonUiIcon(WORD id, int size);
// The shared handle of a system cursor (the IDC_ values of win/metrics.h); NULL with
// ERROR_RESOURCE_NAME_NOT_FOUND for another id.
HANDLE SystemCursor(WORD id);

}  // namespace qvp
