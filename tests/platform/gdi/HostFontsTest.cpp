// The host's font answers kept between processes: taken only while what they came from is unchanged, ignored and
// written anew when the file is damaged, and always the answers fontconfig itself gives.
#include "gdi/HostFonts.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>


namespace qvp::gdi {
namespace {

std::string g_path;  // the file of the objects made by a test
std::string PathOfTest() { return g_path; }

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteAll(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

class HostFontsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!FontconfigReady()) GTEST_SKIP() << "no fontconfig";
        g_path = dir_.path + "/host-fonts";
        listed_ = ListFontFaces(nullptr);
        ASSERT_FALSE(listed_.empty());
    }

    // Asks both questions of a new object (as a new process would) and checks the answers against fontconfig's
    // own; whether they came from the file.
    bool AskAnew()
    {
        HostFontAnswers answers(&PathOfTest);
        EXPECT_EQ(answers.Choose("DejaVu Sans", 700, false), ChooseFontFace(nullptr, "DejaVu Sans", 700, false));
        EXPECT_EQ(answers.Choose("No Such Family", 400, true), ChooseFontFace(nullptr, "No Such Family", 400, true));
        EXPECT_EQ(answers.Faces(), listed_);
        return answers.FromFile();
    }

    struct Dir {
        std::string path = std::filesystem::temp_directory_path() / ("qv-hostfonts-" + std::to_string(getpid()));
        Dir() { std::filesystem::create_directories(path); }
        ~Dir() { std::filesystem::remove_all(path); }
    } dir_;
    std::vector<ListedFace> listed_;
};

TEST_F(HostFontsTest, ASecondProcessTakesTheAnswersWithoutFontconfig)
{
    EXPECT_FALSE(AskAnew());  // no file yet: fontconfig answers, and the file is written
    const std::string text = ReadAll(g_path);
    ASSERT_FALSE(text.empty());
    {
        HostFontAnswers answers(&PathOfTest);
        EXPECT_EQ(answers.Faces(), listed_);
        EXPECT_EQ(answers.Choose("DejaVu Sans", 700, false), ChooseFontFace(nullptr, "DejaVu Sans", 700, false));
        EXPECT_TRUE(answers.FromFile());
        EXPECT_FALSE(answers.AskedFontconfig());
    }
    // A face asked for only now is fontconfig's again, and joins the file.
    HostFontAnswers answers(&PathOfTest);
    EXPECT_EQ(answers.Choose("Monospace", 400, false), ChooseFontFace(nullptr, "Monospace", 400, false));
    EXPECT_TRUE(answers.AskedFontconfig());
    HostFontAnswers later(&PathOfTest);
    EXPECT_EQ(later.Choose("Monospace", 400, false), ChooseFontFace(nullptr, "Monospace", 400, false));
    EXPECT_TRUE(later.FromFile());
    EXPECT_FALSE(later.AskedFontconfig());

    // What the answers came from: the configuration files and their folder, and the user's configuration paths
    // they include, present or not.
    EXPECT_NE(text.find("\t/etc/fonts/fonts.conf\n"), std::string::npos);
    EXPECT_NE(text.find("\t/etc/fonts/conf.d\n"), std::string::npos);
    if (const char* home = std::getenv("HOME"); home && *home) {
        EXPECT_NE(text.find("\t" + std::string(home) + "/.fonts.conf\n"), std::string::npos);
    }
}

