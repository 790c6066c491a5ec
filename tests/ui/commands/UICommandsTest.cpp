// The user-interface commands over a real data manager (device-model manager, constraint handler and layout
// handler over a small description): dialogs that restore the settings when cancelled and repair what the
// restored settings leave incomplete, configuration sheets opened at a page, "Defaults" of a page with its
// layout walk and filters, and "Defaults for all".
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "framework/constraints/CstHandler.h"
#include "framework/facade/DataMgr.h"
#include "framework/facade/LayoutHandler.h"
#include "framework/model/DeviceModelMgr.h"
#include "framework/util/TextConversion.h"
#include "support/CoreFixture.h"
#include "support/MemorySettings.h"
#include "support/ModelFolder.h"
#include "ui/commands/UICmd_Default.h"
#include "ui/commands/UICmd_OpenDlg.h"
#include "win/error.h"
#include "win/msgbox.h"

namespace qvtest {
namespace {

using Qvpf::FeatureList;

// Stored features carry "*OEMDataType: PRINTERDATA"; "Scratch" is kept nowhere ("NODATA"), "Loose" has no data
// type at all, "Owner" lives outside the settings. A choice without "*DefaultOption:" has its first option as
// default; only a text can lack one ("Comment"). "Ping" and "Pong" pull each other away from their
// defaults, so that a reset of one undoes the other's.
constexpr char kCommandModel[] = R"(*ModelName: "Commands"
*LayoutHierarchy: DOCPROP
{
    *Tab: TAB_T001_Main
    *Tab: TAB_T002_Jobs
}
*LayoutHierarchy: DEVPROP
{
    *Tab: TAB_T009_Device
}
*Tab: TAB_T001_Main
{
    *ComboBox: CMB_T001_Alpha { *Feature: Alpha }
    *StaticTextWithGroup: ST_T001_Group
    {
        *ComboBox: CMB_T001_Beta { *Feature: Beta }
        *ComboBox: CMB_T001_Ping { *Feature: Ping }
        *ComboBox: CMB_T001_Pong { *Feature: Pong }
    }
    *EditBox: EDT_T001_Comment { *Feature: Comment }
    *ComboBox: CMB_T001_Scratch { *Feature: Scratch }
    *ComboBox: CMB_T001_Loose { *Feature: Loose }
    *ComboBox: CMB_T001_Installed { *Feature: Installed }
    *ComboBox: CMB_T001_HFFont { *Feature: HFFont }
    *ComboBox: CMB_T001_HFFontBold { *Feature: HFFontBold }
    *EditBox: EDT_T001_Owner { *Feature: Owner }
    *Menu: MN_T001_More
    {
        *MenuItem: MI_T001_Gamma { *Feature: Gamma }
    }
}
*Tab: TAB_T002_Jobs
{
    *ComboBox: CMB_T002_JobType { *Feature: JobType }
}
*Tab: TAB_T009_Device
{
    *ComboBox: CMB_T009_Installed { *Feature: Installed }
    *ComboBox: CMB_T009_Alpha { *Feature: Alpha }
}
*Dialog: DLG_D002_SecurePrint
{
    *EditBox: EDT_D002_User { *Feature: SecurePrintUserID }
}
*Dialog: DLG_D026_EditWatermark
{
    *ComboBox: CMB_D026_Alpha { *Feature: Alpha }
}
*Feature: PDLKind
{
    *OEMDataType: PRINTERDATA
    *InputType: PickOne
    *DefaultOption: PCL
    *Option: PCL
    *Option: RKQ
}
*Feature: IsEnableChangeHF
{
    *OEMDataType: TEMPORARY
    *InputType: PickOne
    *DefaultOption: False
    *Option: False
    *Option: True
}
*Feature: Alpha
{
    *OEMDataType: PRINTERDATA
    *InputType: PickOne
    *DefaultOption: A0
    *Option: A0
    *Option: A1
}
*Feature: Beta
{
    *OEMDataType: PRINTERDATA
    *InputType: PickOne
    *DefaultOption: B0
    *Option: B0
    *Option: B1
}
*Feature: Gamma
{
    *OEMDataType: PRINTERDATA
    *InputType: PickOne
    *DefaultOption: G0
    *Option: G0
    *Option: G1
}
*Feature: Ping
{
    *OEMDataType: PRINTERDATA
    *InputType: PickOne
    *DefaultOption: P0
    *Option: P0
    *Option: P1
}
*Feature: Pong
{
    *OEMDataType: PRINTERDATA
    *InputType: PickOne
    *DefaultOption: Q0
    *Option: Q0
    *Option: Q1
}
*Feature: Scratch
{
    *OEMDataType: NODATA
    *InputType: PickOne
    *DefaultOption: S0
    *Option: S0
    *Option: S1
}
*Feature: Loose
{
    *InputType: PickOne
    *DefaultOption: L0
    *Option: L0
    *Option: L1
}
*Feature: Installed
{
    *OEMDataType: PRINTERDATA
    *Featuretype: PRINTER_PROPERTY
    *InputType: PickOne
    *DefaultOption: Off
    *Option: Off
    *Option: On
}
*Feature: HFFont
{
    *OEMDataType: PRINTERDATA
    *InputType: PickOne
    *DefaultOption: Sans
    *Option: Sans
    *Option: Serif
}
*Feature: HFFontBold
{
    *OEMDataType: PRINTERDATA
    *InputType: PickOne
    *DefaultOption: Off
    *Option: Off
    *Option: On
}
*Feature: Owner
{
    *OEMDataType: EXTERNAL
    *InputType: PickOne
    *DefaultOption: Nobody
    *Option: Nobody
    *Option: Someone
}
*Feature: Comment
{
    *OEMDataType: PRINTERDATA
    *InputType: Text
    *DataType: STR(32)
}
*Feature: Greeting
{
    *OEMDataType: PRINTERDATA
    *InputType: Text
    *DataType: STR(32)
    *DefaultOption: "Hello"
}
*Feature: Trigger
{
    *OEMDataType: PRINTERDATA
    *InvocationFeature: True
    *InputType: PickOne
    *DefaultOption: Idle
    *Option: Idle
    *Option: Run
}
*Feature: JobType
{
    *OEMDataType: PRINTERDATA
    *InputType: PickOne
    *DefaultOption: NormalPrint
    *Option: NormalPrint
    *Option: SecurePrint
    *Option: SamplePrint
}
*Feature: SecurePrintUserID
{
    *OEMDataType: PRINTERDATA
    *InputType: Text
    *DataType: STR(16)
    *DefaultOption: ""
}
*Feature: SettingsPage
{
    *OEMDataType: NODATA
    *InputType: PickOne
    *Action: OpenDialog
    {
        *Target: PSH_C000_Device
        *ActivePage: CTAB_C002_Trays
    }
    *DefaultOption: Closed
    *Option: Closed
}
*Feature: IsCustomDlgReadyToClose
{
    *OEMDataType: TEMPORARY
    *InputType: PickOne
    *DefaultOption: False
    *Option: False
    *Option: True
}
*Feature: Margin
{
    *OEMDataType: PRINTERDATA
    *InputType: PickOne
    *DefaultOption: M0
    *Option: M0
    *Option: M1
}
*Feature: MailNotify
{
    *OEMDataType: PRINTERDATA
    *InputType: PickOne
    *DefaultOption: Off
    *Option: Off
    *Option: On
}
*Feature: Receipt
{
    *OEMDataType: PRINTERDATA
    *InputType: PickOne
    *DefaultOption: Every
    *Option: None
    *Option: Every
}
*Feature: EMailAddress
{
    *OEMDataType: PRINTERDATA
    *InputType: Text
    *DataType: STR(64)
    *DefaultOption: ""
}
*ConstraintsArray: ReadyToCloseMovesMargin
{
    *Constraint: LIST(IsCustomDlgReadyToClose.True, SILENTCHANGE, Margin.M1)
    *Constraint: LIST(Margin.M0, NORMAL, NONE)
}
*ConstraintsArray: QuietMailWithoutReceipts
{
    *Constraint: LIST(MailNotify.Off, SILENTCHANGE, Receipt.None)
    *Constraint: LIST(Receipt.Every, NORMAL, NONE)
}
*ConstraintsArray: PingMovesPong
{
    *Constraint: LIST(Ping.P0, SILENTCHANGE, Pong.Q1)
    *Constraint: LIST(Pong.Q0, NORMAL, NONE)
}
*ConstraintsArray: PongMovesPing
{
    *Constraint: LIST(Pong.Q0, SILENTCHANGE, Ping.P1)
    *Constraint: LIST(Ping.P0, NORMAL, NONE)
}
*ConstraintsArray: OpeningMovesBeta
{
    *Constraint: LIST(DocProp:OPEN, SILENTCHANGE, Beta.B1)
}
)";

// Every feature of the model that the store keeps.
const std::set<std::string> kStoredNames = {"PDLKind",      "IsEnableChangeHF",
                                            "Alpha",        "Beta",
                                            "Gamma",        "Ping",
                                            "Pong",         "Scratch",
                                            "Loose",        "Installed",
                                            "HFFont",       "HFFontBold",
                                            "Owner",        "Comment",
                                            "Greeting",     "Trigger",
                                            "JobType",      "SecurePrintUserID",
                                            "SettingsPage", "IsCustomDlgReadyToClose",
                                            "Margin",       "MailNotify",
                                            "Receipt",      "EMailAddress"};

// A dialog that plays the user: it changes the settings it is given, then answers as the user closed it.
class PlayedDialog : public Qvpf::IModalPropSheet {
public:
    PlayedDialog(std::string name, INT_PTR answer, std::function<void()> user = {})
        : name_(std::move(name)), answer_(answer), user_(std::move(user))
    {
    }
    const std::string& GetName() const override { return name_; }
    INT_PTR Open() override
    {
        ++opened;
        if (user_) user_();
        return answer_;
    }
    void SetStartPage(const std::string& page) override { startPages.push_back(page); }

