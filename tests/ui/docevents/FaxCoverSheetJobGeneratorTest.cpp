// The fax cover page: its PostScript and PCL XL frames around the filled text outlines, the record it becomes,
// where its blocks fall, and the cover data and inputs that make no record.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "framework/description/DXDSingleton.h"
#include "framework/description/ResourceHandler.h"
#include "framework/facade/DataMgr.h"
#include "framework/features/FeatureLogic.h"
#include "host/model/BoundManager.h"
#include "qvplatform/Platform.h"
#include "qvplatform/Scoped.h"
#include "qvplatform/Spooler.h"
#include "qvplatform/WindowPicture.h"
#include "support/DialogText.h"
#include "support/FaxCoverBlock.h"
#include "support/GpdPrinter.h"
#include "support/InstalledManager.h"
#include "support/MapDeviceModelMgr.h"
#include "support/MessageDataMgr.h"
#include "support/SamplePrinter.h"
#include "support/TempRoot.h"
#include "ui/docevents/FaxCoverSheetJobGenerator.h"
#include "ui/drawing/GSToken.h"
#include "windows.h"

namespace Qvui {
namespace {

// The points of the path text: the coordinates before each moveto, lineto and curveto.
std::vector<POINT> PathPoints(const std::string& ps)
{
    std::istringstream in(ps);
    std::vector<long> numbers;
    std::vector<POINT> points;
    for (std::string token; in >> token;) {
        char* end = nullptr;
        const long v = std::strtol(token.c_str(), &end, 10);
        if (!token.empty() && *end == '\0') {
            numbers.push_back(v);
            continue;
        }
        const size_t n = token == "moveto" || token == "lineto" ? 2 : token == "curveto" ? 6 : 0;
        if (n && numbers.size() >= n)
            for (size_t i = numbers.size() - n; i < numbers.size(); i += 2)
                points.push_back({LONG(numbers[i]), LONG(numbers[i + 1])});
        numbers.clear();
    }
    return points;
}

// Settings of the test: features in maps, the current option set by the test.
struct CoverModel : qvtest::MapDeviceModelMgr {
    using qvtest::MemoryModelMgr::SetCurrent;
};

struct Record {
    uint32_t type = 0;
    std::vector<unsigned char> block;
    int calls = 0;
    // The page description: the block's first n bytes after its two words.
    std::string Page() const
    {
        uint32_t n = 0;
        std::memcpy(&n, block.data(), 4);
        return std::string(reinterpret_cast<const char*>(block.data()) + 8, n);
    }
};

class FaxCoverSheetTest : public qvtest::RootedTest {
protected:
    void SetUp() override
    {
        qvtest::PinScreenFonts({"DejaVuSans.ttf", "DejaVuSans-Bold.ttf"});
        ASSERT_TRUE(qvtest::InstallSampleGpdPrinter(u"Fax Printer", u"Fax Driver", "faxprinter.dll"));
        model_.AddFeature("PDLKind", {"PS", "PCL", "RKQ"});
        model_.AddFeature("PaperSize", {"A4", "Letter"});
        model_.SetOptionSize("PaperSize", "A4", "PaperDimension", 210000, 297000);
        model_.SetOptionSize("PaperSize", "Letter", "PaperDimension", 215900, 279400);
        data_.strings = {{22547, u"From"},
                         {22548, u"To"},
                         {22549, u"Message"},
                         {22550, u"Phone: "},
                         {22551, u"Fax: "}};
        devmode_.dmSize = sizeof devmode_;
        devmode_.dmPrintQuality = 600;
        ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"Fax Printer"), &printer_, nullptr));
    }
    void TearDown() override { ClosePrinter(printer_); }


    int Add(const FaxCoverSheetHolder& cover, const std::string& kind, Record* record, HANDLE printer = nullptr,
            DEVMODEW* devmode = nullptr, Qvpf::IDataMgr* data = nullptr)
    {
        model_.SetCurrent("PDLKind", kind);
        return AddFaxCoverSheetRecord(cover, printer ? printer : printer_, devmode ? devmode : &devmode_,
                                      data ? data : &data_, [record](uint32_t type, const void* block, uint32_t n) {
                                          ++record->calls;
                                          record->type = type;
                                          const auto* b = static_cast<const unsigned char*>(block);
                                          record->block.assign(b, b + n);
                                          return true;
                                      });
    }

    CoverModel model_;
    qvtest::MessageDataMgr data_{&model_};
    DEVMODEW devmode_{};
    HANDLE printer_ = nullptr;
};

