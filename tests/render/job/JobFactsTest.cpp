// The job-information lines of jobs of the sample printer: the job options loaded from the printer's settings
// over its description and core, the record's counters of a job that printed its pages, and the lines the
// trailer carries.
#include "render/job/JobFacts.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/ddm/DeviceModelMgrDdm.h"
#include "host/model/BoundManager.h"
#include "render/items/DdmItems.h"
#include "render/items/StreamVersion.h"
#include "render/job/JobOptions.h"
#include "render/pdev/OemPDEV.h"
#include "render/pdev/RenderPdev.h"
#include "support/SampleManager.h"

namespace {

class SampleJobFacts : public qvtest::SampleManagerTest {
protected:
    void SetUp() override
    {
        SampleManagerTest::SetUp();
        if (HasFatalFailure()) return;
        std::string error;
        bound_ = qvhost::BoundManager::Open(description_, printer_, qvp::CoreKind::Unidrv,
                                            qvp::ImportHostPath(DriverPath("qvsample.gpd")), &error,
                                            qvhost::BoundManager::Start::UserDefaults,
                                            std::make_unique<Qvpf::CDeviceModelMgrDdm>());
        ASSERT_NE(bound_, nullptr) << error;
        ASSERT_EQ(Manager().Initialize(1), S_OK);
    }

    // A render record of a job with the settings, its options loaded as the document start loads them.
    Qvrend::RenderPdev* StartJob(const std::vector<std::pair<std::string, std::string>>& pairs)
    {
        for (const auto& [feature, option] : pairs) EXPECT_EQ(Manager().SetOption(feature, option), S_OK) << feature;
        auto& ddm = static_cast<Qvpf::CDeviceModelMgrDdm&>(Manager());
        ddm.EnsureDdmAdapters();
        pdev_ = std::make_unique<Qvrend::COemPDEVUni>(printer_, description_);
        pdev_->AttachDataManager(&ddm);
        Qvrend::RenderPdev* record = Qvrend::CreateRenderPdev(printer_, pdev_.get());
        if (!record) return nullptr;
        pdev_->SetRenderPdev(record);
        Qvrend::SetDdmVariantFromDescription(record);
        Qvrend::ResetDdmCache(record, /*fill=*/true);
        const DEVMODEW devmode{};
        const int settings = 0;
        EXPECT_EQ(Qvrend::LoadJobOptions(record, Qvrend::GetSpecVersion(record), &settings, &devmode), 0);
        return record;
    }

    // The lines of a job of A4 pages drawn in black from tray 1, sheets as the page control counts them,
    // written through the render job's 513-byte buffer.
    std::string Lines(Qvrend::RenderPdev* record, size_t pages, size_t sheets, const Qvrend::QvJobProgress& progress)
    {
        std::unique_ptr<Qvrend::QvJobInfoData> info;
        EXPECT_EQ(Qvrend::CreateQvJobInfo(&info), 0);
        for (size_t n = 0; n < pages; ++n) {
            Qvrend::QvPageProgress page;
            page.paperWidth = 2100;
            page.paperLength = 2970;
            page.pageMarkState = 1;
            page.pageInputBin = 1;
            page.layoutDuplexKind = progress.layoutDuplexKind;
            EXPECT_EQ(Qvrend::AddJobInfoPage(record, info.get(), page), 0);
        }
        record->physicalPageCount = static_cast<uint16_t>(pages);
        record->logicalPageCount = static_cast<uint16_t>(pages);
        record->sheetCount = sheets > 0 ? static_cast<uint32_t>(sheets - 1) : 0;
        EXPECT_EQ(Qvrend::FinishJobInfo(record, info.get(), progress), 0);
        std::string text;
        char buffer[513];
        int more = 1;
        while (more) {
            const int placed = Qvrend::WriteQvJobInfoComments(info.get(), buffer, sizeof buffer, &more, nullptr);
            if (placed < 0) {
                ADD_FAILURE() << "the writer failed";
                break;
            }
            text.append(buffer, static_cast<size_t>(placed));
        }
        return text;
    }

