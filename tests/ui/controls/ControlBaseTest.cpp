// The control base, its feature bindings and the menus, over the map model and real windows of the platform.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/constraints/CstMessageCreator.h"
#include "qvplatform/MessageBoxes.h"
#include "qvplatform/Platform.h"
#include "qvplatform/UiDriver.h"
#include "support/ControlFixture.h"
#include "support/ScreenFont.h"
#include "support/TempRoot.h"
#include "ui/controls/ContextMenu.h"
#include "ui/controls/CtrlBase.h"
#include "ui/controls/DspInfo_Select.h"
#include "ui/controls/DspInfo_SelectText.h"
#include "ui/controls/DspInfo_Text.h"
#include "ui/controls/DspInfo_Value.h"
#include "ui/controls/Menu.h"
#include "ui/controls/MenuItems.h"
#include "ui/dialogcontrols/CtrCreator.h"
#include "ui/sheet/SystemUIInfo.h"
#include "win/dialog.h"
#include "win/fonts.h"
#include "win/gdi.h"
#include "win/window.h"

namespace {

using qvtest::FakeLayoutItem;
using Qvui::CDspInfo;

// Returns 0 for each message, which leaves all handling to the dialog manager. The dialog is
// modeless, so a test can work on its windows straight through, without a modal loop or a queued
// step.
INT_PTR CALLBACK QuietDialogProc(HWND, UINT, WPARAM, LPARAM) { return 0; }

// Serves tests at three depths: Bound gives a binding alone, Control a control without a window,
// and MakeDialog real windows for a control to find by id. All read the same maps, so a test
// changes a level, a name or an option in data_ or model_ and then asks the object again.
class ControlBaseTest : public qvtest::RootedTest {
protected:
    void SetUp() override
    {
        qvtest::InstallTestScreenFont();
        qvtest::ResetMessageBoxes();
        model_.AddFeature("Sel", {"A", "B", "C"});
        model_.AddFeature("SelTxt", {"One"});
        model_.AddTextFeature("Val");
        model_.AddTextFeature("Txt");
        model_.AddTextFeature("Plain");
        model_.AddFeature("WarningDisplaying", {"Show", "NotShow"});
        model_.AddTextFeature("IsHelpHotKeyDown");
        // These limits, with the options above, decide which binding class each feature gets. Val
        // carries both a value range and a length, Txt a length alone, SelTxt an option and a
        // length, Sel options alone and Plain nothing.
        data_.featureValues[{"SelTxt", "*MaxLength:"}] = {"20"};
        data_.featureValues[{"Val", "*MaxValue:"}] = {"9999"};
        data_.featureValues[{"Val", "*MinValue:"}] = {"-9999"};
        data_.featureValues[{"Val", "*MaxLength:"}] = {"4"};
        data_.featureValues[{"Txt", "*MaxLength:"}] = {"10"};
    }
    void TearDown() override
    {
        if (dialog_) DestroyWindow(dialog_);
        if (data_.module) FreeLibrary(data_.module);
        qvtest::ResetMessageBoxes();
    }

    std::unique_ptr<CDspInfo> Bound(const std::string& feature)
    {
        std::unique_ptr<CDspInfo> info(Qvui::CreateDspInfo(&data_, feature, nullptr));
        info->SetFeature(feature);
        return info;
    }
    // A control of the layout item bound to the feature, on no window.
    std::unique_ptr<Qvui::CCtrlBase> Control(const std::string& element, const std::string& feature,
                                             Qvui::CSystemUIInfo* ui = nullptr)
    {
        data_.layout[element] = FakeLayoutItem{12, 0, 0, "", {}};
        data_.features[element] = feature;
        auto control = std::make_unique<Qvui::CCtrlBase>(ui, &data_, nullptr, element, 0);
        control->Init(nullptr);
        Qvui::CMsgInfo msg(0, 0, 0, nullptr);
        control->Refresh(msg);
        return control;
    }
    // A modeless dialog of the items made from the bundle.
    HWND MakeDialog(const std::string& items, const char* face = "MS Shell Dlg", int size = 8)
    {
        // Both members are overwritten without releasing what they held, so a test that makes a
        // second dialog destroys the first and frees its module beforehand.
        data_.module = qvtest::LoadTemplateBundle({{300, qvtest::ControlDialogTemplate(items, face, size)}});
        dialog_ = CreateDialogParamW(data_.module, MAKEINTRESOURCEW(300), nullptr, &QuietDialogProc, 0);
        return dialog_;
    }

