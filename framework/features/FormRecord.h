// FormRecord: one paper form of the custom form database, also the record the paper-size features keep
// for each of their paper options. Lengths are thousandths of a millimetre; the imageable area's top and
// bottom are heights above the lower paper edge (the spooler measures them down from the upper edge).
#pragma once

#include <cstdint>
#include <string>

#include "win/types.h"

namespace Qvpf {

// Store types of a record. The form database uses Common and Local; the paper-size features also use 0
// and 3 for records of their own.
enum FormStoreType : DWORD {
    FormStoreType_Common = 1,
    FormStoreType_Local = 2,
};

// The paper number every local form reports in a DEVMODE.
constexpr DWORD kLocalFormPaperId = 256;
// A form name fits a DEVMODE's dmFormName with its terminating zero: at most 31 UTF-16 units.
constexpr size_t kMaxFormNameLength = CCHFORMNAME - 1;

struct FormArea {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

struct FormRecord {
    // DEVMODE paper number: a common form's spooler position + 1; kLocalFormPaperId for local forms.
    DWORD id = 0;
    int32_t width = 0;
    int32_t length = 0;
    FormArea area;
    DWORD storeType = 0;
    // The option keyword the form is listed under: "QVC_" or "QVL_" and a decimal number.
    std::string internalName;
    // The user's name for the form (the spooler's form name for common forms).
    std::u16string formName;
    // FORM_USER, FORM_BUILTIN or FORM_PRINTER; 0 for local forms.
    DWORD spoolerFlags = 0;
    // Name and size as the user sees them; never compared.
    std::u16string displayName;
    DWORD paperType = 0;
};

// A name a form can have: not empty, at most kMaxFormNameLength units, without a zero.
bool IsValidFormName(const std::u16string& name);

// Empties the three texts and sets the paper type to 0; the numbers are left to whoever fills the record.
void InitFormRecord(FormRecord* record);
// True when every field but the display name matches (texts exactly).
bool FormRecordsEqual(const FormRecord& a, const FormRecord& b);
// Releases the record's texts.
void DestroyFormRecord(FormRecord* record);

// The spooler's form for a record: flags, name, size, and the area with top and bottom exchanged. The
// returned pName points into record->formName, so the record must outlive the form.
FORM_INFO_1W FormRecordToSpoolerForm(const FormRecord& record);
// Fills size, area (top and bottom exchanged), spooler flags and form name from a spooler form; the other
// fields are left as they were. A null name gives the empty name.
void SpoolerFormToFormRecord(const FORM_INFO_1W& form, FormRecord* record);

}  // namespace Qvpf
