// CFormCommon: the spooler's form database, which every user of the machine shares. The store shows the
// user forms (except names beginning with a backslash, which the system keeps for itself) and the printer
// forms the model lists by name; built-in forms and the rest are kept as the remaining forms.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "framework/features/AbstractForm.h"
#include "framework/features/FormDBAccess.h"

namespace Qvpf {

// The description string ids that name the printer forms a model shows, in order.
constexpr DWORD kListedPrinterFormFirstId = 20110;
constexpr DWORD kListedPrinterFormCount = 20;

class CFormCommon : public CAbstractForm {
public:
    // listedPrinterForms: the names of the printer forms (FORM_PRINTER) the store may show.
    CFormCommon(HANDLE printer, int maximum, const std::u16string& decimalComma,
                std::vector<std::u16string> listedPrinterForms);
    ~CFormCommon() override = default;

    // AddFormW, SetFormW under the record's form name, DeleteFormW of it; then Reload.
    bool AddForm(const FormRecord& record) override;
    bool UpdateForm(const FormRecord& record) override;
    bool DeleteForm(const FormRecord& record) override;
    bool AppendForms(std::vector<FormRecord>* forms, bool remaining) override;
    // Reads the spooler's forms; false, with both lists kept, when they cannot be read.
    bool Reload() override;
    // For store type Common, reads the spooler's forms afresh and compares names without regard to ASCII
    // case, built-in and printer forms included; *flags receives the match's spooler flags.
    bool IsNameUsed(const std::u16string& name, DWORD storeType, DWORD* flags) override;
    // Only purpose 3; never a built-in form; a printer form only when the model lists it.
    bool CanEdit(const FormRecord& record, int purpose) override;
    void SetPrinter(HANDLE printer) override;
    std::vector<FormRecord> GetForms(bool remaining) override;
    // "QVC_" and the number.
    std::string MakeInternalName(int number) override;

    const std::vector<std::u16string>& GetListedPrinterForms() const { return listed_; }

private:
    // The spooler's forms in its order; false when they cannot be read.
    bool ReadSpoolerForms(std::vector<FormRecord>* forms);
    bool IsListed(const std::u16string& name) const;

    std::vector<FormRecord> remaining_;
    std::unique_ptr<CFormDBAccess> access_;
    std::vector<std::u16string> listed_;
};

}  // namespace Qvpf
