// The page set-up of a render record: papers in tenths of a millimetre from the record's papers, the tray of each
// sheet side with a cover, and the quarter turn of images whose binding edge lies across the sheet.
#include "render/job/PageSetup.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "render/color/ColorSetup.h"
#include "render/description/DescriptionReader.h"
#include "render/job/JobControl.h"
#include "render/pdev/RenderPdev.h"
#include "support/RenderRecordFixture.h"

namespace {

using Qvrend::PaperGeometry;

class PageSetup : public qvtest::RenderRecordTest {
protected:
    // An A4 page of 595 x 842 points with a printable area 18 points in from every edge; the record owns the
    // description paper.
    void SetPaper(Qvrend::PaperRecord* record, uint16_t code1 = 9)
    {
        auto* paper = new DescriptionPaperRecord();
        paper->id = 9;
        paper->type = kDescriptionPaperType;
        paper->code1 = code1;
        record->paper = paper;
        record->width = 152320;
        record->length = 215552;
        record->left = record->top = 4608;
        record->right = 152320 - 4608;
        record->bottom = 215552 - 4608;
    }
};

TEST_F(PageSetup, UnitsOfTheRecordsPapers)
{
    EXPECT_EQ(Qvrend::PaperUnitsToTenths(152320), 2099);  // 595 points
    EXPECT_EQ(Qvrend::PaperUnitsToTenths(215552), 2970);  // 842 points
    EXPECT_EQ(Qvrend::PaperUnitsToTenths(0), 0);
}

TEST_F(PageSetup, PagePaperOrientationEdgesAndCustomMargins)
{
    SetPaper(&record_->inputPaper);
    manager_.values[7] = 1;
    PaperGeometry paper{};
    uint32_t orientation = 9;
    uint32_t custom = 9;
    ASSERT_EQ(Qvrend::ComputePaperGeometry(record_, &paper, &orientation, &custom), 0);
    EXPECT_EQ(paper.paperCode, 9);
    EXPECT_EQ(paper.width, 2099);
    EXPECT_EQ(paper.length, 2970);
    EXPECT_EQ(paper.printableWidth, 1972);   // 559 points
    EXPECT_EQ(paper.printableLength, 2843);  // 806 points
    EXPECT_EQ(paper.leftOffset, 64);         // (2099 - 1972 + 1) / 2
    EXPECT_EQ(paper.topOffset, 64);
    EXPECT_EQ(paper.leftMargin, 64);
    EXPECT_EQ(paper.rightMargin, 63);
    EXPECT_EQ(paper.topMargin, 64);
    EXPECT_EQ(paper.bottomMargin, 63);
    EXPECT_EQ(paper.bypass, 1);
    EXPECT_EQ(orientation, 0u);
    EXPECT_EQ(custom, 0u);

    // A turned paper swaps the extents; the orientation comes from the setting.
    record_->inputPaper.turned = 1;
    manager_.values[7] = 2;
    ASSERT_EQ(Qvrend::ComputePaperGeometry(record_, &paper, &orientation, &custom), 0);
    EXPECT_EQ(paper.width, 2970);
    EXPECT_EQ(paper.printableLength, 1972);
    EXPECT_EQ(orientation, 1u);
    record_->inputPaper.turned = 0;

    // Edge to edge: the whole paper prints.
    record_->edgeToEdge = 1;
    ASSERT_EQ(Qvrend::ComputePaperGeometry(record_, &paper, &orientation, &custom), 0);
    EXPECT_EQ(paper.printableWidth, 2099);
    EXPECT_EQ(paper.leftOffset, 0);
    EXPECT_EQ(paper.rightMargin, 0);
    EXPECT_EQ(paper.bottomMargin, 0);
    record_->edgeToEdge = 0;

    // Custom margins when on; margins that leave no printable width are not taken.
    record_->customPrintableArea = 1;
    const int16_t margins[6] = {1, 1, 50, 60, 70, 80};
    std::copy(std::begin(margins), std::end(margins), record_->customMargins);
    ASSERT_EQ(Qvrend::ComputePaperGeometry(record_, &paper, &orientation, &custom), 0);
    EXPECT_EQ(paper.leftMargin, 50);
    EXPECT_EQ(paper.rightMargin, 60);
    EXPECT_EQ(paper.topMargin, 70);
    EXPECT_EQ(paper.bottomMargin, 80);
    record_->customMargins[3] = 2049;  // 50 + 2049 = the width
    ASSERT_EQ(Qvrend::ComputePaperGeometry(record_, &paper, &orientation, &custom), 0);
    EXPECT_EQ(paper.leftMargin, 64);
    EXPECT_EQ(paper.rightMargin, 63);

    // An orientation setting other than 1 or 2 fails, and so does a record without a description paper.
    manager_.values[7] = 3;
    EXPECT_EQ(Qvrend::ComputePaperGeometry(record_, &paper, &orientation, &custom), -1);
    manager_.values[7] = 1;
    Qvrend::RenderPdev* bare = Qvrend::CreateRenderPdev(nullptr, nullptr);
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(Qvrend::ComputePaperGeometry(bare, &paper, &orientation, &custom), -1);
    Qvrend::FreeRenderPdev(bare);
}

TEST_F(PageSetup, CustomSizeAndTheOutputPapersBypassRule)
{
    SetPaper(&record_->inputPaper, 0xFFFF);
    manager_.values[7] = 1;
    PaperGeometry paper{};
    uint32_t custom = 0;
    ASSERT_EQ(Qvrend::ComputePaperGeometry(record_, &paper, nullptr, &custom), 0);
    EXPECT_EQ(custom, 1u);

    // The output paper keeps its own code and is never turned; its bypass flag follows the rule of a level-512
    // description.
    SetPaper(&record_->outputPaper);
    record_->outputPaper.turned = 1;
    DescriptionFile file;
    file.formatLevel = 512;
    record_->outputPaper.paper->owner = &file;
    record_->outputPaper.paper->bypassRule = 2;
    record_->outputPaper.paper->bypassSmallest = {1000, 1480};
    record_->outputPaper.paper->bypassLargest = {2970, 4200};
    manager_.values[262] = 9;
    PaperGeometry output{};
    output.bypass = 7;
    ASSERT_EQ(Qvrend::ComputeImageableGeometry(record_, &output), 0);
    EXPECT_EQ(output.paperCode, 9);
    EXPECT_EQ(output.width, 2099);
    EXPECT_EQ(output.length, 2970);
    EXPECT_EQ(output.leftMargin, 64);
    EXPECT_EQ(output.rightMargin, 64);
    EXPECT_EQ(output.bottomMargin, 64);
    EXPECT_EQ(output.bypass, 1);
    record_->outputPaper.paper->bypassLargest = {2000, 4200};  // narrower than A4
    ASSERT_EQ(Qvrend::ComputeImageableGeometry(record_, &output), 0);
    EXPECT_EQ(output.bypass, 0);
    // Below level 512 the flag stays as it was.
    file.formatLevel = 256;
    output.bypass = 7;
    ASSERT_EQ(Qvrend::ComputeImageableGeometry(record_, &output), 0);
    EXPECT_EQ(output.bypass, 7);
    record_->outputPaper.paper->owner = nullptr;
}

TEST_F(PageSetup, CoverTrayForTheCoversSides)
{
    manager_.values[457] = 0;
    manager_.values[13] = 15;  // automatic by form: the tray of setting item 265
    manager_.values[265] = 1;
    record_->jobNupCount = 1;
    struct Case {
        bool duplex;
        uint32_t singleSided;
        int16_t trays[3];
    };
    const Case cases[] = {
        {true, 0, {5, 5, 1}},  // the cover's front and back, then the pages' tray
        {true, 1, {5, 1, 1}},  // a single-sided cover: only its front
        {false, 0, {5, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.duplex) + " " + std::to_string(c.singleSided));
        record_->coverMode = 1;
        record_->coverTray = 5;
        record_->coverSingleSided = c.singleSided;
        for (uint32_t side = 0; side < 3; ++side)
            EXPECT_EQ(Qvrend::SelectPageTray(record_, side, c.duplex), c.trays[side]) << side;
        EXPECT_EQ(record_->coverMode, 0u);
        EXPECT_EQ(record_->firstPageTray, 1);
    }
    // The application chose tray 3: no cover for the whole job.
    manager_.values[13] = 3;
    record_->coverMode = 1;
    EXPECT_EQ(Qvrend::SelectPageTray(record_, 0, true), 3);
    EXPECT_EQ(record_->coverMode, 0u);
    // N-up and booklets keep the first side's tray.
    record_->jobNupCount = 4;
    manager_.values[13] = 2;
    EXPECT_EQ(Qvrend::SelectPageTray(record_, 1, true), 3);
    record_->jobNupCount = 1;
    record_->bookletOn = 1;
    EXPECT_EQ(Qvrend::SelectPageTray(record_, 1, true), 3);
}

TEST_F(PageSetup, ImagesTurnWhenTheBindingEdgeLiesAcrossTheSheet)
{
    PaperGeometry a4{};
    a4.paperCode = 9;
    PaperGeometry a3{};
    a3.paperCode = 8;
    PaperGeometry samePaper{};
    samePaper.paperCode = 267;
    struct Case {
        uint16_t staple, punch;
        const PaperGeometry* output;
        uint32_t orientation;
        uint16_t nup;
        uint32_t turn;
    };
    const Case cases[] = {
        {0x0303, 0, &a4, 0, 1, 1},  // left edge, portrait
        {0x0303, 0, &a4, 1, 1, 0},  // left edge, landscape
        {0x0303, 0, &a4, 0, 2, 0},  // 2-up exchanges the kinds
        {0x0303, 0, &a4, 1, 2, 1},        {0x0101, 0, &a4, 0, 8, 1},
        {0x0606, 0, &a4, 1, 1, 0},         // the mixed-size code on A4 is a side edge
        {0x0606, 0, &a3, 1, 1, 1},         // and on A3 a top edge
        {0x0606, 0, &samePaper, 1, 1, 0},  // "same as the page": the page's A4
        {0x0707, 0x0202, &a4, 1, 1, 1},    // the staple code does not decide: the punch edge does
        {0x0707, 0x0707, &a4, 0, 1, 0},    // nothing decides and there is no description
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.staple) + " " + std::to_string(c.punch) + " " + std::to_string(c.orientation) +
                     " " + std::to_string(c.nup));
        record_->stapleEdgeCode = c.staple;
        record_->punchEdgeCodeSetting = c.punch;
        EXPECT_EQ(Qvrend::CheckBindingRotation(record_, a4, *c.output, c.orientation, 1, c.nup), c.turn);
        EXPECT_EQ(record_->imageQuarterTurn, c.turn);
    }
    // A booklet counts as 2-up.
    record_->bookletOn = 1;
    record_->stapleEdgeCode = 0x0303;
    EXPECT_EQ(Qvrend::CheckBindingRotation(record_, a4, a4, 0, 1, 1), 0u);
}

