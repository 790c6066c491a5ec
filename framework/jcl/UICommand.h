// CUICommand: the base of the commands that the user interface's buttons build and run. A command holds
// what its button gathered (data manager, parent window, chosen paths) and carries the action out in
// Execute; the user-interface steps that build commands come with the settings sheets.
#pragma once

namespace Qvpf {

class CUICommand {
public:
    virtual ~CUICommand() = default;
    // Carries the command out; true when it did what it was built for.
    virtual bool Execute() = 0;
};

}  // namespace Qvpf
