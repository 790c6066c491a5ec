/*
 * Turns the text of one constraints entry into a feature, an optional target, an action, items and
 * a message key, and uses them to match options and fill explanations. LoadText has to succeed
 * first: it splits the text, builds the target from the subject and fixes the item words that can
 * be read at once. Matching and option listing then go through the target, while ApplyTo resolves
 * the remaining item words on each call, so its conditions follow the settings of that moment.
 */
#include "framework/constraints/Constraint.h"

#include <algorithm>

#include "framework/constraints/ConstraintText.h"
#include "framework/constraints/CstDMM.h"
#include "win/error.h"

namespace Qvpf {

namespace {

constexpr char kSameAsPaperSize[] = "SameAsPaperSize";
// A subject with this name is stored under OutputPaperSize, with the option above left out of its
// matches.
constexpr char kNotSameAsPaperSizeFeature[] = "OutputPaperSize_NotSameAsPaperSize";

}  // namespace

bool SplitConstraintText(const std::string& text, std::string* subject, std::string* action, std::string* items,
                         std::string* message)
{
    size_t open = text.find('(');
    if (open == std::string::npos) return false;
    size_t first = 0, second = 0, third = 0;
    // Commas inside nested parentheses do not divide. In LIST(A,B,C,D) the dividing commas stand
    // at 6, 8 and 10. The outputs are written only after two were found, so a false answer leaves
    // them untouched.
    if (!FoundTopLevel(text, open + 1, ",", &first) || !FoundTopLevel(text, first + 1, ",", &second)) return false;
    *subject = text.substr(open + 1, first - open - 1);
    *action = text.substr(first + 1, second - first - 1);
    // The text ends with the list's ")", which belongs to no part.
    size_t end = text.size() - 1;
    // No fourth comma is searched for, so further commas stay in the message. Without a third one
    // the rest is all items.
    if (FoundTopLevel(text, second + 1, ",", &third)) {
        *items = text.substr(second + 1, third - second - 1);
        *message = text.substr(third + 1, end > third ? end - third - 1 : 0);
    } else {
        *items = second + 1 <= end ? text.substr(second + 1, end - second - 1) : std::string();
        message->clear();
    }
    return true;
}

bool CConstraint::Load(const DxdNode& entry)
{
    std::string text;
    return access_ && access_->GetNodeValue(&entry, &text) && LoadText(text);
}

bool CConstraint::LoadText(const std::string& text)
{
    std::string subject, action, items, message;
    if (!SplitConstraintText(text, &subject, &action, &items, &message)) return false;

    // The marker stays with the target: PaperSize.A4 gives the feature PaperSize and the target
    // text ".A4". Without a marker the whole subject is the feature.
    size_t marker = subject.find_first_of(".#^$:&");
    feature_ = subject.substr(0, marker);
    excludesSameAsPaperSize_ = feature_ == kNotSameAsPaperSizeFeature;
    if (excludesSameAsPaperSize_) feature_ = "OutputPaperSize";
    // A repeated load must not keep the target of the previous text when the new subject has none.
    target_.reset();
    targetKind_ = TargetKind_Feature;
    if (marker != std::string::npos) {
        target_ = CreateConstraintTarget(feature_, subject.substr(marker), access_, view_);
        targetKind_ = target_->GetKind();
    }
    action_ = action == "NORMAL" ? NORMAL : ReadAction(action);
    ReadItems(items);
    messageKey_ = message;
    return true;
}

int CConstraint::ReadAction(const std::string& word)
{
    for (const auto& entry : kActionWords) {
        if (word != entry.word) continue;
        if (entry.kind >= 0) return entry.kind;
        // Only DIMOUTNOTALLOW gets here. The policy is read once, at load; without a view or a
        // readable policy the entry dims out.
        std::string policy;
        bool read = view_ && SUCCEEDED(view_->GetGlobalAttribute(kDimoutNotAllowPolicyKey, &policy));
        return read && policy == "NOTALLOW" ? NOTALLOW : DIMOUT;
    }
    // A word this system does not know constrains nothing.
    return NORMAL;
}

void CConstraint::ReadItems(const std::string& text)
{
    items_.clear();
    if (text == "NONE") return;
    std::vector<std::string> pieces;
    size_t word = text.find("LIST");
    if (word == std::string::npos) {
        pieces.push_back(text);
    } else {
        size_t open = text.find('(', word);
        // LIST(A.1,B.2) starts at 5 and yields A.1 and B.2. The first ")" ends the list, and a
        // piece with no delimiter after it is dropped.
        for (size_t start = open == std::string::npos ? text.size() : open + 1; start <= text.size();) {
            size_t end = text.find_first_of(",)", start);
            if (end == std::string::npos) break;
            pieces.push_back(text.substr(start, end - start));
            if (text[end] == ')') break;
            start = end + 1;
        }
    }
    for (const auto& piece : pieces) {
        SolutionEntry item;
        // The first dot divides, so B.1.2 means option 1.2 of B. A piece without a dot serves as
        // both feature and option.
        size_t dot = piece.find('.');
        item.feature = piece.substr(0, dot);
        item.option = dot == std::string::npos ? piece : piece.substr(dot + 1);
        // These words are fixed now; an unreadable one drops its item.
        auto firstValue = [&](const std::string& feature, std::string* out) {
            std::vector<std::string> values;
            if (!view_ || FAILED(view_->GetFeatureAttribute(feature, kFactoryDefaultKey, &values)) || values.empty())
                return false;
            *out = values.front();
            return true;
        };
        bool keep = true;
        // DEFAULT_PAPERSIZE borrows the default of PaperSize, but the item keeps its own feature.
        // CURRENT is frozen here, unlike the CURRENT_ words that ResolveItemOption reads later.
        if (item.option == "DEFAULT") keep = firstValue(item.feature, &item.option);
        else if (item.option == "DEFAULT_PAPERSIZE") keep = firstValue("PaperSize", &item.option);
        else if (item.option == "CURRENT") keep = view_ && SUCCEEDED(view_->GetModelValue(item.feature, &item.option));
        if (keep) items_.push_back(item);
    }
}

bool CConstraint::IsMatch(const std::string& feature, const std::string& option)
{
    // A whole-feature entry matches no single option; callers have to look at the target kind for
    // it.
    if (feature != feature_ || targetKind_ == TargetKind_Feature || !target_) return false;
    if (excludesSameAsPaperSize_ && option == kSameAsPaperSize) return false;
    return target_->IsMatch(option);
}

bool CConstraint::IsMatchText(const std::string& feature, const std::u16string& text)
{
    return feature == feature_ && targetKind_ == TargetKind_Length && target_ && target_->IsMatchText(text);
}

bool CConstraint::GetAllowedOptions(CCstOptionsInfo* info)
{
    if (!info) return false;
    OptionList options;
    // A whole-feature entry has no target, so it adds nothing and still answers true.
    if (target_) target_->ApplyTo(&options);
    for (const auto& option : options)
        if (!(excludesSameAsPaperSize_ && option == kSameAsPaperSize)) info->Add(option, action_, messageKey_);
    return true;
}

bool CConstraint::DescribeTo(CWhyCstInfo* why)
{
    if (!why) return false;
    // The feature is added even when its value cannot be read; without a view the value is empty.
    std::string value;
    if (view_) view_->GetCurrentValue(feature_, &value);
    why->AddTarget(feature_, value, action_);
    return true;
}

bool CConstraint::ResolveItemOption(const SolutionEntry& item, std::string* option)
{
    if (item.option == "CURRENT_PAPERSIZE" || item.option == "CURRENT_OUTPUTPAPERSIZE") {
        const char* feature = item.option == "CURRENT_PAPERSIZE" ? "PaperSize" : "OutputPaperSize";
        return view_ && SUCCEEDED(view_->GetCurrentValue(feature, option));
    }
    if (!item.option.empty() && item.option.front() == '@') {
        // The macro is evaluated through a temporary target on each call, and only its first
        // option is used.
        std::unique_ptr<CTarget> target = CreateConstraintTarget(item.feature, item.option, access_, view_);
        auto* macro = dynamic_cast<CTarget_Macro*>(target.get());
        OptionList options;
        if (!macro || !macro->GetOptionsViaMacro(&options) || options.empty()) return false;
        *option = options.front();
        return true;
    }
    *option = item.option;
    return true;
}

bool CConstraint::ApplyTo(CWhyCstInfo* why)
{
    if (!why) return false;
    // Marked, shown and checked options explain themselves without raising what the change leads to: a
    // state-only kind above a change would drop the change's follow-ups and, as the kind of the change,
    // refuse it.
    const bool stateOnly = action_ == MARKED || action_ == SHOW || action_ == CHECKED;
    // The kind only rises: SELECTION (4) replaces CHANGE (2), but a later SILENTCHANGE (1) leaves
    // it at 4.
    if (!stateOnly && why->GetActionKind() < action_) why->SetActionKind(action_);
    why->SetMessageKey(messageKey_);
    for (const auto& item : items_) {
        std::string option;
        // An item that cannot be resolved is left out, and the others are still added.
        if (ResolveItemOption(item, &option)) why->AddCondition(item.feature, option, action_);
    }
    return true;
}

bool CConstraint::ReportSwitchValues(CWhyCstInfo* why)
{
    // The record belongs to the view rather than to this entry, so it holds whatever the view's
    // map contains at the time of the call.
    CMacroSwitchMap* map = view_ ? view_->GetSwitchMap() : nullptr;
    if (!why || !map || map->GetMap().empty()) return false;
    for (const auto& [reference, value] : map->GetMap()) why->AddSwitchValue(reference, value, action_);
    return true;
}

}  // namespace Qvpf
