// The colour-correction lists' view of the constraint engine: every feature is hidden while "GraphicsMode" is
// "General"; otherwise, and when "GraphicsMode" cannot be read, the engine's own level.
#pragma once

#include <string>

#include "framework/constraints/CstHandler_Override.h"

namespace Qvpf {
class IDataMgr;
}

namespace Qvui {

class CCstHandler_GraphicsMode : public Qvpf::CCstHandler_Override {
public:
    // Neither is owned; both must outlive the handler.
    CCstHandler_GraphicsMode(Qvpf::ICstHandler* inner, Qvpf::IDataMgr* dataMgr);
    ~CCstHandler_GraphicsMode() override;
    int GetFeatureState(const std::string& feature) override;

private:
    Qvpf::IDataMgr* dataMgr_;
};

}  // namespace Qvui