    qvtest::MapDeviceModelMgr model_;
    qvtest::ControlDataMgr data_{&model_};
    HWND dialog_ = nullptr;
};

TEST_F(ControlBaseTest, BindingsAreChosenByTheModelAndReadTheirLimits)
{
    auto select = Bound("Sel");
    auto selectText = Bound("SelTxt");
    auto value = Bound("Val");
    auto text = Bound("Txt");
    auto plain = Bound("Plain");
    EXPECT_TRUE(dynamic_cast<Qvui::CDspInfo_Select*>(select.get()));
    EXPECT_FALSE(dynamic_cast<Qvui::CDspInfo_SelectText*>(select.get()));
    EXPECT_TRUE(dynamic_cast<Qvui::CDspInfo_SelectText*>(selectText.get()));
    // Without options "*MaxValue:" wins over "*MaxLength:".
    ASSERT_TRUE(dynamic_cast<Qvui::CDspInfo_Value*>(value.get()));
    EXPECT_TRUE(dynamic_cast<Qvui::CDspInfo_Text*>(text.get()));
    // typeid through a reference gives the object's own class, and the equality demands exactly
    // CDspInfo, which a dynamic_cast to the base could not tell from the derived kinds.
    const CDspInfo& plainInfo = *plain;
    EXPECT_EQ(typeid(plainInfo), typeid(CDspInfo));
    // The longer limit text is "-9999": five characters; the minimum length of a value is always 1.
    EXPECT_EQ(value->GetMaxLength(), 5);
    EXPECT_EQ(value->GetMinLength(), 1);
    EXPECT_EQ(value->GetMaxValue(), 9999);
    EXPECT_EQ(value->GetMinValue(), -9999);
    EXPECT_EQ(text->GetMaxLength(), 10);
    EXPECT_EQ(selectText->GetMaxLength(), 20);
    // The name stays empty until the first binding.
    std::unique_ptr<CDspInfo> fresh(Qvui::CreateDspInfo(&data_, "Sel", nullptr));
    EXPECT_EQ(fresh->GetFeatureName(), "");
    EXPECT_EQ(fresh->GetOptionCount(), 0u);
}

TEST_F(ControlBaseTest, FeatureLevelsOneToSixKeepTheDisplayState)
{
    auto info = Bound("Sel");
    struct Case {
        int level;
        int state;
    };
    // Each row starts from dimmed (level 9).
    for (const Case& c : {Case{0, 0}, Case{1, 7}, Case{2, 7}, Case{3, 7}, Case{4, 7}, Case{5, 7}, Case{6, 7},
                          Case{7, 0}, Case{8, 6}, Case{9, 7}, Case{10, 8}}) {
        // Levels 1 to 6 leave the state as it was, so the starting point has to be known: from
        // dimmed they give 7 again, while 0 and 7 reset it to 0, 8 gives 6, 9 gives 7 and 10 gives
        // 8. Without this step each row would inherit the state of the row before.
        data_.cst.featureLevels["Sel"] = 9;
        info->UpdateState();
        data_.cst.featureLevels["Sel"] = c.level;
        info->UpdateState();
        EXPECT_EQ(info->GetState(), c.state) << "level " << c.level;
    }
}

TEST_F(ControlBaseTest, OptionStatesFollowTheLevelsAndTheWarningSetting)
{
    model_.AddFeature("Many", {"L1", "L2", "L3", "L4", "L5", "L6", "L7", "L9", "L10", "Locked", "None"});
    // The two attributes together lock the feature's default option: "Locked" has level 10 like
    // "L10" but ends in state 0, not 8.
    model_.featureAttributes[{"Many", "*CustomizeFlag:"}] = "NotChange";
    model_.featureAttributes[{"Many", "DefaultOption"}] = "Locked";
    auto info = Bound("Many");
    const std::vector<std::pair<std::string, int>> levels = {{"L1", 1},   {"L2", 2},     {"L3", 3}, {"L4", 4},
                                                             {"L5", 5},   {"L6", 6},     {"L7", 7}, {"L9", 9},
                                                             {"L10", 10}, {"Locked", 10}};
    for (const auto& [option, level] : levels) data_.cst.optionLevels[{"Many", option}] = level;
    // The expected states by level: 1 gives 1, 2 gives 2, 3 and 4 give 3, 5 gives 4, 6 gives 5, 7
    // gives 0, 9 gives 7 and 10 gives 8. The return value tells whether a state changed, so the
    // same call repeated with the same levels returns false.
    EXPECT_TRUE(info->UpdateOptionStates());
    // Warnings shown ("WarningDisplaying" is "Show"); the locked default is never hidden; "None" has no entry.
    EXPECT_EQ((std::vector<int>{info->GetOptionState(0), info->GetOptionState(1), info->GetOptionState(2),
                                info->GetOptionState(3), info->GetOptionState(4), info->GetOptionState(5),
                                info->GetOptionState(6), info->GetOptionState(7), info->GetOptionState(8),
                                info->GetOptionState(9), info->GetOptionState(10)}),
              (std::vector<int>{1, 2, 3, 3, 4, 5, 0, 7, 8, 0, 0}));
    EXPECT_FALSE(info->UpdateOptionStates());
    // Turning the warnings off lowers levels 2 and 3 to state 1 but leaves level 4 at 3, although
    // levels 3 and 4 looked alike before.
    data_.SetOption("WarningDisplaying", std::string("NotShow"));
    EXPECT_TRUE(info->UpdateOptionStates());
    EXPECT_EQ(info->GetOptionState(1), 1);
    EXPECT_EQ(info->GetOptionState(2), 1);
    EXPECT_EQ(info->GetOptionState(3), 3);
    // The hidden entry is skipped by visible indexes.
    EXPECT_EQ(info->GetVisibleOptionCount(9), 8u);
    // The two calls run in opposite directions. Of the nine options before index 9, hidden "L10"
    // at index 8 is left out, which makes 8; counting back, visible indexes 0 to 7 are options 0
    // to 7 and visible index 8 skips on to option 9.
    EXPECT_EQ(info->VisibleToOptionIndex(8), 9u);
}

TEST_F(ControlBaseTest, AnIndexThatNamesNoOptionSelectsNothing)
{
    auto info = Bound("Sel");
    info->LoadValue();
    data_.cst.optionLevels[{"Sel", "B"}] = 10;
    info->UpdateOptionStates();
    // The option count, 3 here, is the mark for "no option". It is one past the last valid index,
    // so a caller has to compare before using it as an index.
    const uint32_t none = info->GetOptionCount();
    // CB_ERR from a list with nothing selected arrives as a huge visible index.
    EXPECT_EQ(info->VisibleToOptionIndex(static_cast<uint32_t>(-1)), none);
    EXPECT_EQ(info->VisibleToOptionIndex(2), none);
    EXPECT_EQ(info->FindOptionByText(u"nothing"), none);
    EXPECT_EQ(info->VisibleToOptionIndex(1), 2u);
    Qvpf::CCstMessageCreator creator(&data_, u"strings.dll", nullptr);
    // An index that names nothing must return before anything is applied; the selection stays at A
    // and no message appears.
    EXPECT_FALSE(info->SelectOptionChecked(&creator, static_cast<uint32_t>(-1)));
    EXPECT_TRUE(data_.applied.empty());
    EXPECT_EQ(info->GetSelectedIndex(), 0u);
    // The visible index 1 is option C.
    EXPECT_TRUE(info->SelectOptionChecked(&creator, 1));
    EXPECT_EQ(data_.applied, std::vector<std::string>{"Sel=C"});
    // A refusal leaves the index moved until the next load corrects it.
    data_.refused.insert({"Sel", "A"});
    // A is refused: the stored option remains C while the index already says 0. The true from
    // LoadValue below reports that reloading moved the index back to 2, so a caller has to load
    // again after a false result.
    EXPECT_FALSE(info->SelectOptionChecked(&creator, 0));
    EXPECT_EQ(qvp::MessageBoxLog().size(), 1u);
    EXPECT_EQ(info->GetSelectedIndex(), 0u);
    EXPECT_TRUE(info->LoadValue());
    EXPECT_EQ(info->GetSelectedIndex(), 2u);
}

TEST_F(ControlBaseTest, ReloadingComparesNamesAndTextsAndKeepsTheSelection)
{
    auto info = Bound("Sel");
    data_.SetOption("Sel", std::string("C"));
    info->LoadValue();
    data_.cst.optionLevels[{"Sel", "A"}] = 9;
    info->UpdateOptionStates();
    auto* select = dynamic_cast<Qvui::CDspInfo_Select*>(info.get());
    ASSERT_NE(select, nullptr);
    EXPECT_FALSE(select->ReloadOptions());  // same names and texts; the dimmed state is no difference
    EXPECT_EQ(info->GetOptionState(0), 7);
    data_.displayNames.clear();
    select->ClearOptions();
    EXPECT_TRUE(select->ReloadOptions());
    EXPECT_EQ(info->GetOptionCount(), 3u);
    // "NeedOptionUpdate" read as zero: the same feature reloads nothing.
    select->ClearOptions();
    model_.featureAttributes[{"Sel", "NeedOptionUpdate"}] = "0";
    // The empty list makes the skipped reload visible: the count stays 0 here and returns to 3
    // once the attribute reads "1", though the feature is the same both times.
    EXPECT_FALSE(info->SetFeature("Sel"));
    EXPECT_EQ(info->GetOptionCount(), 0u);
    model_.featureAttributes[{"Sel", "NeedOptionUpdate"}] = "1";
    EXPECT_TRUE(info->SetFeature("Sel"));
    EXPECT_EQ(info->GetOptionCount(), 3u);
}

TEST_F(ControlBaseTest, ATypedTextSelectsAnOptionOnlyWhenItChanged)
{
    // The feature has one option, "One", at index 0, so a selected index of 1 is the option count
    // and means that none is selected.
    auto info = Bound("SelTxt");
    // The current text is the display text of option 0.
    EXPECT_TRUE(info->LoadValue());
    EXPECT_EQ(info->GetText(), u"One");
    EXPECT_EQ(info->GetSelectedIndex(), 0u);
    // Unchanged: no change reported, and no option left selected.
    EXPECT_FALSE(info->LoadValue());
    EXPECT_EQ(info->GetSelectedIndex(), 1u);
}

TEST_F(ControlBaseTest, WithoutPermissionStatesAreDimmedUnlessTheDeviceOwnsTheFeature)
{
    struct Case {
        int sheet;
        int level;  // of the feature: 0 normal, 8 checked, 9 dimmed, 10 hidden
        const char* dataType;
        const char* property;
        int expected;
    };
    // Without permission the document sheet turns each state but hidden into dimmed. The printer
    // sheet keeps the binding's own state in two cases: data type "EXTERNAL", or
    // "EXTERNAL_PRINTERDATA" together with the property "DEVICE_COMMUNICATION". Level 8 with
    // "EXTERNAL", for example, stays 6 on the printer sheet, while the data type does not help on
    // the document sheet. The last row is 7 because level 9 is dimmed by itself.
    const Case cases[] = {
        {Qvui::kDocumentSheet, 0, "EXTERNAL", nullptr, 7},
        {Qvui::kDocumentSheet, 8, nullptr, nullptr, 7},
        {Qvui::kDocumentSheet, 10, nullptr, nullptr, 8},
        {Qvui::kPrinterSheet, 0, nullptr, nullptr, 7},
        {Qvui::kPrinterSheet, 8, "EXTERNAL", nullptr, 6},
        {Qvui::kPrinterSheet, 0, "EXTERNAL_PRINTERDATA", "DEVICE_COMMUNICATION", 0},
        {Qvui::kPrinterSheet, 0, "EXTERNAL_PRINTERDATA", "OTHER", 7},
        {Qvui::kPrinterSheet, 0, "EXTERNAL_PRINTERDATA", nullptr, 7},
        {Qvui::kPrinterSheet, 0, "INTERNAL", "DEVICE_COMMUNICATION", 7},
        {Qvui::kPrinterSheet, 9, "EXTERNAL", nullptr, 7},
    };
    for (const Case& c : cases) {
        // The maps outlive a row, so the entries of the previous row are erased first; a null
        // column has to mean that the entry is missing.
        data_.featureValues.erase({"Sel", "*OEMDataType:"});
        data_.featureValues.erase({"Sel", "*FeatureProperty:"});
        if (c.dataType) data_.featureValues[{"Sel", "*OEMDataType:"}] = {c.dataType};
        if (c.property) data_.featureValues[{"Sel", "*FeatureProperty:"}] = {c.property};
        data_.cst.featureLevels["Sel"] = c.level;
        Qvui::CSystemUIInfo ui(nullptr, nullptr, nullptr, c.sheet);
        ui.SetPermission(false);
        auto control = Control("CMB_Sel", "Sel", &ui);
        EXPECT_EQ(control->GetDisplayState(), c.expected)
            << c.sheet << " " << c.level << " " << (c.dataType ? c.dataType : "-");
    }
    // With permission the state is the binding's; a feature the layout item no longer finds in the model is 8.
    Qvui::CSystemUIInfo ui(nullptr, nullptr, nullptr, Qvui::kDocumentSheet);
    ui.SetPermission(true);
    data_.cst.featureLevels["Sel"] = 0;
    auto control = Control("CMB_Sel", "Sel", &ui);
    EXPECT_EQ(control->GetDisplayState(), 0);
    // No Refresh follows this change: GetDisplayState looks the binding up again by itself and
    // gives 8, hidden, for a name that the model lacks.
    data_.features["CMB_Sel"] = "Dropped";
    EXPECT_EQ(control->GetDisplayState(), 8);
    // A control of a feature the model lacks is refused by Init.
    data_.layout["CMB_None"] = FakeLayoutItem{12, 0, 0, "", {}};
    data_.features["CMB_None"] = "Unknown";
    Qvui::CCtrlBase missing(&ui, &data_, nullptr, "CMB_None", 0);
    EXPECT_FALSE(missing.Init(nullptr));
}

// Records which of the two refresh steps ran.
class RecordingControl : public Qvui::CCtrlBase {
public:
    using CCtrlBase::CCtrlBase;
    void RefreshValue(int flags, bool loaded) override
    {
        steps.push_back("value");
        CCtrlBase::RefreshValue(flags, loaded);
    }
    void RefreshState() override
    {
        steps.push_back("state");
        CCtrlBase::RefreshState();
    }
    std::vector<std::string> steps;
};

TEST_F(ControlBaseTest, RefreshRunsTheValueStepOnlyForANewBinding)
{
    data_.layout["CMB_Sel"] = FakeLayoutItem{9, 0, 0, "", {}};
    data_.features["CMB_Sel"] = "Sel";
    RecordingControl control(nullptr, &data_, nullptr, "CMB_Sel", 0);
    ASSERT_TRUE(control.Init(nullptr));
    Qvui::CMsgInfo msg(0, 0, 0, nullptr);
    control.Refresh(msg);
    // The first Refresh meets a binding it has not seen and runs both steps, the value before the
    // state. The second finds nothing changed and runs neither.
    EXPECT_EQ(control.steps, (std::vector<std::string>{"value", "state"}));
    control.steps.clear();
    control.Refresh(msg);
    EXPECT_TRUE(control.steps.empty());
    // A new value without any flag: the state step only.
    data_.SetOption("Sel", std::string("B"));
    control.Refresh(msg);
    EXPECT_EQ(control.steps, std::vector<std::string>{"state"});
    control.steps.clear();
    // An option state that changed is a flag: the state step again, still no value step.
    data_.cst.optionLevels[{"Sel", "C"}] = 9;
    control.Refresh(msg);
    EXPECT_EQ(control.steps, std::vector<std::string>{"state"});
}

TEST_F(ControlBaseTest, LabelsShowTheStyledTextAndMnemonicsStopAtTheFirstPlainOption)
{
    HWND dialog = MakeDialog(qvtest::ControlItem("Static", 10, "label", "", 5, 5, 60, 10) + "," +
                             qvtest::ControlItem("Edit", 11, "", "", 70, 5, 60, 12));
    ASSERT_NE(dialog, nullptr);
    data_.layout["EDT_Sel"] = FakeLayoutItem{12, 11, 0, "", {}};
    data_.titles["EDT_Sel"] = 10;
    data_.features["EDT_Sel"] = "Sel";
    data_.displayNames["Sel"] = u"Choose";
    // The last constructor argument is the title style, and the suffix is found in descriptions
    // under that number: style 3 turns "Choose" into "Choose:" in label 10.
    data_.descriptions[3] = u":";
    Qvui::CCtrlBase control(nullptr, &data_, dialog, "EDT_Sel", 3);
    ASSERT_TRUE(control.Init(nullptr));
    EXPECT_EQ(control.GetWindow(), GetDlgItem(dialog, 11));
    Qvui::CMsgInfo msg(0, 0, 0, dialog);
    control.Refresh(msg);
    char16_t text[64] = {};
    GetWindowTextW(GetDlgItem(dialog, 10), text, 64);
    EXPECT_EQ(std::u16string(text), u"Choose:");
    // Options "&A", "B" and "&C": the walk stops at "B".
    model_.AddFeature("Keys", {"&A", "B", "&C"});
    data_.layout["CMB_Keys"] = FakeLayoutItem{9, 0, 0, "", {}};
    data_.features["CMB_Keys"] = "Keys";
    Qvui::CCtrlBase keys(nullptr, &data_, dialog, "CMB_Keys", 0);
    ASSERT_TRUE(keys.Init(nullptr));
    keys.Refresh(msg);
    EXPECT_EQ(keys.GetHotKeyChars(), u"A");
    // Once the name itself has a mnemonic, the result is "K" alone and the options' "A" no longer
    // appears.
    data_.displayNames["Keys"] = u"&Keys";
    Qvui::CCtrlBase labelled(nullptr, &data_, dialog, "CMB_Keys", 0);
    ASSERT_TRUE(labelled.Init(nullptr));
    labelled.Refresh(msg);
    EXPECT_EQ(labelled.GetHotKeyChars(), u"K");
    // A control of a name the layout lacks is made without windows and refused.
    Qvui::CCtrlBase stray(nullptr, &data_, dialog, "EDT_Stray", 0);
    EXPECT_EQ(stray.GetWindow(), nullptr);
    EXPECT_FALSE(stray.Init(nullptr));
}

// The title style's suffix follows the name once: a name that already ends in it (a display name "...", which
// the button that opens a dialog would double) keeps it as it is.
TEST_F(ControlBaseTest, ANameThatEndsInItsSuffixGetsNoSecondOne)
{
    HWND dialog = MakeDialog(qvtest::ControlItem("Static", 10, "label", "", 5, 5, 90, 10));
    ASSERT_NE(dialog, nullptr);
    data_.layout["EDT_Sel"] = FakeLayoutItem{12, 0, 0, "", {}};
    data_.titles["EDT_Sel"] = 10;
    data_.features["EDT_Sel"] = "Sel";
    data_.descriptions[3] = u":";
    data_.descriptions[4] = u"...";
    // The suffix is compared whole. "Wait.." ends in two dots, not three, so it gets all three
    // more and reads "Wait....."; "Copies..." ends in the suffix of style 4, not of style 3, and
    // still gets its colon. The single character U+2026 counts as three dots. An empty name leaves
    // the bare suffix, and style 0 adds none.
    const struct {
        std::u16string name;
        int style;
        std::u16string label;
    } kCases[] = {
        {u"&Custom Paper Size...", 4, u"&Custom Paper Size..."},
        {u"&Custom Paper Size", 4, u"&Custom Paper Size..."},
        {u"Custom Paper Size\u2026", 4, u"Custom Paper Size\u2026"},
        {u"Wait..", 4, u"Wait....."},
        {u"Copies:", 3, u"Copies:"},
        {u"Copies", 3, u"Copies:"},
        {u"Copies...", 3, u"Copies...:"},
        {u"", 4, u"..."},
        {u"Plain", 0, u"Plain"},
    };
    Qvui::CMsgInfo msg(0, 0, 0, dialog);
    for (const auto& c : kCases) {
        data_.displayNames["Sel"] = c.name;
        Qvui::CCtrlBase control(nullptr, &data_, dialog, "EDT_Sel", c.style);
        ASSERT_TRUE(control.Init(nullptr));
        control.Refresh(msg);
        EXPECT_EQ(control.GetDisplayText(), c.label) << qvp::ToUtf8(c.name);
    }
}

// The titles the layout binds are bold: a field's label, a title text and a group box of their own; a plain text,
// a check box and a button carry their own texts in the dialog's weight. "*SetTitleFont_NonBold:" "True" leaves
// every one in the dialog's weight.
TEST_F(ControlBaseTest, TheTitlesTheLayoutBindsAreBoldAndNothingElse)
{
    const std::string items = qvtest::ControlItem("Static", 10, "Label", "", 5, 5, 60, 10) + "," +
                              qvtest::ControlItem("Edit", 11, "", "", 70, 5, 60, 12) + "," +
                              qvtest::ControlItem("Button", 20, "Group", "\"BS_GROUPBOX\"", 5, 20, 120, 40) + "," +
                              qvtest::ControlItem("Static", 30, "Title", "", 5, 65, 60, 10) + "," +
                              qvtest::ControlItem("Static", 40, "Plain", "", 5, 80, 60, 10) + "," +
                              qvtest::ControlItem("Button", 50, "Check", "\"BS_AUTOCHECKBOX\"", 5, 95, 60, 10) + "," +
                              qvtest::ControlItem("Button", 60, "Push", "", 5, 110, 50, 14);
    // The title column is 0 for a control without a separate label. For the field the window
    // checked is therefore its label, 10, and for the others the control's own window.
    const struct {
        const char* element;
        int type;  // the layout type: the factory's class
        DWORD resource, title;
        int window;  // the window whose weight is the title's
        bool bold;
    } kCases[] = {
        {"EDT_Field", 12, 11, 10, 10, true}, {"GRP_Group", 6, 20, 0, 20, true},   {"TXT_Title", 7, 30, 0, 30, true},
        {"TXT_Plain", 5, 40, 0, 40, false},  {"CHK_Check", 18, 50, 0, 50, false}, {"BTN_Push", 14, 60, 0, 60, false},
    };
    // The non-bold pass has to come second, because the attribute it sets is not removed again.
    for (const bool nonBold : {false, true}) {
        if (nonBold) model_.globalAttributes["*SetTitleFont_NonBold:"] = "True";
        // MakeDialog is about to overwrite both members. The controls of the first pass are gone
        // by now, deleted with their vector at the end of the loop body, before the windows they
        // refer to.
        if (dialog_) DestroyWindow(dialog_);
        if (data_.module) FreeLibrary(data_.module);
        ASSERT_NE(MakeDialog(items), nullptr);
        // The controls live as long as the page: the last one deleted takes the bold font with it.
        std::vector<std::unique_ptr<Qvui::CCtrlBase>> controls;
        for (const auto& c : kCases) {
            SCOPED_TRACE(std::string(c.element) + (nonBold ? " non-bold" : ""));
            data_.layout[c.element] = FakeLayoutItem{c.type, c.resource, 0, "", {}};
            if (c.title) data_.titles[c.element] = static_cast<int>(c.title);
            data_.features[c.element] = "Plain";
            std::unique_ptr<Qvui::CCtrlBase> control(
                Qvui::CCtrCreator(nullptr, &data_).CreateDialogControl(c.element, dialog_, "DLG_Test", nullptr));
            ASSERT_NE(control, nullptr);
            ASSERT_TRUE(control->Init(nullptr));
            Qvui::CMsgInfo msg(0, 0, 0, dialog_);
            control->InitControl(msg);
            control->Refresh(msg);
            LOGFONTW font{};
            GetObjectW(reinterpret_cast<HFONT>(SendMessageW(GetDlgItem(dialog_, c.window), WM_GETFONT, 0, 0)),
                       sizeof(font), &font);
            EXPECT_EQ(font.lfWeight, c.bold && !nonBold ? FW_BOLD : FW_NORMAL);
            controls.push_back(std::move(control));
        }
    }
}

TEST_F(ControlBaseTest, EachLabelFontGetsABoldCopyOfItsOwn)
{
    const std::string items = qvtest::ControlItem("Static", 10, "label", "", 5, 5, 60, 10);
    data_.layout["EDT_Sel"] = FakeLayoutItem{12, 0, 0, "", {}};
    data_.titles["EDT_Sel"] = 10;
    data_.features["EDT_Sel"] = "Sel";
    // Two templates that differ in the point size alone, 8 and 14, so that the labels start from
    // different fonts. Both windows come from one module, which is why MakeDialog is not used.
    data_.module = qvtest::LoadTemplateBundle({{300, qvtest::ControlDialogTemplate(items, "MS Shell Dlg", 8)},
                                               {301, qvtest::ControlDialogTemplate(items, "MS Shell Dlg", 14)}});
    HWND small = CreateDialogParamW(data_.module, MAKEINTRESOURCEW(300), nullptr, &QuietDialogProc, 0);
    HWND large = CreateDialogParamW(data_.module, MAKEINTRESOURCEW(301), nullptr, &QuietDialogProc, 0);
    dialog_ = large;
    ASSERT_TRUE(small && large);
    // The font copies are counted for the class as a whole, so their deletion can be checked only
    // if no other control was alive beforehand.
    const int before = Qvui::CCtrlBase::LiveControlCount();
    HFONT made = nullptr;
    {
        Qvui::CCtrlBase first(nullptr, &data_, small, "EDT_Sel", 0);
        Qvui::CCtrlBase second(nullptr, &data_, large, "EDT_Sel", 0);
        // The third control uses the small dialog's label again. Three controls but two different
        // fonts must give a count of 2, not 3. By the time it is refreshed the label already
        // carries the bold copy, which must be recognised and not copied again.
        Qvui::CCtrlBase again(nullptr, &data_, small, "EDT_Sel", 0);
        Qvui::CMsgInfo msg(0, 0, 0, nullptr);
        for (auto* control : {&first, &second, &again}) {
            ASSERT_TRUE(control->Init(nullptr));
            control->Refresh(msg);
        }
        auto labelFont = [](HWND dialog) {
            LOGFONTW font{};
            GetObjectW(reinterpret_cast<HFONT>(SendMessageW(GetDlgItem(dialog, 10), WM_GETFONT, 0, 0)), sizeof(font),
                       &font);
            return font;
        };
        LOGFONTW dialogFont{};
        GetObjectW(reinterpret_cast<HFONT>(SendMessageW(large, WM_GETFONT, 0, 0)), sizeof(dialogFont), &dialogFont);
        const LOGFONTW smallBold = labelFont(small);
        const LOGFONTW largeBold = labelFont(large);
        EXPECT_EQ(smallBold.lfWeight, FW_BOLD);
        EXPECT_EQ(largeBold.lfWeight, FW_BOLD);
        EXPECT_EQ(largeBold.lfHeight, dialogFont.lfHeight);
        EXPECT_NE(smallBold.lfHeight, largeBold.lfHeight);
        EXPECT_EQ(Qvui::CCtrlBase::BoldFontCount(), 2u);
        // The handle is kept past the block on purpose: once the last control is gone,
        // GetObjectType must return 0 for it, which shows that the font was deleted and not merely
        // dropped from the count.
        made = reinterpret_cast<HFONT>(SendMessageW(GetDlgItem(large, 10), WM_GETFONT, 0, 0));
        EXPECT_EQ(GetObjectType(made), static_cast<DWORD>(OBJ_FONT));
    }
    // The last control deleted the copies.
    if (before == 0) {
        EXPECT_EQ(Qvui::CCtrlBase::BoldFontCount(), 0u);
        EXPECT_EQ(GetObjectType(made), 0u);
    }
    DestroyWindow(small);
}

TEST_F(ControlBaseTest, MovingByDialogUnitsGoesLeftAndUpForPositiveCounts)
{
    ASSERT_NE(MakeDialog(qvtest::ControlItem("Static", 40, "moved", "", 50, 40, 30, 10)), nullptr);
    HWND moved = GetDlgItem(dialog_, 40);
    data_.layout["TXT_Moved"] = FakeLayoutItem{5, 40, 0, "", {}};
    Qvui::CCtrlBase control(nullptr, &data_, dialog_, "TXT_Moved", 0);
    auto corner = [&] {
        RECT rect{};
        GetWindowRect(moved, &rect);
        POINT point{rect.left, rect.top};
        ScreenToClient(dialog_, &point);
        return point;
    };
    RECT before{};
    GetWindowRect(moved, &before);
    for (const char* dpi : {"96", "144"}) {
        SCOPED_TRACE(dpi);
        qvp::SetSetting("screen.dpi", dpi);
        // The units of the dialog's device context: a quarter of the average character width and an eighth of
        // the character height, at the screen's resolution.
        TEXTMETRICW metrics{};
        HDC dc = GetDC(dialog_);
        GetTextMetricsW(dc, &metrics);
        ReleaseDC(dialog_, dc);
        const int scale = std::string(dpi) == "96" ? 96 : 144;
        // Integer arithmetic, multiplied before it is divided. A width of 6 gives 6 / 4 = 1 at 96
        // dpi, and 6 × 144 / 96 = 9, then 9 / 4 = 2 at 144; a height of 13 gives 13 / 8 = 1 and
        // then 19 / 8 = 2.
        const int unitX = metrics.tmAveCharWidth * scale / 96 / 4;
        const int unitY = metrics.tmHeight * scale / 96 / 8;
        // A unit of 0 would make the checks below hold for a window that did not move.
        ASSERT_GT(unitX, 0);
        ASSERT_GT(unitY, 0);
        const POINT start = corner();
        control.MoveByDialogUnits(POINT{3, -2}, moved);
        EXPECT_EQ(corner().x, start.x - 3 * unitX);
        EXPECT_EQ(corner().y, start.y + 2 * unitY);
        // The opposite counts use the same truncated units, so the window returns to the exact
        // starting pixel and the next resolution starts from there.
        control.MoveByDialogUnits(POINT{-3, 2}, moved);
        EXPECT_EQ(corner().x, start.x);
        EXPECT_EQ(corner().y, start.y);
    }
    qvp::DeleteSetting("screen.dpi");
    // The size never changes; a missing window moves nothing.
    RECT after{};
    GetWindowRect(moved, &after);
    EXPECT_EQ(after.right - after.left, before.right - before.left);
    EXPECT_EQ(after.bottom - after.top, before.bottom - before.top);
    control.MoveByDialogUnits(POINT{1, 1}, nullptr);
}

// Adds a menu, a context menu and their items to the fixture. Layout type 26 is a menu, 27 an item
// that stands for the options of its feature, and 28 a separator. The dialog holds one button to
// open the menu under, and the inherited TearDown releases it.
class MenuTest : public ControlBaseTest {
protected:
    void SetUp() override
    {
        ControlBaseTest::SetUp();
        model_.AddFeature("MenuOwner", {"On"});
        model_.AddFeature("Duplex", {"Off", "Long", "Short"});
        model_.AddFeature("Open", {"On"});
        model_.AddFeature("Help", {"On"});
        model_.AddFeature("OpenVersions", {"On"});
        data_.featureValues[{"Open", "*Action:"}] = {"OpenDialog", "DLG_D900_None"};
        // Each separator here is unwanted: SEP_1 leads, SEP_2 ends the menu and SEP_3 doubles it,
        // so two of the five children remain. The context menu below puts the same three
        // separators around its items and keeps SEP_1 and one of the other two.
        data_.layout["MN_Test"] = FakeLayoutItem{26, 0, 0, "", {"SEP_1", "MI_Duplex", "MI_Open", "SEP_2", "SEP_3"}};
        data_.features["MN_Test"] = "MenuOwner";
        data_.layout["MI_Duplex"] = FakeLayoutItem{27, 0, 0, "", {}};
        data_.features["MI_Duplex"] = "Duplex";
        data_.layout["MI_Open"] = FakeLayoutItem{27, 0, 0, "", {}};
        data_.features["MI_Open"] = "Open";
        for (const char* sep : {"SEP_1", "SEP_2", "SEP_3"}) data_.layout[sep] = FakeLayoutItem{28, 0, 0, "", {}};
        data_.layout["MN_ContextMenu"] =
            FakeLayoutItem{26, 0, 0, "", {"SEP_1", "MI_Help", "MI_Versions", "SEP_2", "SEP_3"}};
        data_.layout["MI_Help"] = FakeLayoutItem{27, 0, 0, "", {}};
        data_.features["MI_Help"] = "Help";
        data_.layout["MI_Versions"] = FakeLayoutItem{27, 0, 0, "", {}};
        data_.features["MI_Versions"] = "OpenVersions";
        data_.cst.optionLevels[{"Duplex", "Long"}] = 10;
        ASSERT_NE(MakeDialog(qvtest::ControlItem("Button", 20, "Menu", "", 5, 5, 150, 14)), nullptr);
    }
    std::unique_ptr<Qvui::CMenu> MakeMenu()
    {
        Qvui::CCtrCreator creator(nullptr, &data_);
        // The factory returns a pointer to the common entry type, and the 1 is the first command
        // id to hand out. The cast gives null for an entry of another kind, so callers check the
        // result.
        auto* menu = dynamic_cast<Qvui::CMenu*>(creator.CreateControl(dialog_, 26, "MN_Test", 1));
        return std::unique_ptr<Qvui::CMenu>(menu);
    }
};

TEST_F(MenuTest, SeparatorsNeverLeadDoubleOrEndAMenuAndHiddenOptionsTakeNoId)
{
    auto menu = MakeMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->GetChildren().size(), 2u);
    const auto* items = dynamic_cast<const Qvui::CMenuItems*>(menu->GetChildren().front().get());
    ASSERT_NE(items, nullptr);
    // "Long" is hidden: two items with ids 2 and 3 (the menu's own item took 1); the action item gets 4.
    ASSERT_EQ(items->ItemCount(), 2u);
    EXPECT_EQ(items->Item(0).wID, 2u);
    EXPECT_EQ(std::u16string(items->Item(1).dwTypeData), u"Short");
    EXPECT_EQ(items->Item(0).fState, static_cast<UINT>(MFS_CHECKED));
    EXPECT_EQ(menu->GetChildren().back()->Item(0).wID, 4u);
    // Ids taken: 1 for the menu, 2 and 3 for "Off" and "Short", 4 for the action item. The hidden
    // "Long" leaves no gap, and 5 is where a following entry would continue.
    EXPECT_EQ(menu->GetNextCommandId(), 5u);
    // The context menu keeps the leading and the trailing separator, not the doubled one; its ids start at 1.
    Qvui::CContextMenu context(nullptr, &data_, dialog_, "MN_ContextMenu", "topic.htm");
    context.CreateChildren();
    ASSERT_EQ(context.GetChildren().size(), 4u);
    EXPECT_EQ(context.GetChildren().front()->Item(0).fType, static_cast<UINT>(MFT_SEPARATOR));
    EXPECT_EQ(context.GetChildren().front()->Item(0).wID, 1u);
    EXPECT_EQ(context.GetChildren().back()->Item(0).fType, static_cast<UINT>(MFT_SEPARATOR));
}

