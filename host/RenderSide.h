// What the commands that answer through the render side share: the printer's render-side data manager with the
// command line's FEATURE=OPTION pairs set, and a plug-in PDEV's render record made as a PDEV makes it.
#pragma once

#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "framework/ddm/DeviceModelMgrDdm.h"
#include "host/CommandLine.h"
#include "host/PrinterDescription.h"
#include "qvplatform/PrintDevice.h"
#include "render/items/DdmItems.h"
#include "render/pdev/OemPDEV.h"
#include "render/pdev/RenderPdev.h"

namespace qvhost {

// WithPrinterCore over the render side's manager: the pairs are set (without the constraint rules) and the
// adapter set is chosen by the settings as they then are, as a render-side load would, before `run`. 1 when a
// pair cannot be set.
inline int WithRenderManager(
    const std::string& printer, const std::vector<FeaturePair>& pairs,
    const std::function<int(Qvpf::CDeviceModelMgrDdm&, Qvpf::CDeviceDescription_PlugIn*, HANDLE)>& run)
{
    return WithPrinterCore(
        printer,
        [&](BoundManager& bound, Qvpf::CDeviceDescription_PlugIn* description, HANDLE handle, qvp::CoreKind) {
            if (!SetFeaturePairs(bound.Manager(), pairs)) return 1;
            auto& ddm = static_cast<Qvpf::CDeviceModelMgrDdm&>(bound.Manager());
            ddm.EnsureDdmAdapters();
            return run(ddm, description, handle);
        },
        [] { return std::make_unique<Qvpf::CDeviceModelMgrDdm>(); });
}

// The PDEV's render record as a PDEV makes it (the model variant from the description, the cache filled), set
// on the PDEV, which ends it; null with a message on stderr when it cannot be made.
inline Qvrend::RenderPdev* AttachRenderRecord(Qvrend::COemPDEVUni& pdev, HANDLE printer)
{
    Qvrend::RenderPdev* record = Qvrend::CreateRenderPdev(printer, &pdev);
    if (!record) {
        std::cerr << "the render record cannot be made\n";
        return nullptr;
    }
    pdev.SetRenderPdev(record);
    Qvrend::SetDdmVariantFromDescription(record);
    Qvrend::ResetDdmCache(record, /*fill=*/true);
    return record;
}

// The render record of the device's enabled PDEV; null when the plug-in made none or it is not valid.
inline Qvrend::RenderPdev* RenderRecordOf(qvp::PrintDevice& device)
{
    auto* pdev = static_cast<Qvrend::COemPDEVUni*>(device.DevObj()->pdevOEM);
    Qvrend::RenderPdev* record = pdev ? pdev->GetRenderPdev() : nullptr;
    return Qvrend::IsValidRenderPdev(record) ? record : nullptr;
}

}  // namespace qvhost
