/*
 * Forwards each operation to the matching spooler call at level 1, the level whose structure is
 * FORM_INFO_1W, with the handle held at that moment.
 */
#include "framework/features/FormDBAccess.h"

#include "win/spooler.h"

namespace Qvpf {

BOOL CFormDBAccess::AddForm(const FORM_INFO_1W& form)
{
    // The spooler call takes a non-const pointer, hence the copy; it is shallow, so pName still
    // points to the caller's text.
    FORM_INFO_1W copy = form;
    return AddFormW(printer_, 1, reinterpret_cast<LPBYTE>(&copy));
}

BOOL CFormDBAccess::DeleteForm(const std::u16string& name) { return DeleteFormW(printer_, name.c_str()); }

BOOL CFormDBAccess::EnumForms(BYTE* buffer, DWORD bufferSize, DWORD* needed, DWORD* returned)
{
    return EnumFormsW(printer_, 1, buffer, bufferSize, needed, returned);
}

BOOL CFormDBAccess::SetForm(const std::u16string& name, const FORM_INFO_1W& form)
{
    FORM_INFO_1W copy = form;
    return SetFormW(printer_, name.c_str(), 1, reinterpret_cast<LPBYTE>(&copy));
}

BOOL CFormDBAccess::GetForm(const std::u16string& name, BYTE* buffer, DWORD bufferSize, DWORD* needed)
{
    return GetFormW(printer_, name.c_str(), 1, buffer, bufferSize, needed);
}

}  // namespace Qvpf
