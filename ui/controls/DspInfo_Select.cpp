/*
 * Mirrors a feature's option list from the model, overlays the constraint engine's level on each
 * entry, and tracks the selection as an index into the full list. SetFeature loads the entries,
 * UpdateOptionStates then sets their states, and LoadValue matches the current setting to an
 * index. Hidden entries stay in the list, so positions coming from a window must pass through
 * VisibleToOptionIndex. Changes go back either directly through StoreValue or through the engine
 * in SelectOptionChecked.
 */
#include "ui/controls/DspInfo_Select.h"

#include <cstring>

#include "framework/constraints/CstHandler.h"
#include "framework/constraints/CstOptionsInfo.h"
#include "framework/features/FeatureLogic.h"
#include "framework/model/IDataMgr.h"
#include "framework/settings/CustomizeInfo.h"

namespace Qvui {
namespace {

// The engine's option level as the state a list shows; -1 keeps the previous state.
int StateOfLevel(int level, bool warningsShown)
{
    // With warnings off, levels 2 and 3 are shown as silent changes, while level 4 stays
    // kOptionSelectionChange either way. Levels not listed, such as 0 and 8, give -1.
    switch (level) {
    case 1: return kOptionSilentChange;
    case 2: return warningsShown ? kOptionWarnedChange : kOptionSilentChange;
    case 3: return warningsShown ? kOptionSelectionChange : kOptionSilentChange;
    case 4: return kOptionSelectionChange;
    case 5: return kOptionMarked;
    case 6: return kOptionNotAllowed;
    case 7: return kOptionFree;
    case 9: return kOptionDimmed;
    case 10: return kOptionHidden;
    default: return -1;
    }
}

// The getters return references, so their out-of-range answers need objects that outlive the call.
const std::string kNoName;
const std::u16string kNoText;

}  // namespace

// True only when the attribute is readable and says zero; a missing or empty one gives false,
// which makes SetFeature reload the options.
bool CDspInfo_Select::NeedsNoOptionUpdate()
{
    DWORD type = 0;
    PBYTE data = nullptr;
    DWORD size = 0;
    Qvpf::IDataMgr* data_mgr = GetDataMgr();
    if (!data_mgr ||
        FAILED(data_mgr->GetFeatureAttribute(GetFeatureName().c_str(), "NeedOptionUpdate", &type, &data, &size)) ||
        !data || size == 0)
        return false;
    // Text needs its own test, since the character "0" is a nonzero byte and would fail the byte
    // check below. strnlen keeps the read within size when the data has no terminator.
    if (type == kADT_ASCII) {
        const std::string text(reinterpret_cast<const char*>(data),
                               strnlen(reinterpret_cast<const char*>(data), size));
        return text == "0" || text == "False";
    }
    for (DWORD i = 0; i < size; ++i)
        if (data[i] != 0) return false;
    return true;
}

bool CDspInfo_Select::SetFeature(const std::string& name)
{
    const bool changed = CDspInfo::SetFeature(name);
    // The base class has already stored the name here, so the attribute is read for the current
    // feature. A newly bound feature skips this test and reloads.
    if (!changed && NeedsNoOptionUpdate()) return false;
    const bool reloaded = ReloadOptions();
    return changed || reloaded;
}

bool CDspInfo_Select::LoadOptions(std::vector<OptionEntry>* entries)
{
    Qvpf::IDataMgr* data = GetDataMgr();
    std::vector<std::string> options;
    if (!data || FAILED(data->EnumOptions(GetFeatureName(), &options, 0))) return false;
    for (const auto& option : options) {
        OptionEntry entry{option, {}, kOptionFree};
        // An option without a display name keeps its place with an empty text, so the indexes
        // still follow the model's order.
        if (!data->GetOptionDisplayName(GetFeatureName(), option, &entry.text)) entry.text.clear();
        entries->push_back(std::move(entry));
    }
    return true;
}

bool CDspInfo_Select::ReloadOptions()
{
    std::vector<OptionEntry> loaded;
    if (!LoadOptions(&loaded)) return false;
    bool same = loaded.size() == entries_.size();
    for (size_t i = 0; same && i < loaded.size(); ++i)
        same = loaded[i].name == entries_[i].name && loaded[i].text == entries_[i].text;
    // Keeping the old entries also keeps their states. Replaced entries all start as kOptionFree
    // until UpdateOptionStates runs, and the selected index may name a different option until
    // LoadValue.
    if (same) return false;
    entries_ = std::move(loaded);
    return true;
}

void CDspInfo_Select::AddOption(const std::string& name, const std::u16string& text, int state)
{
    entries_.push_back(OptionEntry{name, text, state});
}

void CDspInfo_Select::ClearOptions()
{
    if (entries_.empty()) return;
    entries_.clear();
    selected_ = 0;
}

// Matches the engine's answers to the entries by option name, taking the first match. Without a
// handler the collected list is empty and every entry becomes free.
bool CDspInfo_Select::UpdateOptionStates()
{
    Qvpf::CCstOptionsInfo collected;
    if (Qvpf::ICstHandler* handler = GetModelContext())
        handler->CollectOptionStates(nullptr, 0, GetFeatureName(), &collected);
    const auto& items = collected.GetList();
    Qvpf::IDataMgr* data = GetDataMgr();
    const bool warnings = !items.empty() && data && Qvpf::IsWarningDisplayOn(data->GetDeviceModelMgr());
    bool changed = false;
    for (auto& entry : entries_) {
        // An option the engine does not report is unrestricted, so an earlier restriction is
        // dropped here.
        int next = kOptionFree;
        for (const auto& item : items) {
            if (item.option != entry.name) continue;
            next = StateOfLevel(item.level, warnings);
            // The administrator's locked default is never hidden from the user.
            if (next == kOptionHidden && data &&
                Qvpf::CCustomizeInfo(data->GetDeviceModelMgr()).IsLockedTo(GetFeatureName(), entry.name))
                next = -1;
            break;
        }
        // Both an unmapped level and a locked default that would be hidden arrive as -1 and keep
        // the state from the previous update.
        if (next < 0) next = entry.state;
        changed = changed || next != entry.state;
        entry.state = next;
    }
    return changed;
}

bool CDspInfo_Select::LoadValue()
{
    std::string current;
    Qvpf::IDataMgr* data = GetDataMgr();
    // A failed read may leave text behind, so it is cleared before the comparison.
    if (!data || FAILED(data->GetOption(GetFeatureName(), &current))) current.clear();
    uint32_t found = 0;
    for (uint32_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i].name == current) {
            found = i;
            break;
        }
    }
    // Compares indexes, not names: if the list was reloaded and the setting now sits at the same
    // position, this reports no change.
    const bool changed = found != selected_;
    selected_ = found;
    return changed;
}