TEST_F(MenuTest, WithoutPermissionOnlyTheSelectedItemIsUsable)
{
    Qvui::CSystemUIInfo ui(nullptr, nullptr, nullptr, Qvui::kDocumentSheet);
    ui.SetPermission(false);
    Qvui::CCtrCreator creator(&ui, &data_);
    std::unique_ptr<Qvui::CMenuEntry> items(creator.CreateControl(dialog_, 27, "MI_Duplex", 10));
    ASSERT_NE(items, nullptr);
    ASSERT_EQ(items->ItemCount(), 2u);
    // Without permission the current option keeps its plain check mark and the other one is
    // greyed, so the user still sees what is set.
    EXPECT_EQ(items->Item(0).fState, static_cast<UINT>(MFS_CHECKED));
    EXPECT_EQ(items->Item(1).fState, static_cast<UINT>(MFS_GRAYED));
    // A hidden item is not made at all.
    data_.cst.featureLevels["Duplex"] = 10;
    EXPECT_EQ(creator.CreateControl(dialog_, 27, "MI_Duplex", 10), nullptr);
}

TEST_F(MenuTest, ChoosingAnItemSelectsItsOptionAndDismissingChangesNothing)
{
    // Counted before the menu exists and compared after its deletion, so each menu handle made in
    // between must have been destroyed.
    const size_t menus = qvp::OpenHandleCount(qvp::HandleKind::Menu);
    auto menu = MakeMenu();
    ASSERT_NE(menu, nullptr);
    std::string dump;
    qvp::UiDriver ui;
    // TrackUnder does not return while the menu is open, so the step is queued first. The dump has
    // to be taken before Select, since the choice closes the menu.
    ui.Then([&](qvp::UiDriver& d) {
        dump = d.Dump(d.ShownMenu());
        EXPECT_TRUE(d.Select(d.ShownMenu(), u"Short"));
    });
    EXPECT_TRUE(menu->TrackUnder(GetDlgItem(dialog_, 20)));
    EXPECT_EQ(data_.applied, std::vector<std::string>{"Duplex=Short"});
    std::string current;
    data_.GetOption("Duplex", &current);
    EXPECT_EQ(current, "Short");
    // The items as shown: the two visible options, the first checked and padded to the button's width.
    EXPECT_NE(dump.find("checked"), std::string::npos) << dump;
    EXPECT_EQ(dump.find("\"Long"), std::string::npos) << dump;
    EXPECT_NE(dump.find("\"Off  "), std::string::npos) << dump;
    ui.Then([&](qvp::UiDriver& d) { d.Key("Esc"); });
    // Dismissing gives false and choosing gave true, so the caller can tell the two apart; the log
    // keeps its one entry.
    EXPECT_FALSE(menu->TrackAtPoint(POINT{10, 10}));
    EXPECT_EQ(data_.applied.size(), 1u);
    EXPECT_TRUE(ui.Errors().empty());
    menu.reset();
    EXPECT_EQ(qvp::OpenHandleCount(qvp::HandleKind::Menu), menus);
}

TEST_F(MenuTest, MenuIdsStopAtTheLastSixteenBitId)
{
    Qvui::CCtrCreator creator(nullptr, &data_);
    // "Off" takes 0xFFFF, the largest id that the 16-bit field of WM_COMMAND can carry. "Short"
    // would need 0x10000, which would be cut to 0 there, so it is left out.
    std::unique_ptr<Qvui::CMenuEntry> items(creator.CreateControl(dialog_, 27, "MI_Duplex", 0xFFFF));
    ASSERT_NE(items, nullptr);
    EXPECT_EQ(items->ItemCount(), 1u);
    EXPECT_EQ(items->Item(0).wID, 0xFFFFu);
}

}  // namespace
