// The common initialisation of a sheet (CDspBase::Initialize) on small map models: what it changes, which
// messages it shows at once, which it queues until the page is on screen, and what it leaves alone.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "qvplatform/MessageBoxes.h"
#include "qvplatform/Platform.h"
#include "support/DisplayFixture.h"
#include "support/TempRoot.h"
#include "ui/display/DspTab.h"
#include "ui/sheet/SystemUIInfo.h"
#include "win/compstui.h"
#include "win/window.h"

namespace {

// The one layout name that the layout entry and the pages share; SetUp registers an item under it,
// so a page built with another name would not find that entry.
constexpr char kInitTab[] = "TAB_T300_Init";

// Tests put the application's settings into model_, build a page with Page(), call Initialize on
// it and then read the outcome from data_, context_ and the message box log.
class CommonInitTest : public qvtest::RootedTest {
protected:
    void SetUp() override
    {
        // The box log outlives a single test, so it is emptied here and again in TearDown;
        // otherwise the exact box counts below would include boxes from an earlier test.
        qvtest::ResetMessageBoxes();
        for (const char* name : {"CurrentDisplay", "DecimalComma", "SecurePrintUserID", "SecurePrintPasscode"})
            model_.AddTextFeature(name);
        // The first option listed is the one the tests expect as the default: A4 for PaperSize,
        // Off for Duplex, NormalPrint for JobType.
        model_.AddFeature("PDLKind", {"RKQ", "PCL", "PS"});
        model_.AddFeature("JobType", {"NormalPrint", "SamplePrint", "SecurePrint"});
        model_.AddFeature("Copies", {"1", "2"});
        model_.AddFeature("MinDigitPasscode", {"4"});
        model_.AddFeature("PaperSize", {"A4", "A3", "Letter"});
        model_.AddFeature("Duplex", {"Off", "LongEdge"});
        model_.AddFeature("HardDisk", {"NotInstalled", "Installed"});
        model_.featureAttributes[{"HardDisk", "*Featuretype:"}] = "PRINTER_PROPERTY";
        data_.layout[kInitTab] = qvtest::FakeLayoutItem{1, 0, 0, "", {}};
        // A real window handle is enough here. The popup is created without WS_VISIBLE, and
        // TearDown destroys it.
        page_ = CreateWindowExW(0, u"Static", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    }
    void TearDown() override
    {
        DestroyWindow(page_);
        qvtest::ResetMessageBoxes();
    }

    // Reads through data_, not model_, so a test sees what the initialisation left behind and not
    // what it stored itself.
    std::string Option(const std::string& feature)
    {
        std::string value;
        data_.GetOption(feature, &value);
        return value;
    }
    // A document sheet opened by an application (host mode 3), or with the user's defaults flag.
    std::unique_ptr<Qvui::CDspTab> Page(DWORD flags = 0)
    {
        // The flags go in before the context is built on a pointer to parameters_. Each call
        // replaces context_ and destroys the previous one, while a page holds only a raw pointer
        // to it, so an earlier page must be gone before the next call.
        parameters_.dwFlags = flags;
        context_ = std::make_unique<Qvui::CSystemUIInfo>(nullptr, &parameters_, nullptr, Qvui::kDocumentSheet);
        return std::make_unique<Qvui::CDspTab>(context_.get(), &data_, kInitTab, true);
    }

    // model_ stands before data_, which is constructed with its address, and parameters_ before
    // context_, so each pointer's target is destroyed after its user.
    qvtest::MapDeviceModelMgr model_;
    qvtest::DisplayDataMgr data_{&model_};
    OEMUIPSPARAM parameters_{};
    std::unique_ptr<Qvui::CSystemUIInfo> context_;
    HWND page_ = nullptr;
};

TEST_F(CommonInitTest, ASecondPageOfTheSheetDoesNothing)
{
    auto first = Page();
    first->Initialize(true, page_);
    EXPECT_EQ(data_.loads, 1);
    EXPECT_EQ(context_->GetWindow(), page_);
    const size_t resolutions = data_.resolved.size();
    Qvui::CDspTab second(context_.get(), &data_, kInitTab, true);
    // The null window makes an overwrite visible: the context must still hold page_ afterwards.
    second.Initialize(true, nullptr);
    EXPECT_EQ(data_.loads, 1);
    EXPECT_EQ(data_.resolved.size(), resolutions);
    EXPECT_EQ(context_->GetWindow(), page_);
}

TEST_F(CommonInitTest, ConstrainedApplicationValuesGiveOneWarningAfterAllFeatures)
{
    model_.customizedDriver = true;
    model_.SetOption("PaperSize", "A3");
    model_.SetOption("Duplex", "LongEdge");
    data_.constrained = {{{"PaperSize", "A3"}, 1}, {{"Duplex", "LongEdge"}, 1}};
    data_.resolutions[{"PaperSize", "A3"}] = {false, {}, true};
    data_.resolutions[{"Duplex", "LongEdge"}] = {false, {}, true};
    std::vector<std::string> resolvedWhenShown;
    // The answerer runs while the box is being shown, so the copy freezes the progress at that
    // moment. A warning given straight after the first feature would leave only PaperSize=A3 in
    // it.
    qvp::SetMessageBoxAnswerer([&](const qvp::MessageBoxRecord&) {
        resolvedWhenShown = data_.resolved;
        return qvp::MessageBoxAnswer{};
    });
    Page()->Initialize(true, page_);
    ASSERT_EQ(qvp::MessageBoxLog().size(), 1u);
    EXPECT_NE(qvp::MessageBoxLog()[0].text.find(u"[4159]"), std::u16string::npos);
    // Both features were examined (in the application features' order) before the one warning.
    EXPECT_EQ(resolvedWhenShown, (std::vector<std::string>{"PaperSize=A3", "Duplex=LongEdge"}));
    // Without a resolution the defaults stay.
    EXPECT_EQ(Option("PaperSize"), "A4");
    EXPECT_EQ(Option("Duplex"), "Off");
}

TEST_F(CommonInitTest, AResolvedApplicationValueComesBackWithItsFollowUps)
{
    model_.SetOption("Duplex", "LongEdge");
    data_.constrained = {{{"Duplex", "LongEdge"}, 1}};
    // The application sets only Duplex, so Letter can reach PaperSize only through this
    // resolution's list.
    data_.resolutions[{"Duplex", "LongEdge"}] = {true, {{"Duplex", "LongEdge"}, {"PaperSize", "Letter"}}, false};
    Page()->Initialize(true, page_);
    EXPECT_TRUE(qvp::MessageBoxLog().empty());
    EXPECT_EQ(Option("Duplex"), "LongEdge");
    EXPECT_EQ(Option("PaperSize"), "Letter");
}

// Copies is left unset and so stays at its first option, 1, which is the single copy this case
// needs.
TEST_F(CommonInitTest, SamplePrintOfOneCopyIsToldOnlyOnceThePageIsOnScreen)
{
    model_.SetOption("JobType", "SamplePrint");
    // With its user ID the job type has what it needs, so the refresh's job-type check adds no message.
    model_.SetOption("SecurePrintUserID", "ann");
    auto page = Page();
    page->Initialize(true, page_);
    EXPECT_TRUE(qvp::MessageBoxLog().empty());
    ASSERT_EQ(page->PendingMessages().size(), 1u);
    // The refresh is handed straight to the page, so no message loop is needed; it must show the
    // queued message and empty the queue.
    Qvui::CMsgInfo refresh(Qvui::WM_APP_REFRESH_CHILDREN, 0, 0, page_);
    EXPECT_EQ(page->HandleMessage(refresh), 1);
    ASSERT_EQ(qvp::MessageBoxLog().size(), 1u);
    EXPECT_NE(qvp::MessageBoxLog()[0].text.find(u"[4128]"), std::u16string::npos);
    EXPECT_TRUE(page->PendingMessages().empty());
}

TEST_F(CommonInitTest, AHeldJobOnADriverLockedToItIsNotTold)
{
    model_.SetOption("JobType", "SecurePrint");
    model_.SetOption("Copies", "2");
    // The two attributes work together: the job type may not change, and its default is the same
    // SecurePrint that is set above.
    model_.featureAttributes[{"JobType", "*CustomizeFlag:"}] = "NotChange";
    model_.featureAttributes[{"JobType", "DefaultOption"}] = "SecurePrint";
    auto page = Page();
    page->Initialize(true, page_);
    EXPECT_TRUE(page->PendingMessages().empty());
}

TEST_F(CommonInitTest, AnOpenBlockedByAPrinterPropertyTakesThePermissionAndSkipsTheLaterChecks)
{
    struct Case {
        bool printerPropertyCause;
        size_t boxes;
        bool permission;
        const char* jobType;
    };
    const Case cases[] = {
        {true, 1, false, "SecurePrint"},  // 114; pass-code check skipped
        {false, 0, true, "NormalPrint"},  // no cause known: the checks go on; a short pass code ends secure print
    };
    for (const Case& c : cases) {
        // The log is emptied for each case because the box count is compared per case.
        qvtest::ResetMessageBoxes();
        model_.SetOption("PDLKind", "PCL");
        model_.SetOption("JobType", "SecurePrint");
        model_.SetOption("SecurePrintUserID", "u");
        // Two digits are fewer than the four in MinDigitPasscode, so the pass-code check, if it
        // runs, turns SecurePrint into NormalPrint. A job type still at SecurePrint therefore
        // shows that the check was skipped.
        model_.SetOption("SecurePrintPasscode", "12");
        data_.resolutions[{"DocProp", "OPEN"}] = {false, {{"Duplex", "LongEdge"}}, true};
        // Without this the second case would inherit the HardDisk cause from the first and be
        // blocked as well.
        data_.causes.clear();
        if (c.printerPropertyCause) data_.causes[{"DocProp", "OPEN"}] = {{"HardDisk", "NotInstalled"}};
        auto page = Page();
        page->Initialize(false, page_);
        EXPECT_EQ(qvp::MessageBoxLog().size(), c.boxes) << c.printerPropertyCause;
        if (c.boxes) {
            EXPECT_NE(qvp::MessageBoxLog()[0].text.find(u"[4165]"), std::u16string::npos);
        }
        EXPECT_EQ(context_->HasPermission(), c.permission);
        EXPECT_EQ(Option("JobType"), c.jobType);
        EXPECT_EQ(Option("Duplex"), "Off");  // the unresolvable list is never applied
    }
}

TEST_F(CommonInitTest, TheDecimalSeparatorIsTakenOnlyWhenItIsOneCharacter)
{
    struct Case {
        const char* separator;
        const char16_t* expected;
    };
    // The length counts in characters, not bytes: the last entry is four UTF-8 bytes but two
    // characters, so it is refused just like the double comma.
    const Case cases[] = {{",", u","}, {".", u"."}, {",,", u"#"}, {"\xC2\xB7\xC2\xB7", u"#"}};
    for (const Case& c : cases) {
        qvp::SetSetting("locale.sdecimal", c.separator);
        // The marker is put back before each run, so a refused separator shows as # and not as the
        // value taken in the previous case.
        data_.SetOption("DecimalComma", std::u16string(u"#"));
        auto page = Page();
        page->Initialize(false, page_);
        std::u16string value;
        data_.GetOption("DecimalComma", &value);
        EXPECT_EQ(value, c.expected) << "\"" << c.separator << "\"";
    }
}

}  // namespace
