// An image page of a PDF printed through the print core onto the sample printer: the core's stretch blit
// reaches the plug-in's transfer body, and the job's bytes carry the image, read back with the print-file reader.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/rkq/Stream.h"
#include "printpdf/PdfPrint.h"
#include "qvplatform/Platform.h"
#include "qvplatform/PrintDevice.h"
#include "render/job/JobState.h"
#include "render/pdev/OemPDEV.h"
#include "render/pdev/RenderPdev.h"
#include "support/PlainJobOptions.h"
#include "support/SamplePdf.h"
#include "support/SamplePrinter.h"

namespace qvtest {
namespace {

using Qvrend::RenderPdev;

// The page layout of a page of 200 x 150 mm printed on the same paper, printable everywhere.
int BlitJobSetup(RenderPdev* pdev)
{
    Qvrend::PageLayout& l = pdev->job.layout;
    l = {};
    l.paper = {0, 2000, 1500, 2000, 1500, 0, 0, {0, 0}, 0, 0, 0, 0, 0, 0};
    l.outputPaper = l.paper;
    l.resolutionX = l.resolutionY = 254;
    l.paperCode = 2;
    l.inputBin = 1;
    l.paperSize[0] = 200;
    l.paperSize[1] = 150;
    l.orientationCode = 1;
    return 0;
}

const Qvrend::JobSetupServices kBlitJobServices{&qvtest::PlainJobOptions, &BlitJobSetup};

using BlitJob = SamplePrinterTest;

TEST_F(BlitJob, AnImagePageCarriesItsImage)
{
    qvp::SetSetting("screen.systemfonts", "0");
    qvp::PrintDeviceOptions options;
    options.printer = u"QV Sample";
    options.spool = true;
    options.outputFile = u"C:\\blit.out";
    std::string error;
    auto device = qvp::PrintDevice::Open(options, &error);
    ASSERT_NE(device, nullptr) << error;
    static_cast<Qvrend::COemPDEVUni*>(device->DevObj()->pdevOEM)->GetRenderPdev()->job.setup = &kBlitJobServices;

    // The 16 x 12 image of the page's resources, 80 x 60 points from the corner.
    const std::string path = root_.Path() + "/image.pdf";
    std::ofstream(path, std::ios::binary) << MakePdf({"q 80 0 0 60 20 20 cm /Im1 Do Q\n"}, 566.93, 425.2);
    ASSERT_TRUE(qvp::pdf::PrintFile(*device, path, u"image.pdf", {}, &error)) << error;
    device.reset();

    std::ifstream in(qvp::MapPath(u"C:\\blit.out"), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    struct Images : qvrkq::StreamHandler {
        std::vector<qvrkq::ImageHeader> headers;
        void HeaderLine(std::string_view) override {}
        void IdLine(std::string_view) override {}
        void TrailerLine(std::string_view) override {}
        void Op(const qvrkq::Operator& op) override
        {
            if (op.image) headers.push_back(*op.image);
        }
    } images;
    ASSERT_NO_THROW(qvrkq::DecodeStream(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), images));
    ASSERT_EQ(images.headers.size(), 1u);
    const qvrkq::ImageHeader& image = images.headers[0];
    EXPECT_EQ(image.width, 16);
    EXPECT_EQ(image.height, 12);
    EXPECT_EQ(image.sourceFlag, 2);
    // The core draws at the sample's 600 dpi: 80 points are about 667 pixels, which the transform maps onto the 16
    // source pixels.
    EXPECT_NEAR(image.m[0], 16.0 / 666.7, 0.0002);
}

}  // namespace
}  // namespace qvtest
