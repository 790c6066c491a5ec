// The message catalogue: ids, styles, inserts and item lines of each message kind, the answers they give,
// the "do not show again" check box, and protected values kept out of every text.
#include "framework/constraints/CstMessages.h"

#include <algorithm>
#include <functional>
#include <map>

#include <gtest/gtest.h>

#include "framework/settings/CurrentUserRegAccess.h"
#include "framework/util/DriverInfo.h"
#include "support/MessageDataMgr.h"
#include "win/msgbox.h"

namespace Qvpf {
namespace {

using qvtest::MessageTest;

// Registry key under the current user where the answer to a ticked check box is kept, with the
// printer's id as the value name. The check-box test reads it back from here.
constexpr char16_t kDontShowAgain[] =
    u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\DontShowMeThisDialogAgain";

// Fixture with short templates for the strings that the listing messages share. A string without a
// template appears as its id in brackets, such as "[4011]", so tests can read from a box which
// captions and texts were used.
class CatalogueTest : public MessageTest {
protected:
    void SetUp() override
    {
        MessageTest::SetUp();
        // Template of one item line; the leading bar makes each line visible in the expected
        // texts. Staple with TopLeft gives "|Staple:TopLeft".
        data_.strings[4106] = u"|%1:%2";
        data_.strings[4012] = u"%1=%2 conflicts:";
        data_.strings[4014] = u"%1=%2 changes:";
        data_.strings[4015] = u" ok?";
    }
    // Reads the setting from the model, so tests see what a message really stored there and not
    // just what it answered.
    std::u16string Current(const std::string& feature)
    {
        std::string option;
        EXPECT_EQ(model_.GetOption(feature, &option), S_OK);
        return Utf8ToWide(option);
    }
};

TEST_F(CatalogueTest, NotAllowedListsEachTargetFeatureOnce)
{
    CCstMessage_07 message(&data_, source_, nullptr);
    // Staple occurs twice; its first value, TopLeft, is listed and the later Off is dropped.
    const FeatureValueList targets = {{"Staple", "TopLeft"},
                                      {"PaperSize", "A3"},
                                      {"Staple", "Off"},
                                      {"Duplex", "Off"}};
    EXPECT_TRUE(message.ShowConflict("Duplex", "LongEdge", targets));
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].caption, u"[4011]");
    // The changed feature is listed too when it is among the targets.
    EXPECT_EQ(Boxes()[0].text, u"2-Sided=LongEdge conflicts:|Staple:TopLeft|Paper Size:A3|2-Sided:Off");
    EXPECT_EQ(Boxes()[0].style, 48u);
    // A feature that is not to be named: nothing shown, no consent.
    EXPECT_FALSE(message.ShowConflict("Unknown", "On", targets));
    EXPECT_EQ(Boxes().size(), 1u);
}

// Kind 08 puts a question: the targets follow the heading, then comes the closing text, then the
// solutions. The changed feature is left out of both lists whatever its value, and a solution that
// cannot be named, "Unknown", is skipped without spoiling the box.
TEST_F(CatalogueTest, SelectionAsksAndLeavesOutTheChangedFeature)
{
    CCstMessage_08 message(&data_, source_, nullptr);
    const FeatureValueList targets = {{"Duplex", "Off"}, {"Staple", "TopLeft"}};
    const FeatureValueList solutions = {{"PaperSize", "A3"}, {"Duplex", "Off"}, {"Unknown", "x"}};
    struct Case {
        int button;
        bool accepted;
    };
    for (Case c : {Case{IDYES, true}, Case{IDNO, false}}) {
        // Scripts the button the next box returns. The same question is asked twice, so the two
        // results differ only through the answer given.
        qvp::SetMessageBoxAnswers({{c.button}});
        EXPECT_EQ(message.ShowWithArgs("Duplex", "LongEdge", targets, solutions), c.accepted);
    }
    ASSERT_EQ(Boxes().size(), 2u);
    EXPECT_EQ(Boxes()[0].caption, u"[4013]");
    EXPECT_EQ(Boxes()[0].text, u"2-Sided=LongEdge changes:|Staple:TopLeft ok?|Paper Size:A3");
    // 68 is MB_YESNO (4) plus MB_ICONINFORMATION (64), which fits the IDYES and IDNO answers
    // scripted above.
    EXPECT_EQ(Boxes()[0].style, 68u);
    EXPECT_FALSE(Boxes()[0].hasCheckBox);
    EXPECT_FALSE(message.ShowWithArgs("Unknown", "x", targets, solutions));
    EXPECT_EQ(Boxes().size(), 2u);
}

