// The job-type checks that keep a page until the selected job type has its inputs: the message each missing
// input raises, the dialog that opens after it and the field it focuses; and the preset rule under which a
// cancelled secure-print dialog falls back to normal printing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "qvplatform/MessageBoxes.h"
#include "qvplatform/UiDriver.h"
#include "support/DisplayFixture.h"
#include "support/ScreenFont.h"
#include "support/TempRoot.h"
#include "ui/display/DspCreator.h"
#include "ui/display/MsgInfo.h"
#include "ui/sheet/SystemUIInfo.h"
#include "ui/tabs/TabChecks.h"
#include "win/dialog.h"
#include "win/window.h"

namespace {

using qvtest::FakeLayoutItem;
using qvtest::TestControlBehaviours;

// The settings' integer read of a text that is not a whole number fails, as the real settings' does.
class StrictDataMgr : public qvtest::DisplayDataMgr {
public:
    using DisplayDataMgr::DisplayDataMgr;
    using DisplayDataMgr::GetOption;
    // Reads the text through the other overload and accepts it only if strtol uses it up: "-3"
    // gives -3, while "12a" stops at the "a" and fails. On failure *option is left unchanged, so
    // callers must look at the result.
    HRESULT GetOption(const std::string& feature, int* option) override
    {
        std::string text;
        // An empty text has to be refused here, because strtol would return 0 for it with nothing
        // left over and it would pass as a valid zero.
        if (FAILED(GetOption(feature, &text)) || text.empty()) return E_FAIL;
        char* end = nullptr;
        const long value = std::strtol(text.c_str(), &end, 10);
        if (*end != '\0') return E_FAIL;
        *option = static_cast<int>(value);
        return S_OK;
    }
};

class JobTypeChecksTest : public qvtest::RootedTest {
protected:
    // Sets up the dialogs of four job types in a form the display framework can open: a template
    // for each, a layout item that names the template and its fields, and an item and a behaviour
    // for each field.
    void SetUp() override
    {
        qvtest::InstallTestScreenFont();
        qvtest::ResetMessageBoxes();
        // The behaviours are shared between tests, so entries left by an earlier one are removed
        // before this fixture adds its own.
        TestControlBehaviours().clear();
        for (const char* name :
             {"CurrentDisplay", "HotKeyTable", "DecimalComma", "SecurePrintUserID", "SecurePrintPasscode", "FormName",
              "RetrieveDocName", "MinDigitPasscode", "MailboxNumber"})
            model_.AddTextFeature(name);
        model_.AddFeature("Units", {"Millimeters", "Inches"});
        // The first option is the current one, so a test starts with "NormalPrint" unless it sets
        // another job type.
        model_.AddFeature("JobType", {"NormalPrint", "SamplePrint", "SecurePrint", "Form", "SaveToMailBox"});
        model_.AddFeature("RetrieveDocType", {"Auto", "Manual"});
        model_.AddFeature("PDLKind", {"PCL", "RKQ"});
        // The numbers 202, 203, 205 and 247 must match the second value of the dialogs' layout
        // items below; that is how a dialog's name leads to its template.
        data_.module = qvtest::LoadTemplateBundle({{202, qvtest::DialogTemplate(2001)},
                                                   {203, qvtest::DialogTemplate(3001)},
                                                   {205, qvtest::DialogTemplate(5001)},
                                                   {247, qvtest::DialogTemplate(4701)}});
        ASSERT_NE(data_.module, nullptr);
        data_.layout["DLG_D002_SecurePrint"] =
            FakeLayoutItem{2, 202, 0, "", {"EDT_D002_SecurePrintUserID", "EDT_D002_SecurePrintPasscode"}};
        data_.layout["DLG_D003_SamplePrint"] = FakeLayoutItem{2, 203, 0, "", {"EDT_D003_SecurePrintUserID"}};
        data_.layout["DLG_D005_SaveToMailbox"] =
            FakeLayoutItem{2, 205, 0, "", {"EDT_D005_MailboxNumber", "EDT_D005_RetrieveDocName"}};
        data_.layout["DLG_D047_CreateBackgroundForm"] = FakeLayoutItem{2, 247, 0, "", {"EDT_D047_FormName"}};
        const struct {
            const char* name;
            int id;
        } kFields[] = {{"EDT_D002_SecurePrintUserID", 2001}, {"EDT_D002_SecurePrintPasscode", 2002},
                       {"EDT_D003_SecurePrintUserID", 3001}, {"EDT_D005_MailboxNumber", 5001},
                       {"EDT_D005_RetrieveDocName", 5002},   {"EDT_D047_FormName", 4701}};
        // The item line names the empty field and why; the document-name message names the retrieval label.
        data_.strings = {{4106, u"%1 - %2"}, {4039, u"%1 %2"}};
        // A field gets the same id in its layout item and in its behaviour. The tests rely on this
        // when they turn the focused window back into a number such as 2002 for the pass code.
        for (const auto& f : kFields) {
            data_.layout[f.name] = FakeLayoutItem{0, static_cast<DWORD>(f.id), 0, "", {}};
            TestControlBehaviours()[f.name].id = f.id;
        }
    }
    void TearDown() override
    {
        if (data_.module) FreeLibrary(data_.module);
        qvtest::ResetMessageBoxes();
    }
    // Writes straight to the model, past the data manager, so that preparing a case does not run
    // through the code that is being tested.
    void Set(const char* feature, const char* value) { model_.SetOption(feature, std::string(value)); }
    // Reads through the data manager, as the checks do. The result of the read is not looked at,
    // so a feature that cannot be read comes back as an empty text.
    std::string Get(const char* feature)
    {
        std::string value;
        data_.GetOption(feature, &value);
        return value;
    }

