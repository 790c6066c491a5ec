/*
 * Checks, clears and compares form records and converts them to and from the spooler's
 * FORM_INFO_1W. The two conversions mirror each other for size, area, flags and name; the other
 * fields have no place in the spooler's structure.
 */
#include "framework/features/FormRecord.h"

namespace Qvpf {

bool IsValidFormName(const std::u16string& name)
{
    // A zero inside the name would end it early wherever it is passed on as a C string.
    return !name.empty() && name.size() <= kMaxFormNameLength && name.find(u'\0') == std::u16string::npos;
}

void InitFormRecord(FormRecord* record)
{
    if (!record) return;
    record->internalName.clear();
    record->formName.clear();
    record->displayName.clear();
    record->paperType = 0;
}

// Leaves displayName out, so records that differ only in that text are equal.
bool FormRecordsEqual(const FormRecord& a, const FormRecord& b)
{
    return a.id == b.id && a.width == b.width && a.length == b.length && a.area.left == b.area.left &&
           a.area.top == b.area.top && a.area.right == b.area.right && a.area.bottom == b.area.bottom &&
           a.storeType == b.storeType && a.internalName == b.internalName && a.formName == b.formName &&
           a.spoolerFlags == b.spoolerFlags && a.paperType == b.paperType;
}

void DestroyFormRecord(FormRecord* record)
{
    if (!record) return;
    // Swapping with an empty temporary gives up the string's storage, which clear() need not do.
    std::string().swap(record->internalName);
    std::u16string().swap(record->formName);
    std::u16string().swap(record->displayName);
}

FORM_INFO_1W FormRecordToSpoolerForm(const FormRecord& record)
{
    FORM_INFO_1W form{};
    form.Flags = record.spoolerFlags;
    // Borrowed, not copied: the result is usable only while the record lives and its name is
    // unchanged.
    form.pName = const_cast<LPWSTR>(record.formName.c_str());
    form.Size = {record.width, record.length};
    // The spooler measures top and bottom down from the upper edge, the record up from the lower one.
    form.ImageableArea = {record.area.left, record.area.bottom, record.area.right, record.area.top};
    return form;
}

void SpoolerFormToFormRecord(const FORM_INFO_1W& form, FormRecord* record)
{
    if (!record) return;
    record->width = form.Size.cx;
    record->length = form.Size.cy;
    record->area.left = form.ImageableArea.left;
    record->area.right = form.ImageableArea.right;
    // Undoes the swap made in FormRecordToSpoolerForm, so an area converted both ways comes back
    // the same.
    record->area.top = form.ImageableArea.bottom;
    record->area.bottom = form.ImageableArea.top;
    record->spoolerFlags = form.Flags;
    record->formName = form.pName ? std::u16string(form.pName) : std::u16string();
}

}  // namespace Qvpf