// The three steps build on each other: an unticked answer, a ticked one, and then a call that
// finds warnings turned off. Each relies on the state the previous one left, so their order cannot
// be changed.
TEST_F(CatalogueTest, TickedCheckBoxTurnsWarningsOffAndIsHonoured)
{
    std::u16string printerId;
    // Asserted because the id serves below as the registry value name to look up.
    ASSERT_TRUE(GetPrinterId(data_.printer, &printerId));
    CCstMessage_08_WithCheck message(&data_, source_, nullptr);
    const FeatureValueList solutions = {{"wmName", "Secret"}};

    // Answered without ticking: asked, warnings stay on.
    qvp::SetMessageBoxAnswers({{IDYES, false}});
    EXPECT_TRUE(message.ShowWithArgs("Duplex", "LongEdge", {}, solutions));
    EXPECT_EQ(Current("WarningDisplaying"), u"Show");
    // "wmName" is named by the display name of "Watermark", its value by the watermark's own name.
    EXPECT_EQ(Boxes()[0].text, u"2-Sided=LongEdge changes: ok?|Watermark:Confidential\n");

    // Ticked with No: refused this time; the answer is stored for the printer and warnings go off.
    qvp::SetMessageBoxAnswers({{IDNO, true}});
    EXPECT_FALSE(message.ShowWithArgs("Duplex", "LongEdge", {}, solutions));
    auto boxes = Boxes();
    // The boxes are copied and counted first, as the next lines index the second one.
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_TRUE(boxes[1].hasCheckBox);
    EXPECT_EQ(boxes[1].valueName, printerId);
    std::u16string stored;
    EXPECT_TRUE(CCurrentUserRegAccess(kDontShowAgain).GetString(printerId, &stored));
    EXPECT_EQ(Current("WarningDisplaying"), u"NotShow");

    // Later: no box, and the default answer is taken as consent.
    qvp::SetMessageBoxAnswers({{IDNO}});
    // The scripted IDNO would make this false if a box appeared. The true result, with the box
    // count still at 2, shows that the box was skipped and the stored No was not applied as a
    // refusal.
    EXPECT_TRUE(message.ShowWithArgs("Duplex", "LongEdge", {}, solutions));
    EXPECT_EQ(Boxes().size(), 2u);
}

TEST_F(CatalogueTest, CheckBoxIsNotOfferedWhenLockedOrWithoutPrinter)
{
    // One message object is used for both situations, so the lock and the printer have to be
    // looked up at each call and not remembered from construction.
    CCstMessage_08_WithCheck message(&data_, source_, nullptr);
    // Locked to "Show" by the administrator.
    model_.featureAttributes[{"WarningDisplaying", "*CustomizeFlag:"}] = "NotChange";
    model_.featureAttributes[{"WarningDisplaying", "DefaultOption"}] = "Show";
    // The scripted answer says "ticked", but no check box is offered, so the tick must have no
    // effect. The last check of the test confirms that the setting still reads "Show".
    qvp::SetMessageBoxAnswers({{IDNO, true}});
    EXPECT_FALSE(message.ShowWithArgs("Duplex", "LongEdge", {}, {}));
    // Without a printer there is no identity to store the answer under.
    model_.featureAttributes.clear();
    data_.printer = nullptr;
    qvp::SetMessageBoxAnswers({{IDYES, true}});
    EXPECT_TRUE(message.ShowWithArgs("Duplex", "LongEdge", {}, {}));
    auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_FALSE(boxes[0].hasCheckBox);
    EXPECT_FALSE(boxes[1].hasCheckBox);
    EXPECT_EQ(Current("WarningDisplaying"), u"Show");
}

