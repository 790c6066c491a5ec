/*
 * Keeps two lists filled from one reading of the spooler's forms: those shown and those held back.
 * Reload reads through access_ and sorts each form into one list or the other. AddForm, UpdateForm
 * and DeleteForm change the spooler first and then call Reload, so the lists are not patched in
 * place. AppendForms and GetForms answer from the lists as the last successful Reload left them,
 * while IsNameUsed asks the spooler again.
 */
#include "framework/features/FormCommon.h"

#include <cstdint>

#include "win/error.h"

namespace Qvpf {

namespace {

// The spooler's list may grow between the size query and the read (another process adds a form); the read
// is tried again a few times, each with the newly needed size.
constexpr int kReadAttempts = 4;

char16_t FoldAscii(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c; }

// Folds only a to z, so "a4" equals "A4", while accented letters that differ in case stay
// different.
bool EqualIgnoringAsciiCase(const std::u16string& a, const std::u16string& b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
    return true;
}


}  // namespace

CFormCommon::CFormCommon(HANDLE printer, int maximum, const std::u16string& decimalComma,
                         std::vector<std::u16string> listedPrinterForms)
    : CAbstractForm(FormStoreType_Common, printer, maximum, decimalComma),
      access_(std::make_unique<CFormDBAccess>(printer)),
      listed_(std::move(listedPrinterForms))
{
}

bool CFormCommon::ReadSpoolerForms(std::vector<FormRecord>* forms)
{
    DWORD needed = 0, returned = 0;
    if (access_->EnumForms(nullptr, 0, &needed, &returned)) return false;  // a list without a byte
    for (int attempt = 0; attempt < kReadAttempts; ++attempt) {
        // Judges the error left by the size query or, on later rounds, by the read that just
        // failed; anything but a buffer that was too small ends the attempts.
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || needed == 0) return false;
        // Held in 64-bit units so that the FORM_INFO_1W structures at its start are aligned.
        std::vector<uint64_t> buffer((needed + sizeof(uint64_t) - 1) / sizeof(uint64_t));
        // The call overwrites needed, so the size of this buffer is kept apart for the check after
        // it.
        const DWORD size = needed;
        if (!access_->EnumForms(reinterpret_cast<BYTE*>(buffer.data()), size, &needed, &returned)) continue;
        // Multiplied in 64 bits, so that a large count cannot wrap round and pass.
        if (static_cast<uint64_t>(returned) * sizeof(FORM_INFO_1W) > size) return false;
        const auto* infos = reinterpret_cast<const FORM_INFO_1W*>(buffer.data());
        forms->clear();
        forms->reserve(returned);
        for (DWORD i = 0; i < returned; ++i) {
            FormRecord record;
            // Copies the name, since pName points into the buffer, which is gone after the return.
            SpoolerFormToFormRecord(infos[i], &record);
            record.id = i + 1;
            forms->push_back(std::move(record));
        }
        return true;
    }
    return false;
}

bool CFormCommon::IsListed(const std::u16string& name) const
{
    // An exact comparison, unlike the one in IsNameUsed: a listed "Roll" does not admit a printer
    // form called "ROLL".
    for (const auto& listed : listed_)
        if (listed == name) return true;
    return false;
}

// Ids and internal names follow the spooler's order and count the forms held back too. With a
// maximum of 2 and the forms built-in, user A, user \B, user C, user D, the store shows A as QVC_2
// and C as QVC_4; forms 1, 3 and 5 go to the remaining list, D because the store is already full.
bool CFormCommon::Reload()
{
    std::vector<FormRecord> spoolerForms;
    if (!ReadSpoolerForms(&spoolerForms)) return false;
    forms_.clear();
    remaining_.clear();
    CPaperLabeler labeler = MakeLabeler();
    for (auto& record : spoolerForms) {
        record.storeType = FormStoreType_Common;
        record.internalName = MakeInternalName(static_cast<int>(record.id));
        record.paperType = 0;
        record.displayName = MakeDisplayName(labeler, record.formName, record.width, record.length);
        bool shown = false;
        if (forms_.size() < static_cast<size_t>(maximum_) && record.spoolerFlags != FORM_BUILTIN) {
            if (record.spoolerFlags == FORM_PRINTER) shown = IsListed(record.formName);
            else
                // User forms whose names begin with a backslash are the system's own.
                shown = record.spoolerFlags != FORM_USER || record.formName.empty() || record.formName[0] != u'\\';
        }
        (shown ? forms_ : remaining_).push_back(std::move(record));
    }
    return true;
}

bool CFormCommon::AddForm(const FormRecord& record)
{
    if (!IsValidFormName(record.formName)) return false;
    if (!access_->AddForm(FormRecordToSpoolerForm(record))) return false;
    // The reload's result is not passed on: true means that the spooler took the change, and after
    // a failed reload the lists keep their earlier contents.
    Reload();
    return true;
}

bool CFormCommon::UpdateForm(const FormRecord& record)
{
    if (!IsValidFormName(record.formName)) return false;
    // The record's name both selects the form and is written as its name, so an update cannot
    // rename a form.
    if (!access_->SetForm(record.formName, FormRecordToSpoolerForm(record))) return false;
    Reload();
    return true;
}

bool CFormCommon::DeleteForm(const FormRecord& record)
{
    if (!IsValidFormName(record.formName)) return false;
    if (!access_->DeleteForm(record.formName)) return false;
    Reload();
    return true;
}

bool CFormCommon::AppendForms(std::vector<FormRecord>* forms, bool remaining)
{
    if (!forms) return false;
    const auto& source = remaining ? remaining_ : forms_;
    forms->insert(forms->end(), source.begin(), source.end());
    return true;
}

bool CFormCommon::IsNameUsed(const std::u16string& name, DWORD storeType, DWORD* flags)
{
    if (storeType != FormStoreType_Common) return false;
    std::vector<FormRecord> spoolerForms;
    if (!ReadSpoolerForms(&spoolerForms)) return false;
    for (const auto& form : spoolerForms)
        if (EqualIgnoringAsciiCase(form.formName, name)) {
            if (flags) *flags = form.spoolerFlags;
            return true;
        }
    return false;
}

bool CFormCommon::CanEdit(const FormRecord& record, int purpose)
{
    if (purpose != kFormEditPurpose) return false;
    if (record.spoolerFlags == FORM_BUILTIN) return false;
    if (record.spoolerFlags == FORM_PRINTER) return IsListed(record.formName);
    return true;
}

void CFormCommon::SetPrinter(HANDLE printer)
{
    CAbstractForm::SetPrinter(printer);
    // access_ holds its own copy of the handle, so both must change together; the lists are not
    // read again here.
    access_->SetPrinter(printer);
}

std::vector<FormRecord> CFormCommon::GetForms(bool remaining) { return remaining ? remaining_ : forms_; }

std::string CFormCommon::MakeInternalName(int number) { return "QVC_" + std::to_string(number); }

}  // namespace Qvpf
