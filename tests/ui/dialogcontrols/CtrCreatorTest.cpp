// The control creator over a fixture layout: the class of every layout type, the edit box by input type, the
// clickable pictures, the menu entries, the named rows (whole, case-sensitive names; rows that need the page's
// create parameter), and the built-in rows.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <typeinfo>
#include <vector>

#include "support/ControlFixture.h"
#include "ui/controls/ActionBitmap.h"
#include "ui/controls/BitmapCtrl.h"
#include "ui/controls/Button.h"
#include "ui/controls/CheckBox.h"
#include "ui/controls/ClickBitmap.h"
#include "ui/controls/ClickIconCtrl.h"
#include "ui/controls/ComboBox.h"
#include "ui/controls/ComboBox_InputBinAndPaperInfo.h"
#include "ui/controls/EditBox.h"
#include "ui/controls/EditBox_Value.h"
#include "ui/controls/EditComboBox.h"
#include "ui/controls/IconCtrl.h"
#include "ui/controls/IconicComboBox.h"
#include "ui/controls/ListBox.h"
#include "ui/controls/Menu.h"
#include "ui/controls/MenuAction.h"
#include "ui/controls/MenuItems.h"
#include "ui/controls/MenuItems_PaperInDevice.h"
#include "ui/controls/MenuSeparator.h"
#include "ui/controls/RadioButtons.h"
#include "ui/controls/RadioButtons_withGroupBox.h"
#include "ui/controls/SelectOptionBitmap.h"
#include "ui/controls/SliderCtrl.h"
#include "ui/controls/SpinEditBox.h"
#include "ui/controls/StaticControl.h"
#include "ui/controls/StaticText.h"
#include "ui/controls/StaticTextDescription.h"
#include "ui/controls/StaticTextTitle.h"
#include "ui/controls/StaticTextWithGroup.h"
#include "ui/controls/TimeCtrl.h"
#include "ui/controls/TreeView.h"
#include "ui/dialogcontrols/ActionBitmap_SP.h"
#include "ui/dialogcontrols/BitmapCtrl_ImageTypePreview.h"
#include "ui/dialogcontrols/BitmapCtrl_NupBooklet.h"
#include "ui/dialogcontrols/Button_DOT.h"
#include "ui/dialogcontrols/Button_DefaultColor.h"
#include "ui/dialogcontrols/Button_SP_Add.h"
#include "ui/dialogcontrols/Button_SP_Delete.h"
#include "ui/dialogcontrols/Button_SP_Edit.h"
#include "ui/dialogcontrols/Button_SP_Help.h"
#include "ui/dialogcontrols/Button_SP_Move.h"
#include "ui/dialogcontrols/Button_SP_Undo.h"
#include "ui/dialogcontrols/CheckBox_TonerSave.h"
#include "ui/dialogcontrols/ComboBox_PaperSize.h"
#include "ui/dialogcontrols/ComboBox_TonerSave.h"
#include "ui/dialogcontrols/CtrCreator.h"
#include "ui/dialogcontrols/EditBox_AppZoomValue.h"
#include "ui/dialogcontrols/EditBox_ImageShiftSummary.h"
#include "ui/dialogcontrols/ListBox_GraphicsMode.h"
#include "ui/dialogcontrols/ListView_SP_Summary.h"
#include "ui/dialogcontrols/SliderCtrl_AppZoomValue.h"
#include "ui/dialogcontrols/StaticText_ZoomInfo_AdvancePaperSelection.h"
#include "ui/specialpages/Button_AddSPPages.h"
#include "ui/specialpages/EditBox_Pages.h"

