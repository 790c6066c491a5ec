/*
 * Looks up settings, names and limits for a job and copies them into storage the caller supplies.
 * Most lookups go through the pdev's data manager and report a missing pdev, manager or value as
 * false. CopyFitting refuses a text that does not fit and leaves the buffer alone, whereas the
 * identity fields and the short secure text are cut to their width. The only state kept between
 * calls is the resource DLL name, stored in the pdev by GetResourceStringDllName.
 */
#include "render/output/JobSettingAccessors.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "framework/constraints/Target.h"
#include "framework/description/ResourceAccess.h"
#include "framework/model/IDeviceModelMgr.h"
#include "framework/settings/PreConfigInfo.h"
#include "framework/util/DriverInfo.h"
#include "framework/util/SecureText.h"
#include "framework/util/TextConversion.h"
#include "render/pdev/OemPDEV.h"
#include "render/pdev/RenderPdev.h"
#include "windows.h"

namespace Qvrend {
namespace {

// A null pdev gives a null manager, so the manager test in the callers covers both, and pdev may
// be used after it.
Qvpf::IDeviceModelMgr* ManagerOf(COemPDEVUni* pdev) { return pdev ? pdev->GetDataManager() : nullptr; }

// Copies the text and its terminator when both fit the buffer of size bytes.
bool CopyFitting(const std::string& text, DWORD size, char* buffer)
{
    // The terminator counts: a text of 7 bytes needs a size of 8. On false the buffer is
    // unchanged, so a default placed there by the caller survives.
    if (!buffer || text.size() + 1 > size) return false;
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return true;
}

// Here the size counts characters, not bytes, so a WCHAR array of 512 is passed as 512.
bool CopyFitting(const std::u16string& text, DWORD size, WCHAR* buffer)
{
    if (!buffer || text.size() + 1 > size) return false;
    std::copy_n(text.c_str(), text.size() + 1, buffer);
    return true;
}

// A field of the identity block takes the text up to its width less the terminator.
template <size_t N>
void FillField(WCHAR (&field)[N], const std::u16string& text)
{
    // A field of 16 characters takes at most 15 of the text. The rest is filled with zeros, which
    // terminates it and removes the tail of a longer earlier text.
    size_t count = std::min(text.size(), N - 1);
    std::copy_n(text.data(), count, field);
    std::fill(field + count, field + N, u'\0');
}

}  // namespace

bool GetSettingString(COemPDEVUni* pdev, const char* feature, DWORD size, char* buffer)
{
    Qvpf::IDeviceModelMgr* manager = ManagerOf(pdev);
    std::string option;
    if (!manager || !feature || FAILED(manager->GetOption(std::string(feature), &option))) return false;
    return CopyFitting(option, size, buffer);
}

bool GetSettingValue(COemPDEVUni* pdev, const char* key, DWORD size, char* buffer)
{
    Qvpf::IDeviceModelMgr* manager = ManagerOf(pdev);
    std::string value;
    if (!manager || !key || FAILED(manager->GetGlobalAttribute(std::string(key), &value))) return false;
    return CopyFitting(value, size, buffer);
}

bool GetOptionAttribute(COemPDEVUni* pdev, const char* feature, const char* key, DWORD size, char* buffer)
{
    Qvpf::IDeviceModelMgr* manager = ManagerOf(pdev);
    std::vector<std::string> values;
    // The attribute may have several values; only the first is handed out, and an empty list
    // counts as a failure.
    if (!manager || !feature || !key ||
        FAILED(manager->GetFeatureAttribute(std::string(feature), std::string(key), &values)) || values.empty())
        return false;
    return CopyFitting(values.front(), size, buffer);
}

bool IsBypassPaperTypeAllowed(COemPDEVUni* pdev, const char* paperType)
{
    Qvpf::IDeviceModelMgr* manager = ManagerOf(pdev);
    if (!manager || !paperType || !pdev->GetDescription()) return false;
    Qvpf::OptionList options;
    // The macro yields the list of paper types that may be selected, and a type is allowed only
    // when it is in that list. If the macro cannot be evaluated the answer is false, the same as
    // for a type that is not listed.
    if (!Qvpf::EvaluateConstraintMacro(pdev->GetDescription(), manager, "@CM_PaperType_CanSelectWhen_Duplex",
                                       "BypassPaperType", &options))
        return false;
    return std::find(options.begin(), options.end(), paperType) != options.end();
}

bool GetMailboxNumber(COemPDEVUni* pdev, WCHAR* buffer, DWORD size)
{
    Qvpf::IDeviceModelMgr* manager = ManagerOf(pdev);
    std::u16string name;
    if (!manager || !manager->GetFeatureDisplayName(std::string("MailboxNumber"), &name)) return false;
    return CopyFitting(name, size, buffer);
}

bool GetPJLInfoMaxLength(COemPDEVUni* pdev, const char* option, int* maxLength)
{
    Qvpf::IDeviceModelMgr* manager = ManagerOf(pdev);
    std::vector<std::string> values;
    if (!manager || !option || !maxLength ||
        FAILED(manager->GetOptionAttribute("PJLInfo", std::string(option), "*MaxLength:", &values)) || values.empty())
        return false;
    int32_t value = 0;
    // The value is parsed into a local, so a text that is no number leaves the caller's maxLength
    // as it was.
    if (!Qvpf::ParseSigned(values.front().c_str(), &value)) return false;
    *maxLength = value;
    return true;
}

bool GetResourceStringDllName(COemPDEVUni* pdev, std::u16string* name)
{
    if (!pdev || !name) return false;
    // Only a name that was found is remembered; after a failure the next call searches again.
    if (!pdev->resourceDllName.empty()) {
        *name = pdev->resourceDllName;
        return true;
    }
    // A name longer than a path's 259 characters cannot be a file of the driver folder.
    constexpr size_t kMaxName = 259;
    std::u16string found;
    // The printer's own data comes before the description's default. The value name is a lookup
    // key and must keep exactly this spelling.
    if (!Qvpf::GetPrinterDataString(pdev->GetPrinter(), u"", u"ResourseStringdll", &found) || found.empty()) {
        std::u16string list;
        if (!pdev->GetDescription() || !Qvpf::GetDefaultDllName(pdev->GetDescription(), "String", &list))
            return false;
        // The name is what follows the last comma: "a.dll, b.dll" gives " b.dll", whose blank is
        // then trimmed. A list without a comma is the name itself.
        size_t comma = list.rfind(u',');
        found = comma == std::u16string::npos ? list : list.substr(comma + 1);
        Qvpf::TrimBlanks(&found);
    }
    if (found.empty() || found.size() > kMaxName) return false;
    pdev->resourceDllName = found;
    *name = found;
    return true;
}

bool CopyJobIdentityStrings(COemPDEVUni* pdev, JobIdentity* identity)
{
    DocumentInfoBase* info = pdev ? pdev->GetDocumentInfo() : nullptr;
    if (!info || !identity) return false;
    const Qvpf::CJobInfoRecord& record = info->jobInfo;
    // Each member is read whole and cut to its field; an unset member leaves the field as it was.
    auto fill = [&](DWORD member, auto& field) {
        // The field is taken by reference so that its array width reaches FillField. The buffer
        // length is passed in bytes, twice its element count, and the text ends at its first null
        // character.
        if (record.GetMemberSize(member) == 0) return;
        std::vector<WCHAR> text(static_cast<size_t>(record.GetMemberSize(member)) + 1, u'\0');
        if (!record.GetStringW(member, text.data(), static_cast<DWORD>(text.size() * sizeof(WCHAR)))) return;
        FillField(field, std::u16string(text.data()));
    };
    fill(Qvpf::kHostName, identity->hostName);
    fill(Qvpf::kDocumentName, identity->documentName);
    fill(Qvpf::kLocalAddress, identity->networkAddress);
    fill(Qvpf::kUserName, identity->userName);
    fill(Qvpf::kPrinterName, identity->printerName);
    // True means that a record was there to read, not that any field was filled.
    return true;
}

bool GetPreConfigOutputColor(HANDLE printer)
{
    try {
        Qvpf::CPreConfigInfo info(printer, u"");
        std::string value;
        // Only whether a value is enforced is answered; the value itself is dropped.
        return info.GetEnforcedValue("OutputColor", &value);
    } catch (const std::exception&) {
        // A pre-configuration that cannot be read enforces nothing.
        return false;
    }
}

const BYTE* FindNamedRecord(const BYTE* table, size_t count, const char* name)
{
    if (!table || !name) return nullptr;
    // The name is read as code page 932 first; UTF-8 is tried only when that gives nothing for a
    // name that is not empty.
    std::u16string wanted = Qvpf::MultiByteToWide(name, 932);
    if (wanted.empty() && *name) wanted = Qvpf::Utf8ToWide(name);
    constexpr size_t kKeyCharacters = 32;
    for (size_t i = 0; i < count; ++i) {
        const BYTE* row = table + i * kNamedRecordSize;
        // A key may fill all 32 characters without a terminator, so the copy has one more, kept
        // zero. A wanted name longer than 32 characters cannot match.
        WCHAR key[kKeyCharacters + 1] = {};
        std::memcpy(key, row + kNamedRecordKeyOffset, kKeyCharacters * sizeof(WCHAR));
        std::u16string rowKey(key);
        // An empty key ends the table before count is reached. Testing it before the comparison
        // also keeps an empty name from matching a row.
        if (rowKey.empty()) return nullptr;
        // The answer points into the caller's table and is valid only as long as that is.
        if (rowKey == wanted) return row;
    }
    return nullptr;
}

// The output must have room for 17 bytes, 16 characters and the terminator: an encoding of 24
// characters is cut to its first 16. It is emptied at the start, so a failure leaves an empty
// text.
bool EncodeSecureTextShort(HANDLE printer, const char* text, char* out17)
{
    if (!out17) return false;
    out17[0] = '\0';
    if (!text) return false;
    std::string encoded = Qvpf::EncodePrinterSecureText(printer, text);
    // Nothing encoded from a text that is not empty is a failure; an empty text may encode to
    // nothing and still succeed.
    if (encoded.empty() && *text) return false;
    constexpr size_t kMaxCharacters = 16;
    size_t count = std::min(encoded.size(), kMaxCharacters);
    std::memcpy(out17, encoded.data(), count);
    out17[count] = '\0';
    return true;
}

}  // namespace Qvrend