TEST_F(PageSetup, PaperCodesAndSizes)
{
    PaperGeometry a4{};
    a4.width = 2100;
    a4.length = 2970;
    PaperGeometry other = a4;
    other.width = 2099;
    DescriptionPaperRecord record;
    record.type = kDescriptionPaperType;
    record.paperSize = record.paperSizeSecond = {2100, 2970};
    struct Case {
        const PaperGeometry* paper;
        uint16_t code1;
        bool sizesDiffer;
        int result;
        BYTE code;
        int32_t width, length;
    };
    const Case cases[] = {
        {&a4, 0, false, 0, 'Q', 2100, 2970},    // no device code: a custom size
        {&a4, 0x0105, false, 0, 0x05, 0, 0},    // a device paper goes by its code
        {&a4, 'Q', false, 0, 'Q', 2100, 2970},  // a device custom size carries its size
        {&a4, 0x0105, true, -1, 0, 0, 0},       // nominal and device sizes differ: a coded paper cannot go
        {&a4, 'Q', true, 0, 0x05, 0, 0},        // an A4-sized custom paper goes as A4
        {&other, 'Q', true, 0, 'Q', 2099, 2970},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.code1) + " " + std::to_string(c.sizesDiffer) + " " +
                     std::to_string(c.paper->width));
        record.code1 = c.code1;
        record.paperSizeSecond = c.sizesDiffer ? DescriptionPair{2101, 2970} : DescriptionPair{2100, 2970};
        BYTE code = 0;
        int32_t size[2] = {-1, -1};
        ASSERT_EQ(Qvrend::GetPaperCode(*c.paper, &record, &code, size), c.result);
        if (c.result != 0) continue;
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(size[0], c.width);
        EXPECT_EQ(size[1], c.length);
    }
    // Without a description paper: a custom size; the offsets in millimetres.
    BYTE code = 0;
    float millimetres[2] = {};
    ASSERT_EQ(Qvrend::GetPaperOffsets(record_, other, &code, millimetres), 0);
    EXPECT_EQ(code, 'Q');
    EXPECT_FLOAT_EQ(millimetres[0], 209.9f);
    EXPECT_FLOAT_EQ(millimetres[1], 297.0f);
}

