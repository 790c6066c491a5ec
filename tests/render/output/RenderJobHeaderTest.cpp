/*
 * Exercises two Qvrend calls that turn print settings and a job record into output: one writes the
 * record's choices back into the settings, the other assembles the text sent ahead of a job. Each
 * test first fills the settings through the fixture, makes its call on the shared manager_ and
 * record_, and then reads the settings back or searches the returned text.
 */
#include "render/output/RenderJobHeader.h"

#include <gtest/gtest.h>

#include <string>

#include "support/PjlFixture.h"

namespace {

using namespace Qvpf;

class RenderJobHeaderTest : public qvtest::PjlTest {
protected:
    // The options the record's mailbox rule may set must be listed.
    RenderJobHeaderTest()
    {
        manager_.AddFeature("OutputMethod", {"MainTray", "MailBin1", "MailBin2"});
        manager_.AddFeature("OutputBin", {"TopTray", "MainBin2"});
        manager_.AddFeature("OffsetStacking", {"OffsetPerJob", "None"});
    }
    std::string Current(const std::string& feature)
    {
        // A failed lookup is reported with the feature's name but does not stop the test, because
        // gtest's ASSERT macros cannot be used in a function that returns a value.
        std::string option;
        EXPECT_TRUE(SUCCEEDED(manager_.GetOption(feature, &option))) << feature;
        return option;
    }
};

TEST_F(RenderJobHeaderTest, MailboxOutputFollowsTheRecordOutsidePostScript)
{
    struct Case {
        const char* pdl;
        const char* method;
        const char* requested;  // member 25 of the record
        const char* methodAfter;
        const char* offsetAfter;
    };
    // For RKQ, the requested MailBin2 replaces MainTray, and ending on a mail bin turns
    // OffsetStacking to None. An empty request keeps the method, so PCL on MainTray also keeps
    // OffsetPerJob. For PS nothing moves, even though MailBin2 is requested.
    const Case cases[] = {
        {"PS", "MailBin1", "MailBin2", "MailBin1", "OffsetPerJob"},
        {"PCL", "MailBin1", "", "MailBin1", "None"},
        {"PCL", "MainTray", "", "MainTray", "OffsetPerJob"},
        {"RKQ", "MainTray", "MailBin2", "MailBin2", "None"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pdl) + " " + c.method + " " + c.requested);
        Set({{"PDLKind", c.pdl},
             {"SpecifyMailboxBin", "System"},
             {"OutputMethod", c.method},
             {"OutputBin", "TopTray"},
             {"OffsetStacking", "OffsetPerJob"}});
        SetMember(kRenderSettingsText, c.requested);
        Qvrend::ApplyJobRecordToSettings(&manager_, &record_);
        EXPECT_EQ(Current("OutputMethod"), c.methodAfter);
        EXPECT_EQ(Current("OffsetStacking"), c.offsetAfter);
    }
}

TEST_F(RenderJobHeaderTest, WithoutTheSwitchOnlyThePjlHeader)
{
    Set({{"PDLKind", "PCL"}, {"pfsst_QJTF_SpecialPages", "On"}});
    int32_t booklet = 0;
    std::string header;
    ASSERT_TRUE(Qvrend::AssembleRenderJobHeader(&manager_, &record_, &booklet, &header));
    // Searching backwards from position 0 can match only at the very start, so this is a
    // starts-with check.
    EXPECT_EQ(header.rfind("\x1b%-12345X", 0), 0u);
    EXPECT_EQ(header.find("<?xml"), std::string::npos);
    EXPECT_EQ(header.find("@PJL EOJ"), std::string::npos);
}

}  // namespace
