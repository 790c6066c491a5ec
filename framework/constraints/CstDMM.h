// The constraint engine's view of the settings: reads go to an overlay of tentative values first and
// then to the device model manager; tentative changes only touch the overlay. The engine reasons about
// a change without ever writing a setting until the user has agreed to the outcome.
#pragma once

#include <list>
#include <map>
#include <string>
#include <vector>

#include "framework/constraints/MacroSwitchMap.h"
#include "framework/model/IDeviceModelMgr.h"
#include "win/types.h"

namespace Qvpf {

class CCstDMM {
public:
    // The manager is not owned; the overlay starts empty and no switch map is attached.
    explicit CCstDMM(IDeviceModelMgr* manager) : manager_(manager) {}
    virtual ~CCstDMM() = default;
    CCstDMM(const CCstDMM&) = delete;
    CCstDMM& operator=(const CCstDMM&) = delete;

    // True for "PageOrder" (always offered by the driver core) and for every feature the manager lists.
    virtual bool IsFeatureUsable(const std::string& feature);
    virtual HRESULT EnumFeatures(std::vector<std::string>* features);
    virtual HRESULT EnumOptions(const std::string& feature, std::list<std::string>* options, int flag);
    // flag selects a part of the option list (0: all options).
    virtual HRESULT GetOptionList(const std::string& feature, std::vector<std::string>* options, int flag);
    virtual HRESULT GetGlobalAttribute(const std::string& key, std::string* value);
    virtual HRESULT GetFeatureAttribute(const std::string& feature, const std::string& key,
                                        std::vector<std::string>* values);
    virtual HRESULT GetOptionAttribute(const std::string& feature, const std::string& option, const std::string& key,
                                       std::vector<std::string>* values);
    // The tentative value when there is one (always S_OK), else the manager's.
    virtual HRESULT GetCurrentValueW(const std::string& feature, std::u16string* value);
    virtual HRESULT GetCurrentValue(const std::string& feature, std::string* value);
    // The manager's value, tentative values ignored.
    virtual HRESULT GetModelValue(const std::string& feature, std::string* value);
    // E_FAIL and nothing stored when the text cannot be converted.
    virtual HRESULT SetTentativeValueW(const std::string& feature, const std::u16string& value);
    virtual HRESULT SetTentativeInt(const std::string& feature, int value);
    virtual HRESULT SetTentativeValue(const std::string& feature, const std::string& value);
    virtual void RemoveTentativeValue(const std::string& feature);
    virtual void ClearOverlay();
    virtual const std::map<std::string, std::string>& GetOverlay() const { return overlay_; }
    virtual IDeviceModelMgr* GetModel() const { return manager_; }
    // A new manager makes every tentative value meaningless, so they are dropped.
    virtual void SetModel(IDeviceModelMgr* manager);
    // The map is neither created nor freed here.
    virtual void SetSwitchMap(CMacroSwitchMap* map) { switchMap_ = map; }
    virtual CMacroSwitchMap* GetSwitchMap() const { return switchMap_; }

private:
    IDeviceModelMgr* manager_;
    std::map<std::string, std::string> overlay_;
    CMacroSwitchMap* switchMap_ = nullptr;
};

}  // namespace Qvpf
