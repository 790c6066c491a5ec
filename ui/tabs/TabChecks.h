// The checks of the property-sheet tabs that the display framework runs: the pass code's minimum length and
// whether the selected job type has its inputs.
#pragma once

#include "win/types.h"

namespace Qvpf {
class IDataMgr;
}

namespace Qvui {

class CSystemUIInfo;

// The setting "MinDigitPasscode" as a number from 0 to 12 (a value outside is brought to the nearer end; one that
// cannot be read is 0).
int GetMinDigitPasscode(Qvpf::IDataMgr* dataMgr);
// False, after showing why, when the selected "JobType" lacks an input it needs.
bool ValidateJobTypeSettings(Qvpf::IDataMgr* dataMgr, CSystemUIInfo* uiInfo, HWND page);

}  // namespace Qvui
