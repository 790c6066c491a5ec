/*
 * Calls the message box functions and FormatMessageW and compares their results with the
 * documented Windows behaviour and with the log of shown boxes. A box test queues scripted answers
 * or installs an answerer, makes its calls, then reads the return values and the log. Log, script
 * and answerer outlive a single call, so the fixture resets them around each test. The
 * FormatMessageW tests use none of that state; two small wrappers pass them inserts as an argument
 * array or as a va_list.
 */
#include "qvplatform/MessageBoxes.h"
#include "qvplatform/Platform.h"
#include "support/TempRoot.h"
#include "windows.h"

namespace qvtest {
namespace {

class MessageBoxesTest : public RootedTest {
protected:
    // An answer left in the script would be given to the next test's first box, and old log
    // entries would shift the indexes that the tests check.
    void SetUp() override
    {
        qvp::ClearMessageBoxLog();
        qvp::SetMessageBoxAnswers({});
        qvp::SetMessageBoxAnswerer(nullptr);
    }
    // The same reset runs afterwards, so an answerer installed by one test does not stay behind
    // for other suites.
    void TearDown() override { SetUp(); }
};

TEST_F(MessageBoxesTest, ScriptedNoIsReturnedAndRecorded)
{
    // One answer is queued for two boxes: the first takes it, the second finds the script empty
    // and falls back to its third button, Cancel.
    qvp::SetMessageBoxAnswers({{IDNO}});
    EXPECT_EQ(MessageBoxW(nullptr, u"Change the paper size?", u"Settings", MB_YESNO | MB_ICONINFORMATION), IDNO);
    // Without script or provider a box takes its default button.
    EXPECT_EQ(MessageBoxW(nullptr, u"Second", u"Settings", MB_YESNOCANCEL | MB_DEFBUTTON3), IDCANCEL);
    auto log = qvp::MessageBoxLog();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].caption, u"Settings");
    EXPECT_EQ(log[0].text, u"Change the paper size?");
    // The style is logged with all its bits: MB_YESNO (4) + MB_ICONINFORMATION (64) = 68.
    EXPECT_EQ(log[0].style, static_cast<UINT>(68));
    EXPECT_EQ(log[0].answer.button, IDNO);
    EXPECT_EQ(log[1].answer.button, IDCANCEL);
}

TEST_F(MessageBoxesTest, ProviderAnswersAndBadAnswersTakeTheDefault)
{
    // The answerer gives IDYES for every text but "retry", so the later boxes get a button they do
    // not have and must take their default.
    qvp::SetMessageBoxAnswerer([](const qvp::MessageBoxRecord& box) {
        return qvp::MessageBoxAnswer{box.text == u"retry" ? IDRETRY : IDYES, false};
    });
    EXPECT_EQ(MessageBoxW(nullptr, u"retry", nullptr, MB_RETRYCANCEL), IDRETRY);
    EXPECT_EQ(MessageBoxW(nullptr, u"ok", nullptr, MB_OKCANCEL), IDOK);  // IDYES is not on this box
    EXPECT_EQ(qvp::MessageBoxLog()[0].caption, u"Error");               // no caption given
    // The narrow call shares the log with the wide one, and its text is stored widened to UTF-16.
    EXPECT_EQ(MessageBoxA(nullptr, "narrow", "Caption", MB_OK), IDOK);
    EXPECT_EQ(qvp::MessageBoxLog()[2].text, u"narrow");
    // A style with no known button set fails with 0 and sets the last error.
    EXPECT_EQ(MessageBoxW(nullptr, u"bad", nullptr, 9), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_MSGBOX_STYLE));
}

TEST_F(MessageBoxesTest, AnswerableOnlyWithScriptOrProvider)
{
    EXPECT_FALSE(qvp::MessageBoxCanBeAnswered());
    qvp::SetMessageBoxAnswers({{IDOK}});
    EXPECT_TRUE(qvp::MessageBoxCanBeAnswered());
    // The call is made only to use up the one scripted answer; its result does not matter here.
    MessageBoxW(nullptr, u"uses the script", nullptr, MB_OK);
    EXPECT_FALSE(qvp::MessageBoxCanBeAnswered());  // the script is spent
    qvp::SetMessageBoxAnswerer([](const qvp::MessageBoxRecord&) { return qvp::MessageBoxAnswer{}; });
    EXPECT_TRUE(qvp::MessageBoxCanBeAnswered());
    qvp::SetMessageBoxAnswerer(nullptr);
    EXPECT_FALSE(qvp::MessageBoxCanBeAnswered());
}

