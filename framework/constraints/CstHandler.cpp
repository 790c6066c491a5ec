#include "framework/constraints/CstHandler.h"

#include <algorithm>

#include "framework/constraints/ConstraintAction.h"
#include "framework/constraints/ConstraintText.h"
#include "framework/constraints/ConstraintsArray.h"
#include "framework/constraints/MacroSwitchMap.h"
#include "framework/description/DXDAccess.h"
#include "win/error.h"

namespace Qvpf {

namespace {

// A solution search follows at most this many levels of follow-up changes (0 to 19); a longer chain is
// treated as having no solution.
constexpr int kMaxSolutionDepth = 20;

using ArrayList = std::vector<std::unique_ptr<CConstraintsArray>>;

// Every top-level entry of the keyword becomes an array, in description order.
void LoadArrays(CDXDAccess* access, CCstDMM* view, const char* keyword, ArrayList* arrays)
{
    if (!access) return;
    DxdNode entry;
    for (DWORD i = 0; access->GetChildNode(nullptr, keyword, i, &entry); ++i)
        arrays->push_back(CConstraintsArray::Create(access, view, entry));
}

}  // namespace

std::unique_ptr<CConstraintAction> ICstHandler::CreateActionFor(const std::string& feature, const std::string& option,
                                                                CWhyCstInfo* why)
{
    CWhyCstInfo local;
    if (!why) why = &local;
    // Through the virtual default, so that a wrapping handler's own answer decides the action.
    GetConstraintDefault(nullptr, 0, feature, option, why);
    return CreateConstraintAction(why->GetActionKind());
}

bool ICstHandler::IsActionAcceptable(int kind) { return kind != NOTALLOW && kind != DIMOUT && kind != HIDE; }

std::unique_ptr<CCstHandler> CCstHandler::Create(CDeviceDescription_PlugIn* description, IDeviceModelMgr* manager)
{
    if (!manager) return nullptr;
    auto handler = std::make_unique<CCstHandler>(description);
    handler->Init(manager);
    return handler;
}

CCstHandler::CCstHandler(CDeviceDescription_PlugIn* description) : description_(description) {}

CCstHandler::~CCstHandler()
{
    // The arrays' entries and targets point at the view and the access: they go first.
    arrays_.clear();
    staticHideArrays_.clear();
    forcedArrays_.clear();
}

bool CCstHandler::Init(IDeviceModelMgr* manager)
{
    access_ = std::make_unique<CDXDAccess>(description_);
    view_ = std::make_unique<CCstDMM>(manager);
    arrays_.clear();
    forcedArrays_.clear();
    LoadConstraintsArrays();
    LoadForcedConstraintsArrays();
    return true;
}

bool CCstHandler::LoadConstraintsArrays()
{
    LoadArrays(access_.get(), view_.get(), kConstraintsArrayKey, &arrays_);
    return true;
}

bool CCstHandler::LoadForcedConstraintsArrays()
{
    LoadArrays(access_.get(), view_.get(), kForcedConstraintsArrayKey, &forcedArrays_);
    return true;
}

bool CCstHandler::LoadStaticHideArrays()
{
    ArrayList all;
    LoadArrays(access_.get(), view_.get(), kConstraintsArrayKey, &all);
    for (auto& array : all)
        if (array->IsStaticHide()) staticHideArrays_.push_back(std::move(array));
    return true;
}

void CCstHandler::SetModel(IDeviceModelMgr* manager)
{
    if (view_) view_->SetModel(manager);
}

CCstDMM* CCstHandler::GetDMM() { return view_.get(); }

bool CCstHandler::IsChangeAction(int kind) { return kind >= SILENTCHANGE && kind <= SELECTION; }

bool CCstHandler::CollectFeatureStates(void* context, int contextValue, CCstFeaturesInfo* states)
{
    if (!states) return false;
    for (const auto& array : arrays_) array->CollectFeatureStates(context, contextValue, states);
    CCstFeaturesInfo forced;
    for (const auto& array : forcedArrays_) array->CollectFeatureStates(context, contextValue, &forced);
    states->Merge(forced);
    return true;
}

bool CCstHandler::GetForcedFeatureStates(CCstFeaturesInfo** states)
{
    if (!states) return false;
    if (!staticHideLoaded_) {
        LoadStaticHideArrays();
        for (const auto& array : staticHideArrays_) array->CollectFeatureStates(nullptr, 0, &staticHideStates_);
        staticHideLoaded_ = true;
    }
    *states = &staticHideStates_;
    return true;
}

bool CCstHandler::CollectOptionStates(void* context, int contextValue, const std::string& feature,
                                      CCstOptionsInfo* states)
{
    if (!states) return false;
    for (const auto& array : arrays_) array->CollectOptionStates(context, contextValue, feature, states);
    CCstOptionsInfo forced;
    for (const auto& array : forcedArrays_) array->CollectOptionStates(context, contextValue, feature, &forced);
    states->Merge(forced);
    return true;
}

bool CCstHandler::Evaluate(void* context, int contextValue, const std::string& feature, const std::string& option,
                           CWhyCstInfo* why, bool forced, bool restore)
{
    if (!why || !view_) return false;
    std::string previous;
    if (FAILED(view_->GetCurrentValue(feature, &previous))) previous.clear();
    view_->SetTentativeValue(feature, option);
    for (const auto& array : forced ? forcedArrays_ : arrays_)
        array->Evaluate(context, contextValue, feature, option, why);
    view_->SetTentativeValue(feature, previous);
    if (restore) view_->ClearOverlay();
    return true;
}

bool CCstHandler::GetConstraint(void* context, int contextValue, const std::string& feature,
                                const std::string& option, CWhyCstInfo* why, bool restore)
{
    if (!why) return false;
    Evaluate(context, contextValue, feature, option, why, true, restore);
    if (why->GetActionKind() != NORMAL) return true;
    return Evaluate(context, contextValue, feature, option, why, false, restore);
}

bool CCstHandler::GetConstraintWithSwitches(void* context, int contextValue, const std::string& feature,
                                            const std::string& option, CWhyCstInfo* why)
{
    if (!why || !view_) return false;
    CMacroSwitchMap map;
    CMacroSwitchMap* before = view_->GetSwitchMap();
    view_->SetSwitchMap(&map);
    Evaluate(context, contextValue, feature, option, why, true, true);
    Evaluate(context, contextValue, feature, option, why, false, true);
    view_->SetSwitchMap(before);
    return true;
}

bool CCstHandler::FindSolution(void* context, int contextValue, const std::string& feature, const std::string& option,
                               bool forced, int depth)
{
    if (depth >= kMaxSolutionDepth || !view_) return false;
    std::string current;
    if (FAILED(view_->GetCurrentValue(feature, &current))) current.clear();
    // A follow-up the feature already satisfies needs nothing more; this also ends cycles.
    if (depth != 0 && current == option) return true;

    CWhyCstInfo why;
    Evaluate(context, contextValue, feature, option, &why, forced, false);
    if (!IsActionAcceptable(why.GetActionKind())) return false;
    view_->SetTentativeValue(feature, option);
    if (!IsChangeAction(why.GetActionKind())) return true;
    for (const auto& condition : why.GetConditions())
        if (!FindSolution(context, contextValue, condition.feature, condition.value, forced, depth + 1)) return false;
    return true;
}

bool CCstHandler::ResolveChange(void* context, int contextValue, const std::string& feature,
                                const std::string& option, CFinalSolutionsInfo* solutions)
{
    if (!solutions || !view_) return false;
    auto copyOverlay = [&] {
        for (const auto& [name, value] : view_->GetOverlay()) solutions->SetSolution(name, value);
    };
    view_->ClearOverlay();
    bool solved = FindSolution(context, contextValue, feature, option, false, 0);
    if (solved) {
        copyOverlay();
        // A chain that changed the feature itself again does not keep the change asked for.
        solved = solutions->Contains(feature, option);
    }
    if (solved) {
        // The forced arrays have the last word over every change of the solution: one that refuses the
        // requested change leaves the feature's old value behind, and the change drops out.
        view_->RemoveTentativeValue(feature);
        std::vector<FeatureValueEntry> entries = solutions->GetList();
        for (const auto& entry : entries) FindSolution(context, contextValue, entry.feature, entry.value, true, 0);
        copyOverlay();
        solved = solutions->Contains(feature, option);
    }
    // Whatever happened, no tentative value outlives the question.
    view_->ClearOverlay();
    return solved;
}

bool CCstHandler::RefreshFeatureStates()
{
    featureStates_.Clear();
    return CollectFeatureStates(nullptr, 0, &featureStates_);
}

int CCstHandler::GetFeatureState(const std::string& feature)
{
    const auto& list = featureStates_.GetList();
    auto it = std::find_if(list.begin(), list.end(), [&](const FeatureStateEntry& e) { return e.feature == feature; });
    return it == list.end() ? NORMAL : it->level;
}

bool CCstHandler::EvaluateMacro(const std::string& macroText, const std::string& feature, OptionList* options)
{
    if (!options || !view_) return false;
    std::unique_ptr<CTarget> target = CreateConstraintTarget(feature, macroText, access_.get(), view_.get());
    auto* macro = dynamic_cast<CTarget_Macro*>(target.get());
    return macro && macro->GetOptionsViaMacro(options);
}

}  // namespace Qvpf
