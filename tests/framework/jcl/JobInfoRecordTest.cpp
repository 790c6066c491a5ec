/*
 * Exercises the job information record in memory, as a serialized blob, and filled from a spooler
 * job and the driver settings. Members are addressed by index 1 to 33, and a refused setter or
 * blob must leave the earlier values in place. A blob is a 16-byte header (magic, version, record
 * count, payload length) followed by records with a 12-byte header of their own, all numbers
 * little-endian. The helpers build such blobs by hand, so that the reader is tested apart from the
 * writer. The fill tests start a real job on the test spooler first and then compare the record
 * with it.
 */
#include "framework/jcl/JobInfoRecord.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "qvplatform/Platform.h"
#include "support/MapDeviceModelMgr.h"
#include "support/SpoolerFixture.h"
#include "win/sysinfo.h"

namespace {

using namespace Qvpf;

// Serialize returns the number of bytes written, so a result equal to GetBlobSize shows that both
// agree on the layout. The check is an EXPECT because ASSERT macros cannot be used in a function
// that returns a value.
std::vector<BYTE> Blob(const CJobInfoRecord& record)
{
    std::vector<BYTE> blob(record.GetBlobSize());
    EXPECT_EQ(record.Serialize(blob.data(), blob.size()), blob.size());
    return blob;
}

// Writes the low byte first whatever the host's byte order. The vector must already reach at + 4;
// nothing is grown here.
void PutU32(std::vector<BYTE>* blob, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i) (*blob)[at + i] = static_cast<BYTE>(value >> (8 * i));
}

// A blob record: index, type, length, data.
void AddRecord(std::vector<BYTE>* blob, uint32_t index, uint32_t type, const std::string& data)
{
    // The old size is the new record's offset. It is kept as an index, not a pointer, because the
    // resize may move the buffer. The header's count and payload length are not updated: the
    // caller gives them up front or patches them at offsets 8 and 12.
    size_t at = blob->size();
    blob->resize(at + 12 + data.size());
    PutU32(blob, at, index);
    PutU32(blob, at + 4, type);
    PutU32(blob, at + 8, static_cast<uint32_t>(data.size()));
    std::memcpy(blob->data() + at + 12, data.data(), data.size());
}

// The payload length leaves out these 16 bytes. The defaults describe a header the reader accepts,
// so a test spoils one field at a time.
std::vector<BYTE> Header(uint32_t count, uint32_t payload, uint32_t magic = kJobInfoBlobMagic, uint32_t version = 2)
{
    std::vector<BYTE> blob(16);
    PutU32(&blob, 0, magic);
    PutU32(&blob, 4, version);
    PutU32(&blob, 8, count);
    PutU32(&blob, 12, payload);
    return blob;
}

class JobInfoRecordTest : public qvtest::RootedTest {};

TEST_F(JobInfoRecordTest, NewRecordHoldsAccountBlockUserAndHost)
{
    CJobInfoRecord record;
    EXPECT_EQ(record.GetMemberSize(kAccountBlock), 2092u);
    const std::string user = record.GetString(kUserName), host = record.GetString(kHostName);
    EXPECT_FALSE(user.empty());
    EXPECT_FALSE(host.empty());
    // Apart from the three members set by the constructor, an unset member has size 0 and reads as
    // an empty text, not as an error.
    for (DWORD index = 1; index <= 33; ++index) {
        if (index == kUserName || index == kHostName || index == kAccountBlock) continue;
        EXPECT_EQ(record.GetMemberSize(index), 0u) << index;
        EXPECT_EQ(record.GetString(index), "") << index;
    }
    // Header, three record headers, the two texts with their terminators and the account block. A
    // user "ann" on host "pc" would give 16 + 36 + 4 + 3 + 2092 = 2151.
    const size_t expected = 16 + 3 * 12 + (user.size() + 1) + (host.size() + 1) + 2092;
    EXPECT_EQ(record.GetBlobSize(), expected);
    std::vector<BYTE> blob(expected);
    // One byte too few must give 0 rather than a partial blob.
    EXPECT_EQ(record.Serialize(blob.data(), expected - 1), 0u);
    ASSERT_EQ(record.Serialize(blob.data(), expected), expected);
    EXPECT_EQ(std::memcmp(blob.data(), "IJvQ", 4), 0);
    EXPECT_EQ(blob[8], 3);                                    // three records
    // Reads the low two of the length's four bytes, which is enough for a payload below 65,536.
    EXPECT_EQ(blob[12] | blob[13] << 8, int(expected - 16));  // payload length
}