namespace {

using qvtest::FakeLayoutItem;
using Qvui::CCtrlBase;

// The page name handed to every control made here; the static text and button checks read it back
// through GetOwnerName.
constexpr char kOwner[] = "TAB_T099_Fixture";

// GoogleTest builds a new fixture object for each test, so elements, action values and feature
// levels set in one test do not reach the next. Tests add the layout elements they need on top of
// the features made in SetUp.
class CtrCreatorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The features differ in what the creator can learn from them. Sel and InputBin have
        // options to choose from, while the text features have none. Txt, Num and Dec also state
        // an input type; Bare and Go state none, and Go gets its action values only in the tests
        // that need them.
        model_.AddFeature("Sel", {"A", "B"});
        model_.AddTextFeature("Txt");
        model_.AddTextFeature("Num");
        model_.AddTextFeature("Dec");
        model_.AddTextFeature("Bare");
        model_.AddTextFeature("Go");
        model_.AddFeature("InputBin", {"Auto", "Tray1"});
        // Keys pair the feature with the attribute keyword, colon included. The value is a list
        // because some attributes, such as "*Action:", are judged by how many values they hold.
        data_.featureValues[{"Txt", "*InputType:"}] = {"Text"};
        data_.featureValues[{"Num", "*InputType:"}] = {"Integer"};
        data_.featureValues[{"Dec", "*InputType:"}] = {"Decimal"};
    }
    // A layout element of the type bound to the feature (none when empty).
    void Element(const std::string& name, int type, const std::string& feature = "Sel")
    {
        // Adding a name again replaces its layout item. An empty feature leaves the binding map
        // alone, so it does not undo a binding made earlier for the same name.
        data_.layout[name] = FakeLayoutItem{type, 0, 0, "", {}};
        if (!feature.empty()) data_.features[name] = feature;
    }
    std::unique_ptr<CCtrlBase> Dialog(const std::string& name, void* createParam = nullptr)
    {
        // The creator returns a raw pointer that the caller must free, or null when nothing is
        // made. Wrapping it at once keeps a failing assertion from leaking the control.
        return std::unique_ptr<CCtrlBase>(creator_.CreateDialogControl(name, nullptr, kOwner, createParam));
    }

    // The order of these members matters: data_ holds the address of model_, and creator_ those of
    // ui_ and data_. Members are built from top to bottom and destroyed in reverse, so whatever is
    // pointed to outlives its user.
    qvtest::MapDeviceModelMgr model_;
    qvtest::ControlDataMgr data_{&model_};
    Qvui::CSystemUIInfo ui_{nullptr, nullptr, nullptr, Qvui::kDocumentSheet};
    Qvui::CCtrCreator creator_{&ui_, &data_};
};

// True only for the very class T. typeid on a dereferenced pointer gives the object's real class,
// so a CEditBox_Value does not pass as a CEditBox, which a dynamic_cast would let through. The
// null test comes first because typeid of a dereferenced null pointer throws std::bad_typeid. As a
// plain function template, its address fits the function pointer column of the tables below.
template <typename T>
bool Exactly(const CCtrlBase* control)
{
    return control && typeid(*control) == typeid(T);
}

TEST_F(CtrCreatorTest, EachLayoutTypeGivesItsGenericClassWithTheTablesValues)
{
    // Types 12, 20 to 23 and 26 to 28 are left out because they need more than a type code to
    // check: an input type, a choice of picture class, or the menu entry call. They have tests of
    // their own.
    const struct {
        int type;
        bool (*is)(const CCtrlBase*);
        const char* cls;
        int titleStyle;  // -1: the class's own
    } kTypes[] = {
        {5, Exactly<Qvui::CStaticText>, "CStaticText", 0},
        {6, Exactly<Qvui::CStaticTextWithGroup>, "CStaticTextWithGroup", 0},
        {7, Exactly<Qvui::CStaticTextTitle>, "CStaticTextTitle", 3},
        {8, Exactly<Qvui::CStaticTextDescription>, "CStaticTextDescription", 0},
        {9, Exactly<Qvui::CComboBox>, "CComboBox", -1},
        {10, Exactly<Qvui::CIconicComboBox>, "CIconicComboBox", -1},
        {11, Exactly<Qvui::CListBox>, "CListBox", -1},
        {13, Exactly<Qvui::CEditComboBox>, "CEditComboBox", -1},
        {14, Exactly<Qvui::CButton>, "CButton", 0},
        {15, Exactly<Qvui::CRadioButtons>, "CRadioButtons", 3},
        {16, Exactly<Qvui::CRadioButtons_withGroupBox>, "CRadioButtons_withGroupBox", 0},
        {18, Exactly<Qvui::CCheckBox>, "CCheckBox", 0},
        {19, Exactly<Qvui::CSpinEditBox>, "CSpinEditBox", -1},
        {24, Exactly<Qvui::CTimeCtrl>, "CTimeCtrl", 3},
        {25, Exactly<Qvui::CSliderCtrl>, "CSliderCtrl", 3},
        {29, Exactly<Qvui::CTreeView>, "CTreeView", 3},
        {32, Exactly<Qvui::CStaticControl>, "CStaticControl", 3},
    };
    // The made-up names, such as X_T099_Type5, have no row among the named controls, so the layout
    // type alone picks the class.
    for (const auto& c : kTypes) {
        SCOPED_TRACE(c.cls);
        const std::string name = "X_T099_Type" + std::to_string(c.type);
        Element(name, c.type);
        std::unique_ptr<CCtrlBase> control = Dialog(name);
        // A fatal assertion, since the lines after it dereference the control and a null must stop
        // the test here.
        ASSERT_TRUE(c.is(control.get()));
        EXPECT_EQ(control->GetName(), name);
        if (c.titleStyle >= 0) {
            EXPECT_EQ(control->GetTitleStyle(), c.titleStyle);
        }
    }
    // The static texts and the button know the page they sit on.
    Element("TXT_T099_Text", 5);
    auto text = Dialog("TXT_T099_Text");
    // GetOwnerName is called on the concrete class, hence the cast. The reference form throws
    // std::bad_cast on a wrong class, which GoogleTest reports as a failure.
    EXPECT_EQ(dynamic_cast<Qvui::CStaticText&>(*text).GetOwnerName(), kOwner);
    Element("BTN_T099_Button", 14);
    auto button = Dialog("BTN_T099_Button");
    EXPECT_EQ(dynamic_cast<Qvui::CButton&>(*button).GetOwnerName(), kOwner);
}

