#include "ui/tabs/TabChecks.h"

#include <algorithm>

#include "framework/model/IDataMgr.h"

namespace Qvui {

int GetMinDigitPasscode(Qvpf::IDataMgr* dataMgr)
{
    int digits = 0;
    if (!dataMgr || FAILED(dataMgr->GetOption("MinDigitPasscode", &digits))) return 0;
    return std::clamp(digits, 0, 12);
}

// The job-type entry checks come with the property-sheet tabs; until then every job type counts as complete.
bool ValidateJobTypeSettings(Qvpf::IDataMgr* /*dataMgr*/, CSystemUIInfo* /*uiInfo*/, HWND /*page*/) { return true; }

}  // namespace Qvui
