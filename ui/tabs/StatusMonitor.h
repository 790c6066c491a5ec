// The printer's status-monitor program as the basic and paper/output pages start it when they open: the hand-over
// values first, then the program without the update switch.
#pragma once

namespace Qvpf {
class IDataMgr;
}

namespace Qvui {

// How often, in seconds, the status monitor started by a page polls the printer.
inline constexpr unsigned kPagePollingInterval = 10;

// Writes the hand-over values under "Printer Bidi" and starts the program "*BidiEXE:" names. Nothing is reported:
// a program that cannot be started leaves the page as it is.
void StartStatusMonitor(Qvpf::IDataMgr* dataMgr);

}  // namespace Qvui
