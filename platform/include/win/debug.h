// The debug log.
#pragma once

#include "win/types.h"

// Windows hands the text to an attached debugger and drops it when none listens. Here the text goes,
// as UTF-8, to standard error when the environment variable QVPLATFORM_DEBUG is set to anything but
// "" or "0", and is dropped otherwise. A null pointer writes nothing.
QVPLATFORM_API void OutputDebugStringW(LPCWSTR lpOutputString);
