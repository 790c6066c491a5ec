// The sample printer installed from a copy of its model whose description a test may amend, with its loaded
// description and a device-model manager over it and the Unidrv core, as a plug-in has them.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>

#include "framework/description/DXDSingleton.h"
#include "host/model/BoundManager.h"
#include "support/DescriptionFixture.h"

namespace qvtest {

class SampleManagerTest : public DescriptionTest {
protected:
    // Lines a test adds to the description: at its top level, and at the start of a feature's block.
    std::string topLines_;
    std::map<std::string, std::string> featureLines_;

    void SetUp() override
    {
        DescriptionTest::SetUp();
        for (const char* f :
             {"qvsample.dxd", "qvsample_ui.dxdt", "qvsample_customform.dxdt", "qvsample.cfg", "qvsample.gpd"})
            CopySample(f);
        AmendDescription();
        std::filesystem::copy_file(SourceDir() + "/models/qvsample/qvsample_res.json",
                                   DriverPath("qvsample_res.dll"));
        // The bundle's picture files lie beside it.
        std::filesystem::copy_file(SourceDir() + "/models/qvsample/customform_shared.bmp",
                                   DriverPath("customform_shared.bmp"));
        printer_ = AddPrinter("QV Sample", "QV Sample Printer", {"qvsample.dxd", "qvsample.cfg", "qvsample_res.dll"});
        description_ = loader_.GetDescription(printer_);
        ASSERT_NE(description_, nullptr);
        std::string error;
        bound_ = qvhost::BoundManager::Open(description_, printer_, qvp::CoreKind::Unidrv,
                                            qvp::ImportHostPath(DriverPath("qvsample.gpd")), &error);
        ASSERT_NE(bound_, nullptr) << error;
        ASSERT_EQ(Manager().Initialize(1), S_OK);
    }

    Qvpf::CDeviceModelMgr& Manager() { return bound_->Manager(); }

    HANDLE printer_ = nullptr;
    Qvpf::CDXDSingleton loader_;
    Qvpf::CDeviceDescription_PlugIn* description_ = nullptr;
    std::unique_ptr<qvhost::BoundManager> bound_;

private:
    void AmendDescription()
    {
        std::ifstream in(DriverPath("qvsample.dxd"), std::ios::binary);
        std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        for (const auto& [feature, lines] : featureLines_) {
            const std::string opening = "*Feature: " + feature + "\n{\n";
            const size_t at = text.find(opening);
            ASSERT_NE(at, std::string::npos) << feature;
            text.insert(at + opening.size(), lines);
        }
        text += topLines_;
        std::ofstream(DriverPath("qvsample.dxd"), std::ios::binary | std::ios::trunc) << text;
    }
};

}  // namespace qvtest
