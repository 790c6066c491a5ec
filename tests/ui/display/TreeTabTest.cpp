// Tree pages on the platform's common property-sheet UI: a small page of the test derived from CDspTreeTab over a
// layout of its own (a detail node with a list, an up-down, a push-button item whose sub-feature opens a dialog, a
// header with a child, and an item with a check-box sub-feature), a fake constraint engine that the test steers,
// and a bundle with the "Layout" icons.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <list>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "framework/constraints/CstHandler.h"
#include "framework/description/ResourceHandler.h"
#include "framework/facade/DataMgr.h"
#include "framework/facade/LayoutHandler.h"
#include "framework/features/Feature.h"
#include "qvplatform/MessageBoxes.h"
#include "qvplatform/Platform.h"
#include "qvplatform/Shell.h"
#include "qvplatform/UiDriver.h"
#include "support/DisplayFixture.h"
#include "support/HandleLeakCheck.h"
#include "support/ModelFolder.h"
#include "support/SampleManager.h"
#include "support/TempRoot.h"
#include "ui/display/DspTreeTab.h"
#include "ui/sheet/SystemUIInfo.h"
#include "ui/tabs/TreeTabSubClass.h"
#include "win/compstui.h"
#include "win/fonts.h"
#include "win/gdi.h"
#include "win/gdidraw.h"
#include "win/message.h"
#include "win/module.h"
#include "win/resource.h"
#include "win/sync.h"
#include "win/window.h"

namespace {

using qvtest::FakeLayoutItem;

constexpr char kPage[] = "TAB_T900_Tree";
constexpr char kDetail[] = "ND_T900_Detail";

// A constraint engine whose feature and option states the test sets; it refreshes by counting.
class TreeCstHandler : public Qvpf::ICstHandler {
public:
    bool CollectFeatureStates(void*, int, Qvpf::CCstFeaturesInfo*) override { return true; }
    bool GetForcedFeatureStates(Qvpf::CCstFeaturesInfo**) override { return false; }
    bool CollectOptionStates(void*, int, const std::string& feature, Qvpf::CCstOptionsInfo* states) override
    {
        for (const auto& [option, level] : optionStates[feature]) states->Add(option, level, "");
        return true;
    }
    bool GetConstraint(void*, int, const std::string&, const std::string&, Qvpf::CWhyCstInfo*, bool) override
    {
        return true;
    }
    bool GetConstraintWithSwitches(void*, int, const std::string&, const std::string&, Qvpf::CWhyCstInfo*) override
    {
        return true;
    }
    bool ResolveChange(void*, int, const std::string&, const std::string&, Qvpf::CFinalSolutionsInfo*) override
    {
        return true;
    }
    bool RefreshFeatureStates() override
    {
        ++refreshes;
        return true;
    }
    int GetFeatureState(const std::string& feature) override
    {
        auto it = featureStates.find(feature);
        return it == featureStates.end() ? 0 : it->second;
    }
    bool EvaluateMacro(const std::string&, const std::string&, Qvpf::OptionList*) override { return false; }
    Qvpf::CCstDMM* GetDMM() override { return nullptr; }

    std::map<std::string, int> featureStates;
    std::map<std::string, std::vector<std::pair<std::string, int>>> optionStates;
    int refreshes = 0;
};

// The display test's data manager with what a tree page reads besides: the features and levels of the layout
// elements, input types, attributes, a constraint engine that refuses the pairs the test names, and the icons of
// the "Layout" bundle.
class TreeDataMgr : public qvtest::DisplayDataMgr {
public:
    explicit TreeDataMgr(qvtest::MapDeviceModelMgr* model) : DisplayDataMgr(model) {}

    bool GetFeature(const std::string& element, std::string* feature) override
    {
        Item(element);
        auto it = features.find(element);
        if (it == features.end()) return false;
        *feature = it->second;
        return true;
    }
    int GetLayoutLevel(const std::string& element) override
    {
        Item(element);
        return levels.count(element) ? levels[element] : 0;
    }
    using DisplayDataMgr::GetInputType;
    Qvpf::FeatureInputType GetInputType(const std::string& feature) override
    {
        auto it = inputTypes.find(feature);
        return it == inputTypes.end() ? DisplayDataMgr::GetInputType(feature) : it->second;
    }
    using DisplayDataMgr::GetFeatureAttribute;
    HRESULT GetFeatureAttribute(const std::string& feature, const std::string& key,
                                std::vector<std::string>* values) override
    {
        auto it = attributes.find({feature, key});
        if (it == attributes.end()) return DisplayDataMgr::GetFeatureAttribute(feature, key, values);
        values->insert(values->end(), it->second.begin(), it->second.end());
        return S_OK;
    }
    using DisplayDataMgr::GetOptionAttribute;
    HRESULT GetOptionAttribute(const std::string& feature, const std::string& option, const std::string& key,
                               std::vector<std::string>* values) override
    {
        auto it = optionAttributes.find(feature + "/" + option + "/" + key);
        if (it == optionAttributes.end()) return E_FAIL;
        values->insert(values->end(), it->second.begin(), it->second.end());
        return S_OK;
    }
    using DisplayDataMgr::ApplyConstraintAction;
    bool ApplyConstraintAction(const std::string& feature, const std::string& option, Qvpf::ICstHandler*,
                               HWND) override
    {
        applied.push_back(feature + "=" + option);
        if (refused.count(feature + "=" + option)) return false;
        return SUCCEEDED(SetOption(feature, option));
    }
    Qvpf::ICstHandler* GetCstHandler() override { return &engine; }
    bool EnumTopLevels(const std::string& root, std::list<std::string>* names) override
    {
        auto it = topLevels.find(root);
        if (it == topLevels.end()) return false;
        names->insert(names->end(), it->second.begin(), it->second.end());
        return true;
    }
    using DisplayDataMgr::GetFeatureType;
    int GetFeatureType(const std::string& feature) override
    {
        auto it = featureTypes.find(feature);
        return it == featureTypes.end() ? DisplayDataMgr::GetFeatureType(feature) : it->second;
    }
    bool LoadDescriptionString(DWORD id, std::u16string* text) override
    {
        auto it = descriptions.find(id);
        if (it == descriptions.end()) return false;
        *text = it->second;
        return true;
    }
    HMODULE FindResourceModule(const std::u16string& dlls, DWORD id, LPCWSTR type) override
    {
        if (type != RT_GROUP_ICON) return DisplayDataMgr::FindResourceModule(dlls, id, type);
        return iconModule && FindResourceW(iconModule, MAKEINTRESOURCEW(id), RT_GROUP_ICON) ? iconModule : nullptr;
    }

