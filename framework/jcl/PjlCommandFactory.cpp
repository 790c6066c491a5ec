/*
 * Resolves a class name to a new command by asking one create function per command group, in array
 * order, and handing back the first result that is not null.
 */
#include "framework/jcl/PjlCommandFactory.h"

#include "framework/jcl/PjlDocumentName.h"
#include "framework/jcl/PjlFinishing.h"
#include "framework/jcl/PjlImageQuality.h"
#include "framework/jcl/PjlJobControl.h"
#include "framework/jcl/PjlJobHandling.h"
#include "framework/jcl/PjlJobInfoBlock.h"
#include "framework/jcl/PjlNameAccount.h"
#include "framework/jcl/PjlOutput.h"
#include "framework/jcl/PjlPaper.h"
#include "framework/jcl/PjlPerfectBinding.h"
#include "framework/jcl/PjlResolution.h"
#include "framework/jcl/PjlScreen.h"

namespace Qvpf {

std::unique_ptr<CPJLCommand> CreatePjlCommand(std::string_view className, IDeviceModelMgr* manager,
                                              CJobInfoRecord* record)
{
    using Create = std::unique_ptr<CPJLCommand> (*)(std::string_view, IDeviceModelMgr*, CJobInfoRecord*);
    // One line per group of commands.
    static constexpr Create kGroups[] = {
        CreateJobControlCommand,   CreateNameAccountCommand, CreatePaperCommand,       CreatePerfectBindingCommand,
        CreateFinishingCommand,    CreateOutputCommand,      CreateJobHandlingCommand, CreateDocumentNameCommand,
        CreateImageQualityCommand, CreateScreenCommand,      CreateResolutionCommand,  CreateJobInfoBlockCommand,
    };
    // The first group that answers wins, so if two groups listed the same name, the later one
    // would not be reached. A new group takes effect only once its create function stands in
    // kGroups.
    for (Create create : kGroups)
        if (auto command = create(className, manager, record)) return command;
    return nullptr;
}

}  // namespace Qvpf