TEST_F(CtrCreatorTest, PagesSingleButtonsMenusNodesAndUnknownCodesGiveNothing)
{
    // 26, 27 and 28 are menu types: they give an entry through CreateControl, as the menu test
    // shows, but nothing through the dialog call. 99 and -1 stand for codes outside the list,
    // which must end in null as well.
    for (int type : {0, 1, 2, 3, 4, 17, 26, 27, 28, 30, 31, 33, 99, -1}) {
        SCOPED_TRACE(type);
        const std::string name = "X_T099_None" + std::to_string(type);
        Element(name, type);
        EXPECT_EQ(Dialog(name), nullptr);
    }
    // A name the layout lacks is no error: nothing is made.
    EXPECT_EQ(Dialog("CMB_T099_NotInTheLayout"), nullptr);
    // The empty name is treated like any other name the layout lacks.
    EXPECT_EQ(Dialog(""), nullptr);
}

TEST_F(CtrCreatorTest, AnEditBoxIsMadeByItsFeaturesInputType)
{
    // All five elements have type 12, so any difference in the result comes from the bound
    // feature. The last one has no feature at all, which must give null and not fail on the
    // lookup.
    Element("EDT_T099_Integer", 12, "Num");
    Element("EDT_T099_Text", 12, "Txt");
    Element("EDT_T099_Decimal", 12, "Dec");
    Element("EDT_T099_None", 12, "Bare");
    Element("EDT_T099_NoFeature", 12, "");
    auto value = Dialog("EDT_T099_Integer");
    ASSERT_TRUE(Exactly<Qvui::CEditBox_Value>(value.get()));
    // An Integer field gets the value class with a scale of 1.
    EXPECT_EQ(dynamic_cast<Qvui::CEditBox_Value&>(*value).GetScale(), 1);
    EXPECT_TRUE(Exactly<Qvui::CEditBox>(Dialog("EDT_T099_Text").get()));
    // Any other input type, or none at all, leaves the field without an object.
    EXPECT_EQ(Dialog("EDT_T099_Decimal"), nullptr);
    EXPECT_EQ(Dialog("EDT_T099_None"), nullptr);
    EXPECT_EQ(Dialog("EDT_T099_NoFeature"), nullptr);
    // Bare now has an input type, but in lower case. The comparison is case-sensitive, so "text"
    // is not "Text" and the field still gets no object.
    data_.featureValues[{"Bare", "*InputType:"}] = {"text"};
    EXPECT_EQ(Dialog("EDT_T099_None"), nullptr);
}

