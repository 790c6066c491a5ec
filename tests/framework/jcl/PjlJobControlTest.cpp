/*
 * Checks the PJL lines that frame a job and tell who sent it: language, job mode, client, host,
 * login user, owner, account and billing. The values come from printer settings, job record
 * members, an account block with its flags, and numbered values given by the application; the
 * tests pin down which source wins and what is sent when a value fails its check. The set-up must
 * come before the run, since a command works on what the manager and the record hold at that
 * moment. A line with an empty value, a missing line and a substitute such as UnknownUser are
 * three distinct results.
 */
#include "framework/jcl/PjlJobControl.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "framework/util/SecureText.h"
#include "support/PjlFixture.h"

namespace {

using namespace Qvpf;

class PjlJobControlTest : public qvtest::PjlTest {
protected:
    // Accounting on, with "PJLInfo"/"JOAU" limited to 32 characters.
    void Accounting(const std::string& selection)
    {
        // A JOAU line needs more than the owner's name: the accounting system turns the account
        // lines on, the selection decides which of them carry data, and without the length limit
        // the owner is not written.
        Set("AccountingSystem", "Device");
        Set("AccountIDSelection", selection);
        SetOptionAttr("PJLInfo", "JOAU", "*MaxLength:", "32");
    }
    std::string Accounts(DWORD pdl = kPdlPclXl)
    {
        // Four commands can give five lines, because the billing command writes both ACID and
        // ACEP. The expected texts follow this order: JOAU, JOEP, DAID, ACID, ACEP.
        return Run<CPJLCommand_JobOwner>(pdl) + Run<CPJLCommand_JobOwnerPassword>(pdl) +
               Run<CPJLCommand_AccountId>(pdl) + Run<CPJLCommand_BillingId>(pdl);
    }
};

TEST_F(PjlJobControlTest, FrameLines)
{
    // The UEL sequence goes out without a line end, even for PostScript, whose PJL lines end in CR
    // LF.
    EXPECT_EQ(Run<CPJLCommand_UEL>(kPdlPostScript), "\x1b%-12345X");
    EXPECT_EQ(Run<CPJLCommand_EndOfJob>(kPdlPostScript), "@PJL EOJ\r\n");
    EXPECT_EQ(Run<CPJLCommand_EnterLanguage>(kPdlPostScript), "@PJL ENTER LANGUAGE=POSTSCRIPT\r\n");
    EXPECT_EQ(Run<CPJLCommand_EnterLanguage>(kPdlPclXl), "@PJL ENTER LANGUAGE=PCLXL\n");
    EXPECT_EQ(Run<CPJLCommand_EnterLanguage>(kPdlRkq), "@PJL ENTER LANGUAGE=RKQ\n");
    // 3 is no language the command has a name for, so it writes nothing instead of an ENTER
    // LANGUAGE line without a name.
    EXPECT_EQ(Run<CPJLCommand_EnterLanguage>(3), "");
    EXPECT_EQ(Run<CPJLCommand_JobMode>(), "@PJL JOB MODE=PRINTER\n");
    SetMember(kJobType, "Fax");
    EXPECT_EQ(Run<CPJLCommand_JobMode>(), "@PJL JOB MODE=DIRECTFAX\n");
    SetMember(kJobType, "Form");
    EXPECT_EQ(Run<CPJLCommand_JobMode>(), "@PJL JOB MODE=PRINTER\n");
}

// The monitor's id is taken when "UsePageWarden" is On and the id is not empty; otherwise "JobID"
// is taken, and if that is missing or empty there is no line. With On and an empty monitor id the
// line carries J42, and with Off it does so even though the monitor id is pt.7.
TEST_F(PjlJobControlTest, ClientIdFromMonitorOrSetting)
{
    struct Case {
        std::optional<std::string> warden;
        std::string monitorId;
        std::optional<std::string> jobId;
        std::string line;
    };
    const Case cases[] = {
        {std::nullopt, "", std::nullopt, ""},
        {"On", "", "J42", "@PJL SET JOBATTR=\"@JCID=J42\"\n"},
        {"On", "pt.7", "J42", "@PJL SET JOBATTR=\"@JCID=pt.7\"\n"},
        {"Off", "pt.7", "J42", "@PJL SET JOBATTR=\"@JCID=J42\"\n"},
        {"Off", "pt.7", std::nullopt, ""},
        {std::nullopt, "pt.7", "", ""},
        {"On", "pt.7", std::nullopt, "@PJL SET JOBATTR=\"@JCID=pt.7\"\n"},
    };
    for (const auto& c : cases) {
        // Settings survive from row to row and a row sets just the ones it has, so without this an
        // earlier "JobID" would answer for a row that has none. The monitor id is overwritten in
        // each row and needs no clearing.
        manager_.ClearCurrent();
        if (c.warden) Set("UsePageWarden", *c.warden);
        if (c.jobId) Set("JobID", *c.jobId);
        SetMember(kJobMonitorId, c.monitorId);
        EXPECT_EQ(Run<CPJLCommand_JobClientId>(), c.line) << c.warden.value_or("-") << " " << c.monitorId;
    }
}

TEST_F(PjlJobControlTest, HostAddressLineIsTheWholeAttribute)
{
    EXPECT_EQ(Run<CPJLCommand_HostAddressLine>(), "");
    SetMember(kHostAddressJobString, "");
    EXPECT_EQ(Run<CPJLCommand_HostAddressLine>(), "");
    // The member already holds the code, the value and the leading @, so the command adds only the
    // SET JOBATTR frame and the line end.
    SetMember(kHostAddressJobString, "@HOAD=10.0.0.1");
    EXPECT_EQ(Run<CPJLCommand_HostAddressLine>(kPdlPostScript), "@PJL SET JOBATTR=\"@HOAD=10.0.0.1\"\r\n");
}

// A host name that is empty, forbidden or too long is replaced whole by UnknownHost. Two lengths
// apply: the printer's limit and the command's own buffer. 15 characters and a terminator make 16
// units, 32 bytes at two bytes each; 16 characters are refused although the printer would take 32.
TEST_F(PjlJobControlTest, HostName)
{
    struct Case {
        const char* maxLength;
        std::string host;
        std::string value;
    };
    const Case cases[] = {
        {"32", "pc01", "pc01"},
        {"32", "", "UnknownHost"},
        {"32", "pc_01", "UnknownHost"},                      // '_' is forbidden by the option below
        {"3", "pc01", "UnknownHost"},                        // longer than the printer takes
        {"32", std::string(15, 'h'), std::string(15, 'h')},  // fills the 32-byte buffer
        {"32", std::string(16, 'h'), "UnknownHost"},         // does not fit it: never cut
        {"32", "   ", "   "},                                // the host rule refuses no blanks
    };
    // The limits are hexadecimal character codes: 20 to 7E runs from the blank to the tilde, and
    // 5F is the underscore, which is refused although it lies within that range.
    SetOptionLimit("PJLInfo", "CNAM", "*MinMaxSb:", "20,7E");
    SetOptionLimit("PJLInfo", "CNAM", "*InhibitCharsSb:", "5F");
    for (const auto& c : cases) {
        SetMember(kHostName, c.host);
        SetOptionAttr("PJLInfo", "CNAM", "*MaxLength:", c.maxLength);
        EXPECT_EQ(Run<CPJLCommand_HostName>(), "@PJL SET JOBATTR=\"@CNAM=" + c.value + "\"\n")
            << c.host << " " << c.maxLength;
    }
    // Without a "*MaxLength:" for "CNAM" no line at all.
    qvtest::PjlModelMgr bare;
    // Run would use manager_, whose length limit for CNAM was set by the rows above. So a second
    // manager offers the option without a limit, and the command is run on it by hand. The host
    // name "pc01" passes elsewhere, which leaves the missing limit as the reason for the empty
    // text.
    bare.AddFeature("PJLInfo", {"CNAM"});
    SetMember(kHostName, "pc01");
    CPJLCommand_HostName command(&bare, &record_);
    std::string out;
    EXPECT_EQ(*command.Run(&out, kPdlPclXl), "");
}

// An empty user name gives no line, while one of blanks gives UnknownUser. The host name treats
// the two the other way round: empty is replaced and blanks are kept.
TEST_F(PjlJobControlTest, LoginUser)
{
    SetMember(kUserName, "");
    EXPECT_EQ(Run<CPJLCommand_LoginUser>(), "");
    SetMember(kUserName, "   ");
    EXPECT_EQ(Run<CPJLCommand_LoginUser>(), "@PJL SET JOBATTR=\"@LUNA=UnknownUser\"\n");
    SetMember(kUserName, "bob");
    EXPECT_EQ(Run<CPJLCommand_LoginUser>(), "@PJL SET JOBATTR=\"@LUNA=bob\"\n");
    // The application's login name wins, also when the account data came at print time.
    SetAccount(JobAccount::kSuppliedAtPrintTime);
    // Value 32 is used in spite of the print-time flag, unlike values 27 to 31 of the account
    // lines, which then give way to the block.
    SetApplicationValue(32, "app.user");
    EXPECT_EQ(Run<CPJLCommand_LoginUser>(), "@PJL SET JOBATTR=\"@LUNA=app.user\"\n");
}

// Owner, billing id, length limit and selection are in place, so it is the accounting system that
// silences the lines; not set and None count the same.
TEST_F(PjlJobControlTest, NoAccountLinesWithoutAccounting)
{
    SetMember(kUserName, "bob");
    SetAccount(JobAccount::kOwnerEntered, {{JobAccount::kOwnerName, u"alice"}, {JobAccount::kBillingId, u"B1"}});
    SetOptionAttr("PJLInfo", "JOAU", "*MaxLength:", "32");
    Set("AccountIDSelection", "UseAll");
    EXPECT_EQ(Accounts(), "");
    Set("AccountingSystem", "None");
    EXPECT_EQ(Accounts(), "");
}

// Flags 0 and kOwnerEntered differ in the owner alone, bob against alice; the other four lines
// come from the same fields of the block. kPromptOn moves all five lines to the prompt fields and
// does not need kOwnerEntered for that.
TEST_F(PjlJobControlTest, OwnerAccountAndBillingFromTheBlock)
{
    Accounting("UseAll");
    SetMember(kUserName, "bob");
    // The fields all hold different texts, so a value taken from the wrong field shows in the
    // output. The commands write the password texts just as the block holds them.
    const std::initializer_list<std::pair<size_t, std::u16string>> texts = {
        {JobAccount::kOwnerName, u"alice"},      {JobAccount::kAccountId, u"A1"},
        {JobAccount::kOwnerPassword, u"cHcx"},   {JobAccount::kBillingId, u"B1"},
        {JobAccount::kBillingPassword, u"YnB3"}, {JobAccount::kPromptOwnerName, u"carol"},
        {JobAccount::kPromptAccountId, u"A2"},   {JobAccount::kPromptOwnerPassword, u"cHcy"},
        {JobAccount::kPromptBillingId, u"B2"},   {JobAccount::kPromptBillingPassword, u"YnB4"},
    };
    struct Case {
        DWORD flags;
        std::string expected;
    };
    const Case cases[] = {
        {0,  // the logged-on user
         "@PJL SET JOBATTR=\"@JOAU=bob\"\n@PJL SET JOBATTR=\"@JOEP=cHcx\"\n@PJL SET JOBATTR=\"@DAID=A1\"\n"
         "@PJL SET JOBATTR=\"@ACID=B1\"\n@PJL SET JOBATTR=\"@ACEP=YnB3\"\n"},
        {JobAccount::kOwnerEntered,
         "@PJL SET JOBATTR=\"@JOAU=alice\"\n@PJL SET JOBATTR=\"@JOEP=cHcx\"\n@PJL SET JOBATTR=\"@DAID=A1\"\n"
         "@PJL SET JOBATTR=\"@ACID=B1\"\n@PJL SET JOBATTR=\"@ACEP=YnB3\"\n"},
        {JobAccount::kPromptOn,
         "@PJL SET JOBATTR=\"@JOAU=carol\"\n@PJL SET JOBATTR=\"@JOEP=cHcy\"\n@PJL SET JOBATTR=\"@DAID=A2\"\n"
         "@PJL SET JOBATTR=\"@ACID=B2\"\n@PJL SET JOBATTR=\"@ACEP=YnB4\"\n"},
    };
    for (const auto& c : cases) {
        SetAccount(c.flags, texts);
        EXPECT_EQ(Accounts(), c.expected) << c.flags;
    }
    // A fax job carries no billing id.
    SetMember(kJobType, "Fax");
    SetAccount(0, texts);
    EXPECT_EQ(Run<CPJLCommand_BillingId>(), "");
}

// With this selection the owner becomes UnknownUser although alice was entered, and the owner
// password and account id go out as empty values although the block holds both. Their lines are
// still written; only the billing id carries data.
TEST_F(PjlJobControlTest, BillingIdSelection)
{
    Accounting("BillingID");
    SetAccount(JobAccount::kOwnerEntered, {{JobAccount::kOwnerName, u"alice"},
                                           {JobAccount::kOwnerPassword, u"cHcx"},
                                           {JobAccount::kAccountId, u"A1"},
                                           {JobAccount::kBillingId, u"B1"},
                                           {JobAccount::kBillingPassword, u""}});
    EXPECT_EQ(Accounts(),
              "@PJL SET JOBATTR=\"@JOAU=UnknownUser\"\n@PJL SET JOBATTR=\"@JOEP=\"\n"
              "@PJL SET JOBATTR=\"@DAID=\"\n@PJL SET JOBATTR=\"@ACID=B1\"\n@PJL SET JOBATTR=\"@ACEP=\"\n");
    // The logged-on user: "UnknownUser" too, and nothing for a user of that very name.
    SetAccount(0, {{JobAccount::kBillingId, u"B1"}});
    SetMember(kUserName, "bob");
    EXPECT_EQ(Run<CPJLCommand_JobOwner>(), "@PJL SET JOBATTR=\"@JOAU=UnknownUser\"\n");
    SetMember(kUserName, "UnknownUser");
    EXPECT_EQ(Run<CPJLCommand_JobOwner>(), "");
    // Without a billing id neither ACID nor ACEP, unless the application gave them.
    SetAccount(0);
    EXPECT_EQ(Run<CPJLCommand_BillingId>(), "");
    // The application's password goes out without an ACID line before it, so ACEP does not depend
    // on a billing id here.
    SetApplicationValue(30, "YXBw");
    EXPECT_EQ(Run<CPJLCommand_BillingId>(), "@PJL SET JOBATTR=\"@ACEP=YXBw\"\n");
    // "UseTool" accounting takes no billing id.
    SetAccount(0, {{JobAccount::kBillingId, u"B1"}});
    // Value 30 of the application is still set from the step before, so "UseTool" silences the
    // ACEP line as well as the ACID line.
    Set("AccountingSystem", "UseTool");
    EXPECT_EQ(Run<CPJLCommand_BillingId>(), "");
}

// What happens to a bad name depends on its source. Blanks entered as the owner give UnknownUser,
// while blanks as the logged-on user's name drop the line.
TEST_F(PjlJobControlTest, OwnerNameChecks)
{
    Accounting("UseAll");
    SetOptionLimit("PJLInfo", "JOAU", "*MinMaxSb:", "20,7E");
    SetOptionLimit("PJLInfo", "JOAU", "*InhibitCharsSb:", "5F");
    const std::pair<std::u16string, std::string> owners[] = {
        {u"alice", "alice"},
        {u"al_ice", "UnknownUser"},  // forbidden by the option
        {u"   ", "UnknownUser"},     // blanks only
        {u"", "UnknownUser"},        // empty
    };
    for (const auto& [owner, value] : owners) {
        SetAccount(JobAccount::kOwnerEntered, {{JobAccount::kOwnerName, owner}});
        EXPECT_EQ(Run<CPJLCommand_JobOwner>(), "@PJL SET JOBATTR=\"@JOAU=" + value + "\"\n");
    }
    // The logged-on user's name writes nothing when it fails.
    SetAccount(0);
    SetMember(kUserName, "   ");
    EXPECT_EQ(Run<CPJLCommand_JobOwner>(), "");
    SetMember(kUserName, std::string(40, 'u'));  // longer than the printer's 32
    EXPECT_EQ(Run<CPJLCommand_JobOwner>(), "");
    // No "*MaxLength:": no JOAU line.
    qvtest::PjlModelMgr bare;
    // Accounting has already put a length limit on manager_, so this case needs a manager of its
    // own.
    bare.AddFeature("AccountingSystem", {"Device"});
    SetMember(kUserName, "bob");
    CPJLCommand_JobOwner command(&bare, &record_);
    std::string out;
    EXPECT_EQ(*command.Run(&out, kPdlPclXl), "");
}

TEST_F(PjlJobControlTest, ApplicationValuesUnlessSuppliedAtPrintTime)
{
    Accounting("UseAll");
    const std::initializer_list<std::pair<size_t, std::u16string>> texts = {
        {JobAccount::kOwnerName, u"alice"}, {JobAccount::kOwnerPassword, u"cHcx"},   {JobAccount::kAccountId, u"A1"},
        {JobAccount::kBillingId, u"B1"},    {JobAccount::kBillingPassword, u"YnB3"},
    };
    // The expected lines show which number feeds which line: 27 owner, 28 owner password, 29
    // billing id, 30 billing password, 31 account id. The numbers do not follow the order of the
    // lines, where the account id comes before the billing id.
    SetApplicationValue(27, "appowner");
    SetApplicationValue(28, "YXBwcHc=");
    SetApplicationValue(29, "APPBILL");
    SetApplicationValue(30, "YXBwYnA=");
    SetApplicationValue(31, "APPACC");
    SetAccount(JobAccount::kOwnerEntered, texts);
    EXPECT_EQ(Accounts(),
              "@PJL SET JOBATTR=\"@JOAU=appowner\"\n@PJL SET JOBATTR=\"@JOEP=YXBwcHc=\"\n"
              "@PJL SET JOBATTR=\"@DAID=APPACC\"\n@PJL SET JOBATTR=\"@ACID=APPBILL\"\n"
              "@PJL SET JOBATTR=\"@ACEP=YXBwYnA=\"\n");
    // The application's values are still set, but with the print-time flag the block wins for all
    // five lines. kOwnerEntered must stay on, or the owner would be the logged-on user.
    SetAccount(JobAccount::kOwnerEntered | JobAccount::kSuppliedAtPrintTime, texts);
    EXPECT_EQ(Accounts(),
              "@PJL SET JOBATTR=\"@JOAU=alice\"\n@PJL SET JOBATTR=\"@JOEP=cHcx\"\n"
              "@PJL SET JOBATTR=\"@DAID=A1\"\n@PJL SET JOBATTR=\"@ACID=B1\"\n"
              "@PJL SET JOBATTR=\"@ACEP=YnB3\"\n");
    // A value larger than its member limit is sent empty, not replaced by another owner.
    SetAccount(JobAccount::kOwnerEntered, texts);
    // The application still counts as the source of the owner, so alice does not step in. The
    // value is left empty, whereas a refused name from the block would become UnknownUser.
    SetApplicationValue(27, std::string(140, 'o'));
    EXPECT_EQ(Run<CPJLCommand_JobOwner>(), "@PJL SET JOBATTR=\"@JOAU=\"\n");
}

TEST_F(PjlJobControlTest, PasswordsLeaveOnlyInSecureTextForm)
{
    Accounting("UseAll");
    Set("JobOwnerNamePassword_User", "s3cret");
    Set("BillingIDPassword_User", "b1llpw");
    Set("BillingID_User", "B1");
    // Fills the account block, which the commands read, from the settings above, so it has to come
    // after them. The settings hold the passwords in plain text and the lines must hold them
    // encoded.
    record_.FillAccountBlock(0);
    const std::string lines = Run<CPJLCommand_JobOwnerPassword>() + Run<CPJLCommand_BillingId>();
    EXPECT_EQ(lines.find("s3cret"), std::string::npos);
    EXPECT_EQ(lines.find("b1llpw"), std::string::npos);
    const std::string owner = EncodeSecureText("s3cret", kDefaultSecureTextKey);
    const std::string billing = EncodeSecureText("b1llpw", kDefaultSecureTextKey);
    // If the encoding failed and gave an empty text, an empty JOEP value would match it in the
    // comparison below, so the test stops here first.
    ASSERT_FALSE(owner.empty());
    EXPECT_EQ(lines, "@PJL SET JOBATTR=\"@JOEP=" + owner +
                         "\"\n@PJL SET JOBATTR=\"@ACID=B1\"\n"
                         "@PJL SET JOBATTR=\"@ACEP=" +
                         billing + "\"\n");
}

TEST_F(PjlJobControlTest, OwnerInUtf8)
{
    Accounting("UseAll");
    Set("pfsst_PJLUTF8", "On");
    // In UTF-8 characters from U+0080 to U+07FF take two bytes: U+00EB becomes C3 AB and U+00C5
    // becomes C3 85. The owner and the account id are checked together because both lines must
    // follow the setting.
    SetAccount(JobAccount::kOwnerEntered,
               {{JobAccount::kOwnerName, u"Zo\u00eb"}, {JobAccount::kAccountId, u"\u00c5"}});
    EXPECT_EQ(Run<CPJLCommand_JobOwner>() + Run<CPJLCommand_AccountId>(),
              "@PJL SET JOBATTR=\"@JOAU=Zo\xC3\xAB\"\n@PJL SET JOBATTR=\"@DAID=\xC3\x85\"\n");
}

}  // namespace