TEST_F(PageSetup, OrientationCodes)
{
    struct Case {
        Qvrend::SideOrientation side;
        bool full;
        uint32_t code;
    };
    auto side = [](uint32_t orientation, uint16_t nup, uint32_t rotated) {
        Qvrend::SideOrientation s;
        s.orientation = orientation;
        s.nupCount = nup;
        s.cellsRotated = rotated;
        return s;
    };
    auto booklet = [](uint32_t orientation, uint32_t binding) {
        Qvrend::SideOrientation s;
        s.orientation = orientation;
        s.bookletOn = true;
        s.bookletBinding = binding;
        return s;
    };
    Qvrend::SideOrientation poster = side(0, 1, 0);
    poster.posterTwoByOne = true;
    Qvrend::SideOrientation posterLandscape = poster;
    posterLandscape.orientation = 1;
    const Case cases[] = {
        {side(0, 1, 0), false, 1}, {side(1, 1, 0), false, 3},  {side(0, 2, 1), true, 3}, {side(0, 2, 1), false, 99},
        {booklet(1, 1), true, 2},  {booklet(0, 1), true, 3},   {booklet(1, 2), true, 1}, {booklet(0, 2), true, 4},
        {booklet(0, 0), true, 0},  {booklet(0, 1), false, 99}, {poster, false, 3},       {posterLandscape, false, 1},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        uint32_t code = 99;
        Qvrend::ComputeOrientationCode(cases[i].side, &code, cases[i].full);
        EXPECT_EQ(code, cases[i].code) << i;
    }
    // Pages the device turns by half a turn.
    EXPECT_EQ(Qvrend::SheetOrientationCode(1, false, 2), 2u);
    EXPECT_EQ(Qvrend::SheetOrientationCode(1, false, 1), 1u);
    EXPECT_EQ(Qvrend::SheetOrientationCode(3, true, 1), 4u);
    EXPECT_EQ(Qvrend::SheetOrientationCode(4, true, 3), 3u);
    EXPECT_EQ(Qvrend::SheetOrientationCode(3, true, 2), 3u);
}

