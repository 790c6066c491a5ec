// The layout handler over small descriptions: the element index and its types and levels, switches that
// follow the current settings, resource references, child lists in both orders, the property sheets'
// hierarchies, and layouts built to make a walk loop or explode.
#include "framework/facade/LayoutHandler.h"

#include <gtest/gtest.h>

#include <list>
#include <string>
#include <utility>
#include <vector>

#include "framework/facade/DXDLayoutAccess.h"
#include "support/MapDeviceModelMgr.h"
#include "support/ModelFolder.h"

namespace {

using Qvpf::CLayoutHandler;
using Strings = std::list<std::string>;

const char kLayout[] = R"(
*Feature: RESDLL
{
    *Option: StringRes { *Name: "strings.dll" }
    *Option: LayoutRes { *Name: "layout_a.dll, layout_b.dll" }
    *Option: Nameless { *Other: x }
    *Option: Again { *Name: "strings.dll" }
}
*DefaultStringDLL: StringRes
*DefaultLayoutDLL: LayoutRes

*LayoutHierarchy: DOCPROP
{
    *Tab: TAB_T013_Basic
    *PropSheet: PSH_D001_Advanced
    {
        *PropPage: PPG_D001_Quality
        *PropPage: PPG_D002_Fonts
    }
    *Tab: TAB_T002_Finishing
}

*Tab: TAB_T013_Basic
{
    *Title: RESDLL.StringRes.100
    *Resource: "dialog RESDLL.LayoutRes.2001"
    *rcNameID: RESDLL.StringRes.
    *SubResource: RESDLL.StringRes.12x
    *FavoriteName: RESDLL.Missing.7
    *HelpTopic: basic
    *ComboBox: CMB_T001_PDLKind { *Feature: PDLKind }
    *ComboBox: CMB_T013_Output
    {
        *HelpTopic: output
        *Switch: PDLKind
        {
            *Case: PCL
            {
                *Feature: PclMode
                *Hint: pcl
            }
            *Case: PS
            {
                *Feature: PsLevel
                *Resource: RESDLL.LayoutRes.5
            }
            *Default: Other { *Feature: Generic }
        }
    }
    *ComboBox: CMB_T001_Nested
    {
        *Switch: PDLKind
        {
            *Case: PS
            {
                *Switch: Duplex
                {
                    *Case: LongEdge { *Feature: Binding }
                    *Default: Other { *Hint: nothing-here }
                }
            }
        }
        *Switch: Duplex
        {
            *Default:
            {
                *Feature: DuplexFallback
                *Hint: second
            }
        }
    }
    *ComboBox: CMB_T001_Unknown
    {
        *Switch: NoSuchFeature
        {
            *Default: Other { *Feature: Fallback }
        }
    }
    *RadioButtonsWithGroup: RBN_T001_Orientation
    {
        *Feature: Orientation
        *RadioButton: RBN_T001_Portrait { *Feature: Orientation }
        *RadioButton: RBN_T001_Landscape { *Feature: Orientation }
    }
    *CheckBox: CHK_T001_Shared { *Feature: FromTheControl }
    *EditBox: EDT_T001_Twice { *Feature: FromTheControl }
}

*Tab: TAB_T002_Finishing
{
    *RadioButtons: SHARED_Name { *Feature: FromTheGroup }
}

*Dialog: DLG_D001_Twice
{
    *EditBox: EDT_D001_First { *Feature: First }
    *ComboBox: CMB_D001_Middle { *Feature: Middle }
    *EditBox: EDT_D001_Last { *Feature: Last }
    *StaticTextWithGroup: ST_D001_Group { *StaticText: TXT_D001_Inner { *Feature: Inner } }
    *Switch: Duplex { *Default: Other { *CheckBox: CHK_D001_Hidden { *Feature: Hidden } } }
}

*PropSheet: PSH_D001_Advanced { *Title: RESDLL.StringRes.300 }
*PropPage: PPG_D001_Quality { *CheckBox: CHK_D001_Quality { *Feature: Quality } }
*PropPage: PPG_D002_Fonts { *ListBox: LST_D002_Fonts { *Feature: Fonts } }
*Menu: MN_Main
{
    *MenuItem: MI_Open { *Feature: Open }
    *Menu: MN_Sub { *MenuItem: MI_Close { *Feature: Close } }
}
)";

