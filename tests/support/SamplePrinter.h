// Host tests over the sample printer: each test gets its own platform root with the sample model
// installed as "QV Sample" from a copy of the model folder, where programs the shell is asked to start are
// recorded instead.
#pragma once

#include <filesystem>
#include <string>

#include "support/TempRoot.h"

namespace qvtest {

class SamplePrinterTest : public RootedTest {
protected:
    void SetUp() override
    {
        std::string model = root_.Path() + "/model";
        std::filesystem::copy(SourceDir() + "/models/qvsample", model, std::filesystem::copy_options::recursive);
        std::string out;
        ASSERT_EQ(RunHost(root_.Path(), "printer add 'QV Sample' --model '" + model + "'", &out), 0) << out;
        // The sample's pages start its status monitor as they open; the starts are recorded, not run, so that no
        // program outlives a test or writes into its root. A test of the start itself unsets the setting.
        ASSERT_EQ(RunHost(root_.Path(), "platform set shell.record-programs 1", &out), 0) << out;
    }
};

}  // namespace qvtest