TEST_F(PageSetup, BinCodeWithoutADescriptionStillRecordsTheTray)
{
    BYTE bin = 0x55;
    EXPECT_EQ(Qvrend::GetInputBinCode(record_, 261, &bin), -1);
    EXPECT_EQ(bin, 0x55);
    EXPECT_EQ(record_->pageInputBin, 261u);
    EXPECT_TRUE(Qvrend::QueryCapability(record_, 16));
    EXPECT_FALSE(Qvrend::QueryCapability(record_, 0x2000));
}

}  // namespace

TEST_F(PageSetup, ANewSheetSideRefreshesTheDuplexKindAndTheCoverTray)
{
    // Per-page duplex: setting item 16 becomes the side's kind (2 long edge, 3 short edge, else 1 simplex).
    record_->perPageDuplex = 1;
    manager_.values[16] = 3;
    Qvrend::PageSettingsChange change = Qvrend::RefreshPageSettings(record_);
    EXPECT_TRUE(change.changed && change.duplexChanged);
    EXPECT_EQ(record_->job.pageDuplexKind, 3u);
    EXPECT_EQ(record_->jobDuplex, 2u);
    change = Qvrend::RefreshPageSettings(record_);
    EXPECT_FALSE(change.changed || change.duplexChanged);
    manager_.values[16] = 7;
    change = Qvrend::RefreshPageSettings(record_);
    EXPECT_TRUE(change.duplexChanged);
    EXPECT_EQ(record_->job.pageDuplexKind, 1u);
    EXPECT_EQ(record_->jobDuplex, 1u);

    // A cover in duplex: the first sheet's two sides from the cover tray, the third side from the job's tray.
    record_->perPageDuplex = 0;
    record_->jobDuplex = 2;
    record_->coverMode = 1;
    record_->coverTray = 3;
    manager_.values[13] = 15;  // automatic by form: the tray of setting item 265
    manager_.values[265] = 1;
    record_->job.layout.tray = 3;
    record_->physicalPageCount = 1;
    EXPECT_FALSE(Qvrend::RefreshPageSettings(record_).changed);
    EXPECT_EQ(record_->job.layout.tray, 3);
    record_->physicalPageCount = 2;
    EXPECT_TRUE(Qvrend::RefreshPageSettings(record_).changed);
    EXPECT_EQ(record_->coverMode, 0u);
    // Tray 1 has no bin record in this record's description: the side goes to the automatic tray.
    EXPECT_EQ(record_->job.layout.tray, 7);
}