class LayoutHandlerTest : public qvtest::RootedTest {
protected:
    void SetUp() override
    {
        manager_.AddFeature("PDLKind", {"PCL", "PS", "PDF"});
        manager_.AddFeature("Duplex", {"None", "LongEdge"});
    }

    // A handler over the description text, initialised with the test's manager.
    CLayoutHandler& Load(const std::string& text)
    {
        description_ = folder_.Load(text);
        handler_ = std::make_unique<CLayoutHandler>();
        EXPECT_TRUE(handler_->Initialize(description_.get(), &manager_));
        return *handler_;
    }
    std::string Feature(const std::string& element)
    {
        std::string feature = "(none)";
        handler_->GetFeature(element, &feature);
        return feature;
    }

    qvtest::MapDeviceModelMgr manager_;
    qvtest::ModelFolder folder_{u"C:\\Layout\\"};
    std::unique_ptr<Qvpf::CDeviceDescription_PlugIn_bin> description_;
    std::unique_ptr<CLayoutHandler> handler_;
};

// Expects the call to throw std::invalid_argument with exactly this message.
template <typename Call>
void ExpectRefused(Call call, const std::string& message)
{
    try {
        call();
        ADD_FAILURE() << "no exception; expected " << message;
    } catch (const std::invalid_argument& e) {
        EXPECT_EQ(std::string(e.what()), message);
    }
}