TEST_F(FaxCoverSheetTest, PostScriptPageIsFramedForItsPaper)
{
    struct Case {
        uint8_t paper;
        const char* setup;
    } cases[] = {
        {0,
         "%%DFax Cover Sheet\r\nsave\r\n<</PageSize [595 842]>>setpagedevice\r\n0 842 translate\r\n"
         "1.00 -1.00 scale\r\n0.12 0.12 scale\r\n"},
        {1,
         "%%DFax Cover Sheet\r\nsave\r\n<</PageSize [612 792]>>setpagedevice\r\n0 792 translate\r\n"
         "1.00 -1.00 scale\r\n0.12 0.12 scale\r\n"},
    };
    const size_t contexts = qvp::OpenHandleCount(qvp::HandleKind::DeviceContext);
    const size_t drawing = qvp::LiveDrawingObjects();
    for (const Case& c : cases) {
        qvtest::CoverBlock block;
        block.Paper(c.paper).Sender({u"Ann Example", u"Example Ltd"}).List({u"Bob"}).Message(u"Hello");
        Record record;
        ASSERT_EQ(Add(block.Build(), "PS", &record), 1) << int(c.paper);
        EXPECT_EQ(record.calls, 1);
        EXPECT_EQ(record.type, 0x2003u);
        uint32_t n = 0, capacity = 0;
        std::memcpy(&n, record.block.data(), 4);
        std::memcpy(&capacity, record.block.data() + 4, 4);
        EXPECT_EQ(record.block.size(), size_t(capacity) + 12);
        EXPECT_EQ(capacity % 1024, 0u);
        ASSERT_LT(n, capacity);
        EXPECT_EQ(record.block[8 + n], 0);
        const std::string page = record.Page();
        EXPECT_EQ(page.rfind(c.setup, 0), 0u) << page.substr(0, 200);
        EXPECT_NE(page.find("\r\nfill\r\n"), std::string::npos);
        ASSERT_GE(page.size(), 19u);
        EXPECT_EQ(page.substr(page.size() - 19), "showpage\r\nrestore\r\n");
    }
    // No DC, font or brush is left, and the drawing layer is closed.
    EXPECT_EQ(qvp::OpenHandleCount(qvp::HandleKind::DeviceContext), contexts);
    EXPECT_EQ(qvp::LiveDrawingObjects(), drawing);
    EXPECT_FALSE(CGSToken::Instance().IsStarted());
}

TEST_F(FaxCoverSheetTest, PclXlPageIsFramedByItsOperators)
{
    const std::string start = "\xC0\x00\xF8\x28\xC0\x02\xF8\x25\xC0\x01\xF8\x26\x43\x61";
    qvtest::CoverBlock block;
    block.Paper(0).Single(u"Bob").Message(u"Hello");
    Record record;
    ASSERT_EQ(Add(block.Build(), "PCL", &record), 1);
    std::string page = record.Page();
    ASSERT_GT(page.size(), start.size() + 2);
    EXPECT_EQ(page.substr(0, start.size()), start);
    EXPECT_EQ(page.substr(page.size() - 2), "\x60\x44");

    qvtest::CoverBlock letter;
    letter.Paper(1).Single(u"Bob");
    ASSERT_EQ(Add(letter.Build(), "PCL", &record), 1);
    page = record.Page();
    EXPECT_EQ(page.substr(4, 4), std::string("\xC0\x00\xF8\x25", 4));
}

// Layout units are the screen's 96 pixels an inch; the page has 600 dots an inch, 6.25 to the pixel.
TEST_F(FaxCoverSheetTest, BlocksFallWhereTheGridPutsThem)
{
    auto pagePoints = [&](qvtest::CoverBlock& block) {
        Record record;
        EXPECT_EQ(Add(block.Build(), "PS", &record), 1);
        return PathPoints(record.Page());
    };
    auto extent = [](const std::vector<POINT>& points, LONG POINT::*axis, bool low) {
        LONG v = low ? INT_MAX : INT_MIN;
        for (const POINT& p : points) v = low ? std::min(v, p.*axis) : std::max(v, p.*axis);
        return v;
    };
    // Sender lines all empty: no sender block, the recipient heading starts at 1.5 inches (900 dots), and its
    // first line's glyphs lie within one 16-pixel line below that (100 dots).
    qvtest::CoverBlock noSender;
    noSender.Sender({u"", u"", u"", u"", u""}).List({u"Ann"});
    const std::vector<POINT> one = pagePoints(noSender);
    ASSERT_FALSE(one.empty());
    EXPECT_GE(extent(one, &POINT::y, true), 900);
    EXPECT_LT(extent(one, &POINT::y, true), 1000);
    EXPECT_GE(extent(one, &POINT::x, true), 300);  // half an inch in

    // Three list entries share one line: as tall as one entry, and wider.
    qvtest::CoverBlock three;
    three.List({u"Ann", u"Bob", u"Ned"});
    const std::vector<POINT> joined = pagePoints(three);
    EXPECT_EQ(extent(joined, &POINT::y, false), extent(one, &POINT::y, false));
    EXPECT_GT(extent(joined, &POINT::x, false), extent(one, &POINT::x, false) + 200);

    // A sender block moves the recipients down.
    qvtest::CoverBlock withSender;
    withSender.Sender({u"Ann Example"}).List({u"Ann"});
    EXPECT_GT(extent(pagePoints(withSender), &POINT::y, false), extent(one, &POINT::y, false) + 100);
}

