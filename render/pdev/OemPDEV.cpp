#include "render/pdev/OemPDEV.h"

#include "framework/ddm/DeviceModelMgrDdm.h"
#include "render/pdev/RenderPdev.h"

namespace Qvrend {

COemPDEVBase::~COemPDEVBase() = default;

bool COemPDEVBase::SetOemDevmode(const BYTE* part, DWORD size)
{
    if (!part || size == 0) return false;
    privateDevmode_.assign(part, part + size);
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
    FreeRenderPdev(renderPdev_);
}

Qvpf::IDeviceModelMgr* COemPDEVUni::GetDataManager() { return GetDdmManager(); }

void COemPDEVUni::SetDataManager(std::unique_ptr<Qvpf::CDeviceModelMgrDdm> manager)
{
    manager_ = std::move(manager);
    attached_ = nullptr;
}

void COemPDEVUni::AttachDataManager(Qvpf::CDeviceModelMgrDdm* manager)
{
    manager_.reset();
    attached_ = manager;
}

void COemPDEVUni::SetRenderPdev(RenderPdev* pdev)
{
    if (renderPdev_ == pdev) return;
    FreeRenderPdev(renderPdev_);
    renderPdev_ = pdev;
}

}  // namespace Qvrend