    qvtest::MapDeviceModelMgr model_;
    // Takes the address of model_ and must therefore stay declared after it.
    StrictDataMgr data_{&model_};
    Qvui::CSystemUIInfo context_{nullptr, nullptr, nullptr, Qvui::kDocumentSheet};
};

TEST_F(JobTypeChecksTest, AMissingInputIsNamedThenItsDialogOpensOnItsField)
{
    // A row with a null caption expects no message, and its remaining columns are then not
    // compared. Rows with a caption also name a dialog, which the loop below depends on.
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, const char*>> settings;
        bool valid;
        const char16_t* caption;  // null: no message
        const char16_t* textPart;
        const char* dialog;
        int focused;
    };
    // Texts that data_.strings lacks show up as their number in brackets, so "[4011]" stands for
    // string 4011. The two it does hold are patterns: 4106 puts " - " between its parts, which is
    // why the mailbox rows look for " - [4041]".
    const Case kCases[] = {
        {"sample print, no user ID, pass code untested",
         {{"JobType", "SamplePrint"}, {"SecurePrintUserID", ""}, {"MinDigitPasscode", "4"}},
         false,
         u"[4011]",
         u"[4012]",
         "DLG_D003_SamplePrint",
         3001},
        {"sample print with a user ID",
         {{"JobType", "SamplePrint"}, {"SecurePrintUserID", "ann"}, {"MinDigitPasscode", "4"}},
         true,
         nullptr,
         nullptr,
         nullptr,
         0},
        {"secure print, no user ID",
         {{"JobType", "SecurePrint"}, {"SecurePrintUserID", ""}},
         false,
         u"[4011]",
         u"[4012]",
         "DLG_D002_SecurePrint",
         2001},
        {"secure print, pass code short",
         {{"JobType", "SecurePrint"},
          {"SecurePrintUserID", "ann"},
          {"SecurePrintPasscode", "123"},
          {"MinDigitPasscode", "4"}},
         false,
         u"[4026]",
         u"[4027]",
         "DLG_D002_SecurePrint",
         2002},
        {"secure print, pass code long enough",
         {{"JobType", "SecurePrint"},
          {"SecurePrintUserID", "ann"},
          {"SecurePrintPasscode", "1234"},
          {"MinDigitPasscode", "4"}},
         true,
         nullptr,
         nullptr,
         nullptr,
         0},
        {"secure print, minimum unset, empty pass code",
         {{"JobType", "SecurePrint"},
          {"SecurePrintUserID", "ann"},
          {"SecurePrintPasscode", ""},
          {"MinDigitPasscode", ""}},
         true,
         nullptr,
         nullptr,
         nullptr,
         0},
        {"secure print, minimum 13, empty pass code",
         {{"JobType", "SecurePrint"},
          {"SecurePrintUserID", "ann"},
          {"SecurePrintPasscode", ""},
          {"MinDigitPasscode", "13"}},
         true,
         nullptr,
         nullptr,
         nullptr,
         0},
        {"mailbox 0",
         {{"JobType", "SaveToMailBox"}, {"MailboxNumber", "0"}},
         false,
         u"[4038]",
         u" - [4041]",
         "DLG_D005_SaveToMailbox",
         5001},
        {"mailbox abc",
         {{"JobType", "SaveToMailBox"}, {"MailboxNumber", "abc"}},
         false,
         u"[4038]",
         u" - [4041]",
         "DLG_D005_SaveToMailbox",
         5001},
        {"mailbox 3, automatic retrieval, no name",
         {{"JobType", "SaveToMailBox"}, {"MailboxNumber", "3"}, {"RetrieveDocType", "Auto"}, {"RetrieveDocName", ""}},
         true,
         nullptr,
         nullptr,
         nullptr,
         0},
        {"mailbox 3, manual retrieval, no name",
         {{"JobType", "SaveToMailBox"},
          {"MailboxNumber", "3"},
          {"RetrieveDocType", "Manual"},
          {"RetrieveDocName", ""}},
         false,
         u"[4038]",
         u"[12300] ",
         "DLG_D005_SaveToMailbox",
         5002},
        {"form, no name",
         {{"JobType", "Form"}, {"FormName", ""}},
         false,
         u"[4067]",
         u"[4068]",
         "DLG_D047_CreateBackgroundForm",
         4701},
        {"normal print", {{"JobType", "NormalPrint"}, {"SecurePrintUserID", ""}}, true, nullptr, nullptr, nullptr, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        qvp::ClearMessageBoxLog();
        // The model is shared by all rows, so a setting stays until a later row changes it. The
        // mailbox rows without a retrieval type, for example, run with "Auto". A new row should
        // set everything its result depends on.
        for (const auto& [feature, value] : c.settings) Set(feature, value);
        std::string shown;
        int focused = 0;
        std::unique_ptr<qvp::UiDriver> ui;
        // The steps must be queued before the check is called, because the check does not return
        // until its message and dialog have been closed. Rows that expect neither get no driver.
        if (c.dialog) {
            ui = std::make_unique<qvp::UiDriver>();
            // The message first, then its dialog.
            ui->Then([&](qvp::UiDriver& d) { d.Click(d.Find(d.ActiveWindow(), IDOK)); });
            // Runs while the dialog is open. The current display and the focus have to be read
            // before Cancel, since both belong to the open dialog.
            ui->Then([&](qvp::UiDriver& d) {
                shown = Get("CurrentDisplay");
                focused = GetDlgCtrlID(GetFocus());
                d.Click(d.Find(d.ActiveWindow(), IDCANCEL));
            });
        }
        // The result is false even though the dialog has been shown: it was cancelled, so the
        // input is still missing.
        EXPECT_EQ(Qvui::ValidateJobTypeSettings(&data_, &context_, nullptr), c.valid);
        const auto boxes = qvp::MessageBoxLog();
        if (!c.caption) {
            EXPECT_TRUE(boxes.empty());
            // Leaves before ui is used, which is null for these rows.
            continue;
        }
        // Fatal, because the next lines read boxes[0].
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].caption, c.caption);
        // Just a part is compared, as the full text can also name the field that is empty.
        EXPECT_NE(boxes[0].text.find(c.textPart), std::u16string::npos);
        EXPECT_EQ(shown, c.dialog);
        EXPECT_EQ(focused, c.focused);
        EXPECT_TRUE(ui->Errors().empty());
    }
}

