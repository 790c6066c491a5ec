// "qvhost fax" on the installed sample printer, whose model installs the direct-fax library's stand-in beside
// its driver; the stand-in answers from qvdfax.ini there.
#include <fstream>
#include <iterator>
#include <string>

#include "qvplatform/Platform.h"
#include "qvplatform/Spooler.h"
#include "support/SamplePrinter.h"

namespace qvtest {
namespace {

class FaxCommandTest : public SamplePrinterTest {
protected:
    void Answers(const std::string& lines)
    {
        std::ofstream(qvp::MapPath(qvp::DriverFolder()) + "/qvdfax.ini", std::ios::trunc) << "[Answers]\n" << lines;
    }
};

TEST_F(FaxCommandTest, TheStartListsTheDestinationsAndACancelExitsWithOne)
{
    Answers("Text=FAX=0311112222\nDestinations=0311112222;0622223333\n");
    std::string out;
    ASSERT_EQ(RunHost(root_.Path(), "fax 'QV Sample' start-ex AddressSpecifyingMethod=Speeddial", &out), 0) << out;
    // Speed dials only (0x40000), the two bits set always and the extended start's 0x4, and 0x8 for the sample's
    // default paper, Letter.
    EXPECT_EQ(out,
              "options: 0x0014002C\n"
              "help result: 1\n"
              "phone-book key: Software\\QV Sample Printer\\Fax Phonebook\n"
              "result: 1\n"
              "text:\n"
              "  FAX=0311112222\n"
              "destinations:\n"
              "  0311112222\n"
              "  0622223333\n");
    Answers("Result=0\n");
    EXPECT_EQ(RunHost(root_.Path(), "fax 'QV Sample' start-ex", &out), 1) << out;
    EXPECT_NE(out.find("result: 0 (cancelled)\n"), std::string::npos) << out;
    Answers("Result=3\n");
    EXPECT_EQ(RunHost(root_.Path(), "fax 'QV Sample' start", &out), 2) << out;
}

TEST_F(FaxCommandTest, ThePhoneBookAndMisuses)
{
    std::string out;
    ASSERT_EQ(RunHost(root_.Path(), "fax 'QV Sample' phonebook", &out), 0) << out;
    EXPECT_NE(out.find("phone book shown\n"), std::string::npos) << out;
    std::ifstream log(root_.Path() + "/qvdfax.log");
    std::string all((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_NE(all.find("uiPhonebook owner=0 key=Software\\QV Sample Printer\\Fax Phonebook\n"), std::string::npos)
        << all;
    EXPECT_EQ(RunHost(root_.Path(), "fax 'QV Sample' dial", &out), 4) << out;
    EXPECT_EQ(RunHost(root_.Path(), "fax 'QV Sample'", &out), 4) << out;
    EXPECT_EQ(RunHost(root_.Path(), "fax 'QV Sample' start NoSuchFeature=On", &out), 4) << out;
    EXPECT_EQ(RunHost(root_.Path(), "fax 'No Such' start", &out), 2) << out;
}

}  // namespace
}  // namespace qvtest
