// One record for both plug-ins: a special-pages list made from the sample printer's dialog settings, serialised
// by the user interface and handed to the rendering plug-in's job through "qvhost pjl --render", gives a job
// ticket that names the paper, the sides and the cover printing chosen in the list.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include "framework/description/DXDSingleton.h"
#include "framework/facade/DataMgr.h"
#include "host/model/BoundManager.h"
#include "qvplatform/Platform.h"
#include "qvplatform/Spooler.h"
#include "support/SamplePrinter.h"
#include "ui/specialpages/SP_ListViewDisplayInfo.h"
#include "windows.h"

namespace {

class SPRecordToTicket : public qvtest::SamplePrinterTest {
protected:
    void SetUp() override
    {
        SamplePrinterTest::SetUp();
        if (HasFatalFailure()) return;
        // The printer "qvhost printer add" installed, as the user-interface plug-in finds it.
        ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"QV Sample"), &printer_, nullptr)) << GetLastError();
        description_ = loader_.GetDescription(printer_);
        ASSERT_NE(description_, nullptr);
        std::string error;
        bound_ = qvhost::BoundManager::Open(description_, printer_, qvp::CoreKind::Unidrv,
                                            qvp::ImportHostPath(qvp::MapPath(qvp::DriverFolder()) + "/qvsample.gpd"),
                                            &error);
        ASSERT_NE(bound_, nullptr) << error;
        ASSERT_EQ(bound_->Manager().Initialize(1), S_OK);
        data_.SetDeviceModelMgr(&bound_->Manager());
    }
    void TearDown() override
    {
        bound_.reset();
        if (printer_) ClosePrinter(printer_);
    }
    void Set(const char* feature, const std::string& option) { ASSERT_EQ(data_.SetOption(feature, option), S_OK); }
    void Set(const char* feature, int value) { ASSERT_EQ(data_.SetOption(feature, value), S_OK); }
    void SetText(const char* feature, const std::u16string& text) { ASSERT_EQ(data_.SetOption(feature, text), S_OK); }

    // The part of the ticket from the opening tag of the container to its closing tag.
    static std::string Container(const std::string& ticket, const std::string& name)
    {
        const size_t open = ticket.find("<" + name + " ");
        const size_t close = ticket.find("</" + name + ">");
        if (open == std::string::npos || close == std::string::npos || close < open) return "<missing " + name + ">";
        return ticket.substr(open, close - open);
    }
    static bool Holds(const std::string& text, const std::string& element, const std::string& value)
    {
        return text.find(">" + value + "</" + element + ">") != std::string::npos &&
               text.find("<" + element + " ") != std::string::npos;
    }

    HANDLE printer_ = nullptr;
    Qvpf::CDXDSingleton loader_;
    Qvpf::CDeviceDescription_PlugIn* description_ = nullptr;
    std::unique_ptr<qvhost::BoundManager> bound_;
    Qvpf::CDataMgr data_;
};

TEST_F(SPRecordToTicket, TheRenderJobsTicketNamesWhatTheListChose)
{
    Qvui::CSP_ListViewDisplayInfo list;
    ASSERT_TRUE(list.LoadFromSettings(&data_));
    ASSERT_FALSE(list.HasElements());

    // Covers on different papers: the front on yellow A3 card printed on both sides, the back on Letter printed
    // on its front.
    Set("CoverOptions", "BothDifferent");
    Set("SPPaperSize", "A3");
    Set("SPPaperColor", "Yellow");
    Set("SPPaperType", "Thick");
    Set("CoverPrintingOptions", "Both");
    Set("SPPaperSize2nd", "Letter");
    Set("SPPaperColor2nd", "White");
    Set("SPPaperType2nd", "Plain");
    Set("BackCoverPrintingOptions", "Front");
    ASSERT_EQ(list.ApplyCoverSettings(&data_), 0);
    // Pages 2 to 4 on blue recycled A4, turned on the short edge.
    Set("SPPaperSize", "A4");
    Set("SPPaperColor", "Blue");
    Set("SPPaperType", "Recycled");
    Set("ExceptionDuplex", "DuplexShortEdge");
    SetText("ExceptionPages", u"2-4");
    ASSERT_EQ(list.AddExceptionsFromSettings(&data_), 0);
    ASSERT_EQ(list.Elements().size(), 3u);

    DWORD size = 0;
    const BYTE* record = list.Serialize(&size);
    ASSERT_NE(record, nullptr);
    const std::string file = root_.Path() + "/special-pages.bin";
    std::ofstream(file, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(record), size);

    std::string out;
    ASSERT_EQ(qvtest::RunHost(root_.Path(),
                              "pjl 'QV Sample' --render --special-pages '" + file + "' pfsst_QJTF_SpecialPages=ON",
                              &out),
              0)
        << out;
    const std::string ticket = out.substr(0, out.find("\x1b%-12345X"));
    ASSERT_EQ(ticket.rfind("<?xml", 0), 0u) << out;

    const std::string front = Container(ticket, "cover-front");
    EXPECT_TRUE(Holds(front, "cover-type", "print-both")) << front;
    EXPECT_TRUE(Holds(front, "media-type", "cardstock")) << front;
    EXPECT_TRUE(Holds(front, "media-color", "yellow")) << front;
    EXPECT_TRUE(Holds(front, "x-dimension", "29700")) << front;
    EXPECT_TRUE(Holds(front, "y-dimension", "42000")) << front;

    const std::string back = Container(ticket, "cover-back");
    EXPECT_TRUE(Holds(back, "cover-type", "print-front")) << back;
    EXPECT_TRUE(Holds(back, "media-type", "stationery")) << back;
    EXPECT_TRUE(Holds(back, "media-color", "white")) << back;
    EXPECT_TRUE(Holds(back, "x-dimension", "21590")) << back;
    EXPECT_TRUE(Holds(back, "y-dimension", "27940")) << back;

    const std::string pages = Container(ticket, "page-overrides");
    EXPECT_TRUE(Holds(pages, "lower-bound", "2")) << pages;
    EXPECT_TRUE(Holds(pages, "upper-bound", "4")) << pages;
    EXPECT_TRUE(Holds(pages, "sides", "two-sided-short-edge")) << pages;
    EXPECT_TRUE(Holds(pages, "media-type", "stationery-recycled")) << pages;
    EXPECT_TRUE(Holds(pages, "media-color", "blue")) << pages;
    EXPECT_TRUE(Holds(pages, "x-dimension", "21000")) << pages;
    EXPECT_TRUE(Holds(pages, "y-dimension", "29700")) << pages;

    // The job's own order: front cover, the pages, back cover.
    EXPECT_LT(ticket.find("<cover-front "), ticket.find("<page-overrides "));
    EXPECT_LT(ticket.find("<page-overrides "), ticket.find("<cover-back "));
}

}  // namespace
