#include "framework/constraints/CstHandler.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <unordered_set>

#include "framework/constraints/ConstraintAction.h"
#include "framework/constraints/ConstraintText.h"
#include "framework/constraints/ConstraintsArray.h"
#include "framework/constraints/MacroSwitchMap.h"
#include "framework/description/DXDAccess.h"
#include "framework/description/DeviceDescription.h"
#include "framework/model/IDeviceModelMgr.h"
#include "framework/util/Log.h"
#include "win/error.h"

namespace Qvpf {

namespace {

// A solution search follows at most this many levels of follow-up changes (0 to 19); a longer chain is
// treated as having no solution.
constexpr int kMaxSolutionDepth = 20;

// The step budget of one ResolveChange, in explanations worked out. Remembering its steps, a search
// explores each (feature, option) in a handful of surrounding states, so a change on a large printer
// model (some 100 features with a few options each: under 1,000 pairs) takes a few hundred steps, and
// even one that touched every pair twenty times over stays below this. A search that needs more has a
// description built to defeat it; at 10 to 20 microseconds for one explanation on a model of 300 arrays
// (the constraint benchmark), the budget ends such a question within half a second instead of letting it
// run for minutes.
constexpr size_t kMaxSolutionSteps = 20000;

// A search keeps its steps (SolutionSearch) only from this step on. A change on a real model takes a few
// dozen steps at most, too few for the keeping to pay for its bookkeeping; a search that goes on is
// likely to branch and come back to the same states.
constexpr size_t kKeepStepsAfter = 32;

using ArrayList = std::vector<std::unique_ptr<CConstraintsArray>>;

// The numbers of GetSlotAnswersVersion, never the same twice in a process.
uint64_t NewSlotAnswersVersion()
{
    static std::atomic<uint64_t> versions{0};
    return ++versions;
}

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

// What one ResolveChange has learnt. A step of the search (FindSolution working out a feature and an
// option) depends on nothing but the current values it reads, and leaves nothing but the tentative values
// it writes. A step that succeeded is kept with both; a later step of the same feature, option and arrays,
// no deeper in the search, that finds the same values is answered by writing what the first one wrote.
// Failures need no keeping: the first one ends the search.
struct CCstHandler::SolutionSearch : CCstDMM::Observer {
    // A feature's entry in the overlay; none while the manager's value shows through (that one does not
    // change during a question).
    using Value = std::optional<std::string>;
    using Values = std::map<std::string, Value>;

    struct Step {
        Values reads;   // the first read of each feature the step had not written before
        Values writes;  // what the step left in the overlay
    };
    struct Outcome {
        int depth;
        Values reads, writes;
    };

    explicit SolutionSearch(CCstDMM* view) : view(view) { view->SetObserver(this); }
    ~SolutionSearch() override { view->SetObserver(nullptr); }
    SolutionSearch(const SolutionSearch&) = delete;
    SolutionSearch& operator=(const SolutionSearch&) = delete;

    Value Current(const std::string& feature) const
    {
        const auto& overlay = view->GetOverlay();
        auto it = overlay.find(feature);
        return it == overlay.end() ? Value() : Value(it->second);
    }

    void OnRead(const std::string& feature) override
    {
        if (steps.empty()) return;
        Step& step = steps.back();
        // Reads repeat far more often than new features come up: look before making the value.
        if (step.reads.count(feature) || step.writes.count(feature)) return;
        step.reads.emplace(feature, Current(feature));
    }
    void OnWrite(const std::string& feature) override
    {
        if (!steps.empty()) steps.back().writes[feature] = Current(feature);
    }

