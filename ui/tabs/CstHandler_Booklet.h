// The constraint handler of the basic tab's booklet list and booklet icon: the engine's answers, with the booklet
// options hidden that the page layout and the booklet finishing make impossible.
#pragma once

#include <string>

#include "framework/constraints/CstHandler_Override.h"

namespace Qvpf {
class IDataMgr;
}

namespace Qvui {

class CCstHandler_Booklet : public Qvpf::CCstHandler_Override {
public:
    // Neither is owned.
    CCstHandler_Booklet(Qvpf::ICstHandler* inner, Qvpf::IDataMgr* dataMgr)
        : CCstHandler_Override(inner), dataMgr_(dataMgr)
    {
    }
    ~CCstHandler_Booklet() override = default;

    // The wrapped handler's option states, then "On", "OnFold" and "OnFoldAndStaple" hidden (level 10) when the
    // poster-and-booklet button's feature or "PageLayout" is refused or "PageLayout" refuses "Booklet"; else
    // "OnFold" and "OnFoldAndStaple" hidden by a refused "BookletFinishing" or its refused "Fold" and
    // "FoldAndStaple". False when the wrapped handler answers false.
    bool CollectOptionStates(void* context, int contextValue, const std::string& feature,
                             Qvpf::CCstOptionsInfo* states) override;

private:
    bool IsRefused(int level) { return !IsActionAcceptable(level); }
    // The level the wrapped handler's option states give the option; 0 when they give none.
    int OptionLevel(const std::string& feature, const std::string& option);

    Qvpf::IDataMgr* dataMgr_;
};

}  // namespace Qvui