// Values outside 1 to 12 count as no minimum and are not clamped: "12" gives 12, but "13" gives 0.
// "-3" is read as a number and then rejected by the range, while "" and "four" already fail in the
// integer read.
TEST_F(JobTypeChecksTest, MinimumPassCodeLengthIsOneToTwelveOrNone)
{
    const struct {
        const char* value;
        int digits;
    } kCases[] = {{"1", 1}, {"12", 12}, {"4", 4}, {"0", 0}, {"13", 0}, {"-3", 0}, {"", 0}, {"four", 0}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.value);
        Set("MinDigitPasscode", c.value);
        EXPECT_EQ(Qvui::GetMinDigitPasscode(&data_), c.digits);
    }
    // Without a data manager there is no minimum either.
    EXPECT_EQ(Qvui::GetMinDigitPasscode(nullptr), 0);
}

// A missing feature is treated differently from a bad value: the mailbox text "abc" stops the page
// in the table above, but a model without "MailboxNumber" has nothing to ask for and passes
// without a message.
TEST_F(JobTypeChecksTest, AMissingMailboxNumberFeaturePasses)
{
    // A model of its own is needed, since the fixture's already has the mailbox feature.
    qvtest::MapDeviceModelMgr bare;
    bare.AddFeature("JobType", {"SaveToMailBox"});
    StrictDataMgr data(&bare);
    EXPECT_TRUE(Qvui::ValidateJobTypeSettings(&data, &context_, nullptr));
    EXPECT_TRUE(qvp::MessageBoxLog().empty());
}

