// Fuzz target of the layout handler: the input bytes are layout entries appended to a small fixed model,
// parsed as a description; the handler then answers every question the user interface asks of every
// element it can reach, under each option of the model's switch features. Whatever the layout says, every
// question must end without a fault, and no hierarchy list may hold more names than the hierarchy has
// records.
#include <stdlib.h>

#include <cstdint>
#include <fstream>
#include <list>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "FuzzPlatform.h"
#include "framework/description/DeviceDescription.h"
#include "framework/description/DxdBinaryImage.h"
#include "framework/description/DxdTree.h"
#include "framework/facade/LayoutHandler.h"
#include "host/model/BoundManager.h"
#include "qvplatform/Platform.h"

namespace {

const char kModel[] =
    "*Feature: RESDLL\n{\n *Option: StringRes { *Name: \"s.dll\" }\n *Option: Empty { *X: y }\n}\n"
    "*DefaultStringDLL: StringRes\n"
    "*Feature: PDLKind\n{\n *DefaultOption: PCL\n *Option: PCL\n *Option: PS\n *Option: PDF\n}\n"
    "*Feature: Duplex\n{\n *DefaultOption: None\n *Option: None\n *Option: Long\n}\n";

// The core of the model, made once: the manager needs one, and the layout questions never read it.
const std::u16string& CoreFile()
{
    static const std::u16string path = [] {
        std::u16string file = std::u16string(qvfuzz::kInputFolder) + u"\\core.gpd";
        qvfuzz::InputFolder();
        std::ofstream out(qvp::MapPath(file), std::ios::binary);
        out << "*GPDSpecVersion: \"1.0\"\n*MasterUnits: PAIR(1200, 1200)\n"
               "*Feature: Orientation\n{\n *DefaultOption: PORTRAIT\n *Option: PORTRAIT\n {\n }\n}\n";
        if (!out) abort();
        return file;
    }();
    return path;
}

void Ask(Qvpf::CLayoutHandler& handler, Qvpf::CDeviceDescription_PlugIn* description)
{
    const size_t records = handler.GetHierarchy().size();
    std::list<std::string> names;
    for (const char* sheet : {"DOCPROP", "DEVPROP"}) {
        handler.EnumTopLevels(sheet, &names);
        handler.EnumTabs(sheet, &names);
    }
    std::list<std::string> all;
    handler.EnumLayoutHierarchy("Root", &all, false);
    if (all.size() > records) abort();
    for (const auto& record : handler.GetHierarchy()) {
        std::list<std::string> below;
        handler.EnumLayoutHierarchy(record.name, &below, true);
        if (below.size() > records) abort();
    }
    handler.EnumResourceDlls(&names);

    // Every element reachable from the top level, each asked once.
    Qvpf::CDXDLayoutAccess access(description);
    std::list<std::string> work;
    access.EnumElementNamesByLevel(nullptr, 1, &work, /*deeper=*/false, /*descriptionOrder=*/true);
    std::set<std::string> asked;
    while (!work.empty()) {
        const std::string name = work.front();
        work.pop_front();
        if (!asked.insert(name).second || !handler.FindElement(name)) continue;
        std::string feature;
        handler.GetFeature(name, &feature);
        std::vector<std::string> features;
        handler.GetFeatures(name, &features);
        handler.GetLayoutAttrID("*HelpTopic:", name);
        if (handler.GetLayoutLevel(name) < 1) abort();
        handler.GetLayoutTypeID(name);
        for (const char* resource : {"Resource", "Title", "Name", "SubResource", "FavoriteName"}) {
            std::u16string dlls;
            DWORD id = 0;
            handler.GetResource(name, resource, &dlls, &id);
        }
        handler.EnumLayout(name, &work, /*descriptionOrder=*/false);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 8192) return 0;
    const std::u16string path = qvfuzz::WriteInputFile("input.dxd", data, size, kModel);
    try {
        Qvpf::CDxdTree tree(path);
        Qvpf::CDeviceDescription_PlugIn_bin description(Qvpf::BuildBinaryImage(tree.GetRoot()));
        description.SetSourcePath(path);
        std::string error;
        auto bound = qvhost::BoundManager::Open(&description, nullptr, qvp::CoreKind::Unidrv, CoreFile(), &error);
        if (!bound) abort();
        Qvpf::CDeviceModelMgr& manager = bound->Manager();
        if (FAILED(manager.Initialize(1))) return 0;
        Qvpf::CLayoutHandler handler;
        handler.Initialize(&description, &manager);
        for (const char* pdl : {"PCL", "PS", "PDF"}) {
            manager.SetOption(std::string("PDLKind"), std::string(pdl));
            Ask(handler, &description);
        }
    } catch (const std::invalid_argument&) {
        // A description the parser or the handler refuses is an answer, not a fault.
    }
    return 0;
}
