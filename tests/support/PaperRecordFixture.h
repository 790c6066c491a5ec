// A render record over a small render description of papers and a data manager whose settings the test sets
// (FakeDdmManager), on an installed printer whose spooler knows the built-in forms: for tests of the papers,
// the printable area and the device records built from them.
//
// The description's papers, lengths in tenths of a millimetre:
//   9   "A4 paper"  2100 x 2970, fixed size;
//   8   "A3 paper"  2970 x 4200, fixed size;
//   100 "Free"      the variable-size marker (65535) as its size;
//   262 "Custom"    (in the ".cdd") 900 x 1400 to 2970 x 12000, printable at most 960 x 12000, no margins.
// The papers but the custom one have the margins left 30, top 20, right 40, bottom 50, and a printable size
// between 1000 x 1480 and 2000 x 2800.
// The settings start as: "PaperSize" "A4" (the spooler form "A4", number 9, 210000 x 297000 thousandths),
// "OutputPaperSize" "SameAsPaperSize", portrait, 600 dpi, monochrome, user paper unit 1, and every setting item
// the papers and device records read set to 0 unless listed here.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "render/items/DdmItems.h"
#include "render/pdev/OemPDEV.h"
#include "render/pdev/RenderPdev.h"
#include "support/FakeDdmManager.h"
#include "support/RenderDescriptionFixture.h"

namespace qvtest {

class PaperRecordTest : public RenderDescriptionTest {
protected:
    void SetUp() override
    {
        RenderDescriptionTest::SetUp();
        nlohmann::json source = MinimalSource(0);
        source["sizePairs"] = nlohmann::json::array({
            {{"id", 1}, {"first", {2100, 2970}}, {"second", {2100, 2970}}},
            {{"id", 2}, {"first", {2970, 4200}}, {"second", {2970, 4200}}},
            {{"id", 3}, {"first", {65535, 65535}}, {"second", {65535, 65535}}},
            {{"id", 6}, {"first", {900, 1400}}, {"second", {2970, 12000}}},
            {{"id", 10}, {"first", {30, 50}}, {"second", {40, 20}}},
            {{"id", 11}, {"first", {1000, 1480}}, {"second", {2000, 2800}}},
            {{"id", 12}, {"first", {900, 1480}}, {"second", {960, 12000}}},
            {{"id", 13}, {"first", {0, 0}}, {"second", {0, 0}}},
        });
        auto paper = [](int id, const char* name, int size, int printable, int margins) {
            return nlohmann::json{{"id", id},
                                  {"name", name},
                                  {"attribute", 0},
                                  {"size", size},
                                  {"printable", printable},
                                  {"margins", margins},
                                  {"code1", id},
                                  {"code2", 0}};
        };
        nlohmann::json custom = paper(262, "Custom", 6, 12, 13);
        custom["file"] = "cdd";
        source["papers"] = nlohmann::json::array({paper(9, "A4 paper", 1, 11, 10), paper(8, "A3 paper", 2, 11, 10),
                                                  paper(100, "Free", 3, 11, 10), custom});
        ASSERT_EQ(OpenPair(WritePair(source)), kDescriptionOk);
        printer_ = AddPrinter("Paper Printer", "Paper Driver", {"model.ddd", "model.cdd"});

        manager_.values = {{6, 0},   {7, 1},    {8, 0},   {9, 0},    {10, 0},  {11, 100}, {12, 1},
                           {15, 1},  {20, 600}, {262, 0}, {270, 0},  {292, 0}, {336, 0},  {383, 0},
                           {387, 0}, {464, 0},  {473, 0}, {1333, 0}, {1343, 0}};
        manager_.options = {{"PaperSize", "A4"}, {"OutputPaperSize", "SameAsPaperSize"}};
        manager_.attributes = {{"PaperSize/*DefaultOption:", "A4"}};
        manager_.globals = {{"*RMUserPaperUnit:", "1"}};
        manager_.optionLists = {{"PaperSize", {"A4", "A3", "SpecifySize"}}};
        DescribeOption("A4", "9", "A4", 210000, 297000);
        DescribeOption("A3", "8", "A3", 297000, 420000);
        pdev_.AttachDataManager(&manager_);
        record_ = Qvrend::CreateRenderPdev(printer_, &pdev_);
        ASSERT_NE(record_, nullptr);
        record_->dddFile = &ddd_;
        record_->cddFile = &cdd_;
        pdev_.SetRenderPdev(record_);
        Qvrend::ResetDdmCache(record_, /*fill=*/false);
    }

    void TearDown() override
    {
        // The record's description papers go before the description files they were read from.
        pdev_.SetRenderPdev(nullptr);
        RenderDescriptionTest::TearDown();
    }

    // The "PaperSize" option's number, spooler form (none when empty) and size in thousandths.
    void DescribeOption(const std::string& option, const std::string& number, const std::string& form, int width,
                        int length)
    {
        const std::string key = "PaperSize/" + option + "/";
        manager_.optionAttributes[key + "*DdmMap:"] = number;
        if (!form.empty()) {
            manager_.optionAttributes[key + "FormType"] = "0";
            manager_.optionAttributes[key + "FormName"] = form;
        }
        manager_.optionAttributeLists[key + "PaperDimension"] = {std::to_string(width), std::to_string(length)};
    }

    FakeDdmManager manager_;
    Qvrend::COemPDEVUni pdev_{nullptr, nullptr};
    Qvrend::RenderPdev* record_ = nullptr;
    HANDLE printer_ = nullptr;
};

}  // namespace qvtest
