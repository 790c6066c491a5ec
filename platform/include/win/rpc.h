// UUID creation and text forms.
#pragma once

#include "win/types.h"
#include "win/error.h"
