#include "ui/tabs/StatusMonitor.h"

#include "framework/model/IDataMgr.h"
#include "ui/bidi/PrinterBidi.h"

namespace Qvui {

void StartStatusMonitor(Qvpf::IDataMgr* dataMgr)
{
    if (!dataMgr) return;
    CBidiExe program(dataMgr->GetPrinter());
    // The program reads the values at its start; one that fails to be written still leaves it useful, so the
    // start does not depend on them.
    program.WriteDeviceKeys(kPrinterBidiKey, dataMgr, kPagePollingInterval);
    if (program.GetProgramPath(dataMgr)) program.Launch(false);
}

}  // namespace Qvui
