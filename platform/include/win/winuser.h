// The window system's interfaces, one header per family: windows and classes (win/window.h), messages,
// queues, timers and input (win/message.h), the dialog manager (win/dialog.h), the standard controls
// (win/controls.h) and the standard scroll bars (win/scrollbar.h).
#pragma once

#include "win/controls.h"
#include "win/dialog.h"
#include "win/menu.h"
#include "win/message.h"
#include "win/scrollbar.h"
#include "win/window.h"