bool CDspInfo_Select::StoreValue()
{
    Qvpf::IDataMgr* data = GetDataMgr();
    if (!data || selected_ >= entries_.size()) return false;
    std::string current;
    // An unchanged setting is not written again; if the current value cannot be read, the write
    // goes ahead.
    if (SUCCEEDED(data->GetOption(GetFeatureName(), &current)) && current == entries_[selected_].name) return false;
    data->SetOption(GetFeatureName(), entries_[selected_].name);
    return true;
}

bool CDspInfo_Select::SelectOptionChecked(Qvpf::CCstMessageCreator* creator, uint32_t visibleIndex)
{
    const uint32_t index = VisibleToOptionIndex(visibleIndex);
    // VisibleToOptionIndex answers the entry count for "none", which the range test catches.
    // Choosing the option already selected never reaches the engine.
    if (index >= entries_.size() || index == selected_) return false;
    selected_ = index;
    Qvpf::IDataMgr* data = GetDataMgr();
    if (!data) return false;
    return data->ApplyConstraintAction(GetFeatureName(), entries_[index].name, GetModelContext(), creator);
}

const std::string& CDspInfo_Select::GetOptionName(uint32_t index) const
{
    return index < entries_.size() ? entries_[index].name : kNoName;
}

const std::u16string& CDspInfo_Select::GetOptionDisplayName(uint32_t index) const
{
    return index < entries_.size() ? entries_[index].text : kNoText;
}

int CDspInfo_Select::GetOptionState(uint32_t index) const
{
    return index < entries_.size() ? entries_[index].state : kOptionFree;
}

// Inverse of VisibleToOptionIndex for entries that are not hidden. With four entries and the
// second hidden, limit 3 counts entries 0 and 2 and gives visible index 2.
uint32_t CDspInfo_Select::GetVisibleOptionCount(uint32_t limit) const
{
    uint32_t count = 0;
    for (uint32_t i = 0; i < limit && i < entries_.size(); ++i)
        if (entries_[i].state != kOptionHidden) ++count;
    return count;
}

uint32_t CDspInfo_Select::VisibleToOptionIndex(uint32_t visibleIndex) const
{
    uint32_t seen = 0;
    for (uint32_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i].state == kOptionHidden) continue;
        // The count rises only for entries that are not hidden. With the second of four entries
        // hidden, visible index 2 passes entries 0 and 2 and returns 3.
        if (seen++ == visibleIndex) return i;
    }
    return static_cast<uint32_t>(entries_.size());
}

uint32_t CDspInfo_Select::FindOptionByText(const std::u16string& text) const
{
    for (uint32_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].text == text) return i;
    return static_cast<uint32_t>(entries_.size());
}

uint32_t CDspInfo_Select::NextSelectableIndex() const
{
    const auto count = static_cast<uint32_t>(entries_.size());
    // Also keeps the modulo below from dividing by zero.
    if (count == 0) return selected_;
    for (uint32_t step = 1; step <= count; ++step) {
        // With four entries and index 2 selected, the search visits 3, 0 and 1, then stops on
        // returning to 2.
        const uint32_t i = (selected_ + step) % count;
        if (i == selected_) break;
        // Relies on the order of OptionState: values 0 to 3 can be chosen, while marked, not
        // allowed, dimmed and hidden lie above.
        if (entries_[i].state <= kOptionSelectionChange) return i;
    }
    return selected_;
}

}  // namespace Qvui
