// The data manager a host command asks the way the plug-ins' sheets do: over a bound manager, with the
// description's constraint rules, its layout where it can be read (else the facade takes the string libraries the
// description names) and the string resources of the driver folder.
#pragma once

#include <memory>
#include <stdexcept>

#include "framework/constraints/CstHandler.h"
#include "framework/description/ResourceHandler.h"
#include "framework/facade/DataMgr.h"
#include "framework/facade/LayoutHandler.h"
#include "framework/model/DeviceModelMgr.h"

namespace qvhost {

class DataServices {
public:
    DataServices(Qvpf::CDeviceDescription_PlugIn* description, Qvpf::CDeviceModelMgr& manager)
        : rules_(Qvpf::CCstHandler::Create(description, &manager)), resources_(description->GetSourceFolder())
    {
        bool layoutRead = false;
        try {
            layoutRead = layout_.Initialize(description, &manager);
        } catch (const std::invalid_argument&) {
        }
        data_.SetDeviceModelMgr(&manager);
        data_.SetResourceHandler(&resources_);
        if (rules_) data_.SetCstHandler(rules_.get());
        if (layoutRead) data_.SetLayoutHandler(&layout_);
    }
    DataServices(const DataServices&) = delete;
    DataServices& operator=(const DataServices&) = delete;

    Qvpf::CDataMgr& Data() { return data_; }
    // The constraint rules; null when the description's cannot be read.
    Qvpf::CCstHandler* Rules() { return rules_.get(); }

private:
    std::unique_ptr<Qvpf::CCstHandler> rules_;
    Qvpf::CLayoutHandler layout_;
    Qvpf::CResourceHandler resources_;
    Qvpf::CDataMgr data_;  // last: it points at the others
};

}  // namespace qvhost
