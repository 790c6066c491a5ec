// Files, folders and the mapping of Windows paths onto the platform root.
#pragma once

#include "win/types.h"
#include "win/error.h"
