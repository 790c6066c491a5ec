// The loader: cache written, reused, invalidated and rebuilt; descriptions per model; threads.
#include "framework/description/DXDSingleton.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "framework/description/DxdBinaryImage.h"
#include "framework/description/DxdFileInfo.h"
#include "support/DescriptionFixture.h"
#include "support/SampleFiles.h"

namespace Qvpf {
namespace {

namespace fs = std::filesystem;
using Source = CDXDSingleton::LoadSource;

class DXDSingletonTest : public qvtest::DescriptionTest {
protected:
    void SetUp() override
    {
        DescriptionTest::SetUp();
        CopySample(qvtest::kSampleMainDescription);
        for (const char* f : qvtest::kSampleDescriptionIncludes) CopySample(f);
        for (const char* f : {"qvsample.cfg"}) CopySample(f);
        // As the sample installs: the layout file is included by the main file, not listed.
        printer_ = AddPrinter("QV Sample", "QV Sample Printer", {"qvsample.dxd", "qvsample.cfg", "render.dll"});
    }
    std::string CachePath() const { return DriverPath("QV Sample Printer.dxdc"); }
    // Moves a file's write time, as an edit would.
    void Touch(const std::string& name)
    {
        auto t = fs::last_write_time(DriverPath(name));
        fs::last_write_time(DriverPath(name), t + std::chrono::seconds(5));
    }
    const char* Default(CDeviceDescription_PlugIn* d, const char* feature)
    {
        DxdNode node;
        if (FAILED(d->FindNode(nullptr, &node, "*Feature:", feature))) return nullptr;
        const char* value = nullptr;
        DWORD size = 0;
        if (FAILED(d->GetAttribute(&node, &value, &size, "*DefaultOption:", 0))) return nullptr;
        return value;
    }
    HANDLE printer_ = nullptr;
};

TEST_F(DXDSingletonTest, ParsesOnceThenReadsTheCacheUntilASourceChanges)
{
    {
        CDXDSingleton loader;
        CDeviceDescription_PlugIn* d = loader.GetDescription(printer_);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(loader.GetLastLoadSource(), Source::kParsed);
        EXPECT_EQ(loader.GetParseCount(), 1u);
        EXPECT_EQ(loader.GetDescription(printer_), d);  // the same object, no second load
        EXPECT_EQ(loader.GetParseCount(), 1u);
        // The pre-configuration's default merges over the description's own.
        EXPECT_STREQ(Default(d, "Duplex"), "None");
        EXPECT_EQ(d->GetSourceFolder(), WindowsPath(""));
    }
    ASSERT_TRUE(fs::exists(CachePath()));
    std::ifstream in(CachePath(), std::ios::binary);
    std::string head(8, '\0');
    in.read(head.data(), 8);
    EXPECT_EQ(head.substr(4), "CDXD");
    const auto written = fs::last_write_time(CachePath());

    {
        CDXDSingleton loader;  // a new process, as far as the description goes
        CDeviceDescription_PlugIn* d = loader.GetDescription(printer_);
        EXPECT_EQ(loader.GetLastLoadSource(), Source::kCache);
        EXPECT_EQ(loader.GetParseCount(), 0u);
        EXPECT_STREQ(Default(d, "Duplex"), "None");
        EXPECT_STREQ(Default(d, "PaperSize"), "A4");
    }
    for (const char* changed : {"qvsample.dxd", "qvsample.cfg"}) {
        Touch(changed);
        CDXDSingleton loader;
        loader.GetDescription(printer_);
        EXPECT_EQ(loader.GetParseCount(), 1u) << changed;
        // Rewriting the cache keeps its write time (to the 100 ns that file times hold).
        auto moved = fs::last_write_time(CachePath()) - written;
        EXPECT_LT(std::chrono::abs(moved), std::chrono::microseconds(1)) << changed;
        CDXDSingleton again;
        again.GetDescription(printer_);
        EXPECT_EQ(again.GetParseCount(), 0u) << changed;
    }
}

TEST_F(DXDSingletonTest, DamagedCacheIsRejectedAndRebuilt)
{
    {
        CDXDSingleton().GetDescription(printer_);
    }
    std::string good;
    {
        std::ifstream in(CachePath(), std::ios::binary);
        good.assign(std::istreambuf_iterator<char>(in), {});
    }
    std::string flipped = good;
    flipped[good.size() / 2] ^= 0x01;
    for (const std::string& bad : {good.substr(0, good.size() - 7), flipped, good + std::string(100, 'x')}) {
        {
            std::ofstream out(CachePath(), std::ios::binary | std::ios::trunc);
            out << bad;
        }
        CDXDSingleton loader;
        CDeviceDescription_PlugIn* d = loader.GetDescription(printer_);
        EXPECT_EQ(loader.GetLastLoadSource(), Source::kParsed);
        EXPECT_STREQ(Default(d, "ColorMode"), "Color");
        std::ifstream in(CachePath(), std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), good);
    }
}

TEST_F(DXDSingletonTest, PrintersOfDifferentModelsGetTheirOwnDescription)
{
    WriteDriverFile("other.dxd", "*RegSubKey: \"Other Model\"\n*Feature: Only { *DefaultOption: X }\n");
    HANDLE other = AddPrinter("Other", "Other Driver", {"other.dxd"});
    HANDLE sameModel = AddPrinter("QV Sample 2", "QV Sample Printer", {});
    CDXDSingleton loader;
    CDeviceDescription_PlugIn* sample = loader.GetDescription(printer_);
    CDeviceDescription_PlugIn* second = loader.GetDescription(other);
    EXPECT_NE(sample, second);
    EXPECT_EQ(loader.GetDescription(sameModel), sample);
    EXPECT_STREQ(Default(second, "Only"), "X");
    EXPECT_EQ(Default(second, "PaperSize"), nullptr);
    EXPECT_EQ(loader.GetDescription(printer_), sample);
}

// The descriptions are per driver, which only the spooler knows; a handle that got its description gets
// it again without asking, until the handle closes or a printer or driver comes or goes.
TEST_F(DXDSingletonTest, ALoadedPrintersDescriptionIsAnsweredWithoutASpoolerQuery)
{
    CDXDSingleton loader;
    CDeviceDescription_PlugIn* sample = loader.GetDescription(printer_);
    ASSERT_NE(sample, nullptr);
    const uint64_t before = qvp::SpoolerHandleCallCount();
    for (int i = 0; i < 5; ++i) EXPECT_EQ(loader.GetDescription(printer_), sample);
    EXPECT_EQ(qvp::SpoolerHandleCallCount(), before);
    // Per-user keys ask the process's holder for every value.
    std::u16string root;
    ASSERT_TRUE(GetUserRegistryRoot(printer_, &root));
    const uint64_t once = qvp::SpoolerHandleCallCount();
    ASSERT_TRUE(GetUserRegistryRoot(printer_, &root));
    EXPECT_EQ(qvp::SpoolerHandleCallCount(), once);

    // A closed handle finds nothing kept for it: the spooler refuses it, and so does the loader.
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ACCESS_USE};
    HANDLE second = nullptr;
    ASSERT_TRUE(OpenPrinterW(u"QV Sample", &second, &defaults));
    EXPECT_EQ(loader.GetDescription(second), sample);
    ClosePrinter(second);
    EXPECT_THROW(loader.GetDescription(second), std::invalid_argument);

