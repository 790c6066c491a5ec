// Host tests over the sample printer: each test gets its own platform root with the sample model
// installed as "QV Sample" from a copy of the model folder.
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
    }
};

}  // namespace qvtest
