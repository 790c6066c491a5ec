// CFormDBAccess: the spooler's forms calls (level 1) for one printer handle. Each operation answers the
// spooler call's BOOL and leaves its error in GetLastError.
#pragma once

#include <string>

#include "win/types.h"

namespace Qvpf {

class CFormDBAccess {
public:
    // The handle is not owned; it must stay open while this object uses it.
    explicit CFormDBAccess(HANDLE printer) : printer_(printer) {}
    virtual ~CFormDBAccess() = default;
    CFormDBAccess(const CFormDBAccess&) = delete;
    CFormDBAccess& operator=(const CFormDBAccess&) = delete;

    virtual BOOL AddForm(const FORM_INFO_1W& form);
    virtual BOOL DeleteForm(const std::u16string& name);
    virtual BOOL EnumForms(BYTE* buffer, DWORD bufferSize, DWORD* needed, DWORD* returned);
    virtual BOOL SetForm(const std::u16string& name, const FORM_INFO_1W& form);
    virtual BOOL GetForm(const std::u16string& name, BYTE* buffer, DWORD bufferSize, DWORD* needed);
    virtual void SetPrinter(HANDLE printer) { printer_ = printer; }

    HANDLE GetPrinter() const { return printer_; }

private:
    HANDLE printer_;
};

}  // namespace Qvpf
