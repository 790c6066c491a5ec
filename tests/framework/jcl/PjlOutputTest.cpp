/*
 * Runs the commands for delivery bin, copies, date, document name, mixed-size rotation, output
 * face and tab stock, and compares their exact text. Most tests use an in-memory manager whose
 * features are declared in SetUp and whose settings can be made unreadable. The last fixture loads
 * a model description instead, because the coil-punch rule takes its paper types from a macro
 * there. Run builds a new command for each call, so a result depends on the settings and the job
 * record, and both carry over from case to case.
 */
#include "framework/jcl/PjlOutput.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "framework/jcl/JobInfoRecord.h"
#include "qvplatform/Platform.h"
#include "support/MapDeviceModelMgr.h"
#include "support/SampleManager.h"
#include "support/TempRoot.h"

namespace {

using namespace Qvpf;

// The language numbers handed to Run. In the expected texts PostScript lines end in CR LF, and PCL
// and RKQ lines in LF.
constexpr DWORD kPs = 0;
constexpr DWORD kPcl = 1;
constexpr DWORD kRkq = 2;

// A manager on which chosen settings do not read, as when the model has no such feature.
class UnreadModelMgr : public qvtest::MapDeviceModelMgr {
public:
    // A feature named here fails to read although SetOption still stores an option for it. That
    // keeps an unreadable setting apart from an empty one. Entries stay until a test removes them.
    std::set<std::string> unread;
    using qvtest::MapDeviceModelMgr::GetOption;
    // A null name goes to the base class, since no std::string can be made from null for the
    // lookup. This override would by itself hide other overloads of GetOption, which is why the
    // using declaration stands above it.
    HRESULT GetOption(PCSTR feature, PCSTR* option) override
    {
        if (feature && unread.count(feature)) return E_FAIL;
        return qvtest::MapDeviceModelMgr::GetOption(feature, option);
    }
};

class PjlOutputTest : public qvtest::RootedTest {
protected:
    // Set asserts success, so each option that a test chooses has to be declared here first. Some
    // of them, such as "OUTBIN11", "maintray" and "Sideways", are there to be accepted by the
    // manager and then refused by the command.
    void SetUp() override
    {
        manager_.AddFeature("PJLOutputBin", {"MAINTRAY", "SIDETRAY", "OUTBIN2", "OUTBIN107", "OUTBIN11", "maintray"});
        manager_.AddFeature("PageOrder", {"FrontToBack", "BackToFront"});
        // A text feature has no option list, so the tests can store an empty count or "3 QTY=9" in
        // it.
        manager_.AddTextFeature("Copies");
        manager_.AddFeature("PJLCollate", {"On", "Off"});
        manager_.AddFeature("DeviceCollate", {"True", "False"});
        manager_.AddFeature("pfsst_MixSizeSettingPattern", {"First", "Second"});
        manager_.AddFeature("EnablePerfectBinding", {"False", "True"});
        manager_.AddFeature("BindingPosition", {"LeftBind", "TopBind", "RightBind", "BottomBind"});
        manager_.AddFeature("FitToOrientation", {"Off", "On"});
        manager_.AddFeature("EnableMixSizePrint", {"False", "True"});
        manager_.AddFeature("BindPosition", {"Pattern1", "Pattern2", "Pattern3"});
        manager_.AddFeature("OutputOption",
                            {"FaceDown", "FaceUp", "FaceUpReverse", "FaceDownReverse", "Auto", "Sideways"});
        manager_.AddFeature("PunchHoleInMenu", {"None", "CoilPunch", "CoilPunchTab", "2Hole"});
        manager_.AddFeature("SP_CNST_PaperType_LimitationWhen_CoilPunch_And_OutputOptionIsAuto", {"False", "True"});
        manager_.AddFeature("InterposerPaperType", {"Others", "TabStock", "Plain"});
        manager_.AddFeature("pfsst_PJLUTF8", {"Off", "On"});
        manager_.AddFeature("PJLInfo", {"ACNA"});
        // The record is tied to the manager before any test stores a string in it.
        record_.SetManager(&manager_);
    }
    void Set(const std::string& feature, const std::string& option)
    {
        // A failed ASSERT leaves this helper and not the calling test, which then goes on with the
        // former option.
        ASSERT_EQ(manager_.SetOption(feature, option), S_OK) << feature << "=" << option;
    }
    void JobType(const std::string& type) { ASSERT_TRUE(record_.SetString(kJobType, type)); }

