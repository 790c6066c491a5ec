// CForm: the custom form database, the common store (the spooler's forms) and the local store (the
// user's forms in the registry) of one printer model. CForm::GetInstance keeps one database per model for
// the life of the process, so that printers of different models in one process each see their own
// maxima, listed printer forms and per-user forms. Every call of every database is serialised by one
// process-wide recursive lock; other processes change the stores only through the spooler and the
// registry, whose writes are atomic, and each store sees their forms at its next Reload.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "framework/features/AbstractForm.h"
#include "framework/features/FormRecord.h"
#include "win/types.h"

namespace Qvpf {

class IDataMgr;
class IDeviceModelMgr;

// Bits of CForm::EnumForms' which argument.
constexpr DWORD kEnumLocalForms = 1;
constexpr DWORD kEnumCommonForms = 2;

// What the user may do with the spooler's forms (CForm::GetDBAccessMode).
enum FormDBAccessMode : int {
    FormDBAccess_NotProbed = 0,
    FormDBAccess_ReadOnly = 1,
    FormDBAccess_AddOnly = 2,
    FormDBAccess_AddAndChange = 3,
};

class CForm {
public:
    // The database of the manager's model, made on the first call for that model; then Init with the
    // manager. Null when manager is null. The database lives until DestroyInstances.
    static CForm* GetInstance(IDeviceModelMgr* manager);
    // Deletes every database GetInstance made, as the module does when it unloads; pointers handed out
    // become invalid.
    static void DestroyInstances();

    CForm() = default;
    // Deletes the stores under the lock.
    virtual ~CForm();
    CForm(const CForm&) = delete;
    CForm& operator=(const CForm&) = delete;

    // The store of the record's store type adds, updates or deletes it; false when there is none.
    virtual bool AddForm(const FormRecord& record);
    virtual bool UpdateForm(const FormRecord& record);
    virtual bool DeleteForm(const FormRecord& record);
    // Every store reloads; true.
    virtual bool Reload();
    // The form of that name in the store of that type; *record's store type is set first.
    virtual bool GetForm(const std::u16string& name, DWORD storeType, FormRecord* record);
    // The first form of any store with that internal name.
    virtual bool FindForm(const std::string& internalName, FormRecord* record);
    // Appends the common forms (or the remaining spooler forms when remaining is set) for
    // kEnumCommonForms, then the local forms for kEnumLocalForms.
    virtual bool EnumForms(std::vector<FormRecord>* forms, DWORD which, bool remaining);
    virtual bool IsNameUsed(const std::u16string& name, DWORD storeType, DWORD* flags);
    // Whether the owning store lets the user edit the form for the purpose; false without one.
    virtual bool CheckForm(const FormRecord& record, int purpose);
    // A FormDBAccessMode, found out on the first call without changing any form.
    virtual int GetDBAccessMode();
    virtual int CountLocalForms();
    virtual int CountCommonForms();
    // "*MaxLocalForm:" / "*MaxCommonForm:" through the facade as a decimal number; 0 when missing.
    virtual int GetMaxLocalForms(IDataMgr* dataMgr);
    virtual int GetMaxCommonForms(IDataMgr* dataMgr);
    // Binds the database to the manager's printer: the first call makes and loads the stores (maxima,
    // listed printer forms and the per-user key from the manager's model); later calls only pass on the
    // printer handle and the decimal-comma text. False when manager is null.
    virtual bool Init(IDeviceModelMgr* manager);

    // The store of a type, null when there is none; for the database's own callers and tests.
    CAbstractForm* GetStore(DWORD storeType);

private:
    std::vector<std::unique_ptr<CAbstractForm>> stores_;
    int accessMode_ = FormDBAccess_NotProbed;
};

}  // namespace Qvpf
