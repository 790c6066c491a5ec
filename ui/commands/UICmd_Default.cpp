/*
 * Puts driver settings back to their defaults. Both commands first build a list of feature names
 * and narrow it with filters that ask the data manager for attributes, then hand it to
 * ResetFeatures, which picks a way of writing for each feature. The page command gathers names by
 * walking layout elements and resets only what differs, through the constraint engine. The
 * whole-sheet command starts from the model's feature list and writes directly after three leading
 * features. The tab lists are shared by the whole process under one lock, keyed by the address of
 * the model description.
 */
#include "ui/commands/UICmd_Default.h"

#include <algorithm>
#include <atomic>
#include <list>
#include <map>
#include <memory>
#include <stdexcept>
#include <utility>

#include "framework/description/DeviceDescription.h"
#include "framework/features/OptionStates.h"
#include "framework/model/IDataMgr.h"
#include "framework/settings/CriticalSection2.h"
#include "framework/util/TextConversion.h"
#include "ui/specialpages/SPDisplayInfoRegistry.h"
#include "ui/specialpages/SP_ListViewDisplayInfo.h"
#include "win/error.h"

namespace Qvpf {

namespace {

constexpr char kDefaultOption[] = "DefaultOption";
constexpr char kSpecialPagesSummary[] = "SpecialPagesSummary";

// Layout types whose features come from their own children.
constexpr int kMenuLayout = 26;
constexpr int kTreeLayout = 29;
constexpr int kTreeNodeLayout = 30;

// The features that the "Defaults" of a layout element adds to those of its controls, in table order.
struct FixedAddition {
    const char* layout;
    const char* feature;
};
// CollectLayoutFeatures scans the whole table for each element it visits, so the rows of a layout
// need not be adjacent; their order is the order in which the features are appended.
constexpr FixedAddition kFixedAdditions[] = {
    {"DLG_D008_SeparatorsCovers", "SeparatorLocation01"},
    {"DLG_D008_SeparatorsCovers", "SeparatorLocation02"},
    {"DLG_D008_SeparatorsCovers", "SeparatorLocation03"},
    {"DLG_D008_SeparatorsCovers", "SeparatorLocation04"},
    {"DLG_D008_SeparatorsCovers", "SeparatorLocation05"},
    {"DLG_D008_SeparatorsCovers", "SeparatorLocation06"},
    {"DLG_D008_SeparatorsCovers", "SeparatorLocation07"},
    {"DLG_D008_SeparatorsCovers", "SeparatorLocation08"},
    {"DLG_D008_SeparatorsCovers", "SeparatorLocation09"},
    {"DLG_D008_SeparatorsCovers", "SeparatorLocation10"},
    {"DLG_D008_SeparatorsCovers", "SeparatorLocation11"},
    {"DLG_D008_SeparatorsCovers", "SeparatorLocation12"},
    {"DLG_D008_SeparatorsCovers", "SeparatorLocation13"},
    {"DLG_D008_SeparatorsCovers", "SeparatorLocation14"},
    {"DLG_D008_SeparatorsCovers", "SeparatorLocation15"},
    {"DLG_D008_SeparatorsCovers", "SeparatorLocation16"},
    {"DLG_D008_SeparatorsCovers", "SeparatorLocation17"},
    {"DLG_D008_SeparatorsCovers", "SeparatorLocation18"},
    {"DLG_D008_SeparatorsCovers", "SeparatorLocation19"},
    {"DLG_D008_SeparatorsCovers", "SeparatorLocation20"},
    {"DLG_D026_EditWatermark", "wmLogfont"},
    {"DLG_D026_EditWatermark", "wmColor"},
    {"TAB_T014_WatermarkForm", "wmName"},
};

// The header and footer features that "IsEnableChangeHF" locks.
constexpr const char* kHeaderFooterFeatures[] = {
    "HFUserNameToPrint", "HFUserIDToPrint",    "HFDocNameToPrint", "HFPageNumberToPrint", "HFDateToPrint",
    "HFTimeToPrint",     "HFUserNamePosition", "HFUserIDPosition", "HFDocNamePosition",   "HFPageNumberPosition",
    "HFDatePosition",    "HFTimePosition",     "HFFont",           "HFFontSize",          "HFFontBold",
    "HFFontItalic",      "HFFontColor",
};

// The features "Defaults for all" resets first, through the constraint engine, as the others depend on them.
constexpr const char* kLeadingFeatures[] = {"PaperTraySelectionMethod", "MetafileSpool", "DisplayOversizedPaper"};

// Pseudo-settings of the user interface and the sheet's own bookkeeping, which are no user's choice.
constexpr const char* kBookkeepingFeatures[] = {
    "DecimalComma",         "IsEnableChangeHF",  "IsIEProtectedProcess", "CapsPapersChanged",
    "CapsInputBinsChanged", "CapsExtentChanged", "CapsOtherChanged",     "CapsbilitiesNotDefault",
};

// The paper selection that the special-pages dialogs' "Defaults" resets with them.
struct ExtraLayouts {
    const char* layout;
    const char* first;
    const char* second;
};
constexpr ExtraLayouts kExtraLayouts[] = {
    {"DLG_D036_AddInserts", "DLG_D039_SPAdvancedPaperSelection", "MN_InsertSelectPaper"},
    {"DLG_D037_AddExceptions", "DLG_D039_SPAdvancedPaperSelection", "MN_ExceptionSelectPaper"},
};

bool Contains(const FeatureList& list, const std::string& name)
{
    return std::find(list.begin(), list.end(), name) != list.end();
}

// The first occurrence fixes the position: appending A, B, A leaves A, B. ResetFeatures works in
// list order, so a feature reached twice is reset at its earlier place.
void AppendOnce(FeatureList* list, const std::string& name)
{
    if (!Contains(*list, name)) list->push_back(name);
}

void RemoveAll(FeatureList* list, const std::string& name)
{
    list->erase(std::remove(list->begin(), list->end(), name), list->end());
}

// The survivors keep their relative order, which matters because the list order is also the reset
// order.
template <typename Keep>
void KeepIf(FeatureList* list, Keep keep)
{
    list->erase(std::remove_if(list->begin(), list->end(), [&](const std::string& f) { return !keep(f); }),
                list->end());
}

// The layout handler refuses names the description does not define; a button's command treats such an element
// (a fixed addition the model lacks, say) as one without children or features.
std::list<std::string> LayoutChildren(IDataMgr* data, const std::string& name, bool descriptionOrder)
{
    std::list<std::string> children;
    try {
        // A false answer also discards whatever was written to the list, so callers see either a
        // full answer or none.
        if (!data->EnumLayout(name, &children, descriptionOrder)) children.clear();
    } catch (const std::invalid_argument&) {
        children.clear();
    }
    return children;
}

FeatureList LayoutFeatures(IDataMgr* data, const std::string& name)
{
    FeatureList features;
    try {
        if (!data->GetFeatures(name, &features)) features.clear();
    } catch (const std::invalid_argument&) {
        features.clear();
    }
    return features;
}

int LayoutType(IDataMgr* data, const std::string& name)
{
    try {
        return data->GetLayoutTypeID(name);
    } catch (const std::invalid_argument&) {
        // 0 is none of the three container types, so CollectLayoutFeatures does not descend into
        // an element that was refused.
        return 0;
    }
}

// Appends the tabs of both sheets, "DOCPROP" first.
void ListTabs(IDataMgr* data, std::vector<std::string>* tabs)
{
    for (const char* root : {"DOCPROP", "DEVPROP"}) {
        // Each root fills a list of its own, so a root that is refused or fails adds nothing and
        // the tabs of the other root still count.
        std::list<std::string> names;
        try {
            if (data->EnumTabs(root, &names)) tabs->insert(tabs->end(), names.begin(), names.end());
        } catch (const std::invalid_argument&) {
        }
    }
}

// The lists of top-level tabs, one per model description: one process serves printers of different models,
// whose tabs differ.
struct TabLists {
    CCriticalSection2 lock;
    // The description serves only as a key and is not dereferenced through this map.
    std::map<const CDeviceDescription_PlugIn*, std::vector<std::string>> lists;
    ~TabLists();
};

// Must be usable after TabLists has been destroyed at unload. An atomic bool has a trivial
// destructor, so it can still be read then, which a member of TabLists could not.
std::atomic<bool> g_tabListsGone{false};

TabLists::~TabLists()
{
    // The lock object is released at the end of this body, before the member it refers to is
    // destroyed.
    CCriticalSection2::CLock hold(lock);
    lists.clear();
    g_tabListsGone = true;
}

TabLists& TheTabLists()
{
    // Built on the first call, so it does not depend on the order in which static objects of
    // different source files are initialised.
    static TabLists tabLists;
    return tabLists;
}

// A description that ends takes its list along: a later one at the same address has tabs of its own.
const bool g_forgetsEndedTabLists =
    (CDeviceDescription_PlugIn::OnDescriptionGone([](const CDeviceDescription_PlugIn* description) {
         // Asked before TheTabLists(), which would otherwise hand out an object already destroyed
         // when a description ends late during unload.
         if (g_tabListsGone) return;
         TabLists& tabLists = TheTabLists();
         CCriticalSection2::CLock hold(tabLists.lock);
         tabLists.lists.erase(description);
     }),
     true);

}  // namespace

std::vector<std::string> TopLevelTabs(IDataMgr* data)
{
    std::vector<std::string> tabs;
    if (!data) return tabs;
    IDeviceModelMgr* manager = data->GetDeviceModelMgr();
    CDeviceDescription_PlugIn* description = manager ? manager->GetDeviceDescription() : nullptr;
    // Without a description there is nothing to key the list by: it is listed afresh.
    if (!description) {
        ListTabs(data, &tabs);
        return tabs;
    }
    TabLists& tabLists = TheTabLists();
    // Held while the tabs are listed as well, so two threads that ask for the same new description
    // cannot fill one entry at the same time. It also keeps the entry from being erased while the
    // reference below is in use.
    CCriticalSection2::CLock hold(tabLists.lock);
    // The first request for a description creates an empty entry here, which the next test takes
    // as not yet listed.
    std::vector<std::string>& kept = tabLists.lists[description];
    // A model without tabs is asked again each time, as the list is filled while it is empty.
    if (kept.empty()) ListTabs(data, &kept);
    // Returns a copy, made before the lock is released, so the caller's list survives the erasure
    // of the entry.
    return kept;
}

CUICmd_DefaultBase::CUICmd_DefaultBase(IDataMgr* data, int sheetKind, bool all, std::string layoutName)
    : data_(data), sheetKind_(sheetKind), all_(all), layoutName_(std::move(layoutName))
{
}

std::vector<std::string> CUICmd_DefaultBase::Attribute(const std::string& feature, const std::string& key)
{
    std::vector<std::string> values;
    // A failed read looks the same as a missing attribute, so the filters judge such a feature as
    // one without that attribute.
    if (FAILED(data_->GetFeatureAttribute(feature, key, &values))) values.clear();
    return values;
}

bool CUICmd_DefaultBase::FirstValueIs(const std::string& feature, const std::string& key, const char* value)
{
    const std::vector<std::string> values = Attribute(feature, key);
    return !values.empty() && values.front() == value;
}

bool CUICmd_DefaultBase::SettingIs(const std::string& feature, const char* option)
{
    std::string current;
    return SUCCEEDED(data_->GetOption(feature, &current)) && current == option;
}

void CUICmd_DefaultBase::RemoveInvocationFeatures(FeatureList* features)
{
    KeepIf(features, [this](const std::string& f) { return !IsInvocationFeature(f); });
}

void CUICmd_DefaultBase::KeepStoredFeatures(FeatureList* features)
{
    KeepIf(features, [this](const std::string& f) { return IsStoredFeature(f); });
}

void CUICmd_DefaultBase::KeepResettableFeatures(FeatureList* features)
{
    KeepIf(features, [this](const std::string& f) { return IsResettable(f); });
}

bool CUICmd_DefaultBase::HasCoreKeyword(const std::string& feature)
{
    return !Attribute(feature, "*GPDKeywordMap:").empty() || !Attribute(feature, "*PPDKeywordMap:").empty();
}

// A core keyword makes the feature stored whatever its data type says; the data type is asked first only
// because most features have one and no core keyword.
bool CUICmd_DefaultBase::IsResettable(const std::string& feature)
{
    const std::vector<std::string> dataType = Attribute(feature, "*OEMDataType:");
    return (!dataType.empty() && dataType.front() != "TEMPORARY") || HasCoreKeyword(feature);
}

bool CUICmd_DefaultBase::IsStoredFeature(const std::string& feature)
{
    return IsStoredDataType(feature, Attribute(feature, "*OEMDataType:"));
}

bool CUICmd_DefaultBase::IsStoredDataType(const std::string& feature, const std::vector<std::string>& dataType)
{
    // Without a core keyword, "NODATA" and a missing data type both give false, while "EXTERNAL"
    // gives true. With a core keyword all three give true. The keyword attributes are read only
    // when the data type has not settled the answer.
    return (!dataType.empty() && dataType.front() != "NODATA") || HasCoreKeyword(feature);
}

void CUICmd_DefaultBase::KeepStoredInternalFeatures(FeatureList* features)
{
    KeepIf(features, [this](const std::string& f) {
        const std::vector<std::string> dataType = Attribute(f, "*OEMDataType:");
        // "EXTERNAL" is refused even for a feature with a core keyword, whereas a feature with no
        // data type passes if it has such a keyword. This matches running the two separate filters
        // one after the other.
        return IsStoredDataType(f, dataType) && (dataType.empty() || dataType.front() != "EXTERNAL");
    });
}

bool CUICmd_DefaultBase::IsInvocationFeature(const std::string& feature)
{
    return FirstValueIs(feature, "*InvocationFeature:", "True");
}

namespace {

// Whether the feature's "*DataType:" is a list of more than one value led by the kind ("STR(32)", "BYTE(16)").
bool HasDataKind(IDataMgr* data, const std::vector<std::string>& dataType, const char* kind)
{
    if (dataType.empty()) return false;
    IDeviceModelMgr* manager = data->GetDeviceModelMgr();
    CDeviceDescription_PlugIn* description = manager ? manager->GetDeviceDescription() : nullptr;
    std::vector<std::string> values;
    // The description does the splitting, so without one no feature counts as text and
    // ResetFeatures treats it as an option. A value that splits into a single item, such as a bare
    // "STR", does not count either.
    if (!description || !description->SplitValueList(dataType.front().c_str(), &values)) return false;
    return values.size() > 1 && values.front() == kind;
}

}  // namespace

bool CUICmd_DefaultBase::IsTextFeature(const std::string& feature)
{
    return HasDataKind(data_, Attribute(feature, "*DataType:"), "STR");
}

bool CUICmd_DefaultBase::IsBinaryFeature(const std::string& feature)
{
    return HasDataKind(data_, Attribute(feature, "*DataType:"), "BYTE");
}

void CUICmd_DefaultBase::ResetTextFeature(const std::string& feature)
{
    const std::vector<std::string> defaults = Attribute(feature, kDefaultOption);
    // Converting to wide text selects the wide form of SetOption. The text is written without
    // comparing it first and without the constraint engine, even when ResetFeatures was asked to
    // go through it.
    data_->SetOption(feature, defaults.empty() ? std::u16string() : Utf8ToWide(defaults.front()));
}

void CUICmd_DefaultBase::ResetOptionFeature(const std::string& feature, bool throughConstraints)
{
    const std::vector<std::string> defaults = Attribute(feature, kDefaultOption);
    if (defaults.empty()) return;
    std::string current;
    // A feature whose value cannot be read is set as one that differs.
    if (SUCCEEDED(data_->GetOption(feature, &current)) && current == defaults.front()) return;
    if (throughConstraints) data_->SolveConstraintAction(feature, defaults.front(), data_->GetCstHandler());
    else data_->SetOption(feature, defaults.front());
}

void CUICmd_DefaultBase::ResetSpecialPagesSummary()
{
    // A list from which nothing was removed stores nothing, so the setting keeps its value.
    const int id = 0;
    Qvui::CSP_ListViewDisplayInfo* list = Qvui::GetSPDisplayInfo(Qvui::GetSPDisplayInfoRegistry(), id);
    if (!list || !list->DeleteAllAndSync(data_)) return;
    // The mode has to be set before the list is serialized, so that the record is taken from the
    // list in its final state.
    list->SetMode(Qvui::CSP_ListViewDisplayInfo::kModeAllDeleted);
    DWORD size = 0;
    const BYTE* record = list->Serialize(&size);
    data_->SetOptionBinary(kSpecialPagesSummary, record, size);
}

void CUICmd_DefaultBase::ResetFeatures(const FeatureList& features, bool throughConstraints)
{
    for (const std::string& feature : features) {
        // Tested by name before the data type is looked at, because this setting is stored as a
        // binary record made from the list and not as an option name or a text.
        if (feature == kSpecialPagesSummary) ResetSpecialPagesSummary();
        else if (IsTextFeature(feature)) ResetTextFeature(feature);
        else ResetOptionFeature(feature, throughConstraints);
    }
}

void CUICmd_DefaultBase::FilterBySheetKind(FeatureList* features)
{
    const bool printerSheet = sheetKind_ == SheetKind_Printer;
    KeepIf(features, [&](const std::string& f) {
        // A feature without "*Featuretype:" compares as false: the printer sheet drops it and the
        // document sheet keeps it. A sheet kind other than SheetKind_Printer filters like the
        // document sheet.
        return FirstValueIs(f, "*Featuretype:", "PRINTER_PROPERTY") == printerSheet;
    });
}

void CUICmd_DefaultBase::DropExternalFeatures(FeatureList* features)
{
    KeepIf(features, [this](const std::string& f) { return !FirstValueIs(f, "*OEMDataType:", "EXTERNAL"); });
}

void CUICmd_DefaultBase::RemoveHeaderFooterFeatures(FeatureList* features)
{
    // If the lock setting cannot be read, SettingIs answers false and the features stay in the
    // list.
    if (!SettingIs("IsEnableChangeHF", "True")) return;
    for (const char* feature : kHeaderFooterFeatures) {
        // Removes one occurrence, which is enough for lists built with AppendOnce.
        auto found = std::find(features->begin(), features->end(), feature);
        if (found != features->end()) features->erase(found);
    }
}

CUICmd_Default::CUICmd_Default(IDataMgr* data, int sheetKind, std::string layoutName)
    : CUICmd_DefaultBase(data, sheetKind, false, std::move(layoutName))
{
}

INT64 CUICmd_Default::Execute()
{
    // The result is 1 even when there is no data manager and nothing was done, so it does not tell
    // whether a setting changed.
    if (!data_) return 1;
    FeatureList features;
    CollectAll(&features);
    // The features are collected once and only the comparison is repeated. If round one resets A
    // and then B, and resetting B moves A, round two finds just A. When nothing differs, the loop
    // ends without touching a setting.
    for (int round = 0; round < 2; ++round) {
        FeatureList changed;
        if (CollectChanged(features, &changed) == 0) break;
        ResetFeatures(changed, true);
    }
    return 1;
}

void CUICmd_Default::CollectLayouts(const std::string& layoutName, std::vector<std::string>* layouts)
{
    layouts->push_back(layoutName);
    // This return also skips the extra paper-selection layouts below, so an "RKQ" model gets the
    // named layout alone.
    if (SettingIs("PDLKind", "RKQ")) return;
    const std::vector<std::string> tabs = TopLevelTabs(data_);
    if (std::find(tabs.begin(), tabs.end(), layoutName) != tabs.end()) {
        std::list<std::string> children = LayoutChildren(data_, layoutName, false);
        layouts->insert(layouts->end(), children.begin(), children.end());
    }
    // For "DLG_D036_AddInserts", when it is not itself a top-level tab, the result is that name,
    // then "DLG_D039_SPAdvancedPaperSelection", then "MN_InsertSelectPaper".
    for (const ExtraLayouts& extra : kExtraLayouts) {
        if (layoutName != extra.layout) continue;
        layouts->push_back(extra.first);
        layouts->push_back(extra.second);
    }
}

void CUICmd_Default::CollectLayoutFeatures(const std::string& layoutName, FeatureList* features)
{
    for (const std::string& child : LayoutChildren(data_, layoutName, true)) {
        const int type = LayoutType(data_, child);
        // Descending comes before the element's own features are read, so features found inside a
        // menu or tree precede those bound to the menu or tree itself. Nothing here limits the
        // depth: the layout must not contain an element within itself.
        if (type == kMenuLayout || type == kTreeLayout || type == kTreeNodeLayout)
            CollectLayoutFeatures(child, features);
        for (const std::string& feature : LayoutFeatures(data_, child)) AppendOnce(features, feature);
    }
    // Runs for nested elements too, since the recursion passes their names. An element whose
    // children could not be listed still gets its additions.
    for (const FixedAddition& addition : kFixedAdditions)
        if (layoutName == addition.layout) AppendOnce(features, addition.feature);
}

size_t CUICmd_Default::CollectChanged(const FeatureList& features, FeatureList* changed)
{
    size_t count = 0;
    for (const std::string& feature : features) {
        const std::vector<std::string> defaults = Attribute(feature, kDefaultOption);
        std::string current;
        // A feature without a default or with an unreadable value is passed over here, so
        // ResetFeatures does not see it. ResetOptionFeature on its own would set an unreadable
        // one.
        if (defaults.empty() || FAILED(data_->GetOption(feature, &current)) || current == defaults.front()) continue;
        changed->push_back(feature);
        ++count;
    }
    return count;
}

void CUICmd_Default::CollectAll(FeatureList* features)
{
    std::vector<std::string> layouts;
    CollectLayouts(layoutName_, &layouts);
    // The layouts share one list, so a feature bound in several of them is still added only once.
    for (const std::string& layout : layouts) CollectLayoutFeatures(layout, features);
    FilterBySheetKind(features);
    KeepStoredFeatures(features);
    RemoveHeaderFooterFeatures(features);
}

void CUICmd_Default_PrintPosition::CollectAll(FeatureList* features)
{
    // The qualified call runs the base collection. Execute calls CollectAll virtually, so a name
    // removed here is missing from both rounds.
    CUICmd_Default::CollectAll(features);
    RemoveAll(features, "PrintPositionBitmap");
}

void CUICmd_Default_TransparencySeparators::CollectAll(FeatureList* features)
{
    CUICmd_Default::CollectAll(features);
    RemoveAll(features, "OpenAdvancedPaperSelection");
}

void CUICmd_Default_FuncID1646::CollectAll(FeatureList* features)
{
    CUICmd_Default::CollectAll(features);
    DropExternalFeatures(features);
}

CUICmd_DefaultAll::CUICmd_DefaultAll(IDataMgr* data, int sheetKind, std::string layoutName)
    : CUICmd_DefaultBase(data, sheetKind, true, std::move(layoutName))
{
}

INT64 CUICmd_DefaultAll::Execute()
{
    if (!data_) return 1;
    // These three do not pass through the filters of CollectAllFeatures, so they are reset
    // whichever sheet shows the button.
    ResetFeatures(FeatureList(std::begin(kLeadingFeatures), std::end(kLeadingFeatures)), true);
    FeatureList features;
    CollectAllFeatures(&features);
    // Writes directly, so setting one feature does not start the constraint engine for others. An
    // option already at its default, such as a leading feature just reset, is skipped by
    // ResetOptionFeature.
    ResetFeatures(features, false);
    // Comes last so that the follow-ups work on the defaults just written; an earlier call could
    // have its results overwritten by the resets.
    ApplyOpenSolutions();
    return 1;
}

void CUICmd_DefaultAll::CollectAllFeatures(FeatureList* features)
{
    // On failure the list is emptied, and the command then goes no further than the leading
    // features and the opening follow-ups.
    if (FAILED(data_->EnumFeatures(features))) features->clear();
    RemoveInvocationFeatures(features);
    // KeepStoredFeatures and DropExternalFeatures in one walk: each keeps a feature by its own answer, so the
    // order of the filters does not change the list, and the walk reads "*OEMDataType:" once where the two
    // read it twice, on every feature of the model.
    KeepStoredInternalFeatures(features);
    FilterBySheetKind(features);
    // Dropping "IsEnableChangeHF" keeps the header and footer lock itself from being reset. The
    // next filter reads that setting from the data manager and not from this list, so it still
    // sees the lock.
    for (const char* feature : kBookkeepingFeatures) RemoveAll(features, feature);
    RemoveHeaderFooterFeatures(features);
}

void CUICmd_DefaultAll::ApplyOpenSolutions()
{
    if (sheetKind_ != SheetKind_Document) return;
    ApplyFollowUps(data_, "DocProp", "OPEN");
}

}  // namespace Qvpf