TEST_F(CatalogueTest, PerfectBindingListsOnlyOtherSolutionsWithTheCheckBox)
{
    CCstMessage_118 message(&data_, source_, nullptr);
    qvp::SetMessageBoxAnswers({{IDYES}});
    // The target, Staple=TopLeft, does not appear in the box at all; this kind lists solutions
    // only. Of those, Duplex=Off is dropped because Duplex is the feature being changed.
    EXPECT_TRUE(message.ShowWithArgs("Duplex", "LongEdge", {{"Staple", "TopLeft"}},
                                     {{"Duplex", "Off"}, {"PaperSize", "A3"}}));
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].caption, u"[4170]");
    EXPECT_EQ(Boxes()[0].text, u"[4171]|Paper Size:A3\n");
    EXPECT_TRUE(Boxes()[0].hasCheckBox);
}

TEST_F(CatalogueTest, ChangeListsEveryRecordButTheRequestedPair)
{
    CCstMessage_16 message(&data_, source_, nullptr);
    // Only the exact pair that was requested is left out: Duplex=LongEdge goes, Duplex=Off stays.
    // Kind 08, by contrast, drops every entry of the changed feature.
    EXPECT_TRUE(message.ShowConflict("Duplex", "LongEdge",
                                     {{"Duplex", "LongEdge"}, {"Duplex", "Off"}, {"wmName", ""}, {"Staple", "Off"}}));
    EXPECT_EQ(Boxes()[0].text, u"[4128]|2-Sided:Off|Watermark:None|Staple:Off");
    // The inner messages of 34 and 35 and of 26 use their own ids.
    EXPECT_EQ(CCstMessage_34(&data_, source_, nullptr).ShowWithArgs({{"Staple", "Off"}}), IDOK);
    EXPECT_EQ(CCstMessage_35(&data_, source_, nullptr).ShowWithArgs({}), IDOK);
    EXPECT_EQ(CCstMessage_26(&data_, source_, nullptr).ShowWithArgs("Duplex", "Off", {{"Staple", "Off"}}), IDOK);
    // A feature that cannot be named gives 0 and no box, which is why five messages in this test
    // leave only four boxes.
    EXPECT_EQ(CCstMessage_25(&data_, source_, nullptr).ShowWithArgs("Unknown", "Off", {}), 0);
    auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 4u);
    EXPECT_EQ(boxes[1].caption + boxes[1].text, u"[4135][4136]|Staple:Off");
    EXPECT_EQ(boxes[2].caption + boxes[2].text, u"[4137][4138]");
    EXPECT_EQ(boxes[3].caption + boxes[3].text, u"[4133][4134]|Staple:Off");
}

TEST_F(CatalogueTest, RangeLabelLosesItsTagAndLineBreak)
{
    // Each insert stands in its own brackets, so a blank left at the end of the label shows up in
    // the comparison.
    data_.strings[4031] = u"<%1><%2><%3>";
    struct Case {
        std::u16string label, shown;
    };
    const Case cases[] = {
        {u"Copies [1\uFF5E999]", u"Copies "},  // the blank before the tag stays
        {u"Copies\n(per set) [1\uFF5E999] more", u"Copies (per set) "},
        {u"Copies [1\uFF5E99]", u"Copies [1\uFF5E99]"},  // another range is no tag
        {u"Line\none\ntwo", u"Line one\ntwo"},           // only the first break
    };
    for (const Case& c : cases) {
        // ShowWithArgs rewrites the label through the pointer, so each row works on a copy and
        // then checks both the changed label and the box.
        std::u16string label = c.label;
        CCstMessage_01(&data_, source_, nullptr).ShowWithArgs(&label, u"1", u"999");
        EXPECT_EQ(label, c.shown);
        EXPECT_EQ(Boxes().back().text, u"<" + c.shown + u"><1><999>");
    }
}

