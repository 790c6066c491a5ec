// Fuzz target of the constraint engine: the input bytes are constraint arrays and macros appended to a
// small fixed model, parsed as a description; the engine then answers every question the user interface
// and the actions ask (states, explanations with switches, resolutions with and without locks) for
// every option of every feature. Whatever the rules say, every question must end without a fault.
#include <stdlib.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "FuzzPlatform.h"
#include "framework/constraints/ConstraintAction.h"
#include "framework/constraints/CstHandler.h"
#include "framework/constraints/FollowUps.h"
#include "framework/description/DeviceDescription.h"
#include "framework/description/DxdBinaryImage.h"
#include "framework/description/DxdTree.h"
#include "host/model/DescriptionModelMgr.h"
#include "qvplatform/Platform.h"

namespace {

const char kModel[] =
    "*CustomizedDriver: True\n"
    "*Feature: PaperSize\n{\n *DefaultOption: A4\n"
    " *Option: A4\n {\n  *PaperDimension: (2100,2970)\n }\n"
    " *Option: A5\n {\n  *PaperDimension: (1480,2100)\n }\n"
    " *Option: Env\n {\n  *PaperDimension: (1100,2200)\n }\n}\n"
    "*Feature: Duplex\n{\n *DefaultOption: None\n *CustomizeFlag: NotChange\n *Option: None\n *Option: Long\n}\n"
    "*Feature: Staple\n{\n *DefaultOption: None\n *Option: None\n *Option: Left\n *Option: Dual\n}\n"
    "*Feature: Media\n{\n *DefaultOption: Plain\n *Option: Plain\n *Option: Thick\n *Option: Label\n}\n"
    "*Feature: Copies\n{\n *InputType: Integer\n *DefaultOption: 1\n *MinValue: 1\n *MaxValue: 999\n}\n"
    "*Feature: InstallableOptionList\n{\n *DefaultOption: Duplex\n *Option: Duplex\n}\n";

void Ask(Qvpf::CCstHandler& handler, qvhost::DescriptionModelMgr& manager)
{
    handler.RefreshFeatureStates();
    Qvpf::CCstFeaturesInfo* hidden = nullptr;
    handler.GetForcedFeatureStates(&hidden);
    std::vector<std::string> features;
    manager.EnumFeatures(&features);
    for (const auto& feature : features) {
        Qvpf::CCstOptionsInfo states;
        handler.CollectOptionStates(nullptr, 0, feature, &states);
        std::vector<std::string> options;
        manager.EnumOptions(feature, &options, 0);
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

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096) return 0;  // a handful of arrays is enough; every option is asked of each
    const std::u16string path = qvfuzz::WriteInputFile("input.dxd", data, size, kModel);
    try {
        Qvpf::CDxdTree tree(path);
        Qvpf::CDeviceDescription_PlugIn_bin description(Qvpf::BuildBinaryImage(tree.GetRoot()));
        description.SetSourcePath(path);
        qvhost::DescriptionModelMgr manager(&description, nullptr);
        if (FAILED(manager.Initialize(1))) return 0;
        std::unique_ptr<Qvpf::CCstHandler> handler = Qvpf::CCstHandler::Create(&description, &manager);
        Ask(*handler, manager);
    } catch (const std::invalid_argument&) {
        // A description the parser refuses is an answer, not a fault.
    }
    return 0;
}
