// The job information record: everything about one print job that is not a printer setting (who prints,
// from which machine and document, to which printer and port, the account and job-owner data, the
// secure-print data, the job type and texts made at print time). The user-interface plug-in fills it and
// sends it to the rendering plug-in as a versioned blob; the rendering plug-in rebuilds it from that blob.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "win/types.h"

namespace Qvpf {

class IDeviceModelMgr;

// Member numbers 1 to 33.
enum JobInfoMember : DWORD {
    kJobId = 1,
    kDocumentName = 2,
    kUserName = 3,
    kPrinterName = 4,
    kHostName = 5,
    kLocalAddress = 6,
    kPortName = 7,
    kNupCount = 8,
    kJobMonitorId = 10,
    kFormName = 11,
    kJobOwnerName = 12,
    kJobOwnerPassword = 13,
    kJobOwnerJobString = 14,
    kHostAddressJobString = 15,
    kAccountBlock = 16,
    kJobType = 17,
    kSecurePrintUserId = 18,
    kSecurePrintPasscode = 19,
    kNotifyAddress = 21,
    kFaxJobText = 22,
    kFaxLine1 = 23,
    kFaxLine2 = 24,
    kRenderSettingsText = 25,
    kEscapeOwnerFlags = 26,
    kEscapeOwnerFirst = 27,
    kEscapeOwnerLast = 33,
};

// Member types.
constexpr DWORD kJobInfoWord = 1;    // unsigned 16-bit value
constexpr DWORD kJobInfoLong = 2;    // signed 32-bit value
constexpr DWORD kJobInfoBytes = 3;   // fixed-size byte block
constexpr DWORD kJobInfoString = 4;  // zero-terminated text in the record's encoding

constexpr DWORD kJobInfoMemberCount = 33;
constexpr size_t kJobAccountBlockSize = 2092;
constexpr size_t kJobOwnerInfoSize = 850;
constexpr uint32_t kJobInfoBlobMagic = 0x51764A49;  // 'QvJI', bytes "IJvQ"
constexpr uint32_t kJobInfoBlobVersion = 2;
constexpr size_t kJobInfoBlobHeaderSize = 16;
constexpr size_t kJobInfoRecordHeaderSize = 12;

// Offsets of the account block (member 16): UTF-16LE texts, each zero-terminated within its width.
namespace JobAccount {
constexpr size_t kFlags = 0;              // u32
constexpr size_t kOwnerName = 4;          // 33 characters
constexpr size_t kAccountId = 70;         // 33
constexpr size_t kDomainId = 136;         // 65
constexpr size_t kOwnerPassword = 266;    // 179, protected text
constexpr size_t kBillingId = 624;        // 33
constexpr size_t kBillingPassword = 690;  // 179, protected text
constexpr size_t kPromptOwnerName = 1048;
constexpr size_t kPromptDomainId = 1114;
constexpr size_t kPromptAccountId = 1244;
constexpr size_t kPromptOwnerPassword = 1310;
constexpr size_t kPromptBillingId = 1668;
constexpr size_t kPromptBillingPassword = 1734;
constexpr DWORD kOwnerEntered = 0x1;
constexpr DWORD kPromptOn = 0x2;
constexpr DWORD kSuppliedAtPrintTime = 0x80000000;
}  // namespace JobAccount

// Bytes that came with a job's escape records; the record owns them.
struct JobByteBlock {
    // A length of 0 keeps what is held; absent data is refused.
    bool Assign(DWORD length, const BYTE* data);
    void Release();
    std::vector<BYTE> bytes;
};

class CJobInfoRecord {
public:
    CJobInfoRecord();
    ~CJobInfoRecord() = default;
    CJobInfoRecord(const CJobInfoRecord&) = delete;
    CJobInfoRecord& operator=(const CJobInfoRecord&) = delete;

    // The manager every setting is read through, and whether strings are kept in UTF-8 (else in the ANSI
    // code page); both are set by the owner before any fill.
    void SetManager(IDeviceModelMgr* manager) { manager_ = manager; }
    void SetUtf8(bool utf8) { utf8_ = utf8; }
    bool IsUtf8() const { return utf8_; }