// The fourth insert of message 24 is half the maximum as a whole number: 63 gives 31. Without
// "*MaxLength:" the maximum is an empty text and its half is 0. Message 48 takes its limits from
// FormFolder and adds the maximum of FormName, 31, as its last insert.
TEST_F(CatalogueTest, TooLongTextNamesLimitsAndHalfTheMaximum)
{
    data_.strings[4017] = u"%1 %2-%3 (%4)";
    data_.strings[4070] = u"%1-%2 (%3) %4";
    model_.AddFeature("DocName", {""});
    model_.AddFeature("FormFolder", {""});
    model_.AddFeature("FormName", {""});
    data_.displayNames["DocName"] = u"Document &Name";
    model_.featureAttributes[{"DocName", "*MinLength:"}] = "1";
    model_.featureAttributes[{"DocName", "*MaxLength:"}] = "63";
    model_.featureAttributes[{"FormFolder", "*MaxLength:"}] = "-9";
    model_.featureAttributes[{"FormName", "*MaxLength:"}] = "31";
    CCstMessage_24(&data_, source_, nullptr, "DocName").Show();
    CCstMessage_24(&data_, source_, nullptr, "Staple").Show();  // no "*MaxLength:"
    CCstMessage_48(&data_, source_, nullptr).Show();
    auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].text, u"Document Name 1-63 (31)");
    EXPECT_EQ(boxes[1].text, u"Staple 0- (0)");
    EXPECT_EQ(boxes[2].text, u"0--9 (-4) 31");  // truncated toward zero
}

TEST_F(CatalogueTest, FormLimitFollowsTheSharingSetting)
{
    data_.strings[4082] = u"max %1";
    model_.globalAttributes["*MaxLocalForm:"] = "20";
    // Only the leading number is used: "50 forms" is shown as 50.
    model_.globalAttributes["*MaxCommonForm:"] = "50 forms";
    CCstMessage_100 message(&data_, source_, nullptr);
    // When the sharing feature itself is being changed, its new option decides: "Off" selects the
    // local limit of 20. For any other feature, as in the next call, the current sharing setting
    // is used.
    EXPECT_TRUE(message.ShowConflict("ShareCustomForm", "Off", {}));
    EXPECT_TRUE(message.ShowConflict("CustomFormName", "x", {}));  // the current sharing: "On"
    ASSERT_EQ(Boxes().size(), 2u);
    EXPECT_EQ(Boxes()[0].text, u"max 20");
    EXPECT_EQ(Boxes()[1].text, u"max 50");
    // Without a sharing setting nothing is shown.
    qvtest::MapDeviceModelMgr bare;
    qvtest::MessageDataMgr bareData(&bare);
    EXPECT_FALSE(CCstMessage_100(&bareData, source_, nullptr).ShowConflict("CustomFormName", "x", {}));
    // The shared limit of 99, and its answer.
    data_.strings[4080] = u"%1 shared";
    qvp::SetMessageBoxAnswers({{IDCANCEL}});
    // Message 99 shows the common limit and takes Cancel as a refusal, even though the feature and
    // option are empty.
    EXPECT_FALSE(CCstMessage_99(&data_, source_, nullptr).ShowConflict("", "", {}));
    EXPECT_EQ(Boxes().back().text, u"50 shared");
    EXPECT_EQ(Boxes().back().style, 65u);
}

