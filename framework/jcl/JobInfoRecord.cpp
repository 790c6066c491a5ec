/*
 * Holds the information of one print job as typed members packed into a single byte buffer, and
 * converts it to and from a little-endian blob. The constructor places the members by a table, and
 * the typed setters convert and check a value, then store it through SetRaw. The fill methods
 * collect values from the spooler, the system and the settings manager and store them with those
 * setters. Text is converted when it is set and again when it is read as wide text, so the UTF-8
 * mode must be chosen before filling and stay the same. Setters that fail leave the member as it
 * was, which the fill methods use to keep earlier values or fall back to placeholders.
 */
#include "framework/jcl/JobInfoRecord.h"

#include <cstring>

#include "framework/features/HostHelpers.h"
#include "framework/jcl/JobOwnerLibrary.h"
#include "framework/jcl/JobString.h"
#include "framework/model/IDeviceModelMgr.h"
#include "framework/util/DriverInfo.h"
#include "framework/util/LocalHost.h"
#include "framework/util/SecureText.h"
#include "framework/util/TextConversion.h"
#include "win/spooler.h"
#include "win/sysinfo.h"
#include "win/text.h"

namespace Qvpf {

namespace {

// Capacities are in bytes, and for text they include the terminating zero: a capacity of 257 holds
// at most 256 bytes of text.
struct MemberLayout {
    DWORD index;
    DWORD type;
    DWORD capacity;
};

// The members in index order; each lies after the one before it.
constexpr MemberLayout kLayout[kJobInfoMemberCount] = {
    {1, kJobInfoLong, 4},       {2, kJobInfoString, 1045},    {3, kJobInfoString, 1025}, {4, kJobInfoString, 1029},
    {5, kJobInfoString, 61},    {6, kJobInfoString, 161},     {7, kJobInfoString, 1041}, {8, kJobInfoWord, 2},
    {9, kJobInfoWord, 2},       {10, kJobInfoString, 513},    {11, kJobInfoString, 325}, {12, kJobInfoString, 257},
    {13, kJobInfoString, 257},  {14, kJobInfoString, 257},    {15, kJobInfoString, 257}, {16, kJobInfoBytes, 2092},
    {17, kJobInfoString, 257},  {18, kJobInfoString, 257},    {19, kJobInfoString, 257}, {20, kJobInfoString, 257},
    {21, kJobInfoString, 513},  {22, kJobInfoString, 102848}, {23, kJobInfoString, 129}, {24, kJobInfoString, 129},
    {25, kJobInfoString, 325},  {26, kJobInfoWord, 2},        {27, kJobInfoString, 257}, {28, kJobInfoString, 257},
    {29, kJobInfoString, 257},  {30, kJobInfoString, 257},    {31, kJobInfoString, 257}, {32, kJobInfoString, 1041},
    {33, kJobInfoString, 1041},
};

constexpr char kUnknownUser[] = "UnknownUser";
constexpr char kUnknownHost[] = "UnknownHost";
// Document names from the spooler: held in this many UTF-16 units with the terminator in a UTF-8 record,
// at most this many bytes in an ANSI one.
constexpr size_t kDocNameUnits = 261;
constexpr WORD kDocNameBytes = 260;

// "MultipleUp" options and their page counts; anything else is one page.
struct NupRow {
    const char* option;
    WORD pages;
};
constexpr NupRow kNupPages[] = {{"None", 1}, {"2Up", 2}, {"4Up", 4},   {"6Up", 6},
                                {"8Up", 8},  {"9Up", 9}, {"16Up", 16}, {"32Up", 32}};

// Where the application's job-owner texts lie in its block, and how far each may reach.
struct OwnerText {
    size_t offset;
    size_t width;
};
// The rows adjoin: 2 + 65 = 67, and so on up to 588. The two bytes before the first row are the
// flags word, and the row order is the member order from kEscapeOwnerFirst on.
constexpr OwnerText kOwnerTexts[] = {{2, 65}, {67, 65}, {132, 65}, {197, 65}, {262, 65}, {327, 261}, {588, 262}};

// Reading byte by byte works at any alignment, which matters because neither blob records nor
// members are padded.
uint32_t ReadU32(const BYTE* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

void WriteU32(BYTE* p, uint32_t value)
{
    for (int i = 0; i < 4; ++i) p[i] = static_cast<BYTE>(value >> (8 * i));
}

// Cuts UTF-8 bytes to at most limit without splitting a character.
void CutUtf8(std::string* text, size_t limit)
{
    if (text->size() <= limit) return;
    // If the first byte to be dropped continues a character, the cut moves back to that
    // character's lead byte. The bytes 61 C3 A9 with limit 2 step back from A9 to C3 and leave
    // only 61.
    size_t end = limit;
    while (end > 0 && (static_cast<BYTE>((*text)[end]) & 0xC0) == 0x80) --end;
    text->resize(end);
}

}  // namespace

// JobByteBlock --------------------------------------------------------------------------------------------

bool JobByteBlock::Assign(DWORD length, const BYTE* data)
{
    if (length == 0) return true;
    if (!data) return false;
    bytes.assign(data, data + length);
    return true;
}

// Swapping with an empty vector also gives back the memory, which clear() would keep.
void JobByteBlock::Release() { std::vector<BYTE>().swap(bytes); }

// Lifetime ------------------------------------------------------------------------------------------------

CJobInfoRecord::CJobInfoRecord()
{
    // Offsets are running sums without padding: member 1 is at 0, member 2 at 4, member 3 at 4 +
    // 1045 = 1049. Numbers can therefore lie at odd offsets and are read and written as bytes.
    size_t offset = 0;
    for (const auto& row : kLayout) {
        slots_[row.index] = {row.type, row.capacity, static_cast<DWORD>(offset), false};
        offset += row.capacity;
    }
    data_.assign(offset, 0);
    // Reset stores defaults into data_, so the buffer must have its full size by now.
    Reset();
}

void CJobInfoRecord::Reset()
{
    std::fill(data_.begin(), data_.end(), 0);
    for (auto& slot : slots_) slot.set = false;
    const BYTE zeros[kJobAccountBlockSize] = {};
    // Storing zeros marks the block as set, so it goes into the blob even when no account setting
    // is ever read.
    SetRaw(kAccountBlock, zeros, sizeof zeros);
    // The placeholders go in first and are replaced only if the system call and the conversion
    // both succeed, so neither name is left unset.
    SetString(kUserName, kUnknownUser);
    SetString(kHostName, kUnknownHost);
    WCHAR user[257] = {};
    // Both sizes count the terminator: 256 units for a user name and 15 for a NetBIOS computer
    // name, plus one each.
    DWORD userSize = 257;
    if (GetUserNameW(user, &userSize)) SetStringWCut(kUserName, user);
    WCHAR host[16] = {};
    DWORD hostSize = 16;
    if (GetComputerNameW(host, &hostSize)) SetStringWCut(kHostName, host);
}

// Members are numbered from 1. Zero and numbers past the last member give null, which is the range
// check for indexes that come from callers or from a blob.
const CJobInfoRecord::Slot* CJobInfoRecord::Find(DWORD index) const
{
    return index >= 1 && index <= kJobInfoMemberCount ? &slots_[index] : nullptr;
}

CJobInfoRecord::Slot* CJobInfoRecord::Find(DWORD index)
{
    return index >= 1 && index <= kJobInfoMemberCount ? &slots_[index] : nullptr;
}

// Typed access --------------------------------------------------------------------------------------------

uint64_t CJobInfoRecord::GetMemberSize(DWORD index) const
{
    // Zero means the member was never set. A text counts its used bytes and its zero, so "Form"
    // gives 5 and a text set to empty gives 1, which keeps it apart from an unset one.
    const Slot* slot = Find(index);
    if (!slot || !slot->set) return 0;
    if (slot->type != kJobInfoString) return slot->capacity;
    return strnlen(reinterpret_cast<const char*>(&data_[slot->offset]), slot->capacity) + 1;
}

// The bytes come back in the record's own encoding, UTF-8 or ANSI; an unset member and one that is
// not text both read as empty.
std::string CJobInfoRecord::GetString(DWORD index) const
{
    const Slot* slot = Find(index);
    if (!slot || !slot->set || slot->type != kJobInfoString) return {};
    const char* text = reinterpret_cast<const char*>(&data_[slot->offset]);
    return std::string(text, strnlen(text, slot->capacity));
}

bool CJobInfoRecord::GetStringW(DWORD index, WCHAR* buffer, DWORD size) const
{
    // The size is in bytes, not units. An unset member or one that is not text gives an empty
    // string and true, so false is left for an unusable buffer or a failed conversion.
    if (!buffer || size < sizeof(WCHAR)) return false;
    const Slot* slot = Find(index);
    if (!slot || !slot->set || slot->type != kJobInfoString) {
        buffer[0] = 0;
        return true;
    }
    const std::string text = GetString(index);
    if (text.empty()) {
        buffer[0] = 0;
        return true;
    }
    std::u16string wide = utf8_ ? Utf8ToWide(text) : MultiByteToWide(text, CP_ACP);
    if (wide.empty()) return false;
    // An ANSI text asks for two bytes per stored byte, zero included, even if double-byte
    // characters would need less: four stored bytes need a buffer of 10.
    if (!utf8_ && size < 2 * GetMemberSize(index)) return false;
    if ((wide.size() + 1) * sizeof(WCHAR) > size) return false;
    std::memcpy(buffer, wide.c_str(), (wide.size() + 1) * sizeof(WCHAR));
    return true;
}

// Refuses a text that does not fit, where SetStringWCut shortens it. BuildJobInfo relies on the
// refusal to trim the form name one unit at a time.
bool CJobInfoRecord::SetStringW(DWORD index, const std::u16string& text)
{
    const Slot* slot = Find(index);
    if (!slot || slot->type != kJobInfoString) return false;
    // The text ends at its first zero unit. Without one, find returns npos and substr takes
    // everything.
    const std::u16string whole = text.substr(0, text.find(u'\0'));
    std::string converted = utf8_ ? WideToUtf8(whole) : WideToMultiByte(whole, CP_ACP);
    // An empty result from a text that was not empty is a failed conversion, so the old value
    // stays.
    if (converted.empty() && !whole.empty()) return false;
    if (converted.size() + 1 > slot->capacity) return false;
    return SetRaw(index, reinterpret_cast<const BYTE*>(converted.c_str()), converted.size() + 1);
}

bool CJobInfoRecord::SetStringWCut(DWORD index, const std::u16string& text)
{
    const Slot* slot = Find(index);
    if (!slot || slot->type != kJobInfoString) return false;
    const std::u16string whole = text.substr(0, text.find(u'\0'));
    std::string converted = utf8_ ? WideToUtf8(whole) : WideToMultiByte(whole, CP_ACP);
    if (converted.empty() && !whole.empty()) return false;
    // One byte is kept for the terminating zero, and both kinds of cut end on a character
    // boundary.
    const size_t limit = slot->capacity - 1;
    if (utf8_) CutUtf8(&converted, limit);
    else if (converted.size() > limit) TruncateMbcsString(static_cast<WORD>(limit), &converted);
    return SetRaw(index, reinterpret_cast<const BYTE*>(converted.c_str()), converted.size() + 1);
}

// Takes ANSI text and converts it only in UTF-8 mode. Nothing is cut here: a text too long for its
// member is refused by the capacity check in SetRaw.
bool CJobInfoRecord::SetString(DWORD index, const std::string& text)
{
    const Slot* slot = Find(index);
    if (!slot || slot->type != kJobInfoString) return false;
    const std::string whole = text.substr(0, strnlen(text.c_str(), text.size()));
    if (!utf8_) return SetRaw(index, reinterpret_cast<const BYTE*>(whole.c_str()), whole.size() + 1);
    const std::string converted = AnsiToUtf8(whole);
    if (converted.empty() && !whole.empty()) return false;
    return SetRaw(index, reinterpret_cast<const BYTE*>(converted.c_str()), converted.size() + 1);
}

// The common end of the setters. It checks the index and the length but not the type, so the
// caller must pass bytes already in the member's stored form. On refusal nothing changes.
bool CJobInfoRecord::SetRaw(DWORD index, const BYTE* bytes, size_t length)
{
    Slot* slot = Find(index);
    if (!slot || !bytes || length > slot->capacity) return false;
    BYTE* target = &data_[slot->offset];
    std::memcpy(target, bytes, length);
    // A shorter text leaves no tail of an earlier, longer one behind its zero.
    std::memset(target + length, 0, slot->capacity - length);
    slot->set = true;
    return true;
}

bool CJobInfoRecord::SetWord(DWORD index, WORD value)
{
    const Slot* slot = Find(index);
    if (!slot || slot->type != kJobInfoWord) return false;
    // Low byte first on any host, the order GetWord expects and the blob carries.
    const BYTE bytes[2] = {static_cast<BYTE>(value), static_cast<BYTE>(value >> 8)};
    return SetRaw(index, bytes, 2);
}

bool CJobInfoRecord::SetLong(DWORD index, int32_t value)
{
    const Slot* slot = Find(index);
    if (!slot || slot->type != kJobInfoLong) return false;
    BYTE bytes[4];
    WriteU32(bytes, static_cast<uint32_t>(value));
    return SetRaw(index, bytes, 4);
}

bool CJobInfoRecord::GetWord(DWORD index, WORD* value) const
{
    const Slot* slot = Find(index);
    // An unset member leaves the caller's variable untouched, so a caller can preload it with a
    // default.
    if (!value || !slot || !slot->set || slot->type != kJobInfoWord) return false;
    *value = static_cast<WORD>(data_[slot->offset] | data_[slot->offset + 1] << 8);
    return true;
}

bool CJobInfoRecord::GetLong(DWORD index, int32_t* value) const
{
    const Slot* slot = Find(index);
    if (!value || !slot || !slot->set || slot->type != kJobInfoLong) return false;
    *value = static_cast<int32_t>(ReadU32(&data_[slot->offset]));
    return true;
}

// The buffer must hold kJobAccountBlockSize bytes. The set mark is not consulted, since Reset
// always stores a block.
bool CJobInfoRecord::GetAccountBlock(BYTE* buffer) const
{
    const Slot* slot = Find(kAccountBlock);
    if (!buffer || slot->capacity > kJobAccountBlockSize) return false;
    std::memcpy(buffer, &data_[slot->offset], kJobAccountBlockSize);
    return true;
}

bool CJobInfoRecord::GetEscapeOwnerStringW(DWORD index, WCHAR* buffer, DWORD size) const
{
    BYTE account[kJobAccountBlockSize] = {};
    if (Find(kAccountBlock)->type == kJobInfoBytes) GetAccountBlock(account);
    WORD flags = 0;
    if (!GetWord(kEscapeOwnerFlags, &flags) || flags == 0) return false;
    if (index < kEscapeOwnerFirst || index > kEscapeOwnerLast) return false;
    // Bit 0 of the flags belongs to the first owner text, bit 1 to the next, and so on.
    bool use = (flags >> (index - kEscapeOwnerFirst)) & 1;
    // Members up to 31 give way to account data supplied at print time; those above 31 are used
    // whenever their bit is on.
    if (index <= 31) use = use && !(ReadU32(account + JobAccount::kFlags) & JobAccount::kSuppliedAtPrintTime);
    if (use && Find(index)->type == kJobInfoString) GetStringW(index, buffer, size);
    return use;
}

// Settings ------------------------------------------------------------------------------------------------

std::string CJobInfoRecord::ReadSetting(const std::string& feature) const
{
    // A value left behind by a failed read is dropped, so callers see an unreadable setting as an
    // empty one.
    std::string value;
    if (!manager_ || FAILED(manager_->GetOption(feature, &value))) value.clear();
    return value;
}

std::u16string CJobInfoRecord::ReadSettingW(const std::string& feature) const
{
    std::u16string value;
    if (!manager_ || FAILED(manager_->GetOption(feature, &value))) value.clear();
    return value;
}

// The width counts UTF-16 units while the offset counts bytes: a width of 33 fills 66 bytes and
// holds at most 32 units of text.
void CJobInfoRecord::PutAccountText(BYTE* block, size_t offset, size_t width, const std::u16string& text) const
{
    // A text wider than its field is cut at a character boundary; the field always ends in a zero.
    std::u16string fitted = text.substr(0, text.find(u'\0'));
    TruncateAtCharBoundary(&fitted, width - 1, /*check=*/true);
    std::memset(block + offset, 0, width * 2);
    for (size_t i = 0; i < fitted.size(); ++i) {
        block[offset + 2 * i] = static_cast<BYTE>(fitted[i]);
        block[offset + 2 * i + 1] = static_cast<BYTE>(fitted[i] >> 8);
    }
}

// Returns false with the record unchanged when the job cannot be read. A missing or empty text in
// the job keeps the value the record already has.
bool CJobInfoRecord::FillFromSpoolerJob(HANDLE printer, DWORD jobId)
{
    PrinterInfoBuffer info;
    info.printer = printer;
    info.jobId = jobId;
    info.level = 2;
    if (!LoadJobInfo(&info) || info.buffer.size() < sizeof(JOB_INFO_2W)) return false;
    // The job's strings lie in the buffer that info holds, so info must outlive every use of these
    // pointers.
    const auto* job = reinterpret_cast<const JOB_INFO_2W*>(info.Data());
    if (job->pDocument && *job->pDocument) {
        std::u16string name = job->pDocument;
        // This comes before the cuts below, so the length limits apply to the name as it will be
        // stored.
        RemoveAppNameFromDocName(manager_, &name);
        if (utf8_) {
            // The readers hold a name in kDocNameUnits units with its terminator: one unit fewer is the
            // longest name that reaches them whole.
            TruncateAtCharBoundary(&name, kDocNameUnits - 1, /*check=*/true);
            SetStringWCut(kDocumentName, name);
        } else if (std::string ansi = WideToMultiByte(name, CP_ACP); ansi.size() + 1 <= kDocNameBytes + 1) {
            SetStringW(kDocumentName, name);
        } else {
            // A name of 260 bytes is still stored whole above; from 261 on it is cut here.
            // SetString then stores the bytes as they are, because this branch runs only outside
            // UTF-8 mode.
            TruncateMbcsString(kDocNameBytes, &ansi);
            SetString(kDocumentName, ansi);
        }
    }
    if (job->pUserName && *job->pUserName) SetStringWCut(kUserName, job->pUserName);
    if (job->pMachineName && *job->pMachineName) {
        std::u16string machine = job->pMachineName;
        // The spooler may give the machine as "\\HOST"; the record keeps "HOST".
        if (machine.rfind(u"\\\\", 0) == 0) machine.erase(0, 2);
        SetStringWCut(kHostName, machine);
    }
    return true;
}

// Failed lookups are not reported: the result is always true, and each member keeps its earlier
// value or gets a fallback. The user and host taken from the spooler job are replaced further down
// in every case, so the order of the steps decides which source wins.
bool CJobInfoRecord::FillForPrintJob(HANDLE printer)
{
    int32_t jobId = 0;
    GetLong(kJobId, &jobId);
    PrinterInfoBuffer info;
    info.printer = printer;
    info.level = 5;
    if (LoadPrinterInfo(&info) && info.buffer.size() >= sizeof(PRINTER_INFO_5W)) {
        const auto* p = reinterpret_cast<const PRINTER_INFO_5W*>(info.Data());
        if (p->pPortName) SetStringWCut(kPortName, p->pPortName);
        if (p->pPrinterName) SetStringWCut(kPrinterName, p->pPrinterName);
    }
    FillFromSpoolerJob(printer, static_cast<DWORD>(jobId));
    // Marks the id as set even if it was not before; it then enters the blob as 0.
    SetLong(kJobId, jobId);

    std::u16string user;
    bool haveUser = GetCurrentUserName(&user) && !user.empty();
    // A process running as SYSTEM does not name the person printing, so the default logon name is
    // asked for instead. If that fails too, or the name is blank or cannot be converted, the
    // placeholder is stored.
    if (!haveUser || ToUpperAscii(WideToUtf8(user)) == "SYSTEM") haveUser = GetWinlogonDefaultUserName(&user);
    if (!haveUser || IsBlankText(user) || !SetStringWCut(kUserName, user)) SetString(kUserName, kUnknownUser);

    WCHAR host[16] = {};
    DWORD hostSize = 16;
    if (!GetComputerNameW(host, &hostSize) || IsBlankText(host) || !SetStringWCut(kHostName, host))
        SetString(kHostName, kUnknownHost);

    if (ReadSetting("Sealweave") == "On") {
        std::string address;
        // The IPv6 address is looked up only when no IPv4 address was found.
        if (GetLocalIPv4Address(&address, nullptr) || GetLocalIPv6Address(&address, nullptr)) {
            if (address.size() > 40) address.resize(40);
            SetString(kLocalAddress, address);
        }
    }

    const std::string nup = ReadSetting("MultipleUp");
    // One page stands for an option that cannot be read or is not in the table.
    WORD pages = 1;
    for (const auto& row : kNupPages)
        if (nup == row.option) pages = row.pages;
    SetWord(kNupCount, pages);

    FillJobSettings();
    FillHelperStrings();
    return true;
}

void CJobInfoRecord::FillJobSettings()
{
    // Any mode other than "User", an unreadable one included, selects the administrator settings.
    const int keySet = ReadSetting("AccountMode") == "User" ? 0 : 1;
    const std::string suffix = keySet == 0 ? "_User" : "_Admin";
    FillAccountBlock(keySet);
    SetStringWCut(kJobOwnerName, ReadSettingW("JobOwnerName" + suffix));
    SetStringWCut(kJobOwnerPassword, ReadSettingW("JobOwnerNamePassword" + suffix));
    // A job type already in the record is kept. The default applies only when the option cannot be
    // read, not when it reads as empty.
    if (GetString(kJobType).empty()) {
        std::string type;
        if (!manager_ || FAILED(manager_->GetOption("JobType", &type))) type = "NormalPrint";
        SetString(kJobType, type);
    }
    SetStringWCut(kSecurePrintUserId, ReadSettingW("SecurePrintUserID"));
    SetStringWCut(kSecurePrintPasscode, ReadSettingW("SecurePrintPasscode"));
    // With notification off the member is not touched, so an address set earlier would remain.
    if (ReadSetting("MailNotify") == "On") SetStringWCut(kNotifyAddress, ReadSettingW("EMailAddress"));
}

void CJobInfoRecord::FillAccountBlock(int keySet)
{
    BYTE block[kJobAccountBlockSize] = {};
    // Starting from the stored block keeps what is not rewritten here, such as the print-time flag
    // that BuildJobInfo sets before the settings are filled.
    GetAccountBlock(block);
    const std::string suffix = keySet == 0 ? "User" : "Admin";
    HANDLE printer = manager_ ? manager_->GetPrinter() : nullptr;
    // Passwords go into the block only as protected text; one that would not fit its field whole is left
    // out rather than cut into something the printer cannot read back.
    auto password = [&](size_t offset, const std::string& feature) {
        const std::string plain = ReadSetting(feature);
        std::string encoded = plain.empty() ? std::string() : EncodePrinterSecureText(printer, plain);
        // The field has 179 units with its zero, so 178 is the longest text accepted. The byte
        // count is never below the unit count after widening, so the test holds for the stored
        // form too.
        if (encoded.size() >= 179) encoded.clear();
        PutAccountText(block, offset, 179, Utf8ToWide(encoded));
    };
    PutAccountText(block, JobAccount::kOwnerName, 33, ReadSettingW("JobOwnerName_" + suffix));
    PutAccountText(block, JobAccount::kDomainId, 65, ReadSettingW("DomainID_" + suffix));
    PutAccountText(block, JobAccount::kAccountId, 33, ReadSettingW("AccountID_" + suffix));
    PutAccountText(block, JobAccount::kBillingId, 33, ReadSettingW("BillingID_" + suffix));
    password(JobAccount::kOwnerPassword, "JobOwnerNamePassword_" + suffix);
    password(JobAccount::kBillingPassword, "BillingIDPassword_" + suffix);

    uint32_t flags = ReadU32(block + JobAccount::kFlags);
    // Either account mode turns the flag on, whichever key set is in use. Flags are only added
    // here; clearing them takes a Reset or a new block.
    if (ReadSetting("AccountPopup_User") == "On" || ReadSetting("AccountPopup_Admin") == "On")
        flags |= JobAccount::kPromptOn;
    if (ReadSetting("SpecifyJobOwnerName_User") == "EnterName" ||
        ReadSetting("SpecifyJobOwnerName_Admin") == "EnterName")
        flags |= JobAccount::kOwnerEntered;
    WriteU32(block + JobAccount::kFlags, flags);

    // Only the fields of the chosen kind are written; for any other value the prompt fields keep
    // their contents.
    const std::string specify = ReadSetting("AccountSpecify");
    if (specify == "JobOwner") {
        PutAccountText(block, JobAccount::kPromptAccountId, 33, ReadSettingW("AccountID_Popup"));
        password(JobAccount::kPromptOwnerPassword, "JobOwnerNamePassword_Popup");
        PutAccountText(block, JobAccount::kPromptOwnerName, 33, ReadSettingW("JobOwnerName_Popup"));
        PutAccountText(block, JobAccount::kPromptDomainId, 65, ReadSettingW("DomainID_Popup"));
    } else if (specify == "BillingID") {
        PutAccountText(block, JobAccount::kPromptBillingId, 33, ReadSettingW("BillingID_Popup"));
        password(JobAccount::kPromptBillingPassword, "BillingIDPassword_Popup");
    }
    SetRaw(kAccountBlock, block, sizeof block);
}

void CJobInfoRecord::FillHelperStrings()
{
    // Both calls share one binding. A string that cannot be had leaves its member as it was.
    DhLibraryBinding binding;
    binding.manager = manager_;
    char buffer[257];
    if (GetJobOwnerJobString(&binding, buffer, sizeof buffer)) SetString(kJobOwnerJobString, buffer);
    if (GetHostAddressJobString(&binding, buffer, sizeof buffer)) SetString(kHostAddressJobString, buffer);
    // The binding frees the library when it goes.
}

// The blob ------------------------------------------------------------------------------------------------

size_t CJobInfoRecord::GetBlobSize() const
{
    size_t total = kJobInfoBlobHeaderSize;
    for (DWORD index = 1; index <= kJobInfoMemberCount; ++index) {
        const uint64_t size = GetMemberSize(index);
        if (size) total += kJobInfoRecordHeaderSize + size;
    }
    return total;
}

size_t CJobInfoRecord::Serialize(BYTE* buffer, size_t size) const
{
    // A null or too small buffer gives 0 and is not written to.
    const size_t total = GetBlobSize();
    if (!buffer || size < total) return 0;
    BYTE* p = buffer + kJobInfoBlobHeaderSize;
    uint32_t count = 0;
    for (DWORD index = 1; index <= kJobInfoMemberCount; ++index) {
        const uint64_t length = GetMemberSize(index);
        if (!length) continue;
        const Slot& slot = slots_[index];
        // A record is its index, type and length, then the data. For a text the length covers the
        // used bytes and the zero, not the whole capacity.
        WriteU32(p, index);
        WriteU32(p + 4, slot.type);
        WriteU32(p + 8, static_cast<uint32_t>(length));
        std::memcpy(p + kJobInfoRecordHeaderSize, &data_[slot.offset], length);
        p += kJobInfoRecordHeaderSize + length;
        ++count;
    }
    // The header is written last because the number of records is known only after the loop.
    WriteU32(buffer, kJobInfoBlobMagic);
    WriteU32(buffer + 4, kJobInfoBlobVersion);
    WriteU32(buffer + 8, count);
    WriteU32(buffer + 12, static_cast<uint32_t>(total - kJobInfoBlobHeaderSize));
    return total;
}

// Returns false with the record unchanged if the header or the record sizes do not add up. Members
// the blob does not mention keep their values, so a caller who wants only the blob's contents must
// reset first.
bool CJobInfoRecord::Deserialize(const BYTE* blob, size_t length)
{
    if (!blob || length < kJobInfoBlobHeaderSize) return false;
    if (ReadU32(blob) != kJobInfoBlobMagic || ReadU32(blob + 4) != kJobInfoBlobVersion) return false;
    const uint32_t count = ReadU32(blob + 8);
    const uint64_t payload = ReadU32(blob + 12);
    // Comparing with the bytes that remain, instead of adding to an offset, cannot overflow. Bytes
    // after the payload are ignored.
    if (payload > length - kJobInfoBlobHeaderSize) return false;
    const size_t end = kJobInfoBlobHeaderSize + static_cast<size_t>(payload);
    // Walk the records once to see that all of them lie within the payload before anything changes.
    size_t at = kJobInfoBlobHeaderSize;
    for (uint32_t i = 0; i < count; ++i) {
        // The position never passes the end, so this difference cannot wrap and a huge record
        // count stops at the first record that does not fit.
        if (end - at < kJobInfoRecordHeaderSize) return false;
        const uint32_t n = ReadU32(blob + at + 8);
        if (n > end - at - kJobInfoRecordHeaderSize) return false;
        at += kJobInfoRecordHeaderSize + n;
    }
    at = kJobInfoBlobHeaderSize;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t index = ReadU32(blob + at);
        const uint32_t n = ReadU32(blob + at + 8);
        const BYTE* data = blob + at + kJobInfoRecordHeaderSize;
        at += kJobInfoRecordHeaderSize + n;
        const Slot* slot = Find(index);
        // Unknown or oversized members are skipped and the rest still load. The type in the blob
        // is not consulted; the member's own type decides.
        if (!slot || n > slot->capacity) continue;
        // A text must end inside its own record: otherwise it would run on into the next member.
        if (slot->type == kJobInfoString && (n == 0 || !std::memchr(data, 0, n))) continue;
        // If an index occurs twice the later record wins, and data shorter than the member is
        // filled up with zeros.
        SetRaw(index, data, n);
    }
    return true;
}

bool CJobInfoRecord::ApplyJobOwnerInfo(DWORD size, const BYTE* block)
{
    // The size is checked once for the whole block, so the fixed offsets below need no checks of
    // their own.
    if (!block || size < kJobOwnerInfoSize) return false;
    if (Find(kEscapeOwnerFlags)->type == kJobInfoWord)
        SetWord(kEscapeOwnerFlags, static_cast<WORD>(block[0] | block[1] << 8));
    DWORD index = kEscapeOwnerFirst;
    for (const auto& text : kOwnerTexts) {
        const char* start = reinterpret_cast<const char*>(block + text.offset);
        // A text that fills its width needs no zero, since the width bounds the scan. The index
        // advances even when a text is refused, so later texts still reach their own members.
        SetString(index++, std::string(start, strnlen(start, text.width)));
    }
    return true;
}

}  // namespace Qvpf