    std::map<std::string, std::string> features;
    std::map<std::string, int> levels;
    std::map<std::string, Qvpf::FeatureInputType> inputTypes;
    std::map<std::pair<std::string, std::string>, std::vector<std::string>> attributes;
    std::map<std::string, std::vector<std::string>> optionAttributes;
    std::map<std::string, std::vector<std::string>> topLevels;
    std::map<std::string, int> featureTypes;
    std::set<std::string> refused;
    std::vector<std::string> applied;
    std::map<DWORD, std::u16string> descriptions;
    TreeCstHandler engine;
    HMODULE iconModule = nullptr;
};

// The derived page of the test: its page subclass is the base class, counted.
class TestTreePage : public Qvui::CDspTreeTab {
public:
    using CDspTreeTab::CDspTreeTab;
    void CreatePageSubclass(HWND page) override
    {
        ++subclassesMade;
        auto subclass = std::make_unique<Qvui::CTreeTabSubClass>(GetUIInfo(), GetDataMgr(), GetName(), page);
        subclass->Attach(page);
        SetPageSubclass(std::move(subclass));
    }
    int subclassesMade = 0;
};

// A UI context with a help file and a sheet callback of the test's choosing.
class TreeUIInfo : public Qvui::CSystemUIInfo {
public:
    using CSystemUIInfo::CSystemUIInfo;
    bool GetHelpFile(std::u16string* path) override
    {
        *path = u"C:\\help\\file.chm";
        return true;
    }
};

LONG_PTR CALLBACK RefusingSetResult(HANDLE, UINT function, LPARAM, LPARAM)
{
    return function == CPSFUNC_SET_RESULT ? -1 : 0;
}
LONG_PTR CALLBACK AcceptingSetResult(HANDLE, UINT, LPARAM, LPARAM) { return 1; }

// A 2 x 2 BMP of 24 bits, the smallest image the bundle takes as an icon.
void WriteTinyBmp(const std::string& path)
{
    std::ofstream(path, std::ios::binary) << std::string(
                                                 "BM\x46\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0\x02\0\0\0\x02\0\0\0\x01\0"
                                                 "\x18\0",
                                                 30) +
                                                 std::string(40, '\0');
}

class TreeTabTest : public qvtest::RootedTest {
protected:
    void SetUp() override
    {
        qvtest::ResetMessageBoxes();
        qvp::ClearHelpLog();
        for (const char* name : {"CurrentDisplay", "HotKeyTable", "DecimalComma"}) model_.AddTextFeature(name);
        model_.AddFeature("Units", {"Millimeters", "Inches"});
        model_.AddFeature("WarningDisplaying", {"Hide", "Show"});
        model_.AddFeature("Staple", {"Off", "TopLeft", "TopRight"});
        model_.AddTextFeature("Copies");
        model_.AddFeature("Tools", {});
        model_.AddFeature("ToolsDialog", {});
        model_.AddFeature("Sort", {"None", "Name"});
        model_.AddFeature("Collate", {"Off", "On"});
        model_.AddFeature("CollateCheck", {"False", "True"});
        model_.AddFeature("Help", {});
        model_.AddFeature("Defaults", {});
        data_.SetOption("Copies", std::string("5"));
        data_.inputTypes = {{"Copies", Qvpf::FeatureInputType_Integer},
                            {"Tools", Qvpf::FeatureInputType_ActionOnly},
                            {"Help", Qvpf::FeatureInputType_ActionOnly},
                            {"Defaults", Qvpf::FeatureInputType_ActionOnly}};
        data_.attributes[{"Copies", "*MinValue:"}] = {"1"};
        data_.attributes[{"Copies", "*MaxValue:"}] = {"999"};
        data_.attributes[{"ToolsDialog", "*Action:"}] = {"OpenDialog", "DLG_D900_Missing"};
        for (const auto& [feature, value] : std::map<std::string, std::string>{{"Staple", "TopLeft"},
                                                                               {"Copies", "1"},
                                                                               {"Collate", "On"},
                                                                               {"CollateCheck", "True"},
                                                                               {"Sort", "Name"}})
            data_.attributes[{feature, "DefaultOption"}] = {value};

        data_.strings = {{600, u"Tree"}, {601, u"Settings"}, {602, u"Group"}};
        data_.layout[kPage] = FakeLayoutItem{1, 0, 600, "tree.htm", {"ST_T900_Text", kDetail}};
        data_.layout["ST_T900_Text"] = FakeLayoutItem{5, 0, 0, "", {}};
        data_.layout[kDetail] =
            FakeLayoutItem{29, 0, 601, "", {"IT_Staple", "IT_Copies", "IT_Tools", "ST_Other", "HD_Group", "IT_Gone"}};
        data_.layout["IT_Staple"] = FakeLayoutItem{30, 0, 0, "", {}};
        data_.layout["IT_Copies"] = FakeLayoutItem{30, 0, 0, "", {}};
        data_.layout["IT_Tools"] = FakeLayoutItem{30, 0, 0, "", {"SF_ToolsDialog"}};
        data_.layout["SF_ToolsDialog"] = FakeLayoutItem{31, 0, 0, "", {}};
        data_.layout["ST_Other"] = FakeLayoutItem{5, 0, 0, "", {}};
        data_.layout["HD_Group"] =
            FakeLayoutItem{30, 0, 602, "", {"IT_Sort", "IT_Collate", "IT_Help", "IT_Defaults"}};
        data_.layout["IT_Sort"] = FakeLayoutItem{30, 0, 0, "", {}};
        data_.layout["IT_Collate"] = FakeLayoutItem{30, 0, 0, "", {"SF_CollateCheck"}};
        data_.layout["SF_CollateCheck"] = FakeLayoutItem{31, 0, 0, "", {}};
        data_.layout["IT_Help"] = FakeLayoutItem{30, 0, 0, "", {}};
        data_.layout["IT_Defaults"] = FakeLayoutItem{30, 0, 0, "", {}};
        data_.layout["IT_Gone"] = FakeLayoutItem{30, 0, 0, "", {"IT_GoneChild"}};
        data_.layout["IT_GoneChild"] = FakeLayoutItem{30, 0, 0, "", {}};
        data_.features = {{"IT_Staple", "Staple"},   {"IT_Copies", "Copies"},
                          {"IT_Tools", "Tools"},     {"SF_ToolsDialog", "ToolsDialog"},
                          {"ST_Other", "Sort"},      {"IT_Sort", "Sort"},
                          {"IT_Collate", "Collate"}, {"SF_CollateCheck", "CollateCheck"},
                          {"IT_Help", "Help"},       {"IT_Defaults", "Defaults"},
                          {"IT_Gone", "NotInModel"}, {"IT_GoneChild", "Sort"}};
        // The page counts as level 0 here, so that the first items sit at the tree's root level.
        data_.levels = {{kPage, 0}, {kDetail, 1}};
        for (const char* name : {"IT_Staple", "IT_Copies", "IT_Tools", "ST_Other", "HD_Group", "IT_Gone"})
            data_.levels[name] = 2;
        for (const char* name : {"SF_ToolsDialog", "IT_Sort", "IT_Collate", "IT_Help", "IT_Defaults", "IT_GoneChild"})
            data_.levels[name] = 3;
        data_.levels["SF_CollateCheck"] = 4;

        const std::string folder = qvp::MapPath(u"C:\\");
        for (const char* icon : {"warn.bmp", "old.bmp", "stop.bmp"}) WriteTinyBmp(folder + "/" + icon);
        std::ofstream(folder + "/layout.dll", std::ios::binary)
            << R"({"format":"qvresources/1","icons":{"7018":"warn.bmp","7019":"old.bmp","28709":"stop.bmp"},)"
               R"("strings":{"64072":"option","64077":"header","64710":": "}})";
        data_.iconModule = LoadLibraryW(u"C:\\layout.dll");
        ASSERT_NE(data_.iconModule, nullptr);
    }
    void TearDown() override
    {
        page_.reset();
        if (data_.iconModule) FreeLibrary(data_.iconModule);
        qvtest::ResetMessageBoxes();
    }

    // A page built as the tab factory builds it, in a context without a sheet (or with the given callback).
    TestTreePage& Build(bool permission = true, PFNCOMPROPSHEET callback = nullptr)
    {
        parameters_.dwFlags = permission ? 0 : DM_NOPERMISSION;
        context_ = std::make_unique<TreeUIInfo>(nullptr, &parameters_, callback, Qvui::kDocumentSheet);
        page_ = std::make_unique<TestTreePage>(context_.get(), &data_, kPage, permission);
        page_->BuildNodes();
        return *page_;
    }

    // Runs the page in a document sheet through the core's sheet function.
    LONG RunSheet(bool permission, DWORD* result)
    {
        parameters_.dwFlags = permission ? 0 : DM_NOPERMISSION;
        return CommonPropertySheetUIW(nullptr, &SheetFunction, reinterpret_cast<LPARAM>(this), result);
    }
    static LONG CALLBACK SheetFunction(PPROPSHEETUI_INFO info, LPARAM lParam)
    {
        auto* self = reinterpret_cast<TreeTabTest*>(info->lParamInit ? info->lParamInit : lParam);
        if (info->Reason == PROPSHEETUI_REASON_INIT) {
            self->context_ = std::make_unique<TreeUIInfo>(info->hComPropSheet, &self->parameters_,
                                                          info->pfnComPropSheet, Qvui::kDocumentSheet);
            self->page_ = std::make_unique<TestTreePage>(self->context_.get(), &self->data_, kPage,
                                                         self->context_->HasPermission());
            self->page_->BuildNodes();
            self->handle_ = self->page_->AddPage();
            info->Result = 1;
        } else if (info->Reason == PROPSHEETUI_REASON_GET_INFO_HEADER) {
            reinterpret_cast<PPROPSHEETUI_INFO_HEADER>(lParam)->pTitle = const_cast<LPWSTR>(u"Sheet");
        }
        return 1;
    }

    // The item whose node shows the feature; null when there is none.
    OPTITEM* ItemOf(const std::string& feature)
    {
        for (auto& item : page_->GetItems()) {
            auto* node = Qvui::CDspTreeTab::NodeOf(item);
            if (node && node->feature == feature) return &item;
        }
        return nullptr;
    }
    std::string Option(const std::string& feature)
    {
        std::string value;
        data_.GetOption(feature, &value);
        return value;
    }
    LONG Callback(WORD reason, OPTITEM* item, HWND dialog = nullptr)
    {
        CPSUICBPARAM param{};
        param.cbSize = sizeof param;
        param.Reason = reason;
        param.hDlg = dialog;
        param.pCurItem = item;
        param.UserData = reinterpret_cast<ULONG_PTR>(page_.get());
        return Qvui::TreeTabCallback(&param);
    }

