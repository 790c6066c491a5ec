/*
 * Wraps a constraint handler and overrides its answer by the current mode. The option is read at
 * each query, so a changed mode counts from the next one.
 */
#include "ui/dialogcontrols/CstHandler_GraphicsMode.h"

#include "framework/model/IDataMgr.h"

namespace Qvui {

namespace {
// The engine's level for a hidden feature.
constexpr int kLevelHidden = 10;
}  // namespace

CCstHandler_GraphicsMode::CCstHandler_GraphicsMode(Qvpf::ICstHandler* inner, Qvpf::IDataMgr* dataMgr)
    : CCstHandler_Override(inner), dataMgr_(dataMgr)
{
}

CCstHandler_GraphicsMode::~CCstHandler_GraphicsMode() = default;

int CCstHandler_GraphicsMode::GetFeatureState(const std::string& feature)
{
    std::string mode;
    // A missing data manager or a failed read falls through to the wrapped handler.
    if (dataMgr_ && SUCCEEDED(dataMgr_->GetOption("GraphicsMode", &mode)) && mode == "General") return kLevelHidden;
    return CCstHandler_Override::GetFeatureState(feature);
}

}  // namespace Qvui
