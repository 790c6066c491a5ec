/*
 * Checks the header lines for character set, user-chosen names, accounting, preview, line weight
 * and booklet division. Each step changes settings in manager_ or values in record_, runs one
 * command and compares its entire output, line end included; an empty string means that the
 * command wrote nothing. Settings persist until the test replaces them, so many steps change one
 * thing and rely on what the steps before them left. Two tests also ask the accounting predicates
 * directly.
 */
#include "framework/jcl/PjlNameAccount.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "qvplatform/Platform.h"
#include "support/PjlFixture.h"

namespace {

using namespace Qvpf;

class PjlNameAccountTest : public qvtest::PjlTest {
protected:
    // Joins the output of the three commands in a fixed order, so one comparison shows which of
    // them wrote a line.
    std::string Names(DWORD pdl = kPdlRkq)
    {
        return Run<CPJLCommand_MSCF>(pdl) + Run<CPJLCommand_SFNA>(pdl) + Run<CPJLCommand_SSNA>(pdl);
    }
    // Puts the limits straight into the attribute map as text, replacing earlier ones. A value
    // that is no number can be given this way too.
    void NameLimits(const std::string& wbto, const std::string& rmkd)
    {
        manager_.featureAttributes[{"WBTOName", "*MaxLength:"}] = wbto;
        manager_.featureAttributes[{"RMKDName", "*MaxLength:"}] = rmkd;
    }
};

TEST_F(PjlNameAccountTest, StringCodeSet)
{
    EXPECT_EQ(Run<CPJLCommand_StringCodeSet>(kPdlPostScript), "@PJL SET STRINGCODESET=CP1252\r\n");
    // From here the code page comes from the option's *CodePage: attribute. 1253 has no code set
    // word and gives no line, while 50222 gives JISX02011976.
    manager_.AddFeature("pfsst_FeatureSet", {"Greek"});
    manager_.SetOptionText("pfsst_FeatureSet", "Greek", "*CodePage:", "1253");
    EXPECT_EQ(Run<CPJLCommand_StringCodeSet>(), "");
    manager_.SetOptionText("pfsst_FeatureSet", "Greek", "*CodePage:", "50222");
    EXPECT_EQ(Run<CPJLCommand_StringCodeSet>(), "@PJL SET STRINGCODESET=JISX02011976\n");
    // The UTF-8 setting wins over the code page, which is still 50222 at this point.
    Set("pfsst_PJLUTF8", "On");
    EXPECT_EQ(Run<CPJLCommand_StringCodeSet>(), "@PJL SET STRINGCODESET=UTF8\n");
}

TEST_F(PjlNameAccountTest, NameAttributesNeedTheMarkerAndAName)
{
    // The limits come first because a name without one is not written, which would hide the
    // conditions tested here.
    NameLimits("20", "20");
    Set("RMKDName", "Osaka");
    Set("WBTOName", "");
    EXPECT_EQ(Names(), "");  // marker not set
    Set("pfsst_RQ4520", "On");
    EXPECT_EQ(Names(), "");  // no "WBTOName"
    // WBTOName governs all three lines: while it was empty, even the filled RMKDName gave nothing.
    Set("WBTOName", "Tokyo");
    EXPECT_EQ(Names(),
              "@PJL SET JOBATTR=\"@MSCF=ON\"\n@PJL SET JOBATTR=\"@SFNA=Osaka\"\n"
              "@PJL SET JOBATTR=\"@SSNA=Tokyo\"\n");
    // An empty RMKDName takes away its own line and leaves the other two.
    Set("RMKDName", "");
    EXPECT_EQ(Names(), "@PJL SET JOBATTR=\"@MSCF=ON\"\n@PJL SET JOBATTR=\"@SSNA=Tokyo\"\n");
    // The marker is compared exactly, so "on" does not count as set.
    Set("pfsst_RQ4520", "on");
    EXPECT_EQ(Names(), "");
    // The marker is restored so that the empty result below comes from the form job type alone.
    Set("pfsst_RQ4520", "On");
    SetMember(kJobType, "Form");
    EXPECT_EQ(Names(), "");
}

TEST_F(PjlNameAccountTest, NamesAreFittedToTheirLimit)
{
    Set("pfsst_RQ4520", "On");
    Set("WBTOName", std::string(25, 'w'));
    Set("RMKDName", "r");
    // Without a limit the name is not written.
    EXPECT_EQ(Run<CPJLCommand_SSNA>(), "");
    // The 25 letters are cut to 20. "junk" is no usable limit, so the one-letter RMKDName is not
    // written although it would fit.
    NameLimits("20", "junk");
    EXPECT_EQ(Run<CPJLCommand_SSNA>(), "@PJL SET JOBATTR=\"@SSNA=" + std::string(20, 'w') + "\"\n");
    EXPECT_EQ(Run<CPJLCommand_SFNA>(), "");

    // Eleven double-byte characters: 20 bytes keep ten, and so do 21 (never half a character).
    std::string eleven;
    for (int i = 0; i < 11; ++i) eleven += "\xE6\x9D\xB1";  // U+6771
    Set("WBTOName", eleven);
    // In code page 932 each of these characters takes two bytes, so eleven need 22. A limit of 20
    // holds ten, and the 21st byte would be half of the next character, so it stays unused.
    qvp::SetSetting("acp", "932");
    std::string ten;
    for (int i = 0; i < 10; ++i) ten += "\x93\x8C";  // U+6771 in code page 932
    for (const char* limit : {"20", "21"}) {
        NameLimits(limit, "20");
        EXPECT_EQ(Run<CPJLCommand_SSNA>(), "@PJL SET JOBATTR=\"@SSNA=" + ten + "\"\n") << limit;
    }
    // With UTF-8 the limit counts characters.
    qvp::SetSetting("acp", "1252");
    Set("pfsst_PJLUTF8", "On");
    // Ten characters are 30 bytes here, three for each, so a byte count would have kept just three
    // of them.
    NameLimits("10", "20");
    std::string utf8Ten;
    for (int i = 0; i < 10; ++i) utf8Ten += "\xE6\x9D\xB1";
    EXPECT_EQ(Run<CPJLCommand_SSNA>(), "@PJL SET JOBATTR=\"@SSNA=" + utf8Ten + "\"\n");
}

TEST_F(PjlNameAccountTest, AccountDomain)
{
    EXPECT_EQ(Run<CPJLCommand_JOAD>(), "");
    Set("AccountingSystem", "None");
    EXPECT_EQ(Run<CPJLCommand_JOAD>(), "");
    Set("AccountingSystem", "Device");
    EXPECT_EQ(Run<CPJLCommand_JOAD>(), "@PJL SET JOBATTR=\"@JOAD=\"\n");  // a fresh record's block is all zero
    // Both domains are filled so that the result shows which one is read: without the prompt flag
    // it is kDomainId, with the flag below it is kPromptDomainId.
    SetAccount(0, {{JobAccount::kDomainId, u"CORP"}, {JobAccount::kPromptDomainId, u"LAB"}});
    EXPECT_EQ(Run<CPJLCommand_JOAD>(), "@PJL SET JOBATTR=\"@JOAD=CORP\"\n");
    SetAccount(JobAccount::kPromptOn, {{JobAccount::kDomainId, u"CORP"}, {JobAccount::kPromptDomainId, u"LAB"}});
    EXPECT_EQ(Run<CPJLCommand_JOAD>(), "@PJL SET JOBATTR=\"@JOAD=LAB\"\n");
    // Selecting the billing ID empties the value but keeps the line, unlike an accounting system
    // of "None", which drops the line.
    Set("AccountIDSelection", "BillingID");
    EXPECT_EQ(Run<CPJLCommand_JOAD>(), "@PJL SET JOBATTR=\"@JOAD=\"\n");
}

TEST_F(PjlNameAccountTest, AccountingTests)
{
    struct Case {
        const char* system;
        const char* selection;
        bool enabled, billing;
    };
    // The two answers are independent. "None" with "BillingID" is disabled yet counts as billing,
    // while "UseTool" with the same selection is enabled and does not. Code that needs both
    // conditions has to ask for both.
    const Case cases[] = {
        {nullptr, nullptr, false, false},    {"None", "BillingID", false, true},    {"Device", "UseAll", true, true},
        {"Device", "JobOwner", true, false}, {"UseTool", "BillingID", true, false},
    };
    for (const auto& c : cases) {
        // Forgets the settings of the case before, so that a null entry really means an unset one.
        manager_.ClearCurrent();
        if (c.system) Set("AccountingSystem", c.system);
        if (c.selection) Set("AccountIDSelection", c.selection);
        CPJLCommand command(&manager_, &record_);
        EXPECT_EQ(IsAccountingEnabled(&command), c.enabled) << (c.system ? c.system : "-");
        EXPECT_EQ(IsBillingIdUsed(&command), c.billing) << (c.system ? c.system : "-");
    }
    CPJLCommand command(&manager_, &record_);
    EXPECT_FALSE(IsAccountPromptOn(&command));
    // The prompt answer comes from the flags of the account block in the record, not from a
    // setting.
    SetAccount(JobAccount::kPromptOn);
    EXPECT_TRUE(IsAccountPromptOn(&command));
}

TEST_F(PjlNameAccountTest, PreviewAndLineWeight)
{
    // A null word means no line: an option without a preview word is left out.
    const std::pair<const char*, const char*> previews[] = {{"Device", "DEVICE"},
                                                            {"Off", "OFF"},
                                                            {"On", "ON"},
                                                            {"Later", nullptr}};
    for (const auto& [option, word] : previews) {
        Set("DeviceSidePreview", option);
        EXPECT_EQ(Run<CPJLCommand_TPIC>(), word ? std::string("@PJL SET JOBATTR=\"@TPIC=") + word + "\"\n" : "");
    }
    // The sign is turned round: "2" writes -2 and "-1" writes 1, with the option "Zero" for no
    // change. An unknown option such as "3" or "0" still writes the line, with an empty value.
    const std::pair<const char*, const char*> weights[] = {{"2", "-2"}, {"1", "-1"}, {"Zero", "0"}, {"-1", "1"},
                                                           {"-2", "2"}, {"3", ""},   {"0", ""}};
    for (const auto& [option, word] : weights) {
        Set("LineWeightAdjustment", option);
        EXPECT_EQ(Run<CPJLCommand_LWAD>(), std::string("@PJL SET JOBATTR=\"@LWAD=") + word + "\"\n") << option;
    }
    SetMember(kJobType, "Fax");
    EXPECT_EQ(Run<CPJLCommand_LWAD>(), "");
    EXPECT_EQ(Run<CPJLCommand_TPIC>(), "");  // TPIC: "Later" writes nothing anyway
    // A fax job drops the line weight but keeps the preview, and a form job drops both.
    Set("DeviceSidePreview", "On");
    EXPECT_EQ(Run<CPJLCommand_TPIC>(), "@PJL SET JOBATTR=\"@TPIC=ON\"\n");
    SetMember(kJobType, "Form");
    EXPECT_EQ(Run<CPJLCommand_TPIC>(), "");
    EXPECT_EQ(Run<CPJLCommand_LWAD>(), "");
}

TEST_F(PjlNameAccountTest, BookletDivisionAttributes)
{
    EXPECT_EQ(Run<CPJLCommand_DIND>(), "");  // no "PageLayout"
    Set("PageLayout", "Normal");
    // One command writes up to three lines. A layout other than a booklet turns all of them off,
    // whereas an unset layout writes none.
    EXPECT_EQ(Run<CPJLCommand_DIND>(kPdlPostScript),
              "@PJL SET JOBATTR=\"@DIND=OFF\"\r\n"
              "@PJL SET JOBATTR=\"@DIBB=OFF\"\r\n"
              "@PJL SET JOBATTR=\"@DIBK=OFF\"\r\n");
    Set("PageLayout", "Booklet");
    // The two orientation settings differ so that the source shows: PCL takes DIND from
    // NupOrientation and writes AUTO, PostScript takes it from Orientation and writes LANDSCAPE.
    Set("NupOrientation", "Auto");
    Set("Orientation", "Landscape");
    Set("BindEdge", "LeftTop");
    Set("Divide", "CustomSubsets");
    EXPECT_EQ(Run<CPJLCommand_DIND>(kPdlPclXl),
              "@PJL SET JOBATTR=\"@DIND=AUTO\"\n@PJL SET JOBATTR=\"@DIBB=LEFT\"\n"
              "@PJL SET JOBATTR=\"@DIBK=MANUALDIVIDE\"\n");
    EXPECT_EQ(Run<CPJLCommand_DIND>(kPdlPostScript),
              "@PJL SET JOBATTR=\"@DIND=LANDSCAPE\"\r\n"
              "@PJL SET JOBATTR=\"@DIBB=LEFT\"\r\n"
              "@PJL SET JOBATTR=\"@DIBK=MANUALDIVIDE\"\r\n");
    // A Unidrv core names the orientations in its own words.
    for (const auto& [core, word] : {std::pair{"PORTRAIT", "PORTRAIT"}, {"LANDSCAPE_CC270", "LANDSCAPE"}}) {
        Set("Orientation", core);
        EXPECT_EQ(Lines(Run<CPJLCommand_DIND>(kPdlPostScript)).at(0),
                  "@PJL SET JOBATTR=\"@DIND=" + std::string(word) + "\"")
            << core;
    }
    Set("Orientation", "Auto");  // PostScript has no automatic orientation
    // "Top" has no binding word and "Auto" no PostScript orientation, so both lines drop out while
    // DIBK is still written. Each line is decided by itself.
    Set("BindEdge", "Top");
    Set("Divide", "NoSubsets");
    EXPECT_EQ(Run<CPJLCommand_DIND>(kPdlPostScript), "@PJL SET JOBATTR=\"@DIBK=NONEDIVIDE\"\r\n");
    Set("BindEdge", "RightBottom");
    Set("Divide", "AutoSubsets");
    // Orientation is still "Auto" from above, so PORTRAIT shows that RKQ reads NupOrientation as
    // PCL does.
    Set("NupOrientation", "Portrait");
    EXPECT_EQ(Run<CPJLCommand_DIND>(kPdlRkq),
              "@PJL SET JOBATTR=\"@DIND=PORTRAIT\"\n@PJL SET JOBATTR=\"@DIBB=RIGHT\"\n"
              "@PJL SET JOBATTR=\"@DIBK=AUTODIVIDE\"\n");
    SetMember(kJobType, "Form");
    EXPECT_EQ(Run<CPJLCommand_DIND>(), "");
}

}  // namespace