    qvtest::MapDeviceModelMgr model_;
    TreeDataMgr data_{&model_};
    OEMUIPSPARAM parameters_{};
    std::unique_ptr<Qvui::CSystemUIInfo> context_;
    std::unique_ptr<TestTreePage> page_;
    INT_PTR handle_ = 0;
};

TEST_F(TreeTabTest, ItemsFollowTheLayoutBelowTheDetailNode)
{
    TestTreePage& page = Build();
    EXPECT_EQ(page.GetDetailNodeName(), kDetail);
    EXPECT_EQ(page.GetTabTitle(), u"Tree");
    EXPECT_EQ(page.GetItemListTitle(), u"Settings");
    // In build order; the text element below the detail node and the item whose feature the model lacks (with
    // its child) are left out.
    std::vector<std::string> built;
    for (const auto& item : page.GetItems()) {
        auto* node = Qvui::CDspTreeTab::NodeOf(item);
        built.push_back(node->feature.empty() ? "header" : node->feature);
    }
    EXPECT_EQ(built, (std::vector<std::string>{"Staple", "Copies", "Tools", "header", "Sort", "Collate", "Help",
                                               "Defaults"}));

    struct Expected {
        const char* feature;
        BYTE level;
        DWORD flags;  // without OPTIF_CHANGED, which the refresh may set
        LONG sel;
        int type;  // -1: no value part
        WORD count;
    };
    const Expected cases[] = {
        {"Staple", 0, OPTIF_CALLBACK, 0, TVOT_COMBOBOX, 3},
        {"Copies", 0, OPTIF_CALLBACK, 5, TVOT_UDARROW, 2},
        {"Tools", 0, OPTIF_CALLBACK | OPTIF_EXT_IS_EXTPUSH, 0, TVOT_PUSHBUTTON, 1},
        {"Sort", 1, OPTIF_CALLBACK, 0, TVOT_COMBOBOX, 2},
        {"Collate", 1, OPTIF_CALLBACK, 0, TVOT_COMBOBOX, 2},
    };
    for (const auto& c : cases) {
        OPTITEM* item = ItemOf(c.feature);
        ASSERT_NE(item, nullptr) << c.feature;
        EXPECT_EQ(item->cbSize, 88) << c.feature;
        EXPECT_EQ(item->Level, c.level) << c.feature;
        EXPECT_EQ(item->Flags & ~OPTIF_CHANGED, c.flags) << c.feature;
        EXPECT_EQ(item->Sel, c.sel) << c.feature;
        ASSERT_NE(item->pOptType, nullptr) << c.feature;
        EXPECT_EQ(item->pOptType->cbSize, 48) << c.feature;
        EXPECT_EQ(item->pOptType->Type, c.type) << c.feature;
        EXPECT_EQ(item->pOptType->Count, c.count) << c.feature;
        for (WORD i = 0; i < item->pOptType->Count; ++i) EXPECT_EQ(item->pOptType->pOptParam[i].cbSize, 48);
    }
    OPTITEM* copies = ItemOf("Copies");
    EXPECT_EQ(copies->pOptType->pOptParam[1].IconID, 1u);
    EXPECT_EQ(copies->pOptType->pOptParam[1].lParam, 999);
    OPTITEM* staple = ItemOf("Staple");
    EXPECT_EQ(std::u16string(staple->pOptType->pOptParam[2].pData), u"TopRight");
    EXPECT_EQ(staple->pOptType->pOptParam[2].IconID, Qvui::kIconOption);
    OPTITEM* tools = ItemOf("Tools");
    EXPECT_EQ(tools->pOptType->pOptParam[0].Style, PUSHBUTTON_TYPE_CALLBACK);
    EXPECT_EQ(reinterpret_cast<void*>(tools->pOptType->pOptParam[0].pData),
              reinterpret_cast<void*>(&Qvui::TreeTabCallback));
    ASSERT_NE(tools->pExtPush, nullptr);
    EXPECT_EQ(tools->pExtPush->cbSize, 64);
    EXPECT_EQ(std::u16string(tools->pExtPush->pTitle), u"ToolsDialog");
    OPTITEM* collate = ItemOf("Collate");
    ASSERT_NE(collate->pExtChkBox, nullptr);
    EXPECT_EQ(collate->pExtChkBox->cbSize, 64);
    EXPECT_EQ(std::u16string(collate->pExtChkBox->pTitle), u"CollateCheck");
    EXPECT_EQ(collate->pExtChkBox->pCheckedName, collate->pExtChkBox->pTitle);
    EXPECT_EQ(reinterpret_cast<ULONG_PTR>(collate->pExtChkBox->pSeparator), 64710u);
    // The header: the element's name, icon 64077 and no value part.
    const OPTITEM& header = page.GetItems()[3];
    EXPECT_EQ(std::u16string(header.pName), u"Group");
    EXPECT_EQ(header.Level, 0);
    EXPECT_EQ(header.Sel, 64077);
    EXPECT_EQ(header.pOptType, nullptr);
}

TEST_F(TreeTabTest, BelowALockedItemWithAnActionChildrenOfAnyTypeAreShown)
{
    model_.featureAttributes[{"Tools", "*CustomizeFlag:"}] = "NotChange";
    data_.layout["IT_Tools"].children = {"SF_ToolsDialog", "ST_ToolsText"};
    data_.layout["ST_ToolsText"] = FakeLayoutItem{5, 0, 0, "", {}};
    data_.features["ST_ToolsText"] = "Sort";
    data_.levels["ST_ToolsText"] = 3;
    TestTreePage& page = Build();
    OPTITEM* tools = ItemOf("Tools");
    EXPECT_EQ(tools->pExtPush, nullptr);
    EXPECT_EQ(tools->Flags & OPTIF_EXT_IS_EXTPUSH, 0u);
    // The sub-feature element and the text element below it became items of their own.
    std::vector<std::string> built;
    for (const auto& item : page.GetItems()) built.push_back(Qvui::CDspTreeTab::NodeOf(item)->feature);
    EXPECT_EQ(std::vector<std::string>(built.begin(), built.begin() + 5),
              (std::vector<std::string>{"Staple", "Copies", "Tools", "ToolsDialog", "Sort"}));
    EXPECT_EQ(ItemOf("ToolsDialog")->Level, 1);
}

TEST_F(TreeTabTest, UnplacedFeaturesBecomeItemsBelowTheDetailNode)
{
    data_.topLevels["DOCPROP"] = {kPage};
    data_.featureTypes["Units"] = Qvui::kPrinterSheet;
    data_.levels["ND_T007_Detail"] = 1;
    data_.layout["ND_T007_Detail"] = FakeLayoutItem{29, 0, 0, "", {}};
    TestTreePage& page = Build();
    std::vector<std::string> unplaced;
    EXPECT_TRUE(page.CollectUnplacedFeatures(&unplaced));
    // Every feature the page's layout shows is placed; "Units" belongs to the printer sheet.
    EXPECT_EQ(unplaced,
              (std::vector<std::string>{"CurrentDisplay", "HotKeyTable", "DecimalComma", "WarningDisplaying"}));
    const size_t before = page.GetItems().size();
    EXPECT_TRUE(page.AddFeatureItems({"WarningDisplaying"}));
    ASSERT_EQ(page.GetItems().size(), before + 1);
    const OPTITEM& added = page.GetItems().back();
    EXPECT_EQ(added.Level, 0);
    EXPECT_EQ(added.Flags, static_cast<DWORD>(OPTIF_CALLBACK));
    ASSERT_NE(added.pOptType, nullptr);
    EXPECT_EQ(added.pOptType->Count, 2);
    EXPECT_EQ(Qvui::CDspTreeTab::NodeOf(added)->options, (std::vector<std::string>{"Hide", "Show"}));
}

TEST_F(TreeTabTest, TheButtonSubclassKeepsItsOwnCaption)
{
    HWND button =
        CreateWindowExW(0, u"Button", u"core", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(button, nullptr);
    Build();
    Qvui::CButtonSubClass* subclass = page_->GetButtonSubclass();
    ASSERT_TRUE(subclass->Attach(button));
    // Without a text of its own the core's caption stands; with one it replaces every caption set.
    SetWindowTextW(button, u"first");
    char16_t text[64] = {};
    GetWindowTextW(button, text, 64);
    EXPECT_EQ(std::u16string(text), u"first");
    subclass->SetText(u"Settings...");
    SetWindowTextW(button, u"second");
    GetWindowTextW(button, text, 64);
    EXPECT_EQ(std::u16string(text), u"Settings...");
    // Shown, the button grows to hold the text, 5 pixels higher than it.
    RECT needed{};
    HDC dc = GetDC(button);
    SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(button, WM_GETFONT, 0, 0)));
    DrawTextW(dc, u"Settings...", -1, &needed, DT_CALCRECT);
    ReleaseDC(button, dc);
    ASSERT_GT(needed.right, 10);
    SetWindowPos(button, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_SHOWWINDOW);
    RECT shown{};
    GetWindowRect(button, &shown);
    EXPECT_EQ(shown.right - shown.left, needed.right - needed.left);
    EXPECT_EQ(shown.bottom - shown.top, std::max<LONG>(10, needed.bottom - needed.top + 5));
    DestroyWindow(button);
    EXPECT_EQ(subclass->GetText(), u"");
}

TEST_F(TreeTabTest, AnUpDownItemWithoutBothLimitsShowsNoValue)
{
    for (const char* missing : {"*MinValue:", "*MaxValue:"}) {
        SCOPED_TRACE(missing);
        data_.attributes.erase({"Copies", missing});
        Build();
        EXPECT_EQ(ItemOf("Copies")->pOptType, nullptr);
        data_.attributes[{"Copies", "*MinValue:"}] = {"1"};
        data_.attributes[{"Copies", "*MaxValue:"}] = {"999"};
    }
    // A list feature without options shows no value either.
    data_.inputTypes["Copies"] = Qvpf::FeatureInputType_PickOne;
    Build();
    EXPECT_EQ(ItemOf("Copies")->pOptType, nullptr);
}

TEST_F(TreeTabTest, ALayoutDeeperThanTheTreeLimitEndsThere)
{
    // 300 items, each the only child of the one before.
    std::string parent = "HD_Group";
    for (int i = 0; i < 300; ++i) {
        const std::string name = "IT_Deep" + std::to_string(i);
        data_.layout[parent].children = {name};
        data_.layout[name] = FakeLayoutItem{30, 0, 0, "", {}};
        data_.features[name] = "Sort";
        data_.levels[name] = 3 + i;
        parent = name;
    }
    TestTreePage& page = Build();
    int deepest = 0;
    for (const auto& item : page.GetItems()) deepest = std::max<int>(deepest, item.Level);
    EXPECT_EQ(deepest, 255);
}

