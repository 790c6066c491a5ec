// Critical sections, events, semaphores, waits, threads, interlocked operations and clocks.
#pragma once

#include "win/types.h"
#include "win/error.h"
