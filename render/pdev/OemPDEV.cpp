/*
 * Keeps what a PDEV holds for its printer: a private DEVMODE copy, a device model manager and the
 * render record. One lock shared by the PDEVs guards the copy, and TakeOverFrom holds it while it
 * rebuilds the settings. A take-over moves the document info and constraint handler from the old
 * PDEV, so the new one needs its manager beforehand.
 */
#include "render/pdev/OemPDEV.h"

#include <cstring>
#include <mutex>

#include "framework/constraints/CstHandler.h"
#include "framework/ddm/DeviceModelMgrDdm.h"
#include "framework/features/FeatureLogic.h"
#include "framework/settings/DevmodeHandler.h"
#include "framework/settings/OemDevmode.h"
#include "render/pdev/PdevLifecycle.h"
#include "render/pdev/RenderPdev.h"
#include "windows.h"

namespace Qvrend {

namespace {

// The PDEV lock: every PDEV's private DEVMODE copy and the re-attachment of settings at ResetPDEV.
std::mutex& PdevLock()
{
    // The mutex is not recursive: code that holds it must not call SetOemDevmode or
    // IsSameOemDevmode.
    static std::mutex lock;
    return lock;
}

// The size of this plug-in's private DEVMODE part for the printer; 0 when it cannot be had.
DWORD PrivatePartSize(HANDLE printer)
{
    try {
        Qvpf::CDevmodeHandler handler(printer, Qvpf::DevmodeCaller::Render);
        return handler.GetOEMDevmodeSize(printer);
    } catch (const std::exception&) {
        return 0;
    }
}

// A damaged record is not touched: its heap and handles cannot be trusted.
void ReleaseRecord(RenderPdev* record)
{
    if (IsValidRenderPdev(record)) ReleaseRenderRecord(record);
}

}  // namespace

COemPDEVBase::~COemPDEVBase()
{
    if (handOverFile) {
        // The handle is closed first, since an open file can block its own deletion.
        CloseHandle(handOverFile);
        DeleteFileW(handOverPath.c_str());
    }
}

bool COemPDEVBase::SetOemDevmode(const BYTE* part, DWORD size)
{
    if (!part || size == 0) return false;
    std::lock_guard<std::mutex> lock(PdevLock());
    privateDevmode_.assign(part, part + size);
    return true;
}

bool COemPDEVBase::SetOemDevmode(const void* privateDevmode)
{
    if (!privateDevmode) return false;
    // The length comes from the printer, not from the buffer, so the caller must pass at least
    // that many readable bytes.
    const DWORD size = PrivatePartSize(printer_);
    if (size == 0) return false;
    std::lock_guard<std::mutex> lock(PdevLock());
    try {
        const auto* bytes = static_cast<const BYTE*>(privateDevmode);
        privateDevmode_.assign(bytes, bytes + size);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

bool COemPDEVBase::IsSameOemDevmode(const void* privateDevmode)
{
    if (!privateDevmode) return false;
    const DWORD size = PrivatePartSize(printer_);
    std::lock_guard<std::mutex> lock(PdevLock());
    // A longer stored copy is allowed and only its first size bytes count: with size 500, a copy
    // of 600 is compared over 500 bytes and one of 400 is refused.
    if (privateDevmode_.empty() || privateDevmode_.size() < size) return false;
    if (!Qvpf::IsCurrentOemPart(privateDevmode, size) || !Qvpf::IsCurrentOemPart(privateDevmode_.data(), size))
        return false;
    return std::memcmp(privateDevmode, privateDevmode_.data(), size) == 0;
}

bool COemPDEVBase::TakeOverFrom(COemPDEVBase* old)
{
    // Having nothing to take over counts as success.
    if (!old || !old->GetDocumentInfo()) return true;
    // Ownership moves before the manager is checked, so the document info stays here even when
    // false is returned below.
    documentInfo_ = old->ReleaseDocumentInfo();
    if (!old->GetOemDevmode()) return true;
    MoveConstraintHandler(old);

    std::lock_guard<std::mutex> lock(PdevLock());
    auto* manager = dynamic_cast<Qvpf::CDeviceModelMgr*>(GetDataManager());
    if (!manager || manager->Reinitialize(0) != S_OK) return false;
    manager->LoadSettings(printer_, 4, /*markLoaded=*/false, /*force=*/false);
    const std::string& stored = documentInfo_->storedSettings;
    // Applied after LoadSettings, so that the stored pairs have the last word over the loaded
    // settings.
    if (!stored.empty()) Qvpf::SetFeaturesFromPairs(manager, static_cast<DWORD>(stored.size()), stored.data());
    jobState = old->jobState;
    jobSuppressed = old->jobSuppressed;
    return true;
}

COemPDEVUni::COemPDEVUni(HANDLE printer, Qvpf::CDeviceDescription_PlugIn* description)
    : COemPDEVBase(printer), description_(description)
{
}

COemPDEVUni::~COemPDEVUni()
{
    // The manager goes first: nothing of the record points into it, but the record's users may ask it.
    manager_.reset();
    applicationColor.clear();
    ReleaseRecord(renderPdev_);
}

Qvpf::IDeviceModelMgr* COemPDEVUni::GetDataManager() { return GetDdmManager(); }

bool COemPDEVUni::MoveConstraintHandler(COemPDEVBase* other)
{
    auto* from = other ? dynamic_cast<Qvpf::CDeviceModelMgr*>(other->GetDataManager()) : nullptr;
    Qvpf::CDeviceModelMgr* to = GetDdmManager();
    // Two PDEVs can be attached to the same manager; then there is nothing to move.
    if (!from || !to || from == to || !from->HasConstraintHandler()) return false;
    std::unique_ptr<Qvpf::ICstHandler> handler = from->TakeConstraintHandler();
    auto* typed = dynamic_cast<Qvpf::CCstHandler*>(handler.get());
    if (!typed) {
        // Not a handler this manager can tell its new model: it stays where it was.
        from->AdoptConstraintHandler(std::move(handler));
        return false;
    }
    // The handler must point to its new model before that manager adopts it; typed stays valid
    // because only ownership moves.
    typed->SetModel(to);
    to->AdoptConstraintHandler(std::move(handler));
    return true;
}

void COemPDEVUni::SetDataManager(std::unique_ptr<Qvpf::CDeviceModelMgrDdm> manager)
{
    // An owned and an attached manager exclude each other, so setting one drops the other.
    manager_ = std::move(manager);
    attached_ = nullptr;
}

void COemPDEVUni::AttachDataManager(Qvpf::CDeviceModelMgrDdm* manager)
{
    manager_.reset();
    // Only borrowed: the caller keeps it alive while this PDEV uses it.
    attached_ = manager;
}

void COemPDEVUni::SetRenderPdev(RenderPdev* pdev)
{
    // Without this test, setting the same record again would release it and keep a dangling
    // pointer.
    if (renderPdev_ == pdev) return;
    ReleaseRecord(renderPdev_);
    renderPdev_ = pdev;
}

}  // namespace Qvrend