TEST_F(TreeTabTest, AppliedChangesAndRefusedOnesInTheSheet)
{
    data_.refused.insert("Staple=TopRight");
    qvp::UiDriver ui;
    ui.Then([&](qvp::UiDriver& d) {
        HWND sheet = d.ActiveWindow();
        HWND tree = d.Find(sheet, u"SysTreeView32", 0);
        EXPECT_NE(tree, nullptr);
        EXPECT_EQ(page_->subclassesMade, 1);
        EXPECT_TRUE(d.Select(tree, u"Staple: Off"));
        // The value field, by keys: the lower part of the page lies outside the test's screen.
        HWND combo = d.Find(sheet, u"ComboBox", 0);
        SetFocus(combo);
        // Accepted: the setting is written at once.
        EXPECT_TRUE(d.Key("Down"));
        EXPECT_EQ(Option("Staple"), "TopLeft");
        EXPECT_NE(d.Dump(tree).find("\"Staple: TopLeft\""), std::string::npos);
        // Refused: the model keeps its value, and the item and the tree show it again.
        EXPECT_TRUE(d.Key("Down"));
        EXPECT_EQ(Option("Staple"), "TopLeft");
        EXPECT_EQ(ItemOf("Staple")->Sel, 1);
        EXPECT_NE(d.Dump(tree).find("\"Staple: TopLeft\""), std::string::npos) << d.Dump(tree);
        EXPECT_EQ(d.Dump(tree).find("TopRight\""), std::string::npos);
        EXPECT_EQ(data_.applied, (std::vector<std::string>{"Staple=TopLeft", "Staple=TopRight"}));
        d.Click(d.Find(sheet, IDCANCEL));
    });
    DWORD result = 0;
    EXPECT_EQ(RunSheet(true, &result), 0);
    EXPECT_NE(handle_, 0);
    for (const auto& e : ui.Errors()) ADD_FAILURE() << e;
}

// The image index of the first tree item at the top level whose text starts with the prefix; -2 for none.
int ItemImage(HWND tree, const std::u16string& prefix)
{
    for (auto item = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0)); item;
         item = reinterpret_cast<HTREEITEM>(
             SendMessageW(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(item)))) {
        char16_t text[128] = {};
        TVITEMW record{};
        record.mask = TVIF_TEXT | TVIF_IMAGE;
        record.hItem = item;
        record.pszText = text;
        record.cchTextMax = 128;
        SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&record));
        if (std::u16string(text).rfind(prefix, 0) == 0) return record.iImage;
    }
    return -2;
}

TEST_F(TreeTabTest, TheCoreShowsItsOwnIconsAndSeparator)
{
    // The plug-in module has none of the icons 64072 and 64077 nor the separator 64710: the core draws its own.
    data_.SetOption("Collate", std::string("On"));
    data_.SetOption("CollateCheck", std::string("True"));
    std::string dump;
    int header = -2, option = -2, range = -2, images = 0;
    qvp::UiDriver ui;
    ui.Then([&](qvp::UiDriver& d) {
        HWND sheet = d.ActiveWindow();
        HWND tree = d.Find(sheet, u"SysTreeView32", 0);
        ASSERT_NE(tree, nullptr);
        dump = d.Dump(tree);
        header = ItemImage(tree, u"Group");
        option = ItemImage(tree, u"Staple");
        range = ItemImage(tree, u"Copies");
        images = ImageList_GetImageCount(
            reinterpret_cast<HIMAGELIST>(SendMessageW(tree, TVM_GETIMAGELIST, TVSIL_NORMAL, 0)));
        d.Click(d.Find(sheet, IDCANCEL));
    });
    DWORD result = 0;
    EXPECT_EQ(RunSheet(true, &result), 0);
    for (const auto& e : ui.Errors()) ADD_FAILURE() << e;
    // The header's folder and the option's disc are two pictures of the core's; a range has none.
    EXPECT_GE(header, 0) << dump;
    EXPECT_GE(option, 0) << dump;
    EXPECT_NE(header, option);
    EXPECT_EQ(range, -1);
    EXPECT_EQ(images, 2);
    // The ticked extended box adds its name after the core's separator.
    EXPECT_NE(dump.find("\"Collate: On / CollateCheck\""), std::string::npos) << dump;
}

TEST_F(TreeTabTest, AValueTheListDoesNotShowLeavesTheSelectionInsideTheList)
{
    data_.SetOption("Staple", std::string("TopRight"));
    Build();
    EXPECT_EQ(ItemOf("Staple")->Sel, 2);
    // The model gains an option after the list was built and takes it: the item keeps a Sel the core accepts.
    model_.AddFeature("Staple", {"Off", "TopLeft", "TopRight", "Centre"});
    data_.SetOption("Staple", std::string("Centre"));
    ASSERT_EQ(Option("Staple"), "Centre");
    page_->RefreshItems();
    EXPECT_EQ(ItemOf("Staple")->Sel, 2);
    // A Sel the core should never send applies nothing.
    ItemOf("Staple")->Sel = 7;
    EXPECT_EQ(Callback(CPSUICB_REASON_SEL_CHANGED, ItemOf("Staple")), CPSUICB_ACTION_OPTIF_CHANGED);
    EXPECT_TRUE(data_.applied.empty());
    EXPECT_EQ(ItemOf("Staple")->Sel, 0);
}

TEST_F(TreeTabTest, TheExtendedBoxFollowsOnAndTrue)
{
    struct Case {
        std::vector<std::string> options;
        std::string value;
        bool ticked;
    };
    const Case cases[] = {
        {{"False", "True"}, "True", true},
        {{"Off", "On"}, "On", true},
        {{"False", "True"}, "False", false},
        {{"Off", "On", "Other"}, "Other", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        model_.AddFeature("CollateCheck", c.options);
        data_.SetOption("CollateCheck", c.value);
        Build();
        EXPECT_EQ((ItemOf("Collate")->Flags & OPTIF_ECB_CHECKED) != 0, c.ticked);
    }
    // Unticking sets the last "Off" or "False" among the options; ticking the last "On" or "True".
    model_.AddFeature("CollateCheck", {"On", "False", "Off", "True"});
    data_.SetOption("CollateCheck", std::string("On"));
    Build();
    OPTITEM* item = ItemOf("Collate");
    item->Flags &= ~OPTIF_ECB_CHECKED;
    EXPECT_EQ(Callback(CPSUICB_REASON_ECB_CHANGED, item), CPSUICB_ACTION_OPTIF_CHANGED);
    EXPECT_EQ(Option("CollateCheck"), "Off");
    item->Flags |= OPTIF_ECB_CHECKED;
    EXPECT_EQ(Callback(CPSUICB_REASON_ECB_CHANGED, item), CPSUICB_ACTION_OPTIF_CHANGED);
    EXPECT_EQ(Option("CollateCheck"), "True");
}

TEST_F(TreeTabTest, WithoutPermissionOnlyHelpAndDialogButtonsStayUsable)
{
    data_.attributes[{"Tools", "*Action:"}] = {"OpenDialog", "DLG_D900_Missing"};
    Build(false);
    for (const char* feature : {"Staple", "Copies", "Sort", "Defaults"})
        EXPECT_NE(ItemOf(feature)->Flags & OPTIF_DISABLED, 0u) << feature;
    for (const char* feature : {"Help", "Tools"}) EXPECT_EQ(ItemOf(feature)->Flags & OPTIF_DISABLED, 0u) << feature;
    // The box of a sub-feature stays clickable in the core: the click is undone and nothing written.
    data_.SetOption("CollateCheck", std::string("True"));
    Build(false);
    OPTITEM* collate = ItemOf("Collate");
    ASSERT_NE(collate->Flags & OPTIF_ECB_CHECKED, 0u);
    collate->Flags &= ~OPTIF_ECB_CHECKED;
    EXPECT_EQ(Callback(CPSUICB_REASON_ECB_CHANGED, collate), CPSUICB_ACTION_OPTIF_CHANGED);
    EXPECT_EQ(Option("CollateCheck"), "True");
    EXPECT_NE(collate->Flags & OPTIF_ECB_CHECKED, 0u);
    // Nor does a selection change reach the settings.
    ItemOf("Staple")->Sel = 2;
    EXPECT_EQ(Callback(CPSUICB_REASON_SEL_CHANGED, ItemOf("Staple")), CPSUICB_ACTION_OPTIF_CHANGED);
    EXPECT_EQ(ItemOf("Staple")->Sel, 0);
    EXPECT_TRUE(data_.applied.empty());
    // With permission nothing is disabled.
    Build(true);
    for (const auto& item : page_->GetItems()) EXPECT_EQ(item.Flags & OPTIF_DISABLED, 0u);
}

TEST_F(TreeTabTest, FeatureStatesSetAndClearTheItemFlags)
{
    constexpr DWORD kAll = OPTIF_DISABLED | OPTIF_HIDE | OPTIF_EXT_DISABLED | OPTIF_EXT_HIDE;
    struct Case {
        int state;
        DWORD fromClean;  // the state flags of an item that had none
        DWORD fromFull;   // of an item that had all four
    };
    const Case cases[] = {
        {9, OPTIF_DISABLED | OPTIF_EXT_DISABLED, kAll},
        {10, OPTIF_HIDE | OPTIF_EXT_HIDE, kAll},
        {0, 0, 0},
        // States the Parts do not name leave the flags.
        {5, 0, kAll},
        {7, 0, kAll},
    };
    Build();
    OPTITEM* item = ItemOf("Collate");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        data_.engine.featureStates["Collate"] = c.state;
        data_.engine.featureStates["CollateCheck"] = c.state;
        item->Flags &= ~(kAll | OPTIF_CHANGED);
        page_->RefreshItems();
        EXPECT_EQ(item->Flags & kAll, c.fromClean);
        item->Flags |= kAll;
        page_->RefreshItems();
        EXPECT_EQ(item->Flags & kAll, c.fromFull);
    }
    // A change of state marks the item for the core to redraw.
    data_.engine.featureStates["Copies"] = 9;
    ItemOf("Copies")->Flags &= ~OPTIF_CHANGED;
    EXPECT_TRUE(page_->RefreshItems());
    EXPECT_NE(ItemOf("Copies")->Flags & OPTIF_CHANGED, 0u);
}

