/*
 * Checks how a document name gets from the job record into the JOBNAME and ACNA lines, and when
 * the line with the document's sequence number is written. Each helper call builds a fresh command
 * over the shared manager_ and record_, so a test changes settings, job type or name and then
 * compares the whole output of the next run. Empty output means that the command decided against a
 * line. The encoding is switched in two places, the record and the manager's setting, and the
 * tests change them together.
 */
#include "framework/jcl/PjlDocumentName.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "framework/jcl/JobInfoRecord.h"
#include "qvplatform/Platform.h"
#include "support/MapDeviceModelMgr.h"
#include "support/TempRoot.h"

namespace {

using namespace Qvpf;

// The expected lines show the effect of the two values: CR LF ends a line with kPs, LF with kPcl.
constexpr DWORD kPs = 0;
constexpr DWORD kPcl = 1;

class PjlDocumentNameTest : public qvtest::RootedTest {
protected:
    void SetUp() override
    {
        manager_.AddFeature("pfsst_DeviceType", {"MFP", "Printer"});
        manager_.AddFeature("pfsst_PJLDocNameSameAsMF_Ponly", {"False", "True"});
        manager_.AddFeature("pfsst_PJLUTF8", {"Off", "On"});
        manager_.AddFeature("pfsst_FeatureSet", {"WS", "QV"});
        manager_.AddFeature("PJLInfo", {"JOBNAME", "ACNA"});
        manager_.AddFeature("MFPJLInfo_Ponly", {"JOBNAME", "ACNA"});
        manager_.AddFeature("RetrieveDocType", {"Auto", "Manual"});
        manager_.AddTextFeature("RetrieveDocName");
        manager_.AddTextFeature("NumberInSequence");
        // A name without a limit is not written at all, so both features get one here. Tests that
        // need another limit override it.
        MaxLength("PJLInfo", "64");
        MaxLength("MFPJLInfo_Ponly", "64");
        record_.SetManager(&manager_);
        // The default has to be a job type that gets a JOBNAME line; with "NormalPrint" most
        // JOBNAME expectations would find nothing.
        JobType("SecurePrint");
    }
    void MaxLength(const std::string& feature, const std::string& value)
    {
        // Both options get the same limit, so one expected name serves for the JOBNAME line and
        // the ACNA line.
        for (const char* option : {"JOBNAME", "ACNA"}) manager_.SetOptionText(feature, option, "*MaxLength:", value);
    }
    void Set(const std::string& feature, const std::string& option)
    {
        // ASSERT leaves this helper only. After a failed setting the calling test goes on, with
        // the failure already reported.
        ASSERT_EQ(manager_.SetOption(feature, option), S_OK) << feature << "=" << option;
    }
    void JobType(const std::string& type) { ASSERT_TRUE(record_.SetString(kJobType, type)); }
    void Name(const std::u16string& name) { ASSERT_TRUE(record_.SetStringW(kDocumentName, name)); }
    // Switches the job record and the commands to UTF-8 job control.
    void Utf8()
    {
        record_.SetUtf8(true);
        Set("pfsst_PJLUTF8", "On");
    }

    template <class Command>
    std::string Run(DWORD pdl = kPcl)
    {
        Command command(&manager_, &record_);
        std::string out;
        // Run returns the address of the local string, and the return statement copies the text
        // before that string goes away.
        return *command.Run(&out, pdl);
    }
    std::string JobName(DWORD pdl = kPcl) { return Run<CPJLCommand_JobName>(pdl); }
    std::string Acna(DWORD pdl = kPcl) { return Run<CPJLCommand_DocumentNameAttribute>(pdl); }

