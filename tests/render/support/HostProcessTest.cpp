// Which host the rendering plug-in runs in, played through the platform's command-line setting, and the
// ".cfg" entry that names the host of the wide hook table.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "qvplatform/Platform.h"
#include "render/support/HostProcess.h"
#include "support/TempRoot.h"

namespace {

class RenderHostProcess : public qvtest::RootedTest {
protected:
    // A ".cfg" file at C:\cfg\NAME with the given lines; answers its Windows path.
    std::u16string WriteConfig(const std::string& name, const std::string& lines)
    {
        // An existing folder is no error here, so one test can write several files.
        std::filesystem::create_directories(root_.Path() + "/drive_c/cfg");
        std::ofstream(root_.Path() + "/drive_c/cfg/" + name) << lines;
        // Widens the name character by character, which holds for ASCII names only.
        return u"C:\\cfg\\" + std::u16string(name.begin(), name.end());
    }
    void PlayHost(const char* commandLine) { qvp::SetSetting("process.command-line", commandLine); }
};

TEST_F(RenderHostProcess, NamesTheHostByItsProgramFile)
{
    // An unquoted program path ends at the first space, a quoted one at its closing quote, so the
    // space in "A B" stays in the path. The bridge test ignores case and accepts a missing
    // extension, but it compares the whole name: "splwow64x.exe" and "splwow64.exe.bak" begin
    // alike and still fail.
    struct Case {
        const char* line;
        std::u16string name;
        bool bridge;
    } cases[] = {
        {"C:\\Windows\\SPLWOW64.EXE 8192", u"SPLWOW64.EXE", true},
        {"\"C:\\Program Files\\A B\\splwow64\" x", u"splwow64", true},
        {"C:\\Windows\\splwow64x.exe", u"splwow64x.exe", false},
        {"C:\\Windows\\splwow64.exe.bak", u"splwow64.exe.bak", false},
        {"prog.exe -x", u"prog.exe", false},
    };
    for (const Case& c : cases) {
        PlayHost(c.line);
        EXPECT_EQ(Qvrend::GetHostExeName(), c.name) << c.line;
        EXPECT_EQ(Qvrend::IsSplwow64Host(), c.bridge) << c.line;
    }
}

TEST_F(RenderHostProcess, TheConfigurationNamesTheWideTableHost)
{
    // Written as "QvHost.exe" and matched below against "qvhost.exe" and "QVHOST.EXE", so case
    // counts on neither side.
    std::u16string withKey = WriteConfig("with.cfg", "[RenderHost]\nWideHookTableHost=QvHost.exe\n");
    std::u16string without = WriteConfig("without.cfg", "[Log]\nLog=0\n");
    std::u16string longName = WriteConfig("long.cfg", "[RenderHost]\nWideHookTableHost=qvhost.exe.old\n");
    // For longName, "qvhost.exe.old" and "qvhost.exe" both shorten to "qvhost.e" and match.
    // "qvhost2.exe" shortens to "qvhost2." and does not.
    struct Case {
        const char* line;
        const std::u16string* config;
        bool special;
    } cases[] = {
        {"C:\\Tools\\qvhost.exe ddm", &withKey, true},
        {"\"C:\\Program Files\\QVHOST.EXE\"", &withKey, true},
        {"C:\\Windows\\splwow64.exe 8192", &withKey, false},
        {"C:\\Tools\\qvhost2.exe", &withKey, false},
        // Only the first 8 characters count, in lower case.
        {"C:\\Tools\\qvhost.exe", &longName, true},
        {"C:\\Tools\\qvhost.exe", &without, false},
    };
    for (const Case& c : cases) {
        PlayHost(c.line);
        EXPECT_EQ(Qvrend::IsSpecialHostProcess(*c.config), c.special) << c.line;
    }
    // This host matched with with.cfg, so the two refusals below come from the missing file and
    // the empty path alone.
    PlayHost("C:\\Tools\\qvhost.exe");
    EXPECT_FALSE(Qvrend::IsSpecialHostProcess(std::u16string(u"C:\\cfg\\missing.cfg")));
    EXPECT_FALSE(Qvrend::IsSpecialHostProcess(std::u16string()));
}

TEST(RenderHostName, EncodesTheFirstEightCharactersIntoTwentyFourCharacters)
{
    std::string a;
    std::string b;
    std::string c;
    // The calls are asserted because two strings left empty by failures would also compare equal.
    // "QVHOST.EXE" becomes "qvhost.e" before encoding, hence a equals b; "qvhost" has only six
    // characters and encodes differently.
    ASSERT_TRUE(Qvrend::EncodeHostName(u"QVHOST.EXE", Qvpf::kDefaultSecureTextKey, &a));
    ASSERT_TRUE(Qvrend::EncodeHostName(u"qvhost.e", Qvpf::kDefaultSecureTextKey, &b));
    ASSERT_TRUE(Qvrend::EncodeHostName(u"qvhost", Qvpf::kDefaultSecureTextKey, &c));
    EXPECT_EQ(a.size(), 24u);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
}

}  // namespace
