// The hand-over's own rules: the setting-id map, the job information record for the security-marking
// library, and the registration of an extra output with the job-monitor stand-in.
#include "render/output/SecurityMarking.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/jcl/JobMonitorLibrary.h"
#include "qvplatform/Platform.h"
#include "render/output/JobMonitorInfo.h"
#include "support/JobMonitorFixture.h"
#include "support/TempRoot.h"
#include "windows.h"

namespace {

using namespace Qvrend;
using qvtest::JobMonitorEntry;
using qvtest::JobMonitorProduct;

// The pairs probe both sides of several range ends: 25 maps to 25 but 26 to 0, 569 to 1878 but 570
// to 0, and 1281 to 8201 but 1282 to 0. An id without an item yields 0. Items do not follow ids by
// a fixed distance even between near neighbours: 4097 gives 448, while 4105, eight higher, gives
// 458, ten higher.
TEST(SwbSettingIds, EachRangeSearchesItsOwnList)
{
    const struct {
        uint16_t id, item;
    } cases[] = {
        {1, 1},         {25, 25},       {26, 0},       {289, 1832},   {290, 1833},  {337, 1829},
        {347, 1831},    {378, 1830},    {415, 1834},   {434, 1853},   {4097, 448},  {4105, 458},
        {4129, 482},    {463, 4129},    {512, 1347},   {980, 1367},   {981, 0},     {983, 0},
        {988, 1375},    {570, 0},       {569, 1878},   {2560, 2560},  {823, 4368},  {832, 4145},
        {1037, 456},    {1119, 5215},   {1282, 0},     {1281, 8201},  {1536, 5919}, {1440, 0},
        {36869, 29185}, {36874, 29194}, {9473, 29201}, {9502, 29306}, {8279, 0},    {100, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(MapSwbSettingId(c.id), c.item) << c.id;
}

TEST(SwbJobInfo, TheRecordHoldsTheTimeAndTheTextsInTheirFields)
{
    std::vector<BYTE> record;
    const std::u16string longName(300, u'd');
    // The first argument needs more than 32 bits, so the checks below can tell its halves apart:
    // the low half 0x02030405 lands at offset 8 and the high half 0x01 at offset 12.
    ASSERT_TRUE(BuildSwbJobInfo(0x0102030405, u"10.0.0.1", u"ann", u"pc1", longName.c_str(), &record));
    // The text offsets checked below account for the whole size: texts start at 16, 32, 288 and
    // 548, and the last one has 260 bytes, which ends at 808.
    ASSERT_EQ(record.size(), 808u);
    // Puts the number together from single bytes, lowest first, so the check fixes the byte order
    // of the record and needs no aligned access.
    auto u32 = [&](size_t at) {
        return record[at] | record[at + 1] << 8 | record[at + 2] << 16 | record[at + 3] << 24;
    };
    EXPECT_EQ(u32(0), 808);
    EXPECT_EQ(u32(4), 0);
    EXPECT_EQ(u32(8), 0x02030405);
    EXPECT_EQ(u32(12), 0x01);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&record[16])), "10.0.0.1");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&record[32])), "ann");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&record[288])), "pc1");
    // The document name is cut to its 260 bytes with the terminator.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&record[548])), std::string(259, 'd'));
    // The last byte of the record is also the last of the document name: 548 + 259 = 807. A
    // 300-character name must still leave it zero, or a reader would run past the record.
    EXPECT_EQ(record[807], 0);
    // A text missing fails.
    EXPECT_FALSE(BuildSwbJobInfo(0, nullptr, u"ann", u"pc1", u"doc", &record));
}

class JobMonitorInfoTest : public qvtest::RootedTest {
protected:
    void SetUp() override { JobMonitorProduct::Install(); }

    // A description that is accepted as it stands; the tests change single members of it. Its
    // texts are string literals, so the pointers outlive the returned copy. A test that puts in
    // the c_str() of its own string must keep that string alive until the call is over.
    JobMonitorJobInfo Print() const
    {
        JobMonitorJobInfo info;
        info.jobKind = 4;
        info.portName = "LPT1:";
        info.documentName = "Report";
        info.detail = "Upper Tray";
        info.printerName = "Office";
        info.userName = "ann";
        info.extra = "";
        info.item451 = 23;
        info.item452 = 59;
        info.markFlag = 1;
        return info;
    }
};

