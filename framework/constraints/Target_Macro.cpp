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
    if (!depth.Allowed() || !access_) return false;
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

std::unique_ptr<CTarget> CTarget_Macro::ResultTarget()
{
    DxdNode macro, result;
    std::string text;
    if (!LoadMacroText(&macro) || !EvaluateSwitch(macro, &result) || !access_->GetNodeValue(&result, &text))
        return nullptr;
    return CreateConstraintTarget(feature_, text, access_, view_);
}

bool CTarget_Macro::IsMatch(const std::string& option)
{
    TargetDepth depth;
    if (!depth.Allowed()) return false;
    std::unique_ptr<CTarget> result = ResultTarget();
    bool match = result && result->IsMatch(option);
    // Once the limit was reached anywhere below, the macro has no result, negated or not.
    if (!result || !depth.Allowed()) return false;
    return match != negated_;
}

bool CTarget_Macro::GetOptionsRaw(OptionList* list)
{
    TargetDepth depth;
    if (!depth.Allowed()) return false;
    std::unique_ptr<CTarget> result = ResultTarget();
    if (!result) return false;
    OptionList work = *list;
    result->ApplyTo(&work);
    ResolveSameAsPaperSize(&work);
    // A result reached through the fallback of an evaluation that ran into the limit is no result.
    if (!depth.Allowed()) return false;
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
                             const std::string& text, const std::string& feature, OptionList* options)
{
    if (!description || !manager || !options) return false;
    CDXDAccess access(description);
    CCstDMM view(manager);
    std::unique_ptr<CTarget> target = CreateConstraintTarget(feature, text, &access, &view);
    auto* macro = dynamic_cast<CTarget_Macro*>(target.get());
    return macro && macro->GetOptionsViaMacro(options);
}

}  // namespace Qvpf
