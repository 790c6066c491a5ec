// CFormLocal: the current user's own forms, one registry key per form below HKEY_CURRENT_USER in
// "<per-user root>\CustomForms". A form's key name is its name as four lower-case hexadecimal digits per
// UTF-16 unit; its values are the REG_DWORDs "FormWidth", "FormLength" and (optional) "FormPaperType".
// Every printer whose model shares the per-user root shares these forms.
#pragma once

#include <string>

#include "framework/features/AbstractForm.h"

namespace Qvpf {

class CFormLocal : public CAbstractForm {
public:
    // keyPath is the CustomForms key below HKEY_CURRENT_USER; an empty path (the printer's per-user
    // root is unknown) or one of MAX_PATH characters or more makes every read and write fail.
    CFormLocal(HANDLE printer, int maximum, const std::u16string& decimalComma, const std::u16string& keyPath);
    ~CFormLocal() override = default;

    // Writes length, width and paper type under the form's key (an existing form of that name is
    // overwritten). False for a name that is empty, longer than kMaxFormNameLength or holds a zero, and
    // for a size that is not positive; a failed write removes a key it created.
    bool AddForm(const FormRecord& record) override;
    bool UpdateForm(const FormRecord& record) override;
    // Removes the form's key; false when there is none.
    bool DeleteForm(const FormRecord& record) override;
    // Loads up to the maximum forms in registry order; a key that is not a valid form (a value missing
    // or not positive, a name that does not decode or is too long) is skipped.
    bool Reload() override;
    // True (flags 0) when the store type is Local and a loaded form has exactly this name, or the store
    // keeps a form of this name that it does not show.
    bool IsNameUsed(const std::u16string& name, DWORD storeType, DWORD* flags) override;
    // "QVL_" and the number.
    std::string MakeInternalName(int number) override;

    const std::u16string& GetKeyPath() const { return keyPath_; }

    // "<per-user root>\CustomForms".
    static std::u16string MakeKeyPath(const std::u16string& userRoot);

private:
    bool WriteForm(const FormRecord& record);

    std::u16string keyPath_;
};

}  // namespace Qvpf
