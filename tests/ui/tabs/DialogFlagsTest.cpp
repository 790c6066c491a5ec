// The dialogs with classes of their own, made by the dialog factory from their layout names, and the working
// setting each keeps "True" while it is open: read by a control during WM_INITDIALOG, "False" once the object is
// gone, whether the dialog ended with OK, with Cancel (after the command restored its snapshot) or never opened.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <typeindex>
#include <vector>

#include "qvplatform/UiDriver.h"
#include "support/DisplayFixture.h"
#include "support/ScreenFont.h"
#include "support/TempRoot.h"
#include "ui/commands/UICmd_OpenDlg.h"
#include "ui/display/DspCreator.h"
#include "ui/sheet/SystemUIInfo.h"
#include "ui/tabs/DlgAdvancedTraySelection.h"
#include "ui/tabs/DlgBookletCreation.h"
#include "ui/tabs/DlgFolding.h"
#include "ui/tabs/DlgPosterBooklet.h"
#include "ui/tabs/DlgSamplePrint.h"
#include "ui/tabs/DlgSecurePrint.h"
#include "ui/tabs/DlgSeparatorsCovers.h"
#include "ui/tabs/DlgTransparencySeparators.h"
#include "ui/tabs/DlgTrimmerSquareFold.h"
#include "win/dialog.h"

namespace {

using qvtest::FakeLayoutItem;
using qvtest::TestControlBehaviours;

// The options that SetUp registers. After a dialog is deleted the whole list is checked, so a
// class that writes another dialog's option is caught as well as one that misses its own.
constexpr const char* kFlags[] = {
    "IsOpenBookletCreationDialog", "IsOpenSeparatorsCoversDialog",  "IsOpenTransparencySeparatorsDialog",
    "IsOpenFoldingDialog",         "IsOpenTrimmerSquareFoldDialog", "IsOpenPosterBookletDialog",
    "IsOpenAdvancedTraySelection",
};

struct DialogCase {
    const char* name;
    std::type_index type;
    // A dialog without one is still opened and closed, and must leave the whole of kFlags at
    // "Unset".
    const char* flag;  // null: none
};

// Layout names that share a class also share its option: the four DLG_D061 names must all yield
// CDlgPosterBooklet. SetUp builds its layout entries from this table, so a new row needs no other
// preparation unless its option is missing from kFlags.
const DialogCase kDialogs[] = {
    {"DLG_D016_BookletCreation", typeid(Qvui::CDlgBookletCreation), "IsOpenBookletCreationDialog"},
    {"DLG_D025_BookletFinishing", typeid(Qvui::CDlgBookletCreation), "IsOpenBookletCreationDialog"},
    {"DLG_D002_SecurePrint", typeid(Qvui::CDlgSecurePrint), nullptr},
    {"DLG_D003_SamplePrint", typeid(Qvui::CDlgSamplePrint), nullptr},
    {"DLG_D008_SeparatorsCovers", typeid(Qvui::CDlgSeparatorsCovers), "IsOpenSeparatorsCoversDialog"},
    {"DLG_D009_TransparencySeparators", typeid(Qvui::CDlgTransparencySeparators),
     "IsOpenTransparencySeparatorsDialog"},
    {"DLG_D060_TransparencySeparators", typeid(Qvui::CDlgTransparencySeparators),
     "IsOpenTransparencySeparatorsDialog"},
    {"DLG_D014_Folding", typeid(Qvui::CDlgFolding), "IsOpenFoldingDialog"},
    {"DLG_D014_FoldingWithTrimmer", typeid(Qvui::CDlgFolding), "IsOpenFoldingDialog"},
    {"DLG_D059_TrimmerSquareFold", typeid(Qvui::CDlgTrimmerSquareFold), "IsOpenTrimmerSquareFoldDialog"},
    {"DLG_D061_PosterBooklet", typeid(Qvui::CDlgPosterBooklet), "IsOpenPosterBookletDialog"},
    {"DLG_D061_PosterBookletWithTrimmer", typeid(Qvui::CDlgPosterBooklet), "IsOpenPosterBookletDialog"},
    {"DLG_D061_PosterBooklet_Creep", typeid(Qvui::CDlgPosterBooklet), "IsOpenPosterBookletDialog"},
    {"DLG_D061_PosterBookletWithTrimmer_Creep", typeid(Qvui::CDlgPosterBooklet), "IsOpenPosterBookletDialog"},
    {"DLG_D066_AdvancedTraySelection", typeid(Qvui::CDlgAdvancedTraySelection), "IsOpenAdvancedTraySelection"},
};

class DialogFlagsTest : public qvtest::RootedTest {
protected:
    void SetUp() override
    {
        qvtest::InstallTestScreenFont();
        // The behaviours live outside the fixture, so entries left by an earlier test have to go
        // before "R" is filled in.
        TestControlBehaviours().clear();
        for (const char* name : {"CurrentDisplay", "HotKeyTable", "DecimalComma"}) model_.AddTextFeature(name);
        model_.AddFeature("Units", {"Millimeters", "Inches"});
        // "Unset" is a value no dialog is expected to write, which tells an untouched option from
        // one set to "False".
        for (const char* flag : kFlags) model_.AddFeature(flag, {"Unset", "False", "True"});
        data_.module = qvtest::LoadTemplateBundle({{200, qvtest::DialogTemplate(2001)}});
        ASSERT_NE(data_.module, nullptr);
        // The fifteen names share one template, resource 200, and one child, "R", whose id 2001 is
        // the one the template was built with.
        for (const auto& c : kDialogs) data_.layout[c.name] = FakeLayoutItem{2, 200, 0, "", {"R"}};
        data_.layout["R"] = FakeLayoutItem{};
        TestControlBehaviours()["R"].id = 2001;
    }
    void TearDown() override
    {
        // Null if the assertion in SetUp failed, since gtest runs TearDown even then.
        if (data_.module) FreeLibrary(data_.module);
    }
    std::string Flag(const char* flag)
    {
        std::string value;
        data_.GetOption(flag, &value);
        return value;
    }
    void ResetFlags()
    {
        for (const char* flag : kFlags) model_.SetOption(flag, std::string("Unset"));
    }

