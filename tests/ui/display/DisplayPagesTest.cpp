// The display framework's pages and dialogs on real windows of the platform, driven as a user drives them: a
// document sheet of two tabs (three test controls each) through the core's common property-sheet UI, a modal
// dialog and a configuration sheet made by the factory.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "qvplatform/MessageBoxes.h"
#include "qvplatform/Platform.h"
#include "qvplatform/UiDriver.h"
#include "support/DisplayFixture.h"
#include "support/ScreenFont.h"
#include "support/TempRoot.h"
#include "ui/commands/UICmd_OpenDlg.h"
#include "ui/display/DspCreator.h"
#include "ui/display/DspDlg.h"
#include "ui/display/DspTab.h"
#include "ui/sheet/SystemUIInfo.h"
#include "win/compstui.h"
#include "win/dialog.h"
#include "win/message.h"
#include "win/prsht.h"
#include "win/tabcontrol.h"
#include "win/window.h"

namespace {

using qvtest::DisplayEvents;
using qvtest::FakeLayoutItem;
using qvtest::TestControlBehaviours;

// The two names serve both as keys into data_.layout and as the value that CurrentDisplay must
// hold while the tab is the active page, so one constant covers the setup and the checks.
constexpr char kTabOne[] = "TAB_T100_One";
constexpr char kTabTwo[] = "TAB_T101_Two";

// What the page asked of its controls, without the notifications their windows sent themselves (an edit box
// tells its page of every text change, its refresh's included).
std::vector<std::string> ControlEvents()
{
    std::vector<std::string> found;
    for (const auto& e : DisplayEvents())
        if (e.find(":OnCommand") == std::string::npos) found.push_back(e);
    return found;
}
// The same for one control, in order.
std::vector<std::string> EventsOf(const std::string& control)
{
    // The colon belongs to the prefix, so that a control named C1 would not also collect the
    // events of one named C10. The substr then drops name and colon: "C1:InitControl" becomes
    // "InitControl".
    std::vector<std::string> found;
    for (const auto& e : ControlEvents())
        if (e.rfind(control + ":", 0) == 0) found.push_back(e.substr(control.size() + 1));
    return found;
}
std::u16string WindowTextOf(HWND window)
{
    // The buffer starts zeroed, so a window without text, or a failed call, gives an empty string.
    // A text longer than 255 characters comes back cut, since the last place is kept for the
    // terminator.
    char16_t text[256] = {};
    GetWindowTextW(window, text, 256);
    return text;
}
// Counts whole entries, not prefixes: "C1:Refresh" must match exactly. The event list is shared by
// all the controls and keeps growing, so a test that wants the count of one action clears the list
// before it.
int CountEvent(const std::string& event)
{
    return static_cast<int>(std::count(DisplayEvents().begin(), DisplayEvents().end(), event));
}

// Holds all that a document sheet needs: the settings model, the layout, a module of dialog
// templates and the tabs made from them. SetUp describes the pages, a test queues the user's steps
// with a UiDriver, and RunSheet then blocks while SheetFunction builds the tabs and the steps run.
// The event list and the control behaviours live outside the fixture, so SetUp clears them before
// each test.
class DisplaySheetTest : public qvtest::RootedTest {
protected:
    void SetUp() override
    {
        qvtest::InstallTestScreenFont();
        qvtest::ResetMessageBoxes();
        DisplayEvents().clear();
        TestControlBehaviours().clear();
        for (const char* name : {"CurrentDisplay", "HotKeyTable", "DecimalComma", "SecurePrintUserID"})
            model_.AddTextFeature(name);
        model_.AddFeature("Units", {"Millimeters", "Inches"});
        model_.AddFeature("Duplex", {"Off", "LongEdge"});
        // The numbers here are the template ids that the layout items below refer to: tab one uses
        // 100 and tab two 101. Templates 200 to 202 are for the dialog and configuration tests of
        // the derived fixture.
        data_.module = qvtest::LoadTemplateBundle({{100, qvtest::PageTemplate(1001, "One")},
                                                   {101, qvtest::PageTemplate(1101, "Two")},
                                                   {200, qvtest::DialogTemplate(2001)},
                                                   {201, qvtest::PageTemplate(2101, "A")},
                                                   {202, qvtest::PageTemplate(2201, "B")}});
        ASSERT_NE(data_.module, nullptr);
        data_.strings = {{500, u"One"}, {501, u"Two"}};
        // The first member is the layout type the factories go by (1 a tab, 2 a dialog, 3 a
        // configuration sheet, 4 one of its pages), followed by the template id, the string id of
        // the title and, last, the names of the children in creation order.
        data_.layout[kTabOne] = FakeLayoutItem{1, 100, 500, "one.htm", {"C1", "C2", "C3"}};
        data_.layout[kTabTwo] = FakeLayoutItem{1, 101, 501, "", {"D1", "D2", "D3"}};
        for (const auto& name : {"C1", "C2", "C3", "D1", "D2", "D3"}) data_.layout[name] = FakeLayoutItem{};
        // The ids start at the number given to the page's template, so C1 to C3 are 1001 to 1003
        // and, after the restart below, D1 to D3 are 1101 to 1103. A command with id 1102
        // therefore concerns D2.
        int id = 1001;
        for (const char* name : {"C1", "C2", "C3"}) TestControlBehaviours()[name].id = id++;
        id = 1101;
        for (const char* name : {"D1", "D2", "D3"}) TestControlBehaviours()[name].id = id++;
    }
    void TearDown() override
    {
        // The tabs go before the module whose templates their pages were made from. The module is
        // tested for null because TearDown also runs when the assertion in SetUp has stopped it
        // early.
        tabs_.clear();
        if (data_.module) FreeLibrary(data_.module);
        qvtest::ResetMessageBoxes();
    }

