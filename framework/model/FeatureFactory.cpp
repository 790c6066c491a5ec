// The feature factory of CDeviceModelMgr: the first successful Initialize turns the features of the device
// models into feature objects, one per name, of the class that implements each feature's behaviour, and
// fixes the order in which EnumFeatures lists them.
//
// The list holds the description's features in description order (without those that name a core keyword
// the core lacks), then the core's own features in core order (without those a description feature maps,
// the core's "RESDLL" and its "%"-features). A name is listed once: a core feature whose name equals a
// description feature's is that description feature, and a name the description repeats is its first entry.
// Public-DEVMODE pseudo-features and system features get objects but are not listed.
#include <cstring>

#include "framework/features/Feature.h"
#include "framework/features/Feature_Derived.h"
#include "framework/features/Feature_OwnRules.h"
#include "framework/features/Feature_PaperDerived.h"
#include "framework/features/Feature_PaperSize.h"
#include "framework/features/Feature_System.h"
#include "framework/model/DeviceModelMgr.h"
#include "win/error.h"

namespace Qvpf {

namespace {

bool Listed(const std::unordered_set<std::string>& names, PCSTR name) { return names.count(name) != 0; }

using FeatureMaker = std::unique_ptr<CFeature> (*)(IDeviceModelMgr*, CDeviceModelContainer*, PCSTR, const DxdNode&,
                                                   BYTE);

template <class T>
std::unique_ptr<CFeature> Make(IDeviceModelMgr* owner, CDeviceModelContainer* models, PCSTR name, const DxdNode& node,
                               BYTE needOptionUpdate)
{
    return std::make_unique<T>(owner, models, name, node, needOptionUpdate);
}

// Description features with a class of their own, by exact name; every other name is a CFeature_PlugIn.
// "PaperSize" and "TrueTypeFont" depend on the core and are decided in CreateFeature.
struct FeatureClass {
    PCSTR name;
    FeatureMaker make;
    BYTE needOptionUpdate;
};
constexpr FeatureClass kFeatureClasses[] = {
    {"OutputPaperSize", Make<CFeature_OutputPaperSize>, 1},
    {"CustomPageWidth", Make<CFeature_CustomSize>, 0},
    {"CustomPageLength", Make<CFeature_CustomSize>, 0},
    {"BookletOutputPaperSize", Make<CFeature_PaperSize_Common>, 1},
    {"SPPaperSize", Make<CFeature_PaperSize_Common>, 1},
    {"SPPaperSize2nd", Make<CFeature_PaperSize_Common>, 1},
    {"AccountingSystem", Make<CFeature_AccountingSystem>, 0},
    {"wmLogfont", Make<CFeature_LogFont>, 0},
    {"FormFolder", Make<CFeature_FormFolder>, 0},
    {"SpecialPagesSummary", Make<CFeature_OwnRulesPageSummary>, 0},
    {"InputBin", Make<CFeature_InputBin>, 0},
    {"wmPreviewPaperSize", Make<CFeature_wmPreviewPaperSize>, 1},
    {"WarningDisplaying", Make<CFeature_WarningDisplaying>, 0},
    {"MarginsEntry1_PaperSize", Make<CFeature_MarginsPaperSize>, 1},
    {"MarginsEntry2_PaperSize", Make<CFeature_MarginsPaperSize>, 1},
    {"MarginsEntry3_PaperSize", Make<CFeature_MarginsPaperSize>, 1},
    {"MarginsEntry4_PaperSize", Make<CFeature_MarginsPaperSize>, 1},
    {"MarginsEntry5_PaperSize", Make<CFeature_MarginsPaperSize>, 1},
    {"MarginsEntry6_PaperSize", Make<CFeature_MarginsPaperSize>, 1},
    {"DefaultSource", Make<CFeature_DefaultSource>, 0},
    {"FunctionSettings", Make<CFeature_FunctionSettings>, 0},
    {"TTOption", Make<CFeature_TrueTypeFont>, 0},
    {"SpecifyZoomValue", Make<CFeature_SpecifyZoomValue>, 0},
    {"IndependentScaling", Make<CFeature_IndependentScaling>, 0},
    {"wmPreviewInColor", Make<CFeature_PreviewInColor>, 0},
    {"Units", Make<CFeature_Units>, 0},
    {"PerfectBindingUnits", Make<CFeature_Units>, 0},
    {"RegionalPaperSetting", Make<CFeature_RegionalPaperSetting>, 0},
    {"SwitchPaperSize", Make<CFeature_SwitchPaperSize>, 0},
    {"MarginShiftPosition", Make<CFeature_MarginShiftPosition>, 0},
    {"FinishingSize", Make<CFeature_PaperSize_PerfectBinding_FinishingSize>, 1},
    {"BodyPaperSize", Make<CFeature_PaperSize_PerfectBinding>, 1},
    {"CoverPaperSize", Make<CFeature_PaperSize_PerfectBinding_CoverPaperSize>, 1},
};

}  // namespace

bool CDeviceModelMgr::BuildFeatures()
{
    CDeviceModel* description = models_.GetModel(DeviceModelKind_Description);
    CDeviceModel* core = models_.GetModel(DeviceModelKind_Core);
    if (!description || !core || !description_) return false;
    std::vector<DxdNode> nodes;
    PCSTR* coreNames = nullptr;
    DWORD coreCount = 0;
    if (FAILED(description->EnumFeatureNodes(&nodes)) || FAILED(core->EnumFeatures(&coreNames, &coreCount)))
        return false;
    if (!coreNames) coreCount = 0;

    // A constructor's exception leaves the manager as it was, so that the next Initialize starts afresh.
    try {
        std::vector<DxdNode> kept;
        std::unordered_set<std::string> mapped;
        MapDescriptionFeatures(nodes, coreNames, coreCount, &kept, &mapped);
        std::vector<PCSTR> coreOwn = MergeCoreFeatureNames(coreNames, coreCount, mapped);
        for (const DxdNode& node : kept) {
            PCSTR name = description_->GetNodeValue(&node);
            if (name && !FindFeature(name)) InsertFeature(CreateFeature(name, node));
        }
        CreateCoreFeatures(coreOwn);
        AddPublicDevmodeFeatures();
        CreateSystemFeatures();
    } catch (...) {
        features_.clear();
        ordered_.clear();
        coreNames_.clear();
        descriptionFeatureCount_ = 0;
        throw;
    }
    built_ = true;
    return true;
}

void CDeviceModelMgr::MapDescriptionFeatures(const std::vector<DxdNode>& nodes, PCSTR* coreNames, DWORD coreCount,
                                             std::vector<DxdNode>* kept, std::unordered_set<std::string>* mapped)
{
    CDeviceModel* description = models_.GetModel(DeviceModelKind_Description);
    const PCSTR keywordKey = models_.IsUnidrv() ? "*GPDKeywordMap:" : "*PPDKeywordMap:";
    std::unordered_set<std::string> core;
    for (DWORD i = 0; i < coreCount; ++i)
        if (coreNames[i]) core.insert(coreNames[i]);
    std::unordered_set<std::string> listed;

    for (const DxdNode& node : nodes) {
        PCSTR name = description_->GetNodeValue(&node);
        if (!name) continue;
        DWORD type = 0, size = 0;
        PBYTE data = nullptr;
        std::string keyword;
        bool hasKeyword = SUCCEEDED(description->GetNodeFeatureAttribute(&node, keywordKey, &type, &data, &size)) &&
                          data;
        if (hasKeyword) {
            keyword.assign(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
            // A feature that stands for a core feature the core lacks does not exist on this printer.
            if (!core.count(keyword)) continue;
            mapped->insert(keyword);
        }
        if (Listed(listed, name)) continue;
        listed.insert(name);
        ordered_.push_back(name);
        kept->push_back(node);
    }
}

std::vector<PCSTR> CDeviceModelMgr::MergeCoreFeatureNames(PCSTR* coreNames, DWORD coreCount,
                                                          const std::unordered_set<std::string>& mapped)
{
    descriptionFeatureCount_ = static_cast<DWORD>(ordered_.size());
    std::unordered_set<std::string> listed(ordered_.begin(), ordered_.end());
    std::vector<PCSTR> appended;
    for (DWORD i = 0; i < coreCount; ++i) {
        PCSTR name = coreNames[i];
        if (!name || name[0] == '%' || std::strcmp(name, "RESDLL") == 0 || mapped.count(name)) continue;
        if (Listed(listed, name)) continue;
        listed.insert(name);
        PCSTR copy = coreNames_.emplace_back(name).c_str();
        ordered_.push_back(copy);
        appended.push_back(copy);
    }
    return appended;
}

std::unique_ptr<CFeature> CDeviceModelMgr::CreateFeature(PCSTR name, const DxdNode& node)
{
    const bool unidrv = models_.IsUnidrv();
    if (std::strcmp(name, "PaperSize") == 0) {
        if (unidrv)
            return std::make_unique<CFeature_PaperSize_Uni>(this, &models_, name, node, /*needOptionUpdate=*/1);
        return std::make_unique<CFeature_PaperSize_PS>(this, &models_, name, node, /*needOptionUpdate=*/1);
    }
    // Under the PostScript core a "TrueTypeFont" feature is a plain description feature.
    if (std::strcmp(name, "TrueTypeFont") == 0 && unidrv)
        return std::make_unique<CFeature_TrueTypeFont>(this, &models_, name, node, /*needOptionUpdate=*/0);
    for (const FeatureClass& c : kFeatureClasses) {
        if (std::strcmp(name, c.name) != 0) continue;
        std::unique_ptr<CFeature> feature = c.make(this, &models_, name, node, c.needOptionUpdate);
        // The keyword map is built again now that the object is an input bin, whatever its constructor did.
        if (std::strcmp(name, "InputBin") == 0)
            static_cast<CFeature_PlugIn*>(feature.get())->BuildKeywordMap(&models_);
        return feature;
    }
    return std::make_unique<CFeature_PlugIn>(this, &models_, name, node, /*needOptionUpdate=*/0);
}

void CDeviceModelMgr::CreateCoreFeatures(const std::vector<PCSTR>& names)
{
    for (PCSTR name : names)
        InsertFeature(std::make_unique<CFeature_GpdPpd>(this, &models_, name, /*needOptionUpdate=*/0));
}

void CDeviceModelMgr::AddPublicDevmodeFeatures()
{
    CDeviceModel* model = models_.GetModel(DeviceModelKind_Public);
    PCSTR* names = nullptr;
    DWORD count = 0;
    if (!model || FAILED(model->EnumFeatures(&names, &count)) || !names) return;
    for (DWORD i = 0; i < count; ++i)
        if (names[i] && !FindFeature(names[i]))
            InsertFeature(
                std::make_unique<CFeature>(this, &models_, names[i], DeviceModelKind_Public, /*needOptionUpdate=*/0));
}

void CDeviceModelMgr::CreateSystemFeatures()
{
    // A description feature of the same name keeps its object: the system feature is dropped.
    InsertFeature(std::make_unique<CFeature_OSType>(this, &models_, "OSType", /*needOptionUpdate=*/0));
    InsertFeature(std::make_unique<CFeature_CPUType>(this, &models_, "CPUType", /*needOptionUpdate=*/0));
    InsertFeature(std::make_unique<CFeature_PluginType>(this, &models_, "PluginType", /*needOptionUpdate=*/0));
}

void CDeviceModelMgr::InsertFeature(std::unique_ptr<CFeature> feature)
{
    if (!feature || !feature->GetName()) return;
    std::string name = feature->GetName();
    features_.try_emplace(std::move(name), std::move(feature));
}

}  // namespace Qvpf
