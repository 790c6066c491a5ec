// qvhost's command line: help, dispatch and misuse.
#include <gtest/gtest.h>

#include "support/TempRoot.h"

namespace {

TEST(HostCommandLine, HelpListsTheCommands)
{
    qvtest::TempRoot root;
    std::string out;
    ASSERT_EQ(qvtest::RunHost(root.Path(), "--help", &out), 0);
    EXPECT_NE(out.find("usage: qvhost COMMAND"), std::string::npos) << out;
    EXPECT_NE(out.find("platform"), std::string::npos) << out;
}

TEST(HostCommandLine, MisuseExitsNonZeroWithAMessage)
{
    qvtest::TempRoot root;
    struct Case {
        const char* args;
        int code;
        const char* message;
    } cases[] = {
        {"", 2, "usage: qvhost"},
        {"no-such-command", 2, "unknown command 'no-such-command'"},
        {"platform", 2, "missing subcommand"},
        {"platform frobnicate", 2, "bad arguments"},
        {"platform get never.set", 1, "is not set"},
        // A bad number is named by what it is, before any printer is looked for.
        {"ddm P get x", 2, "bad id 'x'"},
        {"ddm P set 289 y", 2, "bad value 'y'"},
        {"devcaps P 70000", 2, "bad capability '70000'"},
        {"forms P add Card 0 5", 2, "bad width '0'"},
        {"forms P add Card 5 0", 2, "bad length '0'"},
        // A port no device can have is the caller's mistake, as a bad host is.
        {"device-query P 127.0.0.1:99999", 2, "bad port '99999'"},
        {"device-query P [::1]:0", 2, "bad port '0'"},
    };
    for (const auto& c : cases) {
        std::string out;
        EXPECT_EQ(qvtest::RunHost(root.Path(), c.args, &out), c.code) << c.args;
        EXPECT_NE(out.find(c.message), std::string::npos) << c.args << ": " << out;
    }
}

TEST(HostCommandLine, PlatformSettingsPersistAcrossRuns)
{
    qvtest::TempRoot root;
    std::string out;
    ASSERT_EQ(qvtest::RunHost(root.Path(), "platform set acp 932", &out), 0) << out;
    ASSERT_EQ(qvtest::RunHost(root.Path(), "platform get acp", &out), 0) << out;
    EXPECT_EQ(out, "932\n");
}

}  // namespace