TEST_F(JobInfoRecordTest, SettersRefuseWhatDoesNotFit)
{
    CJobInfoRecord record;
    // The host name member holds 61 bytes with its terminator, so 60 characters are the longest
    // text that fits. The refused 61 must not disturb the stored 60.
    EXPECT_TRUE(record.SetString(kHostName, std::string(60, 'h')));
    EXPECT_FALSE(record.SetString(kHostName, std::string(61, 'h')));
    EXPECT_EQ(record.GetString(kHostName), std::string(60, 'h'));
    EXPECT_FALSE(record.SetString(kNupCount, "x"));  // no text member
    EXPECT_FALSE(record.SetStringW(kAccountBlock, u"x"));
    EXPECT_FALSE(record.SetRaw(kJobId, nullptr, 0));
    // 0 and 34 lie just outside the valid indexes on either side.
    EXPECT_FALSE(record.SetString(0, "x"));
    EXPECT_FALSE(record.SetString(34, "x"));
    // A shorter text leaves nothing of the longer one behind.
    EXPECT_TRUE(record.SetString(kHostName, "ab"));
    EXPECT_EQ(record.GetMemberSize(kHostName), 3u);
    WCHAR small[2];
    // The size is passed in bytes. "ab" needs three units with its terminator and the buffer has
    // two, so the call fails instead of cutting the text.
    EXPECT_FALSE(record.GetStringW(kHostName, small, sizeof small));
    WCHAR wide[8];
    EXPECT_TRUE(record.GetStringW(kHostName, wide, sizeof wide));
    EXPECT_EQ(std::u16string(wide), u"ab");
    EXPECT_TRUE(record.GetStringW(kFormName, wide, sizeof wide));  // unset: an empty text
    EXPECT_EQ(wide[0], 0);
}

TEST_F(JobInfoRecordTest, RoundTripKeepsEveryMember)
{
    // Writer and reader are set to the same encoding in both passes, since the texts are compared
    // after conversion as well as in stored form.
    for (bool utf8 : {false, true}) {
        CJobInfoRecord record;
        record.SetUtf8(utf8);
        ASSERT_TRUE(record.SetLong(kJobId, 4711));
        ASSERT_TRUE(record.SetStringW(kDocumentName, u"Report \u00E9t\u00E9.pdf"));
        ASSERT_TRUE(record.SetString(kPrinterName, "QV Sample"));
        ASSERT_TRUE(record.SetWord(kNupCount, 4));
        ASSERT_TRUE(record.SetString(kJobType, "SecurePrint"));
        // Longer than 65,535 bytes, so a length squeezed into 16 bits anywhere on the way would
        // show.
        ASSERT_TRUE(record.SetString(kFaxJobText, std::string(100000, 'f')));
        ASSERT_TRUE(record.SetWord(kEscapeOwnerFlags, 0x21));
        BYTE account[kJobAccountBlockSize];
        // Multiples of 7 modulo 256 repeat only after 256 bytes, so a block that is shifted or cut
        // short does not compare equal by chance.
        for (size_t i = 0; i < sizeof account; ++i) account[i] = static_cast<BYTE>(i * 7);
        ASSERT_TRUE(record.SetRaw(kAccountBlock, account, sizeof account));
        const std::vector<BYTE> blob = Blob(record);

        CJobInfoRecord copy;
        copy.SetUtf8(utf8);
        ASSERT_TRUE(copy.Deserialize(blob.data(), blob.size()));
        for (DWORD index = 1; index <= 33; ++index) {
            EXPECT_EQ(copy.GetMemberSize(index), record.GetMemberSize(index)) << index;
            EXPECT_EQ(copy.GetString(index), record.GetString(index)) << index;
        }
        int32_t id = 0;
        EXPECT_TRUE(copy.GetLong(kJobId, &id));
        EXPECT_EQ(id, 4711);
        BYTE back[kJobAccountBlockSize];
        ASSERT_TRUE(copy.GetAccountBlock(back));
        EXPECT_EQ(std::memcmp(back, account, sizeof back), 0);
        WCHAR name[64];
        ASSERT_TRUE(copy.GetStringW(kDocumentName, name, sizeof name));
        EXPECT_EQ(std::u16string(name), u"Report \u00E9t\u00E9.pdf");
    }
}