TEST_F(FaxCoverSheetTest, NoRecordWithoutACoverSheetOrForRkq)
{
    qvtest::CoverBlock block;
    block.List({u"Ann"});
    FaxCoverSheetHolder cover = block.Build();
    Record record;
    EXPECT_EQ(Add(cover, "RKQ", &record), -1);
    EXPECT_EQ(Add(cover, "", &record), -1);
    EXPECT_EQ(Add(FaxCoverSheetHolder{}, "PS", &record), -1);
    block.Header()->wanted = 0;
    EXPECT_EQ(Add(cover, "PS", &record), -1);
    EXPECT_EQ(record.calls, 0);
}

// A cover sheet was asked for and no page can be made: 0, and no record.
TEST_F(FaxCoverSheetTest, MissingInputsAndDamagedBlocksAnswerZero)
{
    struct Case {
        const char* what;
        void (*damage)(FaxCoverSheetData*, size_t size);
        bool noPrinter, noDevmode, noData;
    } cases[] = {
        {"message outside the block",
         [](FaxCoverSheetData* d, size_t size) {
             d->message = reinterpret_cast<const char16_t*>(reinterpret_cast<const char*>(d) + size + 64);
         },
         false, false, false},
        {"sender line inside the header",
         [](FaxCoverSheetData* d, size_t) { d->senderLine1 = reinterpret_cast<const char16_t*>(d); }, false, false,
         false},
        {"message not ended within the block",
         [](FaxCoverSheetData* d, size_t size) {
             auto* last = reinterpret_cast<char16_t*>(reinterpret_cast<char*>(d) + size) - 1;
             *last = u'x';  // the last sender line's terminator
             d->message = last;
         },
         false, false, false},
        {"list not ended within the block",
         [](FaxCoverSheetData* d, size_t size) {
             auto* end = reinterpret_cast<char16_t*>(reinterpret_cast<char*>(d) + size);
             end[-1] = u'x';
             end[-2] = u'x';
             d->recipientList = end - 2;
         },
         false, false, false},
        {"odd pointer",
         [](FaxCoverSheetData* d, size_t) {
             d->message = reinterpret_cast<const char16_t*>(reinterpret_cast<const char*>(d->message) + 1);
         },
         false, false, false},
        {"paper kind 2", [](FaxCoverSheetData* d, size_t) { d->paperKind = 2; }, false, false, false},
        {"no printer", nullptr, true, false, false},
        {"no DEVMODE", nullptr, false, true, false},
        {"no data manager", nullptr, false, false, true},
    };
    for (const Case& c : cases) {
        qvtest::CoverBlock block;
        block.Sender({u"Ann"}).List({u"Bob"}).Message(u"Hello");
        FaxCoverSheetHolder cover = block.Build();
        if (c.damage) c.damage(block.Header(), cover.size);
        Record record;
        model_.SetCurrent("PDLKind", "PS");
        const int result = AddFaxCoverSheetRecord(cover, c.noPrinter ? nullptr : printer_,
                                                  c.noDevmode ? nullptr : &devmode_, c.noData ? nullptr : &data_,
                                                  [&record](uint32_t, const void*, uint32_t) {
                                                      ++record.calls;
                                                      return true;
                                                  });
        EXPECT_EQ(result, 0) << c.what;
        EXPECT_EQ(record.calls, 0) << c.what;
    }
    // A generator asked without inputs still hands back a new, empty buffer.
    CFaxCoverSheetJobGenerator<Qvpf::IDeviceModelMgr> generator;
    ByteBuffer* out = nullptr;
    qvtest::CoverBlock block;
    EXPECT_FALSE(generator.Generate(&out, &data_, nullptr, block.Build(), &devmode_));
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->length, 0u);
    FreeByteBuffer(&out);
}

