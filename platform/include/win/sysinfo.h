// User, computer, locale and operating-system information from the platform settings.
#pragma once

#include "win/types.h"
#include "win/error.h"

QVPLATFORM_API BOOL GetUserNameW(LPWSTR lpBuffer, LPDWORD pcbBuffer);