    // The printer goes and comes back on another driver while the handle stays open: the handle's
    // printer now has the other model's description.
    ASSERT_TRUE(DeletePrinter(printer_)) << GetLastError();
    WriteDriverFile("other.dxd", "*Feature: Only { *DefaultOption: X }\n");
    AddPrinter("QV Sample", "Other Driver", {"other.dxd"});
    CDeviceDescription_PlugIn* other = loader.GetDescription(printer_);
    EXPECT_NE(other, sample);
    EXPECT_STREQ(Default(other, "Only"), "X");
}

TEST_F(DXDSingletonTest, TwoThreadsGetTheSameObjectFromOneLoad)
{
    CDXDSingleton loader;
    CDeviceDescription_PlugIn* seen[2] = {};
    std::thread a([&] { seen[0] = loader.GetDescription(printer_); });
    std::thread b([&] { seen[1] = loader.GetDescription(printer_); });
    a.join();
    b.join();
    EXPECT_NE(seen[0], nullptr);
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_EQ(loader.GetParseCount(), 1u);
}

TEST_F(DXDSingletonTest, DescriptionBeyondTheCacheFormIsUsedFromItsParse)
{
    // More distinct texts than a cache file's 16-bit indexes hold.
    {
        std::ofstream description(DriverPath("qvsample.dxd"), std::ios::app);
        for (int i = 0; i < 65535; ++i) description << "*Feature: Extra" << i << "\n";
    }
    setenv("QVPLATFORM_DEBUG", "1", 1);
    testing::internal::CaptureStderr();
    for (int load = 0; load < 2; ++load) {
        CDXDSingleton loader;
        CDeviceDescription_PlugIn* d = loader.GetDescription(printer_);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(loader.GetLastLoadSource(), Source::kParsed);
        EXPECT_EQ(loader.GetDescription(printer_), d);
        EXPECT_EQ(loader.GetParseCount(), 1u);
        DxdNode extra;
        EXPECT_EQ(d->FindNode(nullptr, &extra, "*Feature:", "Extra65534"), S_OK);
        EXPECT_STREQ(Default(d, "Duplex"), "None");  // the pre-configuration still merges
        EXPECT_FALSE(fs::exists(CachePath()));
    }
    const std::string log = testing::internal::GetCapturedStderr();
    unsetenv("QVPLATFORM_DEBUG");
    EXPECT_NE(log.find("has more distinct texts than a cache file holds; it is used uncached"), std::string::npos)
        << log;
}

