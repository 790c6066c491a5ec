#include "framework/features/Form.h"

#include <atomic>
#include <climits>
#include <map>

#include "framework/description/DXDSingleton.h"
#include "framework/description/ResourceHandler.h"
#include "framework/features/FormCommon.h"
#include "framework/features/FormDBAccess.h"
#include "framework/features/FormLocal.h"
#include "framework/model/IDataMgr.h"
#include "framework/model/IDeviceModelMgr.h"
#include "framework/settings/CriticalSection2.h"
#include "framework/util/TextConversion.h"
#include "win/error.h"

namespace Qvpf {

namespace {

// The form-database lock and the databases of the process, one per model description. The lock is
// recursive: GetInstance holds it while Init takes it again.
struct FormDatabases {
    CCriticalSection2 lock;
    std::map<const CDeviceDescription_PlugIn*, std::unique_ptr<CForm>> instances;

    ~FormDatabases();
};

// Set once the databases went at the process's exit, when descriptions that end later find nothing to drop.
std::atomic<bool> g_databasesGone{false};

FormDatabases::~FormDatabases()
{
    CCriticalSection2::CLock hold(lock);
    instances.clear();
    g_databasesGone = true;
}

FormDatabases& Databases()
{
    static FormDatabases databases;
    return databases;
}

// The database of a description that ends goes with it: a later description at the same address must get
// a database of its own, not stores that still point into the old one.
const bool g_forgetsEndedDescriptions =
    (CDeviceDescription_PlugIn::OnDescriptionGone([](const CDeviceDescription_PlugIn* description) {
         if (g_databasesGone) return;
         auto& databases = Databases();
         std::unique_ptr<CForm> ended;
         CCriticalSection2::CLock hold(databases.lock);
         auto found = databases.instances.find(description);
         if (found == databases.instances.end()) return;
         ended = std::move(found->second);
         databases.instances.erase(found);
     }),
     true);

CCriticalSection2& Lock() { return Databases().lock; }

// A maximum from the description: a decimal number, 0 when it is missing or negative.
int ParseMaximum(const std::string& text)
{
    size_t start = text.find_first_not_of(" \t");
    if (start == std::string::npos || text[start] == '-') return 0;
    uint32_t value = StringToUInt(text);
    return value > static_cast<uint32_t>(INT_MAX) ? INT_MAX : static_cast<int>(value);
}

int ReadMaximum(IDeviceModelMgr* manager, const char* key)
{
    std::string value;
    return SUCCEEDED(manager->GetGlobalAttribute(key, &value)) ? ParseMaximum(value) : 0;
}

// The names of the printer forms the model shows, from its description strings; a missing string counts as
// an empty name, so that positions stay.
std::vector<std::u16string> ListedPrinterForms(CDeviceDescription_PlugIn* description)
{
    std::vector<std::u16string> names;
    if (!description) return names;
    CResourceHandler resources(description->GetSourceFolder());
    for (DWORD i = 0; i < kListedPrinterFormCount; ++i) {
        std::u16string name;
        if (!resources.LoadDescriptionString(description, kListedPrinterFormFirstId + i, &name)) name.clear();
        names.push_back(std::move(name));
    }
    return names;
}

// The first probe name the spooler does not know: "FormForTryDBAccess", then with 0, 01, 012 … appended.
std::u16string UnusedProbeName(CAbstractForm* common)
{
    std::u16string name = u"FormForTryDBAccess";
    for (int i = 0; i < 100; ++i) {
        DWORD flags = 0;
        if (!common->IsNameUsed(name, FormStoreType_Common, &flags)) return name;
        name += Utf8ToWide(std::to_string(i));
        if (name.size() > kMaxFormNameLength) break;
    }
    return std::u16string();
}

// The spooler checks the caller's right before it looks at the form, and refuses a sheet without a size
// before it changes anything. A call with such a sheet therefore tells the right without changing a form:
// ERROR_ACCESS_DENIED (or any failure other than a refusal of the form) means the call is not allowed.
bool RefusedOnlyTheForm(DWORD error)
{
    return error == ERROR_INVALID_FORM_SIZE || error == ERROR_INVALID_FORM_NAME || error == ERROR_FILE_EXISTS;
}

int ProbeAccess(CAbstractForm* common)
{
    std::u16string name = UnusedProbeName(common);
    if (name.empty()) return FormDBAccess_ReadOnly;
    CFormDBAccess access(common->GetPrinter());
    FORM_INFO_1W probe{};
    probe.Flags = FORM_USER;
    probe.pName = name.data();
    if (access.AddForm(probe)) {
        // A spooler that took the empty sheet: the form is this probe's own (its name was free), so it goes
        // again at once.
        access.DeleteForm(name);
    } else if (!RefusedOnlyTheForm(GetLastError())) {
        return FormDBAccess_ReadOnly;
    }
    if (!access.SetForm(name, probe) && !RefusedOnlyTheForm(GetLastError())) return FormDBAccess_AddOnly;
    return FormDBAccess_AddAndChange;
}

}  // namespace

CForm* CForm::GetInstance(IDeviceModelMgr* manager)
{
    if (!manager) return nullptr;
    auto& databases = Databases();
    CCriticalSection2::CLock hold(databases.lock);
    auto& slot = databases.instances[manager->GetDeviceDescription()];
    if (!slot) slot = std::make_unique<CForm>();
    slot->Init(manager);
    return slot.get();
}

void CForm::DestroyInstances()
{
    auto& databases = Databases();
    CCriticalSection2::CLock hold(databases.lock);
    databases.instances.clear();
}

CForm::~CForm()
{
    CCriticalSection2::CLock hold(Lock());
    stores_.clear();
}

CAbstractForm* CForm::GetStore(DWORD storeType)
{
    CCriticalSection2::CLock hold(Lock());
    for (auto& store : stores_)
        if (store->GetStoreType() == storeType) return store.get();
    return nullptr;
}

bool CForm::AddForm(const FormRecord& record)
{
    CCriticalSection2::CLock hold(Lock());
    CAbstractForm* store = GetStore(record.storeType);
    return store && store->AddForm(record);
}

bool CForm::UpdateForm(const FormRecord& record)
{
    CCriticalSection2::CLock hold(Lock());
    CAbstractForm* store = GetStore(record.storeType);
    return store && store->UpdateForm(record);
}

bool CForm::DeleteForm(const FormRecord& record)
{
    CCriticalSection2::CLock hold(Lock());
    CAbstractForm* store = GetStore(record.storeType);
    return store && store->DeleteForm(record);
}

bool CForm::Reload()
{
    CCriticalSection2::CLock hold(Lock());
    for (auto& store : stores_) store->Reload();
    return true;
}

bool CForm::GetForm(const std::u16string& name, DWORD storeType, FormRecord* record)
{
    if (!record) return false;
    CCriticalSection2::CLock hold(Lock());
    record->storeType = storeType;
    CAbstractForm* store = GetStore(storeType);
    return store && store->GetFormByName(name, record);
}

bool CForm::FindForm(const std::string& internalName, FormRecord* record)
{
    if (!record) return false;
    CCriticalSection2::CLock hold(Lock());
    for (auto& store : stores_)
        if (store->FindForm(internalName, record)) return true;
    return false;
}

bool CForm::EnumForms(std::vector<FormRecord>* forms, DWORD which, bool remaining)
{
    if (!forms) return false;
    CCriticalSection2::CLock hold(Lock());
    if (which & kEnumCommonForms)
        if (CAbstractForm* common = GetStore(FormStoreType_Common)) common->AppendForms(forms, remaining);
    if (which & kEnumLocalForms)
        if (CAbstractForm* local = GetStore(FormStoreType_Local)) local->AppendForms(forms, false);
    return true;
}

bool CForm::IsNameUsed(const std::u16string& name, DWORD storeType, DWORD* flags)
{
    CCriticalSection2::CLock hold(Lock());
    for (auto& store : stores_)
        if (store->IsNameUsed(name, storeType, flags)) return true;
    return false;
}

bool CForm::CheckForm(const FormRecord& record, int purpose)
{
    CCriticalSection2::CLock hold(Lock());
    for (auto& store : stores_)
        if (store->OwnsForm(record)) return store->CanEdit(record, purpose);
    return false;
}

int CForm::GetDBAccessMode()
{
    CCriticalSection2::CLock hold(Lock());
    if (accessMode_ != FormDBAccess_NotProbed) return accessMode_;
    CAbstractForm* common = GetStore(FormStoreType_Common);
    // Without a store there is nothing to probe with; the answer is not kept, so a later call probes.
    if (!common) return FormDBAccess_ReadOnly;
    accessMode_ = ProbeAccess(common);
    return accessMode_;
}

int CForm::CountLocalForms()
{
    std::vector<FormRecord> forms;
    EnumForms(&forms, kEnumLocalForms, false);
    return static_cast<int>(forms.size());
}

int CForm::CountCommonForms()
{
    std::vector<FormRecord> forms;
    EnumForms(&forms, kEnumCommonForms, false);
    return static_cast<int>(forms.size());
}

int CForm::GetMaxLocalForms(IDataMgr* dataMgr)
{
    std::string value;
    return dataMgr && SUCCEEDED(dataMgr->GetGlobalAttribute("*MaxLocalForm:", &value)) ? ParseMaximum(value) : 0;
}

int CForm::GetMaxCommonForms(IDataMgr* dataMgr)
{
    std::string value;
    return dataMgr && SUCCEEDED(dataMgr->GetGlobalAttribute("*MaxCommonForm:", &value)) ? ParseMaximum(value) : 0;
}

bool CForm::Init(IDeviceModelMgr* manager)
{
    if (!manager) return false;
    CCriticalSection2::CLock hold(Lock());
    std::u16string decimalComma;
    if (FAILED(manager->GetOption("DecimalComma", &decimalComma))) decimalComma.clear();
    HANDLE printer = manager->GetPrinter();
    if (!stores_.empty()) {
        for (auto& store : stores_) {
            store->SetPrinter(printer);
            store->SetDecimalComma(decimalComma);
        }
        return true;
    }
    CDeviceDescription_PlugIn* description = manager->GetDeviceDescription();
    auto common = std::make_unique<CFormCommon>(printer, ReadMaximum(manager, "*MaxCommonForm:"), decimalComma,
                                                ListedPrinterForms(description));
    // Without the printer's per-user root the local store has no key, and reads and writes nothing.
    std::u16string root;
    if (!GetUserRegistryRoot(printer, &root)) root.clear();
    auto local = std::make_unique<CFormLocal>(printer, ReadMaximum(manager, "*MaxLocalForm:"), decimalComma,
                                              CFormLocal::MakeKeyPath(root));
    common->SetDescription(description);
    local->SetDescription(description);
    stores_.push_back(std::move(common));
    stores_.push_back(std::move(local));
    for (auto& store : stores_) store->Reload();
    return true;
}

}  // namespace Qvpf
