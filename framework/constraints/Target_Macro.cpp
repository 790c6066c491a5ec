// Macro targets: "@Name" evaluates the description's "*ConstraintMacro:" (or "*Macro:") entry of that
// name. Its "*Switch:" entries read a feature's value (tentative values first) or, for "$Name", the
// global keyword "*Name:"; the first "*Case:" whose option set holds the value leads on to that case's
// own switches, and a "*Return:" gives the result, itself a target text.
#include <algorithm>

#include "framework/constraints/CstDMM.h"
#include "framework/constraints/Target.h"
#include "framework/constraints/TargetDepth.h"
#include "win/error.h"

namespace Qvpf {

bool CTarget_Macro::LoadMacroText(DxdNode* macro)
{
    if (!access_ || text_.empty()) return false;
    std::string name = text_.substr(1);
    return access_->FindNode(nullptr, "*ConstraintMacro:", name.c_str(), macro) ||
           access_->FindNode(nullptr, "*Macro:", name.c_str(), macro);
}

bool CTarget_Macro::ResolveValueReference(const DxdNode& switchEntry, std::string* reference, std::string* value)
{
    if (!access_ || !view_ || !access_->GetNodeValue(&switchEntry, reference)) return false;
    if (SUCCEEDED(view_->GetCurrentValue(*reference, value))) return true;
    if (reference->empty() || reference->front() != '$') {
        // A case can test for this word to catch a feature the printer lacks.
        *value = "E_FAIL";
        return true;
    }
    return SUCCEEDED(view_->GetGlobalAttribute("*" + reference->substr(1) + ":", value));
}

bool CTarget_Macro::EvaluateCase(const DxdNode& switchEntry, DxdNode* caseEntry)
{
    std::string reference, value;
    if (!ResolveValueReference(switchEntry, &reference, &value)) return false;
    std::vector<DxdNode> cases;
    access_->EnumNodes(&switchEntry, "*Case:", &cases);
    for (const auto& entry : cases) {
        std::string text;
        if (!access_->GetNodeValue(&entry, &text)) continue;
        OptionList set;
        CreateConstraintTarget(reference, text, access_, view_)->ApplyTo(&set);
        if (std::find(set.begin(), set.end(), value) != set.end()) {
            *caseEntry = entry;
            return true;
        }
    }
    return false;
}

bool CTarget_Macro::EvaluateSwitch(const DxdNode& entry, DxdNode* result)
{
    TargetDepth depth;
    if (!DepthAllowed(depth)) return false;
    if (!access_) return false;
    DxdNode switchEntry;
    for (DWORD i = 0; access_->GetChildNode(&entry, "*Switch:", i, &switchEntry); ++i) {
        if (CMacroSwitchMap* map = view_ ? view_->GetSwitchMap() : nullptr) {
            std::string reference, value;
            if (ResolveValueReference(switchEntry, &reference, &value)) map->Set(reference, value);
        }
        DxdNode caseEntry;
        if (EvaluateCase(switchEntry, &caseEntry) && EvaluateSwitch(caseEntry, result)) return true;
    }
    return access_->GetChildNode(&entry, "*Return:", 0, result);
}

namespace {

// One macro being worked out. Its name stays on the view's macro stack meanwhile, so that a macro that
// leads back to itself is found: that inner reference has no result, and the evaluation ends instead of
// recursing until the depth limit (a cycle that branches would take exponential time to get there). What
// the macros between the two meetings found then depends on where the cycle was entered, so only the
// macro that met itself, and those below it, may keep their outcome for the question. An outcome that
// the depth limit cut short is kept for its own nesting level only.
class MacroFrameScope {
public:
    MacroFrameScope(CCstDMM* view, const std::string& name) : view_(view)
    {
        if (!view_) return;
        auto& stack = view_->MacroStack();
        for (size_t i = 0; i < stack.size(); ++i) {
            if (stack[i].name == name) {
                view_->NoteMacroCut(static_cast<long>(i));
                view_ = nullptr;
                cycle_ = true;
                return;
            }
        }
        index_ = static_cast<long>(stack.size());
        stack.push_back({name, kNoMacroCut, false});
    }
    ~MacroFrameScope()
    {
        if (!view_) return;
        auto& stack = view_->MacroStack();
        MacroFrame frame = std::move(stack.back());
        stack.pop_back();
        if (stack.empty()) return;
        stack.back().lowestCut = std::min(stack.back().lowestCut, frame.lowestCut);
        stack.back().depthCut = stack.back().depthCut || frame.depthCut;
    }
    MacroFrameScope(const MacroFrameScope&) = delete;
    MacroFrameScope& operator=(const MacroFrameScope&) = delete;