TEST_F(DXDSingletonTest, MissingFileThrowsAndTheNextCallLoads)
{
    fs::rename(DriverPath("qvsample.dxd"), DriverPath("away"));
    CDXDSingleton loader;
    try {
        loader.GetDescription(printer_);
        ADD_FAILURE() << "no exception";
    } catch (const std::invalid_argument& e) {
        EXPECT_NE(std::string(e.what()).find("is not found"), std::string::npos) << e.what();
    }
    fs::rename(DriverPath("away"), DriverPath("qvsample.dxd"));
    EXPECT_NE(loader.GetDescription(printer_), nullptr);
}

TEST_F(DXDSingletonTest, PreConfigurationFileIsGoneAfterTheLoad)
{
    CDXDSingleton().GetDescription(printer_);
    WCHAR temp[MAX_PATH + 1] = {};
    ASSERT_GT(GetTempPathW(MAX_PATH + 1, temp), 0u);
    for (const auto& entry : fs::directory_iterator(qvp::MapPath(temp)))
        EXPECT_NE(entry.path().filename().string().rfind("DXD", 0), 0u) << entry.path();
}

TEST_F(DXDSingletonTest, UserRegistryRootComesFromTheDescription)
{
    std::u16string root;
    ASSERT_TRUE(GetUserRegistryRoot(printer_, &root));
    EXPECT_EQ(root, u"Software\\QV Sample Printer");
    // A description that does not load gives no root, and no exception.
    WriteDriverFile("broken.dxd", "*Feature: A {\n");
    HANDLE broken = AddPrinter("Broken", "Broken Driver", {"broken.dxd"});
    root = u"kept";
    EXPECT_FALSE(GetUserRegistryRoot(broken, &root));
    EXPECT_EQ(root, u"kept");
}

// One process sees printers of several roots over its life (the tests do); a driver name of one root says
// nothing of the files of the same name under another, and a description handed out stays readable.
TEST_F(DXDSingletonTest, ANewRootLoadsItsOwnDescriptionForAKnownDriverName)
{
    WriteDriverFile("twin.dxd", "*RegSubKey: \"First Model\"\n*Feature: A { *DefaultOption: X }\n");
    HANDLE first = AddPrinter("Twin", "Twin Driver", {"twin.dxd"});
    std::u16string root;
    ASSERT_TRUE(GetUserRegistryRoot(first, &root));
    EXPECT_EQ(root, u"Software\\First Model");
    CDeviceDescription_PlugIn* earlier = CDXDSingleton::GetInstance()->GetDescription(first);
    ASSERT_NE(earlier, nullptr);
    {
        qvtest::TempRoot other;
        DescriptionTest::SetUp();
        WriteDriverFile("twin.dxd", "*Feature: A { *DefaultOption: Y }\n");
        HANDLE second = AddPrinter("Twin", "Twin Driver", {"twin.dxd"});
        ASSERT_TRUE(GetUserRegistryRoot(second, &root));
        EXPECT_EQ(root, u"Software\\Undefined\\Print Driver Data");
        CDeviceDescription_PlugIn* later = CDXDSingleton::GetInstance()->GetDescription(second);
        ASSERT_NE(later, nullptr);
        EXPECT_STREQ(Default(later, "A"), "Y");
        ClosePrinter(second);
        handles_.pop_back();
    }
    qvp::SetRoot(root_.Path());
    EXPECT_STREQ(Default(earlier, "A"), "X");
}

TEST_F(DXDSingletonTest, FileSetOrdersDescriptionFilesByKind)
{
    for (const char* f : {"b.dxd", "a.dxdt", "x.cfg", "c.DXDS", "m.dxdb"}) WriteDriverFile(f, "");
    HANDLE h = AddPrinter("Order", "Order Driver", {"b.dxd", "a.dxdt", "x.cfg", "c.DXDS", "m.dxdb"});
    CDxdFileInfo files(h);
    ASSERT_EQ(files.GetFileCount(), 4);
    const char* expected[] = {"b.dxd", "m.dxdb", "a.dxdt", "c.DXDS"};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(files.GetFile(i), WindowsPath(expected[i])) << i;
    EXPECT_EQ(files.GetFile(4), u"");
    EXPECT_EQ(files.GetFile(-1), u"");
    EXPECT_EQ(files.GetCacheFilePath(0), WindowsPath("Order Driver.dxdc"));
    WCHAR temp[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH + 1, temp);
    EXPECT_EQ(files.GetCacheFilePath(1), std::u16string(temp) + u"Order Driver.dxdc");
}

}  // namespace
}  // namespace Qvpf