// A secure-print job type that is the administrator's default and still chosen: Cancel without a user ID
// falls back to normal printing on the "RKQ" core; on "PCL" the dialog opens under the plain command and
// Cancel gives back the job type it was opened with.
TEST_F(JobTypeChecksTest, APresetJobTypeLeftWithoutAUserIdFallsBackToNormalPrinting)
{
    // Marks secure print as the default option. Together with the same value in "JobType" this
    // makes the preset case, in which the fallback can apply.
    model_.featureAttributes[{"JobType", "DefaultOption"}] = "SecurePrint";
    for (const char* pdl : {"RKQ", "PCL"}) {
        SCOPED_TRACE(pdl);
        Set("PDLKind", pdl);
        // Set again on every pass, because the "RKQ" pass ends with the job type changed to
        // "NormalPrint".
        Set("JobType", "SecurePrint");
        Set("SecurePrintUserID", "");
        // A new driver for every pass, so that steps and errors of the first do not reach the
        // second.
        qvp::UiDriver ui;
        ui.Then([&](qvp::UiDriver& d) {
            Set("SecurePrintUserID", "typed");  // undone by Cancel
            d.Click(d.Find(d.ActiveWindow(), IDCANCEL));
        });
        // Returns after the queued step has cancelled the dialog, so the checks below see the
        // settings as Cancel left them.
        Qvui::OpenJobTypeDialog(&data_, &context_, nullptr, "DLG_D002_SecurePrint", "EDT_D002_SecurePrintUserID");
        EXPECT_TRUE(ui.Errors().empty());
        // On "RKQ" the empty user ID makes the job type fall back. On "PCL" Cancel merely restores
        // what was there when the dialog opened, which is secure print again.
        EXPECT_EQ(Get("JobType"), std::string(pdl) == "RKQ" ? "NormalPrint" : "SecurePrint");
        // The typed ID is undone on both cores, so the fallback does not keep what was entered in
        // the cancelled dialog.
        EXPECT_EQ(Get("SecurePrintUserID"), "");
    }
    // A dialog the factory cannot make opens nothing.
    Qvui::OpenJobTypeDialog(&data_, &context_, nullptr, "DLG_D999_Missing", "X");
}