    std::unique_ptr<Qvrend::COemPDEVUni> pdev_;
};

std::string Prefixed(const std::vector<std::string>& items)
{
    std::string text;
    for (const std::string& item : items) text += "@PJL COMMENT QVJOBINFO " + item + "\n";
    return text;
}

TEST_F(SampleJobFacts, AStapledPunchedDuplexJob)
{
    // A grey long-edge duplex job, one staple and two holes at the left of a portrait page: the sample's staple
    // setting asks for the corner that the orientation decides (0x0306), its punch edge is the left (0x0303).
    Qvrend::RenderPdev* record = StartJob({{"OutputColor", "Gray"},
                                           {"Duplex", "DuplexLongEdge"},
                                           {"StapleInMenu", "Staple1"},
                                           {"PunchHoleInMenu", "2Hole"},
                                           {"pfsst_PJLJobInfoCommentExtention", "On"}});
    ASSERT_NE(record, nullptr);
    Qvrend::QvJobProgress progress;
    progress.layoutDuplexKind = 2;
    progress.sheetOrientation = 1;
    progress.bindMarginEdge = 1;
    const std::string page = "PAGEINFO=SIZE[210.0X297.0]:MODE[MONOCHROME]:INTRAY[1]:DUPLEX[DUPLEX]";
    EXPECT_EQ(Lines(record, 3, 2, progress), Prefixed({"VERSION=1.5.0",
                                                       "BEGIN",
                                                       "PDLTYPE=PDL[KOLMI]:VERSION[2.0.8]",
                                                       "JOBTYPE=PRINT",
                                                       "STOREDJOBTYPE=IMMEDIATE",
                                                       "JOBCOPIES=1",
                                                       "PAGECOPIES=1",
                                                       "DUPLEXTYPE=DUPLEX",
                                                       "COLORMODE=GRAYSCALE",
                                                       "NUP=1",
                                                       "POSTER=1",
                                                       "BOOKLETTYPE=TYPE[NOBOOKLET]",
                                                       "PAGEORDER=1TON",
                                                       "STAPLE=ON",
                                                       "STAPLEEX=TOPLEFT",
                                                       "SADDLESTAPLE=OFF",
                                                       "PUNCH=ON",
                                                       "PUNCHEX=HOLES[TWO]:LOCATION[LEFT]",
                                                       "SLIPSHEET=NOSLIPSHEET",
                                                       "TONERSAVE=OFF",
                                                       "ORIENTATION=PORTRAIT",
                                                       "MIXEDSIZETYPE=NONE",
                                                       "BINDMARGIN=LEFT",
                                                       "CUD=OFF",
                                                       "PHYSICALPAGES=3",
                                                       "LOGICALPAGES=3",
                                                       "ESTIMATEDSHEETS=2",
                                                       "PAGEINFOBEGIN",
                                                       page,
                                                       page,
                                                       page,
                                                       "PAGEINFOEND",
                                                       "WM=OFF",
                                                       "END"}));
    EXPECT_EQ(record->stapleCode, 0x0103);
}

TEST_F(SampleJobFacts, SheetEstimatesOfPlainPosterAndBookletJobs)
{
    struct Case {
        const char* layout;
        size_t pages, sheets;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        // One simplex sheet is one sheet, not zero.
        {"None", 1, 1, {"DUPLEXTYPE=SIMPLEX", "POSTER=1", "ESTIMATEDSHEETS=1"}},
        // A 2 x 2 poster of one page takes four sheets.
        {"Poster", 1, 1, {"POSTER=4", "ESTIMATEDSHEETS=4"}},
        // Five booklet pages fold into two sheets printed on the short edge.
        {"Booklet",
         5,
         2,
         {"DUPLEXTYPE=TUMBLE", "BOOKLETTYPE=TYPE[NONEDIVIDE]", "ESTIMATEDSHEETS=2", "DUPLEX[TUMBLE]"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layout);
        Qvrend::RenderPdev* record =
            StartJob({{"PageLayout", c.layout}, {"pfsst_PJLJobInfoCommentExtention", "Off"}});
        ASSERT_NE(record, nullptr);
        const std::string text = Lines(record, c.pages, c.sheets, {});
        for (const std::string& line : c.expected)
            EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
        EXPECT_EQ(text.find("ORIENTATION="), std::string::npos);
        EXPECT_NE(text.find("STAPLE=OFF\n"), std::string::npos);
    }
}

TEST_F(SampleJobFacts, AJobWithoutPagesEstimatesNoSheets)
{
    Qvrend::RenderPdev* record = StartJob({});
    ASSERT_NE(record, nullptr);
    const std::string text = Lines(record, 0, 0, {});
    EXPECT_NE(text.find("ESTIMATEDSHEETS=0\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("PHYSICALPAGES"), std::string::npos);
    EXPECT_EQ(text.find("PAGEINFO"), std::string::npos);
}

TEST_F(SampleJobFacts, ADirectFaxJobCountsItsCoverSheet)
{
    Qvrend::RenderPdev* record = StartJob({});
    ASSERT_NE(record, nullptr);
    record->directFax = 1;
    Qvrend::QvJobProgress progress;
    progress.faxCoverPage = true;
    // Two sheets begun and the cover sheet, which does not advance the sheet counter.
    std::string text = Lines(record, 2, 2, progress);
    EXPECT_NE(text.find("JOBTYPE=DIRECTFAX\n"), std::string::npos) << text;
    EXPECT_NE(text.find("ESTIMATEDSHEETS=3\n"), std::string::npos) << text;
    // Without a cover page it is the sheets alone; a fax of kind 1 is a print job.
    progress.faxCoverPage = false;
    text = Lines(record, 2, 2, progress);
    EXPECT_NE(text.find("ESTIMATEDSHEETS=2\n"), std::string::npos) << text;
    progress.faxCoverPage = true;
    progress.faxKind = 1;
    text = Lines(record, 2, 2, progress);
    EXPECT_NE(text.find("JOBTYPE=PRINT\n"), std::string::npos) << text;
    EXPECT_NE(text.find("ESTIMATEDSHEETS=2\n"), std::string::npos) << text;
}

}  // namespace
