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
#include <utility>
#include <vector>

#include "framework/description/DXDSingleton.h"
#include "host/model/BoundManager.h"
#include "support/DescriptionFixture.h"
#include "support/SampleFiles.h"

namespace qvtest {

class SampleManagerTest : public DescriptionTest {
protected:
    // Lines a test adds to the description: at its top level, and at the start of a feature's block.
    std::string topLines_;
    std::map<std::string, std::string> featureLines_;
    // Texts a test replaces (each occurrence) in the description (its main file, else its header/footer file, else
    // its fax file) and in the resource bundle's source.
    std::vector<std::pair<std::string, std::string>> descriptionEdits_;
    std::vector<std::pair<std::string, std::string>> bundleEdits_;

    void SetUp() override
    {
        DescriptionTest::SetUp();
        CopySample(kSampleMainDescription);
        for (const char* f : kSampleDescriptionIncludes) CopySample(f);
        for (const char* f : {"qvsample.cfg", "qvsample.gpd"}) CopySample(f);
        AmendDescription();
        {
            std::ifstream in(SourceDir() + "/models/qvsample/qvsample_res.json", std::ios::binary);
            std::string bundle{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
            Replace({&bundle}, bundleEdits_);
            std::ofstream(DriverPath("qvsample_res.dll"), std::ios::binary | std::ios::trunc) << bundle;
        }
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
    static constexpr const char* kEditedIncludes[] = {"qvsample_headerfooter.dxdt", "qvsample_fax.dxdt"};

    // Each edit applies to the first of the texts that holds its text.
    static void Replace(std::vector<std::string*> texts,
                        const std::vector<std::pair<std::string, std::string>>& edits)
    {
        for (const auto& [from, to] : edits) {
            std::string* target = texts.front();
            for (std::string* t : texts)
                if (t->find(from) != std::string::npos) {
                    target = t;
                    break;
                }
            ASSERT_NE(target->find(from), std::string::npos) << from;
            for (size_t at = target->find(from); at != std::string::npos; at = target->find(from, at + to.size()))
                target->replace(at, from.size(), to);
        }
    }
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
        std::vector<std::string> included;
        for (const char* file : kEditedIncludes) {
            std::ifstream in(DriverPath(file), std::ios::binary);
            included.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        std::vector<std::string*> texts = {&text};
        for (std::string& t : included) texts.push_back(&t);
        Replace(texts, descriptionEdits_);
        std::ofstream(DriverPath("qvsample.dxd"), std::ios::binary | std::ios::trunc) << text;
        for (size_t i = 0; i < included.size(); ++i)
            std::ofstream(DriverPath(kEditedIncludes[i]), std::ios::binary | std::ios::trunc) << included[i];
    }
};

}  // namespace qvtest