TEST_F(TreeTabTest, OptionStatesShowTheirIcons)
{
    HICON warning = static_cast<HICON>(
        LoadImageW(data_.iconModule, MAKEINTRESOURCEW(7018), IMAGE_ICON, 0, 0, LR_SHARED | LR_DEFAULTSIZE));
    HICON stop = static_cast<HICON>(
        LoadImageW(data_.iconModule, MAKEINTRESOURCEW(28709), IMAGE_ICON, 0, 0, LR_SHARED | LR_DEFAULTSIZE));
    ASSERT_NE(warning, nullptr);
    ASSERT_NE(stop, nullptr);
    const auto icon = [](HICON h) { return reinterpret_cast<ULONG_PTR>(h); };
    struct Case {
        int level;
        bool warningsShown;
        BYTE flags;
        ULONG_PTR iconId;
    };
    const Case cases[] = {
        {10, false, OPTPF_HIDE, 64072},
        {9, false, OPTPF_DISABLED, 64072},
        {6, false, 0, 64002},
        {5, false, OPTPF_ICONID_AS_HICON, icon(stop)},
        {4, false, OPTPF_ICONID_AS_HICON, icon(warning)},
        {3, false, 0, 64072},
        {3, true, OPTPF_ICONID_AS_HICON, icon(warning)},
        {2, false, 0, 64072},
        {2, true, OPTPF_ICONID_AS_HICON, icon(warning)},
        {1, true, 0, 64072},
        {7, true, 0, 64072},
        {8, true, 0, 64072},
    };
    Build();
    OPTITEM* item = ItemOf("Staple");
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.level) + (c.warningsShown ? " shown" : ""));
        data_.SetOption("WarningDisplaying", std::string(c.warningsShown ? "Show" : "Hide"));
        data_.engine.optionStates["Staple"] = {{"TopLeft", c.level}};
        // Flags left over from before are cleared unless a handled level sets them anew.
        for (WORD i = 0; i < 3; ++i) item->pOptType->pOptParam[i].Flags = OPTPF_HIDE | OPTPF_DISABLED;
        EXPECT_TRUE(page_->UpdateListOptions(item));
        EXPECT_EQ(item->pOptType->pOptParam[1].Flags, c.flags);
        EXPECT_EQ(item->pOptType->pOptParam[1].IconID, c.iconId);
        EXPECT_EQ(item->pOptType->pOptParam[0].Flags, 0);
        EXPECT_EQ(item->pOptType->pOptParam[0].IconID, 64072u);
    }
}

TEST_F(TreeTabTest, DefaultsResetEveryShownFeatureWithoutMessages)
{
    data_.SetOption("Staple", std::string("TopRight"));
    data_.SetOption("Copies", std::string("7"));
    data_.SetOption("Collate", std::string("Off"));
    data_.SetOption("CollateCheck", std::string("False"));
    data_.SetOption("Sort", std::string("None"));
    qvp::UiDriver ui;
    ui.Then([&](qvp::UiDriver& d) {
        HWND sheet = d.ActiveWindow();
        HWND tree = d.Find(sheet, u"SysTreeView32", 0);
        EXPECT_TRUE(d.Select(tree, u"Defaults"));
        // The button, by keys: the lower part of the page lies outside the test's screen.
        SetFocus(d.Find(sheet, 1004));
        EXPECT_TRUE(d.Key("Space"));
        EXPECT_EQ(Option("Staple"), "TopLeft");
        EXPECT_EQ(Option("Copies"), "1");
        EXPECT_EQ(Option("Collate"), "On");
        EXPECT_EQ(Option("CollateCheck"), "True");
        EXPECT_EQ(Option("Sort"), "Name");
        // Refreshed: the items and the tree show the defaults.
        EXPECT_EQ(ItemOf("Staple")->Sel, 1);
        EXPECT_EQ(ItemOf("Copies")->Sel, 1);
        EXPECT_NE(ItemOf("Collate")->Flags & OPTIF_ECB_CHECKED, 0u);
        EXPECT_NE(d.Dump(tree).find("\"Staple: TopLeft\""), std::string::npos);
        EXPECT_TRUE(data_.applied.empty());
        d.Click(d.Find(sheet, IDCANCEL));
    });
    DWORD result = 0;
    EXPECT_EQ(RunSheet(true, &result), 0);
    EXPECT_TRUE(qvp::MessageBoxLog().empty());
    for (const auto& e : ui.Errors()) ADD_FAILURE() << e;
}

TEST_F(TreeTabTest, ApplyNowReportsPermissionAndTheCoresAnswer)
{
    Build(false, &AcceptingSetResult);
    EXPECT_EQ(Callback(CPSUICB_REASON_APPLYNOW, nullptr), CPSUICB_ACTION_NONE);
    Build(true, &RefusingSetResult);
    EXPECT_EQ(Callback(CPSUICB_REASON_APPLYNOW, nullptr), CPSUICB_ACTION_NO_APPLY_EXIT);
    Build(true, &AcceptingSetResult);
    const int refreshes = data_.engine.refreshes;
    EXPECT_EQ(Callback(CPSUICB_REASON_APPLYNOW, nullptr), CPSUICB_ACTION_ITEMS_APPLIED);
    EXPECT_EQ(data_.engine.refreshes, refreshes + 1);
    // Reasons the page does not handle, and a callback without a page, answer nothing.
    EXPECT_EQ(Callback(CPSUICB_REASON_ABOUT, nullptr), CPSUICB_ACTION_NONE);
    CPSUICBPARAM orphan{};
    orphan.Reason = CPSUICB_REASON_APPLYNOW;
    EXPECT_EQ(Qvui::TreeTabCallback(&orphan), 0);
}

TEST_F(TreeTabTest, SetActiveInitialisesOnceAndMakesOneSubclass)
{
    HWND window =
        CreateWindowExW(0, u"Static", u"page", WS_OVERLAPPED, 0, 0, 200, 200, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    Build();
    const int loads = data_.loads;
    Callback(CPSUICB_REASON_SETACTIVE, nullptr, window);
    Callback(CPSUICB_REASON_SETACTIVE, nullptr, window);
    EXPECT_EQ(data_.loads, loads + 1);
    EXPECT_EQ(page_->subclassesMade, 1);
    ASSERT_NE(page_->GetPageSubclass(), nullptr);
    EXPECT_EQ(page_->GetPageSubclass()->GetWindow(), window);
    // Another page of the sheet ran the initialisation already: this one does not.
    Build();
    const int before = data_.loads;
    Callback(CPSUICB_REASON_SETACTIVE, nullptr, window);
    EXPECT_EQ(data_.loads, before);
    EXPECT_EQ(page_->subclassesMade, 1);
    page_.reset();
    DestroyWindow(window);
}

TEST_F(TreeTabTest, HelpOnTheTreeViewShowsThePageTopic)
{
    const size_t windows = qvp::OpenHandleCount(qvp::HandleKind::Window);
    std::filesystem::create_directories(qvp::MapPath(u"C:\\help"));
    std::ofstream(qvp::MapPath(u"C:\\help\\file.chm")) << "help";
    qvp::UiDriver ui;
    ui.Then([&](qvp::UiDriver& d) {
        HWND sheet = d.ActiveWindow();
        HWND tree = d.Find(sheet, u"SysTreeView32", 0);
        HELPINFO help{};
        help.cbSize = sizeof help;
        SendMessageW(tree, WM_HELP, 0, reinterpret_cast<LPARAM>(&help));
        const auto log = qvp::HelpLog();
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].file, u"C:\\help\\file.chm");
        EXPECT_EQ(log[0].topic, u"tree.htm");
        // The right button is swallowed and no menu shows.
        d.RightClick(tree);
        EXPECT_EQ(d.ShownMenu(), nullptr);
        d.Click(d.Find(sheet, IDCANCEL));
    });
    DWORD result = 0;
    EXPECT_EQ(RunSheet(true, &result), 0);
    for (const auto& e : ui.Errors()) ADD_FAILURE() << e;
    // The "Help" item's button shows the same topic.
    qvp::ClearHelpLog();
    EXPECT_EQ(Callback(CPSUICB_REASON_PUSHBUTTON, ItemOf("Help")), CPSUICB_ACTION_NONE);
    const auto log = qvp::HelpLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].topic, u"tree.htm");
    // The help windows belong to the worker threads and go with them, shortly after the calls returned.
    qvtest::WaitForHelpWindowsToGo(windows);
}

