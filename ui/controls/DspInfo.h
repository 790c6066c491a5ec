// The feature binding of a control: the one object through which a control reads and writes its feature. It
// knows the feature's name, display name and display state (from the constraint engine); the subclasses add the
// option list with per-option states (CDspInfo_Select), free text (CDspInfo_Text), an integer value with its
// limits (CDspInfo_Value) and options plus typed text (CDspInfo_SelectText). CreateDspInfo picks the class from
// the model.
#pragma once

#include <cstdint>
#include <string>

namespace Qvpf {
class CCstMessageCreator;
class ICstHandler;
class IDataMgr;
}  // namespace Qvpf

namespace Qvui {

// Display states of a control and of a feature.
enum DisplayState : int {
    kStateNormal = 0,
    kStateChecked = 6,
    kStateDimmed = 7,
    kStateHidden = 8,
};

class CDspInfo {
public:
    // Neither is owned; a null model context stands for the data manager's own constraint handler.
    CDspInfo(Qvpf::IDataMgr* dataMgr, Qvpf::ICstHandler* modelContext) : dataMgr_(dataMgr), context_(modelContext) {}
    virtual ~CDspInfo() = default;
    CDspInfo(const CDspInfo&) = delete;
    CDspInfo& operator=(const CDspInfo&) = delete;

    // Binds another feature: its display name read, the state back to normal; false when it is the same one.
    virtual bool SetFeature(const std::string& name);
    // The display state from the engine's level of the feature; whether it changed. Levels 1 to 6 say nothing
    // about the whole feature and keep the state.
    virtual bool UpdateState();
    virtual bool UpdateOptionStates() { return false; }
    virtual bool Update(const std::string& name);
    // Reads the setting; whether what the binding holds changed.
    virtual bool LoadValue() { return false; }
    // Writes what the binding holds without constraint checks; whether the setting changed.
    virtual bool StoreValue() { return false; }
    virtual bool SetValueChecked(Qvpf::CCstMessageCreator* /*creator*/, int /*value*/) { return false; }
    virtual bool SelectOptionChecked(Qvpf::CCstMessageCreator* /*creator*/, uint32_t /*visibleIndex*/)
    {
        return false;
    }
    virtual const std::string& GetFeatureName() const { return feature_; }
    virtual const std::u16string& GetDisplayName() const { return displayName_; }
    virtual int GetState() const { return state_; }
    virtual uint32_t GetOptionCount() const { return 0; }
    virtual const std::string& GetOptionName(uint32_t /*index*/) const { return emptyName_; }
    virtual const std::u16string& GetOptionDisplayName(uint32_t /*index*/) const { return emptyText_; }
    virtual int GetOptionState(uint32_t /*index*/) const { return 0; }
    virtual uint32_t GetSelectedIndex() const { return 0; }
    virtual void SetSelectedIndex(uint32_t /*index*/) {}
    virtual uint32_t GetVisibleOptionCount(uint32_t /*limit*/) const { return 0; }
    virtual uint32_t VisibleToOptionIndex(uint32_t /*visibleIndex*/) const { return 0; }
    virtual uint32_t FindOptionByText(const std::u16string& /*text*/) const { return 0; }
    virtual uint32_t NextSelectableIndex() const { return 0; }
    virtual int GetMaxLength() const { return 0; }
    virtual int GetMinLength() const { return 0; }
    virtual const std::u16string& GetText() const { return emptyText_; }
    virtual void SetText(const std::u16string& /*text*/) {}
    virtual int GetMaxValue() const { return 0; }
    virtual int GetMinValue() const { return 0; }
    virtual int GetValue() const { return 0; }
    virtual void SetValue(int /*value*/) {}
    virtual Qvpf::IDataMgr* GetDataMgr() const { return dataMgr_; }
    virtual Qvpf::ICstHandler* GetModelContext() const;

protected:
    void SetState(int state) { state_ = state; }

private:
    Qvpf::IDataMgr* dataMgr_;
    Qvpf::ICstHandler* context_;
    std::string feature_;
    std::u16string displayName_;
    int state_ = kStateNormal;
    const std::string emptyName_;
    const std::u16string emptyText_;
};

// A new binding for the feature, owned by the caller: options give CDspInfo_SelectText with "*MaxLength:",
// else CDspInfo_Select; without options "*MaxValue:" gives CDspInfo_Value, "*MaxLength:" CDspInfo_Text, and
// anything else a plain CDspInfo. The feature name stays empty until the first SetFeature.
CDspInfo* CreateDspInfo(Qvpf::IDataMgr* dataMgr, const std::string& feature, Qvpf::ICstHandler* modelContext);

// Reads the first value of a feature attribute; false when it cannot be read or has no value.
bool ReadFirstFeatureValue(Qvpf::IDataMgr* dataMgr, const std::string& feature, const std::string& key,
                           std::string* value);

}  // namespace Qvui