    // Runs the document sheet of the given tabs through the core's sheet function; the steps are the driver's.
    LONG RunSheet(std::vector<std::string> names, DWORD* result)
    {
        // The names must be in place before the call, because SheetFunction reads them during
        // INIT, inside it. The call returns only when the sheet has closed, so a test has to queue
        // its driver steps first.
        names_ = std::move(names);
        return CommonPropertySheetUIW(nullptr, &SheetFunction, reinterpret_cast<LPARAM>(this), result);
    }

    static LONG CALLBACK SheetFunction(PPROPSHEETUI_INFO info, LPARAM lParam)
    {
        // The fixture's pointer is taken from lParamInit, and from lParam only while that is zero.
        // For other reasons lParam carries something else, such as the header filled in below.
        auto* self = reinterpret_cast<DisplaySheetTest*>(info->lParamInit ? info->lParamInit : lParam);
        if (info->Reason == PROPSHEETUI_REASON_INIT) {
            // The context carries the sheet handle and the callback through which a tab adds its
            // page, so it has to exist before the first tab, which is given a pointer to it.
            self->context_ = std::make_unique<Qvui::CSystemUIInfo>(info->hComPropSheet, &self->parameters_,
                                                                   info->pfnComPropSheet, Qvui::kDocumentSheet);
            for (const auto& name : self->names_) {
                auto tab = std::make_unique<Qvui::CDspTab>(self->context_.get(), &self->data_, name, true);
                // A zero handle is recorded too and its tab is kept, so that handles_[i], tabs_[i]
                // and names_[i] speak of the same tab even when one in the middle gets no page.
                self->handles_.push_back(tab->AddPage());
                self->tabs_.push_back(std::move(tab));
            }
            info->Result = 1;
            return 1;
        }
        if (info->Reason == PROPSHEETUI_REASON_GET_INFO_HEADER) {
            // The cast only satisfies the non-const member. The title is a literal, so it is still
            // valid after this function has returned.
            reinterpret_cast<PPROPSHEETUI_INFO_HEADER>(lParam)->pTitle = const_cast<LPWSTR>(u"Sheet");
            return 1;
        }
        // The remaining reasons, DESTROY among them, are accepted without any work. The tabs thus
        // outlive the sheet, and a test can still look at them after RunSheet.
        return 1;
    }

    // The index is the position in the list given to RunSheet, not the position on the tab
    // control. The two differ as soon as a tab before it got no page.
    HWND Page(int index) const { return tabs_[index]->GetWindow(); }
    std::string Current()
    {
        std::string value;
        data_.GetOption("CurrentDisplay", &value);
        return value;
    }