TEST_F(CtrCreatorTest, AClickablePictureTakesItsKindFromItsFeature)
{
    // Exactly two values make an action picture. The action is judged first, then the options, and
    // a feature with neither gives the plain click kind.
    data_.featureValues[{"Go", "*Action:"}] = {"OpenDialog", "DLG_D099_Fixture"};
    Element("BMP_T099_Action", 21, "Go");
    Element("BMP_T099_Options", 21, "Sel");
    Element("BMP_T099_Plain", 21, "Bare");
    Element("BMP_T099_NoFeature", 21, "");
    EXPECT_EQ(creator_.ChooseClickBitmap("BMP_T099_Action"), Qvui::ClickBitmapKind::Action);
    EXPECT_EQ(creator_.ChooseClickBitmap("BMP_T099_Options"), Qvui::ClickBitmapKind::SelectOption);
    EXPECT_EQ(creator_.ChooseClickBitmap("BMP_T099_Plain"), Qvui::ClickBitmapKind::Click);
    EXPECT_EQ(creator_.ChooseClickBitmap("BMP_T099_NoFeature"), Qvui::ClickBitmapKind::Click);
    // The choice always has an answer: a name without a layout element gets the plain kind, not an
    // error.
    EXPECT_EQ(creator_.ChooseClickBitmap("BMP_T099_NotInTheLayout"), Qvui::ClickBitmapKind::Click);
    // An action of one or three values is no action picture; the options decide.
    data_.featureValues[{"Go", "*Action:"}] = {"OpenDialog", "DLG_D099_Fixture", "Third"};
    // With three values the action no longer counts. Go is a text feature without options, so the
    // choice drops past SelectOption to Click.
    EXPECT_EQ(creator_.ChooseClickBitmap("BMP_T099_Action"), Qvui::ClickBitmapKind::Click);
}

TEST_F(CtrCreatorTest, ThePictureTypesGiveTheirClasses)
{
    // A bitmap (20), the three clickable pictures (21), an icon (22) and a clickable icon (23, its main icon at
    // offsets 8, 8).
    data_.featureValues[{"Go", "*Action:"}] = {"OpenDialog", "DLG_D099_Fixture"};
    Element("BMP_T099_Bitmap", 20);
    // These three share type 21 and differ only in their feature; the classes expected below match
    // the kinds ChooseClickBitmap gives for the same bindings.
    Element("BMP_T099_Action", 21, "Go");
    Element("BMP_T099_Options", 21, "Sel");
    Element("BMP_T099_Plain", 21, "Bare");
    Element("ICO_T099_Icon", 22);
    Element("CLI_T099_ClickIcon", 23);
    const struct {
        const char* name;
        bool (*is)(const CCtrlBase*);
    } kPictures[] = {
        {"BMP_T099_Bitmap", Exactly<Qvui::CBitmapCtrl>},
        {"BMP_T099_Action", Exactly<Qvui::CActionBitmap>},
        {"BMP_T099_Options", Exactly<Qvui::CSelectOptionBitmap>},
        {"BMP_T099_Plain", Exactly<Qvui::CClickBitmap>},
        {"ICO_T099_Icon", Exactly<Qvui::CIconCtrl>},
        {"CLI_T099_ClickIcon", Exactly<Qvui::CClickIconCtrl>},
    };
    for (const auto& c : kPictures) {
        SCOPED_TRACE(c.name);
        // The temporary unique_ptr lives until the end of the full expression, so the pointer from
        // get() is still valid while the class is compared.
        EXPECT_TRUE(c.is(Dialog(c.name).get()));
    }
}

TEST_F(CtrCreatorTest, MenuEntriesByNameAndType)
{
    model_.AddFeature("Help", {});
    // One value is enough for a menu action, while a clickable picture needs two. Help has no
    // options, so the action alone makes MI_T099_Action a CMenuAction.
    data_.featureValues[{"Help", "*Action:"}] = {"OpenHelp"};
    data_.layout["MN_T099_Other"] = FakeLayoutItem{26, 0, 0, "", {}};
    Element("MI_T099_Action", 27, "Help");
    Element("MI_T099_Items", 27, "Sel");
    Element("MI_PaperInDevice", 27, "InputBin");
    data_.layout["SEP_T099"] = FakeLayoutItem{28, 0, 0, "", {}};
    // Takes ownership of the new entry, so the comparisons below free what they make. An empty
    // pointer means that no entry was made.
    auto make = [&](int type, const char* name) {
        return std::unique_ptr<Qvui::CMenuEntry>(creator_.CreateControl(nullptr, type, name, 1));
    };
    EXPECT_TRUE(Exactly<Qvui::CMenu>(make(26, "MN_T099_Other").get()));
    EXPECT_TRUE(Exactly<Qvui::CMenuAction>(make(27, "MI_T099_Action").get()));
    EXPECT_TRUE(Exactly<Qvui::CMenuItems>(make(27, "MI_T099_Items").get()));
    EXPECT_TRUE(Exactly<Qvui::CMenuItems_PaperInDevice>(make(27, "MI_PaperInDevice").get()));
    EXPECT_TRUE(Exactly<Qvui::CMenuSeparator>(make(28, "SEP_T099").get()));
    // The named class belongs to the item type only; other types give their generic entry or nothing.
    EXPECT_EQ(creator_.CreateMenuControl(nullptr, 26, "MI_PaperInDevice", 1), nullptr);
    // The layout lists this name as type 27, yet asking for it as 29 makes nothing, as 29 is no
    // menu type.
    EXPECT_EQ(make(29, "MI_T099_Items"), nullptr);
    // A hidden feature leaves its item out, named or not.
    data_.cst.featureLevels["InputBin"] = 10;
    // Level 10 hides a feature. Both levels are set only now because the calls above need the same
    // two features visible.
    data_.cst.featureLevels["Sel"] = 10;
    EXPECT_EQ(make(27, "MI_PaperInDevice"), nullptr);
    EXPECT_EQ(make(27, "MI_T099_Items"), nullptr);
    // Asks the named step directly, which shows that it checks the hidden feature itself and does
    // not rely on CreateControl for it.
    EXPECT_EQ(creator_.CreateMenuControl(nullptr, 27, "MI_PaperInDevice", 1), nullptr);
    // An item the layout lacks is no error.
    EXPECT_EQ(make(27, "MI_T099_NotInTheLayout"), nullptr);
}