// A sender line of spaces has no outlines: it fills nothing and the page is still made.
TEST_F(FaxCoverSheetTest, ALineWithoutOutlinesIsNoFailure)
{
    qvtest::CoverBlock block;
    block.Sender({u"   "}).List({u"Bob"});
    Record record;
    EXPECT_EQ(Add(block.Build(), "PS", &record), 1);
}

// The rows of a PostScript page, rendered by Ghostscript at 72 dpi in grey, that hold a dark pixel; empty when
// Ghostscript cannot run. With `keep`, the picture is kept as that file.
std::vector<int> DarkRows(const std::string& page, const std::string& keep = {})
{
    if (std::system("gs --version >/dev/null 2>&1") != 0) return {};
    std::string folder = (std::filesystem::temp_directory_path() / "qvcoverXXXXXX").string();
    if (!mkdtemp(folder.data())) return {};
    struct Removal {
        std::string path;
        ~Removal() { std::filesystem::remove_all(path); }
    } removal{folder};
    const std::string ps = folder + "/page.ps", pgm = folder + "/page.pgm";
    std::ofstream(ps, std::ios::binary) << "%!PS\n" << page;
    const std::string command =
        "gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pgmraw -r72 -sOutputFile=" + pgm + " " + ps + " >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return {};
    if (!keep.empty()) std::filesystem::copy_file(pgm, keep, std::filesystem::copy_options::overwrite_existing);
    std::ifstream in(pgm, std::ios::binary);
    std::string fields[4];
    for (std::string& field : fields) {
        while (in >> std::ws && in.peek() == '#') in.ignore(1 << 16, '\n');
        in >> field;
    }
    in.get();
    const int w = std::atoi(fields[1].c_str()), h = std::atoi(fields[2].c_str());
    if (fields[0] != "P5" || w <= 0 || h <= 0) return {};
    std::vector<unsigned char> grey((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (grey.size() < size_t(w) * size_t(h)) return {};
    std::vector<int> rows;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (grey[size_t(y) * size_t(w) + size_t(x)] < 128) {
                rows.push_back(y);
                break;
            }
    return rows;
}

// Ghostscript's picture of the page: text starts 1.5 inches down (108 rows at 72 dpi), and the recipients, then
// the message each add dark rows below the blocks before them.
TEST_F(FaxCoverSheetTest, AnInterpreterShowsTheBlocksInTheirBands)
{
    auto rows = [&](qvtest::CoverBlock& block, const std::string& keep = {}) {
        Record record;
        EXPECT_EQ(Add(block.Build(), "PS", &record), 1);
        return DarkRows(record.Page(), keep);
    };
    qvtest::CoverBlock sender, recipients, whole;
    sender.Sender({u"Ann Example", u"Example Ltd"});
    recipients.Sender({u"Ann Example", u"Example Ltd"}).List({u"Bob", u"Cyd", u"Dee"});
    whole.Sender({u"Ann Example", u"Example Ltd"}).List({u"Bob", u"Cyd", u"Dee"}).Message(u"Hello there");
    const std::vector<int> s = rows(sender);
    if (s.empty()) GTEST_SKIP() << "Ghostscript cannot run here";
    const std::vector<int> r = rows(recipients), w = rows(whole, qvtest::BinDir() + "/cover-page.pgm");
    ASSERT_FALSE(r.empty());
    ASSERT_FALSE(w.empty());
    EXPECT_GE(s.front(), 108);
    EXPECT_LT(s.front(), 108 + 16);
    EXPECT_EQ(r.front(), s.front());
    EXPECT_GT(r.back(), s.back());
    EXPECT_GT(w.back(), r.back());
}

// The sample model's PCL variant, installed beside the sample as a printer of its own driver: its description flag
// lets its fax jobs start with a cover sheet, and the cover page made with its own settings, resource strings and
// printer DC is a PCL XL page. The sample (RKQ) has no flag, and its rendering side makes its own cover page.
class FaxCoverSheetOnTheSample : public qvtest::SamplePrinterTest {};

TEST_F(FaxCoverSheetOnTheSample, ThePclVariantMakesAPclXlPage)
{
    qvtest::PinScreenFonts({"DejaVuSans.ttf", "DejaVuSans-Bold.ttf"});
    std::string out;
    ASSERT_EQ(qvtest::RunHost(root_.Path(),
                              "printer add 'QV Sample PCL' --model '" + root_.Path() + "/model' --variant pcl", &out),
              0)
        << out;
    struct Case {
        const char16_t* printer;
        bool flag;
        int result;
    } cases[] = {{u"QV Sample PCL", true, 1}, {u"QV Sample", false, -1}};
    Qvpf::CDXDSingleton loader;
    for (const Case& c : cases) {
        SCOPED_TRACE(qvp::ToUtf8(c.printer));
        HANDLE handle = nullptr;
        ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(c.printer), &handle, nullptr));
        qvp::ScopedPrinter printer(handle);
        Qvpf::CDeviceDescription_PlugIn* description = nullptr;
        std::string error;
        auto bound = qvtest::OpenInstalledManager(loader, printer.get(), &description, &error);
        ASSERT_NE(bound, nullptr) << error;
        ASSERT_EQ(bound->Manager().Initialize(1), S_OK);
        Qvpf::CResourceHandler resources(description->GetSourceFolder());
        Qvpf::CDataMgr data;
        data.SetDeviceModelMgr(&bound->Manager());
        data.SetResourceHandler(&resources);
        EXPECT_EQ(Qvpf::IsDescriptionFlagTrue(&bound->Manager(), kFaxCoverSheetFlag), c.flag);

        // The job's DEVMODE: the printer's default, with the plug-in's part.
        const std::string file = root_.Path() + "/job.devmode";
        ASSERT_EQ(qvtest::RunHost(root_.Path(), "devmode '" + qvp::ToUtf8(c.printer) + "' default -o '" + file + "'",
                                  &out),
                  0)
            << out;
        std::ifstream in(file, std::ios::binary);
        std::vector<uint64_t> bytes(std::filesystem::file_size(file) / 8 + 1);
        in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(std::filesystem::file_size(file)));
        auto* devmode = reinterpret_cast<DEVMODEW*>(bytes.data());
        ASSERT_GE(std::filesystem::file_size(file), size_t(devmode->dmSize) + devmode->dmDriverExtra);

        qvtest::CoverBlock block;
        block.Paper(0).Sender({u"Ann Example", u"Example Ltd"}).List({u"Bob", u"Ned"}).Message(u"Hello");
        Record record;
        const int result = AddFaxCoverSheetRecord(block.Build(), printer.get(), devmode, &data,
                                                  [&record](uint32_t type, const void* p, uint32_t n) {
                                                      ++record.calls;
                                                      record.type = type;
                                                      const auto* b = static_cast<const unsigned char*>(p);
                                                      record.block.assign(b, b + n);
                                                      return true;
                                                  });
        EXPECT_EQ(result, c.result);
        if (c.result != 1) {
            EXPECT_EQ(record.calls, 0);
            continue;
        }
        EXPECT_EQ(record.type, kFaxCoverSheetRecord);
        // A4 portrait, automatic source, BeginPage; the headings (from the sample's strings) and texts as filled
        // outlines; EndPage.
        const std::string start = "\xC0\x00\xF8\x28\xC0\x02\xF8\x25\xC0\x01\xF8\x26\x43\x61";
        const std::string page = record.Page();
        ASSERT_GT(page.size(), 1000u);
        EXPECT_EQ(page.substr(0, start.size()), start);
        EXPECT_EQ(page.substr(page.size() - 2), "\x60\x44");
    }
}

TEST(CoverSheetMessageBottom, FifteenLinesWithinThePaper)
{
    struct Case {
        int32_t top, line;
        uint8_t paper;
        int32_t dpiY, bottom;
    } cases[] = {
        {1000, 19, 0, 96, 1075},  // A4: 96 x 11.2 = 1075.2
        {1000, 19, 1, 96, 1008},  // Letter: 96 x 10.5
        {1000, 19, 2, 96, 1285},  // no limit
        {100, 19, 0, 96, 385},    // fifteen lines fit
        {1000, 19, 0, 120, 1285},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CoverSheetMessageBottom(c.top, c.line, c.paper, c.dpiY), c.bottom) << c.top << " " << int(c.paper);
}

TEST(CoverSheetPoints, LengthsInPointsFromMicrometres)
{
    EXPECT_EQ(CoverSheetPoints(210000), 595);
    EXPECT_EQ(CoverSheetPoints(297000), 842);
    EXPECT_EQ(CoverSheetPoints(215900), 612);
    EXPECT_EQ(CoverSheetPoints(279400), 792);
}

}  // namespace
}  // namespace Qvui
