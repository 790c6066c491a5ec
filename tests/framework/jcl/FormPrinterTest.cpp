// Form registration jobs through the platform spooler to real ports: a TCP listener on 127.0.0.1 and a
// file port. The job is the new header, the form's data and the new trailer; a refused job sends nothing.
#include "framework/jcl/FormPrinter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/facade/DataMgr.h"
#include "framework/jcl/FormFile.h"
#include "framework/jcl/JobInfoRecord.h"
#include "framework/jcl/UICmd_RegisterForm.h"
#include "support/JobMonitorFixture.h"
#include "support/PjlFixture.h"
#include "support/SpoolerFixture.h"
#include "support/TcpListener.h"

namespace {

using namespace Qvpf;

const std::string kPrinterUel = "\x1b%-12345X";
// The new header of a PCL form job of user "formuser" with no other settings: the code set of the ANSI code
// page, the printer job mode, the user, grey rendering (a model without "OutputColor" renders in grey), one page
// per sheet (always for a form), and the language switch.
const std::string kHeader = kPrinterUel +
                            "@PJL SET STRINGCODESET=CP1252\n"
                            "@PJL JOB MODE=PRINTER\n"
                            "@PJL SET JOBATTR=\"@LUNA=formuser\"\n"
                            "@PJL SET RENDERMODE=GRAYSCALE\n"
                            "@PJL SET JOBATTR=\"@NLPP=1\"\n"
                            "@PJL ENTER LANGUAGE=PCLXL\n";

// The job-header manager with display names a test chooses (the browse filter's gives the form extension).
class FormModelMgr : public qvtest::PjlModelMgr {
public:
    std::map<std::string, std::u16string> displayNames;
    using PjlModelMgr::GetFeatureDisplayName;
    bool GetFeatureDisplayName(const std::string& feature, std::u16string* name) override
    {
        auto it = displayNames.find(feature);
        if (it == displayNames.end()) return PjlModelMgr::GetFeatureDisplayName(feature, name);
        *name = it->second;
        return true;
    }
};

class FormPrinterTest : public qvtest::SpoolerTest {
protected:
    void SetUp() override
    {
        SpoolerTest::SetUp();
        qvp::SetSetting("user.name", "formuser");
        data_.SetDeviceModelMgr(&manager_);
        manager_.AddFeature("PDLKind", {"PCL"});
        manager_.AddFeature("FormBrowseFilter", {"Any"});
        manager_.displayNames["FormBrowseFilter"] = u"*.frm";
    }
    void TearDown() override
    {
        for (HANDLE h : opened_) ClosePrinter(h);
    }

    // Points the manager at an open handle of the printer, as the user interface's manager is.
    void UsePrinter(const char16_t* name)
    {
        HANDLE h = Open(PRINTER_ACCESS_USE, name);
        ASSERT_NE(h, nullptr);
        opened_.push_back(h);
        manager_.SetPrinter(h);
    }
    std::u16string WriteForm(const std::string& name, const std::string& bytes)
    {
        std::filesystem::create_directories(Root() + "/forms");
        const std::string path = Root() + "/forms/" + name;
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        return qvp::ToUtf16(path);
    }
    bool Register(const std::u16string& path, IFormAccountPrompts* prompts = nullptr)
    {
        command_ = std::make_unique<CUICmd_RegisterForm>(&data_, nullptr, path, prompts);
        return command_->Execute();
    }
    std::string PortFile() { return Root() + "/drive_c/out.prn"; }
    static std::string ReadAll(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    FormModelMgr manager_;
    CDataMgr data_;
    std::unique_ptr<CUICmd_RegisterForm> command_;
    std::vector<HANDLE> opened_;
};

// The form's data: a PCL XL body with a universal exit inside, then the old job's trailer.
const std::string kOldHeader =
    kPrinterUel + "@PJL JOB NAME=\"old\"\n@PJL SET JOBATTR=\"@JOAU=someone\"\n@PJL ENTER LANGUAGE=PCLXL\n";
const std::string kBody = std::string("FORM\0DATA\x1b", 10) + kPrinterUel + "@PJL COMMENT INNER\n";
const std::string kOldTrailer = kPrinterUel + "@PJL EOJ\n" + kPrinterUel;

TEST_F(FormPrinterTest, FormReachesTcpListenerBetweenNewHeaderAndTrailer)
{
    qvtest::Listener listener;
    AddPrinter(u"Network", "127.0.0.1:" + std::to_string(listener.Port()));
    UsePrinter(u"Network");
    const std::u16string path = WriteForm("Invoice.frm", kOldHeader + kBody + kOldTrailer);
    ASSERT_TRUE(Register(path));
    // The body ends before the old trailer's last universal exit; its "@PJL EOJ" goes with it.
    const std::string expected = kHeader + kBody + kPrinterUel + "@PJL EOJ\n" + kPrinterUel + "@PJL EOJ\n";
    EXPECT_EQ(listener.Received(), expected);

    const CJobInfoRecord& record = command_->record;
    EXPECT_EQ(record.GetString(kJobType), "Form");
    WORD nup = 0;
    EXPECT_TRUE(record.GetWord(kNupCount, &nup));
    EXPECT_EQ(nup, 1);
    EXPECT_EQ(record.GetString(kFormName), "Invoice");
    EXPECT_EQ(record.GetString(kDocumentName), "Invoice");
    EXPECT_EQ(record.GetString(kPrinterName), "Network");
    EXPECT_EQ(record.GetString(kPortName), "127.0.0.1:" + std::to_string(listener.Port()));
}

TEST_F(FormPrinterTest, MalformedFormSendsNothingToTheListener)
{
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"NUL in the last bytes", kOldHeader + kBody + kPrinterUel + std::string("@PJL EOJ\0\n", 10)},
        {"no universal exit", kOldHeader + "DATA\n"},
        {"only a header", kOldHeader},
        {"empty", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        qvtest::Listener listener;
        const std::u16string name = u"Net " + qvp::ToUtf16(c.what);
        AddPrinter(name, "127.0.0.1:" + std::to_string(listener.Port()));
        UsePrinter(name.c_str());
        SetLastError(0);
        EXPECT_FALSE(Register(WriteForm("bad.frm", c.bytes)));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));
        ASSERT_TRUE(qvtest::SendMark(listener.Port()));
        EXPECT_EQ(listener.Received(), "MARK");
    }
    // A file that does not exist is refused the same way.
    qvtest::Listener listener;
    AddPrinter(u"Net missing", "127.0.0.1:" + std::to_string(listener.Port()));
    UsePrinter(u"Net missing");
    EXPECT_FALSE(Register(qvp::ToUtf16(Root() + "/forms/missing.frm")));
    ASSERT_TRUE(qvtest::SendMark(listener.Port()));
    EXPECT_EQ(listener.Received(), "MARK");
}