TEST_F(JobInfoRecordTest, BadBlobsAreRefusedWhole)
{
    // One record with a 12-byte header and "Form1" with its zero: 18 bytes of payload, 34 in all.
    // The damaged copies below change a single field of it.
    std::vector<BYTE> good = Header(1, 12 + 6);
    AddRecord(&good, kFormName, kJobInfoString, std::string("Form1", 6));
    std::vector<BYTE> countTooHigh = good;
    PutU32(&countTooHigh, 8, 2);
    std::vector<BYTE> lengthPastEnd = good;
    // Offset 16 + 8 is the first record's length field. 7 claims one byte more than the 6 that
    // follow.
    PutU32(&lengthPastEnd, 16 + 8, 7);
    std::vector<BYTE> payloadPastEnd = good;
    PutU32(&payloadPastEnd, 12, 19);
    std::vector<BYTE> hugeCount = good;
    // The reader must stop at the end of the data and not trust the count.
    PutU32(&hugeCount, 8, 0xFFFFFFFF);
    const struct {
        const char* name;
        std::vector<BYTE> blob;
        size_t length;
    } cases[] = {
        {"magic", Header(0, 0, 0x12345678), 16},
        {"version 1", Header(0, 0, kJobInfoBlobMagic, 1), 16},
        {"version 3", Header(0, 0, kJobInfoBlobMagic, 3), 16},
        {"short header", good, 15},
        {"truncated record", good, good.size() - 1},
        {"count too high", countTooHigh, countTooHigh.size()},
        {"huge count", hugeCount, hugeCount.size()},
        {"record length past the end", lengthPastEnd, lengthPastEnd.size()},
        {"payload past the end", payloadPastEnd, payloadPastEnd.size()},
    };
    for (const auto& c : cases) {
        CJobInfoRecord record;
        // A value set beforehand shows whether a refused blob was applied in part. A bad record
        // may come after good ones, so the whole blob has to be checked before anything is stored.
        record.SetString(kFormName, "Before");
        EXPECT_FALSE(record.Deserialize(c.blob.data(), c.length)) << c.name;
        EXPECT_EQ(record.GetString(kFormName), "Before") << c.name;
    }
    CJobInfoRecord record;
    EXPECT_TRUE(record.Deserialize(good.data(), good.size()));
    EXPECT_EQ(record.GetString(kFormName), "Form1");
    EXPECT_FALSE(record.Deserialize(nullptr, 100));
}

TEST_F(JobInfoRecordTest, RecordsThatDoNotFitTheirMemberAreSkipped)
{
    // Count and payload length start at zero and are patched once the five records are in place.
    std::vector<BYTE> blob = Header(0, 0);
    AddRecord(&blob, kHostName, kJobInfoString, std::string(70, 'x') + '\0');  // longer than 61
    AddRecord(&blob, kPrinterName, kJobInfoString, "no zero");                 // text without its end
    AddRecord(&blob, 34, kJobInfoString, std::string("x", 2));                 // no such member
    AddRecord(&blob, 0, kJobInfoString, std::string("x", 2));
    AddRecord(&blob, kFormName, kJobInfoString, std::string("Form2", 6));  // applied after the others
    PutU32(&blob, 8, 5);
    // Five 12-byte headers and 71 + 7 + 2 + 2 + 6 bytes of data make 148, without the blob's own
    // header.
    PutU32(&blob, 12, static_cast<uint32_t>(blob.size() - 16));
    CJobInfoRecord record;
    // A new record already has a host name, so the skipped one must leave this value and not an
    // empty text.
    const std::string host = record.GetString(kHostName);
    ASSERT_TRUE(record.Deserialize(blob.data(), blob.size()));
    EXPECT_EQ(record.GetString(kHostName), host);
    EXPECT_EQ(record.GetMemberSize(kPrinterName), 0u);
    // Reaching the last record shows that a skipped one is still stepped over by its stored
    // length.
    EXPECT_EQ(record.GetString(kFormName), "Form2");
}