TEST_F(LayoutHandlerTest, ElementsAreIndexedWithTheirTypesAndLevels)
{
    CLayoutHandler& h = Load(kLayout);
    struct Case {
        const char* name;
        int type;
        int level;
    };
    const Case cases[] = {
        {"TAB_T013_Basic", 1, 1},     {"DLG_D001_Twice", 2, 1},
        {"PSH_D001_Advanced", 3, 1},  {"PPG_D001_Quality", 4, 1},
        {"MN_Main", 26, 1},           {"MN_Sub", 26, 2},
        {"MI_Close", 27, 3},          {"RBN_T001_Orientation", 16, 2},
        {"RBN_T001_Portrait", 17, 3}, {"CMB_T013_Output", 9, 2},
        {"ST_D001_Group", 6, 2},      {"TXT_D001_Inner", 5, 3},
        {"LST_D002_Fonts", 11, 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(h.GetLayoutTypeID(c.name), c.type) << c.name;
        EXPECT_EQ(h.GetLayoutLevel(c.name), c.level) << c.name;
    }
    EXPECT_EQ(Feature("SHARED_Name"), "FromTheGroup");
    EXPECT_EQ(Feature("CHK_T001_Shared"), "FromTheControl");
    // Controls inside a switch block are not elements.
    ExpectRefused([&] { h.GetLayoutTypeID("CHK_D001_Hidden"); }, "CLayoutHandler::GetLayoutTypeID()");
}

TEST_F(LayoutHandlerTest, UnknownNamesAndValuesAreRefusedWithTheirMessages)
{
    CLayoutHandler& h = Load(kLayout);
    std::string text;
    std::vector<std::string> features;
    Strings names;
    std::u16string dlls;
    DWORD id = 0;
    const std::string element = "CLayoutHandler::GetInterpreter()";
    ExpectRefused([&] { h.EnumLayout("Nobody", &names, true); }, element);
    ExpectRefused([&] { h.GetResource("Nobody", "Title", &dlls, &id); }, element);
    ExpectRefused([&] { h.GetFeature("Nobody", &text); }, element);
    ExpectRefused([&] { h.GetFeatures("Nobody", &features); }, element);
    ExpectRefused([&] { h.GetLayoutAttrID("*HelpTopic:", "Nobody"); }, element);
    ExpectRefused([&] { h.GetLayoutLevel("Nobody"); }, element);
    ExpectRefused([&] { h.GetLayoutTypeID("Nobody"); }, "CLayoutHandler::GetLayoutTypeID()");
    ExpectRefused([&] { h.GetResource("TAB_T013_Basic", "Bitmap", &dlls, &id); }, "CDXDInterpreter::GetResource");
    ExpectRefused([&] { h.EnumTopLevels("docprop", &names); }, "CRootInterpreter::EnumTopLevels");
    ExpectRefused([&] { h.EnumTabs("Root", &names); }, "CRootInterpreter::EnumTabs");
    // Before Initialize nothing is known, and a bad root is still refused.
    CLayoutHandler empty;
    ExpectRefused([&] { empty.GetFeature("TAB_T013_Basic", &text); }, element);
    ExpectRefused([&] { empty.EnumTabs("Nobody", &names); }, "CRootInterpreter::EnumTabs");
    EXPECT_FALSE(empty.EnumTabs("DOCPROP", &names));
    EXPECT_FALSE(empty.EnumResourceDlls(&names));
}

TEST_F(LayoutHandlerTest, SwitchOnPDLKindFollowsTheCurrentOption)
{
    CLayoutHandler& h = Load(kLayout);
    struct Case {
        const char* pdl;
        const char* feature;
        const char* hint;
    };
    // The third option has no case of its own: the default block answers.
    const Case cases[] = {{"PCL", "PclMode", "pcl"}, {"PS", "PsLevel", ""}, {"PDF", "Generic", ""}};
    for (const Case& c : cases) {
        ASSERT_EQ(manager_.SetOption("PDLKind", std::string(c.pdl)), S_OK);
        EXPECT_EQ(Feature("CMB_T013_Output"), c.feature) << c.pdl;
        EXPECT_EQ(h.GetLayoutAttrID("*Hint:", "CMB_T013_Output"), c.hint) << c.pdl;
        // A direct entry wins over the switches.
        EXPECT_EQ(h.GetLayoutAttrID("*HelpTopic:", "CMB_T013_Output"), "output");
    }
    std::vector<std::string> features{"kept"};
    ASSERT_TRUE(h.GetFeatures("CMB_T013_Output", &features));
    EXPECT_EQ(features, (std::vector<std::string>{"kept", "Generic", "PclMode", "PsLevel"}));
    features.clear();
    ASSERT_TRUE(h.GetFeatures("RBN_T001_Orientation", &features));
    EXPECT_EQ(features, std::vector<std::string>{"Orientation"});
}

TEST_F(LayoutHandlerTest, NestedAndUnknownSwitches)
{
    CLayoutHandler& h = Load(kLayout);
    struct Case {
        const char* pdl;
        const char* duplex;
        const char* feature;
        const char* hint;
    };
    // A switch whose branch yields nothing gives way to the next switch of the block.
    const Case cases[] = {
        {"PS", "LongEdge", "Binding", "second"},
        {"PS", "None", "DuplexFallback", "nothing-here"},
        {"PCL", "LongEdge", "DuplexFallback", "second"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(manager_.SetOption("PDLKind", std::string(c.pdl)), S_OK);
        ASSERT_EQ(manager_.SetOption("Duplex", std::string(c.duplex)), S_OK);
        EXPECT_EQ(Feature("CMB_T001_Nested"), c.feature) << c.pdl << " " << c.duplex;
        EXPECT_EQ(h.GetLayoutAttrID("*Hint:", "CMB_T001_Nested"), c.hint) << c.pdl << " " << c.duplex;
    }
    std::vector<std::string> features;
    h.GetFeatures("CMB_T001_Nested", &features);
    EXPECT_EQ(features, (std::vector<std::string>{"Binding", "DuplexFallback"}));
    // A switch on a feature the manager does not know yields nothing, not its default block; the features
    // of all branches are still listed.
    EXPECT_EQ(Feature("CMB_T001_Unknown"), "(none)");
    features.clear();
    h.GetFeatures("CMB_T001_Unknown", &features);
    EXPECT_EQ(features, std::vector<std::string>{"Fallback"});
    // Without a manager no switch yields anything.
    CLayoutHandler bare;
    ASSERT_TRUE(bare.Initialize(description_.get(), nullptr));
    std::string feature = "(none)";
    EXPECT_FALSE(bare.GetFeature("CMB_T013_Output", &feature));
    EXPECT_EQ(feature, "(none)");
    EXPECT_TRUE(bare.GetFeature("CMB_T001_PDLKind", &feature));
    EXPECT_EQ(feature, "PDLKind");
}

TEST_F(LayoutHandlerTest, ResourceReferencesResolveThroughRESDLL)
{
    CLayoutHandler& h = Load(kLayout);
    struct Case {
        const char* element;
        const char* resource;
        bool found;
        std::u16string dlls;
        DWORD id;
    };
    const Case cases[] = {
        {"TAB_T013_Basic", "Title", true, u"strings.dll", 100},
        // Text before "RESDLL." is ignored.
        {"TAB_T013_Basic", "Resource", true, u"layout_a.dll, layout_b.dll", 2001},
        // An empty id is 0.
        {"TAB_T013_Basic", "Name", true, u"strings.dll", 0},
        // An id that is not a number: the DLL list is set, the answer is false.
        {"TAB_T013_Basic", "SubResource", false, u"strings.dll", 0},
        // An option that "RESDLL" lacks.
        {"TAB_T013_Basic", "FavoriteName", false, u"(kept)", 0},
        // Only inside a switch: not the element's resource.
        {"CMB_T013_Output", "Resource", false, u"(kept)", 0},
        {"PSH_D001_Advanced", "Title", true, u"strings.dll", 300},
    };
    for (const Case& c : cases) {
        std::u16string dlls = u"(kept)";
        DWORD id = 99;
        EXPECT_EQ(h.GetResource(c.element, c.resource, &dlls, &id), c.found) << c.element << " " << c.resource;
        EXPECT_EQ(dlls, c.dlls) << c.element << " " << c.resource;
        EXPECT_EQ(id, c.id) << c.element << " " << c.resource;
    }
}

TEST_F(LayoutHandlerTest, ChildrenInDescriptionOrderOrByType)
{
    CLayoutHandler& h = Load(kLayout);
    Strings names;
    ASSERT_TRUE(h.EnumLayout("DLG_D001_Twice", &names, /*descriptionOrder=*/true));
    EXPECT_EQ(names, (Strings{"EDT_D001_First", "CMB_D001_Middle", "EDT_D001_Last", "ST_D001_Group"}));
    names.clear();
    // Grouped by the type table: groups (level 2) before controls, combo boxes before edit boxes.
    ASSERT_TRUE(h.EnumLayout("DLG_D001_Twice", &names, /*descriptionOrder=*/false));
    EXPECT_EQ(names, (Strings{"ST_D001_Group", "CMB_D001_Middle", "EDT_D001_First", "EDT_D001_Last"}));
    names.clear();
    h.EnumLayout("MN_Main", &names, true);
    EXPECT_EQ(names, (Strings{"MI_Open", "MN_Sub"}));
    names.clear();
    h.EnumLayout("RBN_T001_Portrait", &names, true);
    EXPECT_TRUE(names.empty());
}

TEST_F(LayoutHandlerTest, SheetsAndTheirHierarchy)
{
    CLayoutHandler& h = Load(kLayout);
    Strings names;
    ASSERT_TRUE(h.EnumTabs("DOCPROP", &names));
    EXPECT_EQ(names, (Strings{"TAB_T013_Basic", "TAB_T002_Finishing"}));
    names.clear();
    ASSERT_TRUE(h.EnumTopLevels("DOCPROP", &names));
    // In name order.
    EXPECT_EQ(names, (Strings{"PPG_D001_Quality", "PPG_D002_Fonts", "PSH_D001_Advanced", "TAB_T002_Finishing",
                              "TAB_T013_Basic"}));
    names.clear();
    EXPECT_FALSE(h.EnumTopLevels("DEVPROP", &names));
    EXPECT_FALSE(h.EnumTabs("DEVPROP", &names));
    EXPECT_TRUE(names.empty());

    ASSERT_TRUE(h.EnumLayoutHierarchy("PSH_D001_Advanced", &names, false));
    EXPECT_EQ(names, (Strings{"PPG_D001_Quality", "PPG_D002_Fonts"}));
    names.clear();
    // Depth first; the entries of one block by the type table (tabs before sheets), then as written.
    h.EnumLayoutHierarchy("Root", &names, false);
    EXPECT_EQ(names, (Strings{"TAB_T013_Basic", "TAB_T002_Finishing", "PSH_D001_Advanced", "PPG_D001_Quality",
                              "PPG_D002_Fonts"}));
    names.clear();
    h.EnumLayoutHierarchy("Root", &names, true);
    EXPECT_EQ(names.front(), "PPG_D001_Quality");
    EXPECT_EQ(names.size(), 5u);
    names.clear();
    h.EnumLayoutHierarchy("TAB_T013_Basic", &names, false);
    EXPECT_TRUE(names.empty());
}

TEST_F(LayoutHandlerTest, ResourceDllLists)
{
    CLayoutHandler& h = Load(kLayout);
    Strings dlls;
    ASSERT_TRUE(h.EnumResourceDlls(&dlls));
    EXPECT_EQ(dlls, (Strings{"layout_a.dll, layout_b.dll", "strings.dll"}));
    std::u16string list;
    ASSERT_TRUE(h.GetDefaultResourceDll("Layout", &list));
    EXPECT_EQ(list, u"layout_a.dll, layout_b.dll");
    ASSERT_TRUE(h.GetDefaultResourceDll("String", &list));
    EXPECT_EQ(list, u"strings.dll");
    EXPECT_FALSE(h.GetDefaultResourceDll("Bitmap", &list));

    // A second model in the same process answers from its own description; the first keeps its lists.
    auto second =
        folder_.Load("*Feature: RESDLL\n{\n*Option: Own { *Name: \"own.dll\" }\n}\n*DefaultLayoutDLL: Own\n",
                     "second.dxd");
    CLayoutHandler other;
    ASSERT_TRUE(other.Initialize(second.get(), &manager_));
    ASSERT_TRUE(other.GetDefaultResourceDll("Layout", &list));
    EXPECT_EQ(list, u"own.dll");
    EXPECT_FALSE(other.GetDefaultResourceDll("String", &list));
    ASSERT_TRUE(h.GetDefaultResourceDll("Layout", &list));
    EXPECT_EQ(list, u"layout_a.dll, layout_b.dll");

    Load("*Tab: TAB_T001_Alone { *EditBox: EDT_T001_A { *Feature: A } }\n");
    dlls.clear();
    EXPECT_FALSE(handler_->EnumResourceDlls(&dlls));
    EXPECT_TRUE(dlls.empty());
}

TEST_F(LayoutHandlerTest, HierarchyThatListsAnElementBelowItselfIsRefused)
{
    CLayoutHandler& h = Load(kLayout);
    // Across the two sheets: A holds B in one, B holds A in the other.
    auto cyclic = folder_.Load(R"(
*LayoutHierarchy: DOCPROP { *PropSheet: A { *PropPage: B } }
*LayoutHierarchy: DEVPROP { *PropSheet: B { *PropPage: A } }
)",
                               "cyclic.dxd");
    try {
        h.Initialize(cyclic.get(), &manager_);
        ADD_FAILURE() << "a cyclic hierarchy was taken";
    } catch (const std::invalid_argument& e) {
        EXPECT_NE(std::string(e.what()).find("is listed below itself"), std::string::npos) << e.what();
    }
    // The handler keeps what it had.
    Strings names;
    EXPECT_TRUE(h.EnumTabs("DOCPROP", &names));
    EXPECT_EQ(names.size(), 2u);
    auto self = folder_.Load("*LayoutHierarchy: DOCPROP { *Tab: T { *Tab: T } }\n", "self.dxd");
    CLayoutHandler other;
    EXPECT_THROW(other.Initialize(self.get(), &manager_), std::invalid_argument);
}

// Elements are reached by name alone: a second element of a name would take the first one's kind and feature,
// so a layout that has one is refused, whatever kinds and levels the two have.
TEST_F(LayoutHandlerTest, ElementsSharingANameAreRefused)
{
    CLayoutHandler& h = Load(kLayout);
    const struct {
        const char* text;
        const char* name;
    } cases[] = {
        {"*Dialog: DLG_X { *EditBox: DLG_X { *Feature: A } }\n", "DLG_X"},
        {"*Tab: T1 { *CheckBox: CHK_X { *Feature: A } }\n*Tab: T2 { *RadioButtons: CHK_X { *Feature: B } }\n",
         "CHK_X"},
        {"*Tab: T1 { *CheckBox: CHK_X { *Feature: A } *EditBox: CHK_X { *Feature: B } }\n", "CHK_X"},
    };
    for (const auto& c : cases) {
        auto twice = folder_.Load(c.text, "twice.dxd");
        ExpectRefused([&] { h.Initialize(twice.get(), &manager_); },
                      std::string("layout element \"") + c.name + "\" is defined more than once");
    }
    // The handler keeps what it had.
    EXPECT_EQ(Feature("SHARED_Name"), "FromTheGroup");
}

TEST_F(LayoutHandlerTest, NamesSharedAcrossTheHierarchyAreExpandedOnce)
{
    // Level i lists both names of level i + 1 under each of its two names: walked naively, the descendants
    // of X1_a double at every level.
    constexpr int kLevels = 40;
    std::string text = "*LayoutHierarchy: DOCPROP\n{\n";
    for (int i = 1; i <= kLevels; ++i) {
        for (const char* side : {"a", "b"}) {
            const std::string next = "X" + std::to_string(i + 1);
            text +=
                "*Tab: X" + std::to_string(i) + "_" + side + "\n{\n*Tab: " + next + "_a\n*Tab: " + next + "_b\n}\n";
        }
    }
    text += "}\n";
    CLayoutHandler& h = Load(text);
    Strings names;
    ASSERT_TRUE(h.EnumLayoutHierarchy("X1_a", &names, false));
    // X1_a's two records, then two for each of the 2 × 39 names of levels 2 to 40 that list any.
    EXPECT_EQ(names.size(), 2u + 4u * (kLevels - 1));
    EXPECT_EQ(names.front(), "X2_a");
    names.clear();
    ASSERT_TRUE(h.EnumLayoutHierarchy("X1_a", &names, true));
    EXPECT_EQ(names.size(), 2u * kLevels);
}

TEST_F(LayoutHandlerTest, SwitchesNestedPastTheBoundAreRefused)
{
    auto nest = [](int depth) {
        std::string text = "*Tab: TAB_T001_Deep\n{\n";
        for (int i = 0; i < depth; ++i) text += "*Switch: PDLKind { *Case: PCL {\n";
        text += "*Feature: Deepest\n";
        for (int i = 0; i < depth; ++i) text += "} }\n";
        return text + "}\n";
    };
    Load(nest(Qvpf::CDXDInterpreter::kMaxSwitchNesting));
    EXPECT_EQ(Feature("TAB_T001_Deep"), "Deepest");
    auto deep = folder_.Load(nest(Qvpf::CDXDInterpreter::kMaxSwitchNesting + 1), "deep.dxd");
    CLayoutHandler other;
    ExpectRefused([&] { other.Initialize(deep.get(), &manager_); },
                  "layout element \"TAB_T001_Deep\": switches nest more than 32 deep");
}


// The child entries of a block by level: grouped by the element type table's rows in table order, each group in
// the order the block lists it; a keyword that stands at two levels is met under each, and entries that make no
// element are left out.
TEST_F(LayoutHandlerTest, ChildEntriesAreGroupedByTableRowInBlockOrder)
{
    Load(R"(
*Tab: T1
{
    *CheckBox: C1 { *Feature: A }
    *Menu: M1
    *Other: x
    *ComboBox: B1
    *CheckBox: C2 { *Feature: B }
    *RadioButtons: R1
    *Menu: M2
}
*Menu: TOP
)");
    Qvpf::CDXDLayoutAccess access(description_.get());
    Qvpf::DxdNode tab;
    ASSERT_TRUE(access.FindNode(nullptr, "*Tab:", "T1", &tab));
    auto entries = [&](const Qvpf::DxdNode* parent, int level, bool deeper) {
        std::vector<Qvpf::LayoutEntry> found;
        const int count = access.EnumEntriesByLevel(parent, level, &found, deeper);
        EXPECT_EQ(count, static_cast<int>(found.size()));
        std::vector<std::pair<std::string, size_t>> named;
        for (const auto& entry : found) {
            std::string name;
            access.GetNodeValue(&entry.node, &name);
            named.emplace_back(name, entry.row);
        }
        return named;
    };
    using Named = std::vector<std::pair<std::string, size_t>>;
    // Rows of the table: 1 *Tab:, 5 *Menu: (level 1), 7 *Menu: (level 2), 12 *RadioButtons:, 18 *ComboBox:,
    // 25 *CheckBox:.
    EXPECT_EQ(entries(nullptr, 1, false), (Named{{"T1", 1}, {"TOP", 5}}));
    EXPECT_EQ(entries(&tab, 2, false), (Named{{"M1", 7}, {"M2", 7}, {"R1", 12}}));
    EXPECT_EQ(entries(&tab, 2, true), (Named{{"M1", 7}, {"M2", 7}, {"R1", 12}, {"B1", 18}, {"C1", 25}, {"C2", 25}}));
    EXPECT_EQ(entries(&tab, 1, true),
              (Named{{"M1", 5}, {"M2", 5}, {"M1", 7}, {"M2", 7}, {"R1", 12}, {"B1", 18}, {"C1", 25}, {"C2", 25}}));
    EXPECT_EQ(entries(&tab, 3, false), (Named{{"B1", 18}, {"C1", 25}, {"C2", 25}}));

    // In description order each entry is named once, however many rows name its keyword.
    Strings names;
    EXPECT_TRUE(access.EnumElementNamesByLevel(&tab, 1, &names, /*deeper=*/true, /*descriptionOrder=*/true));
    EXPECT_EQ(names, (Strings{"C1", "M1", "B1", "C2", "R1", "M2"}));
}

}  // namespace
