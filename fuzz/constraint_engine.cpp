// Fuzz target of the constraint engine: the input bytes are constraint arrays and macros, parsed from memory
// as a description of their own (the file C:\Fuzz\input.dxd, beside the model's files); the engine loads
// them and answers, over a small fixed model, every question the user interface and the actions ask (states,
// explanations with switches, resolutions with and without locks) for every option of every feature.
// Whatever the rules say, every question must end without a fault.
//
// The model does not depend on the input: its description, its Unidrv core and the device-model manager over
// them are made once, before the first input, with the feature and option lists the questions walk. Each
// input then costs its own parse and the engine's work alone. The engine never writes a setting (it
// reasons on a tentative view), so one input cannot change what the next one sees; the overlay check below
// holds it to that.
#define QVFUZZ_OWN_INITIALIZE
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "FuzzPlatform.h"
#include "framework/constraints/ConstraintAction.h"
#include "framework/constraints/CstHandler.h"
#include "framework/constraints/FollowUps.h"
#include "framework/description/DeviceDescription.h"
#include "framework/description/DxdBinaryImage.h"
#include "framework/description/DxdTree.h"
#include "host/model/BoundManager.h"
#include "host/model/ScratchPrinter.h"
#include "qvplatform/Platform.h"

namespace {

// The paper sizes carry the page dimensions the Unidrv paper-size feature reads (master units of 1/1200
// inch), so that the engine's paper-size comparisons have sizes to compare, and the DEVMODE paper numbers
// that find their spooler forms.
const char kModel[] =
    "*CustomizedDriver: True\n"
    "*Feature: PaperSize\n{\n *DefaultOption: A4\n *GPDKeywordMap: PaperSize\n"
    " *Option: A4\n {\n  *GPDKeywordMap: A4\n  *dmPaperSize: 9\n  *PageDimensions: PAIR(9921, 14031)\n }\n"
    " *Option: A5\n {\n  *GPDKeywordMap: A5\n  *dmPaperSize: 11\n  *PageDimensions: PAIR(6992, 9921)\n }\n"
    " *Option: Env\n {\n  *GPDKeywordMap: ENV_DL\n  *dmPaperSize: 27\n  *PageDimensions: PAIR(5197, 10394)\n }\n}\n"
    "*Feature: Duplex\n{\n *DefaultOption: None\n *CustomizeFlag: NotChange\n *Option: None\n *Option: Long\n}\n"
    "*Feature: Staple\n{\n *DefaultOption: None\n *Option: None\n *Option: Left\n *Option: Dual\n}\n"
    "*Feature: Media\n{\n *DefaultOption: Plain\n *Option: Plain\n *Option: Thick\n *Option: Label\n}\n"
    "*Feature: Copies\n{\n *InputType: Integer\n *DefaultOption: 1\n *MinValue: 1\n *MaxValue: 999\n}\n"
    "*Feature: InstallableOptionList\n{\n *DefaultOption: Duplex\n *Option: Duplex\n}\n";

const char kCore[] =
    "*GPDSpecVersion: \"1.0\"\n*MasterUnits: PAIR(1200, 1200)\n"
    "*Feature: PaperSize\n{\n *DefaultOption: A4\n"
    " *Option: A4\n {\n  *PageDimensions: PAIR(9921, 14031)\n }\n"
    " *Option: A5\n {\n  *PageDimensions: PAIR(6992, 9921)\n }\n"
    " *Option: ENV_DL\n {\n  *PageDimensions: PAIR(5197, 10394)\n }\n}\n"
    "*Feature: Orientation\n{\n *DefaultOption: PORTRAIT\n *Option: PORTRAIT\n {\n }\n"
    " *Option: LANDSCAPE_CC90\n {\n }\n}\n";

// What every input shares; made by LLVMFuzzerInitialize and kept for the life of the program.
struct Model {
    qvp::ScopedPrinter printer;
    std::unique_ptr<Qvpf::CDeviceDescription_PlugIn_bin> description;
    std::unique_ptr<qvhost::BoundManager> bound;
    // Every feature with its options (the option list of selection 0), as the questions walk them.
    std::vector<std::pair<std::string, std::vector<std::string>>> features;
};

Model* g_model = nullptr;

void WriteFile(const std::u16string& path, const char* text)
{
    std::ofstream out(qvp::MapPath(path), std::ios::binary);
    out << text;
    if (!out) abort();
}

// A model that cannot be made is a fault of the target, not of an input: it aborts.
Model* MakeModel()
{
    const std::u16string folder = qvfuzz::kInputFolder;
    const std::u16string modelPath = folder + u"\\model.dxd", corePath = folder + u"\\core.gpd";
    WriteFile(modelPath, kModel);
    WriteFile(corePath, kCore);
    auto model = std::make_unique<Model>();
    Qvpf::CDxdTree tree(modelPath);
    model->description =
        std::make_unique<Qvpf::CDeviceDescription_PlugIn_bin>(Qvpf::BuildBinaryImage(tree.GetRoot()));
    model->description->SetSourcePath(modelPath);
    std::string error;
    model->printer = qvhost::OpenScratchPrinter(u"Fuzz", &error);
    if (!model->printer) {
        std::fprintf(stderr, "the fuzz model's printer cannot be installed: %s\n", error.c_str());
        abort();
    }
    model->bound = qvhost::BoundManager::Open(model->description.get(), model->printer.get(), qvp::CoreKind::Unidrv,
                                              corePath, &error);
    if (!model->bound) {
        std::fprintf(stderr, "the fuzz model's core cannot be opened: %s\n", error.c_str());
        abort();
    }
    Qvpf::CDeviceModelMgr& manager = model->bound->Manager();
    std::vector<std::string> names;
    if (FAILED(manager.Initialize(1)) || FAILED(manager.EnumFeatures(&names))) abort();
    for (const std::string& name : names) {
        std::vector<std::string> options;
        manager.EnumOptions(name, &options, 0);
        model->features.emplace_back(name, std::move(options));
    }
    return model.release();
}

void Ask(Qvpf::CCstHandler& handler, const Model& model)
{
    handler.RefreshFeatureStates();
    Qvpf::CCstFeaturesInfo* hidden = nullptr;
    handler.GetForcedFeatureStates(&hidden);
    for (const auto& [feature, options] : model.features) {
        Qvpf::CCstOptionsInfo states;
        handler.CollectOptionStates(nullptr, 0, feature, &states);
        for (const auto& option : options) {
            Qvpf::CWhyCstInfo why;
            handler.GetConstraintWithSwitches(nullptr, 0, feature, option, &why);
            Qvpf::CFinalSolutionsInfo solutions;
            Qvpf::ResolveWithFollowUps(&handler, nullptr, 0, feature, option, &solutions);
            // The engine must never leave a tentative value behind a question.
            if (!handler.GetDMM()->GetOverlay().empty()) abort();
            handler.CreateActionFor(feature, option, nullptr);
        }
    }
    Qvpf::OptionList options;
    handler.EvaluateMacro("@M", "Media", &options);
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
    if (size > 4096) return 0;  // a handful of arrays is enough; every option is asked of each
    static const std::u16string path = std::u16string(qvfuzz::kInputFolder) + u"\\input.dxd";
    try {
        Qvpf::CDxdTree tree(path, std::string_view(reinterpret_cast<const char*>(data), size));
        Qvpf::CDeviceDescription_PlugIn_bin rules(Qvpf::BuildBinaryImage(tree.GetRoot()));
        rules.SetSourcePath(path);
        std::unique_ptr<Qvpf::CCstHandler> handler = Qvpf::CCstHandler::Create(&rules, &g_model->bound->Manager());
        Ask(*handler, *g_model);
    } catch (const std::invalid_argument&) {
        // A description the parser refuses is an answer, not a fault.
    }
    return 0;
}
