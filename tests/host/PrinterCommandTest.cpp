#include <algorithm>
#include <filesystem>
#include <fstream>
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
        EXPECT_EQ(std::find(deps.begin(), deps.end(), "C:\\Windows\\System32\\spool\\drivers\\x64\\3\\" + f.get<std::string>()),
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

}  // namespace
}  // namespace qvtest