TEST_F(TreeTabTest, TheTreesContextMenuOffersHelpOnThePageTopic)
{
    const size_t windows = qvp::OpenHandleCount(qvp::HandleKind::Window);
    std::filesystem::create_directories(qvp::MapPath(u"C:\\help"));
    std::ofstream(qvp::MapPath(u"C:\\help\\file.chm")) << "help";
    data_.layout["MN_AdvancedContextMenu"] = FakeLayoutItem{26, 0, 0, "", {"SEP_A", "MI_TreeHelp", "SEP_B"}};
    data_.layout["MI_TreeHelp"] = FakeLayoutItem{27, 0, 0, "", {}};
    data_.features["MI_TreeHelp"] = "Help";
    for (const char* sep : {"SEP_A", "SEP_B"}) data_.layout[sep] = FakeLayoutItem{28, 0, 0, "", {}};
    const size_t menus = qvp::OpenHandleCount(qvp::HandleKind::Menu);
    std::string shown;
    qvp::UiDriver ui;
    ui.Then([&](qvp::UiDriver& d) {
        HWND sheet = d.ActiveWindow();
        HWND tree = d.Find(sheet, u"SysTreeView32", 0);
        ASSERT_NE(page_->GetTreeViewSubclass()->GetContextMenu(), nullptr);
        // A right click opens the menu (the button's press is swallowed, its release asks for the menu); the
        // help item shows the page's topic.
        d.Then([&](qvp::UiDriver& m) {
            shown = m.Dump(m.ShownMenu());
            EXPECT_TRUE(m.Select(m.ShownMenu(), u"Help"));
        });
        d.RightClick(tree);
        // From the keyboard the menu opens too; dismissed, it does nothing.
        d.Then([&](qvp::UiDriver& m) {
            EXPECT_NE(m.ShownMenu(), nullptr);
            m.Key("Esc");
        });
        SendMessageW(tree, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(tree), -1);
        d.Click(d.Find(sheet, IDCANCEL));
    });
    DWORD result = 0;
    EXPECT_EQ(RunSheet(true, &result), 0);
    for (const auto& e : ui.Errors()) ADD_FAILURE() << e;
    EXPECT_EQ(ui.PendingSteps(), 0u);
    // The context menu keeps its leading and trailing separators around the help item.
    EXPECT_NE(shown.find("separator"), std::string::npos) << shown;
    EXPECT_NE(shown.find("item \"Help\""), std::string::npos) << shown;
    const auto log = qvp::HelpLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].file, u"C:\\help\\file.chm");
    EXPECT_EQ(log[0].topic, u"tree.htm");
    // The tree view went with the sheet and took its menu along, once; no menu handle stays open.
    EXPECT_EQ(page_->GetTreeViewSubclass()->GetContextMenu(), nullptr);
    EXPECT_EQ(qvp::OpenHandleCount(qvp::HandleKind::Menu), menus);
    // The help window belongs to its worker thread and goes with it, shortly after the call returned.
    qvtest::WaitForHelpWindowsToGo(windows);
}

TEST_F(TreeTabTest, FocusOnAPushButtonAppendsTheDescriptionText)
{
    data_.descriptions[4] = u"...";
    Build();
    page_->GetButtonSubclass()->SetText(u"Tools");
    Callback(CPSUICB_REASON_OPTITEM_SETFOCUS, ItemOf("Tools"));
    EXPECT_EQ(page_->GetButtonSubclass()->GetText(), u"Tools...");
    // Not for "Defaults", nor for a list item; a string that cannot be loaded changes nothing.
    Callback(CPSUICB_REASON_OPTITEM_SETFOCUS, ItemOf("Defaults"));
    Callback(CPSUICB_REASON_OPTITEM_SETFOCUS, ItemOf("Staple"));
    data_.descriptions.clear();
    Callback(CPSUICB_REASON_OPTITEM_SETFOCUS, ItemOf("Help"));
    EXPECT_EQ(page_->GetButtonSubclass()->GetText(), u"Tools...");
}

TEST_F(TreeTabTest, ButtonsOpenTheirDialogThroughTheCommands)
{
    data_.module = qvtest::LoadTemplateBundle({{200, qvtest::DialogTemplate(2001)}});
    ASSERT_NE(data_.module, nullptr);
    data_.layout["DLG_D900_Tools"] = FakeLayoutItem{2, 200, 0, "", {}};
    data_.attributes[{"Tools", "*Action:"}] = {"OpenDialog", "DLG_D900_Tools"};
    data_.attributes[{"ToolsDialog", "*Action:"}] = {"OpenDialog", "DLG_D900_Tools"};
    Build();
    HWND owner = CreateWindowExW(0, u"Static", u"page", WS_CHILD, 0, 0, 10, 10,
                                 CreateWindowExW(0, u"Static", u"sheet", WS_OVERLAPPED, 0, 0, 50, 50, nullptr,
                                                 nullptr, nullptr, nullptr),
                                 nullptr, nullptr, nullptr);
    qvp::UiDriver ui;
    for (int button : {IDOK, IDCANCEL, IDOK, IDCANCEL})
        ui.Then([button](qvp::UiDriver& d) { d.Click(d.Find(d.ActiveWindow(), button)); });
    // Confirmed, the page refreshes and reports its items changed; cancelled, nothing.
    EXPECT_EQ(Callback(CPSUICB_REASON_PUSHBUTTON, ItemOf("Tools"), owner), CPSUICB_ACTION_OPTIF_CHANGED);
    EXPECT_EQ(Callback(CPSUICB_REASON_PUSHBUTTON, ItemOf("Tools"), owner), CPSUICB_ACTION_NONE);
    // The extended button answers nothing either way: the sheet is told of a confirmed change directly.
    EXPECT_EQ(Callback(CPSUICB_REASON_EXTPUSH, ItemOf("Tools"), owner), CPSUICB_ACTION_NONE);
    EXPECT_EQ(Callback(CPSUICB_REASON_EXTPUSH, ItemOf("Tools"), owner), CPSUICB_ACTION_NONE);
    EXPECT_EQ(ui.PendingSteps(), 0u);
    for (const auto& e : ui.Errors()) ADD_FAILURE() << e;
    HWND sheet = GetParent(owner);
    DestroyWindow(sheet);
    FreeLibrary(data_.module);
    data_.module = nullptr;
}

TEST_F(TreeTabTest, ADialogTheFactoryDoesNotKnowOpensNothing)
{
    Build();
    EXPECT_EQ(page_->OpenItemDialog("DLG_D900_Missing", nullptr), 0);
    // Its push button answers nothing and marks nothing changed.
    data_.attributes[{"Tools", "*Action:"}] = {"OpenDialog", "DLG_D900_Missing"};
    EXPECT_EQ(Callback(CPSUICB_REASON_PUSHBUTTON, ItemOf("Tools")), CPSUICB_ACTION_NONE);
    EXPECT_EQ(Callback(CPSUICB_REASON_EXTPUSH, ItemOf("Tools")), CPSUICB_ACTION_NONE);
}


// A tree page in the sample printer's own layout, read by the layout handler: there a page sits at depth 1, its
// detail node at 2 and the items below it at 3.
class SampleTreeTabTest : public qvtest::SampleManagerTest {
protected:
    void SetUp() override
    {
        topLines_ += R"(
*Tab: TAB_T007_Advanced
{
    *rcNameID: RESDLL.StringRes.2101
    *HelpTopic: advanced.htm
    *Tree: ND_T007_Detail
    {
        *rcNameID: RESDLL.StringRes.2101
        *Node: ND_T007_Copies { *Feature: Copies }
        *Node: ND_T007_Staple { *Feature: Staple }
        *Node: ND_T007_Paper
        {
            *rcNameID: RESDLL.StringRes.2050
            *Node: ND_T007_MediaType { *Feature: MediaType }
        }
    }
}
)";
        SampleManagerTest::SetUp();
        ASSERT_TRUE(layout_.Initialize(description_, &Manager()));
        cst_ = Qvpf::CCstHandler::Create(description_, &Manager());
        ASSERT_NE(cst_, nullptr);
        resources_ = std::make_unique<Qvpf::CResourceHandler>(description_->GetSourceFolder());
        data_.SetDeviceModelMgr(&Manager());
        data_.SetLayoutHandler(&layout_);
        data_.SetResourceHandler(resources_.get());
        data_.SetCstHandler(cst_.get());
        parameters_.cbSize = sizeof parameters_;
        parameters_.hPrinter = printer_;
    }
    void TearDown() override
    {
        page_.reset();
        SampleManagerTest::TearDown();
    }

    static LONG CALLBACK SheetFunction(PPROPSHEETUI_INFO info, LPARAM lParam)
    {
        auto* self = reinterpret_cast<SampleTreeTabTest*>(info->lParamInit ? info->lParamInit : lParam);
        if (info->Reason == PROPSHEETUI_REASON_INIT) {
            self->context_ = std::make_unique<TreeUIInfo>(info->hComPropSheet, &self->parameters_,
                                                          info->pfnComPropSheet, Qvui::kDocumentSheet);
            self->page_ =
                std::make_unique<TestTreePage>(self->context_.get(), &self->data_, "TAB_T007_Advanced", true);
            self->page_->BuildNodes();
            self->handle_ = self->page_->AddPage();
            info->Result = 1;
        } else if (info->Reason == PROPSHEETUI_REASON_GET_INFO_HEADER) {
            reinterpret_cast<PPROPSHEETUI_INFO_HEADER>(lParam)->pTitle = const_cast<LPWSTR>(u"Sheet");
        }
        return 1;
    }

    Qvpf::CLayoutHandler layout_;
    std::unique_ptr<Qvpf::CCstHandler> cst_;
    std::unique_ptr<Qvpf::CResourceHandler> resources_;
    Qvpf::CDataMgr data_;
    OEMUIPSPARAM parameters_{};
    std::unique_ptr<Qvui::CSystemUIInfo> context_;
    std::unique_ptr<TestTreePage> page_;
    INT_PTR handle_ = 0;
};

