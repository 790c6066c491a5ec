// Handles of kernel objects (files, events, semaphores, threads, printers' jobs …).
#pragma once

#include "win/types.h"
#include "win/error.h"

// Closes any kernel-object handle; FALSE with ERROR_INVALID_HANDLE when the handle is not open.
QVPLATFORM_API BOOL CloseHandle(HANDLE hObject);
