// "qvhost print" of jobs that leave the printer in more than one spooler job: a direct-fax job handed its
// destination list by the application's escape record stream, and a job marked through the security-marking
// stand-in. Each on a printer of its own, installed from a copy of the sample model changed for it.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "support/EscapeRecords.h"
#include "support/SamplePdf.h"
#include "support/SamplePrinter.h"

namespace qvtest {
namespace {

namespace fs = std::filesystem;

std::string Bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Installs a copy of the sample model under `printer`, with `edit` applied to the copy's description text.
void AddModelCopy(const std::string& root, const std::string& printer, const std::string& folder,
                  const std::function<void(std::string*)>& edit)
{
    const std::string model = root + "/" + folder;
    fs::copy(SourceDir() + "/models/qvsample", model, fs::copy_options::recursive);
    std::string text = Bytes(model + "/qvsample.dxd");
    edit(&text);
    std::ofstream(model + "/qvsample.dxd", std::ios::binary | std::ios::trunc) << text;
    std::string out;
    ASSERT_EQ(RunHost(root, "printer add '" + printer + "' --model '" + model + "'", &out), 0) << out;
}

// The direct-fax destination list as the application hands it: a 1,442-byte header with the count (u16 at 16),
// the subject (UTF-16 at 18) and the comment (UTF-16 at 100), then one 742-byte entry per destination with its
// number (UTF-16 at 2) and name (UTF-16 at 262).
struct FaxDestination {
    std::u16string number, name;
};
std::string FaxList(const std::u16string& subject, const std::u16string& comment,
                    const std::vector<FaxDestination>& destinations)
{
    std::string list(1442 + 742 * destinations.size(), '\0');
    const auto put = [&list](size_t at, const std::u16string& text) {
        for (size_t i = 0; i < text.size(); ++i) {
            list[at + 2 * i] = static_cast<char>(text[i] & 0xFF);
            list[at + 2 * i + 1] = static_cast<char>(text[i] >> 8);
        }
    };
    list[16] = static_cast<char>(destinations.size());
    put(18, subject);
    put(100, comment);
    for (size_t i = 0; i < destinations.size(); ++i) {
        put(1442 + 742 * i + 2, destinations[i].number);
        put(1442 + 742 * i + 262, destinations[i].name);
    }
    return list;
}

// The lines of an operator dump.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// A cover row's position at 600 dpi: tenths of a millimetre to pixels, as single floats, written as the dump
// writes numbers (the shortest text that reads back the same float).
std::string At(int x, int y)
{
    const auto text = [](int tenths) {
        char buffer[32];
        const float pixels = static_cast<float>(tenths) * 600.0f / 254.0f;
        return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, pixels).ptr);
    };
    return text(x) + " " + text(y);
}

// The text run of `text` at row position (x, y): "Dd X Y 2 N <N advances> N <N bytes>"; the advances are the
// font's and are left out of the match.
bool HasTextRun(const std::vector<std::string>& lines, int x, int y, const std::string& text)
{
    std::string bytes = std::to_string(text.size());
    for (unsigned char c : text) bytes += " " + std::to_string(c);
    const std::string head = "Dd " + At(x, y) + " 2 " + std::to_string(text.size()) + " ";
    for (const std::string& line : lines)
        if (line.rfind(head, 0) == 0 && line.size() > bytes.size() &&
            line.compare(line.size() - bytes.size() - 1, std::string::npos, " " + bytes) == 0)
            return true;
    return false;
}

class FaxAndMarkingPrintTest : public SamplePrinterTest {
protected:
    void SetUp() override
    {
        SamplePrinterTest::SetUp();
        std::string out;
        ASSERT_EQ(RunHost(root_.Path(), "platform set clock.fixed 2026-12-15T10:00:00", &out), 0) << out;
        blank_ = Write("blank.pdf", MakePdf({""}, 595, 842));
    }
    std::string Write(const std::string& name, const std::string& bytes)
    {
        const std::string path = root_.Path() + "/" + name;
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        return path;
    }
    std::string Dump(const std::string& file)
    {
        std::string out;
        EXPECT_EQ(RunHost(root_.Path(), "rkq dump '" + file + "'", &out), 0) << out;
        return out;
    }

    std::string blank_;
};