    qvtest::MapDeviceModelMgr model_;
    // The manager is given the model's address, so model_ is declared first. Members are destroyed
    // in reverse order, which also takes the tabs away before the context and the data they point
    // to.
    qvtest::DisplayDataMgr data_{&model_};
    OEMUIPSPARAM parameters_{};
    std::unique_ptr<Qvui::CSystemUIInfo> context_;
    std::vector<std::string> names_;
    std::vector<std::unique_ptr<Qvui::CDspTab>> tabs_;
    std::vector<INT_PTR> handles_;
};

TEST_F(DisplaySheetTest, PagesInitialiseOnceActivateInOrderAndRefreshOncePerChange)
{
    qvp::UiDriver ui;
    HWND sheet = nullptr;
    ui.Then([&](qvp::UiDriver& d) {
        sheet = d.ActiveWindow();
        // The first page initialised the sheet, made its controls and activated them in creation order.
        EXPECT_EQ(data_.loads, 1);
        EXPECT_EQ(Current(), kTabOne);
        EXPECT_EQ(EventsOf("C1"), (std::vector<std::string>{"Init", "InitControl"}));
        std::vector<std::string> initOrder;
        for (const auto& e : DisplayEvents())
            if (e.find(":InitControl") != std::string::npos) initOrder.push_back(e);
        EXPECT_EQ(initOrder, (std::vector<std::string>{"C1:InitControl", "C2:InitControl", "C3:InitControl"}));
        // A page's window is created when the page is first shown, so the controls of the second
        // tab have done nothing yet.
        EXPECT_EQ(EventsOf("D1"), std::vector<std::string>{});
        // The second page: no second initialisation.
        EXPECT_TRUE(d.Select(d.Find(sheet, u"SysTabControl32", 0), 1));
        EXPECT_EQ(data_.loads, 1);
        EXPECT_EQ(Current(), kTabTwo);
        EXPECT_EQ(EventsOf("D3"), (std::vector<std::string>{"Init", "InitControl"}));
        // The first page was left validly: its controls were cancelled.
        EXPECT_EQ(CountEvent("C2:OnCancel"), 1);

        // One change of D2 posts one refresh: every control of the page refreshes once and Apply is enabled.
        DisplayEvents().clear();
        // Opening the pages may already have refreshed the data, so the check below uses the
        // difference and not the total.
        const int refreshesBefore = data_.refreshes;
        EXPECT_FALSE(IsWindowEnabled(d.Find(sheet, ID_APPLY_NOW)));
        // The message has the form in which a control notifies its parent: the id in the low word,
        // the code in the high word and the control's window in lParam. It is sent twice, so two
        // changes must give two refreshes of each D control, neither merged into one nor doubled
        // to four.
        for (int i = 0; i < 2; ++i)
            SendMessageW(Page(1), WM_COMMAND, MAKEWPARAM(1102, qvtest::kTestChange),
                         reinterpret_cast<LPARAM>(GetDlgItem(Page(1), 1102)));
        // The refreshes are posted, not sent, so they can be counted only after the queue has been
        // emptied.
        d.RunUntilIdle();
        EXPECT_EQ(CountEvent("D2:Changed"), 2);
        for (const char* name : {"D1", "D2", "D3"}) EXPECT_EQ(CountEvent(std::string(name) + ":Refresh"), 2) << name;
        EXPECT_EQ(CountEvent("C1:Refresh"), 0);
        EXPECT_EQ(data_.refreshes - refreshesBefore, 2);
        EXPECT_TRUE(IsWindowEnabled(d.Find(sheet, ID_APPLY_NOW)));
        EXPECT_EQ(WindowTextOf(GetDlgItem(Page(1), 1101)), u"refreshed");
        d.Click(d.Find(sheet, IDCANCEL));
    });
    // Set after the step was queued but before the sheet opens, which is early enough, as the step
    // runs inside RunSheet.
    TestControlBehaviours()["D2"].changes = "Duplex";
    TestControlBehaviours()["D2"].changeTo = "LongEdge";
    DWORD result = 0;
    EXPECT_EQ(RunSheet({kTabOne, kTabTwo}, &result), 0);
    EXPECT_EQ(result, static_cast<DWORD>(CPSUI_CANCEL));
    EXPECT_TRUE(ui.Errors().empty());
    // Cancel reached the pages that were shown.
    EXPECT_GE(CountEvent("D1:OnCancel"), 1);
}

TEST_F(DisplaySheetTest, AFailingValidationKeepsThePageWithoutCancellingItsControls)
{
    // The control reads the flag through a pointer, so flipping the variable in the middle of the
    // step changes the next validation. The variable has to live as long as the sheet, which it
    // does because RunSheet blocks.
    bool d2Valid = false;
    TestControlBehaviours()["D2"].validFlag = &d2Valid;
    qvp::UiDriver ui;
    ui.Then([&](qvp::UiDriver& d) {
        HWND sheet = d.ActiveWindow();
        HWND tabs = d.Find(sheet, u"SysTabControl32", 0);
        d.Select(tabs, 1);
        DisplayEvents().clear();
        d.Select(tabs, 0);
        EXPECT_EQ(reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0)), Page(1));
        // TRUE is the answer by which a page refuses PSN_KILLACTIVE. A dialog procedure hands it
        // over in DWLP_MSGRESULT, as its own return value only says that the message was handled.
        EXPECT_EQ(GetWindowLongPtrW(Page(1), DWLP_MSGRESULT), TRUE);
        EXPECT_EQ(CountEvent("D2:Validate"), 1);
        EXPECT_EQ(CountEvent("D3:Validate"), 0);  // the first failure ends the walk
        for (const char* name : {"D1", "D2", "D3"}) EXPECT_EQ(CountEvent(std::string(name) + ":OnCancel"), 0);
        // OK is refused the same way; once valid, OK closes the sheet with the page's result reported.
        d.Click(d.Find(sheet, IDOK));
        EXPECT_EQ(d.ActiveWindow(), sheet);
        d2Valid = true;
        d.Click(d.Find(sheet, IDOK));
    });
    DWORD result = 0;
    EXPECT_EQ(RunSheet({kTabOne, kTabTwo}, &result), 0);
    EXPECT_EQ(result, static_cast<DWORD>(CPSUI_OK));
    EXPECT_TRUE(ui.Errors().empty());
}

