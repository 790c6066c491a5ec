/*
 * Checks the PJL lines for held, delayed and mailbox printing, and for the user name, banner
 * sheet, mail notice, tab shift, fax and pages per sheet. The fixture registers the printer's
 * features with a manager; a test then picks a job type and options, and Run builds a command over
 * that manager and the job record and returns its text. For several commands the job type decides
 * whether anything is written. Texts taken from the settings and the record must also stay within
 * the line they are put in, and two tests feed in values that try to break out of it.
 */
#include "framework/jcl/PjlJobHandling.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/jcl/JobInfoRecord.h"
#include "qvplatform/Platform.h"
#include "support/MapDeviceModelMgr.h"
#include "support/TempRoot.h"

namespace {

using namespace Qvpf;

// The language decides the line end: CR LF with the first value, a bare LF with the second.
// CPJLCommand_PagesPerSheet also uses it to decide whether a poster layout counts.
constexpr DWORD kHandlingPs = 0;
constexpr DWORD kHandlingPcl = 1;

class PjlJobHandlingTest : public qvtest::RootedTest {
protected:
    void SetUp() override
    {
        // The tests give text features free text, down to empty and malformed values. The others
        // take one of the options listed with them, among them Custom, Photo and 5x5, for which
        // the commands have no keyword.
        manager_.AddTextFeature("DelayedPrintTime");
        manager_.AddTextFeature("MailboxPassword");
        manager_.AddTextFeature("MailboxNumber");
        manager_.AddFeature("BannerSheet", {"None", "Printer", "StartPage", "Custom"});
        manager_.AddFeature("TabMarginShift", {"NoShift", "Shift"});
        manager_.AddTextFeature("TabMarginShiftValue");
        manager_.AddFeature("FaxResolution", {"Standard", "Fine", "Superfine400dpi", "Superfine600dpi", "Photo"});
        manager_.AddFeature("FaxPrintReport", {"Always", "OnError", "NoReport"});
        manager_.AddFeature("FaxSendMarker", {"On", "Off"});
        manager_.AddFeature("PageLayout", {"None", "Poster"});
        manager_.AddFeature("PosterMode", {"1x2", "1x3", "1x4", "2x2", "3x3", "4x4", "5x5"});
        record_.SetManager(&manager_);
    }
    void Set(const std::string& feature, const std::string& option)
    {
        // An assertion in a helper leaves the helper and not the test. After a refused option the
        // test therefore runs on, already marked as failed, and the message names the pair that
        // caused it.
        ASSERT_EQ(manager_.SetOption(feature, option), S_OK) << feature << "=" << option;
    }
    void JobType(const std::string& type) { ASSERT_TRUE(record_.SetString(kJobType, type)); }

    template <class Command>
    std::string Run(DWORD pdl = kHandlingPs)
    {
        // A new command and an empty text for each run keep the runs apart, so two calls can
        // differ only through the language and what manager_ and record_ hold. The text is
        // returned as a copy because out ends with the function.
        Command command(&manager_, &record_);
        std::string out;
        return *command.Run(&out, pdl);
    }