    // Returns the text of one command run on its own. The result is copied out of the string that
    // Run points to before the locals are destroyed.
    template <class Command>
    std::string Run(DWORD pdl)
    {
        Command command(&manager_, &record_);
        std::string out;
        return *command.Run(&out, pdl);
    }

    // The record is given a pointer to the manager, so the manager is declared first and is
    // destroyed last.
    UnreadModelMgr manager_;
    CJobInfoRecord record_;
};

// Builds an expected attribute line: FACE and UP give @PJL SET JOBATTR="@FACE=UP" and the
// terminator. PostScript cases pass CR LF themselves.
std::string Attr(const std::string& code, const std::string& value, const std::string& terminator = "\n")
{
    return "@PJL SET JOBATTR=\"@" + code + "=" + value + "\"" + terminator;
}

TEST_F(PjlOutputTest, OutputBinAndPageOrder)
{
    struct Case {
        const char* type;
        DWORD pdl;
        const char* bin;
        const char* order;
        const char* expected;
    };
    // The two lines stand or fall together: an unknown bin also drops the page order. BackToFront
    // gives INVERSE with SIDETRAY but NORMAL with MAINTRAY, so the order word depends on the bin
    // as well as on PageOrder.
    const Case cases[] = {
        {"NormalPrint", kPcl, "SIDETRAY", "BackToFront",
         "@PJL SET OUTBIN=SIDETRAY\n@PJL SET JOBATTR=\"@PODR=INVERSE\"\n"},
        {"NormalPrint", kRkq, "SIDETRAY", "FrontToBack",
         "@PJL SET OUTBIN=SIDETRAY\n@PJL SET JOBATTR=\"@PODR=NORMAL\"\n"},
        {"NormalPrint", kPcl, "MAINTRAY", "BackToFront",
         "@PJL SET OUTBIN=MAINTRAY\n@PJL SET JOBATTR=\"@PODR=NORMAL\"\n"},
        {"SecurePrint", kPcl, "OUTBIN107", "FrontToBack",
         "@PJL SET OUTBIN=OUTBIN107\n@PJL SET JOBATTR=\"@PODR=NORMAL\"\n"},
        {"NormalPrint", kPcl, "OUTBIN11", "FrontToBack", ""},  // not one of the nineteen
        {"NormalPrint", kPcl, "maintray", "FrontToBack", ""},  // names compare exactly
        {"NormalPrint", kPs, "SIDETRAY", "BackToFront", ""},
        {"Fax", kPcl, "MAINTRAY", "FrontToBack", ""},
        {"Form", kPcl, "MAINTRAY", "FrontToBack", ""},
    };
    for (const auto& c : cases) {
        JobType(c.type);
        Set("PJLOutputBin", c.bin);
        Set("PageOrder", c.order);
        EXPECT_EQ(Run<CPJLCommand_OutputBin>(c.pdl), c.expected) << c.type << " " << c.pdl << " " << c.bin;
    }
}

TEST_F(PjlOutputTest, CopiesAndQuantity)
{
    struct Case {
        const char* type;
        DWORD pdl;
        const char* copies;
        const char* collate;
        const char* device;  // nullptr: DeviceCollate does not read
        const char* expected;
    };
    // Collation decides which line carries the count. Three copies without it give COPIES=3 and
    // QTY=1; with it and a collating device they give COPIES=1 and QTY=3. When PJLCollate is on
    // and DeviceCollate is false, both are 1, and when DeviceCollate cannot be read there is no
    // line at all.
    const Case cases[] = {
        {"NormalPrint", kPcl, "3", "Off", "True", "@PJL SET COPIES=3\n@PJL SET QTY=1\n"},
        {"NormalPrint", kPcl, "3", "On", "True", "@PJL SET COPIES=1\n@PJL SET QTY=3\n"},
        {"NormalPrint", kRkq, "3", "On", "False", "@PJL SET COPIES=1\n@PJL SET QTY=1\n"},
        {"NormalPrint", kPcl, "3", "On", nullptr, ""},
        {"Fax", kPcl, "2", "Off", "True", "@PJL SET COPIES=2\n@PJL SET QTY=1\n"},
        {"Form", kPcl, "3", "Off", "True", ""},
        {"NormalPrint", kPs, "3", "Off", "True", ""},
        {"NormalPrint", kPcl, "0", "Off", "True", ""},        // no copy at all is no count
        {"NormalPrint", kPcl, "3 QTY=9", "Off", "True", ""},  // nor is text
        {"NormalPrint", kPcl, "", "Off", "True", ""},
    };
    for (const auto& c : cases) {
        JobType(c.type);
        Set("Copies", c.copies);
        Set("PJLCollate", c.collate);
        // The set outlives a case, so it is emptied before the device setting of this case is
        // applied.
        manager_.unread.clear();
        if (c.device) Set("DeviceCollate", c.device);
        else manager_.unread.insert("DeviceCollate");
        EXPECT_EQ(Run<CPJLCommand_Copies>(c.pdl), c.expected)
            << c.type << " " << c.copies << " " << c.collate << " " << (c.device ? c.device : "-");
    }
}

TEST_F(PjlOutputTest, DateAndTimeCommentsOfPclJobs)
{
    // Fixes the clock so that the text can be compared exactly. The date is written as month, day
    // and year, each part filled up with zeros.
    qvp::SetSetting("clock.fixed", "2024-03-05T09:07:02Z");
    qvp::SetSetting("clock.tzoffset", "0");
    EXPECT_EQ(Run<CPJLCommand_DateTime>(kPcl), "@PJL COMMENT DATE=03/05/2024\n@PJL COMMENT TIME=09:07:02\n");
    EXPECT_EQ(Run<CPJLCommand_DateTime>(kRkq), "");
    EXPECT_EQ(Run<CPJLCommand_DateTime>(kPs), "");
    JobType("Fax");
    // Fax jobs keep the comments; form jobs below do not.
    EXPECT_NE(Run<CPJLCommand_DateTime>(kPcl), "");
    JobType("Form");
    EXPECT_EQ(Run<CPJLCommand_DateTime>(kPcl), "");

    // Local time past midnight on New Year's Day, while UTC is still in the old year.
    JobType("NormalPrint");
    qvp::SetSetting("clock.fixed", "2024-12-31T23:30:00Z");
    // The offset is in minutes: 23:30 UTC plus 60 is 00:30 on the next day. Day, month and year
    // all have to move with it, from 12/31/2024 to 01/01/2025.
    qvp::SetSetting("clock.tzoffset", "60");
    EXPECT_EQ(Run<CPJLCommand_DateTime>(kPcl), "@PJL COMMENT DATE=01/01/2025\n@PJL COMMENT TIME=00:30:00\n");
}

TEST_F(PjlOutputTest, DocumentNameComment)
{
    struct Case {
        std::u16string name;
        DWORD pdl;
        std::string expected;
    };
    const std::u16string longName(300, u'n');
    // A control character rejects the whole name instead of being replaced, so a line break or an
    // ESC in a title leaves no comment line at all. The tab case shows that this also holds for a
    // control character that ends no line.
    const Case cases[] = {
        {u"Report.pdf", kPcl, "@PJL COMMENT DNAME=Report.pdf\n"},
        {u"Caf\u00E9", kPcl, "@PJL COMMENT DNAME=Caf\xE9\n"},  // in 1252
        {longName, kPcl, "@PJL COMMENT DNAME=" + std::string(260, 'n') + "\n"},
        {u"", kPcl, ""},
        {u"   ", kPcl, ""},  // blanks only
        {u"tab\there", kPcl, ""},
        {u"x\r\n@PJL ENTER LANGUAGE=PCLXL", kPcl, ""},
        {u"\x1B%-12345X", kPcl, ""},
        {u"Report.pdf", kRkq, ""},
        {u"Report.pdf", kPs, ""},
    };
    for (const auto& c : cases) {
        // The name is cut to 260 characters before it is stored, which is why the 300-character
        // case expects 260.
        ASSERT_TRUE(record_.SetStringW(kDocumentName, c.name.substr(0, 260)));
        EXPECT_EQ(Run<CPJLCommand_DocumentName>(c.pdl), c.expected) << c.name.size() << " " << c.pdl;
    }
    ASSERT_TRUE(record_.SetStringW(kDocumentName, u"Report.pdf"));
    JobType("Form");
    EXPECT_EQ(Run<CPJLCommand_DocumentName>(kPcl), "");
}

TEST_F(PjlOutputTest, DocumentNameFollowsUtf8AndTheModelsCharacters)
{
    // This test needs a record of its own in UTF-8 mode, with the setting turned on as well. The
    // accented letters then take two bytes each, C3 A9 and C3 BC, where code page 1252 gives one.
    CJobInfoRecord utf8;
    utf8.SetManager(&manager_);
    utf8.SetUtf8(true);
    Set("pfsst_PJLUTF8", "On");
    ASSERT_TRUE(utf8.SetStringW(kDocumentName, u"Caf\u00E9 \u00FC"));
    CPJLCommand_DocumentName command(&manager_, &utf8);
    std::string out;
    EXPECT_EQ(*command.Run(&out, kPcl), "@PJL COMMENT DNAME=Caf\xC3\xA9 \xC3\xBC\n");

    // The setting goes back to "Off" because the fixture's record was not switched to UTF-8.
    Set("pfsst_PJLUTF8", "Off");
    ASSERT_TRUE(record_.SetStringW(kDocumentName, u"a{b}"));
    // The model allows the codes 20 to 7E in hexadecimal and forbids 7B and 7D, the two braces.
    // Both lie inside the allowed range, so it is the second list that rejects the name, and again
    // no line is written.
    manager_.AddCodeRange("PJLInfo", "ACNA", "*MinMaxSb:", "20,7E");
    manager_.AddCodeRange("PJLInfo", "ACNA", "*InhibitCharsSb:", "7B,7D");
    EXPECT_EQ(Run<CPJLCommand_DocumentName>(kPcl), "");
}

TEST_F(PjlOutputTest, MixedSizeRotation)
{
    struct Case {
        const char* pattern;
        const char* perfect;
        const char* binding;
        const char* fit;
        const char* mixed;
        const char* bind;
        const char* expected;
    };
    // "First" writes nothing whatever the rest says. With perfect binding the binding position
    // decides: left and top give ROTSEFLAND, right gives ROTLEFPORT, bottom gives no line, and the
    // mixed-size settings are ignored. Without it, FitToOrientation and EnableMixSizePrint must
    // both be on, or the value is OFF; then BindPosition chooses, and Pattern3 has no word.
    const Case cases[] = {
        {"First", "True", "TopBind", "On", "True", "Pattern1", nullptr},
        {"Second", "True", "LeftBind", "Off", "False", "Pattern3", "ROTSEFLAND"},
        {"Second", "True", "TopBind", "Off", "False", "Pattern3", "ROTSEFLAND"},
        {"Second", "True", "RightBind", "On", "True", "Pattern1", "ROTLEFPORT"},
        {"Second", "True", "BottomBind", "On", "True", "Pattern1", nullptr},
        {"Second", "False", "TopBind", "Off", "True", "Pattern2", "OFF"},
        {"Second", "False", "TopBind", "On", "False", "Pattern1", "OFF"},
        {"Second", "False", "TopBind", "On", "True", "Pattern1", "ROTSEFLAND"},
        {"Second", "False", "TopBind", "On", "True", "Pattern2", "ROTLEFPORT"},
        {"Second", "False", "TopBind", "On", "True", "Pattern3", nullptr},
    };
    for (const auto& c : cases) {
        Set("pfsst_MixSizeSettingPattern", c.pattern);
        Set("EnablePerfectBinding", c.perfect);
        Set("BindingPosition", c.binding);
        Set("FitToOrientation", c.fit);
        Set("EnableMixSizePrint", c.mixed);
        Set("BindPosition", c.bind);
        const std::string expected = c.expected ? Attr("MSDA", c.expected, "\r\n") : "";
        EXPECT_EQ(Run<CPJLCommand_MixedSizeRotation>(kPs), expected)
            << c.pattern << " " << c.perfect << " " << c.binding << " " << c.fit << " " << c.mixed << " " << c.bind;
    }
    // A fax job keeps it; a form job does not.
    Set("FitToOrientation", "Off");
    // The last case left pattern "Second" and no perfect binding in force, so turning the fit off
    // is enough to expect OFF.
    JobType("Fax");
    EXPECT_EQ(Run<CPJLCommand_MixedSizeRotation>(kPcl), Attr("MSDA", "OFF"));
    JobType("Form");
    EXPECT_EQ(Run<CPJLCommand_MixedSizeRotation>(kPcl), "");
    // Without all three settings of the mixed-size rule there is no line.
    JobType("NormalPrint");
    // FitToOrientation is still "Off", which gave OFF for the fax job above. The unreadable
    // BindPosition alone removes the line, so it is read before that decision counts.
    manager_.unread.insert("BindPosition");
    EXPECT_EQ(Run<CPJLCommand_MixedSizeRotation>(kPcl), "");
}

// The four named faces map straight to a word, and an unknown one writes no line. "Auto" writes
// OFF unless the sheets are coil-punched, in which case it becomes UP.
TEST_F(PjlOutputTest, OutputFace)
{
    struct Case {
        const char* type;
        const char* option;
        const char* punch;
        const char* expected;
    };
    // This manager has no description, so the paper-type macro never limits coil punching.
    const Case cases[] = {
        {"NormalPrint", "FaceUp", "None", "UP"},
        {"NormalPrint", "FaceDown", "None", "DOWN"},
        {"NormalPrint", "FaceUpReverse", "None", "UP_REVERSE"},
        {"NormalPrint", "FaceDownReverse", "None", "DOWN_REVERSE"},
        {"NormalPrint", "Sideways", "None", nullptr},
        {"NormalPrint", "Auto", "None", "OFF"},
        {"NormalPrint", "Auto", "2Hole", "OFF"},
        {"NormalPrint", "Auto", "CoilPunch", "UP"},
        {"SamplePrint", "Auto", "CoilPunchTab", "UP"},
        {"Fax", "FaceUp", "None", nullptr},
        {"Form", "FaceUp", "None", nullptr},
    };
    for (const auto& c : cases) {
        JobType(c.type);
        Set("OutputOption", c.option);
        Set("PunchHoleInMenu", c.punch);
        const std::string expected = c.expected ? Attr("FACE", c.expected, "\r\n") : "";
        EXPECT_EQ(Run<CPJLCommand_OutputFace>(kPs), expected) << c.type << " " << c.option << " " << c.punch;
    }
}

TEST_F(PjlOutputTest, TabStock)
{
    struct Case {
        const char* type;
        DWORD pdl;
        const char* interposer;
        const char* expected;
    };
    // "Others" writes OFF and "TabStock" writes LEFT; another paper type writes nothing, which is
    // not the same as OFF. PostScript, fax and form jobs get no line even with "TabStock".
    const Case cases[] = {
        {"NormalPrint", kPcl, "Others", "OFF"},  {"NormalPrint", kRkq, "TabStock", "LEFT"},
        {"NormalPrint", kPcl, "Plain", nullptr}, {"NormalPrint", kPs, "TabStock", nullptr},
        {"Fax", kPcl, "TabStock", nullptr},      {"Form", kPcl, "TabStock", nullptr},
    };
    for (const auto& c : cases) {
        JobType(c.type);
        Set("InterposerPaperType", c.interposer);
        EXPECT_EQ(Run<CPJLCommand_TabStock>(c.pdl), c.expected ? Attr("TABD", c.expected) : "")
            << c.type << " " << c.pdl << " " << c.interposer;
    }
}

TEST_F(PjlOutputTest, FactoryBuildsEachCommandOfTheFamily)
{
    // A class added to this family has to be known to the factory as well, or the null result is
    // reported here under its name.
    for (const char* name :
         {"CPJLCommand_OutputBin", "CPJLCommand_Copies", "CPJLCommand_DateTime", "CPJLCommand_DocumentName",
          "CPJLCommand_MixedSizeRotation", "CPJLCommand_OutputFace", "CPJLCommand_TabStock"})
        EXPECT_NE(CreateOutputCommand(name, &manager_, &record_), nullptr) << name;
    // A name outside the family gives null, so the caller has to test the result.
    EXPECT_EQ(CreateOutputCommand("CPJLCommand_Hold", &manager_, &record_), nullptr);
}

// The coil-punch rule over a real description: the model's macro lists the paper types that may be
// coil-punched when the printer chooses the delivery face.
class PjlCoilPunchTest : public qvtest::SampleManagerTest {
protected:
    // The extra description text has to be in place before the base SetUp, which builds the
    // manager from it. The record can be tied to the manager only after that.
    void SetUp() override
    {
        featureLines_["PunchHoleInMenu"] = "    *Option: CoilPunch { *DisplayName: \"Coil\" }\n";
        // OutputOption defaults to Auto and the test leaves it there, so the coil-punch rule
        // applies. The macro returns the paper types for which the sheets may leave face up.
        topLines_ =
            "*Feature: OutputOption\n{\n    *InputType: PickOne\n    *DefaultOption: Auto\n"
            "    *Option: Auto\n    *Option: FaceUp\n}\n"
            "*ConstraintMacro: CM_PaperType_LimitationWhen_CoilPunch_And_OutputOptionIsAuto\n{\n"
            "    *Return: LIST(Plain,Recycled)\n}\n";
        SampleManagerTest::SetUp();
        record_.SetManager(&Manager());
    }
    // Runs the command for language 1, PCL, so the expected lines end in LF.
    std::string Face()
    {
        CPJLCommand_OutputFace command(&Manager(), &record_);
        std::string out;
        return *command.Run(&out, 1);
    }
    CJobInfoRecord record_;
};

TEST_F(PjlCoilPunchTest, PaperTypeDecidesWhetherCoilPunchedSheetsLeaveFaceUp)
{
    ASSERT_EQ(Manager().SetOption(std::string("PunchHoleInMenu"), std::string("CoilPunch")), S_OK);
    // Recycled is in the macro's list, so the automatic face becomes UP. Thick, set next, is not,
    // and the value goes back to OFF although the punching is unchanged.
    ASSERT_EQ(Manager().SetOption(std::string("PaperType"), std::string("Recycled")), S_OK);
    EXPECT_EQ(Face(), "@PJL SET JOBATTR=\"@FACE=UP\"\n");
    ASSERT_EQ(Manager().SetOption(std::string("PaperType"), std::string("Thick")), S_OK);
    EXPECT_EQ(Face(), "@PJL SET JOBATTR=\"@FACE=OFF\"\n");
    ASSERT_EQ(Manager().SetOption(std::string("PunchHoleInMenu"), std::string("2Hole")), S_OK);
    EXPECT_EQ(Face(), "@PJL SET JOBATTR=\"@FACE=OFF\"\n");
}

}  // namespace