    int opened = 0;
    std::vector<std::string> startPages;

private:
    std::string name_;
    INT_PTR answer_;
    std::function<void()> user_;
};

class UICommandsTest : public CoreFixture {
protected:
    void SetUp() override { Build(kCommandModel); }
    void TearDown() override
    {
        data_.reset();
        layout_.reset();
        cst_.reset();
        manager_.reset();
        description_.reset();
        CoreFixture::TearDown();
    }

    void Build(const std::string& text)
    {
        description_ = folder_.Load(text);
        Open(qvp::CoreKind::Unidrv);
        manager_ = std::make_unique<Qvpf::CDeviceModelMgr>();
        manager_->SetDeviceDescription(description_.get());
        manager_->SetCoreHelperUni(uni_);
        manager_->SetPublicDevmode(core_->Devmode());
        auto store = std::make_unique<MemorySettings>(kStoredNames);
        store_ = store.get();
        manager_->SetSettingsStore(std::move(store));
        ASSERT_EQ(manager_->Initialize(1), S_OK);
        cst_ = Qvpf::CCstHandler::Create(description_.get(), manager_.get());
        ASSERT_NE(cst_, nullptr);
        layout_ = std::make_unique<Qvpf::CLayoutHandler>();
        ASSERT_TRUE(layout_->Initialize(description_.get(), manager_.get()));
        data_ = std::make_unique<Qvpf::CDataMgr>();
        data_->SetDeviceModelMgr(manager_.get());
        data_->SetCstHandler(cst_.get());
        data_->SetLayoutHandler(layout_.get());
        // Every feature starts at its default; text features without one start empty.
        for (const std::string& name : kStoredNames) {
            std::vector<std::string> defaults;
            data_->GetFeatureAttribute(name, "DefaultOption", &defaults);
            Set(name, defaults.empty() ? "" : defaults.front());
        }
    }

