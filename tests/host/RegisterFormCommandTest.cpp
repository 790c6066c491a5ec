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
#include <optional>
#include <string>
#include <vector>

#include "support/SamplePrinter.h"
#include "support/TcpListener.h"

namespace qvtest {
namespace {

const std::string kUel = "\x1b%-12345X";

class RegisterFormCommandTest : public SamplePrinterTest {
protected:
    // Installs the sample model once more as "QV Net", printing to the listener.
    void AddNetworkPrinter(const Listener& listener) { AddNetworkPrinter("QV Net", listener.Port()); }
    void AddNetworkPrinter(const std::string& name, int port)
    {
        std::string out;
        ASSERT_EQ(RunHost(root_.Path(),
                          "printer add '" + name + "' --model '" + root_.Path() +
                              "/model' --port 127.0.0.1:" + std::to_string(port),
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

// The command succeeds only when the printer took the whole job; otherwise it says what the printer took.
TEST_F(RegisterFormCommandTest, ExitFollowsWhatThePrinterTook)
{
    using End = PrinterEndListener;
    std::string out;
    ASSERT_EQ(RunHost(root_.Path(), "platform set spooler.tcp.timeout 1", &out), 0) << out;
    const std::string form = WriteForm("Card.frm", kUel + "@PJL JOB\n@PJL ENTER LANGUAGE=PCLXL\n" +
                                                       std::string(400, 'D') + kUel + "@PJL EOJ\n");
    struct Case {
        const char* name;
        std::optional<End::Behaviour> behaviour;  // none: nobody listens
        int exit;
        std::vector<std::string> says;  // in this order
    };
    const Case cases[] = {
        {"reads all and closes", End::kReadAllAndClose, 0, {}},
        {"accepts and closes",
         End::kAcceptAndClose,
         1,
         {"could not be sent to \"Net 2\" (error 64): the printer closed the connection after "}},
        {"reads 100 bytes and closes",
         End::kReadPartAndClose,
         1,
         {"(error 64): the printer closed the connection after ", " sent to 127.0.0.1:"}},
        {"never reads",
         End::kNeverRead,
         1,
         {"(error 1460): the printer at 127.0.0.1:", " did not answer within 1 s; it acknowledged "}},
        {"refuses",
         std::nullopt,
         1,
         {"(error 1225): the printer at 127.0.0.1:", " refused the connection; nothing was sent"}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<End> listener;
        if (c.behaviour) listener.emplace(*c.behaviour);
        const std::string printer = "Net " + std::to_string(++n);
        AddNetworkPrinter(printer, listener ? listener->Port() : UnusedLoopbackPort());
        EXPECT_EQ(RunHost(root_.Path(), "register-form '" + printer + "' '" + form + "' PDLKind=PCL", &out), c.exit);
        size_t at = 0;
        for (const auto& part : c.says) {
            at = out.find(part, at);
            EXPECT_NE(at, std::string::npos) << part << " in: " << out;
        }
        if (c.exit == 0) {
            EXPECT_EQ(out, "");
            const std::string& received = listener->Received();
            EXPECT_NE(received.find(std::string(400, 'D') + kUel + "@PJL EOJ\n"), std::string::npos);
        }
    }
}

// A form goes behind the job's language switch, so one in another language is refused before anything is
// sent, as is a file too large to be a form.
TEST_F(RegisterFormCommandTest, FormInAnotherLanguageOrTooLargeSendsNothing)
{
    Listener listener;
    AddNetworkPrinter(listener);
    const std::string form = WriteForm("Letterhead.frm", kUel + "@PJL JOB\r\n@PJL ENTER LANGUAGE=PCLXL\r\nDATA" +
                                                             kUel + "@PJL EOJ\r\n" + kUel);
    std::string out;
    EXPECT_EQ(RunHost(root_.Path(), "register-form 'QV Net' '" + form + "' PDLKind=PS", &out), 1);
    EXPECT_NE(out.find("is a form in the language \"PCLXL\", but the job's page description language is "
                       "\"POSTSCRIPT\"; nothing was sent"),
              std::string::npos)
        << out;
    const std::string huge = WriteForm("Huge.frm", kUel + "@PJL JOB\n@PJL ENTER LANGUAGE=PCLXL\nDATA");
    std::filesystem::resize_file(huge, uint64_t(4) << 30);  // sparse: no disk space taken
    EXPECT_EQ(RunHost(root_.Path(), "register-form 'QV Net' '" + huge + "' PDLKind=PCL", &out), 1);
    EXPECT_NE(out.find("is too large for a form file"), std::string::npos) << out;
    std::filesystem::remove(huge);
    ASSERT_TRUE(qvtest::SendMark(listener.Port()));
    EXPECT_EQ(listener.Received(), "MARK");
}

}  // namespace
}  // namespace qvtest