TEST_F(MessageBoxesTest, CheckedBoxIsNotShownAgain)
{
    // The user answers No and ticks "do not show again": that answer is given once.
    qvp::SetMessageBoxAnswers({{IDNO, true}});
    // The second member of the scripted answer is the tick. This first showing returns the button
    // pressed, not the default IDOK.
    EXPECT_EQ(SHMessageBoxCheckW(nullptr, u"Text\n", u"Caption", 68, IDOK, u"QV Sample:1234"), IDNO);
    auto log = qvp::MessageBoxLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_TRUE(log[0].hasCheckBox);
    EXPECT_EQ(log[0].valueName, u"QV Sample:1234");
    // With the value set, nothing is shown and the default result comes back.
    qvp::SetMessageBoxAnswers({{IDNO}});
    // The result is the caller's default IDOK, not the No given earlier, and the queued IDNO stays
    // unused.
    EXPECT_EQ(SHMessageBoxCheckW(nullptr, u"Text\n", u"Caption", 68, IDOK, u"QV Sample:1234"), IDOK);
    EXPECT_EQ(qvp::MessageBoxLog().size(), 1u);
    // The answer is where the framework reads it: a REG_SZ value of the current user.
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER,
                            u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\DontShowMeThisDialogAgain", 0,
                            KEY_READ, &key),
              ERROR_SUCCESS);
    DWORD type = 0;
    // Null data and size pointers ask only whether the value exists and what type it has.
    EXPECT_EQ(RegQueryValueExW(key, u"QV Sample:1234", nullptr, &type, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    RegCloseKey(key);
    // Another value name is still asked.
    EXPECT_EQ(SHMessageBoxCheckW(nullptr, u"Text\n", u"Caption", 68, IDOK, u"Other"), IDNO);
    EXPECT_EQ(qvp::MessageBoxLog().size(), 2u);
}

TEST_F(MessageBoxesTest, UncheckedAnswerIsAskedAgain)
{
    // Without the tick nothing is remembered, so the same value name is asked twice and the
    // answers are taken in order.
    qvp::SetMessageBoxAnswers({{IDYES, false}, {IDNO, false}});
    EXPECT_EQ(SHMessageBoxCheckW(nullptr, u"T", u"C", MB_YESNO, IDOK, u"Value"), IDYES);
    EXPECT_EQ(SHMessageBoxCheckW(nullptr, u"T", u"C", MB_YESNO, IDOK, u"Value"), IDNO);
    EXPECT_EQ(qvp::MessageBoxLog().size(), 2u);
}

TEST_F(MessageBoxesTest, AnswerWordsPickTheButtonOfEachBox)
{
    // A word falls back to the nearest button of the box: "cancel" is No on a Yes/No box but
    // Cancel where there is one. Case does not matter, and 0 means that the word or the style
    // gives no button.
    struct Case {
        UINT style;
        const char* word;
        int button;
    } cases[] = {
        {MB_YESNO, "yes", IDYES},
        {MB_YESNO, "OK", IDYES},
        {MB_YESNO, "no", IDNO},
        {MB_YESNO, "cancel", IDNO},
        {MB_OKCANCEL, "yes", IDOK},
        {MB_OKCANCEL, "no", IDCANCEL},
        {MB_OKCANCEL, "Cancel", IDCANCEL},
        {MB_YESNOCANCEL, "cancel", IDCANCEL},
        {MB_YESNOCANCEL, "no", IDNO},
        {MB_OK, "ok", IDOK},
        {MB_OK, "no", 0},
        {MB_YESNO, "maybe", 0},
        {MB_RETRYCANCEL, "yes", 0},
        {9, "yes", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(qvp::MessageBoxButtonForWord(c.style, c.word), c.button) << c.style << " " << c.word;
}

// With FORMAT_MESSAGE_ALLOCATE_BUFFER the buffer parameter takes the address of a pointer, hence
// the cast; the caller must release the text with LocalFree.
std::u16string Format(DWORD flags, const char16_t* source, const DWORD_PTR* args)
{
    LPWSTR out = nullptr;
    DWORD n = FormatMessageW(flags | FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_ARGUMENT_ARRAY, source, 0, 0,
                             reinterpret_cast<LPWSTR>(&out), 0,
                             reinterpret_cast<va_list*>(const_cast<DWORD_PTR*>(args)));
    // A null pointer tells failure from an empty text. Returning before LocalFree also leaves the
    // last error for the caller to check.
    if (!n && !out) return u"<failed>";
    std::u16string text(out, n);
    LocalFree(out);
    return text;
}

TEST_F(MessageBoxesTest, FormatMessageInserts)
{
    const char16_t* paper = u"A4";
    const char16_t* feature = u"Paper Size";
    DWORD_PTR args[] = {reinterpret_cast<DWORD_PTR>(feature), reinterpret_cast<DWORD_PTR>(paper), 42,
                        reinterpret_cast<DWORD_PTR>("narrow")};
    // Inserts are 1-based and may repeat or come in any order. 42 is 2A in hexadecimal, so "-4x"
    // pads it on the right to "2a  " and "04X" gives "002A"; "%0" ends the text.
    struct Case {
        const char16_t* source;
        const char16_t* expected;
    } cases[] = {
        {u"%1 cannot be %2.", u"Paper Size cannot be A4."},
        {u"%2 before %1", u"A4 before Paper Size"},
        {u"[%3!d!] [%3!5d!] [%3!-4x!] [%3!04X!]", u"[42] [   42] [2a  ] [002A]"},
        {u"%1!s! / %4!S! / %2!.1s!", u"Paper Size / narrow / A"},
        {u"100%% done%.%n%tnext%bline%!", u"100% done.\r\n\tnext line!"},
        {u"cut here%0 not shown", u"cut here"},
        {u"no inserts", u"no inserts"},
    };
    for (const auto& c : cases) EXPECT_EQ(Format(FORMAT_MESSAGE_FROM_STRING, c.source, args), c.expected) << qvp::ToUtf8(c.source);
    // With inserts ignored the sequences stay as written, so no arguments are needed.
    EXPECT_EQ(Format(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_IGNORE_INSERTS, u"%1 and %2!d!", nullptr),
              u"%1 and %2!d!");
    EXPECT_EQ(Format(FORMAT_MESSAGE_FROM_STRING, u"bad %1!q! form", args), u"<failed>");
    EXPECT_EQ(Format(FORMAT_MESSAGE_FROM_STRING, u"%3!99999999999999999999d!", args), u"<failed>");
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

    // Into the caller's buffer: too small fails, exactly enough works.
    WCHAR small[4];
    // The size counts the terminating zero, the result does not: "four" needs 5 units and returns
    // 4.
    EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_STRING, u"four", 0, 0, small, 4, nullptr), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    WCHAR fits[5];
    EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_STRING, u"four", 0, 0, fits, 5, nullptr), 4u);
    EXPECT_EQ(std::u16string(fits), u"four");
}

// The va_list form, as a variadic wrapper passes it on.
std::u16string FormatV(const char16_t* source, ...)
{
    va_list args;
    va_start(args, source);
    WCHAR out[128];
    DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_STRING, source, 0, 0, out, 128, &args);
    va_end(args);
    return std::u16string(out, n);
}

TEST_F(MessageBoxesTest, FormatMessageReadsAVaListInInsertOrder)
{
    // The text uses %2 first, but a va_list can only be read forwards, so the arguments must be
    // fetched by insert number. The I64 prefix is needed for 2^40, which does not fit in 32 bits.
    EXPECT_EQ(FormatV(u"%2!d! then %1 and %3!I64u!", u"text", -5, 1ULL << 40), u"-5 then text and 1099511627776");
}

TEST_F(MessageBoxesTest, FormatMessageFromSystem)
{
    WCHAR text[256];
    DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, ERROR_ACCESS_DENIED,
                             0, text, 256, nullptr);
    EXPECT_EQ(std::u16string(text, n), u"Access is denied.\r\n");
    // A code without a system message returns 0 and sets its own error.
    EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 0xDEAD, 0, text, 256, nullptr), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MR_MID_NOT_FOUND));
}

}  // namespace
}  // namespace qvtest