    bool IsCycle() const { return cycle_; }
    // Whether what was found is the macro's own outcome, whatever is being worked out around it.
    bool MayKeep() const { return view_ && view_->MacroStack().back().lowestCut >= index_; }
    // The level the outcome holds at (MacroOutcome).
    int KeptLevel() const { return view_ && view_->MacroStack().back().depthCut ? TargetDepth::Level() : 0; }

private:
    CCstDMM* view_;
    long index_ = 0;
    bool cycle_ = false;
};

}  // namespace

bool CTarget_Macro::ChooseResult(std::string* text)
{
    DxdNode macro, result;
    return LoadMacroText(&macro) && EvaluateSwitch(macro, &result) && access_->GetNodeValue(&result, text);
}

bool CTarget_Macro::ResultText(MacroOutcome* kept, std::string* text)
{
    if (kept && kept->chosen && MacroOutcome::HoldsAt(kept->chosenLevel, TargetDepth::Level())) {
        *text = kept->resultText;
        return kept->hasResult;
    }
    return ChooseResult(text);
}

std::unique_ptr<CTarget> CTarget_Macro::ResultTarget(MacroOutcome* kept, std::string* text)
{
    if (!ResultText(kept, text)) return nullptr;
    return CreateConstraintTarget(feature_, *text, access_, view_);
}

bool CTarget_Macro::MatchResult(const std::string& option, bool* match)
{
    TargetDepth depth;
    if (!DepthAllowed(depth)) return false;
    const std::string name = text_.empty() ? std::string() : text_.substr(1);
    MacroOutcome* kept = view_ ? view_->FindMacroOutcome(name, feature_) : nullptr;
    bool hasResult = false, matched = false;
    auto known = kept ? kept->matches.find(option) : std::map<std::string, MacroOutcome::Match>::iterator();
    if (kept && known != kept->matches.end() && MacroOutcome::HoldsAt(known->second.level, TargetDepth::Level())) {
        hasResult = known->second.hasResult;
        matched = known->second.match;
    } else {
        MacroFrameScope frame(view_, name);
        if (frame.IsCycle()) return false;
        std::string text;
        std::unique_ptr<CTarget> result = ResultTarget(kept, &text);
        const bool chosen = result != nullptr;
        if (chosen) hasResult = result->MatchResult(option, &matched);
        if (!hasResult) matched = false;
        if (frame.MayKeep() && (kept = view_->FindMacroOutcome(name, feature_))) {
            const int level = frame.KeptLevel();
            kept->KeepChoice(level, chosen, text);
            kept->matches[option] = {hasResult, matched, level};
        }
    }
    if (!hasResult) return false;
    *match = matched != negated_;
    return true;
}

bool CTarget_Macro::IsMatch(const std::string& option)
{
    bool match = false;
    return MatchResult(option, &match) && match;
}

bool CTarget_Macro::GetOptionsRaw(OptionList* list)
{
    TargetDepth depth;
    if (!DepthAllowed(depth)) return false;
    const std::string name = text_.empty() ? std::string() : text_.substr(1);
    MacroOutcome* kept = view_ ? view_->FindMacroOutcome(name, feature_) : nullptr;
    bool hasResult = false;
    OptionList set;
    int op = TargetOperator_Union;
    if (kept && kept->optionsKnown && MacroOutcome::HoldsAt(kept->optionsLevel, TargetDepth::Level())) {
        hasResult = kept->optionsResult;
        set = kept->options;
        op = kept->optionsOperator;
    } else {
        MacroFrameScope frame(view_, name);
        if (frame.IsCycle()) return false;
        std::string text;
        std::unique_ptr<CTarget> result = ResultTarget(kept, &text);
        const bool chosen = result != nullptr;
        if (chosen) {
            hasResult = result->GetOptions(&set);
            op = result->GetOperator();
        }
        if (frame.MayKeep() && (kept = view_->FindMacroOutcome(name, feature_))) {
            const int level = frame.KeptLevel();
            kept->KeepChoice(level, chosen, text);
            kept->optionsKnown = true;
            kept->optionsLevel = level;
            kept->optionsResult = hasResult;
            kept->options = set;
            kept->optionsOperator = op;
        }
    }
    if (!hasResult) return false;
    // The result merges into the list by its own operator, as any target does.
    OptionList work = *list;
    MergeOptionSet(&work, set, op);
    ResolveSameAsPaperSize(&work);
    *list = std::move(work);
    return true;
}

bool CTarget_Macro::FindSwitchReference(std::string* reference, std::string* value)
{
    DxdNode macro, switchEntry;
    return LoadMacroText(&macro) && access_->GetChildNode(&macro, "*Switch:", 0, &switchEntry) &&
           ResolveValueReference(switchEntry, reference, value);
}

bool EvaluateConstraintMacro(CDeviceDescription_PlugIn* description, IDeviceModelMgr* manager,
                             const std::string& text, const std::string& feature, OptionList* options,
                             CMacroSwitchMap* inputs)
{
    if (!description || !manager || !options) return false;
    CDXDAccess access(description);
    CCstDMM view(manager);
    if (inputs) view.SetSwitchMap(inputs);
    CstQuestion question(&view);
    std::unique_ptr<CTarget> target = CreateConstraintTarget(feature, text, &access, &view);
    auto* macro = dynamic_cast<CTarget_Macro*>(target.get());
    return macro && macro->GetOptionsViaMacro(options);
}

}  // namespace Qvpf
