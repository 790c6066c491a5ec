// The constraint handler of the page-layout, poster-mode and paper-size controls: the engine's answers, but every
// change it carries out is followed by the poster check, which warns when the zoomed page does not suit the
// poster's grid of sheets.
#pragma once

#include <memory>
#include <string>

#include "framework/constraints/ConstraintAction.h"
#include "framework/constraints/CstHandler_Override.h"
#include "win/types.h"

namespace Qvpf {
class IDataMgr;
}

namespace Qvui {

class CCstHandler_Poster : public Qvpf::CCstHandler_Override {
public:
    // The wrapped handler is the facade's (IDataMgr::GetCstHandler); none of the three is owned.
    CCstHandler_Poster(Qvpf::ICstHandler* inner, Qvpf::IDataMgr* dataMgr, HWND owner)
        : CCstHandler_Override(inner), dataMgr_(dataMgr), owner_(owner)
    {
    }
    ~CCstHandler_Poster() override = default;

    // A poster action of the kind GetConstraintDefault gives for the pair (the explanation filled); the caller
    // owns it.
    std::unique_ptr<Qvpf::CConstraintAction> CreateActionFor(const std::string& feature, const std::string& option,
                                                             Qvpf::CWhyCstInfo* why) override;
    // Runs one poster check for the change; false (no check) when the checker cannot record the settings.
    virtual bool CheckPoster(const std::string& feature, const std::string& option);

private:
    Qvpf::IDataMgr* dataMgr_;
    HWND owner_;
};

// The action a poster handler makes: the ordinary action of its kind when a constraint is hit, else the option
// set directly; then the handler's poster check, whose answer is the action's.
class CConstraintAction_Poster : public Qvpf::CConstraintAction {
public:
    // The handler is not owned and outlives the action.
    CConstraintAction_Poster(int kind, CCstHandler_Poster* poster) : CConstraintAction(kind), poster_(poster) {}

    bool Apply(const std::string& feature, const std::string& option, Qvpf::IDeviceModelMgr* model,
               Qvpf::CWhyCstInfo* why, Qvpf::ICstHandler* handler, Qvpf::CCstMessageCreator* creator) override;

private:
    CCstHandler_Poster* poster_;
};

}  // namespace Qvui
