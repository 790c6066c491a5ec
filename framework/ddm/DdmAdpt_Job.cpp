/*
 * Translates numbered job settings into keyword options of the printer model and back. Reads and
 * writes go through the DEVMODE context passed in and nothing is cached here, so two ids over one
 * feature stay in step: a write through one shows in the next read of the other. Plain choices map
 * by table position, the delay time is packed into one number, and passwords pass through a table
 * that gives two adapters the same features under different ids. Only the job-header reader at the
 * end hands out a stored password, and then in encoded form.
 */
#include "framework/ddm/DdmAdpt_Job.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "framework/util/SecureText.h"
#include "framework/util/TextConversion.h"
#include "win/error.h"

namespace Qvpf {

namespace {

constexpr DDMID kJobKindId = 334;
constexpr DDMID kFormJobId = 336;
constexpr DDMID kAccountingOnId = 5203;
constexpr DDMID kAccountingToolId = 5186;
constexpr DDMID kHourId = 451;
constexpr DDMID kMinuteId = 452;
constexpr DDMID kMailboxNumberId = 435;

constexpr DWORD kMailboxNumberBytes = 10;  // 5 characters

// "JobType" keywords by their value under id 334; "Form" is id 336's.
constexpr PCSTR kJobKinds[] = {"NormalPrint", "SecurePrint", "SamplePrint", "SaveToMailBox", "DelayedPrint", "Fax"};
// Both the position of "Fax" in kJobKinds and the end of the loop in GetValueList that lists the
// unconditional kinds, so "Fax" has to stay the last keyword of the table.
constexpr int kFaxKind = 5;
constexpr char kFormJob[] = "Form";

// The password features, with their ids under the protected-form and the plain-text adapter, in the order of
// GetIds.
struct PasswordRow {
    DDMID protectedId;
    DDMID plainId;
    PCSTR feature;
};
// Both ids of a row lead to the same feature, so a password stored through one adapter replaces
// what the other stored. A new row reaches both adapters' GetIds and lookups without further
// changes.
constexpr PasswordRow kPasswords[] = {
    {1858, 29185, "MailboxPassword"},
    {5159, 29186, "SecurePrintPasscode"},
    {5160, 29187, "JobOwnerNamePassword_Admin"},
    {5161, 29188, "JobOwnerNamePassword_User"},
    {5175, 29189, "JobOwnerNamePassword_Popup"},
    {5181, 29190, "BillingIDPassword_Admin"},
    {5182, 29191, "BillingIDPassword_User"},
    {5185, 29192, "BillingIDPassword_Popup"},
};

// A null answer is how the adapter recognises an id that is not its own; MaxLength accepts that
// null and turns it into a capacity of 0.
PCSTR ProtectedFeature(DDMID id)
{
    for (const auto& row : kPasswords)
        if (row.protectedId == id) return row.feature;
    return nullptr;
}

PCSTR PlainFeature(DDMID id)
{
    for (const auto& row : kPasswords)
        if (row.plainId == id) return row.feature;
    return nullptr;
}

// The feature's "*MaxLength:" in bytes (0 without a feature or the attribute), held so that no capacity
// derived from it passes the largest text an id may hold.
uint32_t MaxLength(CDeviceModelMgr* manager, PCSTR feature)
{
    std::vector<std::string> values;
    // Without a limit the answer is 0, which gives a capacity of 0 and makes both SetText methods
    // refuse any password that is not empty.
    if (!manager || !feature || FAILED(manager->GetFeatureAttribute(feature, "*MaxLength:", &values)) ||
        values.empty())
        return 0;
    // Base64 turns 3 bytes into 4 characters. With q = (kMaxDdmTextChars - 1) / 4 the limit is 3q
    // bytes, whose protected form takes 4q + 1 characters with the terminator and so still fits.
    return std::min<uint32_t>(StringToUInt(values.front()), (kMaxDdmTextChars - 1) / 4 * 3);
}

// Characters of the protected form of `length` bytes (Base64) and its terminator.
DWORD ProtectedCapacity(uint32_t length) { return length == 0 ? 0 : (length + 2) / 3 * 4 + 1; }
DWORD PlainCapacity(uint32_t length) { return length == 0 ? 0 : length + 1; }

}  // namespace

// ---- CDdmAdpt_PrintType -------------------------------------------------------------------------------

CDdmAdpt_PrintType::CDdmAdpt_PrintType(CDeviceModelMgr* manager) : CDdmAdapter(manager, DdmValueKind_PickOne) {}

void CDdmAdpt_PrintType::GetIds(std::vector<DDMID>* ids)
{
    if (ids) ids->insert(ids->end(), {kJobKindId, kFormJobId});
}

// Both ids are answered from the one "JobType" keyword. "SaveToMailBox" reads as 3 under 334 and 0
// under 336.
HRESULT CDdmAdpt_PrintType::GetValue(PDEVMODEW devmode, DWORD size, DDMID id, int* value)
{
    if ((id != kJobKindId && id != kFormJobId) || !value) return E_FAIL;
    std::string keyword;
    if (FAILED(ReadOption(devmode, size, "JobType", &keyword)) || keyword.empty()) return E_FAIL;
    // A form job has no number of its own under 334 and reads as 0 there, the same as
    // "NormalPrint"; only 336 tells the two apart.
    if (keyword == kFormJob) {
        *value = id == kFormJobId ? 1 : 0;
        return S_OK;
    }
    for (size_t i = 0; i < std::size(kJobKinds); ++i)
        if (keyword == kJobKinds[i]) {
            *value = id == kJobKindId ? static_cast<int>(i) : 0;
            return S_OK;
        }
    return E_FAIL;
}

// Choosing a kind through 334 overwrites the keyword, so it also ends a form job, and writing 1 to
// 336 replaces the kind chosen before.
HRESULT CDdmAdpt_PrintType::SetValue(PDEVMODEW devmode, DWORD size, DDMID id, int value)
{
    if (id == kJobKindId) {
        if (value < 0 || static_cast<size_t>(value) >= std::size(kJobKinds)) return E_FAIL;
        // Fax is the one kind checked against the printer's option list here, matching
        // GetValueList, which offers 5 under the same condition.
        if (value == kFaxKind && !IsOptionListed("JobType", kJobKinds[kFaxKind])) return E_FAIL;
        return WriteOption(devmode, size, "JobType", kJobKinds[value]);
    }
    if (id != kFormJobId || (value != 0 && value != 1)) return E_FAIL;
    if (value == 1) return WriteOption(devmode, size, "JobType", kFormJob);
    // "Not a form job" does not say which other kind to choose: a selected "Form" stays, and the answer says
    // that nothing was stored.
    std::string keyword;
    if (FAILED(ReadOption(devmode, size, "JobType", &keyword))) return E_FAIL;
    return keyword == kFormJob ? S_FALSE : S_OK;
}

// An id of neither kind adds nothing and still answers true; only a null list gives false.
bool CDdmAdpt_PrintType::GetValueList(DDMID id, std::vector<int>* values)
{
    if (!values) return false;
    if (id == kJobKindId) {
        for (int kind = 0; kind < kFaxKind; ++kind) values->push_back(kind);
        if (IsOptionListed("JobType", kJobKinds[kFaxKind])) values->push_back(kFaxKind);
    } else if (id == kFormJobId) {
        values->insert(values->end(), {0, 1});
    }
    return true;
}

// ---- CDdmAdpt_EnableJBA -------------------------------------------------------------------------------

HRESULT CDdmAdpt_EnableJBA::SetValue(PDEVMODEW devmode, DWORD size, DDMID id, int value)
{
    if ((id != kAccountingOnId && id != kAccountingToolId) || (value != 0 && value != 1)) return E_FAIL;
    std::string mode;
    if (FAILED(ReadOption(devmode, size, "AccountingSystem", &mode))) return E_FAIL;
    if (id == kAccountingOnId) {
        if (value == 0) return WriteOption(devmode, size, "AccountingSystem", "None");
        // Accounting is on already when "Standard" or "UseTool" is in force; either stays.
        return mode == "None" ? WriteOption(devmode, size, "AccountingSystem", "Standard") : S_OK;
    }
    if (value == 1) return WriteOption(devmode, size, "AccountingSystem", "UseTool");
    // Switching the tool off falls back to "Standard" and so keeps accounting on; under "None" or
    // "Standard" there is nothing to change.
    return mode == "UseTool" ? WriteOption(devmode, size, "AccountingSystem", "Standard") : S_OK;
}

// ---- CDdmAdpt_DelayedPrintTime ------------------------------------------------------------------------

CDdmAdpt_DelayedPrintTime::CDdmAdpt_DelayedPrintTime(CDeviceModelMgr* manager)
    : CDdmAdapter(manager, DdmValueKind_Integer)
{
}

void CDdmAdpt_DelayedPrintTime::GetIds(std::vector<DDMID>* ids)
{
    if (ids) ids->insert(ids->end(), {kHourId, kMinuteId});
}

HRESULT CDdmAdpt_DelayedPrintTime::GetValue(PDEVMODEW devmode, DWORD size, DDMID id, int* value)
{
    if ((id != kHourId && id != kMinuteId) || !value) return E_FAIL;
    std::string text;
    if (HRESULT hr = ReadOption(devmode, size, "DelayedPrintTime", &text); FAILED(hr)) return hr;
    // The hour sits above the low eight bits: 3373 gives 3373 >> 8 = 13 and 3373 & 0xFF = 45, that
    // is 13:45.
    const uint32_t time = StringToUInt(text);  // not a number: 0 hours and 0 minutes
    *value = static_cast<int>(id == kHourId ? (time >> 8) & 0xFF : time & 0xFF);
    return S_OK;
}

HRESULT CDdmAdpt_DelayedPrintTime::SetValue(PDEVMODEW devmode, DWORD size, DDMID id, int value)
{
    // The last branch of the chain is true, so an id that is neither hour nor minute is refused
    // together with the values out of range.
    if (id == kHourId ? (value < 0 || value > 23) : id == kMinuteId ? (value < 0 || value > 59) : true) return E_FAIL;
    std::string text;
    // The two ids share one number, so the stored half that is not being written has to be read
    // first and carried over. Setting hour 14 on 3373 (13:45) keeps 45 and stores 14 * 256 + 45 =
    // 3629.
    if (FAILED(ReadOption(devmode, size, "DelayedPrintTime", &text))) return E_FAIL;
    const uint32_t time = StringToUInt(text);
    const uint32_t hour = id == kHourId ? static_cast<uint32_t>(value) : (time >> 8) & 0xFF;
    const uint32_t minute = id == kMinuteId ? static_cast<uint32_t>(value) : time & 0xFF;
    return WriteOption(devmode, size, "DelayedPrintTime",
                       IntToString(static_cast<int32_t>(hour << 8 | minute)).c_str());
}

// ---- CDdmAdpt_KnowledgeBoxNo --------------------------------------------------------------------------

CDdmAdpt_KnowledgeBoxNo::CDdmAdpt_KnowledgeBoxNo(CDeviceModelMgr* manager)
    : CDdmAdapter(manager, DdmValueKind_Text, kMailboxNumberBytes)
{
}

void CDdmAdpt_KnowledgeBoxNo::GetIds(std::vector<DDMID>* ids)
{
    if (ids) ids->push_back(kMailboxNumberId);
}

HRESULT CDdmAdpt_KnowledgeBoxNo::GetText(PDEVMODEW devmode, DWORD size, DDMID id, std::u16string* text)
{
    if (id != kMailboxNumberId || !text) return E_FAIL;
    std::string number;
    if (FAILED(ReadOption(devmode, size, "MailboxNumber", &number))) return E_FAIL;
    *text = Utf8ToWide(number);
    return S_OK;
}

HRESULT CDdmAdpt_KnowledgeBoxNo::SetText(PDEVMODEW devmode, DWORD size, DDMID id, const std::u16string& text)
{
    if (id != kMailboxNumberId) return E_FAIL;
    return WriteOption(devmode, size, "MailboxNumber", WideToUtf8(text).c_str());
}

// ---- CDdmAdpt_Password --------------------------------------------------------------------------------

CDdmAdpt_Password::CDdmAdpt_Password(CDeviceModelMgr* manager) : CDdmAdapter(manager, DdmValueKind_Custom) {}

void CDdmAdpt_Password::GetIds(std::vector<DDMID>* ids)
{
    if (!ids) return;
    for (const auto& row : kPasswords) ids->push_back(row.protectedId);
}

DWORD CDdmAdpt_Password::GetValueType(DDMID id, int* typeClass)
{
    if (typeClass) *typeClass = DdmTypeClass_Text;
    // The count is in characters here, while GetValueInfo gives bytes, two for each UTF-16 unit.
    // An unknown id gets 0 from both.
    return ProtectedCapacity(MaxLength(Manager(), ProtectedFeature(id)));
}

bool CDdmAdpt_Password::GetValueInfo(DDMID id, std::string* feature, DdmValueKind* kind, DWORD* byteSize)
{
    if (feature) feature->clear();
    if (kind) *kind = DdmValueKind_Text;
    if (byteSize) *byteSize = 2 * ProtectedCapacity(MaxLength(Manager(), ProtectedFeature(id)));
    return true;
}

HRESULT CDdmAdpt_Password::GetText(PDEVMODEW, DWORD, DDMID id, std::u16string*)
{
    return ProtectedFeature(id) ? E_ACCESSDENIED : E_FAIL;
}

// Decodes the protected form with the manager's printer handle and stores the result. An empty
// text skips the decoding and is written as it is, so it replaces the stored password, unlike in
// the plain-text adapter.
HRESULT CDdmAdpt_Password::SetText(PDEVMODEW devmode, DWORD size, DDMID id, const std::u16string& text)
{
    PCSTR feature = ProtectedFeature(id);
    if (!feature || !Manager()) return E_FAIL;
    const std::string protectedText = WideToUtf8(text);
    std::string plain;
    if (!protectedText.empty()) {
        HANDLE printer = Manager()->GetPrinter();
        plain = DecodePrinterSecureText(printer, protectedText);
        // Only a genuine protected form encodes back to itself; anything else would store garbage.
        if (plain.empty() || EncodePrinterSecureText(printer, plain) != protectedText) return E_INVALIDARG;
        // The limit applies to the decoded bytes, not to the longer protected text that was passed
        // in.
        if (plain.size() > MaxLength(Manager(), feature)) return E_INVALIDARG;
    }
    return WriteOption(devmode, size, feature, plain.c_str());
}

// The reverse of SetText: reads the plain text and encodes it for the same printer. No password
// gives an empty text without calling the encoder, so the caller can tell that none is set.
HRESULT CDdmAdpt_Password::ReadProtected(PDEVMODEW devmode, DWORD size, DDMID id, std::string* text)
{
    PCSTR feature = ProtectedFeature(id);
    if (!feature || !text || !Manager()) return E_FAIL;
    std::string plain;
    if (HRESULT hr = ReadOption(devmode, size, feature, &plain); FAILED(hr)) return hr;
    *text = plain.empty() ? std::string() : EncodePrinterSecureText(Manager()->GetPrinter(), plain);
    std::fill(plain.begin(), plain.end(), '\0');
    return S_OK;
}

// ---- CDdmAdpt_PasswordWithEncrypting ------------------------------------------------------------------

CDdmAdpt_PasswordWithEncrypting::CDdmAdpt_PasswordWithEncrypting(CDeviceModelMgr* manager)
    : CDdmAdapter(manager, DdmValueKind_Custom)
{
}

void CDdmAdpt_PasswordWithEncrypting::GetIds(std::vector<DDMID>* ids)
{
    if (!ids) return;
    for (const auto& row : kPasswords) ids->push_back(row.plainId);
}

DWORD CDdmAdpt_PasswordWithEncrypting::GetValueType(DDMID id, int* typeClass)
{
    if (typeClass) *typeClass = DdmTypeClass_Text;
    // One character for each allowed byte, plus the terminator.
    return PlainCapacity(MaxLength(Manager(), PlainFeature(id)));
}

bool CDdmAdpt_PasswordWithEncrypting::GetValueInfo(DDMID id, std::string* feature, DdmValueKind* kind,
                                                   DWORD* byteSize)
{
    if (feature) feature->clear();
    if (kind) *kind = DdmValueKind_Text;
    if (byteSize) *byteSize = 2 * PlainCapacity(MaxLength(Manager(), PlainFeature(id)));
    return true;
}

// Reading succeeds with an empty text, and SetText ignores an empty text, so a caller that reads
// all values and writes them back leaves the stored password alone.
HRESULT CDdmAdpt_PasswordWithEncrypting::GetText(PDEVMODEW, DWORD, DDMID id, std::u16string* text)
{
    if (!PlainFeature(id) || !text) return E_FAIL;
    text->clear();  // a password set here is never read back
    return S_OK;
}

HRESULT CDdmAdpt_PasswordWithEncrypting::SetText(PDEVMODEW devmode, DWORD size, DDMID id, const std::u16string& text)
{
    PCSTR feature = PlainFeature(id);
    if (!feature) return E_FAIL;
    if (text.empty()) return S_FALSE;  // an empty text leaves the stored password
    const std::string plain = WideToUtf8(text);
    // The limit counts UTF-8 bytes, so text beyond ASCII reaches it sooner: five characters of two
    // bytes each count as 10. A text that fits the character capacity can therefore still be
    // refused.
    if (plain.size() > MaxLength(Manager(), feature)) return E_INVALIDARG;
    return WriteOption(devmode, size, feature, plain.c_str());
}

// ---- CDdmJobHeaderReader ------------------------------------------------------------------------------

CDdmJobHeaderReader::CDdmJobHeaderReader(CDeviceModelMgr* manager)
    : passwords_(std::make_unique<CDdmAdpt_Password>(manager))
{
}

CDdmJobHeaderReader::~CDdmJobHeaderReader() = default;

// Calls the private ReadProtected as a friend, on an adapter the reader owns. The manager's
// numbered operations would end in GetText, which denies the read.
HRESULT CDdmJobHeaderReader::GetProtectedPassword(PDEVMODEW devmode, DWORD size, DDMID id, std::string* text)
{
    return passwords_->ReadProtected(devmode, size, id, text);
}

}  // namespace Qvpf
