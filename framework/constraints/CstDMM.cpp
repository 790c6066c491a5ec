/*
 * Reads of a setting look in the overlay first and fall through to the manager; writes touch the
 * overlay alone. Two stores save work while a question is open: the manager's values, which
 * survive tentative changes, and the macro outcomes, which do not. The methods that set or remove
 * one tentative value end in Changed, which keeps the outcomes and the observer in step with the
 * overlay.
 */
#include "framework/constraints/CstDMM.h"

#include <algorithm>

#include "framework/util/TextConversion.h"
#include "win/error.h"

namespace Qvpf {

bool CCstDMM::IsFeatureUsable(const std::string& feature)
{
    // Answered ahead of the manager check, so it holds even with no manager set.
    if (feature == "PageOrder") return true;
    if (!manager_) return false;
    PCSTR* names = nullptr;
    DWORD count = 0;
    if (FAILED(manager_->EnumFeatures(&names, &count)) || !names) return false;
    for (DWORD i = 0; i < count; ++i)
        if (names[i] && feature == names[i]) return true;
    return false;
}

HRESULT CCstDMM::EnumFeatures(std::vector<std::string>* features)
{
    return manager_ ? manager_->EnumFeatures(features) : E_FAIL;
}

HRESULT CCstDMM::EnumOptions(const std::string& feature, std::list<std::string>* options, int flag)
{
    return manager_ ? manager_->EnumOptions(feature, options, flag) : E_FAIL;
}

HRESULT CCstDMM::GetOptionList(const std::string& feature, std::vector<std::string>* options, int flag)
{
    return manager_ ? manager_->EnumOptions(feature, options, flag) : E_FAIL;
}

HRESULT CCstDMM::GetGlobalAttribute(const std::string& key, std::string* value)
{
    return manager_ ? manager_->GetGlobalAttribute(key, value) : E_FAIL;
}

HRESULT CCstDMM::GetFeatureAttribute(const std::string& feature, const std::string& key,
                                     std::vector<std::string>* values)
{
    return manager_ ? manager_->GetFeatureAttribute(feature, key, values) : E_FAIL;
}

HRESULT CCstDMM::GetOptionAttribute(const std::string& feature, const std::string& option, const std::string& key,
                                    std::vector<std::string>* values)
{
    return manager_ ? manager_->GetOptionAttribute(feature, option, key, values) : E_FAIL;
}

HRESULT CCstDMM::GetCurrentValueW(const std::string& feature, std::u16string* value)
{
    if (!value) return E_INVALIDARG;
    if (observer_) observer_->OnRead(feature);
    auto it = overlay_.find(feature);
    if (it != overlay_.end()) {
        // Settings texts are UTF-8 throughout the framework, so the overlay converts the same way.
        *value = Utf8ToWide(it->second);
        return S_OK;
    }
    return manager_ ? manager_->GetOption(feature, value) : E_FAIL;
}

HRESULT CCstDMM::GetCurrentValue(const std::string& feature, std::string* value)
{
    if (!value) return E_INVALIDARG;
    // Told before the lookup, so a read that then fails counts too: the solution search must know
    // every feature a step asked about.
    if (observer_) observer_->OnRead(feature);
    auto it = overlay_.find(feature);
    if (it != overlay_.end()) {
        *value = it->second;
        return S_OK;
    }
    return GetModelValue(feature, value);
}

HRESULT CCstDMM::GetModelValue(const std::string& feature, std::string* value)
{
    if (!value) return E_INVALIDARG;
    if (!manager_) return E_FAIL;
    // Outside a question no EndQuestion would come to drop a kept value, so the manager is asked
    // each time.
    if (questions_ == 0) return manager_->GetOption(feature, value);
    auto it = modelValues_.find(feature);
    if (it == modelValues_.end()) {
        // A failure is kept like a success, so an unreadable feature is not asked again within the
        // question.
        ModelValue read{E_FAIL, {}};
        read.result = manager_->GetOption(feature, &read.value);
        it = modelValues_.emplace(feature, std::move(read)).first;
    }
    *value = it->second.value;
    return it->second.result;
}

HRESULT CCstDMM::SetTentativeValueW(const std::string& feature, const std::u16string& value)
{
    // Cuts at the first NUL, so "A4\0xy" is kept as "A4"; without a NUL, find gives npos and the
    // whole text stays.
    std::u16string text = value.substr(0, value.find(u'\0'));
    std::string narrow = WideToUtf8(text);
    // An empty result from a non-empty text means the conversion failed; an empty text is a valid
    // value and is stored.
    if (narrow.empty() && !text.empty()) return E_FAIL;
    overlay_[feature] = narrow;
    Changed(feature);
    return S_OK;
}

HRESULT CCstDMM::SetTentativeInt(const std::string& feature, int value)
{
    overlay_[feature] = IntToString(value);
    Changed(feature);
    return S_OK;
}

HRESULT CCstDMM::SetTentativeValue(const std::string& feature, const std::string& value)
{
    overlay_[feature] = value;
    Changed(feature);
    return S_OK;
}

void CCstDMM::RemoveTentativeValue(const std::string& feature)
{
    overlay_.erase(feature);
    Changed(feature);
}

void CCstDMM::ClearOverlay()
{
    overlay_.clear();
    macroOutcomes_.clear();
}

void CCstDMM::SetModel(IDeviceModelMgr* manager)
{
    manager_ = manager;
    overlay_.clear();
    macroOutcomes_.clear();
    modelValues_.clear();
}

// Call it after the overlay was altered: the solution search's OnWrite reads the new value back
// from there.
void CCstDMM::Changed(const std::string& feature)
{
    // A macro may read any setting: what it gave before the change may be wrong after it.
    macroOutcomes_.clear();
    if (observer_) observer_->OnWrite(feature);
}

void CCstDMM::EndQuestion()
{
    // Questions nest: with two open, the first end takes the count from 2 to 1 and keeps
    // everything, the second drops it. A surplus call leaves the count at 0.
    if (questions_ > 0 && --questions_ == 0) {
        macroOutcomes_.clear();
        modelValues_.clear();
    }
}

MacroOutcome* CCstDMM::FindMacroOutcome(const std::string& macro, const std::string& feature)
{
    if (questions_ == 0 || switchMap_) return nullptr;
    // The pointer stays good while other outcomes are added, but any tentative change clears the
    // map and leaves it dangling.
    return &macroOutcomes_[macro + '\n' + feature];
}

void CCstDMM::NoteMacroCut(long frame)
{
    // Keeps the outermost frame met: cuts at 3, 1 and 2 leave 1.
    if (!macroStack_.empty()) macroStack_.back().lowestCut = std::min(macroStack_.back().lowestCut, frame);
}

void CCstDMM::NoteDepthCut()
{
    if (!macroStack_.empty()) macroStack_.back().depthCut = true;
}

}  // namespace Qvpf