// A form that carries its own job-information trailer is sent to its end, without a second trailer.
TEST_F(FormPrinterTest, OwnTrailerIsKeptAtAFilePort)
{
    UsePrinter(kPrinter);
    const std::string own = kPrinterUel + "@PJL EOJ\n@PJL COMMENT QVJOBINFO START\n@PJL COMMENT QVJOBINFO END\n";
    ASSERT_TRUE(Register(WriteForm("Letter.frm", kOldHeader + kBody + own)));
    EXPECT_EQ(ReadAll(PortFile()), kHeader + kBody + own);
    // Registered twice, the second job is the same: nothing of the first run is left in the record.
    ASSERT_TRUE(Register(WriteForm("Letter.frm", kOldHeader + kBody + own)));
    EXPECT_EQ(ReadAll(PortFile()), kHeader + kBody + own);
}

TEST_F(FormPrinterTest, RefusedJobLeavesNothingAtAFilePort)
{
    UsePrinter(kPrinter);
    EXPECT_FALSE(Register(WriteForm("bad.frm", kOldHeader + "DATA")));
    EXPECT_FALSE(std::filesystem::exists(PortFile()));
    for (const auto& e : std::filesystem::directory_iterator(Root() + "/drive_c"))
        EXPECT_EQ(e.path().filename().string().find(".qvjob"), std::string::npos) << e.path();
}

// With the job-monitor product installed and wanted, the form job is reported as kind 7 and sent once the job
// reached the port; a job that does not reach it is handed over but never sent, and a refused file not even that.
TEST_F(FormPrinterTest, FormJobIsReportedToTheJobMonitor)
{
    qvtest::JobMonitorProduct::Install();
    manager_.globalAttributes["*CapSupport_PGWRD:"] = "True";
    manager_.AddFeature("UsePageWarden", {"On", "Off"});
    UsePrinter(kPrinter);
    const std::u16string path = WriteForm("Invoice.frm", kOldHeader + kBody + kOldTrailer);
    ASSERT_TRUE(Register(path));
    auto entries = qvtest::JobMonitorProduct::Entries();
    ASSERT_EQ(entries.size(), 1u);
    const auto& e = entries[0];
    EXPECT_EQ(e.state, 2u);
    using Entry = qvtest::JobMonitorEntry;
    EXPECT_EQ(Entry::U32(e.extension, 952), 7u);
    EXPECT_EQ(Entry::Text(e.extension, 656, 81), u"Invoice");
    EXPECT_EQ(Entry::Text(e.extension, 134, 261), u"Invoice");
    EXPECT_EQ(Entry::Text(e.record, 4, 257), u"Test Printer");
    EXPECT_EQ(Entry::Text(e.record, 518, 261), u"C:\\out.prn");
    EXPECT_EQ(Entry::Text(e.record, 1040, 65), u"formuser");

    EXPECT_FALSE(Register(WriteForm("bad.frm", kOldHeader)));
    EXPECT_EQ(qvtest::JobMonitorProduct::Entries().size(), 1u);

    // A port nobody listens on: the records were handed over, the report is not sent.
    AddPrinter(u"Nobody", "127.0.0.1:" + std::to_string(qvtest::UnusedLoopbackPort()));
    UsePrinter(u"Nobody");
    EXPECT_FALSE(Register(path));
    entries = qvtest::JobMonitorProduct::Entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].state, 1u);

    // Switched off by the setting, the job is not reported at all.
    UsePrinter(kPrinter);
    manager_.SetCurrent("UsePageWarden", "Off");
    ASSERT_TRUE(Register(path));
    EXPECT_EQ(qvtest::JobMonitorProduct::Entries().size(), 2u);
}