TEST_F(CatalogueTest, SolutionMessagesAnswerAsTheirKindSays)
{
    data_.strings[4140] = u"%1=%2:";
    data_.strings[4141] = u" use %1?";
    const FeatureValueList records = {{"Staple", "Off"}};
    // The answers are used up one per box, in order: the first message 59 gets Cancel and refuses,
    // and the three after it get OK.
    qvp::SetMessageBoxAnswers({{IDCANCEL}, {IDOK}, {IDOK}, {IDOK}});
    EXPECT_FALSE(CCstMessage_59(&data_, source_, nullptr, "Duplex", u"Auto").ShowSolutions(records));
    EXPECT_TRUE(CCstMessage_59(&data_, source_, nullptr, "Duplex", u"Auto").ShowSolutions(records));
    EXPECT_TRUE(CCstMessage_60(&data_, source_, nullptr, "Duplex", u"Auto").ShowSolutions(records));
    EXPECT_TRUE(CCstMessage_61(&data_, source_, nullptr, "Duplex", u"Auto").ShowSolutions(records));
    auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 4u);
    // The requested value appears twice: in the heading, and again in the closing question after
    // the item lines.
    EXPECT_EQ(boxes[0].text, u"2-Sided=Auto:|Staple:Off use Auto?");
    EXPECT_EQ(boxes[2].caption, u"[4142]");
    EXPECT_EQ(boxes[3].caption, u"[4146]");
}

// Sends two secrets through each way a value can enter a message: as the requested option, as a
// target, solution or record, as a ready-made text, and as the current setting that message 36
// reads for itself.
TEST_F(CatalogueTest, ProtectedValuesAreNeverShown)
{
    data_.strings[4021] = u"%1 %2";
    data_.strings[4023] = u"%1";
    const FeatureValueList records = {{"UserPassword", "1234"}, {"SecurePrintPassword", "5678"}};
    CCstMessage_07(&data_, source_, nullptr).ShowConflict("UserPassword", "1234", records);
    CCstMessage_08(&data_, source_, nullptr).ShowWithArgs("Duplex", "Off", records, records);
    CCstMessage_16(&data_, source_, nullptr, records).Show();
    CCstMessage_30(&data_, source_, nullptr, "UserPassword", u"1234").Show();
    CCstMessage_36(&data_, source_, nullptr, "UserPassword").Show();  // its current value
    CCstMessage_59(&data_, source_, nullptr, "SecurePrintPassword", u"5678").ShowSolutions(records);
    auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 6u);
    for (const auto& box : boxes) {
        // Searching every box for the plain digits catches a leak at any position in the text. The
        // exact comparisons after the loop add that the features are still named, with the mask in
        // place of the value.
        EXPECT_EQ(box.text.find(u"1234"), std::u16string::npos) << WideToUtf8(box.text);
        EXPECT_EQ(box.text.find(u"5678"), std::u16string::npos) << WideToUtf8(box.text);
    }
    EXPECT_EQ(boxes[0].text,
              u"Password=" + kSecretMask + u" conflicts:|Password:" + kSecretMask + u"|PIN:" + kSecretMask);
    EXPECT_EQ(boxes[3].text, u"Password " + kSecretMask);
    EXPECT_EQ(boxes[4].text, kSecretMask);
}