TEST_F(PageSetup, TheFirstPagesLayoutTakesTheResolutionAndTheOneUpValues)
{
    SetPaper(&record_->inputPaper);
    SetPaper(&record_->outputPaper);
    manager_.values[7] = 2;
    struct Case {
        int32_t item;
        uint32_t dpi;
    } cases[] = {{0, 600}, {-300, 600}, {1200, 1200}};
    for (const Case& c : cases) {
        manager_.values[20] = c.item;
        Qvrend::SetupJobFromSettings(record_, nullptr, nullptr);
        const Qvrend::PageLayout& layout = record_->job.layout;
        EXPECT_EQ(layout.resolutionX, c.dpi) << c.item;
        EXPECT_EQ(layout.resolutionY, c.dpi) << c.item;
        EXPECT_EQ(layout.landscape, 1u);
        EXPECT_EQ(layout.orientationCode, 3u);  // landscape, one page per side
        EXPECT_EQ(layout.nupCount, 1u);
        EXPECT_EQ(layout.zoomPercent, 100u);
        EXPECT_EQ(layout.scaleX, 10000u);
        EXPECT_EQ(record_->job.physicalPageNumber, 1u);
    }
    // The colour conversions belong to the job, which ends without this record's flow.
    Qvrend::FreeColorConversion(record_->colorState);
    record_->colorState = nullptr;
}

