// "qvhost ticket" over the sample printer: the provider made in a fresh process (no core published yet), bound
// and given the printer's core helper, over ticket files.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "qvplatform/Platform.h"
#include "support/SamplePrinter.h"
#include "ui/ticket/TicketNamespace.h"

namespace {

class TicketCommand : public qvtest::SamplePrinterTest {
protected:
    std::string WriteTicket(const std::string& name, const std::string& text)
    {
        const std::string path = root_.Path() + "/" + name;
        // The stream is a temporary, destroyed at the end of this statement. The file is therefore
        // flushed and closed before its path is given to the host process.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
};

TEST_F(TicketCommand, TheSamplesTicketLosesTheCoreFeaturesAndKeepsTheRest)
{
    std::string out;
    // The ticket argument is quoted because the command is passed as one line. The exit code is
    // asserted first, since the searches below mean nothing for a failed run.
    ASSERT_EQ(qvtest::RunHost(root_.Path(),
                              "ticket 'QV Sample' devmode-to-ticket '" + qvtest::SourceDir() +
                                  "/models/qvsample/ticket.xml'",
                              &out),
              0)
        << out;
    EXPECT_EQ(out.find("JobNUpAllDocumentsContiguously"), std::string::npos) << out;
    EXPECT_EQ(out.find("JobIsSetByPrintTicket"), std::string::npos) << out;
    EXPECT_NE(out.find("psk:PageMediaSize"), std::string::npos) << out;
    // Searching backwards from position 0 can match only at position 0, so this checks that the
    // output begins with the declaration.
    EXPECT_EQ(out.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u) << out;

    ASSERT_EQ(qvtest::RunHost(root_.Path(), "ticket 'QV Sample' namespace", &out), 0) << out;
    // The command prints the plain text and a line end, without the extra NUL that the bound
    // string carries.
    EXPECT_EQ(out, qvp::ToUtf8(Qvui::kPrivateTicketNamespace) + "\n");
}

TEST_F(TicketCommand, HostileTicketsAreRefusedWithoutReadingWhatTheyName)
{
    const std::string secret = WriteTicket("secret.txt", "SECRET-MARKER");
    // The entity names a file that really exists and holds the marker, so if the parser followed
    // it the marker would appear in the output.
    const struct {
        const char* what;
        std::string text;
        const char* message;
    } cases[] = {
        {"external entity",
         "<!DOCTYPE t [<!ENTITY x SYSTEM \"file://" + secret + "\">]><psf:PrintTicket>&x;</psf:PrintTicket>",
         "document type declaration"},
        {"not well-formed", "<a><b></a>", "line 1"},
    };
    for (const auto& c : cases) {
        std::string out;
        EXPECT_EQ(qvtest::RunHost(root_.Path(),
                                  "ticket 'QV Sample' capabilities '" + WriteTicket("t.xml", c.text) + "'", &out),
                  1)
            << c.what;
        EXPECT_NE(out.find(c.message), std::string::npos) << c.what << ": " << out;
        EXPECT_EQ(out.find("SECRET-MARKER"), std::string::npos) << c.what;
    }

    // A file above 16 MiB is refused before it is read.
    const std::string big = root_.Path() + "/big.xml";
    {
        std::ofstream file(big, std::ios::binary);
        // Seeking to 16 * 1048576 = 16777216 and writing one byte gives 16777217 bytes, one above
        // the limit, without writing the rest.
        file.seekp((16 << 20), std::ios::beg);
        file.put(' ');
    }
    std::string out;
    EXPECT_EQ(qvtest::RunHost(root_.Path(), "ticket 'QV Sample' capabilities '" + big + "'", &out), 1);
    EXPECT_NE(out.find("16777217 bytes"), std::string::npos) << out;

    // An unknown action ends with 2, while an absent printer ends with 1, as a refused ticket
    // does.
    EXPECT_EQ(qvtest::RunHost(root_.Path(), "ticket 'QV Sample' convert x.xml", &out), 2) << out;
    EXPECT_EQ(qvtest::RunHost(root_.Path(), "ticket 'No Such' namespace", &out), 1) << out;
}

}  // namespace
