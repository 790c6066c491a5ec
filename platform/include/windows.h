// The Windows interfaces that the system's code is written against, as this platform layer provides
// them. System code includes this header (or one area header under win/) and nothing underneath.
#pragma once

#include "win/crypt.h"
#include "win/error.h"
#include "win/file.h"
#include "win/handle.h"
#include "win/ini.h"
#include "win/memory.h"
#include "win/module.h"
#include "win/msgbox.h"
#include "win/printcore.h"
#include "win/registry.h"
#include "win/resource.h"
#include "win/rpc.h"
#include "win/spooler.h"
#include "win/sync.h"
#include "win/sysinfo.h"
#include "win/text.h"
#include "win/types.h"
#include "win/version.h"

// What an application asks a printer driver (DeviceCapabilitiesW).
#include "win/devcaps.h"

// Device contexts of the screen.
#include "win/fonts.h"
#include "win/gdi.h"
#include "win/gdidraw.h"

// Windows, messages and dialogs of the headless window system.
#include "win/winuser.h"

// The window system's screen: metrics, colours, system icons and cursors; activation contexts; the common
// controls' entry points; the common dialogs, HTML Help and ShellExecuteW.
#include "win/actctx.h"
#include "win/commctrl.h"
#include "win/commdlg.h"
#include "win/htmlhelp.h"
#include "win/metrics.h"
#include "win/shellapi.h"

// The graphics engine side of the device-driver interface and file mappings.
#include "win/ddi.h"
#include "win/mapping.h"

// The rendering plug-in interfaces and the DDI function table.
#include "win/ddihooks.h"
#include "win/printoem.h"