// Every case starts again from Print(), so a refusal can come only from the members changed just
// before the call.
TEST_F(JobMonitorInfoTest, TheDescriptionIsCheckedBeforeTheLibrarySeesIt)
{
    Qvpf::ZorLibDll* handle = nullptr;
    char id[kJobMonitorIdTextBytes] = {};
    JobMonitorJobInfo info = Print();
    info.faxJob = 2;
    EXPECT_EQ(SwbJobMonitorInfo(&handle, id, info), kJobMonitorInfoBadKind);
    info = Print();
    info.detail = nullptr;
    EXPECT_EQ(SwbJobMonitorInfo(&handle, id, info), kJobMonitorInfoMissing);
    info = Print();
    // A fax job needs both a name and a number; here only the name is given.
    info.faxJob = 1;
    info.faxName = "Ann";
    EXPECT_EQ(SwbJobMonitorInfo(&handle, id, info), kJobMonitorInfoMissing);
    // Each text is one character too long. The user name and detail fields read back in the next
    // test span 65 and 81 units, so with a terminator 64 and 80 characters are the most they hold.
    const std::string user65(65, 'u'), detail81(81, 'x'), fax33(33, '5');
    info = Print();
    info.userName = user65.c_str();
    EXPECT_EQ(SwbJobMonitorInfo(&handle, id, info), kJobMonitorInfoTooLong);
    info = Print();
    info.detail = detail81.c_str();
    EXPECT_EQ(SwbJobMonitorInfo(&handle, id, info), kJobMonitorInfoTooLong);
    info = Print();
    info.faxJob = 1;
    info.faxName = "Ann";
    info.faxNumber = fax33.c_str();
    EXPECT_EQ(SwbJobMonitorInfo(&handle, id, info), kJobMonitorInfoTooLong);
    // Checked once after all six refusals: a handle or an entry left behind by any of them would
    // show here.
    EXPECT_EQ(handle, nullptr);
    EXPECT_TRUE(JobMonitorProduct::Entries().empty());
}

TEST_F(JobMonitorInfoTest, ARegisteredJobCarriesTheDescription)
{
    Qvpf::ZorLibDll* handle = nullptr;
    char id[kJobMonitorIdTextBytes] = {};
    ASSERT_EQ(SwbJobMonitorInfo(&handle, id, Print()), kJobMonitorInfoOk);
    ASSERT_NE(handle, nullptr);
    // The stand-in's client and job numbers come from one counter.
    EXPECT_STREQ(id, "ZC000001.ZJ000002");
    // The handle belongs to the caller until this call, which ends the job and sets the pointer
    // back to null. Passing true leaves the entry in state 2; the next test passes false and finds
    // state 1.
    ASSERT_EQ(SwbFinishJobMonitor(&handle, true), 0);
    EXPECT_EQ(handle, nullptr);
    const std::vector<JobMonitorEntry> entries = JobMonitorProduct::Entries();
    // Must stop the test on failure, since entries[0] is read next.
    ASSERT_EQ(entries.size(), 1u);
    const JobMonitorEntry& e = entries[0];
    EXPECT_EQ(e.state, 2u);
    EXPECT_EQ(JobMonitorEntry::U32(e.record, 0), 1192u);
    // The narrow texts of the description arrive as 16-bit units, so a field of n units takes 2n
    // bytes: 4 + 2 * 257 = 518 and 518 + 2 * 261 = 1040. The user name ends at 1170, and the next
    // number sits at 1172, a multiple of four.
    EXPECT_EQ(JobMonitorEntry::Text(e.record, 4, 257), u"Office");
    EXPECT_EQ(JobMonitorEntry::Text(e.record, 518, 261), u"LPT1:");
    EXPECT_EQ(JobMonitorEntry::Text(e.record, 1040, 65), u"ann");
    EXPECT_EQ(JobMonitorEntry::U32(e.record, 1172), 2u);
    EXPECT_EQ(JobMonitorEntry::U32(e.record, 1176), 1u);
    EXPECT_EQ(JobMonitorEntry::U32(e.record, 1180), 1u);
    EXPECT_EQ(JobMonitorEntry::U32(e.extension, 0), 1620u);
    // This is the part of the id text after the dot, which ties the extension to the same job as
    // the returned id.
    EXPECT_EQ(JobMonitorEntry::Text(e.extension, 4, 65), u"ZJ000002");
    EXPECT_EQ(JobMonitorEntry::Text(e.extension, 134, 261), u"Report");
    EXPECT_EQ(JobMonitorEntry::Text(e.extension, 656, 81), u"Upper Tray");
    EXPECT_EQ(JobMonitorEntry::Text(e.extension, 818, 33), u"");
    EXPECT_EQ(JobMonitorEntry::U32(e.extension, 952), 4u);
    // A delayed print at 23:59 starts within a day.
    EXPECT_LE(JobMonitorEntry::U32(e.extension, 960), 24u * 3600);
    EXPECT_EQ(JobMonitorEntry::U32(e.extension, 964), 1u);
    EXPECT_EQ(JobMonitorEntry::Text(e.extension, 968, 261), u"LPT1:");
}

