// The answers of qvhost's message boxes: --answer words one per box, then whoever answers the rest, each
// box reported with its answer.
#include "host/MessageAnswers.h"

#include <gtest/gtest.h>

#include <sstream>

#include "support/TempRoot.h"
#include "win/msgbox.h"

namespace qvhost {
namespace {

// Checks which button a message box returns, and what is reported, when answers come from words,
// from a callback or from the box's default. The answerer, the queued answers and the log are
// shared by the whole process, so Reset clears them before and after each test.
class MessageAnswersTest : public qvtest::RootedTest {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    static void Reset()
    {
        qvp::SetMessageBoxAnswerer(nullptr);
        qvp::SetMessageBoxAnswers({});
        qvp::ClearMessageBoxLog();
    }
};

TEST_F(MessageAnswersTest, WordsAnswerBoxesInOrderThenTheRestIsAsked)
{
    std::vector<std::string> words;
    OptionReader reader;
    AddAnswerOption(reader, &words);
    Args operands = reader.Read({"P", "--answer", "no", "Duplex=On", "--answer", "yes", "--answer", "no"}, 0,
                                Placement::Anywhere);
    // The options may stand between the operands; both lists keep their order.
    EXPECT_EQ(operands, (Args{"P", "Duplex=On"}));
    ASSERT_EQ(words, (std::vector<std::string>{"no", "yes", "no"}));

    std::ostringstream report;
    int asked = 0;
    // The answerer refers to the local counter and report, so no box may be shown with it once
    // this test body ends.
    qvp::SetMessageBoxAnswerer(MakeMessageBoxAnswerer(
        words,
        [&](const qvp::MessageBoxRecord&) {
            ++asked;
            return qvp::MessageBoxAnswer{IDCANCEL, false};
        },
        &report));
    EXPECT_EQ(MessageBoxW(nullptr, u"Change?", u"Settings", MB_YESNO), IDNO);
    EXPECT_EQ(MessageBoxW(nullptr, u"Go on?", u"Settings", MB_OKCANCEL), IDOK);  // "yes" consents with OK
    // The third word is used up although the box has only OK, so the next box is the first to
    // reach the callback.
    EXPECT_EQ(MessageBoxW(nullptr, u"Noted.", u"Info", MB_OK), IDOK);            // no "no" on this box
    EXPECT_EQ(MessageBoxW(nullptr, u"More?", u"Settings", MB_OKCANCEL), IDCANCEL);
    EXPECT_EQ(asked, 1);
    const std::string text = report.str();
    EXPECT_NE(text.find("== Settings ==\nChange?\nanswer: No\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Go on?\nanswer: OK\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Noted.\nanswer: OK (the box has no button for \"no\")"), std::string::npos) << text;
    EXPECT_EQ(text.find("More?"), std::string::npos) << text;  // the rest reports for itself
}

TEST_F(MessageAnswersTest, WithoutWordsOrTerminalEachBoxTakesItsDefault)
{
    std::ostringstream report;
    qvp::SetMessageBoxAnswerer(MakeMessageBoxAnswerer({}, nullptr, &report));
    // MB_DEFBUTTON2 makes No, the second button, the default.
    EXPECT_EQ(MessageBoxW(nullptr, u"Really?", u"C", MB_YESNO | MB_DEFBUTTON2), IDNO);
    EXPECT_NE(report.str().find("Really?\nanswer: No (default)"), std::string::npos) << report.str();
}

TEST_F(MessageAnswersTest, UnknownWordsAreRefused)
{
    // The valid "yes" in front shows that later words are checked too, before any box appears;
    // case matters.
    for (const char* bad : {"y", "YES", "", "abort"})
        EXPECT_THROW(UseMessageBoxAnswers({"yes", bad}), UsageError) << bad;
}

}  // namespace
}  // namespace qvhost
