/*
 * Maps a message key or an action kind to a newly made message object and passes each one the same
 * facade, string source and owner window. Nothing is cached, so two calls with the same key give
 * two independent objects.
 */
#include "framework/constraints/CstMessageCreator.h"

#include "framework/constraints/CstMessages.h"

namespace Qvpf {

CCstMessageCreator::CCstMessageCreator(IDataMgr* dataMgr, const std::u16string& stringSource, HWND owner)
    : dataMgr_(dataMgr), stringSource_(stringSource), owner_(owner)
{
}

std::unique_ptr<CCstMessage> CCstMessageCreator::CreateByKey(const std::string& key)
{
    if (key == "WARNING_113") return std::make_unique<CCstMessage_113>(dataMgr_, stringSource_, owner_);
    if (key == "WARNING_115") return std::make_unique<CCstMessage_115>(dataMgr_, stringSource_, owner_);
    // An unknown key still gives an object, not null. Its Show answers 0, while its ShowSolutions
    // and ShowConflict answer true, so through those two an unmapped message counts as accepted.
    return std::make_unique<CCstMessage>(dataMgr_, stringSource_, owner_);
}

std::unique_ptr<CCstMessage> CCstMessageCreator::CreateByAction(int kind, const std::string&)
{
    switch (kind) {
    case 6: return std::make_unique<CCstMessage_07>(dataMgr_, stringSource_, owner_);
    case 4: return std::make_unique<CCstMessage_08>(dataMgr_, stringSource_, owner_);
    case 3: return std::make_unique<CCstMessage_08_WithCheck>(dataMgr_, stringSource_, owner_);
    case 2: return std::make_unique<CCstMessage_16>(dataMgr_, stringSource_, owner_);
    default: return std::make_unique<CCstMessage>(dataMgr_, stringSource_, owner_);
    }
}

}  // namespace Qvpf
