/*
 * Assembles a device-model manager with the print core, helper and settings store it works on. The
 * three public ways in differ only in the starting DEVMODE: Open and Reopen read it from the
 * printer through KeptDevmode, ReopenOver takes it from the caller, and all end in Make. Make
 * sizes the private part first, opens the core with room for it, binds the settings to that part
 * and only then wires the manager. The manager receives plain pointers into the core's DEVMODE and
 * to the helpers, which the BoundManager keeps alive beside it.
 */
#include "host/model/BoundManager.h"

#include <vector>

#include "framework/settings/OemDevmode.h"
#include "host/model/StoredSettings.h"
#include "win/spooler.h"

namespace qvhost {

namespace {

// The DEVMODE the printer keeps for the current user, else the printer's own (PRINTER_INFO_2's pDevMode), or
// the printer's own alone (PRINTER_INFO_8's); empty when it keeps none or it cannot be read.
std::vector<BYTE> KeptDevmode(HANDLE printer, BoundManager::Start start)
{
    DWORD needed = 0;
    if (!printer) return {};
    const DWORD level = start == BoundManager::Start::UserDefaults ? 2 : 8;
    // Called without a buffer only to learn the size; it is expected to fail, so its result is not
    // looked at.
    GetPrinterW(printer, level, nullptr, 0, &needed);
    // PRINTER_INFO_8W is a single pointer, so fewer bytes than that cannot hold the structure read
    // below.
    if (needed < sizeof(PRINTER_INFO_8W)) return {};
    std::vector<BYTE> buffer(needed);
    if (!GetPrinterW(printer, level, buffer.data(), needed, &needed)) return {};
    const BYTE* devmode =
        level == 2 ? reinterpret_cast<const BYTE*>(reinterpret_cast<const PRINTER_INFO_2W*>(buffer.data())->pDevMode)
                   : reinterpret_cast<const BYTE*>(reinterpret_cast<const PRINTER_INFO_8W*>(buffer.data())->pDevMode);
    // The DEVMODE must lie inside the buffer with a full DEVMODEW behind it before any of its
    // fields are read.
    if (!devmode || devmode < buffer.data() || devmode + sizeof(DEVMODEW) > buffer.data() + buffer.size()) return {};
    const size_t room = buffer.data() + buffer.size() - devmode;
    const auto* fields = reinterpret_cast<const DEVMODEW*>(devmode);
    // Public part plus driver bytes: a dmSize of 220 with a dmDriverExtra of 1000 gives 1220,
    // which must fit in what is left of the buffer.
    const size_t size = size_t{fields->dmSize} + fields->dmDriverExtra;
    if (fields->dmSize == 0 || size > room) return {};
    // Copied out, because the pointer leads into the local buffer.
    return std::vector<BYTE>(devmode, devmode + size);
}

}  // namespace

// Passes no manager, so the result has a plain one even if this object was bound to a subclass.
// This object is left as it is.
std::unique_ptr<BoundManager> BoundManager::Reopen(HANDLE printer, Start start, std::string* error) const
{
    return Open(description_, printer, kind_, coreFile_, error, start);
}

std::unique_ptr<BoundManager> BoundManager::ReopenOver(HANDLE printer, const std::vector<BYTE>& devmode,
                                                       std::string* error) const
{
    return Make(description_, printer, kind_, coreFile_, error, devmode, nullptr);
}

std::unique_ptr<BoundManager> BoundManager::Open(Qvpf::CDeviceDescription_PlugIn* description, HANDLE printer,
                                                 qvp::CoreKind kind, std::u16string_view coreFile, std::string* error,
                                                 Start start, std::unique_ptr<Qvpf::CDeviceModelMgr> manager)
{
    return Make(description, printer, kind, coreFile, error, KeptDevmode(printer, start), std::move(manager));
}

// Returns null when there is no description or the core cannot be opened; what was built so far is
// then released by its owners.
std::unique_ptr<BoundManager> BoundManager::Make(Qvpf::CDeviceDescription_PlugIn* description, HANDLE printer,
                                                 qvp::CoreKind kind, std::u16string_view coreFile, std::string* error,
                                                 const std::vector<BYTE>& kept,
                                                 std::unique_ptr<Qvpf::CDeviceModelMgr> manager)
{
    if (!description) {
        if (error) *error = "no model description";
        return nullptr;
    }
    const Qvpf::CoreKind framework = kind == qvp::CoreKind::Unidrv ? Qvpf::CoreKind::Unidrv
                                                                   : Qvpf::CoreKind::PostScript;
    // Made before the core, because the size of the private part comes from the settings and the
    // core must be opened with it.
    auto settings = std::make_unique<StoredSettings>(description, printer, framework);
    DWORD partSize = settings->PrivatePartSize();
    // With 0 there is no private part at all: part stays null and the manager gets no OEM DEVMODE.
    if (partSize > 0x8000) partSize = 0;  // the driver-private bytes of a DEVMODE are counted in a WORD

    // The constructor is private, so make_unique cannot reach it.
    std::unique_ptr<BoundManager> bound(new BoundManager);
    bound->description_ = description;
    bound->kind_ = kind;
    // Copied from the view, so that a later Reopen does not depend on the caller's string.
    bound->coreFile_ = coreFile;
    bound->core_ = qvp::PrintCore::Open(kind, coreFile,
                                        kept.empty() ? nullptr : reinterpret_cast<const DEVMODEW*>(kept.data()),
                                        static_cast<DWORD>(kept.size()), static_cast<WORD>(partSize), error);
    if (!bound->core_) return nullptr;
    // The PostScript core's font substitutions belong to the printer, as the printer's core keeps them.
    if (kind == qvp::CoreKind::PostScript && printer) bound->core_->KeepFontSubstitutionsIn(printer);
    // Only the helper for this kind is attached; the other pointer stays null and is handed to the
    // manager like that.
    if (kind == qvp::CoreKind::Unidrv) bound->uni_.Attach(bound->core_->CreateUniHelper());
    else bound->ps_.Attach(bound->core_->CreatePSHelper());

    BYTE* part = nullptr;
    if (partSize) {
        PDEVMODEW devmode = bound->core_->Devmode();
        // The private part follows the public part and the core's own extra bytes: with 220 and
        // 500 of them it starts at 720.
        part = reinterpret_cast<BYTE*>(devmode) + devmode->dmSize + bound->core_->CoreExtraSize();
        // A part of another layout (another description, another system) is replaced by the defaults.
        auto found = Qvpf::FindOEMDevmode(devmode, bound->core_->DevmodeSize(), framework);
        // A part is taken over only if it sits exactly where the settings and the manager will
        // look, is long enough and passes the layout check. One found at another place does not
        // count, since the manager is given this address.
        const bool current = found && found->data == part && found->size >= partSize &&
                             Qvpf::IsCurrentOemPart(found->data, partSize);
        if (current) settings->AttachOEMDevmode(part);
        else settings->InitPrivatePart(part, partSize);
    }

    // A manager handed in is used as it is, which is how a subclass gets bound.
    if (!manager) manager = std::make_unique<Qvpf::CDeviceModelMgr>();
    manager->SetPrinter(printer);
    manager->SetDeviceDescription(description);
    manager->SetPublicDevmode(bound->core_->Devmode());
    if (part) manager->SetOEMDevmode(part);
    manager->SetCoreHelperUni(bound->uni_.get());
    manager->SetCoreHelperPS(bound->ps_.get());
    // The plain pointer is taken before the move, which leaves settings null; from then on the
    // manager owns the store.
    bound->settings_ = settings.get();
    manager->SetSettingsStore(std::move(settings));
    bound->manager_ = std::move(manager);
    return bound;
}

}  // namespace qvhost