// Table of the messages whose caption id, text id and style are fixed or passed straight through.
// A row such as "10" gives 1 and 2 as ids and expects just those back, together with the style 65
// handed to its constructor.
TEST_F(CatalogueTest, MessagesWithFixedIdsAndStyles)
{
    struct Case {
        const char* name;
        // Returns int so that messages answering with a button and those answering with a bool fit
        // one table; a true answer converts to 1. The lambdas capture the locals above by
        // reference and must run while those exist.
        std::function<int()> show;
        DWORD caption, text;
        UINT style;
    };
    IDataMgr* d = &data_;
    const std::u16string& s = source_;
    std::u16string label = u"Label";
    const Case cases[] = {
        {"05", [&] { return CCstMessage_05(d, s, nullptr, "Duplex").ShowWithArgs(u"L"); }, 4125, 4126, 48},
        {"10", [&] { return CCstMessage_10(d, s, nullptr, u"arg", 65).ShowWithArgs(1, 2); }, 1, 2, 65},
        {"29", [&] { return CCstMessage_29(d, s, nullptr, "Duplex", -5).Show(); }, 4018, 4019, 48},
        {"31", [&] { return CCstMessage_31(d, s, nullptr).Show(); }, 4061, 4062, 65},
        {"32", [&] { return CCstMessage_32(d, s, nullptr).ShowWithArgs(3, 4); }, 3, 4, 48},
        {"41", [&] { return CCstMessage_41(d, s, nullptr, "Duplex").Show(); }, 4067, 4068, 48},
        {"44", [&] { return CCstMessage_44(d, s, nullptr).Show(); }, 4113, 4114, 65},
        {"50", [&] { return CCstMessage_50(d, s, nullptr).Show(); }, 4107, 4108, 48},
        {"51", [&] { return CCstMessage_51(d, s, nullptr).Show(); }, 4109, 4110, 48},
        {"54", [&] { return CCstMessage_54(d, s, nullptr, "Duplex").Show(); }, 4024, 4025, 48},
        {"55", [&] { return CCstMessage_55(d, s, nullptr).ShowWithArgs("Duplex", 7); }, 4026, 4027, 48},
        {"57", [&] { return CCstMessage_57(d, s, nullptr, "Duplex", u"t").Show(); }, 4099, 4105, 48},
        {"68", [&] { return CCstMessage_68(d, s, nullptr).Show(); }, 4043, 4044, 48},
        {"70", [&] { return CCstMessage_70(d, s, nullptr).Show(); }, 4045, 4046, 48},
        {"75", [&] { return CCstMessage_75(d, s, nullptr).Show(); }, 4036, 4037, 48},
        {"76", [&] { return CCstMessage_76(d, s, nullptr).Show(); }, 4028, 4029, 48},
        {"78", [&] { return CCstMessage_78(d, s, nullptr).Show(); }, 4032, 4033, 65},
        {"79", [&] { return CCstMessage_79(d, s, nullptr).Show(); }, 4034, 4035, 48},
        {"80", [&] { return CCstMessage_80(d, s, nullptr).Show(); }, 4073, 4074, 48},
        {"81", [&] { return CCstMessage_81(d, s, nullptr).Show(); }, 4071, 4072, 48},
        {"86", [&] { return CCstMessage_86(d, s, nullptr).ShowWithArgs("Duplex", u"a", u"b"); }, 4097, 4098, 48},
        {"87", [&] { return CCstMessage_87(d, s, nullptr).Show(); }, 4047, 4048, 48},
        {"90", [&] { return CCstMessage_90(d, s, nullptr, "Duplex").ShowWithArgs(5, 6); }, 5, 6, 48},
        {"94", [&] { return CCstMessage_94(d, s, nullptr).ShowWithArgs(7, 8); }, 7, 8, 68},
        {"96", [&] { return CCstMessage_96(d, s, nullptr).ShowWithArgs("Duplex"); }, 4095, 4096, 48},
        {"97", [&] { return CCstMessage_97(d, s, nullptr).ShowWithArgs(9, 10, u"t"); }, 9, 10, 68},
        {"98", [&] { return CCstMessage_98(d, s, nullptr).ShowWithArgs(u"t"); }, 4077, 4078, 48},
        {"102", [&] { return CCstMessage_102(d, s, nullptr).ShowWithArgs(11, 12); }, 11, 12, 65},
        {"104", [&] { return CCstMessage_104(d, s, nullptr).Show(); }, 4119, 4120, 48},
        {"106", [&] { return CCstMessage_106(d, s, nullptr).Show(); }, 4144, 4145, 48},
        {"107", [&] { return CCstMessage_107(d, s, nullptr).Show(); }, 4150, 4151, 48},
        {"108", [&] { return CCstMessage_108(d, s, nullptr).Show(); }, 4152, 4153, 48},
        {"109", [&] { return CCstMessage_109(d, s, nullptr).Show(); }, 4154, 4155, 48},
        {"110", [&] { return CCstMessage_110(d, s, nullptr).Show(); }, 4156, 4157, 48},
        {"111", [&] { return CCstMessage_111(d, s, nullptr).Show(); }, 4148, 4149, 48},
        {"112", [&] { return CCstMessage_112(d, s, nullptr).Show(); }, 4166, 4167, 48},
        {"113", [&] { return CCstMessage_113(d, s, nullptr).Show(); }, 4158, 4159, 48},
        {"114", [&] { return CCstMessage_114(d, s, nullptr).Show(); }, 4164, 4165, 48},
        {"115", [&] { return CCstMessage_115(d, s, nullptr).Show(); }, 4160, 4161, 48},
        {"116", [&] { return CCstMessage_116(d, s, nullptr).Show(); }, 4162, 4163, 48},
        {"117", [&] { return CCstMessage_117(d, s, nullptr).Show(); }, 4168, 4169, 48},
        {"119", [&] { return CCstMessage_119(d, s, nullptr, "Duplex").Show(); }, 4172, 4173, 48},
    };
    for (const Case& c : cases) {
        // Clearing the log for each row makes the count of one box refer to that row alone.
        qvp::ClearMessageBoxLog();
        EXPECT_NE(c.show(), 0) << c.name;
        auto boxes = Boxes();
        ASSERT_EQ(boxes.size(), 1u) << c.name;
        auto id = [](DWORD n) { return u"[" + Utf8ToWide(std::to_string(n)) + u"]"; };
        EXPECT_EQ(boxes[0].caption, id(c.caption)) << c.name;
        // Only the start of the text is compared, because item lines may follow the id.
        EXPECT_EQ(boxes[0].text.substr(0, id(c.text).size()), id(c.text)) << c.name;
        EXPECT_EQ(boxes[0].style, c.style) << c.name;
    }
}