TEST_F(CtrCreatorTest, NamedRowsAreFoundByTheirWholeName)
{
    // Type and feature are the same for all five elements, so only the name can decide between a
    // named row and the generic combo box.
    Element("CMB_T016_InputBin", 9, "InputBin");
    Element("CMB_D009_OHPPaperTray", 9, "InputBin");
    Element("cmb_T016_InputBin", 9, "InputBin");
    Element("CMB_T016_InputBin ", 9, "InputBin");
    Element("CMB_T016_InputBinX", 9, "InputBin");
    auto tray = Dialog("CMB_T016_InputBin");
    ASSERT_TRUE(Exactly<Qvui::CComboBox_InputBinAndPaperInfo>(tray.get()));
    // Both tray rows use one class and differ in this flag, so checking the class alone would not
    // notice the two rows being swapped.
    EXPECT_TRUE(dynamic_cast<Qvui::CComboBox_InputBinAndPaperInfo&>(*tray).HasAutoDetails());
    auto transparency = Dialog("CMB_D009_OHPPaperTray");
    ASSERT_TRUE(Exactly<Qvui::CComboBox_InputBinAndPaperInfo>(transparency.get()));
    EXPECT_FALSE(dynamic_cast<Qvui::CComboBox_InputBinAndPaperInfo&>(*transparency).HasAutoDetails());
    // Another letter case, a trailing blank or a longer name is another name: the generic class of its type.
    for (const char* other : {"cmb_T016_InputBin", "CMB_T016_InputBin ", "CMB_T016_InputBinX"}) {
        SCOPED_TRACE(std::string("\"") + other + "\"");
        // The lookup is checked on its own first: null here means no row matched, and the full
        // path then falls back to the generic class for type 9.
        EXPECT_EQ(creator_.CreateNamedControl(other, nullptr, kOwner, nullptr), nullptr);
        EXPECT_TRUE(Exactly<Qvui::CComboBox>(Dialog(other).get()));
    }
}

// Has the signature a row's make field expects. The new control belongs to whoever called the
// creator.
CCtrlBase* MakeParamCombo(const Qvui::NamedControlArgs& a)
{
    // The row's class is told apart by its title style.
    auto* box = new Qvui::CComboBox(a.uiInfo, a.dataMgr, a.dialog, a.name);
    // The parameter is a number carried in a pointer and is never dereferenced: 42 becomes title
    // style 42, and a null pointer becomes 0.
    box->SetTitleStyle(static_cast<int>(reinterpret_cast<intptr_t>(a.createParam)));
    return box;
}