// The id text "CLIENT.JOB" must stay below 48 bytes: at 48 the registration fails and nothing stays open.
TEST_F(JobMonitorInfoTest, AnIdTextOfFortyEightBytesIsRefused)
{
    Qvpf::ZorLibDll* handle = nullptr;
    char id[kJobMonitorIdTextBytes] = {};
    // The job part, such as ZJ000002, has eight characters, so 39 + 1 + 8 = 48 is refused, while
    // the 38 used below gives 47 and passes.
    JobMonitorProduct::Answers("ClientIdText=" + std::string(39, 'c') + "\n");
    EXPECT_EQ(SwbJobMonitorInfo(&handle, id, Print()), kJobMonitorInfoTooLong);
    EXPECT_EQ(handle, nullptr);
    EXPECT_TRUE(JobMonitorProduct::Entries().empty());
    JobMonitorProduct::Answers("ClientIdText=" + std::string(38, 'c') + "\n");
    ASSERT_EQ(SwbJobMonitorInfo(&handle, id, Print()), kJobMonitorInfoOk);
    EXPECT_EQ(std::strlen(id), 47u);
    EXPECT_EQ(SwbFinishJobMonitor(&handle, false), 0);
    ASSERT_EQ(JobMonitorProduct::Entries().size(), 1u);
    EXPECT_EQ(JobMonitorProduct::Entries()[0].state, 1u);
}

TEST_F(JobMonitorInfoTest, ALibraryThatFailsGivesNoHandle)
{
    Qvpf::ZorLibDll* handle = nullptr;
    char id[kJobMonitorIdTextBytes] = {};
    JobMonitorProduct::Answers("Set=0\n");
    EXPECT_EQ(SwbJobMonitorInfo(&handle, id, Print()), kJobMonitorInfoLibrary);
    EXPECT_EQ(handle, nullptr);
    // A failure at this other step gives the same result code, so a caller cannot tell from the
    // code which step failed.
    JobMonitorProduct::Answers("Init=0\n");
    EXPECT_EQ(SwbJobMonitorInfo(&handle, id, Print()), kJobMonitorInfoLibrary);
}

// The service account prints for the spooler job's own user, never for whoever last logged on interactively;
// blanks and ideographic spaces before a name are skipped, and a name of blanks alone is none.
TEST_F(JobMonitorInfoTest, TheUserNameIsTheJobsOwn)
{
    // Winlogon's DefaultUserName is where Windows keeps the last interactive user. Planting a name
    // there that no check expects makes any use of it show up as a mismatch.
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon", 0,
                              nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const std::u16string last = u"Mallory";
    // The registry takes the size in bytes including the terminator: seven characters and the zero
    // make 16.
    RegSetValueExW(key, u"DefaultUserName", 0, REG_SZ, reinterpret_cast<const BYTE*>(last.c_str()),
                   static_cast<DWORD>((last.size() + 1) * 2));
    RegCloseKey(key);
    WCHAR buffer[132] = {};
    // An ordinary account name wins over the name passed in; with "system", in lower case here,
    // the passed name is used instead.
    qvp::SetSetting("user.name", "Bob");
    EXPECT_EQ(std::u16string(GetJobUserName(buffer, 132, u"Ann")), u"Bob");
    qvp::SetSetting("user.name", "system");
    EXPECT_EQ(std::u16string(GetJobUserName(buffer, 132, u" \u3000Ann")), u"Ann");
    // Without a usable name the result is null, yet the buffer is still filled with a placeholder,
    // so a caller must test the returned pointer to know whether the name is real.
    EXPECT_EQ(GetJobUserName(buffer, 132, u"   "), nullptr);
    EXPECT_EQ(std::u16string(buffer), u"UnknownUser");
    EXPECT_EQ(GetJobUserName(buffer, 132, nullptr), nullptr);
    EXPECT_EQ(std::u16string(buffer), u"UnknownUser");
    // A short buffer holds what fits.
    EXPECT_EQ(GetJobUserName(buffer, 4, nullptr), nullptr);
    EXPECT_EQ(std::u16string(buffer), u"Unk");
}

}  // namespace