TEST_F(SampleTreeTabTest, ItemsBelowTheDetailNodeStartAtTheTreesTop)
{
    ASSERT_EQ(data_.GetLayoutLevel("TAB_T007_Advanced"), 1);
    ASSERT_EQ(data_.GetLayoutLevel("ND_T007_Copies"), 3);
    std::string tree;
    qvp::UiDriver ui;
    ui.Then([&](qvp::UiDriver& d) {
        HWND sheet = d.ActiveWindow();
        tree = d.Dump(d.Find(sheet, u"SysTreeView32", 0));
        d.Click(d.Find(sheet, IDCANCEL));
    });
    DWORD result = 0;
    EXPECT_EQ(CommonPropertySheetUIW(nullptr, &SheetFunction, reinterpret_cast<LPARAM>(this), &result), 0);
    for (const auto& e : ui.Errors()) ADD_FAILURE() << e;
    // The core took the page: its first item is at level 0.
    EXPECT_NE(handle_, 0);
    ASSERT_NE(page_, nullptr);
    std::vector<std::pair<std::string, int>> levels;
    for (const auto& item : page_->GetItems()) {
        auto* node = Qvui::CDspTreeTab::NodeOf(item);
        levels.emplace_back(node->feature.empty() ? "header" : node->feature, item.Level);
    }
    EXPECT_EQ(levels, (std::vector<std::pair<std::string, int>>{{"Copies", 0},
                                                                {"Staple", 0},
                                                                {"header", 0},
                                                                {"MediaType", 1}}));
    EXPECT_NE(tree.find("Copies: 1"), std::string::npos) << tree;
    // The features no page shows join at the same top level.
    page_ = std::make_unique<TestTreePage>(context_.get(), &data_, "TAB_T007_Advanced", true);
    page_->BuildNodes();
    ASSERT_TRUE(page_->AddFeatureItems({"Duplex"}));
    EXPECT_EQ(page_->GetItems().back().Level, 0);
}

// The sample with a feature computed from others: "FunctionSettings" follows the finishing features.
class DerivedTreeTabTest : public SampleTreeTabTest {
protected:
    void SetUp() override
    {
        topLines_ += R"(
*Feature: FunctionSettings
{
    *InputType: PickOne
    *DefaultOption: FS_Default
    *Option: FS_Default
    *Option: FS_Offset
    *Option: FS_Punch_Offset
    *Option: FS_Punch
}
)";
        SampleTreeTabTest::SetUp();
        context_ = std::make_unique<TreeUIInfo>(nullptr, &parameters_, nullptr, Qvui::kDocumentSheet);
        page_ = std::make_unique<TestTreePage>(context_.get(), &data_, "TAB_T007_Advanced", true);
    }

    OPTITEM* ItemOf(const std::string& feature)
    {
        for (auto& item : page_->GetItems())
            if (Qvui::CDspTreeTab::NodeOf(item) && Qvui::CDspTreeTab::NodeOf(item)->feature == feature) return &item;
        return nullptr;
    }
    // Sel and the flags that the values and states leave, of every item.
    std::vector<std::pair<LONG, DWORD>> Shown()
    {
        std::vector<std::pair<LONG, DWORD>> shown;
        for (const auto& item : page_->GetItems()) shown.emplace_back(item.Sel, item.Flags & ~OPTIF_CHANGED);
        return shown;
    }
    // The flags and icons of the options of every item of the page: what the option states leave whatever the
    // page showed before.
    static std::vector<std::pair<DWORD, ULONG_PTR>> ShownOptions(Qvui::CDspTreeTab& page)
    {
        std::vector<std::pair<DWORD, ULONG_PTR>> shown;
        for (const auto& item : page.GetItems()) {
            if (!item.pOptType) continue;
            for (WORD i = 0; i < item.pOptType->Count; ++i)
                shown.emplace_back(item.pOptType->pOptParam[i].Flags, item.pOptType->pOptParam[i].IconID);
        }
        return shown;
    }
    DWORD StateFlags(const std::string& feature) { return ItemOf(feature)->Flags & (OPTIF_DISABLED | OPTIF_HIDE); }
};

// The page reads the states of the handler it has now: a handler over another model's rules, one made where a
// freed one was, and the items added since the last refresh.
TEST_F(DerivedTreeTabTest, StatesFollowTheHandlerAndTheItemsOfNow)
{
    qvtest::ModelFolder folder(u"C:\\OtherModels\\");
    auto dimming =
        folder.Load("*ConstraintsArray: DimOffset\n{\n*Constraint: LIST(OffsetStacking,DIMOUT,NONE)\n}\n", "dim.dxd");
    auto hiding =
        folder.Load("*ConstraintsArray: HidePunch\n{\n*Constraint: LIST(PunchHoleInMenu,HIDE,NONE)\n}\n", "hide.dxd");
    ASSERT_TRUE(page_->AddFeatureItems({"OffsetStacking"}));
    page_->RefreshItems();
    cst_->RefreshFeatureStates();
    ASSERT_EQ(cst_->GetFeatureState("OffsetStacking"), 0);
    ASSERT_EQ(cst_->GetFeatureState("PunchHoleInMenu"), 0);
    EXPECT_EQ(StateFlags("OffsetStacking"), 0u);

    auto other = Qvpf::CCstHandler::Create(dimming.get(), &Manager());
    ASSERT_NE(other, nullptr);
    page_->SetCstHandler(other.get());
    page_->RefreshItems();
    EXPECT_EQ(StateFlags("OffsetStacking"), static_cast<DWORD>(OPTIF_DISABLED));
    ASSERT_TRUE(page_->AddFeatureItems({"PunchHoleInMenu"}));
    page_->RefreshItems();
    EXPECT_EQ(StateFlags("PunchHoleInMenu"), 0u);

    other.reset();
    other = Qvpf::CCstHandler::Create(hiding.get(), &Manager());
    page_->SetCstHandler(other.get());
    page_->RefreshItems();
    EXPECT_EQ(StateFlags("OffsetStacking"), 0u);
    EXPECT_EQ(StateFlags("PunchHoleInMenu"), static_cast<DWORD>(OPTIF_HIDE));
    // The refreshes between took no full re-read: a third item added now still shows its handler's state.
    ASSERT_TRUE(page_->AddFeatureItems({"FunctionSettings"}));
    page_->RefreshItems();
    EXPECT_EQ(StateFlags("PunchHoleInMenu"), static_cast<DWORD>(OPTIF_HIDE));
    EXPECT_EQ(StateFlags("FunctionSettings"), 0u);

    page_->SetCstHandler(cst_.get());
    page_->RefreshItems();
    EXPECT_EQ(StateFlags("OffsetStacking"), 0u);
    EXPECT_EQ(StateFlags("PunchHoleInMenu"), 0u);
}

// The option marks follow the handler of now: one whose rules give no option a state, one whose rules do, a
// handler made where a freed one was, and items added between refreshes; asked twice, the same answer.
TEST_F(DerivedTreeTabTest, OptionStatesFollowTheHandlerAndTheItemsOfNow)
{
    qvtest::ModelFolder folder(u"C:\\OtherModels\\");
    auto unruled =
        folder.Load("*ConstraintsArray: DimOffset\n{\n*Constraint: LIST(OffsetStacking,DIMOUT,NONE)\n}\n", "dim.dxd");
    auto ruled = folder.Load(
        "*ConstraintsArray: NoSetOffset\n{\n*Constraint: LIST(OffsetStacking.OffsetPerSet,DIMOUT,NONE)\n}\n"
        "*ConstraintsArray: NoPunch\n{\n*Constraint: LIST(PunchHoleInMenu.2Hole,HIDE,NONE)\n}\n",
        "options.dxd");
    ASSERT_TRUE(page_->AddFeatureItems({"OffsetStacking"}));
    // The flags of an item's option, and what a page made now with the same handler shows.
    auto flags = [&](const std::string& feature, const std::string& option) -> DWORD {
        const OPTITEM* item = ItemOf(feature);
        const auto& options = Qvui::CDspTreeTab::NodeOf(*item)->options;
        const auto at = std::find(options.begin(), options.end(), option) - options.begin();
        return item->pOptType->pOptParam[at].Flags & (OPTPF_HIDE | OPTPF_DISABLED);
    };
    auto matchesAFreshPage = [&](Qvpf::ICstHandler* handler) {
        TestTreePage fresh(context_.get(), &data_, "TAB_T007_Advanced", true);
        fresh.SetCstHandler(handler);
        std::vector<std::string> features;
        for (const auto& item : page_->GetItems()) features.push_back(Qvui::CDspTreeTab::NodeOf(item)->feature);
        EXPECT_TRUE(fresh.AddFeatureItems(features));
        fresh.RefreshItems();
        EXPECT_EQ(ShownOptions(*page_), ShownOptions(fresh));
    };

    auto other = Qvpf::CCstHandler::Create(ruled.get(), &Manager());
    ASSERT_NE(other, nullptr);
    page_->SetCstHandler(other.get());
    page_->RefreshItems();
    EXPECT_EQ(flags("OffsetStacking", "OffsetPerSet"), static_cast<DWORD>(OPTPF_DISABLED));
    EXPECT_EQ(flags("OffsetStacking", "None"), 0u);
    matchesAFreshPage(other.get());

    other.reset();
    other = Qvpf::CCstHandler::Create(unruled.get(), &Manager());
    page_->SetCstHandler(other.get());
    page_->RefreshItems();
    EXPECT_EQ(flags("OffsetStacking", "OffsetPerSet"), 0u);
    matchesAFreshPage(other.get());

    other.reset();
    other = Qvpf::CCstHandler::Create(ruled.get(), &Manager());
    page_->SetCstHandler(other.get());
    ASSERT_TRUE(page_->AddFeatureItems({"PunchHoleInMenu"}));
    for (int twice = 0; twice < 2; ++twice) {
        page_->RefreshItems();
        EXPECT_EQ(flags("OffsetStacking", "OffsetPerSet"), static_cast<DWORD>(OPTPF_DISABLED));
        EXPECT_EQ(flags("PunchHoleInMenu", "2Hole"), static_cast<DWORD>(OPTPF_HIDE));
        EXPECT_EQ(flags("PunchHoleInMenu", "None"), 0u);
        matchesAFreshPage(other.get());
    }

    page_->SetCstHandler(cst_.get());
    page_->RefreshItems();
    matchesAFreshPage(cst_.get());
}

