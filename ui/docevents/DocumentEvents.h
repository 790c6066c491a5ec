// The document events of every printer DC of this driver, as the user-interface plug-in receives them: one
// handler per DC (DocEvent.h), kept in one process-wide map keyed by the printer handle the core passes with
// the DC's events, chosen by the core (PostScript or Unidrv); the events the plug-in asks for; and the routing
// of each event to its handler.
//
// Threads: the map's lock is held only while the map is searched or changed and while a replaced or removed
// handler is deleted; the handlers run outside it, so an event may make and print another DC (a carrier job).
#pragma once

#include <cstddef>

#include "win/types.h"

// The int results of a document event (the spooler reads them).
#ifndef DOCUMENTEVENT_SUCCESS
#define DOCUMENTEVENT_SUCCESS 1
#define DOCUMENTEVENT_UNSUPPORTED 0
#define DOCUMENTEVENT_FAILURE (-1)
#endif

namespace Qvui {

class CDocEvent;

// The driver kinds a dispatcher is told: the core that hosts the plug-in.
constexpr int kDriverKindPostScript = 1;
constexpr int kDriverKindUnidrv = 3;

// The result of the document event `escape` for the printer and DC, with the core's helper. No exception
// leaves it: one is logged and answered -1 at STARTDOC and STARTDOCPOST, else 0.
int DocumentEventDispatch(HANDLE printer, HDC dc, INT escape, ULONG inSize, PVOID in, ULONG outSize, PVOID out,
                          IUnknown* coreHelper, int driverKind);

// The handler of the printer handle, or null; for the print-time work and the tests.
CDocEvent* FindDocEvent(HANDLE printer);
// The number of handlers alive.
size_t DocEventCount();

}  // namespace Qvui