TEST_F(CatalogueTest, MessagesWithInsertsPassThemInOrder)
{
    data_.strings[4019] = u"%1|%2";
    data_.strings[4027] = u"%1|%2|%3";
    data_.strings[4039] = u"%1|%2";
    // The null-value messages use this string in place of the missing value on their item line, as
    // in "|User ID:no id". String 4042 does the same for the document name.
    data_.strings[4040] = u"no id";
    data_.strings[4042] = u"no name";
    data_.strings[500] = u"Label";
    data_.strings[4098] = u"%1:";
    data_.displayNames["SecurePrintUserID"] = u"User ID";
    // The display name has three parts separated by "\r": the plain name, a control's name, and
    // the label for that control. Message 42 shows the last part, "Document Name", and likewise
    // "Document Kind" for Staple.
    data_.displayNames["RetrieveDocName"] = u"Name\rEDT_D005_RetrieveDocName\rDocument Name";
    data_.displayNames["Staple"] = u"Staple\rCMB_D005_RetrieveDocType\rDocument Kind";
    model_.AddFeature("SecurePrintUserID", {""});
    model_.AddFeature("RetrieveDocName", {""});
    model_.featureAttributes[{"Duplex", "*MaxLength:"}] = "12";
    CCstMessage_29(&data_, source_, nullptr, "Duplex", -5).Show();
    // 40 is the length passed in, and the 12 that follows it in the box is looked up from the
    // feature's "*MaxLength:".
    CCstMessage_55(&data_, source_, nullptr).ShowWithArgs("Duplex", 40);
    EXPECT_TRUE(CCstMessage_07_forNullUserID(&data_, source_, nullptr).ShowWithArgs("Duplex", "Off"));
    EXPECT_TRUE(CCstMessage_42_forNullDocName(&data_, source_, nullptr).ShowWithArgs(500, "Staple"));
    CCstMessage_86(&data_, source_, nullptr).ShowWithArgs("Duplex", u"one", u"two");
    // The feature cannot be named, so this call shows nothing; five boxes remain from six
    // messages.
    EXPECT_FALSE(CCstMessage_42_forNullMailboxNumber(&data_, source_, nullptr).ShowWithArgs("Unknown", "1"));
    auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 5u);
    EXPECT_EQ(boxes[0].text, u"2-Sided|-5");
    EXPECT_EQ(boxes[1].text, u"2-Sided|40|12");
    EXPECT_EQ(boxes[2].text, u"2-Sided=Off conflicts:|User ID:no id");
    EXPECT_EQ(boxes[3].text, u"Label|Document Kind|Document Name:no name");
    EXPECT_EQ(boxes[4].text, u"2-Sided:|one:two");
}

