// Fuzz target of the layout handler: the input bytes are layout entries appended to a small fixed model,
// parsed from memory as a description; the handler then answers every question the user interface asks of
// every element it can reach, under each option of the model's switch features. Whatever the layout says,
// every question must end without a fault, and no hierarchy list may hold more names than the hierarchy has
// records.
//
// The model's features do not depend on the input: the device-model manager the handler asks for the
// switches' options is made once, before the first input, over the model alone with its core. Each input
// costs its own parse and the handler's work; it sets every switch option it asks under, in the same order,
// so that no input sees a setting another one left.
#define QVFUZZ_OWN_INITIALIZE
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <list>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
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

// The core of the model: the manager needs one, and the layout questions never read it.
const char kCore[] =
    "*GPDSpecVersion: \"1.0\"\n*MasterUnits: PAIR(1200, 1200)\n"
    "*Feature: Orientation\n{\n *DefaultOption: PORTRAIT\n *Option: PORTRAIT\n {\n }\n}\n";

// What every input shares; made by LLVMFuzzerInitialize and kept for the life of the program.
struct Model {
    std::unique_ptr<Qvpf::CDeviceDescription_PlugIn_bin> description;
    std::unique_ptr<qvhost::BoundManager> bound;
};

Model* g_model = nullptr;

// A model that cannot be made is a fault of the target, not of an input: it aborts.
Model* MakeModel()
{
    const std::u16string folder = qvfuzz::kInputFolder;
    const std::u16string modelPath = folder + u"\\model.dxd", corePath = folder + u"\\core.gpd";
    std::ofstream out(qvp::MapPath(corePath), std::ios::binary);
    out << kCore;
    out.close();
    if (!out) abort();
    auto model = std::make_unique<Model>();
    Qvpf::CDxdTree tree(modelPath, kModel);
    model->description =
        std::make_unique<Qvpf::CDeviceDescription_PlugIn_bin>(Qvpf::BuildBinaryImage(tree.GetRoot()));
    model->description->SetSourcePath(modelPath);
    std::string error;
    model->bound =
        qvhost::BoundManager::Open(model->description.get(), nullptr, qvp::CoreKind::Unidrv, corePath, &error);
    if (!model->bound) {
        std::fprintf(stderr, "the fuzz model's core cannot be opened: %s\n", error.c_str());
        abort();
    }
    if (FAILED(model->bound->Manager().Initialize(1))) abort();
    return model.release();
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

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qvfuzz::SetUpPlatform();
    g_model = MakeModel();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 8192) return 0;
    static const std::u16string path = std::u16string(qvfuzz::kInputFolder) + u"\\input.dxd";
    std::string text = kModel;
    text.append(reinterpret_cast<const char*>(data), size);
    try {
        Qvpf::CDxdTree tree(path, text);
        Qvpf::CDeviceDescription_PlugIn_bin description(Qvpf::BuildBinaryImage(tree.GetRoot()));
        description.SetSourcePath(path);
        Qvpf::CDeviceModelMgr& manager = g_model->bound->Manager();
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
