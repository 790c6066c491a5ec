// Private profile (INI) files.
#pragma once

#include "win/types.h"
#include "win/error.h"