TEST_F(MessageTest, SampleBundleHoldsEveryCatalogueTextWithItsInserts)
{
    // The inserts each text is given; a text given none is shown as it stands, so it holds no '%'.
    const std::map<DWORD, int> inserts = {
        {4012, 2}, {4014, 2}, {4017, 4}, {4019, 2}, {4021, 2}, {4023, 1}, {4025, 3}, {4027, 3}, {4031, 3},
        {4039, 2}, {4068, 3}, {4070, 4}, {4078, 1}, {4080, 1}, {4082, 1}, {4096, 2}, {4098, 1}, {4105, 2},
        {4106, 2}, {4126, 3}, {4132, 2}, {4134, 2}, {4140, 2}, {4141, 1}, {4143, 2}, {4147, 2}, {4173, 3},
    };
    // The ids the catalogue shows, as ranges.
    struct Range {
        DWORD first, last;
    };
    // Both ends of each range are included, and the gaps between ranges hold ids that are not
    // checked. An id added to the catalogue must be covered here, and in the insert map too if its
    // text takes inserts.
    const Range ranges[] = {{4011, 4048}, {4061, 4062}, {4067, 4074}, {4077, 4082}, {4095, 4099},
                            {4105, 4110}, {4113, 4114}, {4119, 4120}, {4125, 4129}, {4132, 4173}};
    std::vector<DWORD> ids;
    for (const Range& r : ranges)
        for (DWORD id = r.first; id <= r.last; ++id) ids.push_back(id);

    // The resource file is copied under the module name that the load below asks for.
    std::filesystem::copy_file(qvtest::SourceDir() + "/models/qvsample/qvsample_res.json",
                               DriverPath("qvsample_res.dll"));
    // The bundle's picture files lie beside it.
    std::filesystem::copy_file(qvtest::SourceDir() + "/models/qvsample/customform_shared.bmp",
                               DriverPath("customform_shared.bmp"));
    // Loaded as a data file, since only its strings are read here and no code of the module needs
    // to run.
    HMODULE bundle = LoadLibraryExW(WindowsPath("qvsample_res.dll").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(bundle, nullptr);
    for (DWORD id : ids) {
        WCHAR buffer[512] = {};
        const int length = LoadStringW(bundle, id, buffer, 512);
        EXPECT_GT(length, 0) << id;
        // LoadStringW returns the number of characters without the terminator, and 0 for a missing
        // id. The lower bound of 0 keeps a negative result from turning into a huge size in the
        // conversion, so the loop can go on to the next id.
        const std::u16string text(buffer, static_cast<size_t>(std::max(length, 0)));
        const auto it = inserts.find(id);
        const int given = it == inserts.end() ? 0 : it->second;
        int highest = 0;
        // Stopping one short of the end keeps text[i + 1] inside the string, and writing the test
        // as i + 1 < size avoids wrapping below zero for an empty text. Insert numbers are read as
        // one digit; their order does not matter, so "%2 of %1" gives 2.
        for (size_t i = 0; i + 1 < text.size(); ++i)
            if (text[i] == u'%') highest = std::max(highest, text[i + 1] - u'0');
        // A text given no inserts must hold no '%' at all. Otherwise the highest number used has
        // to equal the number of inserts supplied: 3 for a text that is passed three, neither 2
        // nor 4.
        if (given == 0) EXPECT_EQ(text.find(u'%'), std::u16string::npos) << id;
        else EXPECT_EQ(highest, given) << id;
    }
    FreeLibrary(bundle);
}

}  // namespace
}  // namespace Qvpf
