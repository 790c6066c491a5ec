// Saves of a printer's settings by different users of one machine: the printer's settings are everyone's, so
// every user's save takes the same lock, and a save that does not get it within its wait changes nothing.
#include <thread>

#include "framework/settings/SettingsSaveLock.h"
#include "qvplatform/Scoped.h"
#include "support/SamplePrinter.h"
#include "windows.h"

namespace qvtest {
namespace {

using SettingsSaveLockTest = SamplePrinterTest;

// Round after round two users change one printer setting each at the same moment. Each save writes every
// printer setting of the area again, so without one lock for both, one would write back the other's old
// value; after every round both changes are there.
TEST_F(SettingsSaveLockTest, TwoUsersSavingPrinterSettingsAtOnceLoseNothing)
{
    std::string out;
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        const std::string option = round % 2 ? "On" : "Off";  // the defaults are On: every round changes both
        int codes[2] = {-1, -1};
        std::string outs[2];
        std::thread alice([&] {
            codes[0] =
                RunHostAs("alice", root_.Path(),
                          "settings 'QV Sample' DisplayOversizedPaper=" + option + " --scope printer </dev/null",
                          &outs[0]);
        });
        codes[1] = RunHostAs("bob", root_.Path(),
                             "settings 'QV Sample' pfsst_DisplayUserSize=" + option + " --scope printer </dev/null",
                             &outs[1]);
        alice.join();
        ASSERT_EQ(codes[0], 0) << outs[0];
        ASSERT_EQ(codes[1], 0) << outs[1];
        ASSERT_EQ(RunHostAs("carol", root_.Path(), "settings 'QV Sample'", &out), 0) << out;
        EXPECT_EQ(ListedOption(out, "DisplayOversizedPaper"), option) << out;
        EXPECT_EQ(ListedOption(out, "pfsst_DisplayUserSize"), option) << out;
    }
}

// Another user's save finds the printer's lock held (by this process) past its wait: it fails with its reason
// and changes nothing. Once the lock is let go the same save is kept.
TEST_F(SettingsSaveLockTest, ASaveThatWaitsPastTheLimitFailsAndChangesNothing)
{
    qvp::ScopedPrinter printer;
    ASSERT_TRUE(OpenPrinterW(u"QV Sample", qvp::Out(printer), nullptr));
    const std::string change = "settings 'QV Sample' DisplayOversizedPaper=Off --scope printer </dev/null";
    std::string out;
    {
        Qvpf::CSettingsSaveLock held(printer.get());
        ASSERT_FALSE(held.Failed());
        EXPECT_EQ(RunHostAs("bob", root_.Path(), change, &out), 1) << out;
        EXPECT_NE(out.find("kept the printer's settings locked for saving longer than 10 seconds; nothing is saved"),
                  std::string::npos)
            << out;
    }
    ASSERT_EQ(RunHost(root_.Path(), "settings 'QV Sample'", &out), 0) << out;
    EXPECT_EQ(ListedOption(out, "DisplayOversizedPaper"), "On") << out;
    ASSERT_EQ(RunHostAs("bob", root_.Path(), change, &out), 0) << out;
    EXPECT_EQ(ListedOption(out, "DisplayOversizedPaper"), "Off") << out;
}

}  // namespace
}  // namespace qvtest
