// The constraint handler of the page-list boxes and the insert options: the engine's answers, but every
// feature dimmed while the shared special-pages list edits several inserts or exceptions together.
#pragma once

#include <string>

#include "framework/constraints/CstHandler_Override.h"

namespace Qvpf {
class IDataMgr;
}

namespace Qvui {

class CCstHandler_InsertOptions : public Qvpf::CCstHandler_Override {
public:
    // Neither is owned.
    CCstHandler_InsertOptions(Qvpf::ICstHandler* inner, Qvpf::IDataMgr* dataMgr)
        : CCstHandler_Override(inner), dataMgr_(dataMgr)
    {
    }
    ~CCstHandler_InsertOptions() override = default;

    // 9 (dimmed) while the list is in multiple edit, else the wrapped handler's state.
    int GetFeatureState(const std::string& feature) override;
    Qvpf::IDataMgr* GetDataMgr() const { return dataMgr_; }

private:
    Qvpf::IDataMgr* dataMgr_;
};

}  // namespace Qvui
