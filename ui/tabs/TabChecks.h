// The checks of the property-sheet tabs that the display framework runs: the pass code's minimum length and
// whether the selected job type has its inputs, and the way the tabs open the dialog where such an input is
// entered.
#pragma once

#include <string>

#include "win/types.h"

namespace Qvpf {
class IDataMgr;
}

namespace Qvui {

class CSystemUIInfo;

// The setting "MinDigitPasscode" as a number: "1" to "12" give 1 to 12; any other value, or none, gives 0 (no
// minimum), as a pass code is never demanded longer than the device takes.
int GetMinDigitPasscode(Qvpf::IDataMgr* dataMgr);
// False, after showing why and opening the dialog where the input is entered, when the selected "JobType"
// lacks an input it needs; true for every other job type and when "JobType" cannot be read.
bool ValidateJobTypeSettings(Qvpf::IDataMgr* dataMgr, CSystemUIInfo* uiInfo, HWND page);
// Opens the named dialog modally over the owner, focused on the named control, and deletes it. A secure-print
// or sample-print dialog of a job type that the administrator or the pre-configuration made the default (on
// the "RKQ" core) opens through the job-type command, so that Cancel without a user ID falls back to normal
// printing; every other dialog through the plain command. A dialog the factory cannot make opens nothing.
void OpenJobTypeDialog(Qvpf::IDataMgr* dataMgr, CSystemUIInfo* uiInfo, HWND owner, const std::string& layoutName,
                       const std::string& focusName);

}  // namespace Qvui
