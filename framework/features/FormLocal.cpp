#include "framework/features/FormLocal.h"

#include <algorithm>

#include "framework/util/TextConversion.h"
#include "qvplatform/Scoped.h"
#include "win/error.h"
#include "win/registry.h"

namespace Qvpf {

namespace {

constexpr char16_t kFormLength[] = u"FormLength";
constexpr char16_t kFormWidth[] = u"FormWidth";
constexpr char16_t kFormPaperType[] = u"FormPaperType";
// A registry key name has at most 255 characters.
constexpr DWORD kMaxKeyNameLength = 255;


// The REG_DWORD value; false when it is missing or of another type or size.
bool ReadDword(HKEY key, const char16_t* name, DWORD* value)
{
    DWORD type = 0, data = 0, size = sizeof data;
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&data), &size) != ERROR_SUCCESS ||
        type != REG_DWORD || size != sizeof data)
        return false;
    *value = data;
    return true;
}

bool WriteDword(HKEY key, const char16_t* name, DWORD value)
{
    return RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value) ==
           ERROR_SUCCESS;
}

// A length the store accepts: positive as a signed 32-bit number.
bool IsValidLength(DWORD value) { return value > 0 && value <= 0x7FFFFFFF; }

std::u16string LowerAscii(std::u16string text)
{
    for (auto& c : text)
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    return text;
}

}  // namespace

CFormLocal::CFormLocal(HANDLE printer, int maximum, const std::u16string& decimalComma, const std::u16string& keyPath)
    : CAbstractForm(FormStoreType_Local, printer, maximum, decimalComma),
      // A path too long for the registry's path buffers is refused as a whole, never cut to another key.
      keyPath_(keyPath.size() < MAX_PATH ? keyPath : std::u16string())
{
}

std::u16string CFormLocal::MakeKeyPath(const std::u16string& userRoot)
{
    return userRoot.empty() ? std::u16string() : userRoot + u"\\CustomForms";
}

bool CFormLocal::WriteForm(const FormRecord& record)
{
    if (keyPath_.empty() || !IsValidFormName(record.formName) || record.width <= 0 || record.length <= 0)
        return false;
    const std::u16string subKey = keyPath_ + u"\\" + WideToHexText(record.formName);
    qvp::ScopedKey key;
    DWORD disposition = 0;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, subKey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, qvp::Out(key), &disposition) != ERROR_SUCCESS)
        return false;
    if (WriteDword(key.get(), kFormLength, static_cast<DWORD>(record.length)) &&
        WriteDword(key.get(), kFormWidth, static_cast<DWORD>(record.width)) &&
        WriteDword(key.get(), kFormPaperType, record.paperType))
        return true;
    // A form this call began is removed again, so that no half-written form is left behind; an existing
    // form keeps what it had before the failing write.
    if (disposition == REG_CREATED_NEW_KEY) {
        key.reset();
        RegDeleteKeyW(HKEY_CURRENT_USER, subKey.c_str());
    }
    return false;
}

bool CFormLocal::AddForm(const FormRecord& record)
{
    if (!WriteForm(record)) return false;
    Reload();
    return true;
}

bool CFormLocal::UpdateForm(const FormRecord& record) { return AddForm(record); }

bool CFormLocal::DeleteForm(const FormRecord& record)
{
    // An empty name would name the CustomForms key itself.
    if (keyPath_.empty() || !IsValidFormName(record.formName)) return false;
    qvp::ScopedKey key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, keyPath_.c_str(), 0, KEY_ALL_ACCESS, qvp::Out(key)) != ERROR_SUCCESS)
        return false;
    if (RegDeleteKeyW(key.get(), WideToHexText(record.formName).c_str()) != ERROR_SUCCESS) return false;
    Reload();
    return true;
}

bool CFormLocal::Reload()
{
    if (keyPath_.empty()) return false;
    qvp::ScopedKey key;
    LSTATUS status = RegOpenKeyExW(HKEY_CURRENT_USER, keyPath_.c_str(), 0, KEY_READ, qvp::Out(key));
    if (status == ERROR_FILE_NOT_FOUND) {
        // No form was ever stored, or every one was removed with the key.
        forms_.clear();
        return true;
    }
    if (status != ERROR_SUCCESS) return false;

    // The names first, so that forms added or removed meanwhile do not shift the enumeration.
    std::vector<std::u16string> names;
    for (DWORD index = 0;; ++index) {
        WCHAR name[kMaxKeyNameLength + 1];
        DWORD length = kMaxKeyNameLength + 1;
        status = RegEnumKeyExW(key.get(), index, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_NO_MORE_ITEMS) break;
        if (status != ERROR_SUCCESS) return false;
        names.emplace_back(name, length);
    }

    forms_.clear();
    CPaperLabeler labeler = MakeLabeler();
    for (const auto& keyName : names) {
        if (forms_.size() >= static_cast<size_t>(maximum_)) break;
        // A key whose name is not exactly a form name in hexadecimal is no form of this store.
        std::u16string formName = HexTextToWide(keyName);
        if (!IsValidFormName(formName) || WideToHexText(formName) != LowerAscii(keyName)) continue;
        qvp::ScopedKey formKey;
        if (RegOpenKeyExW(key.get(), keyName.c_str(), 0, KEY_QUERY_VALUE, qvp::Out(formKey)) != ERROR_SUCCESS)
            continue;
        DWORD length = 0, width = 0, paperType = 0;
        // A form lacking its size (half written, or damaged) is passed over; the forms after it still load.
        if (!ReadDword(formKey.get(), kFormLength, &length) || !ReadDword(formKey.get(), kFormWidth, &width) ||
            !IsValidLength(length) || !IsValidLength(width))
            continue;
        if (!ReadDword(formKey.get(), kFormPaperType, &paperType)) paperType = 0;

        FormRecord record;
        record.id = kLocalFormPaperId;
        record.width = static_cast<int32_t>(width);
        record.length = static_cast<int32_t>(length);
        record.area = {0, record.length, record.width, 0};
        record.storeType = FormStoreType_Local;
        record.spoolerFlags = 0;
        record.paperType = paperType;
        record.formName = std::move(formName);
        record.internalName = MakeInternalName(static_cast<int>(forms_.size()) + 1);
        record.displayName = MakeDisplayName(labeler, record.formName, record.width, record.length);
        forms_.push_back(std::move(record));
    }
    return true;
}

bool CFormLocal::IsNameUsed(const std::u16string& name, DWORD storeType, DWORD* flags)
{
    if (storeType != FormStoreType_Local) return false;
    bool used =
        std::any_of(forms_.begin(), forms_.end(), [&](const FormRecord& form) { return form.formName == name; });
    // A stored form that the store does not show (one beyond the maximum, or one without a readable size)
    // owns its name all the same: adding a form of that name would overwrite it.
    if (!used && !keyPath_.empty() && IsValidFormName(name)) {
        qvp::ScopedKey key;
        used = RegOpenKeyExW(HKEY_CURRENT_USER, (keyPath_ + u"\\" + WideToHexText(name)).c_str(), 0, KEY_QUERY_VALUE,
                             qvp::Out(key)) == ERROR_SUCCESS;
    }
    if (used && flags) *flags = 0;
    return used;
}

std::string CFormLocal::MakeInternalName(int number) { return "QVL_" + std::to_string(number); }

}  // namespace Qvpf
