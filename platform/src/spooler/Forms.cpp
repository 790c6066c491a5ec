// The forms database: the built-in forms and the user's forms, shared by every printer.
#include <cstdlib>
#include <stdexcept>

#include "qvplatform/Platform.h"
#include "qvplatform/Scoped.h"
#include "qvplatform/Spooler.h"
#include "spooler/BuiltinForms.h"
#include "spooler/Spooler.h"
#include "win/registry.h"
#include "win/text.h"

using namespace qvp;
using namespace qvp::spooler;

namespace {

// Answers the form calls of the spooler API from one list: the built-in table followed by the rows
// of spl_forms. Each call loads that list afresh, so nothing is cached between calls, and looks
// names up in it without regard to case. The changing calls pass ChangeGuard, check the caller's
// form where one is given, then write the table and its registry mirror inside one transaction,
// committing last. An early return or an exception therefore leaves the commit undone.
struct Form {
    DWORD flags;
    std::u16string name;
    SIZEL size;
    RECTL area;
};

// The order is part of the result: CustomFormOfPaperNumber takes a form's place in this list,
// counted from 1, as its paper number. Built-in forms must stay first and user forms must follow
// by seq, or stored numbers would name other forms.
std::vector<Form> LoadForms()
{
    std::vector<Form> forms;
    // A built-in form's imageable area is the whole sheet, from 0,0 to cx,cy.
    for (const auto& b : kBuiltinForms) forms.push_back({FORM_BUILTIN, b.name, {b.cx, b.cy}, {0, 0, b.cx, b.cy}});
    // The lock is recursive, so AddFormW, SetFormW and DeleteFormW can load the list in the middle
    // of their own transaction.
    std::lock_guard<std::recursive_mutex> guard(state::Lock());
    EnsureSchema();
    state::Stmt st(state::Db().Handle(),
                   "SELECT flags, name, cx, cy, left_, top_, right_, bottom_ FROM spl_forms ORDER BY seq");
    while (st.Step()) {
        Form f;
        f.flags = static_cast<DWORD>(st.Int(0));
        f.name = ToUtf16(st.Text(1));
        f.size = {static_cast<LONG>(st.Int(2)), static_cast<LONG>(st.Int(3))};
        f.area = {static_cast<LONG>(st.Int(4)), static_cast<LONG>(st.Int(5)), static_cast<LONG>(st.Int(6)),
                  static_cast<LONG>(st.Int(7))};
        forms.push_back(std::move(f));
    }
    return forms;
}

// The result points into the caller's vector and is valid only as long as that vector lives
// unchanged. The first match wins, so a built-in form comes before a user form of the same name.
const Form* FindForm(const std::vector<Form>& forms, const std::u16string& name)
{
    for (const auto& f : forms)
        if (_wcsicmp(f.name.c_str(), name.c_str()) == 0) return &f;
    return nullptr;
}

// With a null slot the name is still passed to the writer and only the copy of the structure is
// left out, so the measuring and the filling pass ask for the same strings.
void FillForm(InfoWriter& w, BYTE* slot, const Form& f)
{
    FORM_INFO_1W info{};
    info.Flags = f.flags;
    info.pName = w.String(f.name);
    info.Size = f.size;
    info.ImageableArea = f.area;
    if (slot) std::memcpy(slot, &info, sizeof info);
}

bool IsFormSide(LONG side) { return side >= kMinFormSide && side <= kMaxFormSide; }

// Checks a caller's form: a name and a size that fit a DEVMODE, and an imageable area on the sheet.
bool CheckForm(const FORM_INFO_1W* form)
{
    // A name needs room for its terminator within CCHFORMNAME characters, hence >= and not >.
    if (!form->pName || !*form->pName || wcslen16(form->pName) >= CCHFORMNAME) {
        SetLastError(ERROR_INVALID_FORM_NAME);
        return false;
    }
    const auto& a = form->ImageableArea;
    // Edges may touch the sheet's border but not cross it, and the area may not be empty. On a
    // sheet 210000 wide, a right edge of 210000 passes and 210001 fails; left equal to right fails
    // too.
    if (!IsFormSide(form->Size.cx) || !IsFormSide(form->Size.cy) || a.left < 0 || a.top < 0 ||
        a.right > form->Size.cx || a.bottom > form->Size.cy || a.left >= a.right || a.top >= a.bottom) {
        SetLastError(ERROR_INVALID_FORM_SIZE);
        return false;
    }
    // FORM_BUILTIN is refused here because SetFormW and DeleteFormW turn away any form with that
    // flag: a stored one could never be changed or removed.
    if (form->Flags != FORM_USER && form->Flags != FORM_PRINTER) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    return true;
}

// The user forms are also values of the forms key of the machine's registry, as Windows keeps them, so
// that the key's last write time tells when the database last changed. Each value is the form's size,
// imageable area and flags as seven DWORDs.
constexpr char16_t kFormsKey[] = u"SYSTEM\\CurrentControlSet\\Control\\Print\\Forms";

// Creates the key when it is missing, so callers need not care whether a user form was ever added.
// Failure is thrown, which keeps a calling transaction from reaching its commit.
ScopedKey OpenFormsKey()
{
    ScopedKey key;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kFormsKey, 0, nullptr, 0, KEY_READ | KEY_SET_VALUE, nullptr, Out(key),
                        nullptr) != ERROR_SUCCESS)
        throw std::runtime_error("the forms key of the registry cannot be opened");
    return key;
}

