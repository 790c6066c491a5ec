// The registry (HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE), kept in the platform state.
#pragma once

#include "win/types.h"
#include "win/error.h"