    // The order of declaration matters: data_ is built with the address of model_, so model_ must
    // be constructed first and destroyed last.
    qvtest::MapDeviceModelMgr model_;
    qvtest::DisplayDataMgr data_{&model_};
    Qvui::CSystemUIInfo context_{nullptr, nullptr, nullptr, Qvui::kDocumentSheet};
};

TEST_F(DialogFlagsTest, EachDialogKeepsItsFlagTrueFromInitialisationUntilItIsDeleted)
{
    Qvui::CDspCreator creator;
    for (const auto& c : kDialogs) {
        for (const int button : {IDOK, IDCANCEL}) {
            SCOPED_TRACE(std::string(c.name) + (button == IDOK ? " OK" : " Cancel"));
            ResetFlags();
            // A flag that was "True" before the dialog opened comes back with Cancel's restore; the deletion
            // that follows the restore still leaves it "False".
            if (c.flag && button == IDCANCEL) model_.SetOption(c.flag, std::string("True"));
            // Owning the dialog here lets the test look at the option once after closing and again
            // after deletion.
            std::unique_ptr<Qvui::CDspDlg> dialog(creator.CreateDialog(&context_, &data_, true, c.name));
            ASSERT_NE(dialog, nullptr);
            // Through a reference, typeid gives the dynamic type, so the check sees the class the
            // factory chose and not CDspDlg.
            const Qvui::CDspDlg& ref = *dialog;
            EXPECT_EQ(std::type_index(typeid(ref)), c.type);
            std::string seen;
            // A dialog without an option reads kFlags[0] instead, which ResetFlags has just set,
            // so the check on seen can expect "Unset".
            TestControlBehaviours()["R"].reads = c.flag ? c.flag : kFlags[0];
            TestControlBehaviours()["R"].readInto = &seen;
            qvp::UiDriver ui;
            // Queued before Execute, which returns the button that ended the dialog and so needs
            // the click to arrive while it runs.
            ui.Then([&](qvp::UiDriver& d) { d.Click(d.Find(d.ActiveWindow(), button)); });
            EXPECT_EQ(Qvpf::CUICmd_OpenDlg(dialog.get(), &data_).Execute(), button);
            EXPECT_TRUE(ui.Errors().empty());
            EXPECT_EQ(seen, c.flag ? "True" : "Unset");
            // OK leaves the dialog's own "True", Cancel the snapshot's.
            if (c.flag) {
                // With Cancel the snapshot holds the "True" set before opening. Had the option
                // started at "Unset", the restore would bring that back and this check would fail.
                EXPECT_EQ(Flag(c.flag), "True");
            }
            dialog.reset();
            for (const char* flag : kFlags) {
                SCOPED_TRACE(flag);
                const bool own = c.flag && std::string(flag) == c.flag;
                EXPECT_EQ(Flag(flag), own ? "False" : "Unset");
            }
        }
    }
}

TEST_F(DialogFlagsTest, ADialogDeletedUnopenedWritesFalseOnly)
{
    ResetFlags();
    // With no Execute in between, creation and deletion alone must take the option from "Unset" to
    // "False".
    delete Qvui::CDspCreator().CreateDialog(&context_, &data_, true, "DLG_D014_Folding");
    EXPECT_EQ(Flag("IsOpenFoldingDialog"), "False");
    EXPECT_EQ(Flag("IsOpenBookletCreationDialog"), "Unset");
}

}  // namespace
