// "qvhost register-form" on the sample model installed with a raw TCP port that the test listens on: the
// form file's data reaches the port between a new job header of type "Form" and a new trailer; a malformed
// file, a missing one and a misuse send nothing.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/SamplePrinter.h"
#include "support/TcpListener.h"

namespace qvtest {
namespace {

const std::string kUel = "\x1b%-12345X";

class RegisterFormCommandTest : public SamplePrinterTest {
protected:
    // Installs the sample model once more as "QV Net", printing to the listener.
    void AddNetworkPrinter(const Listener& listener)
    {
        std::string out;
        ASSERT_EQ(RunHost(root_.Path(),
                          "printer add 'QV Net' --model '" + root_.Path() +
                              "/model' --port 127.0.0.1:" + std::to_string(listener.Port()),
                          &out),
                  0)
            << out;
    }
    std::string WriteForm(const std::string& name, const std::string& bytes)
    {
        const std::string path = root_.Path() + "/" + name;
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        return path;
    }
};

TEST_F(RegisterFormCommandTest, FormReachesTheTcpPortWithNewHeaderAndTrailer)
{
    Listener listener;
    AddNetworkPrinter(listener);
    const std::string body = std::string("PAGE\0DATA", 9) + kUel + "@PJL COMMENT INNER\n";
    const std::string form =
        WriteForm("Letterhead.frm", kUel + "@PJL JOB NAME=\"old\"\n@PJL SET JOBATTR=\"@JOAU=x\"\n" +
                                        "@PJL ENTER LANGUAGE=PCLXL\n" + body + kUel + "@PJL EOJ\n" + kUel);
    std::string out;
    ASSERT_EQ(RunHost(root_.Path(), "register-form 'QV Net' '" + form + "' PDLKind=PCL", &out), 0) << out;
    const std::string received = listener.Received();
    // The new header is the sample's PCL header of a form job: it ends with the language switch, and the
    // body follows it; the old header's attributes are gone. The new trailer follows the body.
    const std::string tail = "@PJL ENTER LANGUAGE=PCLXL\n" + body + kUel + "@PJL EOJ\n" + kUel + "@PJL EOJ\n";
    ASSERT_GT(received.size(), tail.size());
    EXPECT_EQ(received.substr(received.size() - tail.size()), tail);
    EXPECT_EQ(received.rfind(kUel + "@PJL ", 0), 0u);
    EXPECT_EQ(received.find("@JOAU=x"), std::string::npos);
    EXPECT_EQ(received.find("NAME=\"old\""), std::string::npos);
    EXPECT_NE(received.find("@PJL SET JOBATTR=\"@NLPP=1\"\n"), std::string::npos);
}

TEST_F(RegisterFormCommandTest, MalformedOrMissingFileSendsNothing)
{
    Listener listener;
    AddNetworkPrinter(listener);
    const std::string bad =
        WriteForm("bad.frm", "@PJL ENTER LANGUAGE=PCLXL\nDATA" + kUel + std::string("EOJ\0\n", 5));
    std::string out;
    EXPECT_EQ(RunHost(root_.Path(), "register-form 'QV Net' '" + bad + "'", &out), 1);
    EXPECT_NE(out.find("is no form file"), std::string::npos) << out;
    EXPECT_EQ(RunHost(root_.Path(), "register-form 'QV Net' '" + root_.Path() + "/missing.frm'", &out), 1);
    EXPECT_NE(out.find("cannot read the form file"), std::string::npos) << out;
    EXPECT_EQ(RunHost(root_.Path(), "register-form 'QV Net'", &out), 2);
    EXPECT_EQ(RunHost(root_.Path(), "register-form 'No Such Printer' '" + bad + "'", &out), 1);
    ASSERT_TRUE(qvtest::SendMark(listener.Port()));
    EXPECT_EQ(listener.Received(), "MARK");
}

}  // namespace
}  // namespace qvtest
