/*
 * Checks the text of a whole job header. The first tests filter the static emission table by page
 * description language and pin down counts and neighbouring places. The fixture tests put settings
 * into manager_ and job values into record_, let CPJLMaker turn them into a header or trailer, and
 * compare the resulting lines. Settings stay in force within a test, so the order of its steps
 * matters. The last test asks the command factory directly.
 */
#include "framework/jcl/PjlMaker.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "framework/jcl/PjlCommandFactory.h"
#include "support/PjlFixture.h"

namespace {

using namespace Qvpf;

class PjlMakerTest : public qvtest::PjlTest {};

// Walks the table in emission order and keeps the entries whose runs mask shares a bit with the
// mask of the given language. The result therefore has the order in which the commands write. The
// views point at the names in the table, so nothing is copied.
std::vector<std::string_view> Entries(DWORD pdl)
{
    std::vector<std::string_view> names;
    for (size_t i = 0; i < kPjlEmissionOrderSize; ++i)
        if (kPjlEmissionOrder[i].runs & PjlRunsMask(pdl)) names.push_back(kPjlEmissionOrder[i].className);
    return names;
}

TEST(PjlEmissionOrder, CommandCountsAndLanguageOnlyEntries)
{
    const auto ps = Entries(kPdlPostScript), pcl = Entries(kPdlPclXl), rkq = Entries(kPdlRkq);
    // These totals are exact: an entry added to the table, or a changed runs mask, has to be
    // matched here.
    EXPECT_EQ(ps.size(), 34u);
    EXPECT_EQ(pcl.size(), 75u);
    EXPECT_EQ(rkq.size(), 78u);
    // A number that is none of the three languages shares no bit with any entry, so it selects an
    // empty list, not a default one.
    EXPECT_TRUE(Entries(7).empty());
    // PJL needs the exit sequence in front and ENTER LANGUAGE at the end, because whatever follows
    // that line goes to the language interpreter and is no longer read as PJL.
    for (const auto* list : {&ps, &pcl, &rkq}) {
        EXPECT_EQ(list->front(), "CPJLCommand_UEL");
        EXPECT_EQ(list->back(), "CPJLCommand_EnterLanguage");
    }
    const std::set<std::string_view> pclSet(pcl.begin(), pcl.end()), rkqSet(rkq.begin(), rkq.end());
    // Five names are in the RKQ list and not in the PCL list, and the two further down are the
    // reverse. That agrees with the totals when the other entries are shared: 75 - 2 + 5 = 78.
    for (const char* only : {"CPJLCommand_PrintAsGray", "CPJLCommand_EcoMode", "CPJLCommand_MSCF", "CPJLCommand_SFNA",
                             "CPJLCommand_SSNA"}) {
        EXPECT_EQ(pclSet.count(only), 0u) << only;
        EXPECT_EQ(rkqSet.count(only), 1u) << only;
    }
    for (const char* only : {"CPJLCommand_DateTime", "CPJLCommand_DocumentName"}) {
        EXPECT_EQ(pclSet.count(only), 1u) << only;
        EXPECT_EQ(rkqSet.count(only), 0u) << only;
    }
    // Only the booklet-type command gets the booklet value.
    for (size_t i = 0; i < kPjlEmissionOrderSize; ++i)
        EXPECT_EQ(kPjlEmissionOrder[i].takesBooklet, kPjlEmissionOrder[i].className == "CPJLCommand_BookletSheets");
}

TEST(PjlEmissionOrder, PlacesOfNeighbouringEntries)
{
    // Gives the zero-based index of the first entry with that name. An absent name gives the list
    // size, so it fails the comparisons with a fixed index, and two absent names do not satisfy a
    // "+ 1" comparison either.
    auto at = [](const std::vector<std::string_view>& list, std::string_view name) {
        return std::find(list.begin(), list.end(), name) - list.begin();
    };
    const auto ps = Entries(kPdlPostScript), rkq = Entries(kPdlRkq);
    // PostScript: JCID right after JOB MODE, the QVJOBINFO block right before the tail.
    EXPECT_EQ(at(ps, "CPJLCommand_JobMode"), 2);
    EXPECT_EQ(at(ps, "CPJLCommand_JobClientId"), 3);
    EXPECT_EQ(at(ps, "CPJLCommand_QvJobInfo"), 28);
    // With 34 entries the last index is 33, so this entry opens the final five.
    EXPECT_EQ(at(ps, "CPJLCommand_PerfectBinding"), 29);
    // RKQ: PBLK and EMOD after the resolution lines and before the screens; MSCF, SFNA, SSNA after IDFT.
    EXPECT_EQ(at(rkq, "CPJLCommand_PrintAsGray"), at(rkq, "CPJLCommand_Resolution") + 1);
    EXPECT_EQ(at(rkq, "CPJLCommand_Screen"), at(rkq, "CPJLCommand_EcoMode") + 1);
    EXPECT_EQ(at(rkq, "CPJLCommand_MSCF"), at(rkq, "CPJLCommand_Sharpness") + 1);
    EXPECT_EQ(at(rkq, "CPJLCommand_PerfectBinding"), at(rkq, "CPJLCommand_SSNA") + 1);
}

TEST_F(PjlMakerTest, PdlKindChoosesListAndLineEnds)
{
    struct Case {
        const char* kind;  // nullptr: no such setting
        DWORD pdl;
        const char* terminator;
        const char* language;
    };
    // The case without a setting has to come first, because each later case leaves its PDLKind in
    // the manager. An unknown word and the lower-case "pcl" both fall back to PostScript, so the
    // comparison is exact.
    const Case cases[] = {
        {nullptr, kPdlPostScript, "\r\n", "POSTSCRIPT"},
        {"PS", kPdlPostScript, "\r\n", "POSTSCRIPT"},
        {"PCL", kPdlPclXl, "\n", "PCLXL"},
        {"RKQ", kPdlRkq, "\n", "RKQ"},
        {"KOLMI", kPdlPostScript, "\r\n", "POSTSCRIPT"},
        {"pcl", kPdlPostScript, "\r\n", "POSTSCRIPT"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind ? c.kind : "(none)");
        if (c.kind) Set("PDLKind", c.kind);
        EXPECT_EQ(CPJLMaker(&manager_, &record_).Pdl(), c.pdl);
        const std::string header = Header();
        // A search from the end that may start at position 0 alone is a test for a prefix.
        ASSERT_EQ(header.rfind("\x1b%-12345X@PJL ", 0), 0u);
        const std::string last = std::string("@PJL ENTER LANGUAGE=") + c.language + c.terminator;
        // Without this stop a header shorter than the expected line would make the subtraction
        // below wrap around, and substr would throw.
        ASSERT_GE(header.size(), last.size());
        EXPECT_EQ(header.substr(header.size() - last.size()), last);
        // Every line ends with the terminator of the language, and no bare CR or LF is left.
        const std::string body = header.substr(9);
        size_t lines = 0;
        // Each step takes the text up to the next terminator. With "\r\n" a lone LF stays inside
        // the line, and with "\n" a stray CR does, so the check for either character catches both.
        // An unfinished last line stops the test.
        for (size_t at = 0; at < body.size();) {
            const size_t end = body.find(c.terminator, at);
            ASSERT_NE(end, std::string::npos);
            const std::string line = body.substr(at, end - at);
            EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << line;
            EXPECT_EQ(line.rfind("@PJL ", 0), 0u) << line;
            at = end + std::string(c.terminator).size();
            ++lines;
        }
        // At least one line has to stand before ENTER LANGUAGE.
        EXPECT_GE(lines, 2u);
    }
}

TEST_F(PjlMakerTest, FaxJobModeAndTrailer)
{
    Set("PDLKind", "PCL");
    SetMember(kJobType, "Fax");
    // The leading line feed shows that the command starts its own line and is not part of some
    // value.
    EXPECT_NE(Header().find("\n@PJL JOB MODE=DIRECTFAX\n"), std::string::npos);
    SetMember(kJobType, "SecurePrint");
    EXPECT_NE(Header().find("@PJL JOB MODE=PRINTER\n"), std::string::npos);
    EXPECT_EQ(Trailer(), "\x1b%-12345X@PJL EOJ\n");
    // The trailer follows the PDLKind in force at the call: the same job now ends its line with CR
    // LF.
    Set("PDLKind", "PS");
    EXPECT_EQ(Trailer(), "\x1b%-12345X@PJL EOJ\r\n");
}

TEST_F(PjlMakerTest, HeaderIsAppendedAndEachRunIsFresh)
{
    // The RKQ list has no CPJLCommand_DateTime entry, so a clock that ticks between the two runs
    // does not make those lines differ.
    Set("PDLKind", "RKQ");
    std::string out = "<ticket/>";
    CPJLMaker maker(&manager_, &record_);
    EXPECT_TRUE(maker.MakeHeader(&out));
    // "<ticket/>" is nine characters long, so this is the first header alone.
    const std::string once = out.substr(9);
    EXPECT_TRUE(maker.MakeHeader(&out));
    EXPECT_EQ(out, "<ticket/>" + once + once);
    // The base maker reports success and appends nothing.
    EXPECT_TRUE(CJclMakerBase().MakeHeader(&out));
    EXPECT_EQ(out, "<ticket/>" + once + once);
}

// Names from the job and the settings that try to end their line or start a job of their own.
TEST_F(PjlMakerTest, HostileValuesAddNoCommand)
{
    // Each value carries a character with a meaning in PJL: a double quote ends a quoted value, CR
    // or LF ends the line, and ESC can begin the exit sequence that starts a new job.
    SetMember(kUserName, "bob\"\r\n@PJL SET COPIES=99");
    SetMember(kHostAddressJobString, "@HOAD=1\x1b%-12345X@PJL EOJ");
    Set("JobID", "J1\n@PJL RESET");
    for (const char* kind : {"PS", "PCL", "RKQ"}) {
        Set("PDLKind", kind);
        const std::string header = Header();
        // The search starts at 1 because the header's own ESC is at 0.
        EXPECT_EQ(header.find('\x1b', 1), std::string::npos) << kind;
        const auto lines = Lines(header.substr(9));
        // The PCL case below reads index 3, so the list must be long enough before it is indexed.
        ASSERT_GE(lines.size(), 5u);
        EXPECT_EQ(lines.front(), "@PJL SET STRINGCODESET=CP1252");
        // A PCL header dates itself in two comment lines before the job starts.
        EXPECT_EQ(lines[std::string(kind) == "PCL" ? 3 : 1], "@PJL JOB MODE=PRINTER");
        for (const auto& line : lines) {
            // The list names the eight line beginnings expected under these settings. A command
            // that starts to write here with another beginning fails the test until it is added.
            const bool known =
                line.rfind("@PJL SET STRINGCODESET=", 0) == 0 || line.rfind("@PJL JOB MODE=", 0) == 0 ||
                line.rfind("@PJL SET JOBATTR=\"", 0) == 0 || line.rfind("@PJL ENTER LANGUAGE=", 0) == 0 ||
                line.rfind("@PJL SET RENDERMODE=", 0) == 0 || line.rfind("@PJL COMMENT DATE=", 0) == 0 ||
                line.rfind("@PJL COMMENT TIME=", 0) == 0 || line.rfind("@PJL COMMENT QVJOBINFO ", 0) == 0;
            EXPECT_TRUE(known) << line;
            EXPECT_EQ(line.find('\r'), std::string::npos) << line;
        }
        EXPECT_NE(header.find("@PJL SET JOBATTR=\"@LUNA=bob'??@PJL SET COPIES=99\""), std::string::npos);
        EXPECT_NE(header.find("@PJL SET JOBATTR=\"@HOAD=1?%-12345X@PJL EOJ\""), std::string::npos);
        EXPECT_NE(header.find("@PJL SET JOBATTR=\"@JCID=J1?@PJL RESET\""), std::string::npos);
    }
}

TEST(PjlCommandFactory, UnknownClassBuildsNothing)
{
    // An unknown or empty name gives null, so a caller has to test the result. The name alone
    // decides: the last call succeeds with a null manager and a null record.
    EXPECT_EQ(CreatePjlCommand("CPJLCommand_Nonexistent", nullptr, nullptr), nullptr);
    EXPECT_EQ(CreatePjlCommand("", nullptr, nullptr), nullptr);
    EXPECT_NE(CreatePjlCommand("CPJLCommand_UEL", nullptr, nullptr), nullptr);
}

}  // namespace