// A direct-fax job of three destinations: the application's stream carries the list (record 0x2003); the job
// leaves as three spooler jobs, the first into the application's own, each beginning with its destination's
// cover page and then the document's page. The cover page's texts stand at their rows' places (tenths of a
// millimetre at 600 dpi): the labels of the model's strings ("To" at 350, 680; "Subject" at 350, 1650), the
// name at 680, 669, the number at 680, 864, the subject at 680, 1640 and the comment at 680, 1744. Each job's
// information counts the cover sheet beside the one sheet of the document.
TEST_F(FaxAndMarkingPrintTest, ADirectFaxJobLeavesOnceForEachDestinationWithItsCoverPage)
{
    AddModelCopy(root_.Path(), "QV Fax", "fax-model", [](std::string* text) {
        const size_t at = text->find("*RMDeviceMode: PRINTER");
        ASSERT_NE(at, std::string::npos);
        text->replace(at, 22, "*RMDeviceMode: DIRECTFAX");
    });
    const std::vector<FaxDestination> destinations = {{u"0111", u"Ann"}, {u"0222", u"Bea"}, {u"0333", u"Cid"}};
    const std::string stream =
        Write("fax.qds", EscRecordStream({{0x2003, FaxList(u"Quote", u"Call me", destinations)}}));
    const std::string file = root_.Path() + "/fax.rkq";
    std::string out;
    ASSERT_EQ(RunHost(root_.Path(), "print 'QV Fax' '" + blank_ + "' -o '" + file + "' --stream '" + stream + "'",
                      &out),
              0)
        << out;
    EXPECT_FALSE(fs::exists(file + ".4"));
    const char* names[] = {"Ann", "Bea", "Cid"};
    const char* numbers[] = {"0111", "0222", "0333"};
    for (size_t i = 0; i < 3; ++i) {
        const std::string job = i == 0 ? file : file + "." + std::to_string(i + 1);
        ASSERT_TRUE(fs::exists(job)) << job << "\n" << out;
        EXPECT_NE(out.find(job + " " + std::to_string(fs::file_size(job))), std::string::npos) << out;
        const std::vector<std::string> lines = Lines(Dump(job));
        // The cover page: the first sheet side, up to its end.
        const auto begin =
            std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("Ec ", 0) == 0; });
        const auto end = std::find(begin, lines.end(), "ED");
        ASSERT_NE(end, lines.end());
        const std::vector<std::string> cover(begin, end + 1);
        EXPECT_TRUE(HasTextRun(cover, 680, 669, names[i])) << names[i];
        EXPECT_TRUE(HasTextRun(cover, 680, 864, numbers[i])) << numbers[i];
        EXPECT_TRUE(HasTextRun(cover, 680, 1640, "Quote"));
        EXPECT_TRUE(HasTextRun(cover, 680, 1744, "Call me"));
        EXPECT_TRUE(HasTextRun(cover, 350, 680, "To"));
        EXPECT_TRUE(HasTextRun(cover, 350, 1650, "Subject"));
        for (const char* other : names)
            if (other != names[i]) {
                EXPECT_FALSE(HasTextRun(cover, 680, 669, other)) << other;
            }
        // The whole cover page as the golden dump has it (its font advances included).
        std::string text;
        for (const std::string& line : cover) text += line + "\n";
        const std::string golden = SourceDir() + "/tests/host/golden/fax-cover-" + std::to_string(i + 1) + ".txt";
        if (const char* write = std::getenv("QV_WRITE_GOLDEN"); write && std::string(write) == "1")
            std::ofstream(golden, std::ios::binary | std::ios::trunc) << text;
        EXPECT_EQ(text, Bytes(golden)) << golden;
        // One sheet of the document and the cover sheet; both sides listed.
        const std::string all = [&] {
            std::string s;
            for (const std::string& line : lines) s += line + "\n";
            return s;
        }();
        EXPECT_NE(all.find("QVJOBINFO JOBTYPE=DIRECTFAX\n"), std::string::npos);
        EXPECT_NE(all.find("QVJOBINFO PHYSICALPAGES=2\n"), std::string::npos);
        EXPECT_NE(all.find("QVJOBINFO ESTIMATEDSHEETS=2\n"), std::string::npos) << all;
    }

    // A list whose count promises more entries than it holds fails the job at its start and sends nothing.
    std::string damaged = FaxList(u"Quote", u"", destinations);
    damaged[16] = 4;
    const std::string bad = Write("bad.qds", EscRecordStream({{0x2003, damaged}}));
    const std::string none = root_.Path() + "/none.rkq";
    EXPECT_EQ(RunHost(root_.Path(), "print 'QV Fax' '" + blank_ + "' -o '" + none + "' --stream '" + bad + "'", &out),
              1)
        << out;
    EXPECT_TRUE(!fs::exists(none) || fs::file_size(none) == 0) << out;
}

