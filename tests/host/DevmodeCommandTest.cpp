// "qvhost devmode" on the installed sample printer: the default DEVMODE with the plug-in's part, its listing,
// and an application's DEVMODE converted and merged under both cores.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/SamplePrinter.h"

namespace qvtest {
namespace {

class DevmodeCommandTest : public SamplePrinterTest {
protected:
    void SetUp() override
    {
        SamplePrinterTest::SetUp();
        std::string out;
        ASSERT_EQ(RunHost(root_.Path(), "printer add 'QV Sample PS' --core ps --model '" + root_.Path() + "/model'",
                          &out),
                  0)
            << out;
    }
    std::string File(const std::string& name) const { return root_.Path() + "/" + name; }
    static std::vector<char> Read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::vector<char>(std::istreambuf_iterator<char>(in), {});
    }
    static void Write(const std::string& path, const std::vector<char>& bytes)
    {
        std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    static void Put16(std::vector<char>& bytes, size_t at, int value)
    {
        bytes[at] = static_cast<char>(value & 0xFF);
        bytes[at + 1] = static_cast<char>((value >> 8) & 0xFF);
    }
};

TEST_F(DevmodeCommandTest, TheDefaultCarriesThePlugInsPartAfterTheCoresUnderBothCores)
{
    for (const char* printer : {"QV Sample", "QV Sample PS"}) {
        SCOPED_TRACE(printer);
        std::string out;
        ASSERT_EQ(RunHost(root_.Path(), std::string("devmode '") + printer + "' default -o '" + File("d") + "'",
                          &out),
                  0)
            << out;
        const std::vector<char> bytes = Read(File("d"));
        ASSERT_GT(bytes.size(), 220u + 68u);
        // The private part ends the DEVMODE: its size word, 4,200 = 0x1068 (see the private-part tests), and its
        // signature 'QVPF'.
        const size_t part = bytes.size() - 4200;
        EXPECT_EQ(static_cast<unsigned char>(bytes[part]), 0x68);
        EXPECT_EQ(static_cast<unsigned char>(bytes[part + 1]), 0x10);
        EXPECT_EQ(std::string(bytes.data() + part + 4, 4), "FPVQ");
        ASSERT_EQ(RunHost(root_.Path(), std::string("devmode '") + printer + "' show '" + File("d") + "'", &out), 0)
            << out;
        EXPECT_NE(out.find("  modelId=0x2a10 InitialSyncPending=1 LocalePaperIsLetter=1"), std::string::npos) << out;
        EXPECT_NE(out.find("\n  DevmodeEmulation=Off\n  ChangePaperInfoHandling=Off\n  DocumentTag=none\n"),
                  std::string::npos)
            << out;
        EXPECT_NE(out.find("  dmCopies=1\n"), std::string::npos) << out;
        // The passwords travel in the part, sealed, and the listing does not show them.
        EXPECT_NE(out.find("\n  MailboxPassword=(protected)\n  SecurePrintPasscode=(protected)\n"), std::string::npos)
            << out;
        EXPECT_NE(out.find("\n  BillingIDPassword_Popup=(protected)\n"), std::string::npos) << out;
        EXPECT_NE(out.find("\n  UserPassword=(protected)\n"), std::string::npos) << out;
    }
}

TEST_F(DevmodeCommandTest, AnApplicationsChangedDevmodeIsMergedAndABrokenOneWritesNothing)
{
    std::string out;
    ASSERT_EQ(RunHost(root_.Path(), "devmode 'QV Sample' default -o '" + File("d") + "'", &out), 0) << out;
    std::vector<char> changed = Read(File("d"));
    Put16(changed, 86, 3);  // dmCopies
    Write(File("changed"), changed);
    ASSERT_EQ(RunHost(root_.Path(), "devmode 'QV Sample' merge '" + File("changed") + "' -o '" + File("m") + "'",
                      &out),
              0)
        << out;
    ASSERT_EQ(RunHost(root_.Path(), "devmode 'QV Sample' show '" + File("m") + "'", &out), 0) << out;
    EXPECT_NE(out.find("  dmCopies=3\n"), std::string::npos) << out;
    EXPECT_NE(out.find("  DocumentTag=none\n"), std::string::npos) << out;
    // The user interface's first synchronisation ran on the new part: the Unidrv core's rendering intent is
    // "saturate" and the part is marked done.
    EXPECT_NE(out.find("  dmICMIntent=1\n"), std::string::npos) << out;
    EXPECT_NE(out.find(" InitialSyncPending=0 "), std::string::npos) << out;

    // A private part whose second size copy claims more than the part holds is refused: nothing is written.
    std::vector<char> broken = Read(File("d"));
    Put16(broken, broken.size() - 4200 + 12, 5000);
    Write(File("broken"), broken);
    EXPECT_EQ(RunHost(root_.Path(), "devmode 'QV Sample' merge '" + File("broken") + "' -o '" + File("b") + "'",
                      &out),
              1);
    EXPECT_NE(out.find("the plug-in refuses"), std::string::npos) << out;
    EXPECT_FALSE(std::filesystem::exists(File("b")));
    // A file shorter than its own sizes is no DEVMODE.
    Write(File("short"), std::vector<char>(changed.begin(), changed.begin() + 100));
    EXPECT_EQ(RunHost(root_.Path(), "devmode 'QV Sample' convert '" + File("short") + "' -o '" + File("b") + "'",
                      &out),
              1);
    EXPECT_NE(out.find("is not a DEVMODE"), std::string::npos) << out;
    EXPECT_EQ(RunHost(root_.Path(), "devmode 'QV Sample' merge '" + File("short") + "'", &out), 2);
    // A dmSize (offset 68) below the shortest public part is named, for a conversion as for a listing.
    std::vector<char> small = changed;
    Put16(small, 68, 72);
    Write(File("small"), small);
    for (const std::string& args :
         {"convert '" + File("small") + "' -o '" + File("b") + "'", "show '" + File("small") + "'"}) {
        EXPECT_EQ(RunHost(root_.Path(), "devmode 'QV Sample' " + args, &out), 1);
        EXPECT_NE(out.find("not a DEVMODE: its dmSize 72 is below the 76 bytes of the shortest public part"),
                  std::string::npos)
            << out;
    }
    EXPECT_FALSE(std::filesystem::exists(File("b")));
}

// A document's private part whose values block is all 0xFF bytes: numbers outside their limits (Copies and the
// custom size would read 4294967295) and option numbers that name no option take their defaults when it is
// converted or merged, and the listing of the part as it came says they cannot be read.
TEST_F(DevmodeCommandTest, ValuesOutsideTheirLimitsTakeTheirDefaultsOnConvertAndMerge)
{
    std::string out;
    ASSERT_EQ(RunHost(root_.Path(), "devmode 'QV Sample' default -o '" + File("d") + "'", &out), 0) << out;
    std::vector<char> filled = Read(File("d"));
    ASSERT_GT(filled.size(), 4200u);
    // The values follow the part's 32-byte header.
    std::fill(filled.end() - (4200 - 32), filled.end(), static_cast<char>(0xFF));
    Write(File("ff"), filled);

    ASSERT_EQ(RunHost(root_.Path(), "devmode 'QV Sample' show '" + File("ff") + "'", &out), 0) << out;
    EXPECT_EQ(out.find("4294967295"), std::string::npos) << out;
    EXPECT_NE(out.find("  Copies cannot be read at offset 80\n"), std::string::npos) << out;

    for (const char* action : {"convert", "merge"}) {
        SCOPED_TRACE(action);
        ASSERT_EQ(RunHost(root_.Path(),
                          std::string("devmode 'QV Sample' ") + action + " '" + File("ff") + "' -o '" + File("o") +
                              "'",
                          &out),
                  0)
            << out;
        ASSERT_EQ(RunHost(root_.Path(), "devmode 'QV Sample' show '" + File("o") + "'", &out), 0) << out;
        for (const char* line : {"  CustomPageWidth=2100\n", "  CustomPageLength=2970\n", "  Copies=1\n",
                                 "  Staple=None\n", "  SelectedLocalFormWidth=0\n"})
            EXPECT_NE(out.find(line), std::string::npos) << line << out;
        EXPECT_EQ(out.find("cannot be read"), std::string::npos) << out;
    }
}

// An application's choices in the public fields survive the merge under both cores, the user interface's first
// synchronisation of a new private part included, and the listing of the result shows them.
TEST_F(DevmodeCommandTest, AfterAMergeThePublicFieldsHoldTheApplicationsChoices)
{
    for (const char* printer : {"QV Sample", "QV Sample PS"}) {
        SCOPED_TRACE(printer);
        const std::string quoted = std::string("'") + printer + "'";
        std::string out;
        ASSERT_EQ(RunHost(root_.Path(), "devmode " + quoted + " default -o '" + File("d") + "'", &out), 0) << out;
        std::vector<char> app = Read(File("d"));
        Put16(app, 76, 2);  // dmOrientation: landscape
        Put16(app, 78, 8);  // dmPaperSize: A3
        Put16(app, 86, 4);  // dmCopies
        Put16(app, 92, 1);  // dmColor: monochrome
        Put16(app, 94, 2);  // dmDuplex: long edge
        // dmFields (offset 72) says the application set them.
        app[72] |= 0x01 | 0x02;         // DM_ORIENTATION, DM_PAPERSIZE
        app[73] |= 0x01 | 0x08 | 0x10;  // DM_COPIES, DM_COLOR, DM_DUPLEX
        Write(File("app"), app);
        ASSERT_EQ(RunHost(root_.Path(), "devmode " + quoted + " merge '" + File("app") + "' -o '" + File("m") + "'",
                          &out),
                  0)
            << out;
        ASSERT_EQ(RunHost(root_.Path(), "devmode " + quoted + " show '" + File("m") + "'", &out), 0) << out;
        EXPECT_NE(out.find("  dmOrientation=2\n"), std::string::npos) << out;
        EXPECT_NE(out.find("  dmPaperSize=8\n"), std::string::npos) << out;
        EXPECT_NE(out.find("  dmCopies=4\n"), std::string::npos) << out;
        EXPECT_NE(out.find("  dmColor=1\n"), std::string::npos) << out;
        EXPECT_NE(out.find("  dmDuplex=2\n"), std::string::npos) << out;
        EXPECT_NE(out.find(" InitialSyncPending=0 "), std::string::npos) << out;
    }
}

}  // namespace
}  // namespace qvtest
