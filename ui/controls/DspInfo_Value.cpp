/*
 * Moves an integer between the model and the binding, with an unreadable value loaded as 0, and
 * derives the width of the entry field from its limits.
 */
#include "ui/controls/DspInfo_Value.h"

#include <algorithm>

#include "framework/model/IDataMgr.h"
#include "ui/controls/DspInfo_Text.h"

namespace Qvui {

bool CDspInfo_Value::SetFeature(const std::string& name)
{
    if (!CDspInfo::SetFeature(name)) return false;
    // The width stays 1 when neither limit has a text; limits "100" and "-50" both take three
    // characters, so the width becomes 3.
    textWidth_ = 1;
    minLength_ = 1;
    std::string text;
    maxValue_ = ReadLimitAttribute(GetDataMgr(), name, "*MaxValue:", &text);
    if (!text.empty()) textWidth_ = static_cast<int>(text.size());
    text.clear();
    minValue_ = ReadLimitAttribute(GetDataMgr(), name, "*MinValue:", &text);
    textWidth_ = std::max(textWidth_, static_cast<int>(text.size()));
    return true;
}

bool CDspInfo_Value::LoadValue()
{
    int current = 0;
    if (!GetDataMgr() || FAILED(GetDataMgr()->GetOption(GetFeatureName(), &current))) current = 0;
    if (current == value_) return false;
    value_ = current;
    return true;
}

bool CDspInfo_Value::StoreValue()
{
    int current = 0;
    if (!GetDataMgr()) return false;
    // A failed read does not count as a match, so the held value is still written.
    if (SUCCEEDED(GetDataMgr()->GetOption(GetFeatureName(), &current)) && current == value_) return false;
    GetDataMgr()->SetOption(GetFeatureName(), value_);
    return true;
}

// The value is held before the action runs, and the result is then the action's own.
bool CDspInfo_Value::SetValueChecked(Qvpf::CCstMessageCreator* creator, int value)
{
    if (value == GetValue() || !GetDataMgr()) return false;
    SetValue(value);
    return GetDataMgr()->ApplyConstraintAction(GetFeatureName(), value, GetModelContext(), creator);
}

}  // namespace Qvui
