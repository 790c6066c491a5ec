// The platform root and its settings.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "qvplatform/Platform.h"
#include "support/TempRoot.h"
#include "windows.h"

namespace {

TEST(PlatformState, SettingsAreKeptPerRoot)
{
    qvtest::TempRoot a;
    qvp::SetSetting("acp", "932");
    EXPECT_EQ(qvp::GetSetting("acp").value_or(""), "932");
    EXPECT_TRUE(std::filesystem::exists(a.Path() + "/state.db"));
    {
        qvtest::TempRoot b;
        EXPECT_FALSE(qvp::GetSetting("acp").has_value());
    }
    qvp::SetRoot(a.Path());
    EXPECT_EQ(qvp::GetSetting("acp").value_or(""), "932");
    qvp::DeleteSetting("acp");
    EXPECT_FALSE(qvp::GetSetting("acp").has_value());
}

TEST(PlatformState, LastErrorIsPerThread)
{
    SetLastError(ERROR_MORE_DATA);
    DWORD other = 12345;
    std::thread([&] { other = GetLastError(); }).join();
    EXPECT_EQ(other, 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MORE_DATA));
}

}  // namespace