TEST_F(DisplaySheetTest, ATabWhoseTemplateCannotBeFoundAddsNoPage)
{
    data_.layout["TAB_T102_Missing"] = FakeLayoutItem{1, 999, 0, "", {}};  // no module holds 999
    data_.layout["TAB_T103_NoResource"] = FakeLayoutItem{1, 0, 0, "", {}};
    qvp::UiDriver ui;
    ui.Then([&](qvp::UiDriver& d) {
        HWND tabs = d.Find(d.ActiveWindow(), u"SysTabControl32", 0);
        // Four names are given but two pages are counted: a tab without a page is left out, and
        // the sheet opens with the others.
        EXPECT_EQ(SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0), 2);
        d.Click(d.Find(d.ActiveWindow(), IDCANCEL));
    });
    DWORD result = 0;
    EXPECT_EQ(RunSheet({kTabOne, "TAB_T102_Missing", "TAB_T103_NoResource", kTabTwo}, &result), 0);
    ASSERT_EQ(handles_.size(), 4u);
    EXPECT_NE(handles_[0], 0);
    EXPECT_EQ(handles_[1], 0);
    EXPECT_EQ(handles_[2], 0);
    EXPECT_NE(handles_[3], 0);
    EXPECT_EQ(tabs_[1]->GetPageHandle(), 0);
}

TEST_F(DisplaySheetTest, EachTabHasItsOwnActivationContext)
{
    // The count covers more than this test's handles, so the checks compare with the number found
    // at the start.
    const size_t before = qvp::OpenHandleCount(qvp::HandleKind::ActivationContext);
    Qvui::CSystemUIInfo context(nullptr, nullptr, nullptr, Qvui::kDocumentSheet);
    auto one = std::make_unique<Qvui::CDspTab>(&context, &data_, kTabOne, true);
    auto two = std::make_unique<Qvui::CDspTab>(&context, &data_, kTabTwo, true);
    // Without the core's callback no page is added, but the context is made.
    EXPECT_EQ(one->AddPage(), 0);
    EXPECT_EQ(two->AddPage(), 0);
    ASSERT_NE(one->GetActivationContext(), INVALID_HANDLE_VALUE);
    ASSERT_NE(two->GetActivationContext(), INVALID_HANDLE_VALUE);
    EXPECT_NE(one->GetActivationContext(), two->GetActivationContext());
    EXPECT_EQ(qvp::OpenHandleCount(qvp::HandleKind::ActivationContext), before + 2);
    // The handle is kept while the first tab is destroyed. If the tabs shared a context, or the
    // first one released the wrong one, the activation below would fail.
    HANDLE kept = two->GetActivationContext();
    one.reset();
    EXPECT_EQ(qvp::OpenHandleCount(qvp::HandleKind::ActivationContext), before + 1);
    ULONG_PTR cookie = 0;
    EXPECT_TRUE(ActivateActCtx(kept, &cookie));  // the other one is still a context
    // Takes the context off this thread's activation stack before the second tab is destroyed at
    // the end of the test.
    DeactivateActCtx(0, cookie);
}