// The states the page read through the handler's slots hold only while the handler's answers do: a refresh after
// a change of the levels, the same question twice, a refresh without a handler in between, and items added.
TEST_F(DerivedTreeTabTest, StatesReadThroughSlotsFollowEveryRefresh)
{
    qvtest::ModelFolder folder(u"C:\\OtherModels\\");
    auto rules = folder.Load(
        "*ConstraintsArray: DimOffset\n{\n*Constraint: LIST(OffsetStacking,DIMOUT,NONE)\n"
        "*Constraint: LIST(PunchHoleInMenu.2Hole,NOTALLOW,NONE)\n}\n",
        "punch.dxd");
    auto handler = Qvpf::CCstHandler::Create(rules.get(), &Manager());
    ASSERT_NE(handler, nullptr);
    page_->SetCstHandler(handler.get());
    ASSERT_TRUE(page_->AddFeatureItems({"OffsetStacking", "PunchHoleInMenu"}));
    ASSERT_EQ(data_.SetOption("PunchHoleInMenu", std::string("None")), S_OK);
    page_->RefreshItems();
    EXPECT_EQ(StateFlags("OffsetStacking"), 0u);

    ASSERT_EQ(data_.SetOption("PunchHoleInMenu", std::string("2Hole")), S_OK);
    for (int twice = 0; twice < 2; ++twice) {
        page_->RefreshItems();
        EXPECT_EQ(StateFlags("OffsetStacking"), static_cast<DWORD>(OPTIF_DISABLED));
    }
    page_->SetCstHandler(nullptr);
    page_->RefreshItems();
    EXPECT_EQ(StateFlags("OffsetStacking"), 0u);
    // Back to the handler, whose answers have not changed since the page last read them through its slots.
    page_->SetCstHandler(handler.get());
    page_->RefreshItems();
    EXPECT_EQ(StateFlags("OffsetStacking"), static_cast<DWORD>(OPTIF_DISABLED));

    ASSERT_EQ(data_.SetOption("PunchHoleInMenu", std::string("None")), S_OK);
    ASSERT_TRUE(page_->AddFeatureItems({"FunctionSettings"}));
    page_->RefreshItems();
    EXPECT_EQ(StateFlags("OffsetStacking"), 0u);
    EXPECT_EQ(StateFlags("FunctionSettings"), 0u);
    page_->SetCstHandler(cst_.get());
}

TEST_F(DerivedTreeTabTest, ADerivedItemFollowsItsSourceWhileStoredItemsFollowTheirWrites)
{
    ASSERT_TRUE(page_->AddFeatureItems({"FunctionSettings", "OffsetStacking", "PunchHoleInMenu"}));
    ASSERT_EQ(page_->GetItems().size(), 3u);
    page_->RefreshItems();
    EXPECT_FALSE(Qvui::CDspTreeTab::NodeOf(*ItemOf("FunctionSettings"))->stored);
    EXPECT_TRUE(Qvui::CDspTreeTab::NodeOf(*ItemOf("OffsetStacking"))->stored);
    EXPECT_EQ(ItemOf("FunctionSettings")->Sel, 0);  // FS_Default

    // Only the source is written and logged; the computed item is read again all the same.
    ASSERT_EQ(data_.SetOption("OffsetStacking", std::string("OffsetPerSet")), S_OK);
    page_->RefreshItems();
    EXPECT_EQ(ItemOf("OffsetStacking")->Sel, 1);
    EXPECT_EQ(ItemOf("FunctionSettings")->Sel, 1);  // FS_Offset
    ASSERT_EQ(data_.SetOption("PunchHoleInMenu", std::string("2Hole")), S_OK);
    page_->RefreshItems();
    EXPECT_EQ(ItemOf("PunchHoleInMenu")->Sel, 1);
    EXPECT_EQ(ItemOf("FunctionSettings")->Sel, 2);  // FS_Punch_Offset
    ASSERT_EQ(data_.SetOption("OffsetStacking", std::string("None")), S_OK);
    page_->RefreshItems();
    EXPECT_EQ(ItemOf("OffsetStacking")->Sel, 0);
    EXPECT_EQ(ItemOf("FunctionSettings")->Sel, 3);  // FS_Punch
}

TEST_F(DerivedTreeTabTest, AnOverflowingLogReadsEveryValueAgain)
{
    ASSERT_TRUE(page_->AddFeatureItems({"OffsetStacking"}));
    page_->RefreshItems();
    ASSERT_EQ(page_->GetItems()[0].Sel, 0);
    // A write past the manager's operations is not logged: a refresh that the log tells of other changes only
    // does not read the item again (which is why such writes must be noted).
    DWORD result = 0;
    ASSERT_EQ(Manager().FindFeature("OffsetStacking")->SetCurrentOption("OffsetPerJob", &result), S_OK);
    ASSERT_EQ(data_.SetOption("PunchHoleInMenu", std::string("2Hole")), S_OK);
    page_->RefreshItems();
    EXPECT_EQ(page_->GetItems()[0].Sel, 0);
    // More single writes than the log keeps: the refresh cannot tell which, so it reads every value.
    for (size_t i = 0; i <= Qvpf::CDeviceModelMgr::kChangeLogSize; ++i)
        data_.SetOption("PunchHoleInMenu", std::string(i % 2 ? "2Hole" : "None"));
    page_->RefreshItems();
    EXPECT_EQ(page_->GetItems()[0].Sel, 2);
}

TEST_F(DerivedTreeTabTest, AnIncrementalRefreshShowsWhatAFullReReadShows)
{
    std::vector<std::string> features;
    ASSERT_EQ(data_.EnumFeatures(&features), S_OK);
    ASSERT_TRUE(page_->AddFeatureItems(features));
    page_->RefreshItems();
    std::vector<std::pair<std::string, std::vector<std::string>>> choices;
    for (const auto& item : page_->GetItems()) {
        const Qvui::TreeNode* node = Qvui::CDspTreeTab::NodeOf(item);
        if (node && !node->options.empty()) choices.emplace_back(node->feature, node->options);
    }
    ASSERT_GT(choices.size(), 50u);
    std::unique_ptr<Qvpf::SettingsSnapshot> snapshot(Manager().CreateSettingsSnapshot());
    std::mt19937 random(20261216);
    auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random); };
    // Half the writes go to the sources of computed features (the finishing that "FunctionSettings" follows,
    // the papers that the zoom and output paper follow).
    std::vector<size_t> sources;
    for (size_t i = 0; i < choices.size(); ++i)
        for (const char* source : {"OffsetStacking", "PunchHoleInMenu", "ZFoldHalfSheet", "StapleInMenu",
                                   "FoldingType", "PaperSize", "OutputPaperSize", "InputBin"})
            if (choices[i].first == source) sources.push_back(i);
    ASSERT_GE(sources.size(), 5u);
    auto write = [&] {
        const auto& [feature, options] = choices[pick(2) ? sources[pick(sources.size())] : pick(choices.size())];
        data_.SetOption(feature, options[pick(options.size())]);
    };
    for (int step = 0; step < 80; ++step) {
        SCOPED_TRACE(step);
        switch (pick(10)) {
        case 0: Manager().ApplySettingsSnapshot(*snapshot); break;
        case 1: Manager().ResetFeature(choices[pick(choices.size())].first.c_str()); break;
        case 2:
            for (int i = 0; i < 3; ++i) write();
            break;
        case 3: break;
        default: write(); break;
        }
        page_->RefreshItems();
        const auto incremental = Shown();
        // The options show what a page made now shows.
        TestTreePage fresh(context_.get(), &data_, "TAB_T007_Advanced", true);
        ASSERT_TRUE(fresh.AddFeatureItems(features));
        fresh.RefreshItems();
        ASSERT_EQ(ShownOptions(*page_), ShownOptions(fresh));
        page_->InvalidateItemValues();
        page_->RefreshItems();
        ASSERT_EQ(incremental, Shown());
    }
}

}  // namespace