// Writes the form's value, or deletes it when form is null. Call it inside the transaction that
// changes spl_forms, so that table and registry change together.
void MirrorForm(const std::u16string& name, const FORM_INFO_1W* form)
{
    ScopedKey key = OpenFormsKey();
    LSTATUS rc;
    if (form) {
        const auto& a = form->ImageableArea;
        // For a 210000 x 297000 user form printable to its edges, this is 210000, 297000, 0, 0,
        // 210000, 297000, 0: 28 bytes. The order is the stored format.
        DWORD data[7] = {DWORD(form->Size.cx), DWORD(form->Size.cy), DWORD(a.left), DWORD(a.top),
                         DWORD(a.right),       DWORD(a.bottom),      form->Flags};
        rc = RegSetValueExW(key.get(), name.c_str(), 0, REG_BINARY, reinterpret_cast<const BYTE*>(data), sizeof data);
    } else {
        // Deleting a value that does not exist is an error too, and so ends in the exception
        // below.
        rc = RegDeleteValueW(key.get(), name.c_str());
    }
    if (rc != ERROR_SUCCESS) throw std::runtime_error("the forms key of the registry cannot be written");
}

// The common guards of the changing calls: a printer handle, level 1 and the user's right.
std::shared_ptr<PrinterHandle> ChangeGuard(HANDLE hPrinter, DWORD level)
{
    // A null result means the caller returns at once, with the last error already set.
    auto p = GetPrinter(hPrinter);
    if (!p) return nullptr;
    if (level != 1) {
        SetLastError(ERROR_INVALID_LEVEL);
        return nullptr;
    }
    if (!UserIsAdmin()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    return p;
}

}  // namespace

bool qvp::spooler::CustomFormOfPaperNumber(long number, std::u16string* name, SIZEL* size)
try {
    const std::vector<Form> forms = LoadForms();
    // The lower bound is tested first, since a negative number cast to size_t would become a huge
    // one. The size itself is the last valid number.
    if (number < 1 || static_cast<size_t>(number) > forms.size()) return false;
    const Form& form = forms[static_cast<size_t>(number) - 1];
    if (form.flags == FORM_BUILTIN) return false;
    *name = form.name;
    *size = form.size;
    return true;
} catch (const std::exception&) {
    return false;
}

BOOL EnumFormsW(HANDLE hPrinter, DWORD Level, LPBYTE pForm, DWORD cbBuf, LPDWORD pcbNeeded, LPDWORD pcReturned)
try {
    if (!GetPrinter(hPrinter)) return FALSE;
    if (!pcbNeeded || !pcReturned) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *pcReturned = 0;
    if (Level != 1) {
        SetLastError(ERROR_INVALID_LEVEL);
        return FALSE;
    }
    auto forms = LoadForms();
    // The fixed part is an array of structures at the start of the buffer, one per form.
    BOOL ok = WriteInfo(sizeof(FORM_INFO_1W) * forms.size(), pForm, cbBuf, pcbNeeded, [&](InfoWriter& w) {
        for (size_t i = 0; i < forms.size(); ++i)
            FillForm(w, w.Filling() ? pForm + i * sizeof(FORM_INFO_1W) : nullptr, forms[i]);
        return true;
    });
    // Stays 0 when the buffer was too small, so a caller never walks entries that were not
    // written.
    if (ok) *pcReturned = static_cast<DWORD>(forms.size());
    return ok;
} QV_SPOOLER_CATCH(FALSE)