TEST_F(DisplaySheetTest, PrivateMessagesWithMadeUpParametersDoOnlyWhatTheyMean)
{
    // C2 is given no key, so the published table is the keys of C1 and C3 joined in creation
    // order, "az".
    TestControlBehaviours()["C1"].hotKeys = u"a";
    TestControlBehaviours()["C3"].hotKeys = u"z";
    qvp::UiDriver ui;
    ui.Then([&](qvp::UiDriver& d) {
        HWND page = Page(0);
        DisplayEvents().clear();
        const WPARAM junkW = 0xDEADBEEF;
        const LPARAM junkL = static_cast<LPARAM>(0x1234567890);
        EXPECT_EQ(SendMessageW(page, Qvui::WM_APP_PENDING_COMMAND, junkW, junkL), 0);
        EXPECT_TRUE(DisplayEvents().empty());
        EXPECT_EQ(SendMessageW(page, Qvui::WM_APP_PUBLISH_HOTKEYS, junkW, junkL), 0);
        std::u16string keys;
        data_.GetOption("HotKeyTable", &keys);
        EXPECT_EQ(keys, u"az");
        SendMessageW(page, Qvui::WM_APP_REFRESH_CHILDREN, junkW, junkL);
        EXPECT_TRUE(qvp::MessageBoxLog().empty());
        SendMessageW(page, Qvui::WM_APP_SETTINGS_CHANGED, junkW, junkL);
        // The refresh and the settings message have both been sent by now, and together they
        // refreshed C2 once. No RunUntilIdle is needed, as SendMessageW returns only when the page
        // has handled the message.
        EXPECT_EQ(CountEvent("C2:Refresh"), 1);
        // A notification code the page does not handle reaches no control.
        NMHDR other{GetDlgItem(page, 1001), 1001, static_cast<UINT>(-12345)};
        EXPECT_EQ(SendMessageW(page, WM_NOTIFY, 1001, reinterpret_cast<LPARAM>(&other)), 0);
        NMHDR click{GetDlgItem(page, 1001), 1001, static_cast<UINT>(NM_CLICK)};
        SendMessageW(page, WM_NOTIFY, 1001, reinterpret_cast<LPARAM>(&click));
        EXPECT_EQ(CountEvent("C1:OnClick"), 1);
        EXPECT_EQ(ControlEvents().size(), 4u);  // three refreshes and the click
        d.Click(d.Find(d.ActiveWindow(), IDCANCEL));
    });
    DWORD result = 0;
    RunSheet({kTabOne}, &result);
    EXPECT_TRUE(ui.Errors().empty());
}

// A page sits in a window of another's (the sheet's): its tooltip, a top-level window owned by that window, would
// outlive the page. Pages made and destroyed one after another inside the same window leave no tooltip behind.
INT_PTR CALLBACK AttachingPageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The page's address arrives as the last argument of CreateDialogParamW, and only with this
    // message. Messages sent earlier, such as WM_SETFONT, go to PageDialogProc while no page is
    // attached to the window.
    if (message == WM_INITDIALOG) {
        reinterpret_cast<Qvui::CDspBasic*>(lParam)->AttachWindow(window);
        return TRUE;
    }
    return Qvui::PageDialogProc(window, message, wParam, lParam);
}