// The basic and paper/output pages refuse to be left while the job type lacks its input, ask for one refresh of
// the page after the dialog, and differ only in their tooltips: the basic page shows them whatever
// "pfsst_UseToolTip" says.
TEST_F(JobTypeChecksTest, TheJobPagesRefuseAnIncompleteJobTypeAndRefreshAfterItsDialog)
{
    model_.AddFeature("pfsst_UseToolTip", {"On", "Off"});
    Set("pfsst_UseToolTip", "Off");
    // Both pages borrow template 202, the secure-print dialog's. They are created but not opened
    // here, and the test calls their check directly.
    data_.layout["TAB_T013_Basic"] = FakeLayoutItem{1, 202, 0, "", {}};
    data_.layout["TAB_T003_PaperOutput"] = FakeLayoutItem{1, 202, 0, "", {}};
    Qvui::CDspCreator creator;
    // CreateTab hands over a plain pointer, and the unique_ptr deletes the page at the end of the
    // test.
    std::unique_ptr<Qvui::CDspBase> basic(creator.CreateTab(&context_, &data_, true, "TAB_T013_Basic"));
    std::unique_ptr<Qvui::CDspBase> paper(creator.CreateTab(&context_, &data_, true, "TAB_T003_PaperOutput"));
    ASSERT_TRUE(basic && paper);
    EXPECT_TRUE(basic->IsToolTipEnabled());
    EXPECT_FALSE(paper->IsToolTipEnabled());

    // A hidden window that takes the part of the page on screen. Its purpose is to receive the
    // refresh, which is posted to the window named in the message info.
    HWND page = CreateWindowExW(0, u"Static", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    Set("JobType", "SecurePrint");
    Set("SecurePrintUserID", "");
    for (auto* tab : {basic.get(), paper.get()}) {
        SCOPED_TRACE(tab->GetName());
        qvp::ClearMessageBoxLog();
        std::string shown;
        {
            // Lives in a block of its own so that it is gone before the posted refreshes are
            // counted from the queue.
            qvp::UiDriver ui;
            ui.Then([&](qvp::UiDriver& d) { d.Click(d.Find(d.ActiveWindow(), IDOK)); });
            ui.Then([&](qvp::UiDriver& d) {
                shown = Get("CurrentDisplay");
                d.Click(d.Find(d.ActiveWindow(), IDCANCEL));
            });
            Qvui::CMsgInfo msg(WM_NOTIFY, 0, 0, page);
            // Both pages are used through CDspBasic, so the paper page must stay derived from it
            // for this cast to hold. The result is false although the dialog was opened, because
            // Cancel leaves the user ID empty.
            EXPECT_FALSE(static_cast<Qvui::CDspBasic*>(tab)->Validate(msg));
            EXPECT_TRUE(ui.Errors().empty());
        }
        EXPECT_EQ(qvp::MessageBoxLog().size(), 1u);
        EXPECT_EQ(shown, "DLG_D002_SecurePrint");
        MSG posted{};
        int refreshes = 0;
        // Looks for this one message on this one window. PM_REMOVE takes out what it finds, so the
        // loop ends and the second page starts counting from zero.
        while (PeekMessageW(&posted, page, Qvui::WM_APP_SETTINGS_CHANGED, Qvui::WM_APP_SETTINGS_CHANGED, PM_REMOVE))
            ++refreshes;
        EXPECT_EQ(refreshes, 1);
    }
    // With the user ID the pages may be left, and nothing is asked.
    Set("SecurePrintUserID", "ann");
    qvp::ClearMessageBoxLog();
    Qvui::CMsgInfo msg(WM_NOTIFY, 0, 0, page);
    // No driver is set up here, as no window is expected to open; the empty log below confirms
    // that no message was shown.
    EXPECT_TRUE(static_cast<Qvui::CDspBasic*>(basic.get())->Validate(msg));
    EXPECT_TRUE(qvp::MessageBoxLog().empty());
    DestroyWindow(page);
}

}  // namespace