    // Answers a step from an earlier one; false when none fits.
    bool Replay(const std::string& key, int depth)
    {
        auto it = outcomes.find(key);
        if (it == outcomes.end()) return false;
        for (const Outcome& outcome : it->second) {
            // A step that succeeded deeper in the search succeeds higher up the same way, not the reverse.
            if (depth > outcome.depth) continue;
            bool same = std::all_of(outcome.reads.begin(), outcome.reads.end(),
                                    [&](const auto& read) { return Current(read.first) == read.second; });
            if (!same) continue;
            for (const auto& read : outcome.reads) OnRead(read.first);
            for (const auto& [feature, value] : outcome.writes) {
                if (value) view->SetTentativeValue(feature, *value);
                else view->RemoveTentativeValue(feature);
            }
            return true;
        }
        return false;
    }

    void Open() { steps.emplace_back(); }
    void Close(bool solved, const std::string& key, int depth)
    {
        Step step = std::move(steps.back());
        steps.pop_back();
        if (!steps.empty()) {
            Step& outer = steps.back();
            for (const auto& [feature, value] : step.reads)
                if (!outer.writes.count(feature)) outer.reads.try_emplace(feature, value);
            for (const auto& [feature, value] : step.writes) outer.writes[feature] = value;
        }
        if (solved) outcomes[key].push_back({depth, std::move(step.reads), std::move(step.writes)});
    }