// Prompts that answer as a test says and count how often they were asked.
class ScriptedPrompts : public IFormAccountPrompts {
public:
    int detailsAnswer = 1;
    int detailsShown = 0;
    BYTE RunToolAuthentication(HWND, FormAccountData*) override { return 0; }
    int ShowEnterUserDetails(IDataMgr*, HWND) override
    {
        ++detailsShown;
        return detailsAnswer;
    }
};

TEST_F(FormPrinterTest, StandardAccountingPromptsForTheForm)
{
    UsePrinter(kPrinter);
    manager_.AddFeature("AccountingSystem", {"Standard"});
    manager_.AddFeature("AccountMode", {"User", "Administrator"});
    manager_.AddFeature("AccountPopup_User", {"On", "Off"});
    const std::u16string path = WriteForm("Form.frm", kOldHeader + kBody + kOldTrailer);
    ScriptedPrompts prompts;
    prompts.detailsAnswer = 2;  // cancelled
    EXPECT_FALSE(Register(path, &prompts));
    EXPECT_EQ(prompts.detailsShown, 1);
    EXPECT_FALSE(std::filesystem::exists(PortFile()));
    // Without a way to prompt, the job is refused rather than sent without the account data.
    EXPECT_FALSE(Register(path));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CANCELLED));
    EXPECT_FALSE(std::filesystem::exists(PortFile()));
    prompts.detailsAnswer = 1;
    EXPECT_TRUE(Register(path, &prompts));
    EXPECT_EQ(prompts.detailsShown, 2);
    EXPECT_TRUE(std::filesystem::exists(PortFile()));
    // The prompt is not due when the account id is chosen from an empty list, nor with the user's popup off.
    for (auto [feature, option] : {std::pair{"AccountPopup_User", "Off"}, {"AccountMode", "Administrator"}}) {
        manager_.SetCurrent(feature, option);
        EXPECT_TRUE(Register(path)) << feature;
    }
}

// The account data from the accounting tool's authentication replace the settings' in the job record.
TEST_F(FormPrinterTest, PrintTimeAccountDataGoIntoTheRecord)
{
    UsePrinter(kPrinter);
    manager_.AddFeature("AccountMode", {"User"});
    manager_.AddTextFeature("JobOwnerName_User");
    manager_.SetCurrent("JobOwnerName_User", "settings-owner");
    manager_.AddTextFeature("BillingID_User");
    manager_.SetCurrent("BillingID_User", "B-7");
    CUICmd_RegisterForm command(&data_, nullptr, u"C:\\forms\\F.frm");
    ASSERT_TRUE(CFormPrinter::BuildJobInfo(&command, &command.record, u"F"));
    BYTE block[kJobAccountBlockSize];
    ASSERT_TRUE(command.record.GetAccountBlock(block));
    EXPECT_EQ(block[3] & 0x80, 0);
    EXPECT_EQ(block[JobAccount::kBillingId], 'B');

    command.printTimeAccount = 1;
    std::memcpy(command.account.ownerName, u"alice", 12);
    std::memcpy(command.account.accountId, u"42", 6);
    std::memcpy(command.account.domainId, u"corp", 10);
    std::memcpy(command.account.ownerPassword, u"c2VjcmV0", 18);
    ASSERT_TRUE(CFormPrinter::BuildJobInfo(&command, &command.record, u"F"));
    ASSERT_TRUE(command.record.GetAccountBlock(block));
    EXPECT_EQ(block[3] & 0x80, 0x80);  // bit 31 of the flags
    auto text = [&](size_t offset) {
        std::u16string t;
        for (size_t i = offset; block[i] || block[i + 1]; i += 2) t += char16_t(block[i] | block[i + 1] << 8);
        return t;
    };
    EXPECT_EQ(text(JobAccount::kOwnerName), u"alice");
    EXPECT_EQ(text(JobAccount::kAccountId), u"42");
    EXPECT_EQ(text(JobAccount::kDomainId), u"corp");
    EXPECT_EQ(text(JobAccount::kOwnerPassword), u"c2VjcmV0");
    EXPECT_EQ(text(JobAccount::kBillingId), u"");
    EXPECT_EQ(text(JobAccount::kBillingPassword), u"");
    EXPECT_EQ(command.record.GetString(kJobType), "Form");
}

}  // namespace