TEST_F(DisplaySheetTest, APageTakesItsToolTipWithIt)
{
    auto toolTips = [] {
        int count = 0;
        // With a null parent the search runs over the top-level windows, and passing the last hit
        // continues behind it, so the loop ends when no further tooltip is found.
        for (HWND tip = nullptr; (tip = FindWindowExW(nullptr, tip, u"tooltips_class32", nullptr)) != nullptr;)
            ++count;
        return count;
    };
    HWND owner = CreateWindowExW(0, u"Static", u"", WS_POPUP, 0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(owner, nullptr);
    Qvui::CSystemUIInfo context(nullptr, &parameters_, nullptr, Qvui::kDocumentSheet);
    const int before = toolTips();
    for (int round = 0; round < 3; ++round) {
        Qvui::CDspPropPage page(&context, &data_, kTabOne, true);
        HWND window = CreateDialogParamW(data_.module, MAKEINTRESOURCEW(100), owner, &AttachingPageProc,
                                         reinterpret_cast<LPARAM>(&page));
        ASSERT_NE(window, nullptr);
        ASSERT_NE(page.ToolTip().GetWindow(), nullptr);
        // The system gives a popup a top-level window as owner, so a tooltip made for the child
        // page belongs to the window around it. That is why destroying the page's window leaves it
        // standing.
        EXPECT_EQ(GetWindow(page.ToolTip().GetWindow(), GW_OWNER), owner);
        DestroyWindow(window);
        // The page's window is gone; its tooltip still has its owner.
        EXPECT_TRUE(IsWindow(page.ToolTip().GetWindow()));
    }
    // Each page object ended with its round, so its destructor has had to remove the tooltip;
    // otherwise the count would be up to three higher.
    EXPECT_EQ(toolTips(), before);
    // The owner may go only after the count, because destroying it also destroys the tooltips it
    // owns and would hide any left behind.
    DestroyWindow(owner);
}

// The modal dialog and the configuration sheet come from the factory's generic path.
class DisplayDialogTest : public DisplaySheetTest {
protected:
    void SetUp() override
    {
        // The base goes first: it clears the behaviours and loads the templates that the entries
        // below build on.
        DisplaySheetTest::SetUp();
        data_.layout["DLG_D900_Generic"] = FakeLayoutItem{2, 200, 501, "", {"E1", "E2"}};
        data_.layout["E1"] = FakeLayoutItem{};
        data_.layout["E2"] = FakeLayoutItem{};
        TestControlBehaviours()["E1"].id = 2001;
        TestControlBehaviours()["E2"].id = 2002;
        data_.layout["DLG_D901_Config"] = FakeLayoutItem{3, 200, 0, "", {"CTAB_C901_A", "CTAB_C902_B", "X"}};
        data_.layout["CTAB_C901_A"] = FakeLayoutItem{4, 201, 0, "", {}};
        data_.layout["CTAB_C902_B"] = FakeLayoutItem{4, 202, 0, "", {}};
        data_.layout["X"] = FakeLayoutItem{};  // a control, no page
    }
    // Hides the base's member of the same name, which is filled only when SheetFunction runs. The
    // dialogs here need no sheet, so the context is made without handle, parameters or callback.
    Qvui::CSystemUIInfo context_{nullptr, nullptr, nullptr, Qvui::kDocumentSheet};
};

TEST_F(DisplayDialogTest, OkWithAnInvalidControlKeepsTheDialogAndCancelEndsIt)
{
    Qvui::CDspCreator creator;
    // The caller owns what the factory returns, hence the unique_ptr.
    std::unique_ptr<Qvui::CDspDlg> dialog(creator.CreateDialog(&context_, &data_, true, "DLG_D900_Generic"));
    ASSERT_NE(dialog, nullptr);
    bool valid = false;
    TestControlBehaviours()["E2"].validFlag = &valid;
    qvp::UiDriver ui;
    ui.Then([&](qvp::UiDriver& d) {
        HWND window = d.ActiveWindow();
        EXPECT_EQ(WindowTextOf(window), u"Two");
        EXPECT_EQ(Current(), "DLG_D900_Generic");
        EXPECT_EQ(EventsOf("E1"), (std::vector<std::string>{"Init", "InitControl"}));
        d.Click(d.Find(window, IDOK));
        EXPECT_EQ(d.ActiveWindow(), window);
        EXPECT_EQ(CountEvent("E1:OnCancel"), 0);
        d.Click(d.Find(window, IDCANCEL));
    });
    EXPECT_EQ(dialog->Open(), IDCANCEL);
    EXPECT_EQ(CountEvent("E1:OnCancel"), 1);
    EXPECT_EQ(CountEvent("E2:OnCancel"), 1);
    EXPECT_EQ(data_.loads, 0);  // a dialog does not initialise the settings
    EXPECT_TRUE(ui.Errors().empty());
}

// Every setting of the model, by name.
std::map<std::string, std::string> AllSettings(qvtest::MapDeviceModelMgr& model)
{
    std::map<std::string, std::string> settings;
    PCSTR* names = nullptr;
    DWORD count = 0;
    EXPECT_EQ(model.EnumFeatures(&names, &count), S_OK);
    // Indexing the map creates the entry before the option is read, so every feature has a key and
    // two snapshots can be compared as a whole.
    for (DWORD i = 0; i < count; ++i) model.GetOption(std::string(names[i]), &settings[names[i]]);
    return settings;
}

// The secure-print dialog of the generic path, opened by name through its command as a control's button opens
// it: Cancel puts every setting back and, without a user id, falls back to normal printing; OK with a control
// that does not validate keeps the dialog; OK once valid keeps what the user changed.
TEST_F(DisplayDialogTest, ADialogOpenedThroughItsCommandIsUndoneByCancel)
{
    constexpr char kSecurePrint[] = "DLG_D002_SecurePrint";
    data_.layout[kSecurePrint] = FakeLayoutItem{2, 200, 501, "", {"E1", "E2"}};
    model_.AddFeature("JobType", {"NormalPrint", "SecurePrint"});
    TestControlBehaviours()["E1"].changes = "Duplex";
    TestControlBehaviours()["E1"].changeTo = "LongEdge";
    bool valid = false;
    TestControlBehaviours()["E2"].validFlag = &valid;
    // These values are set before the snapshot is taken. CurrentDisplay matters because the open
    // dialog writes its own name there, so Cancel has to bring back the tab's name too.
    model_.SetOption("JobType", std::string("SecurePrint"));
    model_.SetOption("Units", std::string("Inches"));
    model_.SetOption("CurrentDisplay", std::string(kTabOne));
    const std::map<std::string, std::string> before = AllSettings(model_);

    Qvui::CDspCreator creator(&context_, &data_, true);
    // Both runs share these steps: change Duplex through E1, enter a user id, and have OK refused
    // because E2 is invalid. Only then do they part, one leaving by Cancel, the other making E2
    // valid and pressing OK again.
    auto user = [&](qvp::UiDriver& d, bool confirm) {
        HWND window = d.ActiveWindow();
        EXPECT_EQ(WindowTextOf(window), u"Two");
        EXPECT_EQ(Current(), kSecurePrint);
        SendMessageW(window, WM_COMMAND, MAKEWPARAM(2001, qvtest::kTestChange),
                     reinterpret_cast<LPARAM>(GetDlgItem(window, 2001)));
        data_.SetOption("SecurePrintUserID", std::u16string(u"bob"));
        d.RunUntilIdle();
        std::string duplex;
        data_.GetOption("Duplex", &duplex);
        EXPECT_EQ(duplex, "LongEdge");
        valid = false;
        d.Click(d.Find(window, IDOK));
        EXPECT_EQ(d.ActiveWindow(), window);
        if (confirm) valid = true;
        d.Click(d.Find(window, confirm ? IDOK : IDCANCEL));
    };
    {
        qvp::UiDriver ui;
        ui.Then([&](qvp::UiDriver& d) { user(d, false); });
        EXPECT_EQ(Qvpf::OpenDialogByName(&creator, &data_, kSecurePrint, nullptr), IDCANCEL);
        EXPECT_TRUE(ui.Errors().empty());
    }
    // The snapshot had JobType at SecurePrint and no user id entered. After Cancel, Duplex, the id
    // "bob" and CurrentDisplay are as before, and JobType alone differs.
    std::map<std::string, std::string> expected = before;
    expected["JobType"] = "NormalPrint";
    EXPECT_EQ(AllSettings(model_), expected);

    // With the user id it was opened with, the job type stays; OK keeps the change.
    model_.SetOption("JobType", std::string("SecurePrint"));
    // The first run left JobType at NormalPrint, so both settings are put in place again. The id
    // "ann" differs from the "bob" typed in the dialog, which shows below that OK kept the new
    // one.
    data_.SetOption("SecurePrintUserID", std::u16string(u"ann"));
    {
        qvp::UiDriver ui;
        ui.Then([&](qvp::UiDriver& d) { user(d, true); });
        EXPECT_EQ(Qvpf::OpenDialogByName(&creator, &data_, kSecurePrint, nullptr), IDOK);
        EXPECT_TRUE(ui.Errors().empty());
    }
    const std::map<std::string, std::string> after = AllSettings(model_);
    EXPECT_EQ(after.at("JobType"), "SecurePrint");
    EXPECT_EQ(after.at("Duplex"), "LongEdge");
    EXPECT_EQ(after.at("SecurePrintUserID"), "bob");
    // A creator without a data manager makes no dialog.
    EXPECT_EQ(Qvui::CDspCreator().CreateDialog(kSecurePrint, nullptr), nullptr);
}

TEST_F(DisplayDialogTest, AConfigurationSheetComesWithItsPages)
{
    Qvui::CDspCreator creator;
    std::unique_ptr<Qvui::CDspDlg> made(creator.CreateDialog(&context_, &data_, true, "DLG_D901_Config"));
    // The cast pointer only borrows the sheet; the unique_ptr above still owns it.
    auto* sheet = dynamic_cast<Qvui::CDspPropSheet*>(made.get());
    ASSERT_NE(sheet, nullptr);
    // The layout lists three children, but X is a control and gives no page.
    ASSERT_EQ(sheet->Pages().size(), 2u);
    EXPECT_EQ(sheet->Pages()[1]->GetName(), "CTAB_C902_B");
    sheet->SetStartPage("not a child");
    // An unknown name yields 3, which is no index into the two pages, whereas the name of the
    // second page yields 1.
    EXPECT_EQ(sheet->GetStartPage(), 3u);
    sheet->SetStartPage("CTAB_C902_B");
    EXPECT_EQ(sheet->GetStartPage(), 1u);
    qvp::UiDriver ui;
    ui.Then([&](qvp::UiDriver& d) {
        EXPECT_EQ(Current(), "CTAB_C902_B");
        d.Click(d.Find(d.ActiveWindow(), IDOK));
    });
    EXPECT_EQ(sheet->Open(), IDOK);
    EXPECT_TRUE(ui.Errors().empty());
}

TEST_F(DisplayDialogTest, FactoriesTakeTheGenericPathByLayoutType)
{
    data_.layout["TAB_T013_Basic"] = FakeLayoutItem{1, 100, 0, "", {}};
    data_.layout["TAB_T013_Basic_Marten"] = FakeLayoutItem{1, 100, 0, "", {}};
    data_.layout["TAB_T150_Unknown"] = FakeLayoutItem{1, 100, 0, "", {}};
    data_.layout["TAB_T151_NotATab"] = FakeLayoutItem{2, 100, 0, "", {}};
    data_.layout["dlg_d001_accounting"] = FakeLayoutItem{2, 200, 0, "", {}};
    Qvui::CDspCreator creator;
    std::unique_ptr<Qvui::CDspBase> basic(creator.CreateTab(&context_, &data_, true, "TAB_T013_Basic"));
    std::unique_ptr<Qvui::CDspBase> marten(creator.CreateTab(&context_, &data_, true, "TAB_T013_Basic_Marten"));
    std::unique_ptr<Qvui::CDspBase> unknown(creator.CreateTab(&context_, &data_, true, "TAB_T150_Unknown"));
    ASSERT_TRUE(basic && marten && unknown);
    // Applied to a reference to a polymorphic class, typeid gives the type of the object itself.
    // The checks can thus tell the generic class from one derived from it, which a dynamic_cast to
    // the base could not.
    const Qvui::CDspBase& basicRef = *basic;
    const Qvui::CDspBase& martenRef = *marten;
    const Qvui::CDspBase& unknownRef = *unknown;
    EXPECT_EQ(typeid(basicRef), typeid(martenRef));
    EXPECT_EQ(typeid(unknownRef), typeid(Qvui::CDspTab));
    // Being in the layout is not enough: this item has type 2, a dialog, so no tab is made of it.
    // The last check does the same for a dialog asked for as a configuration page.
    EXPECT_EQ(creator.CreateTab(&context_, &data_, true, "TAB_T151_NotATab"), nullptr);
    EXPECT_EQ(creator.CreateTab(&context_, &data_, true, "TAB_T999_NotInLayout"), nullptr);
    std::unique_ptr<Qvui::CDspDlg> accounting(creator.CreateDialog(&context_, &data_, true, "dlg_d001_accounting"));
    ASSERT_NE(accounting, nullptr);
    const Qvui::CDspDlg& accountingRef = *accounting;
    EXPECT_EQ(typeid(accountingRef), typeid(Qvui::CDspDlg));
    EXPECT_EQ(creator.CreateConfigPage(&context_, &data_, true, "DLG_D900_Generic"), nullptr);
}

}  // namespace
