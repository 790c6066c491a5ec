// The window system's interfaces, one header per family: windows and classes (win/window.h), messages,
// queues, timers and input (win/message.h), and the dialog manager (win/dialog.h).
#pragma once

#include "win/dialog.h"
#include "win/message.h"
#include "win/window.h"
