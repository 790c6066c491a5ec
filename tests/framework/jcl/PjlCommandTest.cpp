/*
 * Checks the functions that write PJL lines, test strings and read settings on behalf of a
 * CPJLCommand. Most tests take a command from Command(), whose Run fixes the line terminator
 * before a writer is called; the writers then append to a string of the test and report by their
 * result whether a line was added. Settings come from manager_ and job members from record_, both
 * shared with the base fixture. Where a test switches "pfsst_PJLUTF8", it does so first and then
 * builds a fresh command.
 */
#include "framework/jcl/PjlCommand.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "qvplatform/Platform.h"
#include "support/PjlFixture.h"

namespace {

using namespace Qvpf;

class PjlCommandTest : public qvtest::PjlTest {
protected:
    // A bare command whose terminator follows the PDL, as a run sets it.
    std::unique_ptr<CPJLCommand> Command(DWORD pdl = kPdlPclXl)
    {
        auto command = std::make_unique<CPJLCommand>(&manager_, &record_);
        // Run needs a text to empty. Only its effect on the terminator matters here, since the
        // tests hand their own strings to the writers.
        std::string ignored;
        command->Run(&ignored, pdl);
        return command;
    }
};

TEST_F(PjlCommandTest, WritersFormTheirLinesWithTheTerminatorOfThePdl)
{
    auto pcl = Command(kPdlPclXl);
    auto ps = Command(kPdlPostScript);
    // Both commands write into one string, so the final comparison also shows that a writer
    // appends and leaves earlier lines alone.
    std::string out;
    // The last argument decides on quotes: false gives DUPLEX=ON, true gives USERNAME="bob".
    EXPECT_TRUE(WritePJLSet(pcl.get(), &out, "DUPLEX", "ON", false));
    EXPECT_TRUE(WritePJLSet(pcl.get(), &out, "USERNAME", "bob", true));
    // An empty value still makes a line here, ending in "@JCID=", whereas the raw writer below
    // refuses an empty text and adds nothing.
    EXPECT_TRUE(WriteJobAttr(pcl.get(), &out, "JCID", ""));
    EXPECT_TRUE(WriteJobAttr(ps.get(), &out, "CNAM", "pc01"));
    EXPECT_FALSE(WriteJobAttrRaw(pcl.get(), &out, ""));
    EXPECT_TRUE(WriteJobAttrRaw(pcl.get(), &out, "@HOAD=10.0.0.1"));
    EXPECT_TRUE(WritePJLLine(ps.get(), &out, "@PJL EOJ"));
    EXPECT_EQ(out,
              "@PJL SET DUPLEX=ON\n"
              "@PJL SET USERNAME=\"bob\"\n"
              "@PJL SET JOBATTR=\"@JCID=\"\n"
              "@PJL SET JOBATTR=\"@CNAM=pc01\"\r\n"
              "@PJL SET JOBATTR=\"@HOAD=10.0.0.1\"\n"
              "@PJL EOJ\r\n");
}

TEST_F(PjlCommandTest, RunEmptiesTheTextAndSetsTerminatorAndBooklet)
{
    CPJLCommand command(&manager_, &record_);
    // The terminator is CR LF even before the first Run, so the LF expected further down can only
    // come from Run itself.
    EXPECT_EQ(command.Terminator(), "\r\n");
    std::string out = "left over";
    int32_t booklet = 3;
    // Run returns the pointer it was given, which lets a caller dereference the call directly.
    EXPECT_EQ(command.Run(&out, kPdlRkq, &booklet), &out);
    EXPECT_EQ(out, "");
    EXPECT_EQ(command.Terminator(), "\n");
    // This compares addresses: the command hands back the caller's own variable, which must
    // therefore outlive its use through the command.
    EXPECT_EQ(command.Booklet(), &booklet);
    // A second Run sets the terminator anew from its own PDL instead of keeping the LF of the
    // first.
    command.Run(&out, kPdlPostScript);
    EXPECT_EQ(command.Terminator(), "\r\n");
}

// A hostile document name must not end its line, start a command or leave its quotes, whichever writer
// carries it.
TEST_F(PjlCommandTest, HostileValuesStayInsideTheirLine)
{
    struct Case {
        std::u16string name;
        std::string jobNameLine;
    };
    const Case cases[] = {
        {u"Report\"\r\n@PJL SET COPIES=99", "@PJL SET JOBNAME=\"Report'??@PJL SET COPIES=99\"\n"},
        {u"a\x1b%-12345X@PJL EOJ", "@PJL SET JOBNAME=\"a?%-12345X@PJL EOJ\"\n"},
        {u"x\u0085y\u2028z\x7f\t", "@PJL SET JOBNAME=\"x?y?z??\"\n"},
        {std::u16string(u"nul\0@PJL", 8), "@PJL SET JOBNAME=\"nul?@PJL\"\n"},
    };
    // The expected lines are the same in both encodings, so the replacement must not depend on
    // what the code page can represent.
    for (const char* utf8 : {"Off", "On"}) {
        Set("pfsst_PJLUTF8", utf8);
        auto command = Command();
        for (const auto& c : cases) {
            std::string name;
            EXPECT_TRUE(WritePJLJobName(command.get(), &name, c.name));
            EXPECT_EQ(name, c.jobNameLine) << utf8;

            // Most writers take bytes, so the name is first converted for this command.
            // WriteJobAttrW gets the wide name and has to reach the same protection by its own
            // conversion.
            const std::string narrow = NarrowPjlText(command.get(), c.name);
            std::vector<std::string> outputs(5);
            WritePJLSet(command.get(), &outputs[0], "USERNAME", narrow, true);
            WritePJLSet(command.get(), &outputs[1], "HOLDKEY", narrow, false);
            WriteJobAttr(command.get(), &outputs[2], "ACNA", narrow);
            WriteJobAttrW(command.get(), &outputs[3], "ACNA", c.name);
            WriteJobAttrRaw(command.get(), &outputs[4], "@ACNA=" + narrow);
            for (size_t i = 0; i < outputs.size(); ++i) {
                const std::string& line = outputs[i];
                SCOPED_TRACE(line);
                ASSERT_FALSE(line.empty()) << i;
                // One LF in all, found at the very end, means that the line feed is the terminator
                // and none came from the value.
                EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << i;
                EXPECT_EQ(line.back(), '\n');
                // The count of 4 is needed: without it the string would stop before its NUL, and a
                // NUL in the output would go unnoticed.
                EXPECT_EQ(line.find_first_of(std::string("\r\x1b\x7f\0", 4)), std::string::npos) << i;
                // Output 1 is the HOLDKEY line, written without quotes. The others may hold just
                // the two quotes that enclose their value.
                if (i != 1) {
                    EXPECT_EQ(std::count(line.begin(), line.end(), '"'), 2) << i;
                }
            }
        }
    }
}

TEST_F(PjlCommandTest, WideValuesInUtf8OrTheAnsiCodePage)
{
    // The first letter with an accent exists in code page 1252 as EB, but the Chinese character
    // does not and becomes a question mark. In UTF-8 they take two and three bytes, C3 AB and E6
    // BC A2.
    const std::u16string name = u"Zo\u00eb \u6f22";
    std::string ansi;
    // The temporary command lives until the end of the statement, which is long enough for the
    // writer.
    WriteJobAttrW(Command().get(), &ansi, "JOAU", name);
    WritePJLJobName(Command().get(), &ansi, name);
    EXPECT_EQ(ansi, "@PJL SET JOBATTR=\"@JOAU=Zo\xEB ?\"\n@PJL SET JOBNAME=\"Zo\xEB ?\"\n");

    Set("pfsst_PJLUTF8", "On");
    std::string utf8;
    WriteJobAttrW(Command().get(), &utf8, "JOAU", name);
    WritePJLJobName(Command().get(), &utf8, name);
    EXPECT_EQ(utf8,
              "@PJL SET JOBATTR=\"@JOAU=Zo\xC3\xAB \xE6\xBC\xA2\"\n"
              "@PJL SET JOBNAME=\"Zo\xC3\xAB \xE6\xBC\xA2\"\n");

    // Exact match only: "on" is not "On".
    Set("pfsst_PJLUTF8", "on");
    EXPECT_FALSE(Command()->IsUtf8());
}

// The JOBATTR frame takes 22 bytes, so a value of 1,001 bytes fills the 1,023 a line may have.
TEST_F(PjlCommandTest, LineLongerThanTheWorkBufferIsLeftOutWhole)
{
    auto command = Command();
    std::string out;
    EXPECT_TRUE(WriteJobAttr(command.get(), &out, "X", std::string(1001, 'a')));
    // The terminator is not counted in the limit: 22 + 1,001 bytes and one LF make 1,024.
    EXPECT_EQ(out.size(), 1024u);
    // Emptied so that the refusals below can be seen to add nothing, not even a shortened line.
    out.clear();
    EXPECT_FALSE(WriteJobAttr(command.get(), &out, "X", std::string(1002, 'a')));
    EXPECT_FALSE(WriteJobAttrW(command.get(), &out, "X", std::u16string(4000, u'b')));
    EXPECT_FALSE(WritePJLSet(command.get(), &out, "X", std::string(5000, 'c'), true));
    EXPECT_EQ(out, "");
}

TEST_F(PjlCommandTest, CheckPJLStringWideCases)
{
    struct Case {
        std::u16string text;
        DWORD flags;
        WORD minimum, maximum;
        bool ok;
        WORD error;
        std::u16string after;
    };
    // As the rows show, 0x10000 refuses a text over the maximum, 0x20000 cuts it, 0x40000 refuses
    // ideographic blanks and 0x80000 refuses an empty text. The errors are 1 for invalid
    // characters, 2 for too short, 3 for too long and 4 for empty. A cut to 0 ends as error 4 even
    // without 0x80000. The emoji text has 4 units, so a maximum of 3 would keep half the pair and
    // the cut goes back to 2.
    const Case cases[] = {
        {u"", 0x80000, 0, 10, false, 4, u""},
        {u"abc", 0x10000, 0, 2, false, 3, u"abc"},
        {u"ab", 0x10000, 5, 2, true, 0, u"ab"},  // the maximum alone is checked
        {u"abcdef", 0x20000, 0, 4, true, 0, u"abcd"},
        {u"abcdef", 0x20000, 0, 0, false, 4, u""},
        {u"a\tb", 0, 0, 10, false, 1, u"a\tb"},
        {u"\u3000\u3000\u3000", 0x40000, 0, 10, false, 1, u"\u3000\u3000\u3000"},
        {u"\u3000\u3000\u3000", 0, 0, 10, true, 0, u"\u3000\u3000\u3000"},
        {u"ab", 0, 3, 10, false, 2, u"ab"},
        {u"abc", 0, 3, 10, true, 0, u"abc"},
        {u"ab\U0001F600", 0x20000, 0, 3, true, 0, u"ab"},  // never half a surrogate pair
        {u"abcdef", 0, 0, 2, true, 0, u"abcdef"},          // longer without a length flag passes
    };
    auto command = Command();
    for (const auto& c : cases) {
        std::u16string text = c.text;
        // 99 is none of the expected codes, so a 0 shows that the error is written on success too.
        WORD error = 99;
        EXPECT_EQ(CheckPJLStringWide(command.get(), &text, c.flags, c.minimum, c.maximum, &error), c.ok)
            << c.flags << " " << text.size();
        EXPECT_EQ(error, c.error) << c.flags;
        EXPECT_EQ(text, c.after) << c.flags;
    }
}

TEST_F(PjlCommandTest, PrintableAnsiBytes)
{
    auto command = Command();
    EXPECT_FALSE(IsPrintableAcpString(command.get(), u"a\u007f"));
    // An ellipsis is visible, yet refused: what counts is the byte in the code page, not the
    // Unicode character.
    EXPECT_FALSE(IsPrintableAcpString(command.get(), u"a\u2026"));   // 0x85 in 1252
    EXPECT_FALSE(IsPrintableAcpString(command.get(), u"a\u00a0"));   // 0xA0
    EXPECT_TRUE(IsPrintableAcpString(command.get(), u"caf\u00e9"));  // 0xE9
    EXPECT_TRUE(IsPrintableAcpString(command.get(), u""));

    // The code page changes under an existing command, so the check has to look it up at the time
    // of the call.
    qvp::SetSetting("acp", "932");
    // Double-byte characters (trail bytes may be below 0x40 and above 0x7E) and half-width katakana.
    EXPECT_TRUE(IsPrintableAcpString(command.get(), u"\u65e5\u672c\u30bd\uff71"));
    // The check must find its place again after a double-byte character to notice the CR that
    // follows.
    EXPECT_FALSE(IsPrintableAcpString(command.get(), u"\u65e5\r"));
}

TEST_F(PjlCommandTest, CheckPJLStringUsesTheRuleOfTheKey)
{
    auto command = Command();
    std::u16string host = u"pc01";
    WORD error = 99;
    EXPECT_TRUE(CheckPJLString(command.get(), kPjlRuleHostName, &host, &error));
    EXPECT_EQ(error, 0);
    host = std::u16string(40, u'h');  // host names are not cut: too long
    EXPECT_FALSE(CheckPJLString(command.get(), kPjlRuleHostName, &host, &error));
    EXPECT_EQ(error, kPjlStringTooLong);
    std::u16string job(70, u'j');  // job names are cut to 64
    EXPECT_TRUE(CheckPJLString(command.get(), kPjlRuleJobName, &job, &error));
    EXPECT_EQ(job, std::u16string(64, u'j'));
    std::u16string blank = u"   ";
    EXPECT_FALSE(CheckPJLString(command.get(), kPjlRuleJobOwner, &blank, &error));
    EXPECT_EQ(error, kPjlStringInvalid);
    // Rule keys are not positions in PJLStringRuleTable: that table has an entry 3, but 3 is no
    // key.
    EXPECT_FALSE(CheckPJLString(command.get(), 3, &job, &error));

    Set("pfsst_PJLUTF8", "On");
    auto utf8 = Command();
    std::u16string empty;
    EXPECT_FALSE(CheckPJLString(utf8.get(), kPjlRuleHostName, &empty, &error));
    EXPECT_EQ(error, kPjlStringEmpty);
    // The cut counts UTF-16 units, so the 260 that remain would be 780 bytes in UTF-8.
    std::u16string wide(300, u'\u6f22');  // document name comment: cut to 260 units
    EXPECT_TRUE(CheckPJLString(utf8.get(), kPjlRuleDocumentNameComment, &wide, &error));
    EXPECT_EQ(wide.size(), 260u);
}

TEST_F(PjlCommandTest, MaximumLengthChangesOnlyTheCommandsOwnTable)
{
    auto first = Command();
    auto second = Command();
    EXPECT_TRUE(SetPJLStringMaxLength(first.get(), kPjlRuleJobName, 5));
    EXPECT_FALSE(SetPJLStringMaxLength(first.get(), 3, 5));
    std::u16string a(10, u'a'), b(10, u'b');
    // The error pointer may be null when the caller needs only the result.
    EXPECT_TRUE(CheckPJLString(first.get(), kPjlRuleJobName, &a, nullptr));
    EXPECT_TRUE(CheckPJLString(second.get(), kPjlRuleJobName, &b, nullptr));
    EXPECT_EQ(a, u"aaaaa");
    // Ten characters pass whole because the second command still has the maximum of 64.
    EXPECT_EQ(b, std::u16string(10, u'b'));
    EXPECT_EQ(PJLStringRuleTable[3].maximum, 64);
}

TEST_F(PjlCommandTest, JobTypeIndex)
{
    auto command = Command();
    EXPECT_EQ(GetJobTypeIndex(command.get()), 0);  // not set at all
    // Only a whole, case-sensitive match counts. Everything else gives 0, the index of
    // "NormalPrint", so a caller cannot tell an unknown type from a normal job.
    const std::pair<const char*, int> cases[] = {
        {"NormalPrint", 0}, {"", 0},
        {"Unknown", 0},     {"SecurePrint", 1},
        {"SamplePrint", 2}, {"DelayedPrint", 3},
        {"Fax", 4},         {"SaveToMailBox", 5},
        {"Form", 6},        {"fax", 0},
        {"Fax ", 0},        {"Forms", 0},
        {"Fo", 0},
    };
    for (const auto& [text, index] : cases) {
        SetMember(kJobType, text);
        EXPECT_EQ(GetJobTypeIndex(command.get()), index) << text;
    }
    EXPECT_EQ(GetJobTypeIndex(nullptr), 0);
}

TEST_F(PjlCommandTest, SettingReaders)
{
    manager_.AddFeature("Color", {"Mono", "Full"});
    // The default differs from the option that is current, so each result shows which of the two
    // was read.
    manager_.featureAttributes[{"Color", "DefaultOption"}] = "Full";
    auto command = Command();
    std::string value;
    EXPECT_TRUE(ReadFeatureOrDefault(command.get(), "Color", &value));
    EXPECT_EQ(value, "Mono");
    EXPECT_TRUE(IsSettingEqual(command.get(), "Color", "Mono"));
    EXPECT_FALSE(IsSettingEqual(command.get(), "Color", "mono"));
    EXPECT_FALSE(ReadFeatureOrDefault(command.get(), "Missing", &value));
    // A failed read empties the text, so the "Mono" read before does not linger.
    EXPECT_EQ(value, "");
    // A feature that cannot be read equals nothing, not even the empty string.
    EXPECT_FALSE(IsSettingEqual(command.get(), "Missing", ""));

    // Without a current option: the description's default, which IsSettingEqual does not fall back to.
    manager_.ClearCurrent();
    EXPECT_TRUE(ReadFeatureOrDefault(command.get(), "Color", &value));
    EXPECT_EQ(value, "Full");
    EXPECT_FALSE(IsSettingEqual(command.get(), "Color", "Full"));
}

}  // namespace