TEST_F(CtrCreatorTest, ARowThatNeedsTheCreateParameterIsPassedOverWithoutOne)
{
    // A small table of its own keeps the check apart from the built-in rows. The two rows share
    // their number and make function and differ in the third value, which says whether the create
    // parameter is required.
    const Qvui::CNamedControlTable table(
        {{"CMB_D018_SaveSettingName", 16, true, MakeParamCombo}, {"CMB_D018_Other", 16, false, MakeParamCombo}});
    Element("CMB_D018_SaveSettingName", 9);
    void* param = reinterpret_cast<void*>(intptr_t{42});
    std::unique_ptr<CCtrlBase> with(
        creator_.CreateNamedControlFrom(table, "CMB_D018_SaveSettingName", nullptr, kOwner, param));
    ASSERT_NE(with, nullptr);
    // 42 coming back proves that the parameter reached the row's make function unchanged.
    EXPECT_EQ(with->GetTitleStyle(), 42);
    // Same row, null parameter: the row is skipped before its make function runs, which would
    // otherwise have returned a box with style 0.
    EXPECT_EQ(creator_.CreateNamedControlFrom(table, "CMB_D018_SaveSettingName", nullptr, kOwner, nullptr), nullptr);
    // A row that needs none is made either way.
    std::unique_ptr<CCtrlBase> plain(
        creator_.CreateNamedControlFrom(table, "CMB_D018_Other", nullptr, kOwner, nullptr));
    // CMB_D018_Other was given no layout element, so the row alone is enough to make its control.
    EXPECT_NE(plain, nullptr);
    // Without a row of its own the name takes the generic path of its type.
    EXPECT_TRUE(Exactly<Qvui::CComboBox>(Dialog("CMB_D018_SaveSettingName").get()));
}