TEST_F(JobInfoRecordTest, EscapeOwnerStringsFollowTheirFlags)
{
    CJobInfoRecord record;
    BYTE block[kJobOwnerInfoSize] = {};
    block[0] = 0x21;  // strings 1 and 6: members 27 and 32
    std::memcpy(block + 2, "owner-1", 7);
    std::memset(block + 327, 'L', 261);  // fills its field with no zero: read only within it
    ASSERT_TRUE(record.ApplyJobOwnerInfo(sizeof block, block));
    // A block shorter than the full structure is refused, and the strings applied before it stay
    // readable.
    EXPECT_FALSE(record.ApplyJobOwnerInfo(100, block));
    EXPECT_EQ(record.GetString(32), std::string(261, 'L'));
    WCHAR text[300];
    EXPECT_TRUE(record.GetEscapeOwnerStringW(27, text, sizeof text * 2));
    EXPECT_EQ(std::u16string(text), u"owner-1");
    // The flag of string 2 is clear, so its member 28 is not handed out.
    EXPECT_FALSE(record.GetEscapeOwnerStringW(28, text, sizeof text));
    BYTE account[kJobAccountBlockSize] = {};
    account[3] = 0x80;  // bit 31: account data came at print time
    // Account data from print time hides owner string 1 but leaves string 6 readable. Whoever
    // changes the account block therefore also changes what this getter returns.
    record.SetRaw(kAccountBlock, account, sizeof account);
    EXPECT_FALSE(record.GetEscapeOwnerStringW(27, text, sizeof text));
    EXPECT_TRUE(record.GetEscapeOwnerStringW(32, text, sizeof text * 2));
    // Index 26 lies just before the first owner string and is refused whatever the flags say.
    EXPECT_FALSE(record.GetEscapeOwnerStringW(26, text, sizeof text));
}

TEST_F(JobInfoRecordTest, ByteBlocksKeepDataOnAnEmptyAssign)
{
    JobByteBlock block;
    const BYTE data[] = {1, 2, 3};
    EXPECT_TRUE(block.Assign(3, data));
    // An empty assign succeeds without clearing anything; Release is the way to empty a block. A
    // length without data is an error.
    EXPECT_TRUE(block.Assign(0, nullptr));
    EXPECT_EQ(block.bytes, (std::vector<BYTE>{1, 2, 3}));
    EXPECT_FALSE(block.Assign(2, nullptr));
    block.Release();
    EXPECT_TRUE(block.bytes.empty());
}

// Gives the record a model manager whose options stand in for the driver settings. The record is
// handed the manager's address, so manager_ is declared first and destroyed last.
class JobInfoFillTest : public qvtest::SpoolerTest {
protected:
    void SetUp() override
    {
        SpoolerTest::SetUp();
        manager_.AddFeature("MultipleUp", {"None", "2Up", "4Up", "Booklet"});
        manager_.AddFeature("AccountMode", {"User", "Admin"});
        manager_.AddFeature("JobType", {"NormalPrint", "SecurePrint"});
        manager_.AddTextFeature("SecurePrintUserID");
        manager_.AddTextFeature("JobOwnerName_User");
        manager_.AddTextFeature("JobOwnerNamePassword_User");
        manager_.AddFeature("AccountPopup_User", {"Off", "On"});
        record_.SetManager(&manager_);
    }
    // Returns the job id, or 0 on failure. The cast is needed because DOC_INFO_1W has a non-const
    // name pointer.
    DWORD StartJob(HANDLE printer, const std::u16string& document)
    {
        DOC_INFO_1W doc{};
        doc.pDocName = const_cast<LPWSTR>(document.c_str());
        return StartDocPrinterW(printer, 1, reinterpret_cast<LPBYTE>(&doc));
    }

    qvtest::MapDeviceModelMgr manager_;
    CJobInfoRecord record_;
};

TEST_F(JobInfoFillTest, PrintJobFill)
{
    HANDLE printer = Open(PRINTER_ACCESS_USE);
    DWORD job = StartJob(printer, u"Quarterly report");
    ASSERT_NE(job, 0u);
    // FillForPrintJob is given the printer handle but no job id, so the id goes into the record
    // before the fill.
    record_.SetLong(kJobId, static_cast<int32_t>(job));
    manager_.SetOption("MultipleUp", std::string("Booklet"));
    manager_.SetOption("SecurePrintUserID", std::u16string(u"ann"));
    manager_.SetOption("AccountPopup_User", std::string("On"));
    manager_.SetOption("JobOwnerName_User", std::u16string(u"A very long owner name beyond 32 characters"));
    manager_.SetOption("JobOwnerNamePassword_User", std::u16string(u"secret"));
    // A job type set before the fill wins over the one from the settings, which is how a form job
    // keeps its kind.
    record_.SetString(kJobType, "Form");
    EXPECT_TRUE(record_.FillForPrintJob(printer));
    EXPECT_EQ(record_.GetString(kDocumentName), "Quarterly report");
    EXPECT_EQ(record_.GetString(kPrinterName), "Test Printer");
    EXPECT_EQ(record_.GetString(kPortName), "C:\\out.prn");
    // 15 characters, the longest computer name, and the terminator.
    WCHAR computer[16] = {};
    DWORD computerSize = 16;
    ASSERT_TRUE(GetComputerNameW(computer, &computerSize));
    EXPECT_EQ(record_.GetString(kHostName), qvp::ToUtf8(computer));
    WORD pages = 0;
    EXPECT_TRUE(record_.GetWord(kNupCount, &pages));
    EXPECT_EQ(pages, 1);                             // an option outside the table
    EXPECT_EQ(record_.GetString(kJobType), "Form");  // kept
    EXPECT_EQ(record_.GetString(kSecurePrintUserId), "ann");
    BYTE block[kJobAccountBlockSize];
    ASSERT_TRUE(record_.GetAccountBlock(block));
    EXPECT_EQ(block[0] & JobAccount::kPromptOn, JobAccount::kPromptOn);
    // The owner name is cut to its 32 characters; the password is there only in protected form.
    std::u16string owner(reinterpret_cast<const char16_t*>(block + JobAccount::kOwnerName), 33);
    EXPECT_EQ(owner.substr(0, owner.find(u'\0')), u"A very long owner name beyond 32");
    // The field is read at its full width and then cut at the first zero. It must hold something,
    // but not the clear text.
    std::u16string password(reinterpret_cast<const char16_t*>(block + JobAccount::kOwnerPassword), 179);
    password = password.substr(0, password.find(u'\0'));
    EXPECT_FALSE(password.empty());
    EXPECT_EQ(password.find(u"secret"), std::u16string::npos);
    ClosePrinter(printer);
}

