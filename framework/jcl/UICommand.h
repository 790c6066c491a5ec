// CUICommand: the base of the commands that the user interface's buttons build and run. A command holds
// what its button gathered (data manager, parent window, chosen paths) and carries the action out in
// Execute; the user-interface steps that build commands come with the settings sheets.
#pragma once

#include "win/types.h"

namespace Qvpf {

class CUICommand {
public:
    virtual ~CUICommand() = default;
    // Carries the command out. A command that opens a dialog answers the dialog's result (IDOK 1, IDCANCEL 2,
    // 0 when it had no dialog); the others answer 1 when they did what they were built for, 0 when not.
    virtual INT64 Execute() = 0;
};

}  // namespace Qvpf
