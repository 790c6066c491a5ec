#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

#include "qvplatform/Platform.h"
#include "qvplatform/Spooler.h"
#include "support/TempRoot.h"
#include "windows.h"

namespace qvtest {
namespace {

namespace fs = std::filesystem;

class PrinterCommandTest : public RootedTest {
protected:
    // A copy of the sample model. Files that later steps of the project add to the model are given
    // stand-ins while they are not there yet, so the installation itself can be checked.
    void SetUp() override
    {
        model_ = root_.Path() + "/model";
        fs::copy(SourceDir() + "/models/qvsample", model_, fs::copy_options::recursive);
        for (const char* f : {"qvsample.dxd", "qvsample.gpd", "qvsample.ppd", "qvsample.cfg"})
            if (!fs::exists(model_ + "/" + f)) std::ofstream(model_ + "/" + f) << "stand-in\n";
        std::ifstream in(model_ + "/model.json");
        manifest_ = nlohmann::json::parse(in);
    }
    int Host(const std::string& args, std::string* out) { return RunHost(root_.Path(), args, out); }
    std::string model_;
    nlohmann::json manifest_;
};

TEST_F(PrinterCommandTest, InstalledPrinterListsDependentFilesInModelOrder)
{
    std::string out;
    ASSERT_EQ(Host("printer add 'QV Sample' --model '" + model_ + "'", &out), 0) << out;
    ASSERT_EQ(Host("printer list", &out), 0) << out;
    EXPECT_NE(out.find("QV Sample\tdriver: QV Sample Printer\tport: C:\\Users\\Public\\qvsample\\output.prn"),
              std::string::npos)
        << out;

    HANDLE h = nullptr;
    ASSERT_TRUE(OpenPrinterW(u"QV Sample", &h, nullptr));
    DWORD needed = 0;
    GetPrinterDriverW(h, nullptr, 3, nullptr, 0, &needed);
    std::vector<BYTE> buffer(needed);
    ASSERT_TRUE(GetPrinterDriverW(h, nullptr, 3, buffer.data(), needed, &needed));
    const auto* d = reinterpret_cast<const DRIVER_INFO_3W*>(buffer.data());
    std::vector<std::string> deps;
    for (LPCWSTR s = d->pDependentFiles; *s; s += std::u16string(s).size() + 1) deps.push_back(qvp::ToUtf8(s));
    std::vector<std::string> expected;
    for (const auto& f : manifest_["dependentFiles"])
        expected.push_back("C:\\Windows\\System32\\spool\\drivers\\x64\\3\\" + f.get<std::string>());
    EXPECT_EQ(deps, expected);
    EXPECT_EQ(qvp::ToUtf8(d->pDataFile), "C:\\Windows\\System32\\spool\\drivers\\x64\\3\\qvsample.gpd");
    ClosePrinter(h);

    // The plug-ins are the built libraries under their DLL names; the bundle answers its strings.
    std::string folder = qvp::MapPath(qvp::DriverFolder());
    EXPECT_EQ(fs::file_size(folder + "/qvrend.dll"), fs::file_size(BinDir() + "/libqvrend.so"));
    for (const auto& f : manifest_["includedFiles"]) {
        EXPECT_TRUE(fs::exists(folder + "/" + f.get<std::string>())) << f;
        EXPECT_EQ(std::find(deps.begin(), deps.end(),
                            "C:\\Windows\\System32\\spool\\drivers\\x64\\3\\" + f.get<std::string>()),
                  deps.end());
    }
    HMODULE res = LoadLibraryW(u"qvsample_res.dll");
    ASSERT_NE(res, nullptr) << GetLastError();
    WCHAR text[64];
    EXPECT_GT(LoadStringW(res, 4011, text, 64), 0);
    FreeLibrary(res);

    // The PostScript core installs its own driver beside it.
    ASSERT_EQ(Host("printer add PS --model '" + model_ + "' --core ps --port 127.0.0.1:9100", &out), 0) << out;
    ASSERT_TRUE(OpenPrinterW(u"PS", &h, nullptr));
    GetPrinterDriverW(h, nullptr, 2, nullptr, 0, &needed);
    buffer.assign(needed, 0);
    ASSERT_TRUE(GetPrinterDriverW(h, nullptr, 2, buffer.data(), needed, &needed));
    EXPECT_EQ(qvp::ToUtf8(reinterpret_cast<DRIVER_INFO_2W*>(buffer.data())->pName), "QV Sample Printer PS");
    ClosePrinter(h);
}

TEST_F(PrinterCommandTest, MissingModelFileIsNamed)
{
    fs::remove(model_ + "/qvsample.cfg");
    std::string out;
    EXPECT_EQ(Host("printer add X --model '" + model_ + "'", &out), 1);
    EXPECT_NE(out.find("\"qvsample.cfg\" is missing"), std::string::npos) << out;
    ASSERT_EQ(Host("printer list", &out), 0);
    EXPECT_EQ(out, "");
}

// A port outlives the command that adds it, and later processes see only the platform root: a host path as
// a port is refused before anything is installed.
TEST_F(PrinterCommandTest, HostPathPortIsRefused)
{
    std::string out;
    for (const std::string& port : {root_.Path() + "/out.prn", std::string("../out.prn")}) {
        EXPECT_EQ(Host("printer add X --model '" + model_ + "' --port '" + port + "'", &out), 2) << port;
        EXPECT_NE(out.find("is a host path"), std::string::npos) << out;
    }
    ASSERT_EQ(Host("printer list", &out), 0);
    EXPECT_EQ(out, "");
}

std::string FileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The driver folder is shared: a model whose file of the same name holds other bytes than the one another
// installed driver uses is refused before anything is copied; the same bytes, or the model's own drivers (its
// other core, or the same driver again), replace files as before.
TEST_F(PrinterCommandTest, AFileAnotherDriverUsesIsNotReplaced)
{
    std::string out;
    ASSERT_EQ(Host("printer add 'QV Sample' --model '" + model_ + "'", &out), 0) << out;
    const std::string installed = qvp::MapPath(qvp::DriverFolder()) + "/qvsample.dxd";
    const std::string original = FileText(installed);

    // Another model with the same file names and drivers of its own.
    const std::string other = root_.Path() + "/other";
    fs::copy(model_, other, fs::copy_options::recursive);
    nlohmann::json manifest = manifest_;
    manifest["cores"]["uni"]["driverName"] = "Other Model";
    manifest["cores"]["ps"]["driverName"] = "Other Model PS";
    std::ofstream(other + "/model.json") << manifest.dump();
    // Byte for byte the same files: nothing of the installed driver changes.
    ASSERT_EQ(Host("printer add Same --model '" + other + "'", &out), 0) << out;

    std::ofstream(other + "/qvsample.dxd", std::ios::app) << "\n// the other model's own\n";
    EXPECT_EQ(Host("printer add Other --model '" + other + "' --core ps", &out), 1);
    EXPECT_NE(out.find("the driver folder holds another \"qvsample.dxd\", which the installed driver \"QV Sample "
                       "Printer\" uses; the model would replace it, so nothing is installed"),
              std::string::npos)
        << out;
    EXPECT_EQ(FileText(installed), original);
    ASSERT_EQ(Host("printer list", &out), 0);
    EXPECT_EQ(out.find("Other\t"), std::string::npos) << out;
    DWORD needed = 0, count = 0;
    EnumPrinterDriversW(nullptr, nullptr, 1, nullptr, 0, &needed, &count);
    std::vector<BYTE> drivers(needed);
    ASSERT_TRUE(EnumPrinterDriversW(nullptr, nullptr, 1, drivers.data(), needed, &needed, &count));
    EXPECT_EQ(count, 2u) << "QV Sample Printer and Other Model, not Other Model PS";

    // The sample model changed: its other core and its own driver take the new file.
    std::ofstream(model_ + "/qvsample.dxd", std::ios::app) << "\n// a newer sample\n";
    EXPECT_EQ(Host("printer add 'QV Sample PS' --model '" + model_ + "' --core ps", &out), 1)
        << "Other Model uses the file too";
    EXPECT_NE(out.find("installed driver \"Other Model\""), std::string::npos) << out;
    ASSERT_EQ(Host("printer remove Same", &out), 0) << out;
    ASSERT_TRUE(DeletePrinterDriverW(nullptr, nullptr, u"Other Model")) << GetLastError();
    ASSERT_EQ(Host("printer add 'QV Sample PS' --model '" + model_ + "' --core ps", &out), 0) << out;
    ASSERT_EQ(Host("printer add 'QV Sample 2' --model '" + model_ + "'", &out), 0) << out;
    EXPECT_EQ(FileText(installed), FileText(model_ + "/qvsample.dxd"));
}

// A variant of the model is a driver of its own whose description files follow the model's; it shares the model's
// files as the model's other core does, so a newer model replaces them under both drivers.
TEST_F(PrinterCommandTest, AVariantIsADriverOfItsOwnOverTheModelsFiles)
{
    std::string out;
    ASSERT_EQ(Host("printer add 'QV Sample' --model '" + model_ + "'", &out), 0) << out;
    ASSERT_EQ(Host("printer add PCL --model '" + model_ + "' --variant pcl", &out), 0) << out;
    EXPECT_NE(out.find("(driver \"QV Sample Printer PCL\""), std::string::npos) << out;
    HANDLE h = nullptr;
    ASSERT_TRUE(OpenPrinterW(u"PCL", &h, nullptr));
    DWORD needed = 0;
    GetPrinterDriverW(h, nullptr, 3, nullptr, 0, &needed);
    std::vector<BYTE> buffer(needed);
    ASSERT_TRUE(GetPrinterDriverW(h, nullptr, 3, buffer.data(), needed, &needed));
    ClosePrinter(h);
    std::vector<std::string> deps;
    for (LPCWSTR s = reinterpret_cast<const DRIVER_INFO_3W*>(buffer.data())->pDependentFiles; *s;
         s += std::u16string(s).size() + 1)
        deps.push_back(qvp::ToUtf8(s));
    ASSERT_EQ(deps.size(), manifest_["dependentFiles"].size() + 1);
    EXPECT_EQ(deps.back(), "C:\\Windows\\System32\\spool\\drivers\\x64\\3\\qvsample_pcl.dxdt");

    std::ofstream(model_ + "/qvsample.dxd", std::ios::app) << "\n// a newer sample\n";
    ASSERT_EQ(Host("printer add 'QV Sample 2' --model '" + model_ + "'", &out), 0) << out;

    EXPECT_EQ(Host("printer add X --model '" + model_ + "' --variant none", &out), 1);
    EXPECT_NE(out.find("the model has no variant \"none\""), std::string::npos) << out;
    EXPECT_EQ(Host("printer add X --model '" + model_ + "' --variant pcl --core ps", &out), 2);
    EXPECT_NE(out.find("--core and --variant exclude each other"), std::string::npos) << out;
}

TEST_F(PrinterCommandTest, AddTwiceFailsAndRemoveRemoves)
{
    std::string out;
    ASSERT_EQ(Host("printer add P --model '" + model_ + "'", &out), 0) << out;
    EXPECT_EQ(Host("printer add P --model '" + model_ + "'", &out), 1);
    EXPECT_NE(out.find("exists already"), std::string::npos) << out;
    EXPECT_EQ(Host("printer add P --model '" + model_ + "' --core xps", &out), 2);
    ASSERT_EQ(Host("printer remove P", &out), 0) << out;
    ASSERT_EQ(Host("printer list", &out), 0);
    EXPECT_EQ(out, "");
    EXPECT_EQ(Host("printer remove P", &out), 1);
    EXPECT_NE(out.find("printer name is invalid"), std::string::npos) << out;
}

// Installing the printer tells its driver, whose plug-in writes the printer's set-up values; they are read back
// under the printer's spooler key. The enabler name is the MD5 of the ROT47 of "QV Sample Printer", worked out
// beside the code; the user entry is the description's "*RegSubKey:" below "Software", then the printer's id.
TEST_F(PrinterCommandTest, AddingSendsThePlugInItsInitializeEvent)
{
    std::string out;
    ASSERT_EQ(Host("printer add 'QV Sample' --model '" + model_ + "'", &out), 0) << out;
    const std::string key =
        "'HKLM\\SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\QV Sample\\PrinterDriverData'";
    auto value = [&](const std::string& name) {
        std::string shown;
        EXPECT_EQ(Host("reg query " + key + " " + name, &shown), 0) << shown;
        const std::string type = "    REG_SZ    ";
        const size_t at = shown.find(type);
        return at == std::string::npos ? shown : shown.substr(at + type.size(), shown.find('\n') - at - type.size());
    };
    const std::string id = value("PRNID");
    ASSERT_EQ(id.rfind("QV Sample Printer:", 0), 0u) << id;
    EXPECT_EQ(value("UserEntrySubPath"), "Software\\QV Sample Printer\\" + id);
    EXPECT_EQ(value("LogEnablerFileName"), "952be1a33ce48a812f37acc6bcc3aaa7");
    EXPECT_EQ(value("ResourseStringdll"), "qvsample_res.dll");
    EXPECT_NE(Host("reg query " + key + " NoSuchValue", &out), 0);
    EXPECT_NE(out.find("not found"), std::string::npos) << out;
    ASSERT_EQ(Host("printer remove 'QV Sample'", &out), 0) << out;
    EXPECT_EQ(out, "removed printer \"QV Sample\"\n");
}

}  // namespace
}  // namespace qvtest