// A feature of the model copy that maps setting item `item`, Off (0) and On (1), with its default.
std::string ItemFeature(const std::string& name, int item, const std::string& defaultOption)
{
    return "\n*Feature: " + name + "\n{\n    *OEMDataType: OEMDM_MUST\n    *InputType: PickOne\n    *Name: \"" +
           name + "\"\n    *DdmMap: " + std::to_string(item) + "\n    *DefaultOption: " + defaultOption +
           "\n    *Option: Off\n    {\n        *Name: \"Off\"\n        *DdmMap: 0\n    }\n"
           "    *Option: On\n    {\n        *Name: \"On\"\n        *DdmMap: 1\n    }\n}\n";
}

// Security marking through the stand-in, on a copy of the sample whose settings hold the marking (item 1339)
// and the job-monitor switches of marked outputs (items 8201 and 1321); the application's stream brings the
// marking's settings and data and the outputs it asked for ({1, outputs}, record 0x2007).
class MarkedPrintTest : public FaxAndMarkingPrintTest {
protected:
    void SetUp() override
    {
        FaxAndMarkingPrintTest::SetUp();
        AddModelCopy(root_.Path(), "QV Mark", "mark-model", [](std::string* text) {
            *text += ItemFeature("SecurityMarking", 1339, "Off") + ItemFeature("MarkedOutputMonitor", 8201, "On") +
                     ItemFeature("MarkedOutputReport", 1321, "On");
        });
        std::string out;
        ASSERT_EQ(RunHost(root_.Path(), "swb install 'QV Mark'", &out), 0) << out;
        ASSERT_EQ(RunHost(root_.Path(), "jobmonitor install", &out), 0) << out;
    }
    void Answer(const std::string& answers)
    {
        std::ofstream(root_.Path() + "/drive_c/Program Files/Velquist/Sealweave Basic/qvswb.ini", std::ios::trunc)
            << "[Answers]\n"
            << answers;
    }
    std::string Stream(uint32_t outputs)
    {
        return Write("mark" + std::to_string(outputs) + ".qds",
                     EscRecordStream({{0x2005, std::string("\x01\x02", 2)},
                                      {0x2006, std::string("\x03", 1)},
                                      {0x2007, EscLe32(1) + EscLe32(outputs)}}));
    }
    int Print(const std::string& file, uint32_t outputs, std::string* out)
    {
        return RunHost(root_.Path(),
                       "print 'QV Mark' '" + blank_ + "' -o '" + file + "' --stream '" + Stream(outputs) + "'", out);
    }
};

