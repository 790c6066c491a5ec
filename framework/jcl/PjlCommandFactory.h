// Builds a job-header command by its class name. Each group of commands has its own create function,
// which answers nullptr for a name it does not build; the factory asks them in turn.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

#include "framework/jcl/PjlCommand.h"

namespace Qvpf {

// One entry of a group's table of commands: the class name and how to make one.
struct PjlCommandEntry {
    std::string_view className;
    std::unique_ptr<CPJLCommand> (*make)(IDeviceModelMgr* manager, CJobInfoRecord* record);
};

template <typename Command>
std::unique_ptr<CPJLCommand> MakePjlCommand(IDeviceModelMgr* manager, CJobInfoRecord* record)
{
    return std::make_unique<Command>(manager, record);
}

// The command of the table that has the class name; nullptr when the table has none.
template <size_t N>
std::unique_ptr<CPJLCommand> CreateFromTable(const PjlCommandEntry (&table)[N], std::string_view className,
                                             IDeviceModelMgr* manager, CJobInfoRecord* record)
{
    for (const PjlCommandEntry& entry : table)
        if (entry.className == className) return entry.make(manager, record);
    return nullptr;
}

// A new command of the class, on the manager and record (neither owned); nullptr when no group builds it.
std::unique_ptr<CPJLCommand> CreatePjlCommand(std::string_view className, IDeviceModelMgr* manager,
                                              CJobInfoRecord* record);

}  // namespace Qvpf