BOOL GetFormW(HANDLE hPrinter, LPCWSTR pFormName, DWORD Level, LPBYTE pForm, DWORD cbBuf, LPDWORD pcbNeeded)
try {
    if (!GetPrinter(hPrinter)) return FALSE;
    if (!pcbNeeded || !pFormName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (Level != 1) {
        SetLastError(ERROR_INVALID_LEVEL);
        return FALSE;
    }
    auto forms = LoadForms();
    const Form* f = FindForm(forms, pFormName);
    if (!f) {
        SetLastError(ERROR_INVALID_FORM_NAME);
        return FALSE;
    }
    return WriteInfo(sizeof(FORM_INFO_1W), pForm, cbBuf, pcbNeeded, [&](InfoWriter& w) {
        FillForm(w, w.Filling() ? pForm : nullptr, *f);
        return true;
    });
} QV_SPOOLER_CATCH(FALSE)

BOOL AddFormW(HANDLE hPrinter, DWORD Level, LPBYTE pForm)
try {
    if (!ChangeGuard(hPrinter, Level)) return FALSE;
    if (!pForm) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const auto* form = reinterpret_cast<const FORM_INFO_1W*>(pForm);
    if (!CheckForm(form)) return FALSE;
    state::Transaction tx;
    // The list is a temporary that ends with this condition, so the pointer may only be tested,
    // not kept.
    if (FindForm(LoadForms(), form->pName)) {
        SetLastError(ERROR_FILE_EXISTS);
        return FALSE;
    }
    const auto& a = form->ImageableArea;
    state::Stmt st(state::Db().Handle(),
                   "INSERT INTO spl_forms(name, flags, cx, cy, left_, top_, right_, bottom_) VALUES(?,?,?,?,?,?,?,?)");
    st.Bind(0, ToUtf8(form->pName))
        .Bind(1, int64_t(form->Flags))
        .Bind(2, int64_t(form->Size.cx))
        .Bind(3, int64_t(form->Size.cy))
        .Bind(4, int64_t(a.left))
        .Bind(5, int64_t(a.top))
        .Bind(6, int64_t(a.right))
        .Bind(7, int64_t(a.bottom))
        .Run();
    MirrorForm(form->pName, form);
    tx.Commit();
    return TRUE;
} QV_SPOOLER_CATCH(FALSE)

BOOL SetFormW(HANDLE hPrinter, LPCWSTR pFormName, DWORD Level, LPBYTE pForm)
try {
    if (!ChangeGuard(hPrinter, Level)) return FALSE;
    if (!pForm || !pFormName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const auto* form = reinterpret_cast<const FORM_INFO_1W*>(pForm);
    if (!CheckForm(form)) return FALSE;
    state::Transaction tx;
    auto forms = LoadForms();
    const Form* old = FindForm(forms, pFormName);
    if (!old) {
        SetLastError(ERROR_INVALID_FORM_NAME);
        return FALSE;
    }
    if (old->flags == FORM_BUILTIN) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // A new name must not take another form's.
    const Form* other = FindForm(forms, form->pName);
    // Both pointers come from the same vector, so comparing them tells whether it is the same
    // form. Keeping the name, or changing only its case, is thus allowed.
    if (other && other != old) {
        SetLastError(ERROR_FILE_EXISTS);
        return FALSE;
    }
    const auto& a = form->ImageableArea;
    state::Stmt st(state::Db().Handle(),
                   "UPDATE spl_forms SET name = ?, flags = ?, cx = ?, cy = ?, left_ = ?, top_ = ?, right_ = ?, "
                   "bottom_ = ? WHERE name = ?");
    // The row is found by the name as stored, not as the caller spelt it, because the lookup
    // ignored case and the SQL comparison may not.
    st.Bind(0, ToUtf8(form->pName))
        .Bind(1, int64_t(form->Flags))
        .Bind(2, int64_t(form->Size.cx))
        .Bind(3, int64_t(form->Size.cy))
        .Bind(4, int64_t(a.left))
        .Bind(5, int64_t(a.top))
        .Bind(6, int64_t(a.right))
        .Bind(7, int64_t(a.bottom))
        .Bind(8, ToUtf8(old->name))
        .Run();
    // The old value must go first. Value names ignore case, so after a change from "Label" to
    // "LABEL" a later delete would take away the value just written.
    MirrorForm(old->name, nullptr);
    MirrorForm(form->pName, form);
    tx.Commit();
    return TRUE;
} QV_SPOOLER_CATCH(FALSE)

BOOL DeleteFormW(HANDLE hPrinter, LPCWSTR pFormName)
try {
    // This call has no level of its own; 1 satisfies the guard's level check.
    if (!ChangeGuard(hPrinter, 1)) return FALSE;
    if (!pFormName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    state::Transaction tx;
    auto forms = LoadForms();
    const Form* f = FindForm(forms, pFormName);
    if (!f) {
        SetLastError(ERROR_INVALID_FORM_NAME);
        return FALSE;
    }
    if (f->flags == FORM_BUILTIN) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    state::Stmt st(state::Db().Handle(), "DELETE FROM spl_forms WHERE name = ?");
    st.Bind(0, ToUtf8(f->name)).Run();
    MirrorForm(f->name, nullptr);
    tx.Commit();
    return TRUE;
} QV_SPOOLER_CATCH(FALSE)

namespace qvp {

// Relies on every change of a user form going through MirrorForm, which writes this key. An
// unreadable key is thrown, not returned as a zero time.
FILETIME FormsLastChange()
{
    FILETIME written{};
    ScopedKey key = OpenFormsKey();
    LSTATUS rc = RegQueryInfoKeyW(key.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                  nullptr, nullptr, &written);
    if (rc != ERROR_SUCCESS) throw std::runtime_error("the forms key of the registry cannot be read");
    return written;
}

}  // namespace qvp
