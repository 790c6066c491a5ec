// "qvhost constraints" and "qvhost settings" over a sample printer whose description was given hostile
// additions: a feature the administrator locked, rules that ask for a locked feature or for one the printer
// lacks, a rule that names an option by a wrong spelling, a whole feature refused, and a control of a feature
// the printer lacks. Both commands must give the same answer, with the same reason, and the debug log names
// the unknown names once.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "qvplatform/Platform.h"
#include "qvplatform/Spooler.h"
#include "support/TempRoot.h"
#include "win/ini.h"

namespace qvtest {
namespace {

constexpr const char* kHostileAdditions = R"(
*CustomizedDriver: True
*Feature: HostileLocked
{
    *OEMDataType: OEMDM_MUST
    *InputType: PickOne
    *Name: "Locked Setting"
    *CustomizeFlag: NotChange
    *CustomizedDefault: Held
    *DefaultOption: Held
    *Option: Free { *Name: "Free" }
    *Option: Held { *Name: "Held" }
}
*Feature: HostileTray
{
    *OEMDataType: OEMDM_MUST
    *InputType: PickOne
    *Name: "Hostile Tray"
    *DefaultOption: Front
    *Option: Front { *Name: "Front" }
    *Option: Side+Tray { *Name: "Side and Tray" }
}
*Feature: HostilePick
{
    *OEMDataType: OEMDM_MUST
    *InputType: PickOne
    *Name: "Hostile Pick"
    *DefaultOption: A
    *Option: A { *Name: "A" }
    *Option: B { *Name: "B" }
    *Option: C { *Name: "C" }
    *Option: D { *Name: "D" }
}
*Tab: TAB_Hostile
{
    *CheckBox: CHK_Hostile { *Feature: NoSuchControlFeature }
}
*ConstraintsArray: HostileToLocked
{
    *Constraint: LIST(HostilePick.B, SILENTCHANGE, HostileLocked.Free)
}
*ConstraintsArray: HostileToMissing
{
    *Constraint: LIST(HostilePick.C, SILENTCHANGE, NoSuchFeature.On)
}
*ConstraintsArray: HostileTrayWhole
{
    *Constraint: LIST(HostileTray, NOTALLOW, NONE)
    *Constraint: LIST(HostilePick.D, NORMAL, NONE)
}
*ConstraintsArray: HostileTraySpelling
{
    *Constraint: LIST(HostileTray.Side+Tray, NOTALLOW, NONE)
    *Constraint: LIST(HostilePick.D, NORMAL, NONE)
}
)";

std::string ReadLogFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

size_t Occurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

class ChangeRulesCommandTest : public RootedTest {
protected:
    void SetUp() override
    {
        const std::string model = root_.Path() + "/model";
        std::filesystem::copy(SourceDir() + "/models/qvsample", model, std::filesystem::copy_options::recursive);
        std::ofstream(model + "/qvsample.dxd", std::ios::app) << kHostileAdditions;
        std::string out;
        ASSERT_EQ(RunHost(root_.Path(), "printer add 'QV Sample' --model '" + model + "'", &out), 0) << out;
    }
};

TEST_F(ChangeRulesCommandTest, ConstraintsAnswersWhatSettingsDoes)
{
    const std::string lockedLine = "feature HostileLocked NORMAL locked\n";
    struct Case {
        const char* pairs;
        const char* explain;  // the lines up to the states
        const char* refusal;  // what settings says after "was refused"; null: it makes the change
    } cases[] = {
        // A direct change of the locked feature, and one to the value it is locked to (no change at all).
        {"HostileLocked=Free",
         "explain NORMAL\nresolve false\nreason the administrator locked \"HostileLocked\" to \"Held\"\n",
         ": the administrator locked \"HostileLocked\" to \"Held\""},
        {"HostileLocked=Held", "explain NORMAL\nresolve true\nsolution HostileLocked=Held\n", nullptr},
        // A follow-up that would change the locked feature.
        {"HostilePick=B",
         "explain SILENTCHANGE\nresolve false\nreason the rules would change \"HostileLocked\", which the administrator "
         "locked\n",
         ": the rules would change \"HostileLocked\", which the administrator locked"},
        // A follow-up onto a feature the printer lacks is no solution.
        {"HostilePick=C",
         "explain SILENTCHANGE\nresolve false\nreason the rules ask for NoSuchFeature=On, and the printer has no such "
         "feature\n",
         ": the rules ask for NoSuchFeature=On, and the printer has no such feature"},
        // The whole tray is refused once D is chosen: a sheet shows it disabled and changes nothing.
        {"HostilePick=D HostileTray=Side+Tray",
         "explain NORMAL\nresolve false\nreason \"HostileTray\" is NOTALLOW with the current settings\n",
         ": \"HostileTray\" is NOTALLOW with the current settings"},
        {"HostilePick=A", "explain NORMAL\nresolve true\nsolution HostilePick=A\n", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pairs);
        std::string out;
        ASSERT_EQ(RunHost(root_.Path(), std::string("constraints 'QV Sample' ") + c.pairs, &out), 0) << out;
        EXPECT_EQ(out.rfind(c.explain, 0), 0u) << out;
        EXPECT_NE(out.find(lockedLine), std::string::npos) << out;

        const int code = RunHost(root_.Path(), std::string("settings 'QV Sample' ") + c.pairs + " </dev/null", &out);
        if (!c.refusal) {
            EXPECT_EQ(code, 0) << out;
            continue;
        }
        EXPECT_EQ(code, 1) << out;
        const std::string last = std::string(c.pairs).substr(std::string(c.pairs).rfind(' ') + 1);
        EXPECT_NE(out.find("the change " + last + " was refused" + c.refusal + "; no setting is changed"),
                  std::string::npos)
            << out;
    }

    // The states list the tray's own options only: the rule's "Side+Tray" is the option of that name (refused),
    // never the options "Side" and "Tray" that the tray does not have.
    std::string out;
    ASSERT_EQ(RunHost(root_.Path(), "constraints 'QV Sample' HostilePick=D HostileTray=Front", &out), 0) << out;
    EXPECT_NE(out.find("feature HostileTray NOTALLOW\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("option HostileTray=Side "), std::string::npos) << out;
    EXPECT_EQ(out.find("option HostileTray=Tray "), std::string::npos) << out;
}

// A layout the handler refuses leaves the messages their texts: the description names its string DLLs itself.
TEST_F(ChangeRulesCommandTest, MessagesKeepTheirTextsWhenTheLayoutIsRefused)
{
    std::ofstream(qvp::MapPath(qvp::DriverFolder()) + "/qvsample_ui.dxdt", std::ios::binary | std::ios::trunc)
        << "*LayoutHierarchy: DOCPROP\n{\n*Tab: TAB_A\n{\n*Tab: TAB_A\n}\n}\n";
    std::string out;
    EXPECT_EQ(RunHost(root_.Path(), "settings 'QV Sample' PaperSize=A5 Staple=Corner --answer ok </dev/null", &out),
              1);
    EXPECT_NE(out.find("the printer's layout cannot be read (layout hierarchy: \"TAB_A\" is listed below itself); "
                       "messages take their texts from the description\n"),
              std::string::npos)
        << out;
    // Caption and text from the bundle (strings 4011 and 4012), with the display names of the sample.
    EXPECT_NE(out.find("== Setting conflict ==\nStaple cannot be set to Top Left with the current settings:"),
              std::string::npos)
        << out;
}

TEST_F(ChangeRulesCommandTest, UnknownNamesOfTheRulesAreLoggedOnce)
{
    // The sample's ".cfg" has its own [Log] section (Log=0): the value is set in it, as a person edits it.
    ASSERT_TRUE(WritePrivateProfileStringW(u"Log", u"Log", u"0x1",
                                           (std::u16string(qvp::DriverFolder()) + u"\\qvsample.cfg").c_str()));
    std::string out;
    ASSERT_EQ(RunHost(root_.Path(), "settings 'QV Sample' HostilePick=A </dev/null", &out), 0) << out;
    const std::string log = ReadLogFile(root_.Path() + "/drive_c/DEBUG_LOG/DEBUG_LOG.txt");
    for (const char* line : {
             "constraints: a rule's follow-up names the feature \"NoSuchFeature\", which the printer lacks\r\n",
             "constraints: a rule's subject names the option \"Side\" of \"HostileTray\", which it lacks\r\n",
             "constraints: a rule's subject names the option \"Tray\" of \"HostileTray\", which it lacks\r\n",
         })
        EXPECT_EQ(Occurrences(log, line), 1u) << line << "\n" << log;
    // The sample's own rules and controls name nothing it lacks.
    EXPECT_EQ(Occurrences(log, "constraints: a rule's"), 3u) << log;
    EXPECT_EQ(Occurrences(log,
                          "layout: control \"CHK_Hostile\" shows the feature \"NoSuchControlFeature\", which "
                          "the printer lacks\r\n"),
              1u)
        << log;
    EXPECT_EQ(Occurrences(log, "layout: control"), 1u) << log;
}

}  // namespace
}  // namespace qvtest