TEST_F(JobInfoFillTest, LongJapaneseDocumentNameIsCutAtACharacterBoundary)
{
    qvp::SetSetting("acp", "932");
    HANDLE printer = Open(PRINTER_ACCESS_USE);
    // The single-byte "a" moves the two-byte characters to odd offsets, so a plain cut at 260
    // bytes would split the 130th one.
    std::u16string name = u"a" + std::u16string(150, u'\u3042');  // 1 + 300 bytes in 932
    DWORD job = StartJob(printer, name);
    ASSERT_NE(job, 0u);
    ASSERT_TRUE(record_.FillFromSpoolerJob(printer, job));
    // The spooler names the machine "\\COMPUTER": the record keeps the computer's name alone.
    char computer[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD size = sizeof computer;
    ASSERT_TRUE(GetComputerNameA(computer, &size));
    EXPECT_EQ(record_.GetString(kHostName), std::string(computer));
    const std::string stored = record_.GetString(kDocumentName);
    EXPECT_EQ(stored.size(), 259u);  // 'a' and 129 whole characters: a 130th would pass 260 bytes
    EXPECT_EQ(stored.substr(0, 3), "a\x82\xA0");
    // An id that no job has makes the fill fail.
    EXPECT_FALSE(record_.FillFromSpoolerJob(printer, job + 100));
    ClosePrinter(printer);
}

// Every reader of the document name holds it in 261 units with its terminator: a UTF-8 record keeps at most
// 260 units of the spooler's name, cut before a surrogate pair rather than through it.
TEST_F(JobInfoFillTest, Utf8DocumentNameFitsTheReadersBuffer)
{
    HANDLE printer = Open(PRINTER_ACCESS_USE);
    record_.SetUtf8(true);
    struct Case {
        std::u16string name;
        std::u16string kept;
    };
    // The limit counts UTF-16 units, not bytes: 260 times U+00DC is 520 bytes in UTF-8 and is
    // kept. With 259 units before it, the emoji's pair would end at 261, so both halves go; with
    // 258 it ends at exactly 260 and stays.
    const Case cases[] = {
        {std::u16string(260, u'x'), std::u16string(260, u'x')},
        {std::u16string(261, u'x'), std::u16string(260, u'x')},
        {std::u16string(400, u'\u00DC'), std::u16string(260, u'\u00DC')},
        {std::u16string(259, u'x') + u"\U0001F600", std::u16string(259, u'x')},
        {std::u16string(258, u'x') + u"\U0001F600", std::u16string(258, u'x') + u"\U0001F600"},
    };
    for (const auto& c : cases) {
        const DWORD job = StartJob(printer, c.name);
        ASSERT_NE(job, 0u);
        // The same record is filled again in each pass, so a new name has to replace the former
        // one completely.
        ASSERT_TRUE(record_.FillFromSpoolerJob(printer, job));
        WCHAR buffer[261] = {};
        ASSERT_TRUE(record_.GetStringW(kDocumentName, buffer, sizeof buffer)) << c.name.size();
        EXPECT_EQ(std::u16string(buffer), c.kept) << c.name.size();
        // Ends the open job, so that the next pass can start another on the same handle.
        AbortPrinter(printer);
    }
    ClosePrinter(printer);
}

}  // namespace
