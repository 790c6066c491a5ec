// The host's device-model manager over an installed printer's model description, standing in for the print
// core's manager until that exists: features, options, attributes and display names are the description
// model's; the current options are held in memory and start from each feature's "DefaultOption". There are
// no feature objects, so the input and property types are read from the description as a description
// feature reads them, and option lists are not filtered by the features' option macros.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/model/DeviceModel_PlugIn.h"
#include "host/model/MemoryModelMgr.h"

namespace qvhost {

class DescriptionModelMgr : public MemoryModelMgr {
public:
    // Throws std::invalid_argument for a null description; neither argument is owned.
    DescriptionModelMgr(Qvpf::CDeviceDescription_PlugIn* description, HANDLE printer);

    // A description other than the model's, handed in before, gives a new model with its defaults; the
    // customized-driver flag is asked of the description, as the print core's manager does.
    HRESULT Initialize(BYTE mode) override;
    bool IsCustomizedDriver() override { return customized_; }

    using MemoryModelMgr::EnumFeatures;
    using MemoryModelMgr::EnumOptions;
    using MemoryModelMgr::GetFeatureAttribute;
    using MemoryModelMgr::GetFeatureDisplayName;
    using MemoryModelMgr::GetFeatureType;
    using MemoryModelMgr::GetGlobalAttribute;
    using MemoryModelMgr::GetInputType;
    using MemoryModelMgr::GetOptionAttribute;
    using MemoryModelMgr::GetOptionDisplayName;
    using MemoryModelMgr::EnumDeviceFonts;
    using MemoryModelMgr::GetDeviceFontAttribute;

    HRESULT EnumFeatures(PCSTR** features, DWORD* count) override;
    // The description's options; only selection flag 0 (all options) can be answered, since selecting
    // paper forms is the paper feature's business.
    HRESULT EnumOptions(PCSTR feature, PCSTR** options, DWORD* count, int flag) override;
    HRESULT GetGlobalAttribute(PCSTR key, DWORD* type, PBYTE* data, DWORD* size) override;
    HRESULT GetGlobalAttributeSet(PCSTR key, Qvpf::CDDAttribute* set) override;
    HRESULT GetFeatureAttribute(PCSTR feature, PCSTR key, DWORD* type, PBYTE* data, DWORD* size) override;
    // "PaperDimension" of an option that the model has no answer for comes from the option's
    // "*PaperDimension:" entry (tenths of a millimetre) in thousandths of a millimetre.
    HRESULT GetOptionAttribute(PCSTR feature, PCSTR option, PCSTR key, DWORD* type, PBYTE* data,
                               DWORD* size) override;
    // 2 for "*Featuretype:" PRINTER_PROPERTY, else 1; 0 for a name the description lacks.
    int GetFeatureType(PCSTR feature) override;
    // From "*InputType:" (PickOne, Integer, Text; anything else PickOne), else 8 with an "*Action:", else 6;
    // 11 for a name the description lacks.
    Qvpf::FeatureInputType GetInputType(PCSTR feature) override;
    HRESULT GetFeatureDisplayName(PCSTR feature, PCWSTR* name) override;
    HRESULT GetOptionDisplayName(PCSTR feature, PCSTR option, PCWSTR* name) override;

    HRESULT EnumDeviceFonts(std::vector<std::string>* fonts) override;
    HRESULT GetSubstFontNames(const std::string& deviceFont, std::vector<std::u16string>* names) override;
    HRESULT GetDeviceFontAttribute(PCSTR font, PCSTR key, DWORD* type, PBYTE* data, DWORD* size) override;

    Qvpf::CDeviceModel_PlugIn& Model() { return *model_; }

private:
    bool HasFeature(PCSTR feature);
    std::string FeatureText(PCSTR feature, PCSTR key);
    // Makes the model over the stored description and gives every feature its default.
    void Load();

    std::unique_ptr<Qvpf::CDeviceModel_PlugIn> model_;
    Qvpf::CDeviceDescription_PlugIn* modelDescription_ = nullptr;
    bool customized_ = false;
    // Converted paper dimensions by feature and option, kept for the pointers handed out.
    std::map<std::pair<std::string, std::string>, std::vector<int32_t>> dimensions_;
};

}  // namespace qvhost