    CCstDMM* view;
    std::vector<Step> steps;
    std::map<std::string, std::vector<Outcome>> outcomes;  // by arrays, feature and option
    size_t taken = 0;
    bool exhausted = false;
    // The follow-up onto a feature the manager lacks that ended the search, as "FEATURE=OPTION".
    std::string missing;
};

CCstHandler::CCstHandler(CDeviceDescription_PlugIn* description)
    : stepBudget_(kMaxSolutionSteps), keepStepsAfter_(kKeepStepsAfter), description_(description)
{
    static std::atomic<uint64_t> tables{0};
    slotTable_ = ++tables;
    slotVersion_ = NewSlotAnswersVersion();
}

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
    slotRulesDone_ = false;
    LoadConstraintsArrays();
    LoadForcedConstraintsArrays();
    ReportUnknownNames();
    return true;
}

namespace {

// The descriptions whose unknown names were reported, once each per process. A description that ends leaves
// the set, so that a later one made at its address is reported too.
struct ReportedDescriptions {
    ~ReportedDescriptions();
    std::mutex lock;
    std::set<const CDeviceDescription_PlugIn*> descriptions;
};

// Set once the set went at the process's exit, when descriptions that end later find nothing to drop.
std::atomic<bool> g_reportedGone{false};

ReportedDescriptions::~ReportedDescriptions() { g_reportedGone = true; }

ReportedDescriptions& Reported()
{
    static ReportedDescriptions reported;
    return reported;
}

const bool g_forgetsEndedDescriptions =
    (CDeviceDescription_PlugIn::OnDescriptionGone([](const CDeviceDescription_PlugIn* description) {
         if (g_reportedGone) return;
         ReportedDescriptions& reported = Reported();
         std::lock_guard<std::mutex> hold(reported.lock);
         reported.descriptions.erase(description);
     }),
     true);

}  // namespace

bool CCstHandler::HasFeature(const std::string& feature)
{
    IDeviceModelMgr* manager = view_ ? view_->GetModel() : nullptr;
    if (!manager) return false;
    std::string value;
    if (SUCCEEDED(view_->GetModelValue(feature, &value))) return true;
    std::vector<std::string> features;
    return SUCCEEDED(manager->EnumFeatures(&features)) &&
           std::find(features.begin(), features.end(), feature) != features.end();
}

void CCstHandler::ReportUnknownNames()
{
    // The report goes to the debug log alone: with logging off there is nothing to check, and the description
    // stays unreported for a handler made once logging is on.
    CLog log;
    if (!log.rdbuf()) return;
    IDeviceModelMgr* manager = view_ ? view_->GetModel() : nullptr;
    std::vector<std::string> features;
    // A manager that lists nothing yet cannot tell a missing name from one it has not read.
    if (!manager || !description_ || FAILED(manager->EnumFeatures(&features)) || features.empty()) return;
    {
        ReportedDescriptions& reported = Reported();
        std::lock_guard<std::mutex> hold(reported.lock);
        if (!reported.descriptions.insert(description_).second) return;
    }
    const std::set<std::string> known(features.begin(), features.end());
    // The listed options of a feature with a list; null for a feature that takes values (numbers, texts).
    std::map<std::string, std::set<std::string>> optionsOf;
    auto options = [&](const std::string& feature) -> const std::set<std::string>* {
        auto it = optionsOf.find(feature);
        if (it == optionsOf.end()) {
            std::vector<std::string> list;
            if (manager->GetInputType(feature) == FeatureInputType_PickOne) manager->EnumOptions(feature, &list, 0);
            it = optionsOf.emplace(feature, std::set<std::string>(list.begin(), list.end())).first;
        }
        return it->second.empty() ? nullptr : &it->second;
    };
    std::set<std::string> lines;
    auto check = [&](const std::string& feature, const std::string& option, const char* role) {
        if (!known.count(feature)) {
            lines.insert(std::string("a rule's ") + role + " names the feature \"" + feature +
                         "\", which the printer lacks");
            return;
        }
        const std::set<std::string>* listed = options(feature);
        if (listed && !option.empty() && !listed->count(option))
            lines.insert(std::string("a rule's ") + role + " names the option \"" + option + "\" of \"" + feature +
                         "\", which it lacks");
    };
    CstQuestion question(view_.get());
    for (const ArrayList* list : {&arrays_, &forcedArrays_}) {
        for (const auto& array : *list) {
            for (const auto& entry : array->GetEntries()) {
                CTarget* target = entry->GetTarget();
                check(entry->GetFeature(), std::string(), "subject");
                // Option sets only: macros answer from the settings, and tests of values name no option.
                if (target && target->GetKind() == TargetKind_Options &&
                    target->GetText().find('@') == std::string::npos) {
                    OptionList subject;
                    target->GetOptions(&subject);
                    for (const auto& option : subject) check(entry->GetFeature(), option, "subject");
                }
                for (const auto& item : entry->GetItems()) {
                    const bool literal = !item.option.empty() && item.option.front() != '@' &&
                                         item.option.rfind("CURRENT_", 0) != 0;
                    check(item.feature, literal ? item.option : std::string(), "follow-up");
                }
            }
        }
    }
    for (const auto& line : lines) log << "constraints: " << line << "\n";
}

bool CCstHandler::LoadConstraintsArrays()
{
    LoadArrays(access_.get(), view_.get(), kConstraintsArrayKey, &arrays_);
    slotRulesDone_ = false;
    return true;
}

bool CCstHandler::LoadForcedConstraintsArrays()
{
    LoadArrays(access_.get(), view_.get(), kForcedConstraintsArrayKey, &forcedArrays_);
    slotRulesDone_ = false;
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
    CstQuestion question(view_.get());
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
        CstQuestion question(view_.get());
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
    CstQuestion question(view_.get());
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
    const bool hadValue = SUCCEEDED(view_->GetCurrentValue(feature, &previous));
    view_->SetTentativeValue(feature, option);
    for (const auto& array : forced ? forcedArrays_ : arrays_)
        array->Evaluate(context, contextValue, feature, option, why);
    // The change explained is taken back. A feature whose value could not be read had no tentative value
    // either, and must not seem present (with an empty value) afterwards.
    if (hadValue) view_->SetTentativeValue(feature, previous);
    else view_->RemoveTentativeValue(feature);
    if (restore) view_->ClearOverlay();
    return true;
}

bool CCstHandler::GetConstraint(void* context, int contextValue, const std::string& feature,
                                const std::string& option, CWhyCstInfo* why, bool restore)
{
    if (!why) return false;
    CstQuestion question(view_.get());
    Evaluate(context, contextValue, feature, option, why, true, restore);
    if (why->GetActionKind() != NORMAL) return true;
    return Evaluate(context, contextValue, feature, option, why, false, restore);
}

bool CCstHandler::GetConstraintWithSwitches(void* context, int contextValue, const std::string& feature,
                                            const std::string& option, CWhyCstInfo* why)
{
    if (!why || !view_) return false;
    // The question keeps the settings read; with a switch map attached it keeps no macro outcome.
    CstQuestion question(view_.get());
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

    auto explore = [&] {
        CWhyCstInfo why;
        Evaluate(context, contextValue, feature, option, &why, forced, false);
        if (!IsActionAcceptable(why.GetActionKind())) return false;
        view_->SetTentativeValue(feature, option);
        if (!IsChangeAction(why.GetActionKind())) return true;
        for (const auto& condition : why.GetConditions()) {
            // A follow-up onto a feature the printer lacks can never be made: no solution, and the
            // question's answer says which.
            if (!HasFeature(condition.feature)) {
                if (search_ && search_->missing.empty()) search_->missing = condition.feature + "=" + condition.value;
                return false;
            }
            if (!FindSolution(context, contextValue, condition.feature, condition.value, forced, depth + 1))
                return false;
        }
        return true;
    };
    SolutionSearch* search = search_;
    if (!search) return explore();
    if (search->taken >= stepBudget_) {
        search->exhausted = true;
        return false;
    }
    // The first step of a search is never asked for again within it: it needs no keeping.
    if (depth == 0 || search->taken < keepStepsAfter_) {
        ++search->taken;
        return explore();
    }
    std::string key = std::string(forced ? "forced\n" : "normal\n") + feature + '\n' + option;
    if (search->Replay(key, depth)) return true;
    ++search->taken;
    search->Open();
    bool solved = explore();
    search->Close(solved, key, depth);
    return solved;
}

bool CCstHandler::ResolveChange(void* context, int contextValue, const std::string& feature,
                                const std::string& option, CFinalSolutionsInfo* solutions)
{
    if (!solutions || !view_) return false;
    CstQuestion question(view_.get());
    auto copyOverlay = [&] {
        for (const auto& [name, value] : view_->GetOverlay()) solutions->SetSolution(name, value);
    };
    view_->ClearOverlay();
    SolutionSearch search(view_.get());
    search_ = &search;
    bool solved = FindSolution(context, contextValue, feature, option, false, 0);
    if (solved) {
        copyOverlay();
        // A chain that changed the feature itself again does not keep the change asked for.
        solved = solutions->Contains(feature, option);
    }
    if (solved) {
        // The forced arrays have the last word over every change of the solution. Each change is taken
        // back before it is checked, so that one they refuse leaves the feature's present value behind
        // (and the requested change drops out); a refusal of any change, the requested one chosen again
        // included, leaves no solution.
        view_->RemoveTentativeValue(feature);
        std::vector<FeatureValueEntry> entries = solutions->GetList();
        bool allowed = true;
        for (const auto& entry : entries) {
            view_->RemoveTentativeValue(entry.feature);
            if (!FindSolution(context, contextValue, entry.feature, entry.value, true, 0)) allowed = false;
        }
        copyOverlay();
        solved = allowed && solutions->Contains(feature, option);
    }
    search_ = nullptr;
    // Whatever happened, no tentative value outlives the question.
    view_->ClearOverlay();
    if (!solved) {
        std::ostringstream failure;
        if (search.exhausted) failure << "the search for a solution was cut off after " << stepBudget_ << " steps";
        else if (!search.missing.empty())
            failure << "the rules ask for " << search.missing << ", and the printer has no such feature";
        solutions->failure = failure.str();
        if (!solutions->failure.empty())
            CLog() << "constraints: " << feature << "=" << option << ": " << solutions->failure << "\n";
    }
    return solved;
}

bool CCstHandler::RefreshFeatureStates()
{
    featureStates_.Clear();
    slotLevelsDone_ = false;
    return CollectFeatureStates(nullptr, 0, &featureStates_);
}

int CCstHandler::GetFeatureState(const std::string& feature)
{
    const auto& list = featureStates_.GetList();
    auto it =
        std::find_if(list.begin(), list.end(), [&](const FeatureStateEntry& e) { return e.feature == feature; });
    return it == list.end() ? NORMAL : it->level;
}

void ICstHandler::GetFeatureStates(const int* /*slots*/, size_t count, int* levels)
{
    std::fill(levels, levels + count, 0);
}

int CCstHandler::FindFeatureSlot(const std::string& feature)
{
    auto found = slots_.find(feature);
    if (found != slots_.end()) return found->second;
    if (slots_.size() >= kMaxFeatureSlots) return -1;
    const int slot = static_cast<int>(slots_.size());
    slots_.emplace(feature, slot);
    slotLevelsDone_ = false;
    slotRulesDone_ = false;
    return slot;
}

void CCstHandler::UpdateSlotLevels()
{
    // The states list each feature once; should one appear twice, the first entry is GetFeatureState's
    // answer, so the list is walked from its end.
    // One level more than there are slots: NORMAL, for any number that is no slot.
    nextSlotLevels_.assign(slots_.size() + 1, NORMAL);
    const auto& list = featureStates_.GetList();
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        auto found = slots_.find(it->feature);
        if (found != slots_.end()) nextSlotLevels_[static_cast<size_t>(found->second)] = it->level;
    }
    if (nextSlotLevels_ != slotLevels_) {
        slotLevels_.swap(nextSlotLevels_);
        slotVersion_ = NewSlotAnswersVersion();
    }
    slotLevelsDone_ = true;
}