    qvtest::MapDeviceModelMgr manager_;
    CJobInfoRecord record_;
};

// The lines of a header text, each without its terminator; a text that does not end with one keeps its
// last piece as a line of its own so that a missing terminator shows.
std::vector<std::string> Lines(const std::string& text, const std::string& terminator)
{
    std::vector<std::string> lines;
    size_t start = 0;
    // The whole terminator is searched for: "a\r\nb" split at "\r\n" gives "a" and then
    // "b<unterminated>". A CR LF text that ends a line with LF alone is thus caught as well. An
    // empty text gives no lines, and a final terminator adds no empty entry.
    for (size_t end; (end = text.find(terminator, start)) != std::string::npos; start = end + terminator.size())
        lines.push_back(text.substr(start, end - start));
    if (start < text.size()) lines.push_back(text.substr(start) + "<unterminated>");
    return lines;
}

using Lines_ = std::vector<std::string>;

// SecurePrint with a pass code adds the hold type and the encrypted key to HOLD=STORE; without one
// it still holds the job but sends neither. SamplePrint holds as PROOF and ignores the pass code,
// and the other types tried here write nothing.
TEST_F(PjlJobHandlingTest, HoldFamilyByJobType)
{
    // "1234" scrambled with the default key 5A C3 2E 97 is 6B F1 1D A3, in Base64 "a/Edow==".
    struct Case {
        const char* type;
        const char* passcode;
        Lines_ expected;
    };
    const Case cases[] = {
        {"NormalPrint", "1234", {}},
        {"SecurePrint",
         "1234",
         {"@PJL SET HOLD=STORE", "@PJL SET HOLDTYPE=PRIVATE", "@PJL SET HOLDENCRYPTKEY=\"a/Edow==\""}},
        {"SecurePrint", "", {"@PJL SET HOLD=STORE"}},
        {"SamplePrint", "1234", {"@PJL SET HOLD=PROOF"}},
        {"Fax", "1234", {}},
        {"Form", "1234", {}},
    };
    for (const auto& c : cases) {
        JobType(c.type);
        // The pass code is stored for the types that must not use it too, so a line wrongly made
        // from it would show.
        ASSERT_TRUE(record_.SetString(kSecurePrintPasscode, c.passcode));
        const std::string out = Run<CPJLCommand_Hold>(kHandlingPs);
        EXPECT_EQ(Lines(out, "\r\n"), c.expected) << c.type << " " << c.passcode;
        EXPECT_EQ(out.find("1234"), std::string::npos) << "the pass code went out in the clear";
    }
}

TEST_F(PjlJobHandlingTest, MailboxWritesItsKeyProtectedAndItsNumber)
{
    // The password brings two lines, the hold type and the key, and the number brings one more.
    // When both settings are emptied below, these three lines go and HOLD=BOXSTORE stays.
    JobType("SaveToMailBox");
    Set("MailboxPassword", "1234");
    Set("MailboxNumber", "42");
    EXPECT_EQ(Lines(Run<CPJLCommand_Hold>(kHandlingPcl), "\n"),
              (Lines_{"@PJL SET HOLD=BOXSTORE", "@PJL SET HOLDTYPE=PRIVATE", "@PJL SET BOXENCRYPTKEY=\"a/Edow==\"",
                      "@PJL SET BOXNUMBER=42"}));
    Set("MailboxPassword", "");
    Set("MailboxNumber", "");
    EXPECT_EQ(Lines(Run<CPJLCommand_Hold>(kHandlingPcl), "\n"), (Lines_{"@PJL SET HOLD=BOXSTORE"}));
}

// The setting packs the time into its low 16 bits, the hour in the high byte and the minute in the
// low one, so 0x0E1E is 14:30. A minute that has not passed yet falls on today, a passed one on
// tomorrow: at 15:00 on 31 December the result is 14:30 on 1 January. Hour 24, minute 60 and a
// current date that does not exist are refused.
TEST_F(PjlJobHandlingTest, DelayedPrintTimeFallsOnCalendarDates)
{
    struct Case {
        // The day of the week is 0 in each row, whatever the date, so the result must come from
        // year, month and day alone.
        SYSTEMTIME now;  // year, month, day of week, day, hour, minute, second, ms
        int setting;
        const char* expected;  // nullptr: no time
    };
    const Case cases[] = {
        {{2026, 12, 0, 31, 9, 0, 0, 0}, 0x0E1E, "2026:12:31:14:30"},
        {{2026, 12, 0, 31, 15, 0, 0, 0}, 0x0E1E, "2027:01:01:14:30"},    // over the year end
        {{2026, 12, 0, 31, 14, 30, 59, 0}, 0x0E1E, "2026:12:31:14:30"},  // the same minute stays today
        {{2026, 12, 0, 31, 14, 31, 0, 0}, 0x0E1E, "2027:01:01:14:30"},
        {{2027, 2, 0, 28, 23, 0, 0, 0}, 0x0000, "2027:03:01:00:00"},  // no 29 February in 2027
        {{2028, 2, 0, 28, 23, 0, 0, 0}, 0x0000, "2028:02:29:00:00"},  // but in 2028
        {{2026, 4, 0, 30, 12, 0, 0, 0}, 0x0B3B, "2026:05:01:11:59"},  // a 30-day month
        {{2026, 6, 0, 15, 0, 0, 0, 0}, 0x173B, "2026:06:15:23:59"},
        {{2026, 6, 0, 15, 8, 0, 0, 0}, 0x10000 | 0x0900, "2026:06:15:09:00"},  // only the low 16 bits count
        {{2026, 6, 0, 15, 8, 0, 0, 0}, 0x1800, nullptr},                       // hour 24
        {{2026, 6, 0, 15, 8, 0, 0, 0}, 0x093C, nullptr},                       // minute 60
        {{2026, 6, 0, 15, 8, 0, 0, 0}, 0xFFFF, nullptr},
        {{2026, 2, 0, 30, 8, 0, 0, 0}, 0x0900, nullptr},  // no such day
    };
    for (const auto& c : cases) {
        // Filled beforehand to show that a refused time leaves the caller's text as it was; with
        // an empty start, a text cleared on failure would pass too.
        std::string text = "unchanged";
        const bool formed = FormatDelayedPrintTime(c.now, c.setting, &text);
        const std::string label = std::to_string(c.now.wYear) + "-" + std::to_string(c.now.wMonth) + "-" +
                                  std::to_string(c.now.wDay) + " " + std::to_string(c.setting);
        EXPECT_EQ(formed, c.expected != nullptr) << label;
        EXPECT_EQ(text, c.expected ? c.expected : "unchanged") << label;
    }
}

TEST_F(PjlJobHandlingTest, DelayedPrintReadsTheLocalClock)
{
    JobType("DelayedPrint");
    // The option holds the packed time as a decimal number: 14 * 256 + 30 = 3614.
    Set("DelayedPrintTime", "3614");  // 0x0E1E, 14:30
    struct Case {
        const char* utc;
        const char* offset;
        const char* expected;
    };
    const Case cases[] = {
        {"2026-12-31T09:00:00Z", "0", "2026:12:31:14:30"},
        {"2026-12-31T14:00:00Z", "60", "2027:01:01:14:30"},    // 15:00 local: tomorrow, in the new year
        {"2027-01-01T05:00:00Z", "-360", "2027:01:01:14:30"},  // 23:00 on New Year's Eve local time
        {"2027-01-01T05:00:00Z", "540", "2027:01:01:14:30"},   // 14:00 local
        {"2027-01-01T06:00:00Z", "540", "2027:01:02:14:30"},   // 15:00 local
    };
    for (const auto& c : cases) {
        // The fixed clock is in UTC and the offset is added in minutes: 05:00 with -360 is 23:00
        // of the day before, and with 540 it is 14:00 of the same day. The date must be counted in
        // local time. Counted in UTC, the row with 14:00 and 60 would wrongly stay on 31 December.
        qvp::SetSetting("clock.fixed", c.utc);
        qvp::SetSetting("clock.tzoffset", c.offset);
        // A delayed job gets its time attribute and no HOLD line.
        EXPECT_EQ(Lines(Run<CPJLCommand_Hold>(kHandlingPs), "\r\n"),
                  (Lines_{std::string("@PJL SET JOBATTR=\"@PRTM=") + c.expected + "\""}))
            << c.utc << " " << c.offset;
    }
    // 24 * 256 = 6144. The refused time drops the whole line, so no PRTM attribute goes out with
    // an empty value.
    Set("DelayedPrintTime", "6144");  // 24:00 is no time of day
    EXPECT_EQ(Run<CPJLCommand_Hold>(kHandlingPs), "");
}

TEST_F(PjlJobHandlingTest, UserNameOnlyForSecureAndSamplePrint)
{
    // The id stays in the record throughout the first loop, so it is the job type that keeps the
    // line out.
    ASSERT_TRUE(record_.SetString(kSecurePrintUserId, "alice"));
    for (const char* type : {"NormalPrint", "DelayedPrint", "SaveToMailBox", "Fax", "Form"}) {
        JobType(type);
        EXPECT_EQ(Run<CPJLCommand_UserName>(kHandlingPs), "") << type;
    }
    for (const char* type : {"SecurePrint", "SamplePrint"}) {
        JobType(type);
        EXPECT_EQ(Run<CPJLCommand_UserName>(kHandlingPcl), "@PJL SET USERNAME=\"alice\"\n") << type;
    }
    JobType("SecurePrint");
    // An empty id gives no line, even for a type that would carry one.
    ASSERT_TRUE(record_.SetString(kSecurePrintUserId, ""));
    EXPECT_EQ(Run<CPJLCommand_UserName>(kHandlingPcl), "");
}

// NormalPrint and SamplePrint follow the setting. Secure, delayed and mailbox jobs send OFF even
// when the setting asks for a sheet, while Fax and Form send no line, which leaves the matter to
// the printer. Custom has no keyword and gives no line either.
TEST_F(PjlJobHandlingTest, BannerSheetByJobTypeAndSetting)
{
    struct Case {
        const char* type;
        const char* banner;
        const char* expected;
    };
    const Case cases[] = {
        {"NormalPrint", "Printer", "@PJL SET JOBATTR=\"@BANR=DEVICE\"\r\n"},
        {"NormalPrint", "StartPage", "@PJL SET JOBATTR=\"@BANR=START\"\r\n"},
        {"NormalPrint", "None", "@PJL SET JOBATTR=\"@BANR=OFF\"\r\n"},
        {"NormalPrint", "Custom", ""},
        {"SamplePrint", "Printer", "@PJL SET JOBATTR=\"@BANR=DEVICE\"\r\n"},
        {"SecurePrint", "Printer", "@PJL SET JOBATTR=\"@BANR=OFF\"\r\n"},
        {"DelayedPrint", "StartPage", "@PJL SET JOBATTR=\"@BANR=OFF\"\r\n"},
        {"SaveToMailBox", "Printer", "@PJL SET JOBATTR=\"@BANR=OFF\"\r\n"},
        {"Fax", "Printer", ""},
        {"Form", "Printer", ""},
    };
    for (const auto& c : cases) {
        JobType(c.type);
        Set("BannerSheet", c.banner);
        EXPECT_EQ(Run<CPJLCommand_BannerSheet>(kHandlingPs), c.expected) << c.type << " " << c.banner;
    }
}

TEST_F(PjlJobHandlingTest, MailNotifyTakesTheRecordsAddress)
{
    EXPECT_EQ(Run<CPJLCommand_MailNotify>(kHandlingPs), "");
    ASSERT_TRUE(record_.SetString(kNotifyAddress, "ops@example.org"));
    // The address is sent for a fax too, a type for which the user name and the banner sheet are
    // left out.
    JobType("Fax");
    EXPECT_EQ(Run<CPJLCommand_MailNotify>(kHandlingPcl), "@PJL SET JOBATTR=\"@JCRQ=ops@example.org\"\n");
}

// The value is read as a number at the start of the text: "7mm" gives 7, and "wide" or an empty
// text gives 0. With NoShift the value is not used. The twenty nines exceed even a 64-bit integer
// and give no line, rather than a shift cut down to some limit.
TEST_F(PjlJobHandlingTest, TabShift)
{
    struct Case {
        const char* shift;
        const char* value;
        const char* expected;
    };
    const Case cases[] = {
        {"NoShift", "12", "@PJL SET JOBATTR=\"@TABS=OFF\"\n"},
        {"Shift", "12", "@PJL SET JOBATTR=\"@TABS=12\"\n"},
        {"Shift", "7mm", "@PJL SET JOBATTR=\"@TABS=7\"\n"},
        {"Shift", "-3", "@PJL SET JOBATTR=\"@TABS=-3\"\n"},
        {"Shift", "wide", "@PJL SET JOBATTR=\"@TABS=0\"\n"},
        {"Shift", "", "@PJL SET JOBATTR=\"@TABS=0\"\n"},
        {"Shift", "99999999999999999999", ""},  // no shift a printer could make
    };
    for (const auto& c : cases) {
        Set("TabMarginShift", c.shift);
        Set("TabMarginShiftValue", c.value);
        EXPECT_EQ(Run<CPJLCommand_TabShift>(kHandlingPcl), c.expected) << c.shift << " " << c.value;
    }
    JobType("Fax");
    EXPECT_EQ(Run<CPJLCommand_TabShift>(kHandlingPcl), "");
}

TEST_F(PjlJobHandlingTest, FaxSettingsAndJobLines)
{
    Set("FaxResolution", "Fine");
    Set("FaxPrintReport", "OnError");
    Set("FaxSendMarker", "Off");
    // One stored line ends in LF and one in CR LF; both must come out with the line end of the
    // job's language. The last piece has no line end and is no PJL command, and it is not sent.
    ASSERT_TRUE(record_.SetString(kFaxJobText, "@PJL SET JOBATTR=\"@DESE=0123\"\n@PJL COMMENT cover\r\nleft over"));
    JobType("NormalPrint");
    EXPECT_EQ(Run<CPJLCommand_Fax>(kHandlingPs), "");
    JobType("Fax");
    // The order is resolution, fax quality, report, send marker, then the lines from the record.
    // Fine and Standard share the resolution 200 and differ in FARE.
    EXPECT_EQ(Lines(Run<CPJLCommand_Fax>(kHandlingPs), "\r\n"),
              (Lines_{"@PJL SET RESOLUTION=200", "@PJL SET JOBATTR=\"@FARE=FINE\"",
                      "@PJL SET JOBATTR=\"@TRRE=ONERROR\"", "@PJL SET JOBATTR=\"@TXHE=OFF\"",
                      "@PJL SET JOBATTR=\"@DESE=0123\"", "@PJL COMMENT cover"}));

    struct Row {
        const char* resolution;
        Lines_ expected;
    };
    const Row rows[] = {
        {"Standard", {"@PJL SET RESOLUTION=200", "@PJL SET JOBATTR=\"@FARE=NORMAL\""}},
        {"Superfine400dpi", {"@PJL SET RESOLUTION=400", "@PJL SET JOBATTR=\"@FARE=SUPERFINE\""}},
        {"Superfine600dpi", {"@PJL SET RESOLUTION=600", "@PJL SET JOBATTR=\"@FARE=ULTRAFINE\""}},
        {"Photo", {}},
    };
    // Emptied so that the rows below show the lines made from the settings alone.
    ASSERT_TRUE(record_.SetString(kFaxJobText, ""));
    Set("FaxPrintReport", "Always");
    Set("FaxSendMarker", "On");
    for (const auto& r : rows) {
        Set("FaxResolution", r.resolution);
        Lines_ expected = r.expected;
        // The report and marker lines follow the resolution lines and are written even for Photo,
        // which brings no resolution line.
        expected.push_back("@PJL SET JOBATTR=\"@TRRE=ON\"");
        expected.push_back("@PJL SET JOBATTR=\"@TXHE=ON\"");
        EXPECT_EQ(Lines(Run<CPJLCommand_Fax>(kHandlingPcl), "\n"), expected) << r.resolution;
    }
}

TEST_F(PjlJobHandlingTest, FaxJobLinesCannotRestartTheJob)
{
    JobType("Fax");
    // Photo adds no resolution lines, so the report and marker lines are all that comes before the
    // stored ones.
    Set("FaxResolution", "Photo");
    Set("FaxPrintReport", "NoReport");
    Set("FaxSendMarker", "On");
    // Nine lines go in, and of these the first and the last come out. Dropped are the lines that
    // would leave PJL or end the job, the DEFAULT line, whose effect would outlast the job, two
    // SET lines with an ESC or a CR inside the value, and a line that is no PJL command. A bad
    // line is dropped whole, and the lines after it are still read.
    ASSERT_TRUE(record_.SetString(kFaxJobText,
                                  "@PJL SET JOBATTR=\"@DESE=1\"\n"
                                  "\x1B%-12345X@PJL ENTER LANGUAGE=PCLXL\n"
                                  "@PJL ENTER LANGUAGE=POSTSCRIPT\n"
                                  "@PJL EOJ\n"
                                  "@PJL DEFAULT COPIES=99\n"
                                  "@PJL SET JOBATTR=\"@DESE=2\x1B\"\n"
                                  "@PJL SET JOBATTR=\"@DESE=a\rb\"\n"
                                  "not a command\n"
                                  "@PJL SET JOBATTR=\"@DESE=3\"\n"));
    EXPECT_EQ(Lines(Run<CPJLCommand_Fax>(kHandlingPcl), "\n"),
              (Lines_{"@PJL SET JOBATTR=\"@TRRE=OFF\"", "@PJL SET JOBATTR=\"@TXHE=ON\"",
                      "@PJL SET JOBATTR=\"@DESE=1\"", "@PJL SET JOBATTR=\"@DESE=3\""}));
}

// A Form job sends 1 whatever the layout. In a PCL job a poster counts before the n-up value and
// multiplies out its mode, so 3x3 gives P9 and 1x2 gives P2 even with an n-up of 4. PostScript
// ignores the poster and sends N4 for that n-up. Without a poster, counts of 0 and 1 both give 1,
// and larger ones get the N prefix.
TEST_F(PjlJobHandlingTest, PagesPerSheet)
{
    struct Case {
        const char* type;
        DWORD pdl;
        const char* layout;
        const char* poster;
        WORD nup;
        const char* expected;
    };
    const Case cases[] = {
        {"Form", kHandlingPcl, "Poster", "2x2", 4, "1"},
        {"NormalPrint", kHandlingPcl, "Poster", "2x2", 4, "P4"},
        {"NormalPrint", kHandlingPcl, "Poster", "1x2", 4, "P2"},
        {"NormalPrint", kHandlingPcl, "Poster", "3x3", 1, "P9"},
        {"NormalPrint", kHandlingPcl, "Poster", "4x4", 1, "P16"},
        {"NormalPrint", kHandlingPcl, "Poster", "5x5", 4, nullptr},
        {"NormalPrint", kHandlingPs, "Poster", "2x2", 4, "N4"},
        {"NormalPrint", kHandlingPcl, "None", "2x2", 2, "N2"},
        {"NormalPrint", kHandlingPcl, "None", "2x2", 1, "1"},
        {"NormalPrint", kHandlingPcl, "None", "2x2", 0, "1"},
        {"Fax", kHandlingPs, "None", "2x2", 16, "N16"},
    };
    for (const auto& c : cases) {
        JobType(c.type);
        Set("PageLayout", c.layout);
        Set("PosterMode", c.poster);
        ASSERT_TRUE(record_.SetWord(kNupCount, c.nup));
        const std::string terminator = c.pdl == kHandlingPs ? "\r\n" : "\n";
        // Null means that no line is expected. The 5x5 row needs this: its mode has no poster
        // count, and the command does not fall back to the n-up value of 4.
        const std::string expected =
            c.expected ? "@PJL SET JOBATTR=\"@NLPP=" + std::string(c.expected) + "\"" + terminator : "";
        EXPECT_EQ(Run<CPJLCommand_PagesPerSheet>(c.pdl), expected) << c.type << " " << c.layout << " " << c.nup;
    }
}

// Values from the job record and the settings cannot end their line or start a command of their own.
TEST_F(PjlJobHandlingTest, RecordAndSettingValuesCannotInjectLines)
{
    // Holds the characters that could end a value early: a quote closes it, CR LF starts a new
    // command, and ESC begins the sequence that leaves PJL.
    const std::string hostile = "x\"\r\n@PJL ENTER LANGUAGE=PCLXL\x1B%-12345X";
    ASSERT_TRUE(record_.SetString(kSecurePrintUserId, hostile));
    ASSERT_TRUE(record_.SetString(kNotifyAddress, hostile));
    Set("MailboxNumber", hostile);
    // Each value stays inside its own quoted line: one line, no CR, no ESC, and the quote closes the line.
    auto check = [&](const std::string& out, const std::string& prefix, const char* what) {
        // A line break kept from the value would show as a second entry. The assertion also guards
        // the lines[0] below, which needs an entry to exist; on failure it leaves this lambda and
        // not the test.
        const Lines_ lines = Lines(out, "\n");
        ASSERT_EQ(lines.size(), 1u) << what << ": " << out;
        EXPECT_EQ(lines[0].rfind(prefix, 0), 0u) << what << ": " << out;
        // Both prefixes include the opening quote, so the next quote must be the last character. A
        // quote kept from the value would be found earlier, and a missing closing quote gives
        // npos, which does not match either.
        EXPECT_EQ(lines[0].find('"', prefix.size()), lines[0].size() - 1) << what << ": " << out;
        EXPECT_EQ(out.find('\x1B'), std::string::npos) << what;
        EXPECT_EQ(out.find('\r'), std::string::npos) << what;
    };
    // These checks fix the shape of the line and leave open what becomes of the refused
    // characters.
    JobType("SecurePrint");
    check(Run<CPJLCommand_UserName>(kHandlingPcl), "@PJL SET USERNAME=\"", "USERNAME");
    check(Run<CPJLCommand_MailNotify>(kHandlingPcl), "@PJL SET JOBATTR=\"@JCRQ=", "JCRQ");
    JobType("SaveToMailBox");
    // An unquoted box number that is no single token is left out.
    EXPECT_EQ(Run<CPJLCommand_Hold>(kHandlingPcl), "@PJL SET HOLD=BOXSTORE\n");
    // A single blank is enough to refuse the number, since BOXNUMBER has no quotes to hold the
    // value together. The job is still stored, as the HOLD line does not depend on the number.
    Set("MailboxNumber", "12 34");
    EXPECT_EQ(Run<CPJLCommand_Hold>(kHandlingPcl), "@PJL SET HOLD=BOXSTORE\n");
}

TEST_F(PjlJobHandlingTest, FactoryBuildsEachCommandOfTheFamily)
{
    for (const char* name :
         {"CPJLCommand_Hold", "CPJLCommand_UserName", "CPJLCommand_BannerSheet", "CPJLCommand_MailNotify",
          "CPJLCommand_TabShift", "CPJLCommand_Fax", "CPJLCommand_PagesPerSheet"})
        EXPECT_NE(CreateJobHandlingCommand(name, &manager_, &record_), nullptr) << name;
    // A name from outside the family and an empty name both give null, so a caller has to check
    // the result before using it.
    EXPECT_EQ(CreateJobHandlingCommand("CPJLCommand_OutputBin", &manager_, &record_), nullptr);
    EXPECT_EQ(CreateJobHandlingCommand("", &manager_, &record_), nullptr);
}

}  // namespace