// The job information at the first page: the job-owner texts of the record's block go into the document's
// record, and the security-marking blocks are copied with the outputs they ask for. With the marking's data
// the marking is on while the options are read, and its setting is put back afterwards.
TEST_F(PageSetup, TheFirstPageTakesTheJobInformation)
{
    SetPaper(&record_->inputPaper);
    SetPaper(&record_->outputPaper);
    manager_.values[7] = 1;
    manager_.values[16] = 1;
    manager_.values[1339] = 0;
    manager_.options["pfsst_PJLUTF8"] = "On";
    auto owned = std::make_unique<Qvrend::DocumentInfoUni>();
    Qvrend::DocumentInfoUni* info = owned.get();
    pdev_.SetDocumentInfo(std::move(owned));
    // The application named the document through its escape: flag bit 6, text 7 at byte 588.
    record_->jobOwnerInfo[0] = 0x40;
    std::memcpy(record_->jobOwnerInfo + 588, "Minutes", 8);
    info->jobInfo.securityMarkingSettings.bytes = {1, 2, 3};
    info->jobInfo.securityMarkingData.bytes = {9, 8};
    // The stream's record of the marking's outputs: {1, 3}.
    info->extraValues[0] = 1;
    info->extraValues[1] = 3;

    // The record has no description, so its bins cannot be looked up and the set-up as a whole answers -1; what
    // it took from the job information is there all the same.
    Qvrend::SetupJobFromSettings(record_, nullptr, nullptr);
    WCHAR name[32] = {};
    EXPECT_TRUE(info->jobInfo.GetEscapeOwnerStringW(33, name, sizeof name));
    EXPECT_EQ(std::u16string(name), u"Minutes");
    EXPECT_TRUE(info->jobInfo.IsUtf8());
    const Qvrend::JobState& job = record_->job;
    ASSERT_EQ(job.swbSettingsSize, 3u);
    EXPECT_EQ(std::vector<BYTE>(job.swbSettings, job.swbSettings + 3), (std::vector<BYTE>{1, 2, 3}));
    ASSERT_EQ(job.swbExtraSize, 2u);
    EXPECT_EQ(std::vector<BYTE>(job.swbExtra, job.swbExtra + 2), (std::vector<BYTE>{9, 8}));
    EXPECT_EQ(record_->swbJobFlag, 1u);
    EXPECT_EQ(record_->swbOutputCount, 3);
    // The options saw the marking on: the job is recorded and its header waits.
    EXPECT_EQ(record_->securityMarking, 1u);
    EXPECT_EQ(record_->storedJob, 1u);
    EXPECT_EQ(record_->deferJobHeader, 1);
    EXPECT_EQ(manager_.values[1339], 0);

    struct Case {
        const char* what;
        std::vector<BYTE> settings, data;
        int requested;
        bool refuseWrites;
        uint32_t flag, marking;
        int outputs;
    } cases[] = {
        // The settings alone do not switch the marking on; the document's own count comes first.
        {"settings only", {5}, {}, 2, false, 1, 0, 2},
        // A later job without blocks keeps nothing of the earlier one.
        {"no blocks", {}, {}, 0, false, 0, 0, 0},
        // The marking's data with a setting that cannot be switched: not on (the set-up fails, which the job
        // flow shows).
        {"refused", {5}, {7}, 0, true, 1, 0, 3},
    };
    for (const Case& c : cases) {
        info->jobInfo.securityMarkingSettings.bytes = c.settings;
        info->jobInfo.securityMarkingData.bytes = c.data;
        info->swbOutputCount = c.requested;
        manager_.refuseWrites = c.refuseWrites;
        Qvrend::SetupJobFromSettings(record_, nullptr, nullptr);
        EXPECT_EQ(record_->swbJobFlag, c.flag) << c.what;
        EXPECT_EQ(record_->securityMarking, c.marking) << c.what;
        EXPECT_EQ(record_->swbOutputCount, c.outputs) << c.what;
        EXPECT_EQ(job.swbSettingsSize, c.settings.size()) << c.what;
        EXPECT_EQ(job.swbExtraSize, c.data.size()) << c.what;
        EXPECT_EQ(job.swbExtra != nullptr, !c.data.empty()) << c.what;
        EXPECT_EQ(manager_.values[1339], 0) << c.what;
    }
    Qvrend::FreeJobResources(record_);
    EXPECT_EQ(job.swbSettings, nullptr);
    EXPECT_EQ(job.swbSettingsSize, 0u);
}
