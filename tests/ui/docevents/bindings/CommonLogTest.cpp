// The common log: silent until a threshold and a base name are set, then one stamped line per call in the
// temporary folder's "<base name>.log".
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "qvplatform/Platform.h"
#include "support/TempRoot.h"
#include "ui/docevents/bindings/CommonLog.h"
#include "windows.h"

namespace Qvui {
namespace {

// The threshold and base name are set through free functions and outlive each fixture object, so
// TearDown must clear them or one test's settings would carry into the next.
class CommonLogTest : public qvtest::RootedTest {
protected:
    void SetUp() override
    {
        // 2024-05-06 07:08:09 local time.
        qvp::SetSetting("clock.fixed", "2024-05-06T07:08:09Z");
        // A zero offset makes local time equal the fixed UTC clock, so every expected stamp reads
        // 07:08:09.
        qvp::SetSetting("clock.tzoffset", "0");
        WCHAR folder[MAX_PATH] = {};
        const DWORD length = GetTempPathW(MAX_PATH, folder);
        ASSERT_GT(length, 0u);
        // GetTempPathW ends its result with a backslash, so the file name is appended directly.
        // MapPath then gives the host path that std::ifstream can open.
        path_ = qvp::MapPath(std::u16string(folder, length) + u"qvtestlog.log");
    }
    void TearDown() override
    {
        SetCommonLogThreshold(0);
        SetCommonLogBaseName(std::u16string());
    }
    void TurnOn(int threshold)
    {
        SetCommonLogThreshold(threshold);
        SetCommonLogBaseName(u"qvtestlog");
    }
    std::string Written() const
    {
        // Binary mode keeps the "\r\n" endings visible to the comparisons.
        std::ifstream in(path_, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    std::string path_;
};

TEST_F(CommonLogTest, NothingIsWrittenWhileTheThresholdIsZero)
{
    SetCommonLogBaseName(u"qvtestlog");
    EXPECT_EQ(CommonLogPrint(kCommonLogError, "coremain", 609, nullptr, "text %d", 1), 0);
    EXPECT_EQ(CommonLogPrint(kCommonLogNone, nullptr, 0, nullptr, "text"), 0);
    // A threshold without a base name writes nothing either.
    SetCommonLogThreshold(1);
    SetCommonLogBaseName(std::u16string());
    EXPECT_EQ(CommonLogPrint(kCommonLogError, nullptr, 0, nullptr, "text"), 0);
    EXPECT_FALSE(std::filesystem::exists(path_));
    // A null format answers -1 even while the log is off, whereas a suppressed line answers 0.
    EXPECT_EQ(CommonLogPrint(kCommonLogError, nullptr, 0, nullptr, nullptr), -1);
}

TEST_F(CommonLogTest, ALineCarriesTheStampTheLevelAndTheSource)
{
    TurnOn(kCommonLogWarn);
    // The source path is cut to its last component and joined with the line number, giving
    // "coremain(609)".
    EXPECT_EQ(CommonLogPrint(kCommonLogError, "C:\\src\\common\\coremain", 609, nullptr,
                             "Cannot load the Printer DLL [name = %s, err = %d].", "x.qpl", 126),
              0);
    // Below the threshold: nothing.
    EXPECT_EQ(CommonLogPrint(kCommonLogNotice, "coremain", 1, nullptr, "quiet"), 0);
    // A level equal to the threshold is still written. With no source file, the function name
    // alone stands before the text.
    EXPECT_EQ(CommonLogPrint(kCommonLogWarn, nullptr, 0, "Load", "plain"), 0);
    EXPECT_EQ(
        Written(),
        "2024/05/06 07:08:09 QVPS[ERROR]: coremain(609): Cannot load the Printer DLL [name = x.qpl, err = 126].\r\n"
        "2024/05/06 07:08:09 QVPS[WARN]: Load: plain\r\n");
}

TEST_F(CommonLogTest, OnlyAFinalLineFeedIsDropped)
{
    TurnOn(kCommonLogInfo);
    CommonLogWrite("first\nsecond");
    CommonLogWrite("third\n");
    // An empty text still produces a line, made of the stamp, its trailing space and the line
    // ending.
    CommonLogWrite("");
    EXPECT_EQ(Written(),
              "2024/05/06 07:08:09 first\nsecond\r\n"
              "2024/05/06 07:08:09 third\r\n"
              "2024/05/06 07:08:09 \r\n");
}

TEST_F(CommonLogTest, LongMessagesAreCutAndABaseNameWithAFolderWritesNothing)
{
    TurnOn(kCommonLogInfo);
    const std::string longText(400, 'm');
    // The 255-character limit applies to the formatted message alone: 400 characters become 255,
    // and the stamp and level come on top.
    EXPECT_EQ(CommonLogPrint(kCommonLogInfo, nullptr, 0, nullptr, "%s", longText.c_str()), 0);
    EXPECT_EQ(Written(), "2024/05/06 07:08:09 QVPS[INFO]: " + std::string(255, 'm') + "\r\n");
    SetCommonLogBaseName(u"..\\elsewhere");
    CommonLogWrite("text");
    // The earlier file is unchanged, so the refused base name does not fall back to the previous
    // one.
    EXPECT_EQ(Written(), "2024/05/06 07:08:09 QVPS[INFO]: " + std::string(255, 'm') + "\r\n");
}

}  // namespace
}  // namespace Qvui
