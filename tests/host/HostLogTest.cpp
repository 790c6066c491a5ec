// The debug log in qvhost runs: switched on by the driver's ".cfg" file or by the printer's log-enabler
// file in the user's temporary folder, as in any process that takes a printer's settings.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "qvplatform/Platform.h"
#include "qvplatform/Spooler.h"
#include "support/SamplePrinter.h"
#include "win/ini.h"

namespace qvtest {
namespace {

namespace fs = std::filesystem;

std::string Read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return "<none>";
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class HostLogTest : public SamplePrinterTest {};

TEST_F(HostLogTest, ConfigurationFileThenEnablerFile)
{
    std::string out;
    ASSERT_EQ(RunHost(root_.Path(), "settings 'QV Sample'", &out), 0) << out;
    const std::string logRoot = root_.Path() + "/drive_c/DEBUG_LOG";
    EXPECT_FALSE(fs::exists(logRoot)) << "logging is off by default";

    // The driver's configuration asks for the public DEVMODE and the private settings.
    // The sample's ".cfg" has its own [Log] section (Log=0): the value is set in it, as a person edits it.
    ASSERT_TRUE(WritePrivateProfileStringW(u"Log", u"Log", u"0x5",
                                           (std::u16string(qvp::DriverFolder()) + u"\\qvsample.cfg").c_str()));
    ASSERT_EQ(RunHost(root_.Path(), "settings 'QV Sample'", &out), 0) << out;
    EXPECT_EQ(out.find("PublicDevmode"), std::string::npos) << "the log stays out of the output";
    std::string log = Read(logRoot + "/DEBUG_LOG.txt");
    EXPECT_EQ(log.rfind("qvhost: settings of printer QV Sample\r\n<PublicDevmode>\r\n", 0), 0u) << log;
    // Letter, the default of both cores, is DMPAPER_LETTER.
    EXPECT_NE(log.find("\r\ndmPaperSize              =  1\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("\r\ndmSize                   =  220\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("\r\n<PrivateDevmode>\r\nOutputBin                =  Standard\r\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("<dmFields>"), std::string::npos) << log;

    // The enabler file of the sample driver ("QV Sample Printer") takes over from the configuration.
    std::string temp = qvp::MapPath(u"C:\\Users\\" + qvp::ToUtf16(qvp::UserName()) + u"\\AppData\\Local\\Temp");
    fs::create_directories(temp);
    std::ofstream(temp + "/952be1a33ce48a812f37acc6bcc3aaa7.cfg")
        << "[LOG_ENABLER]\r\nDEST_DIR=C:\\DEBUG_LOG\\run\r\nFLAG=0x2\r\nEXPIRE_DATE=2147483647\r\n";
    ASSERT_EQ(RunHost(root_.Path(), "settings 'QV Sample'", &out), 0) << out;
    log = Read(logRoot + "/run/DEBUG_LOG/DEBUG_LOG.txt");
    EXPECT_EQ(log.rfind("qvhost: settings of printer QV Sample\r\n<dmFields>\r\n", 0), 0u) << log;
    EXPECT_EQ(log.find("<PublicDevmode>"), std::string::npos) << log;
}

}  // namespace
}  // namespace qvtest