    qvtest::MapDeviceModelMgr manager_;
    CJobInfoRecord record_;
};

// The default terminator matches the default PDL of JobName() and Acna(), so a test that passes
// kPs has to name CR LF here as well.
std::string JobNameLine(const std::string& name, const std::string& terminator = "\n")
{
    return "@PJL SET JOBNAME=\"" + name + "\"" + terminator;
}
std::string AcnaLine(const std::string& name, const std::string& terminator = "\n")
{
    return "@PJL SET JOBATTR=\"@ACNA=" + name + "\"" + terminator;
}

TEST_F(PjlDocumentNameTest, JobNameOnlyForHeldJobsAndAcnaForEveryJob)
{
    Name(u"Report");
    struct Case {
        const char* type;
        bool jobName;
    };
    // Covers the four types that write a JOBNAME line and the three that do not. ACNA is expected
    // in every row.
    const Case cases[] = {
        {"NormalPrint", false}, {"SecurePrint", true},   {"SamplePrint", true}, {"DelayedPrint", true},
        {"Fax", false},         {"SaveToMailBox", true}, {"Form", false},
    };
    for (const auto& c : cases) {
        JobType(c.type);
        EXPECT_EQ(JobName(kPs), c.jobName ? JobNameLine("Report", "\r\n") : "") << c.type;
        EXPECT_EQ(Acna(kPs), AcnaLine("Report", "\r\n")) << c.type;
    }
}

// The byte limit of a printer ("*MaxLength:" 32) in the single-byte code page: a longer name is dropped on a
// printer of its own, and cut where the printer takes the multifunction device's names, on a multifunction
// device, and in UTF-8.
TEST_F(PjlDocumentNameTest, LimitsByDeviceKindIn1252)
{
    // 26 letters and 7 digits make 33 characters, one byte each in 1252 and so just one over the
    // limit.
    const std::string name33 = "abcdefghijklmnopqrstuvwxyz0123456";
    const std::string cut32 = name33.substr(0, 32);
    Name(std::u16string(name33.begin(), name33.end()));
    // Both features get the limit, so the outcome does not depend on which of them a command
    // consults.
    MaxLength("PJLInfo", "32");
    MaxLength("MFPJLInfo_Ponly", "32");
    struct Case {
        const char* device;
        const char* sameAsMf;
        bool utf8;
        std::string expected;  // the name written, or empty for none
    };
    // The UTF-8 row has to stay last, because the loop switches UTF-8 on and never off again.
    const Case cases[] = {
        {"Printer", "False", false, ""},
        {"Printer", "True", false, cut32},
        {"MFP", "False", false, cut32},
        {"Printer", "False", true, cut32},
    };
    for (const auto& c : cases) {
        Set("pfsst_DeviceType", c.device);
        Set("pfsst_PJLDocNameSameAsMF_Ponly", c.sameAsMf);
        if (c.utf8) Utf8();
        const std::string label = std::string(c.device) + " " + c.sameAsMf + (c.utf8 ? " utf8" : "");
        EXPECT_EQ(JobName(), c.expected.empty() ? "" : JobNameLine(c.expected)) << label;
        EXPECT_EQ(Acna(), c.expected.empty() ? "" : AcnaLine(c.expected)) << label;
    }
    // A name at the limit passes whole on a printer.
    Set("pfsst_DeviceType", "Printer");
    // Undoes the UTF-8 switch left by the last row, in the record and in the manager.
    record_.SetUtf8(false);
    Set("pfsst_PJLUTF8", "Off");
    Set("pfsst_PJLDocNameSameAsMF_Ponly", "False");
    Name(std::u16string(cut32.begin(), cut32.end()));
    EXPECT_EQ(JobName(), JobNameLine(cut32));
}

// In the Japanese code page a name is measured in bytes: 20 double-byte characters are 40 bytes.
TEST_F(PjlDocumentNameTest, LimitsIn932CountBytes)
{
    qvp::SetSetting("acp", "932");
    const std::u16string name(20, u'\u3042');  // あ is 82 A0 in 932
    std::string sjis;
    for (int i = 0; i < 20; ++i) sjis += "\x82\xA0";
    Name(name);
    struct Case {
        const char* device;
        const char* maximum;
        std::string expected;
    };
    // A limit of 39 falls between the two bytes of the twentieth character, so the cut keeps 19
    // characters, or 38 bytes. A limit of 41 has one byte to spare and changes nothing.
    const Case cases[] = {
        {"Printer", "40", sjis},
        {"Printer", "39", ""},              // over the limit on a printer: dropped
        {"MFP", "39", sjis.substr(0, 38)},  // cut, not inside a character
        {"MFP", "41", sjis},
    };
    for (const auto& c : cases) {
        Set("pfsst_DeviceType", c.device);
        MaxLength("PJLInfo", c.maximum);
        EXPECT_EQ(JobName(), c.expected.empty() ? "" : JobNameLine(c.expected)) << c.device << " " << c.maximum;
        EXPECT_EQ(Acna(), c.expected.empty() ? "" : AcnaLine(c.expected)) << c.device << " " << c.maximum;
    }
}

// With UTF-8 job control the limit counts UTF-16 units, never splitting a surrogate pair; without it, bytes
// of the code page (1252 here, where "Ü" is one byte).
TEST_F(PjlDocumentNameTest, LimitsCountUnitsInUtf8AndBytesOtherwise)
{
    const std::string smile = "\xF0\x9F\x98\x80";  // U+1F600, two UTF-16 units
    auto repeat = [](const std::string& text, int times) {
        std::string out;
        for (int i = 0; i < times; ++i) out += text;
        return out;
    };
    struct Case {
        std::u16string name;
        const char* maximum;
        bool utf8;
        std::string expected;  // the name written
    };
    // With UTF-8, 26 letters under a limit of 20 leave 20 letters, although these take 40 bytes.
    // The name with three emoji has 1 + 3 * 2 = 7 units: a limit of 7 keeps it whole, 6 would end
    // inside the third pair and goes back to 5 units, and 4 goes back to 3.
    const Case cases[] = {
        {u"abcdefghijkl", "10", true, "abcdefghij"},
        {u"abcdefghijkl", "10", false, "abcdefghij"},
        {std::u16string(26, u'\u00DC'), "20", true, repeat("\xC3\x9C", 20)},
        {std::u16string(26, u'\u00DC'), "20", false, std::string(20, '\xDC')},
        {std::u16string(20, u'\u00DC'), "20", true, repeat("\xC3\x9C", 20)},
        {u"a\U0001F600\U0001F600\U0001F600", "7", true, "a" + repeat(smile, 3)},
        {u"a\U0001F600\U0001F600\U0001F600", "6", true, "a" + repeat(smile, 2)},  // not half a pair
        {u"a\U0001F600\U0001F600\U0001F600", "4", true, "a" + smile},
    };
    for (const auto& c : cases) {
        // Set explicitly in each row, in both directions, since the rows alternate between the
        // encodings.
        record_.SetUtf8(c.utf8);
        Set("pfsst_PJLUTF8", c.utf8 ? "On" : "Off");
        MaxLength("PJLInfo", c.maximum);
        Name(c.name);
        const std::string label = std::string(c.maximum) + (c.utf8 ? " utf8 " : " ansi ") + qvp::ToUtf8(c.name);
        EXPECT_EQ(JobName(), JobNameLine(c.expected)) << label;
        EXPECT_EQ(Acna(), AcnaLine(c.expected)) << label;
    }
}

TEST_F(PjlDocumentNameTest, LineEndsDropTheAttributeButNotTheJobName)
{
    Name(u"a\nb");
    EXPECT_EQ(Acna(), "");
    // The job name is written, but its line break cannot end the line.
    EXPECT_EQ(JobName(), JobNameLine("a?b"));
    Name(u"a\rb");
    EXPECT_EQ(Acna(), "");
}

TEST_F(PjlDocumentNameTest, MissingLimitEmptyAndBlankNames)
{
    Name(u"Report");
    // This manager knows the two options but has no limit for them, and that alone keeps both
    // lines from being written.
    qvtest::MapDeviceModelMgr bare;
    bare.AddFeature("PJLInfo", {"JOBNAME", "ACNA"});
    {
        CPJLCommand_JobName command(&bare, &record_);
        std::string out;
        EXPECT_EQ(*command.Run(&out, kPcl), "") << "no *MaxLength: for the job name";
        CPJLCommand_DocumentNameAttribute acna(&bare, &record_);
        EXPECT_EQ(*acna.Run(&out, kPcl), "") << "no *MaxLength: for the document name";
    }
    // Blank covers ideographic spaces too, not only the ASCII space.
    for (const std::u16string& name :
         {std::u16string(u""), std::u16string(u"   "), std::u16string(u"\u3000\u3000")}) {
        Name(name);
        EXPECT_EQ(JobName(), "");
        EXPECT_EQ(Acna(), "");
    }
    // A limit beyond 16 bits stays large rather than wrapping round to 4,464.
    MaxLength("PJLInfo", "70000");
    Name(std::u16string(200, u'x'));
    EXPECT_EQ(Acna(), AcnaLine(std::string(200, 'x')));
}

TEST_F(PjlDocumentNameTest, ModelCharacterListsApplyOnlyToTheQvFeatureSet)
{
    Name(u"a{b}");
    // The codes are hexadecimal: the range runs from the space to the tilde and so admits each
    // character of the name.
    for (const char* option : {"JOBNAME", "ACNA"}) manager_.AddCodeRange("PJLInfo", option, "*MinMaxSb:", "20,7E");
    // 7B is the opening brace and 7D the closing one. Each line forbids a different character of
    // the same name, so each must consult the list of its own option.
    manager_.AddCodeRange("PJLInfo", "JOBNAME", "*InhibitCharsSb:", "7B");
    manager_.AddCodeRange("PJLInfo", "ACNA", "*InhibitCharsSb:", "7D");
    EXPECT_EQ(JobName(), JobNameLine("a{b}"));
    EXPECT_EQ(Acna(), AcnaLine("a{b}"));
    Set("pfsst_FeatureSet", "QV");
    // One forbidden character drops the whole line; it is not replaced by a question mark.
    EXPECT_EQ(JobName(), "");
    EXPECT_EQ(Acna(), "");
}

TEST_F(PjlDocumentNameTest, ManualRetrieveName)
{
    Name(u"Spooler name");
    Set("RetrieveDocType", "Manual");
    Set("RetrieveDocName", "Find me");
    EXPECT_EQ(JobName(), JobNameLine("Find me"));
    Set("RetrieveDocName", "");
    // An empty manual name does not fall back to the spooler's name.
    EXPECT_EQ(JobName(), "");
    // The model's characters still count; the name is held to the name buffer's 260 units.
    manager_.AddCodeRange("PJLInfo", "JOBNAME", "*MinMaxSb:", "20,7E");
    // 21 is the exclamation mark. The list takes effect here although the test never selects the
    // "QV" feature set, unlike for a spooler name.
    manager_.AddCodeRange("PJLInfo", "JOBNAME", "*InhibitCharsSb:", "21");
    Set("RetrieveDocName", "Find me!");
    EXPECT_EQ(JobName(), "");
    Set("RetrieveDocName", std::string(300, 'r'));
    // The limit of 64 from the set-up does not shorten a manual name; 300 characters come out as
    // 260.
    EXPECT_EQ(JobName(), JobNameLine(std::string(260, 'r')));
}

// The application's own document name (escape, member 33) goes to ACNA as given; JOBNAME keeps the spooler's.
TEST_F(PjlDocumentNameTest, EscapeNameTakesPrecedenceForAcna)
{
    Name(u"Spooler name");
    BYTE block[kJobOwnerInfoSize] = {};
    // Flags word first: bit 6 marks the text of member 33 as given.
    const WORD flags = 1u << (kEscapeOwnerLast - kEscapeOwnerFirst);
    // The flags are copied as bytes because the block is a plain byte array. The rest of it stays
    // zero, so the name has to be stored in the member separately below.
    std::memcpy(block, &flags, sizeof(flags));
    ASSERT_TRUE(record_.ApplyJobOwnerInfo(sizeof(block), block));
    ASSERT_TRUE(record_.SetStringW(kEscapeOwnerLast, u"App \"name\" \r\n\x1B%-12345X"));
    // Line ends do not drop the attribute for this name, as they do for the spooler's. The quotes
    // become apostrophes, and CR, LF and escape become the three question marks.
    EXPECT_EQ(Acna(), AcnaLine("App 'name' ???%-12345X"));
    EXPECT_EQ(JobName(), JobNameLine("Spooler name"));
}

TEST_F(PjlDocumentNameTest, DocumentSequence)
{
    // The number is handled as text, so its leading zeros must reach the line.
    Set("NumberInSequence", "0007");
    // The types differ from those of JOBNAME: a normal print gets this line as well, while a fax
    // and a form get none.
    JobType("NormalPrint");
    EXPECT_EQ(Run<CPJLCommand_DocumentSequence>(kPs), "@PJL SET JOBATTR=\"@MDOC=0007\"\r\n");
    JobType("SecurePrint");
    EXPECT_EQ(Run<CPJLCommand_DocumentSequence>(kPcl), "@PJL SET JOBATTR=\"@MDOC=0007\"\n");
    JobType("Fax");
    EXPECT_EQ(Run<CPJLCommand_DocumentSequence>(kPcl), "");
    JobType("Form");
    EXPECT_EQ(Run<CPJLCommand_DocumentSequence>(kPcl), "");
}

TEST_F(PjlDocumentNameTest, FactoryBuildsEachCommandOfTheFamily)
{
    for (const char* name :
         {"CPJLCommand_JobName", "CPJLCommand_DocumentNameAttribute", "CPJLCommand_DocumentSequence"})
        EXPECT_NE(CreateDocumentNameCommand(name, &manager_, &record_), nullptr) << name;
    // Names must match in full. This one is the beginning of "CPJLCommand_DocumentNameAttribute"
    // and still gives null.
    EXPECT_EQ(CreateDocumentNameCommand("CPJLCommand_DocumentName", &manager_, &record_), nullptr);
}

}  // namespace