void CCstHandler::UpdateSlotRules()
{
    // The features the arrays that CollectOptionStates asks (normal and forced) give option states.
    std::unordered_set<std::string> subjects;
    for (const auto* list : {&arrays_, &forcedArrays_})
        for (const auto& array : *list) array->CollectOptionSubjects(&subjects);
    // One answer more than there are slots: 1, for any number that is no slot.
    std::vector<uint8_t> rules(slots_.size() + 1, 1);
    for (const auto& [feature, slot] : slots_) rules[static_cast<size_t>(slot)] = subjects.count(feature) ? 1 : 0;
    if (rules != slotRules_) {
        slotRules_.swap(rules);
        slotVersion_ = NewSlotAnswersVersion();
    }
    slotRulesDone_ = true;
}

uint64_t CCstHandler::GetSlotAnswersVersion()
{
    if (!slotLevelsDone_) UpdateSlotLevels();
    if (!slotRulesDone_) UpdateSlotRules();
    return slotVersion_;
}

void CCstHandler::GetFeatureStates(const int* slots, size_t count, int* levels)
{
    if (!slotLevelsDone_) UpdateSlotLevels();
    const size_t known = slotLevels_.size() - 1;
    const int* table = slotLevels_.data();
    for (size_t i = 0; i < count; ++i) {
        // A negative slot turns into a number past every slot.
        levels[i] = table[std::min<size_t>(static_cast<unsigned>(slots[i]), known)];
    }
}

void ICstHandler::GetOptionRuleFlags(const int* /*slots*/, size_t count, uint8_t* ruled)
{
    std::fill(ruled, ruled + count, uint8_t{1});
}

void CCstHandler::GetOptionRuleFlags(const int* slots, size_t count, uint8_t* ruled)
{
    if (!slotRulesDone_) UpdateSlotRules();
    const size_t known = slotRules_.size() - 1;
    const uint8_t* table = slotRules_.data();
    for (size_t i = 0; i < count; ++i) ruled[i] = table[std::min<size_t>(static_cast<unsigned>(slots[i]), known)];
}

bool CCstHandler::EvaluateMacro(const std::string& macroText, const std::string& feature, OptionList* options)
{
    if (!options || !view_) return false;
    CstQuestion question(view_.get());
    std::unique_ptr<CTarget> target = CreateConstraintTarget(feature, macroText, access_.get(), view_.get());
    auto* macro = dynamic_cast<CTarget_Macro*>(target.get());
    return macro && macro->GetOptionsViaMacro(options);
}

}  // namespace Qvpf