    void Set(const std::string& feature, const std::string& option)
    {
        ASSERT_EQ(store_->SetValue(nullptr, 0, feature.c_str(), option.c_str()), S_OK) << feature;
    }
    std::string Get(const std::string& feature)
    {
        std::string option;
        return SUCCEEDED(data_->GetOption(feature, &option)) ? option : "(failed)";
    }
    // The current option of each feature, in the order given.
    std::vector<std::string> Options(const std::vector<std::string>& features)
    {
        std::vector<std::string> options;
        for (const std::string& f : features) options.push_back(Get(f));
        return options;
    }
    // Moves every listed feature away from its default (to its second option, or a text).
    void MoveAway(const std::map<std::string, std::string>& values)
    {
        for (const auto& [feature, option] : values) Set(feature, option);
    }

    ModelFolder folder_{u"C:\\Commands\\"};
    std::unique_ptr<Qvpf::CDeviceDescription_PlugIn_bin> description_;
    std::unique_ptr<Qvpf::CDeviceModelMgr> manager_;
    std::unique_ptr<Qvpf::CCstHandler> cst_;
    std::unique_ptr<Qvpf::CLayoutHandler> layout_;
    std::unique_ptr<Qvpf::CDataMgr> data_;
    MemorySettings* store_ = nullptr;
};

// Values away from the defaults for every option feature of the main tab.
const std::map<std::string, std::string> kMainTabAway = {{"Alpha", "A1"},      {"Beta", "B1"},
                                                         {"Gamma", "G1"},      {"Scratch", "S1"},
                                                         {"Loose", "L1"},      {"Installed", "On"},
                                                         {"HFFont", "Serif"},  {"HFFontBold", "On"},
                                                         {"Owner", "Someone"}, {"Comment", "note"}};

TEST_F(UICommandsTest, DefaultsOfATabFollowTheLayoutUnlessTheModelIsRkq)
{
    // Another PDL: the tab's groups and menus are layouts of their own, so the features inside them count. Of
    // the main tab's features only the stored ones of the document sheet are collected.
    Qvpf::CUICmd_Default command(data_.get(), Qvpf::SheetKind_Document, "TAB_T001_Main");
    FeatureList features;
    command.CollectAll(&features);
    EXPECT_EQ(features,
              (FeatureList{"Alpha", "Comment", "HFFont", "HFFontBold", "Owner", "Gamma", "Beta", "Ping", "Pong"}));

    // On an "RKQ" model only the tab's own children count.
    Set("PDLKind", "RKQ");
    features.clear();
    command.CollectAll(&features);
    EXPECT_EQ(features, (FeatureList{"Alpha", "Comment", "HFFont", "HFFontBold", "Owner", "Gamma"}));
}

TEST_F(UICommandsTest, DefaultsResetOnlyStoredFeaturesWithADefault)
{
    MoveAway(kMainTabAway);
    Set("Greeting", "Bye");
    EXPECT_EQ(Qvpf::CUICmd_Default(data_.get(), Qvpf::SheetKind_Document, "TAB_T001_Main").Execute(), 1);
    // Reset: the stored features of the document sheet that have a default. Kept: the text without a default,
    // the unstored ones, the printer's own, and what is not on the tab.
    EXPECT_EQ(Options({"Alpha", "Beta", "Gamma", "HFFont", "HFFontBold", "Owner"}),
              (std::vector<std::string>{"A0", "B0", "G0", "Sans", "Off", "Nobody"}));
    EXPECT_EQ(Options({"Comment", "Scratch", "Loose", "Installed", "Greeting"}),
              (std::vector<std::string>{"note", "S1", "L1", "On", "Bye"}));

    // The printer sheet's "Defaults" takes only the printer's own features of its tab.
    MoveAway(kMainTabAway);
    Qvpf::CUICmd_Default(data_.get(), Qvpf::SheetKind_Printer, "TAB_T009_Device").Execute();
    EXPECT_EQ(Options({"Installed", "Alpha"}), (std::vector<std::string>{"Off", "A1"}));
}

TEST_F(UICommandsTest, DefaultsStopAfterTwoRounds)
{
    // Resetting "Ping" moves "Pong" away and the other way round: each round undoes part of the one before.
    // Round one resets both (Pong last, which moves Ping to P1); round two resets Ping (moving Pong to Q1);
    // a third round would reset Pong again.
    MoveAway({{"Ping", "P1"}, {"Pong", "Q1"}});
    EXPECT_EQ(Qvpf::CUICmd_Default(data_.get(), Qvpf::SheetKind_Document, "ST_T001_Group").Execute(), 1);
    EXPECT_EQ(Options({"Ping", "Pong"}), (std::vector<std::string>{"P0", "Q1"}));
}

TEST_F(UICommandsTest, HeaderAndFooterStayWhenTheAdministratorLockedThem)
{
    Set("IsEnableChangeHF", "True");
    MoveAway(kMainTabAway);
    Qvpf::CUICmd_Default(data_.get(), Qvpf::SheetKind_Document, "TAB_T001_Main").Execute();
    EXPECT_EQ(Options({"HFFont", "HFFontBold", "Alpha"}), (std::vector<std::string>{"Serif", "On", "A0"}));

    MoveAway(kMainTabAway);
    Qvpf::CUICmd_DefaultAll(data_.get(), Qvpf::SheetKind_Document, "TAB_T001_Main").Execute();
    EXPECT_EQ(Options({"HFFont", "HFFontBold", "Alpha", "IsEnableChangeHF"}),
              (std::vector<std::string>{"Serif", "On", "A0", "True"}));
}

TEST_F(UICommandsTest, DefaultsForAllResetEveryStoredFeatureOfTheSheet)
{
    MoveAway(kMainTabAway);
    MoveAway({{"Greeting", "Bye"}, {"Trigger", "Run"}, {"JobType", "SecurePrint"}, {"PDLKind", "RKQ"}});
    EXPECT_EQ(Qvpf::CUICmd_DefaultAll(data_.get(), Qvpf::SheetKind_Document, "TAB_T001_Main").Execute(), 1);
    // Text features take their default, or the empty text without one.
    EXPECT_EQ(Options({"Comment", "Greeting"}), (std::vector<std::string>{"", "Hello"}));
    EXPECT_EQ(Options({"Alpha", "Gamma", "HFFont", "JobType", "PDLKind"}),
              (std::vector<std::string>{"A0", "G0", "Sans", "NormalPrint", "PCL"}));
    // Kept: invocations, values kept elsewhere or nowhere, and the printer's own.
    EXPECT_EQ(Options({"Trigger", "Owner", "Scratch", "Loose", "Installed"}),
              (std::vector<std::string>{"Run", "Someone", "S1", "L1", "On"}));
    // The document sheet's opening rules ran last: "Beta" was reset and then moved by them.
    EXPECT_EQ(Get("Beta"), "B1");

    // On the printer sheet only the printer's own features are reset, and the opening rules do not run.
    Set("Beta", "B0");
    Qvpf::CUICmd_DefaultAll(data_.get(), Qvpf::SheetKind_Printer, "TAB_T009_Device").Execute();
    EXPECT_EQ(Options({"Installed", "Trigger", "Beta"}), (std::vector<std::string>{"Off", "Run", "B0"}));
}

TEST_F(UICommandsTest, FiltersOfTheDefaultsFamily)
{
    Qvpf::CUICmd_Default command(data_.get(), Qvpf::SheetKind_Document, "TAB_T001_Main");
    struct Case {
        const char* feature;
        bool stored, resettable, invocation, text;
    };
    // "IsEnableChangeHF" is temporary: stored but not resettable; "Scratch" has no data; "Loose" has nothing.
    const Case cases[] = {
        {"Alpha", true, true, false, false},           {"IsEnableChangeHF", true, false, false, false},
        {"Scratch", false, true, false, false},        {"Loose", false, false, false, false},
        {"Trigger", true, true, true, false},          {"Comment", true, true, false, true},
        {"NoSuchFeature", false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.feature);
        EXPECT_EQ(command.IsStoredFeature(c.feature), c.stored);
        EXPECT_EQ(command.IsResettable(c.feature), c.resettable);
        EXPECT_EQ(command.IsInvocationFeature(c.feature), c.invocation);
        EXPECT_EQ(command.IsTextFeature(c.feature), c.text);
        EXPECT_FALSE(command.IsBinaryFeature(c.feature));
    }

    FeatureList features{"Alpha", "Owner", "Installed", "Trigger", "Owner"};
    command.DropExternalFeatures(&features);
    EXPECT_EQ(features, (FeatureList{"Alpha", "Installed", "Trigger"}));
    command.KeepResettableFeatures(&features);
    command.RemoveInvocationFeatures(&features);
    EXPECT_EQ(features, (FeatureList{"Alpha", "Installed"}));
    Qvpf::CUICmd_Default printerCommand(data_.get(), Qvpf::SheetKind_Printer, "TAB_T009_Device");
    printerCommand.FilterBySheetKind(&features);
    EXPECT_EQ(features, FeatureList{"Installed"});

    // The subclasses' own removals, after the base's collection.
    features.clear();
    Qvpf::CUICmd_Default_FuncID1646(data_.get(), Qvpf::SheetKind_Document, "TAB_T001_Main").CollectAll(&features);
    EXPECT_EQ(features, (FeatureList{"Alpha", "Comment", "HFFont", "HFFontBold", "Gamma", "Beta", "Ping", "Pong"}));
}

TEST_F(UICommandsTest, FixedAdditionsAndLayoutsTheModelLacks)
{
    // The watermark dialog adds its font and colour to its controls' features; neither is in this model, so
    // the stored-feature filter drops them again from the full collection.
    FeatureList features;
    Qvpf::CUICmd_Default command(data_.get(), Qvpf::SheetKind_Document, "DLG_D026_EditWatermark");
    command.CollectLayoutFeatures("DLG_D026_EditWatermark", &features);
    EXPECT_EQ(features, (FeatureList{"Alpha", "wmLogfont", "wmColor"}));
    features.clear();
    command.CollectAll(&features);
    EXPECT_EQ(features, FeatureList{"Alpha"});

    // The inserts dialog names paper-selection layouts this model does not have: they add nothing and break
    // nothing.
    std::vector<std::string> layouts;
    Qvpf::CUICmd_Default inserts(data_.get(), Qvpf::SheetKind_Document, "DLG_D036_AddInserts");
    inserts.CollectLayouts("DLG_D036_AddInserts", &layouts);
    EXPECT_EQ(layouts, (std::vector<std::string>{"DLG_D036_AddInserts", "DLG_D039_SPAdvancedPaperSelection",
                                                 "MN_InsertSelectPaper"}));
    EXPECT_EQ(inserts.Execute(), 1);
}

TEST_F(UICommandsTest, CancelledDialogsRestoreTheSettings)
{
    // Without a dialog nothing happens.
    Set("Alpha", "A1");
    EXPECT_EQ(Qvpf::CUICmd_OpenDlg(nullptr, data_.get()).Execute(), 0);
    EXPECT_EQ(Get("Alpha"), "A1");

    // What the user changed in a cancelled dialog is undone; OK keeps it.
    auto user = [this] {
        data_->SetOption(std::string("Alpha"), std::string("A0"));
        data_->SetOption(std::string("Comment"), std::u16string(u"typed"));
    };
    PlayedDialog cancelled("DLG_D001_Plain", IDCANCEL, user);
    EXPECT_EQ(Qvpf::CUICmd_OpenDlg(&cancelled, data_.get()).Execute(), IDCANCEL);
    EXPECT_EQ(cancelled.opened, 1);
    EXPECT_EQ(Options({"Alpha", "Comment"}), (std::vector<std::string>{"A1", ""}));
    PlayedDialog confirmed("DLG_D001_Plain", IDOK, user);
    EXPECT_EQ(Qvpf::CUICmd_OpenDlg(&confirmed, data_.get()).Execute(), IDOK);
    EXPECT_EQ(Options({"Alpha", "Comment"}), (std::vector<std::string>{"A0", "typed"}));

    // A sheet opens at the page that the third value of its feature's "*Action:" names, and is restored the
    // same way.
    PlayedDialog sheet("PSH_C000_Device", IDCANCEL, user);
    EXPECT_EQ(Qvpf::CUICmd_OpenPropSheet(&sheet, data_.get(), "SettingsPage").Execute(), IDCANCEL);
    EXPECT_EQ(sheet.startPages, std::vector<std::string>{"CTAB_C002_Trays"});
    EXPECT_EQ(Options({"Alpha", "Comment"}), (std::vector<std::string>{"A0", "typed"}));
    PlayedDialog plainSheet("PSH_C000_Device", IDOK);
    EXPECT_EQ(Qvpf::CUICmd_OpenPropSheet(&plainSheet, data_.get(), "Alpha").Execute(), IDOK);
    EXPECT_TRUE(plainSheet.startPages.empty());
    EXPECT_EQ(Qvpf::CUICmd_OpenPropSheet(nullptr, data_.get(), "SettingsPage").Execute(), 0);
}

TEST_F(UICommandsTest, ACancelledJobTypeDialogFallsBackToNormalPrintWithoutItsInput)
{
    struct Case {
        const char* dialog;
        const char16_t* userId;  // as restored
        const char* jobType;     // after the cancel
    };
    const Case cases[] = {
        {"DLG_D002_SecurePrint", u"", "NormalPrint"},
        {"DLG_D002_SecurePrint", u"ann", "SecurePrint"},
        {"DLG_D003_SamplePrint", u"", "NormalPrint"},
        {"DLG_D003_SamplePrint", u"ann", "SecurePrint"},
        // A background form's input is the form name, which this model lacks: it reads as empty.
        {"DLG_D047_CreateBackgroundForm", u"ann", "NormalPrint"},
        // Any other dialog has no input to test.
        {"DLG_D001_Plain", u"ann", "NormalPrint"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dialog);
        Set("JobType", "SecurePrint");
        ASSERT_EQ(data_->SetOption(std::string("SecurePrintUserID"), std::u16string(c.userId)), S_OK);
        PlayedDialog dialog(c.dialog, IDCANCEL,
                            [this] { data_->SetOption(std::string("SecurePrintUserID"), std::u16string(u"bob")); });
        EXPECT_EQ(Qvpf::CUICmd_OpenDlg_JobType(&dialog, data_.get()).Execute(), IDCANCEL);
        EXPECT_EQ(Get("JobType"), c.jobType);
        EXPECT_EQ(Get("SecurePrintUserID"), Qvpf::WideToUtf8(c.userId));
    }
    // Confirmed, the job type stays whatever the input.
    Set("JobType", "SamplePrint");
    ASSERT_EQ(data_->SetOption(std::string("SecurePrintUserID"), std::u16string()), S_OK);
    PlayedDialog confirmed("DLG_D003_SamplePrint", IDOK);
    EXPECT_EQ(Qvpf::CUICmd_OpenDlg_JobType(&confirmed, data_.get()).Execute(), IDOK);
    EXPECT_EQ(Get("JobType"), "SamplePrint");
}

TEST_F(UICommandsTest, CancelledPaperAndMailDialogsCheckTheirSettingsAgain)
{
    // The custom paper size dialog, cancelled: the rules of a dialog that is ready to close run (moving
    // "Margin"), and the dialog is no longer ready to close. Confirmed, nothing of that runs.
    PlayedDialog confirmedForm("DLG_D052_CustomForm", IDOK);
    EXPECT_EQ(Qvpf::CUICmd_OpenDlg_CustomPaperSize(&confirmedForm, data_.get(), nullptr).Execute(), IDOK);
    EXPECT_EQ(Options({"Margin", "IsCustomDlgReadyToClose"}), (std::vector<std::string>{"M0", "False"}));
    PlayedDialog cancelledForm("DLG_D052_CustomForm", IDCANCEL);
    EXPECT_EQ(Qvpf::CUICmd_OpenDlg_CustomPaperSize(&cancelledForm, data_.get(), nullptr).Execute(), IDCANCEL);
    EXPECT_EQ(Options({"Margin", "IsCustomDlgReadyToClose"}), (std::vector<std::string>{"M1", "False"}));

    // The mail confirmation dialog, cancelled without an address: notification off, with what that brings.
    const struct {
        const char16_t* address;
        const char* notify;
        const char* receipt;
    } cases[] = {{u"", "Off", "None"}, {u"ann@example.org", "On", "Every"}};
    for (const auto& c : cases) {
        MoveAway({{"MailNotify", "On"}, {"Receipt", "Every"}});
        ASSERT_EQ(data_->SetOption(std::string("EMailAddress"), std::u16string(c.address)), S_OK);
        PlayedDialog mail("DLG_D010_EmailJobConfirmation", IDCANCEL);
        EXPECT_EQ(Qvpf::CUICmd_OpenDlg_EmailJobConfirmation(&mail, data_.get()).Execute(), IDCANCEL);
        EXPECT_EQ(Options({"MailNotify", "Receipt"}), (std::vector<std::string>{c.notify, c.receipt}));
    }
}

// A creator that makes played dialogs by name and remembers the owners it was given.
class PlayedDialogCreator : public Qvpf::IDialogCreator {
public:
    std::unique_ptr<Qvpf::IModalDialog> CreateDialog(const std::string& name, HWND owner) override
    {
        owners.push_back(owner);
        if (name == "DLG_D999_Missing") return nullptr;
        return std::make_unique<PlayedDialog>(name, IDCANCEL);
    }
    std::vector<HWND> owners;
};

TEST_F(UICommandsTest, DialogsOpenedByNameTakeTheirOwnCommand)
{
    PlayedDialogCreator creator;
    HWND owner = reinterpret_cast<HWND>(0x1234);
    // The secure-print dialog goes through the job-type command: cancelled without a user id, the job type
    // falls back. A plain dialog only restores.
    Set("JobType", "SecurePrint");
    EXPECT_EQ(Qvpf::OpenDialogByName(&creator, data_.get(), "DLG_D002_SecurePrint", owner), IDCANCEL);
    EXPECT_EQ(Get("JobType"), "NormalPrint");
    Set("JobType", "SecurePrint");
    EXPECT_EQ(Qvpf::OpenDialogByName(&creator, data_.get(), "DLG_D001_Plain", owner), IDCANCEL);
    EXPECT_EQ(Get("JobType"), "SecurePrint");
    // A name without a dialog opens nothing.
    EXPECT_EQ(Qvpf::OpenDialogByName(&creator, data_.get(), "DLG_D999_Missing", owner), 0);
    EXPECT_EQ(creator.owners, (std::vector<HWND>{owner, owner, owner}));
    EXPECT_EQ(Qvpf::OpenDialogByName(nullptr, data_.get(), "DLG_D001_Plain", owner), 0);
}

TEST_F(UICommandsTest, EachModelKeepsItsOwnListOfTabs)
{
    EXPECT_EQ(Qvpf::TopLevelTabs(data_.get()),
              (std::vector<std::string>{"TAB_T001_Main", "TAB_T002_Jobs", "TAB_T009_Device"}));

    // A second model in the same process with a tab of its own: its "Defaults" walks that tab's children, and
    // the first model's list is unchanged.
    ModelFolder other(u"C:\\Other\\");
    auto description = other.Load(R"(*LayoutHierarchy: DOCPROP
{
    *Tab: TAB_T005_Extra
}
*Tab: TAB_T005_Extra
{
    *StaticTextWithGroup: ST_T005_Group { *ComboBox: CMB_T005_Alpha { *Feature: Alpha } }
}
*Feature: Alpha
{
    *OEMDataType: PRINTERDATA
    *InputType: PickOne
    *DefaultOption: A0
    *Option: A0
    *Option: A1
}
)");
    Qvpf::CDeviceModelMgr manager;
    manager.SetDeviceDescription(description.get());
    manager.SetCoreHelperUni(uni_);
    manager.SetPublicDevmode(core_->Devmode());
    manager.SetSettingsStore(std::make_unique<MemorySettings>(std::set<std::string>{"Alpha"}));
    ASSERT_EQ(manager.Initialize(1), S_OK);
    Qvpf::CLayoutHandler layout;
    ASSERT_TRUE(layout.Initialize(description.get(), &manager));
    Qvpf::CDataMgr data;
    data.SetDeviceModelMgr(&manager);
    data.SetLayoutHandler(&layout);
    EXPECT_EQ(Qvpf::TopLevelTabs(&data), std::vector<std::string>{"TAB_T005_Extra"});
    FeatureList features;
    Qvpf::CUICmd_Default(&data, Qvpf::SheetKind_Document, "TAB_T005_Extra").CollectAll(&features);
    EXPECT_EQ(features, FeatureList{"Alpha"});
    EXPECT_EQ(Qvpf::TopLevelTabs(data_.get()),
              (std::vector<std::string>{"TAB_T001_Main", "TAB_T002_Jobs", "TAB_T009_Device"}));
}

}  // namespace
}  // namespace qvtest