// One output goes into the application's own job: the job as printed unmarked, with the marked flag of its
// information and the stand-in's marker line at its end. Three outputs go into three RAW jobs of their own,
// the application's job left empty; the second and third are registered with the job monitor and carry its id.
TEST_F(MarkedPrintTest, MarkedOutputsGoIntoTheJobOrIntoRawJobsOfTheirOwn)
{
    std::string out;
    const std::string plain = root_.Path() + "/plain.rkq";
    ASSERT_EQ(RunHost(root_.Path(), "print 'QV Mark' '" + blank_ + "' -o '" + plain + "'", &out), 0) << out;
    std::string expected = Bytes(plain);
    ASSERT_FALSE(expected.empty());
    const std::string unmarked = "QVJOBINFO WM=OFF";
    const size_t flag = expected.find(unmarked);
    ASSERT_NE(flag, std::string::npos);
    expected.replace(flag, unmarked.size(), "QVJOBINFO WM=ON");

    Answer("Outputs=1\n");
    const std::string one = root_.Path() + "/one.rkq";
    ASSERT_EQ(Print(one, 1, &out), 0) << out;
    EXPECT_EQ(Bytes(one), expected + "%QVSWB-MARK output=1 id=\n");
    EXPECT_FALSE(fs::exists(one + ".2"));
    ASSERT_EQ(RunHost(root_.Path(), "jobmonitor list", &out), 0) << out;
    EXPECT_EQ(out, "no jobs reported\n");

    Answer("Outputs=3\n");
    const std::string three = root_.Path() + "/three.rkq";
    ASSERT_EQ(Print(three, 3, &out), 0) << out;
    EXPECT_EQ(Bytes(three), "");
    EXPECT_NE(out.find(three + " 0\n"), std::string::npos) << out;
    EXPECT_EQ(Bytes(three + ".2"), expected + "%QVSWB-MARK output=1 id=\n");
    for (int output = 2; output <= 3; ++output) {
        const std::string job = Bytes(three + "." + std::to_string(output + 1));
        const size_t marker = job.find("%QVSWB-MARK output=" + std::to_string(output) + " id=ZC");
        EXPECT_EQ(job.substr(0, marker), expected) << output;
        EXPECT_EQ(job.back(), '\n');
    }
    EXPECT_FALSE(fs::exists(three + ".5"));
    ASSERT_EQ(RunHost(root_.Path(), "jobmonitor list", &out), 0) << out;
    size_t sent = 0;
    for (size_t at = out.find(": sent\n"); at != std::string::npos; at = out.find(": sent\n", at + 1)) ++sent;
    EXPECT_EQ(sent, 2u) << out;
    EXPECT_NE(out.find("printer: QV Mark\n"), std::string::npos) << out;
}

// A marking that fails before its first output (the library refuses to mark, or reports other outputs than the
// job asked for) sends nothing: no job file, and "qvhost print" exits 1.
TEST_F(MarkedPrintTest, AMarkingThatFailsBeforeItsFirstOutputSendsNothing)
{
    const struct {
        const char* answers;
        uint32_t outputs;
    } cases[] = {{"Outputs=3\nAddTM=0\n", 3}, {"Outputs=2\n", 3}, {"Outputs=1\nSetJobInfo=0\n", 1}};
    for (const auto& c : cases) {
        Answer(c.answers);
        const std::string file = root_.Path() + "/failed.rkq";
        std::string out;
        EXPECT_EQ(Print(file, c.outputs, &out), 1) << c.answers << out;
        for (const char* suffix : {"", ".2", ".3", ".4"})
            EXPECT_TRUE(!fs::exists(file + suffix) || fs::file_size(file + suffix) == 0) << c.answers << suffix;
    }
}

// The description's switch of the interaction with the marking library is the text "True" exactly: on a model
// whose description says "TRUE" the library is never asked, so a job that asks for marking fails and sends
// nothing, where the same job on the printer whose description says "True" left as three marked outputs.
TEST_F(MarkedPrintTest, TheInteractionSwitchIsTrueInItsOwnCaseOnly)
{
    Answer("Outputs=3\n");
    std::string out;
    const std::string marked = root_.Path() + "/marked.rkq";
    ASSERT_EQ(Print(marked, 3, &out), 0) << out;
    EXPECT_NE(Bytes(marked + ".4").find("%QVSWB-MARK output=3"), std::string::npos);
    AddModelCopy(root_.Path(), "QV Mark Upper", "mark-upper-model", [](std::string* text) {
        const std::string on = "*CapSupport_ENABLE_SWB_INTERACTION: True";
        const size_t at = text->find(on);
        ASSERT_NE(at, std::string::npos);
        text->replace(at, on.size(), "*CapSupport_ENABLE_SWB_INTERACTION: TRUE");
        *text += ItemFeature("SecurityMarking", 1339, "Off") + ItemFeature("MarkedOutputMonitor", 8201, "On") +
                 ItemFeature("MarkedOutputReport", 1321, "On");
    });
    ASSERT_EQ(RunHost(root_.Path(), "swb install 'QV Mark Upper'", &out), 0) << out;
    const std::string file = root_.Path() + "/upper.rkq";
    EXPECT_EQ(RunHost(root_.Path(),
                      "print 'QV Mark Upper' '" + blank_ + "' -o '" + file + "' --stream '" + Stream(3) + "'", &out),
              1)
        << out;
    for (const char* suffix : {"", ".2", ".3", ".4"})
        EXPECT_TRUE(!fs::exists(file + suffix) || fs::file_size(file + suffix) == 0) << suffix;
}

}  // namespace
}  // namespace qvtest
