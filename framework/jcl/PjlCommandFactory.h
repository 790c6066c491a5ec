// Builds a job-header command by its class name. Each group of commands has its own create function,
// which answers nullptr for a name it does not build; the factory asks them in turn.
#pragma once

#include <memory>
#include <string_view>

#include "framework/jcl/PjlCommand.h"

namespace Qvpf {

// A new command of the class, on the manager and record (neither owned); nullptr when no group builds it.
std::unique_ptr<CPJLCommand> CreatePjlCommand(std::string_view className, IDeviceModelMgr* manager,
                                              CJobInfoRecord* record);

}  // namespace Qvpf
