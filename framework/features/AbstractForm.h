// CAbstractForm: one store of the custom form database, the user's local forms (CFormLocal) or the
// spooler's common forms (CFormCommon). A store keeps its forms in load order and changes them only by
// Reload, which it runs after every successful add, update or delete. Stores take no lock: the form
// database (CForm) serialises every call.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "framework/description/DeviceDescription.h"
#include "framework/description/ResourceHandler.h"
#include "framework/features/FormRecord.h"
#include "framework/features/PaperTexts.h"
#include "win/types.h"

namespace Qvpf {

// The purpose code under which the custom-form dialog edits a common form (CanEdit, CForm::CheckForm).
constexpr int kFormEditPurpose = 3;

class CAbstractForm {
public:
    // The printer handle is not owned. maximum is the largest number of forms the store shows (negative
    // counts as 0).
    CAbstractForm(DWORD storeType, HANDLE printer, int maximum, const std::u16string& decimalComma);
    virtual ~CAbstractForm() = default;
    CAbstractForm(const CAbstractForm&) = delete;
    CAbstractForm& operator=(const CAbstractForm&) = delete;

    // Writes the form to the store, then reloads; false (nothing reloaded) when the store refuses it.
    virtual bool AddForm(const FormRecord& record) = 0;
    virtual bool UpdateForm(const FormRecord& record) = 0;
    virtual bool DeleteForm(const FormRecord& record) = 0;
    // The first loaded form whose form name equals name exactly.
    virtual bool GetFormByName(const std::u16string& name, FormRecord* record);
    // The first loaded form whose internal name equals name exactly.
    virtual bool FindForm(const std::string& internalName, FormRecord* record);
    // Appends the store's forms (or, where a store keeps them, the forms it does not show) to the list.
    virtual bool AppendForms(std::vector<FormRecord>* forms, bool remaining);
    // True when the record's store type is this store's.
    virtual bool OwnsForm(const FormRecord& record);
    // Reads the store afresh; false, with the old forms kept, when the store cannot be read.
    virtual bool Reload() = 0;
    // True when the store of the given type holds a form of that name; *flags receives its spooler flags.
    virtual bool IsNameUsed(const std::u16string& name, DWORD storeType, DWORD* flags) = 0;
    // Whether the user may edit the form for the purpose the caller names.
    virtual bool CanEdit(const FormRecord& record, int purpose);
    virtual void SetPrinter(HANDLE printer);
    virtual void SetDecimalComma(const std::u16string& decimalComma);
    // A copy of the store's forms (or of the forms it does not show).
    virtual std::vector<FormRecord> GetForms(bool remaining);
    // Replaces the forms by a copy of the list.
    virtual void CopyFormsFrom(const std::vector<FormRecord>& forms);
    // The internal name of the form at the 1-based number.
    virtual std::string MakeInternalName(int number) = 0;
    virtual int GetMaxForms();
    virtual std::u16string GetDecimalComma();

    // The model whose strings label the forms (display names); not owned. Without one, or without its
    // label strings, a form's display name is its name.
    void SetDescription(CDeviceDescription_PlugIn* description);

    DWORD GetStoreType() const { return storeType_; }
    HANDLE GetPrinter() const { return printer_; }

protected:
    // What labels the forms of one reload: the model's paper label strings, read once.
    CPaperLabeler MakeLabeler() const;
    // The text shown for a form: its name and its size in the user's units.
    static std::u16string MakeDisplayName(CPaperLabeler& labeler, const std::u16string& name, int32_t width,
                                          int32_t length);

    std::vector<FormRecord> forms_;
    HANDLE printer_;
    std::u16string decimalComma_;
    DWORD storeType_;
    int maximum_;
    CDeviceDescription_PlugIn* description_ = nullptr;
    std::unique_ptr<CResourceHandler> resources_;
};

}  // namespace Qvpf
