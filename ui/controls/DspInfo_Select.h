// The binding of a feature with a list of options: the options in the model's order with their display texts
// and the per-option states of the constraint engine, and the selected one. Lists show only the options that
// are not hidden: a "visible index" counts among those.
#pragma once

#include <vector>

#include "ui/controls/DspInfo.h"

namespace Qvui {

// What choosing an option would do, as a list shows it.
enum OptionState : int {
    kOptionFree = 0,
    kOptionSilentChange = 1,
    kOptionWarnedChange = 2,
    kOptionSelectionChange = 3,
    kOptionMarked = 4,
    kOptionNotAllowed = 5,
    kOptionDimmed = 7,
    kOptionHidden = 8,
};

class CDspInfo_Select : public CDspInfo {
public:
    struct OptionEntry {
        std::string name;
        std::u16string text;
        int state = kOptionFree;
    };

    using CDspInfo::CDspInfo;

    // Also reloads the options when they changed, unless the feature stayed and its "NeedOptionUpdate" is zero.
    bool SetFeature(const std::string& name) override;
    bool UpdateOptionStates() override;
    // The selected index from the current option (0 when it is not among the entries).
    bool LoadValue() override;
    bool StoreValue() override;
    // Selects the option at the visible index through the engine's action for it, which may show messages and
    // refuse; the index has moved already and the next LoadValue corrects a refusal. An index that names no
    // option changes nothing and answers false.
    bool SelectOptionChecked(Qvpf::CCstMessageCreator* creator, uint32_t visibleIndex) override;
    uint32_t GetOptionCount() const override { return static_cast<uint32_t>(entries_.size()); }
    const std::string& GetOptionName(uint32_t index) const override;
    const std::u16string& GetOptionDisplayName(uint32_t index) const override;
    int GetOptionState(uint32_t index) const override;
    uint32_t GetSelectedIndex() const override { return selected_; }
    void SetSelectedIndex(uint32_t index) override { selected_ = index; }
    // The number of options below the limit that are not hidden: the visible index of the entry at the limit.
    uint32_t GetVisibleOptionCount(uint32_t limit) const override;
    // The entry at the visible index; the entry count ("none") when there is none.
    uint32_t VisibleToOptionIndex(uint32_t visibleIndex) const override;
    // The first entry with the display text; the entry count when none has it.
    uint32_t FindOptionByText(const std::u16string& text) const override;
    // The next entry after the selected one (wrapping) in a state that may be chosen freely or with a warning;
    // the selected index when there is none.
    uint32_t NextSelectableIndex() const override;

    virtual void AddOption(const std::string& name, const std::u16string& text, int state);
    virtual void ClearOptions();
    // Replaces the entries when the model's names or texts differ (states are not compared); the selected index
    // stays.
    virtual bool ReloadOptions();
    virtual bool LoadOptions(std::vector<OptionEntry>* entries);

    const std::vector<OptionEntry>& Entries() const { return entries_; }

private:
    bool NeedsNoOptionUpdate();

    std::vector<OptionEntry> entries_;
    uint32_t selected_ = 0;
};

}  // namespace Qvui
