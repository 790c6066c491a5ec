/*
 * Routes each capability index to an object that answers it and refreshes the stored answers.
 * Questions and refreshes both go through FindDevCap, which reuses a kept object or has
 * CreateDevCap make one over the handler's current manager. CDevCaps_HandlerForDevice therefore
 * replaces the manager in its constructor, before any object exists. IsCapsRefreshNeeded tells
 * whether a refresh is due, from the change flags and the recorded forms time.
 */
#include "framework/devcaps/DevCapsHandler.h"

#include <cstring>

#include "framework/devcaps/DevCap_InputBinCaps.h"
#include "framework/devcaps/DevCap_PaperCaps.h"
#include "framework/model/DeviceModelMgr.h"
#include "framework/settings/OemDevmode.h"
#include "framework/settings/SettingsStore.h"
#include "framework/util/DriverInfo.h"
#include "win/error.h"
#include "win/spooler.h"

namespace Qvpf {

// Six indices are handled under both cores, the second group under Unidrv only.
// RefreshCapabilities filters by this; GetCapability does not and goes by what CreateDevCap makes.
bool IsHandledDeviceCapability(WORD index, bool isPostScript)
{
    switch (index) {
    case DC_PAPERS:
    case DC_PAPERSIZE:
    case DC_DUPLEX:
    case DC_PAPERNAMES:
    case DC_COLLATE:
    case DC_STAPLE: return true;
    case DC_MINEXTENT:
    case DC_MAXEXTENT:
    case DC_BINS:
    case DC_BINNAMES:
    case DC_ENUMRESOLUTIONS:
    case DC_TRUETYPE:
    case DC_ORIENTATION:
    case DC_COLORDEVICE:
    case DC_NUP: return !isPostScript;
    default: return false;
    }
}

CDevCaps_Handler::CDevCaps_Handler(IDeviceModelMgr* manager, bool isPostScript, HANDLE printer,
                                   bool stampPrinterEntries)
    : manager_(manager),
      isPostScript_(isPostScript),
      printer_(printer),
      cache_(std::make_unique<CDevCapsCache>(printer, stampPrinterEntries))
{
}

CDevCaps_Handler::~CDevCaps_Handler()
{
    // The objects hold a plain pointer to the cache. Members are destroyed in reverse order of
    // declaration, which would take cache_ first, so the order is forced here.
    caps_.clear();
    cache_.reset();
}

// Kept objects are asked first, so one made for DC_BINS also serves DC_BINNAMES if it says it
// handles it. The pointer belongs to caps_ and stays valid when the vector grows, since only the
// unique_ptrs move. An index without a class is not remembered and is tried again on each call.
CDevCaps* CDevCaps_Handler::FindDevCap(WORD index)
{
    for (const auto& c : caps_)
        if (c->HandlesIndex(index)) return c.get();
    std::unique_ptr<CDevCaps> made(CreateDevCap(index));
    if (!made) return nullptr;
    caps_.push_back(std::move(made));
    return caps_.back().get();
}

// The caller owns the returned object; FindDevCap wraps it at once. Classes given a null cache
// pointer have no access to the stored entries through it.
CDevCaps* CDevCaps_Handler::CreateDevCap(WORD index)
{
    CDevCapsCache* cache = cache_.get();
    constexpr HRESULT kFull = S_DEVCAP_OUTPUT_FULL_REPLACEMENT;
    switch (index) {
    case DC_PAPERS:
    case DC_PAPERSIZE:
    case DC_PAPERNAMES:
        if (isPostScript_) return new CDevCap_PaperCaps_PS(manager_, cache, kFull, printer_);
        return new CDevCap_PaperCaps_Uni(manager_, cache, kFull, printer_);
    case DC_MINEXTENT:
    case DC_MAXEXTENT: return new CDevCap_xxxExtentCaps(manager_, cache, S_OK);
    case DC_BINS:
    case DC_BINNAMES: return new CDevCap_InputBinCaps(manager_, cache, kFull);
    case DC_DUPLEX: return new CDevCap_Duplex(manager_, cache, S_OK);
    case DC_ENUMRESOLUTIONS: return new CDevCap_EnumResolutions(manager_, cache, kFull);
    case DC_TRUETYPE: return new CDevCap_TrueType(manager_, nullptr, S_OK);
    case DC_ORIENTATION: return new CDevCap_OrientationCaps(manager_, nullptr, S_OK);
    case DC_COLLATE:
        if (isPostScript_) return new CDevCap_CollateCaps_PS(manager_, cache, kFull);
        return new CDevCap_CollateCaps(manager_, nullptr, S_OK);
    case DC_STAPLE: return new CDevCap_Staple(manager_, cache, S_OK);
    // Null under PostScript, so GetCapability answers false for this index there.
    case DC_COLORDEVICE: return isPostScript_ ? nullptr : new CDevCap_ColorDevice(manager_, cache, S_OK);
    case DC_NUP: return new CDevCap_NupCaps(manager_, nullptr, kFull);
    default: return nullptr;
    }
}

bool CDevCaps_Handler::GetCapability(bool secondPass, WORD index, void* output, DWORD coreResult, DWORD* result)
{
    CDevCaps* caps = FindDevCap(index);
    return caps && caps->GetCapability(index, secondPass, output, coreResult, result);
}

std::vector<WORD> CDevCaps_Handler::RefreshCapabilities(const WORD* indices, int count, int storeTarget,
                                                        bool changedOnly)
{
    std::vector<WORD> failed;
    for (int i = 0; indices && i < count; ++i) {
        if (!IsHandledDeviceCapability(indices[i], isPostScript_)) continue;
        CDevCaps* caps = FindDevCap(indices[i]);
        // KeepsEntries is asked only after a failed refresh, so an index that stores nothing is
        // not reported as failed.
        if (caps && !caps->Refresh(indices[i], storeTarget, changedOnly) && caps->KeepsEntries(indices[i]))
            failed.push_back(indices[i]);
    }
    // The flags are reset even when some indices failed; the returned list is what tells the
    // caller about those.
    if (changedOnly) ResetCapsChangedFlags();
    return failed;
}

// Acts on manager_, which in a CDevCaps_HandlerForDevice may be the private manager; the calls
// then do not go to the caller's one.
void CDevCaps_Handler::ResetCapsChangedFlags()
{
    if (!manager_) return;
    for (const char* flag : kCapsChangedFlags) manager_->SetOption(std::string(flag), std::string("Off"));
}

CDevCaps_HandlerForDevice::CDevCaps_HandlerForDevice(IDeviceModelMgr* manager, bool isPostScript, HANDLE printer)
    : CDevCaps_Handler(manager, isPostScript, printer, /*stampPrinterEntries=*/true)
{
    PrinterInfoBuffer info;
    info.printer = printer;
    info.level = 8;
    // Each early return leaves manager_ as the caller's manager, and OwnsManager then answers
    // false.
    if (!manager || !LoadPrinterInfo(&info) || !info.Data()) return;
    const auto* level8 = reinterpret_cast<const PRINTER_INFO_8W*>(info.Data());
    const DEVMODEW* dm = level8->pDevMode;
    if (!dm || size_t(dm->dmSize) + dm->dmDriverExtra == 0 || dm->dmSize < offsetof(DEVMODEW, dmDriverExtra) + 2)
        return;
    // Copied because info goes away with this constructor, while the private manager keeps using
    // the bytes. A dmSize of 220 with a dmDriverExtra of 1000 gives 1220 bytes.
    devmode_.assign(reinterpret_cast<const BYTE*>(dm),
                    reinterpret_cast<const BYTE*>(dm) + dm->dmSize + dm->dmDriverExtra);
    // The copy is read as a whole DEVMODE: a short one is padded so that no field read runs past it.
    if (devmode_.size() < sizeof(DEVMODEW)) devmode_.resize(sizeof(DEVMODEW), 0);
    // Only the concrete class gives access to the core helpers; for another implementation model
    // is null and so is the helper set below.
    auto* model = dynamic_cast<CDeviceModelMgr*>(manager);
    const CoreKind core = isPostScript ? CoreKind::PostScript : CoreKind::Unidrv;
    // The private manager keeps the plug-in's settings in a store of its own, as every manager does: over the
    // copy's private part when that is one of the description's current layout, else over the description's
    // defaults (a copy from another layout is not read as this one).
    auto store = std::make_unique<CPrinterDriverSettingsStore>(manager->GetDeviceDescription(), manager->GetPrinter(),
                                                               nullptr, core);
    const DWORD partSize = store->CurrentPartSize();
    BYTE* part = nullptr;
    const auto found = FindOEMDevmode(reinterpret_cast<DEVMODEW*>(devmode_.data()), devmode_.size(), core);
    if (found && found->size >= partSize && IsCurrentOemPart(found->data, partSize)) {
        part = found->data;
    } else if (partSize) {
        // A member, not a local, because the private manager is given a pointer into it. If the
        // defaults cannot be filled in, part stays null.
        defaultPart_.assign(partSize, 0);
        if (store->InitDefaultPart(defaultPart_.data(), partSize)) part = defaultPart_.data();
    }
    ownManager_ = std::make_unique<CDeviceModelMgr>();
    // Ownership passes on here, so everything that needs store has to come before this line.
    ownManager_->SetSettingsStore(std::move(store));
    ownManager_->SetPrinter(manager->GetPrinter());
    ownManager_->SetOEMDevmode(part);
    ownManager_->SetPublicDevmode(reinterpret_cast<PDEVMODEW>(devmode_.data()));
    if (isPostScript) ownManager_->SetCoreHelperPS(model ? model->GetCoreHelperPS() : nullptr);
    else ownManager_->SetCoreHelperUni(model ? model->GetCoreHelperUni() : nullptr);
    ownManager_->SetDeviceDescription(manager->GetDeviceDescription());
    ownManager_->Initialize(1);
    ownManager_->LoadSettings(manager->GetPrinter(), 0, false, false);
    // Copied after LoadSettings, so that loading cannot replace the caller's flags. A flag the
    // caller's manager cannot give is skipped.
    for (const char* flag : kCapsChangedFlags) {
        std::string option;
        if (SUCCEEDED(manager->GetOption(std::string(flag), &option)))
            ownManager_->SetOption(std::string(flag), option);
    }
    // Done last and before any object is made: an object keeps the manager it was created with.
    manager_ = ownManager_.get();
}

// The base destructor runs only after ownManager_ is gone, so leaving the clearing to it would be
// too late. It then finds both members already empty.
CDevCaps_HandlerForDevice::~CDevCaps_HandlerForDevice()
{
    // The capability objects read the private manager: they go before it.
    caps_.clear();
    cache_.reset();
}

// The first flag that is "On" settles the answer without touching the printer's data. With a null
// manager the forms time alone decides.
bool IsCapsRefreshNeeded(HANDLE printer, IDeviceModelMgr* manager)
{
    for (const char* flag : kCapsChangedFlags) {
        std::string option;
        if (manager && SUCCEEDED(manager->GetOption(std::string(flag), &option)) && option == "On") return true;
    }
    CDevCapsCache cache(printer, /*stampPrinterEntries=*/false);
    // A missing record or an unreadable forms key also counts as not current, so a printer that
    // has no "FormDBTime" yet needs a refresh.
    return !cache.IsPrinterFormTimeCurrent();
}

}  // namespace Qvpf
