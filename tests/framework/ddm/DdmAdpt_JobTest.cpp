// The job adapters over the sample model: job type codes, the accounting mode's guarded writes, the delayed
// time's packed number, the mailbox number, and the passwords, which only the job-header reader gets back.
#include "framework/ddm/DdmAdpt_Job.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/ddm/DeviceModelMgrDdm.h"
#include "framework/util/SecureText.h"
#include "support/DdmModelFixture.h"

namespace qvtest {
namespace {

using Qvpf::DDMID;

class DdmJobTest : public DdmModelFixture<> {
protected:
    void SetUp() override { Make(); }
};

TEST_F(DdmJobTest, JobTypeKeywordsReadAsTheirCodes)
{
    Qvpf::CDdmAdpt_PrintType adapter(manager_.get());
    struct Row {
        const char* keyword;
        int kind;  // id 334
        int form;  // id 336
    };
    const Row rows[] = {{"NormalPrint", 0, 0},   {"SecurePrint", 1, 0},  {"SamplePrint", 2, 0},
                        {"SaveToMailBox", 3, 0}, {"DelayedPrint", 4, 0}, {"Form", 0, 1}};
    for (const Row& row : rows) {
        Set("JobType", row.keyword);
        int kind = -1, form = -1;
        EXPECT_EQ(adapter.GetValue(nullptr, 0, 334, &kind), S_OK) << row.keyword;
        EXPECT_EQ(adapter.GetValue(nullptr, 0, 336, &form), S_OK) << row.keyword;
        EXPECT_EQ(kind, row.kind) << row.keyword;
        EXPECT_EQ(form, row.form) << row.keyword;
    }
}

TEST_F(DdmJobTest, JobTypeWritesAndTheirLimits)
{
    Qvpf::CDdmAdpt_PrintType adapter(manager_.get());
    EXPECT_EQ(adapter.SetValue(nullptr, 0, 334, 3), S_OK);
    EXPECT_EQ(Get("JobType"), "SaveToMailBox");
    EXPECT_EQ(adapter.SetValue(nullptr, 0, 336, 1), S_OK);
    EXPECT_EQ(Get("JobType"), "Form");
    // "Not a form job" names no other kind: "Form" stays, and the answer says nothing was stored.
    EXPECT_EQ(adapter.SetValue(nullptr, 0, 336, 0), S_FALSE);
    EXPECT_EQ(Get("JobType"), "Form");
    EXPECT_EQ(adapter.SetValue(nullptr, 0, 334, 0), S_OK);
    EXPECT_EQ(adapter.SetValue(nullptr, 0, 336, 0), S_OK);  // in force already
    // Values outside the tables, and a fax job on a model without fax, are refused and change nothing.
    for (auto [id, value] : {std::pair<DDMID, int>{334, 6}, {334, -1}, {336, 2}, {335, 0}})
        EXPECT_EQ(adapter.SetValue(nullptr, 0, id, value), E_FAIL) << id << " " << value;
    EXPECT_EQ(adapter.SetValue(nullptr, 0, 334, 5), E_FAIL);
    EXPECT_EQ(Get("JobType"), "NormalPrint");

    std::vector<int> values;
    EXPECT_TRUE(adapter.GetValueList(334, &values));
    EXPECT_EQ(values, (std::vector<int>{0, 1, 2, 3, 4}));  // the sample printer has no fax
    values.clear();
    EXPECT_TRUE(adapter.GetValueList(336, &values));
    EXPECT_EQ(values, (std::vector<int>{0, 1}));
}

TEST_F(DdmJobTest, AccountingWritesKeepAModeThatAlreadySatisfiesThem)
{
    Qvpf::CDdmAdpt_EnableJBA adapter(manager_.get());
    struct Row {
        const char* from;
        DDMID id;
        int value;
        HRESULT result;
        const char* to;
    };
    const Row rows[] = {
        {"None", 5203, 1, S_OK, "Standard"},       {"UseTool", 5203, 1, S_OK, "UseTool"},
        {"Standard", 5203, 0, S_OK, "None"},       {"UseTool", 5203, 0, S_OK, "None"},
        {"None", 5186, 1, S_OK, "UseTool"},        {"UseTool", 5186, 0, S_OK, "Standard"},
        {"Standard", 5186, 0, S_OK, "Standard"},   {"None", 5186, 0, S_OK, "None"},
        {"Standard", 5203, 2, E_FAIL, "Standard"}, {"Standard", 5186, -1, E_FAIL, "Standard"},
    };
    for (const Row& row : rows) {
        Set("AccountingSystem", row.from);
        EXPECT_EQ(adapter.SetValue(nullptr, 0, row.id, row.value), row.result) << row.from << " " << row.id;
        EXPECT_EQ(Get("AccountingSystem"), row.to) << row.from << " " << row.id << "=" << row.value;
    }
    int on = -1, tool = -1;
    Set("AccountingSystem", "UseTool");
    EXPECT_EQ(adapter.GetValue(nullptr, 0, 5203, &on), S_OK);
    EXPECT_EQ(adapter.GetValue(nullptr, 0, 5186, &tool), S_OK);
    EXPECT_EQ(on, 1);
    EXPECT_EQ(tool, 1);
}

TEST_F(DdmJobTest, DelayedTimeIsHourTimes256PlusMinute)
{
    Qvpf::CDdmAdpt_DelayedPrintTime adapter(manager_.get());
    Set("DelayedPrintTime", "5390");  // 21:14
    int hour = -1, minute = -1;
    EXPECT_EQ(adapter.GetValue(nullptr, 0, 451, &hour), S_OK);
    EXPECT_EQ(adapter.GetValue(nullptr, 0, 452, &minute), S_OK);
    EXPECT_EQ(hour, 21);
    EXPECT_EQ(minute, 14);
    EXPECT_EQ(adapter.SetValue(nullptr, 0, 452, 30), S_OK);
    EXPECT_EQ(Get("DelayedPrintTime"), "5406");
    EXPECT_EQ(adapter.SetValue(nullptr, 0, 451, 7), S_OK);
    EXPECT_EQ(Get("DelayedPrintTime"), "1822");  // 7 × 256 + 30
    // No such hour or minute: refused, the time stays.
    EXPECT_EQ(adapter.SetValue(nullptr, 0, 451, 24), E_FAIL);
    EXPECT_EQ(adapter.SetValue(nullptr, 0, 452, 60), E_FAIL);
    EXPECT_EQ(adapter.SetValue(nullptr, 0, 451, 300), E_FAIL);
    EXPECT_EQ(Get("DelayedPrintTime"), "1822");
}

TEST_F(DdmJobTest, MailboxNumberHoldsFiveCharacters)
{
    Qvpf::CDdmAdpt_KnowledgeBoxNo adapter(manager_.get());
    EXPECT_EQ(adapter.GetValueType(435, nullptr), 5u);
    EXPECT_EQ(adapter.SetString(nullptr, 0, 435, "12345", 5), S_OK);
    EXPECT_EQ(Get("MailboxNumber"), "12345");
    EXPECT_EQ(adapter.SetString(nullptr, 0, 435, "123456", 6), E_FAIL);
    char buffer[8] = {};
    DWORD length = sizeof buffer;
    EXPECT_EQ(adapter.GetString(nullptr, 0, 435, buffer, &length), S_OK);
    EXPECT_STREQ(buffer, "12345");
}

// "*MaxLength:" of the sample's pass code is 12: its protected form takes 16 characters and the terminator.
TEST_F(DdmJobTest, PasswordCapacitiesFollowTheMaximumLength)
{
    Qvpf::CDdmAdpt_Password protectedForm(manager_.get());
    Qvpf::CDdmAdpt_PasswordWithEncrypting plain(manager_.get());
    int typeClass = -1;
    EXPECT_EQ(protectedForm.GetValueType(5159, &typeClass), 17u);
    EXPECT_EQ(typeClass, 1);
    EXPECT_EQ(plain.GetValueType(29186, nullptr), 13u);
    Qvpf::DdmValueKind kind{};
    DWORD bytes = 0;
    std::string feature = "x";
    EXPECT_TRUE(protectedForm.GetValueInfo(5159, &feature, &kind, &bytes));
    EXPECT_EQ(bytes, 34u);
    EXPECT_EQ(kind, Qvpf::DdmValueKind_Text);
    EXPECT_TRUE(feature.empty());
    EXPECT_TRUE(plain.GetValueInfo(29186, nullptr, nullptr, &bytes));
    EXPECT_EQ(bytes, 26u);
    // An id outside the table has no feature and no room.
    EXPECT_TRUE(protectedForm.GetValueInfo(5158, nullptr, nullptr, &bytes));
    EXPECT_EQ(bytes, 0u);
    EXPECT_EQ(protectedForm.SetString(nullptr, 0, 5158, "", 0), E_FAIL);

    std::vector<DDMID> ids;
    protectedForm.GetIds(&ids);
    plain.GetIds(&ids);
    EXPECT_EQ(ids, (std::vector<DDMID>{1858, 5159, 5160, 5161, 5175, 5181, 5182, 5185, 29185, 29186, 29187, 29188,
                                       29189, 29190, 29191, 29192}));
}

TEST_F(DdmJobTest, APasswordGoesInProtectedAndComesOutOnlyToTheJobHeaderReader)
{
    Qvpf::CDdmAdpt_Password adapter(manager_.get());
    const std::string sealed = Qvpf::EncodePrinterSecureText(manager_->GetPrinter(), "4711");
    ASSERT_FALSE(sealed.empty());
    EXPECT_EQ(adapter.SetString(nullptr, 0, 5159, sealed.c_str(), static_cast<int>(sealed.size())), S_OK);
    EXPECT_EQ(Get("SecurePrintPasscode"), "4711");  // the feature holds the plain text

    // Through the DDM text operations the password is neither shown nor its protected form.
    char buffer[64] = {};
    DWORD length = sizeof buffer;
    EXPECT_EQ(adapter.GetString(nullptr, 0, 5159, buffer, &length), E_ACCESSDENIED);
    EXPECT_STREQ(buffer, "");
    PCWSTR text = nullptr;
    EXPECT_EQ(adapter.GetStringPtr(nullptr, 0, 5159, &text), E_ACCESSDENIED);
    EXPECT_EQ(text, nullptr);

    Qvpf::CDdmJobHeaderReader reader(manager_.get());
    std::string header;
    EXPECT_EQ(reader.GetProtectedPassword(nullptr, 0, 5159, &header), S_OK);
    EXPECT_EQ(header, sealed);
    EXPECT_EQ(reader.GetProtectedPassword(nullptr, 0, 29186, &header), E_FAIL);  // not a protected-form id

    // A text that is no protected form, or one of a pass code longer than 12 bytes, is refused: the pass code
    // stays.
    const std::string tooLong = Qvpf::EncodePrinterSecureText(manager_->GetPrinter(), "1234567890123");
    for (const std::string& bad : {std::string("not*base64!"), std::string("QUJD="), tooLong})
        EXPECT_EQ(adapter.SetString(nullptr, 0, 5159, bad.c_str(), static_cast<int>(bad.size())),
                  bad == tooLong ? E_FAIL : E_INVALIDARG)
            << bad;
    EXPECT_EQ(Get("SecurePrintPasscode"), "4711");
}

TEST_F(DdmJobTest, PlainPasswordsAreWriteOnly)
{
    Qvpf::CDdmAdpt_PasswordWithEncrypting adapter(manager_.get());
    EXPECT_EQ(adapter.SetString(nullptr, 0, 29186, "2468", 4), S_OK);
    EXPECT_EQ(Get("SecurePrintPasscode"), "2468");
    char buffer[16] = "x";
    DWORD length = sizeof buffer;
    EXPECT_EQ(adapter.GetString(nullptr, 0, 29186, buffer, &length), S_OK);
    EXPECT_STREQ(buffer, "");
    // An empty text keeps the stored pass code and says so.
    EXPECT_EQ(adapter.SetString(nullptr, 0, 29186, "", 0), S_FALSE);
    EXPECT_EQ(Get("SecurePrintPasscode"), "2468");
    // The capacity counts the terminator: 13 characters pass the capacity check, not the pass code's length.
    EXPECT_EQ(adapter.SetString(nullptr, 0, 29186, "1234567890123", 13), E_INVALIDARG);
    EXPECT_EQ(Get("SecurePrintPasscode"), "2468");
}

// Through the render side's manager, where any holder of the manager (the security-marking library's requests
// among them) can ask by number, a password id answers an error and never a text.
class DdmPasswordRoutingTest : public DdmModelFixture<Qvpf::CDeviceModelMgrDdm> {};

TEST_F(DdmPasswordRoutingTest, NoDdmOperationHandsOutAPassword)
{
    Make();
    manager_->EnsureDdmAdapters();
    manager_->AddDdmAdapter(std::make_unique<Qvpf::CDdmAdpt_Password>(manager_.get()));
    manager_->AddDdmAdapter(std::make_unique<Qvpf::CDdmAdpt_PasswordWithEncrypting>(manager_.get()));
    Set("MailboxPassword", "secret");

    int typeClass = -1;
    EXPECT_EQ(manager_->GetDdmValueType(1858, &typeClass), 29u);  // "*MaxLength:" 20
    EXPECT_EQ(typeClass, 1);
    char buffer[64] = {};
    DWORD length = sizeof buffer;
    EXPECT_EQ(manager_->GetDdmString(nullptr, 0, 1858, buffer, &length), E_ACCESSDENIED);
    PCWSTR text = nullptr;
    EXPECT_EQ(manager_->GetDdmStringPtr(nullptr, 0, 1858, &text), E_ACCESSDENIED);
    EXPECT_EQ(manager_->GetDdmString(nullptr, 0, 29185, buffer, &length), S_OK);
    EXPECT_STREQ(buffer, "");
    Qvpf::CDdmJobHeaderReader reader(manager_.get());
    std::string header;
    EXPECT_EQ(reader.GetProtectedPassword(nullptr, 0, 1858, &header), S_OK);
    EXPECT_EQ(Qvpf::DecodePrinterSecureText(manager_->GetPrinter(), header), "secret");
}

// A description may give a protected feature a number of the generic adapter: its text is not handed out
// either, while a plain text feature beside it is.
TEST_F(DdmPasswordRoutingTest, ANumberedSecretIsNotReadThroughTheGenericAdapter)
{
    Make(R"(*Feature: Pin
{
    *InputType: Text
    *Security: Encrypt
    *DataType: STR(8)
    *DdmMap: 4200
}
*Feature: Note
{
    *InputType: Text
    *DataType: STR(8)
    *DdmMap: 4201
}
)");
    manager_->EnsureDdmAdapters();
    EXPECT_EQ(manager_->SetDdmString(nullptr, 0, 4200, "1234", 4), S_OK);
    EXPECT_EQ(manager_->SetDdmString(nullptr, 0, 4201, "memo", 4), S_OK);
    char buffer[16] = {};
    DWORD length = sizeof buffer;
    EXPECT_EQ(manager_->GetDdmString(nullptr, 0, 4200, buffer, &length), E_ACCESSDENIED);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(manager_->GetDdmString(nullptr, 0, 4201, buffer, &length), S_OK);
    EXPECT_STREQ(buffer, "memo");
}

}  // namespace
}  // namespace qvtest