TEST_F(HostFontsTest, ADamagedOrForeignFileIsIgnoredAndWrittenAnew)
{
    ASSERT_FALSE(AskAnew());
    const std::string good = ReadAll(g_path);
    const size_t source = good.find("\nsource\t");
    const size_t choice = good.find("\nchoice\t");
    ASSERT_NE(source, std::string::npos);
    ASSERT_NE(choice, std::string::npos);
    auto replaced = [&](size_t at, const std::string& from, const std::string& to) {
        std::string text = good;
        const size_t found = text.find(from, at);
        EXPECT_NE(found, std::string::npos) << from;
        return found == std::string::npos ? text : text.replace(found, from.size(), to);
    };
    const std::string firstSourceTime = good.substr(source + 10, good.find('\t', source + 10) - source - 10);
    struct Case {
        const char* what;
        std::string text;
    };
    const Case cases[] = {
        {"empty", ""},
        {"cut in the middle", good.substr(0, good.size() / 2)},
        {"without its last line feed", good.substr(0, good.size() - 1)},
        {"another first line", replaced(0, "qv host fonts 2", "qv host fonts 9")},
        {"a line more", good + "face\tX\t\t\t\t80\t0\t0\t1\t0\n"},
        {"a line less", replaced(0, "\nlisted\n", "\n")},
        {"a number that is no number", replaced(choice, "\t700\t", "\t7x0\t")},
        {"an escape cut short", replaced(choice, "\tDejaVu Sans\t", "\tDejaVu Sans%4\t")},
        {"a chosen file outside the font folders", replaced(choice, "/usr/share/fonts/", "/tmp/elsewhere/")},
        {"a source changed since", replaced(source, "\t" + firstSourceTime + "\t", "\t1\t")},
        {"another program's context", replaced(0, "program /", "program /elsewhere/")},
        {"past the size bound", good + std::string(size_t(17) << 20, '#')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteAll(g_path, c.text);
        EXPECT_FALSE(AskAnew());  // fontconfig's answers all the same
        EXPECT_TRUE(AskAnew());   // and the file is whole again
    }
}

TEST_F(HostFontsTest, AnotherEnvironmentIsNotTakenForThisOne)
{
    ASSERT_FALSE(AskAnew());
    const char* before = std::getenv("FC_LANG");
    const std::string kept = before ? before : "";
    setenv("FC_LANG", "qv-test", 1);
    {
        HostFontAnswers answers(&PathOfTest);
        answers.Choose("DejaVu Sans", 400, false);
        EXPECT_FALSE(answers.FromFile());
    }
    if (before) setenv("FC_LANG", kept.c_str(), 1);
    else unsetenv("FC_LANG");
    // The other environment wrote its own file over this one's; this one's is made again.
    EXPECT_FALSE(AskAnew());
    EXPECT_TRUE(AskAnew());
}

TEST_F(HostFontsTest, ADoubtedAnswerIsAskedAgain)
{
    ASSERT_FALSE(AskAnew());
    HostFontAnswers answers(&PathOfTest);
    EXPECT_EQ(answers.Choose("DejaVu Sans", 700, false), ChooseFontFace(nullptr, "DejaVu Sans", 700, false));
    EXPECT_FALSE(answers.AskedFontconfig());
    answers.Doubt();
    EXPECT_EQ(answers.Choose("DejaVu Sans", 700, false), ChooseFontFace(nullptr, "DejaVu Sans", 700, false));
    EXPECT_TRUE(answers.AskedFontconfig());
    EXPECT_TRUE(AskAnew());
}

TEST_F(HostFontsTest, WritersAtOnceLeaveOneWholeFile)
{
    std::vector<std::thread> writers;
    for (int i = 0; i < 4; ++i) {
        writers.emplace_back([i] {
            for (int round = 0; round < 5; ++round) {
                HostFontAnswers answers(&PathOfTest);
                answers.Choose("Family " + std::to_string(i * 5 + round), 400, false);
                answers.Doubt();  // so that every round writes
                answers.Choose("Sans", 400 + round, false);
            }
        });
    }
    for (std::thread& t : writers) t.join();
    EXPECT_TRUE(AskAnew());
    // No temporary file is left beside it.
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path)) ++files, (void)entry;
    EXPECT_EQ(files, 1);
}

TEST_F(HostFontsTest, NoFileWithoutAPlaceForIt)
{
    g_path = dir_.path + "/gone/deeper/host-fonts";
    EXPECT_FALSE(AskAnew());
    EXPECT_FALSE(AskAnew());
    EXPECT_FALSE(std::filesystem::exists(dir_.path + "/gone"));
}

}  // namespace
}  // namespace qvp::gdi