    // Empties every member, then sets the account block to zeros and the user and computer names.
    void Reset();

    // The fill for a print job of the printer: its names and port, the spooler job's document, user and
    // machine (member 1 holds the job id), the local address, the N-up count, the job settings and the
    // helper strings. Always true.
    bool FillForPrintJob(HANDLE printer);
    // Members 2, 3 and 5 from the spooler's job; false, changing nothing, when the job cannot be read.
    bool FillFromSpoolerJob(HANDLE printer, DWORD jobId);
    void FillJobSettings();
    // Key set 0 reads the "_User" settings, 1 the "_Admin" ones.
    void FillAccountBlock(int keySet);
    void FillHelperStrings();

    // 0 for a member that is not set; the capacity for value and byte members; length plus one for texts.
    uint64_t GetMemberSize(DWORD index) const;
    // The text of a set string member, else empty.
    std::string GetString(DWORD index) const;
    // The member's text as UTF-16 into a buffer of size bytes; an unset member or one that is no text
    // gives an empty text. False when the buffer is too small or the text cannot be converted.
    bool GetStringW(DWORD index, WCHAR* buffer, DWORD size) const;
    // Stores a text; false, changing nothing, for a member that is no text or a text that does not fit.
    bool SetStringW(DWORD index, const std::u16string& text);
    // Converts a UTF-16 text into the record's encoding and cuts it, at a character boundary, to fit the
    // member; false when it cannot be converted or the member is no text.
    bool SetStringWCut(DWORD index, const std::u16string& text);
    // Stores a text of the ANSI code page (converted to UTF-8 for a UTF-8 record).
    bool SetString(DWORD index, const std::string& text);
    // Copies the bytes into the member; false for absent bytes or more than its capacity.
    bool SetRaw(DWORD index, const BYTE* bytes, size_t length);
    bool SetWord(DWORD index, WORD value);
    bool SetLong(DWORD index, int32_t value);
    bool GetWord(DWORD index, WORD* value) const;
    bool GetLong(DWORD index, int32_t* value) const;
    // Copies the 2,092 bytes of the account block.
    bool GetAccountBlock(BYTE* buffer) const;
    // Whether the application gave the job-owner string of the index (27 to 33) and it is to be used; the
    // text goes into the buffer when it is.
    bool GetEscapeOwnerStringW(DWORD index, WCHAR* buffer, DWORD size) const;

    // The blob size: 16 plus, for each set member, 12 plus its size.
    size_t GetBlobSize() const;
    // Writes the blob; the bytes written, or 0 when the buffer is too small.
    size_t Serialize(BYTE* buffer, size_t size) const;
    // Reads a blob of the given length. A foreign magic, another version, or a header, count or record that
    // does not fit the length refuses the whole blob and leaves the record as it was. Records of members
    // outside 1 to 33, longer than the member, or texts without their zero within the record are skipped.
    bool Deserialize(const BYTE* blob, size_t length);
    // The job-owner texts an application set through the driver's escapes (a block of 850 bytes): the
    // flags as member 26, the texts as members 27 to 33. False for an absent or short block.
    bool ApplyJobOwnerInfo(DWORD size, const BYTE* block);

    JobByteBlock faxCoverSheet;
    JobByteBlock deviceOptions;
    JobByteBlock securityMarkingSettings;
    JobByteBlock securityMarkingData;

private:
    struct Slot {
        DWORD type = 0;
        DWORD capacity = 0;
        DWORD offset = 0;
        bool set = false;
    };
    const Slot* Find(DWORD index) const;
    Slot* Find(DWORD index);
    std::string ReadSetting(const std::string& feature) const;
    std::u16string ReadSettingW(const std::string& feature) const;
    void PutAccountText(BYTE* block, size_t offset, size_t width, const std::u16string& text) const;

    IDeviceModelMgr* manager_ = nullptr;
    bool utf8_ = false;
    Slot slots_[kJobInfoMemberCount + 1];
    std::vector<BYTE> data_;
};

}  // namespace Qvpf