TEST_F(CtrCreatorTest, TheBuiltInRowsNameEachControlOnceInItsTable)
{
    // The plain list keeps the rows in their written order, which the loop below checks; the table
    // is what the creator searches by name.
    const std::vector<Qvui::NamedControlRow> rows = Qvui::CNamedControlTable::BuiltinRows();
    const Qvui::CNamedControlTable& table = Qvui::CNamedControlTable::Builtin();
    EXPECT_TRUE(table.Duplicates().empty());
    // With no duplicates and equal sizes, no row of the list was lost when the table was built.
    EXPECT_EQ(table.Size(), rows.size());
    // Starts below the lowest table number, so the first row passes. Equal neighbours are allowed
    // because one table may hold several rows, but a number may not fall: a row of table 14 after
    // one of table 15 would fail.
    int previous = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_GE(row.table, 1);
        EXPECT_LE(row.table, 57);
        // The rows are listed in the order the tables are asked.
        EXPECT_GE(row.table, previous);
        previous = row.table;
        EXPECT_NE(row.make, nullptr);
        ASSERT_NE(table.Find(row.name), nullptr);
        // Finding the name is not enough: the table number shows that the row found is this one
        // and not a row of the same name in another table.
        EXPECT_EQ(table.Find(row.name)->table, row.table);
    }
    // The input-tray combo boxes: five with the Auto details, the two transparency trays without.
    const struct {
        const char* name;
        int table;
        bool autoDetails;
    } kTrays[] = {
        {"CMB_T016_InputBin", 44, true},      {"CMB_D066_InputBin", 45, true},
        {"CMB_D008_FrontCoverTray", 4, true}, {"CMB_D008_BackCoverTray", 4, true},
        {"CMB_D008_SeparatorTray", 4, true},  {"CMB_D009_OHPPaperTray", 50, false},
        {"CMB_D060_OHPPaperTray", 50, false},
    };
    for (const auto& tray : kTrays) {
        SCOPED_TRACE(tray.name);
        const Qvui::NamedControlRow* row = table.Find(tray.name);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->table, tray.table);
        // The control is made below with a null create parameter, which a row that requires one
        // would refuse.
        EXPECT_FALSE(row->needsCreateParam);
        Element(tray.name, 9, "InputBin");
        std::unique_ptr<CCtrlBase> made(creator_.CreateNamedControl(tray.name, nullptr, kOwner, nullptr));
        ASSERT_TRUE(Exactly<Qvui::CComboBox_InputBinAndPaperInfo>(made.get()));
        EXPECT_EQ(dynamic_cast<Qvui::CComboBox_InputBinAndPaperInfo&>(*made).HasAutoDetails(), tray.autoDetails);
    }
    // The special-pages dialogs' page boxes and OK buttons.
    const struct {
        const char* name;
        int table;
        bool (*is)(const CCtrlBase*);
    } kPages[] = {
        {"EDT_D036_InsertPages", 22, Exactly<Qvui::CEditBox_Pages>},
        {"BTN_D036_OK", 22, Exactly<Qvui::CButton_AddSPPages>},
        {"EDT_D037_ExceptionPages", 23, Exactly<Qvui::CEditBox_Pages>},
        {"BTN_D037_OK", 23, Exactly<Qvui::CButton_AddSPPages>},
    };
    for (const auto& page : kPages) {
        SCOPED_TRACE(page.name);
        ASSERT_NE(table.Find(page.name), nullptr);
        EXPECT_EQ(table.Find(page.name)->table, page.table);
        // These names were not added to the layout. CreateNamedControl works from the row, so its
        // class can be checked without a type or a feature.
        std::unique_ptr<CCtrlBase> made(creator_.CreateNamedControl(page.name, nullptr, kOwner, nullptr));
        EXPECT_TRUE(page.is(made.get()));
    }
    // The feature controls of the tabs and dialogs, with their tables and constructor values.
    const struct {
        const char* name;
        int table;
        bool (*is)(const CCtrlBase*);
        int titleStyle;  // -1: the base class's own
    } kFeatureControls[] = {
        {"BTN_T003_JobTypeSetup", 13, Exactly<Qvui::CButton_DOT>, -1},
        {"EDT_T005_ImageShiftSummary", 14, Exactly<Qvui::CEditBox_ImageShiftSummary>, -1},
        {"EDT_T005_AppZoomValue", 14, Exactly<Qvui::CEditBox_AppZoomValue>, -1},
        {"SLD_T005_AppZoomValue", 14, Exactly<Qvui::CSliderCtrl_AppZoomValue>, 3},
        {"CHK_T005_TonerSave", 14, Exactly<Qvui::CCheckBox_TonerSave>, 0},
        {"CMB_T005_TonerSave", 14, Exactly<Qvui::CComboBox_TonerSave>, -1},
        {"BMP_T006_BookletFinishingBitmap", 15, Exactly<Qvui::CBitmapCtrl_NupBooklet>, -1},
        {"BMP_D016_BookletFinishingBitmap", 31, Exactly<Qvui::CBitmapCtrl_NupBooklet>, -1},
        {"BMP_D025_BookletFinishingBitmap", 32, Exactly<Qvui::CBitmapCtrl_NupBooklet>, -1},
        {"BMP_T009_ImageTypePreview", 24, Exactly<Qvui::CBitmapCtrl_ImageTypePreview>, -1},
        {"BMP_T011_ImageTypePreview", 24, Exactly<Qvui::CBitmapCtrl_ImageTypePreview>, -1},
        {"LST_T009_RGBColorCorrection", 24, Exactly<Qvui::CListBox_GraphicsMode>, -1},
        {"LST_T009_CMYKColorCorrection", 24, Exactly<Qvui::CListBox_GraphicsMode>, -1},
        {"BTN_T011_Defaults", 24, Exactly<Qvui::CButton_DefaultColor>, -1},
        {"BTN_C002_Defaults", 37, Exactly<Qvui::CButton_DefaultProFile>, -1},
        {"CMB_D007_PaperSize", 25, Exactly<Qvui::CComboBox_PaperSize>, -1},
        {"TXT_D007_ZoomInfo", 25, Exactly<Qvui::CStaticText_ZoomInfo_AdvancePaperSelection>, -1},
        {"TXT_T013_PaperSizeZoomInfo", 42, Exactly<Qvui::CStaticText_ZoomInfo_AdvancePaperSelection>, -1},
        {"TXT_D060_PaperSizeZoomInfo", 42, Exactly<Qvui::CStaticText_ZoomInfo_AdvancePaperSelection>, -1},
        {"TXT_D061_PaperSizeZoomInfo", 42, Exactly<Qvui::CStaticText_ZoomInfo_AdvancePaperSelection>, -1},
        {"TXT_T016_PaperSizeZoomInfo", 44, Exactly<Qvui::CStaticText_ZoomInfo_AdvancePaperSelection>, -1},
        {"BTN_T016_OpenStapleOrPunch", 44, Exactly<Qvui::CButton_DOT>, -1},
    };
    for (const auto& c : kFeatureControls) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(table.Find(c.name), nullptr);
        EXPECT_EQ(table.Find(c.name)->table, c.table);
        std::unique_ptr<CCtrlBase> made(creator_.CreateNamedControl(c.name, nullptr, kOwner, nullptr));
        ASSERT_TRUE(c.is(made.get()));
        // -1 skips the check. The two styles given equal those of the generic classes: 3 for a
        // slider and 0 for a check box, so a named row must pass the same value its layout type
        // would.
        if (c.titleStyle >= 0) {
            EXPECT_EQ(made->GetTitleStyle(), c.titleStyle);
        }
    }
    // The special-pages tab (table 20) and dialog (table 33) share their classes; the move buttons differ in
    // direction only.
    const struct {
        // A name is put together as kind, part and suffix: "BTN_" + "T010" + "_SpecialPagesEdit"
        // gives BTN_T010_SpecialPagesEdit. Some suffixes occur twice, and there the kind tells the
        // button from the picture.
        const char* kind;
        const char* suffix;
        bool (*is)(const CCtrlBase*);
        int direction;  // of a move button
    } kSpecialPages[] = {
        {"LST_", "_SpecialPagesSummary", Exactly<Qvui::CListView_SP_Summary>, -1},
        {"BTN_", "_SpecialPagesEdit", Exactly<Qvui::CButton_SP_Edit>, -1},
        {"BTN_", "_SpecialPagesDelete", Exactly<Qvui::CButton_SP_Delete>, -1},
        {"BTN_", "_SpecialPagesDeleteAll", Exactly<Qvui::CButton_SP_DeleteAll>, -1},
        {"BTN_", "_IncreasePageOrder", Exactly<Qvui::CButton_SP_Move>, 0},
        {"BTN_", "_DecreasePageOrder", Exactly<Qvui::CButton_SP_Move>, 1},
        {"BTN_", "_SpecialPagesUndo", Exactly<Qvui::CButton_SP_Undo>, -1},
        {"BTN_", "_AddCovers", Exactly<Qvui::CButton_SP_AddCovers>, -1},
        {"BTN_", "_AddInserts", Exactly<Qvui::CButton_SP_AddInserts>, -1},
        {"BTN_", "_AddExceptions", Exactly<Qvui::CButton_SP_AddExceptions>, -1},
        {"BMP_", "_AddCovers", Exactly<Qvui::CActionBitmap_Covers>, -1},
        {"BMP_", "_AddInserts", Exactly<Qvui::CActionBitmap_Inserts>, -1},
        {"BMP_", "_AddExceptions", Exactly<Qvui::CActionBitmap_Exceptions>, -1},
        {"BTN_", "_SpecialPagesHelp", Exactly<Qvui::CButton_SP_Help>, -1},
    };
    // Runs the 14 entries once for each part, 28 names in all. A control added to the tab but not
    // to the dialog, or the other way round, needs this list split.
    for (const auto& [part, number] : {std::pair{"T010", 20}, std::pair{"D045", 33}}) {
        for (const auto& c : kSpecialPages) {
            const std::string name = std::string(c.kind) + part + c.suffix;
            SCOPED_TRACE(name);
            ASSERT_NE(table.Find(name), nullptr);
            EXPECT_EQ(table.Find(name)->table, number);
            std::unique_ptr<CCtrlBase> made(creator_.CreateNamedControl(name, nullptr, kOwner, nullptr));
            ASSERT_TRUE(c.is(made.get()));
            // 0 is a real direction, the one of the increase button, so the entries that are no
            // move button carry -1 and are skipped here.
            if (c.direction >= 0) {
                EXPECT_EQ(dynamic_cast<Qvui::CButton_SP_Move&>(*made).GetDirection(), c.direction);
            }
        }
    }
    // The Edit button reads as a dialog opener whatever its action.
    Element("BTN_T010_SpecialPagesEdit", 14, "Go");
    std::unique_ptr<CCtrlBase> edit(
        creator_.CreateNamedControl("BTN_T010_SpecialPagesEdit", nullptr, kOwner, nullptr));
    // The text itself is not compared; the call comes first because the style is checked as it
    // stands after the text was asked for. Go has no action values in this test, so the expected
    // style cannot come from an action.
    edit->GetDisplayText();
    EXPECT_EQ(edit->GetTitleStyle(), 4);
    // A name listed twice is an error the list shows; the first row keeps it.
    const Qvui::CNamedControlTable twice({{"CMB_X", 3, false, MakeParamCombo}, {"CMB_X", 9, false, MakeParamCombo}});
    EXPECT_EQ(twice.Duplicates(), std::vector<std::string>{"CMB_X"});
    // The two rows differ only in their table number, so 3 rather than 9 shows that the earlier
    // row won.
    EXPECT_EQ(twice.Find("CMB_X")->table, 3);
}

}  // namespace
