/*
 * Supplies what the form stores share: exact-name lookups over the list in memory, copies of that
 * list, and display labels built from the model's strings. The lookups see only what was last put
 * into forms_, either by a derived class or by CopyFormsFrom.
 */
#include "framework/features/AbstractForm.h"

#include <algorithm>

namespace Qvpf {

CAbstractForm::CAbstractForm(DWORD storeType, HANDLE printer, int maximum, const std::u16string& decimalComma)
    : printer_(printer), decimalComma_(decimalComma), storeType_(storeType), maximum_(std::max(maximum, 0))
{
}

bool CAbstractForm::GetFormByName(const std::u16string& name, FormRecord* record)
{
    // The record is written only on a match, so the caller's value survives a miss.
    if (!record) return false;
    for (const auto& form : forms_)
        if (form.formName == name) {
            *record = form;
            return true;
        }
    return false;
}

bool CAbstractForm::FindForm(const std::string& internalName, FormRecord* record)
{
    if (!record) return false;
    for (const auto& form : forms_)
        if (form.internalName == internalName) {
            *record = form;
            return true;
        }
    return false;
}

// No separate list of unshown forms is kept here, so remaining changes nothing, in GetForms
// either.
bool CAbstractForm::AppendForms(std::vector<FormRecord>* forms, bool /*remaining*/)
{
    if (!forms) return false;
    forms->insert(forms->end(), forms_.begin(), forms_.end());
    return true;
}

bool CAbstractForm::OwnsForm(const FormRecord& record) { return record.storeType == storeType_; }

bool CAbstractForm::CanEdit(const FormRecord& /*record*/, int /*purpose*/) { return true; }

void CAbstractForm::SetPrinter(HANDLE printer) { printer_ = printer; }

void CAbstractForm::SetDecimalComma(const std::u16string& decimalComma) { decimalComma_ = decimalComma; }

void CAbstractForm::SetDescription(CDeviceDescription_PlugIn* description)
{
    // The same description keeps the resource handler already built for its folder; a null one
    // drops the handler.
    if (description == description_) return;
    description_ = description;
    resources_ = description ? std::make_unique<CResourceHandler>(description->GetSourceFolder()) : nullptr;
}

std::vector<FormRecord> CAbstractForm::GetForms(bool /*remaining*/) { return forms_; }

// Changes only the list in memory; maximum_ is not applied to it.
void CAbstractForm::CopyFormsFrom(const std::vector<FormRecord>& forms) { forms_ = forms; }

int CAbstractForm::GetMaxForms() { return maximum_; }

std::u16string CAbstractForm::GetDecimalComma() { return decimalComma_; }

// SetDescription and SetDecimalComma change what a labeler is built from, so one made earlier does
// not follow them.
CPaperLabeler CAbstractForm::MakeLabeler() const
{
    return CPaperLabeler(resources_.get(), description_, decimalComma_);
}

std::u16string CAbstractForm::MakeDisplayName(CPaperLabeler& labeler, const std::u16string& name, int32_t width,
                                              int32_t length)
{
    // The model's paper label ("name (210 x 297 mm)" or in inches, by the user's measurement system); a model
    // without the label strings shows the bare name rather than nothing.
    std::u16string label = labeler.Label(name, width, length);
    return label.empty() ? name : label;
}

}  // namespace Qvpf
