// Feeds arbitrary text to the constraint rule language as an entry and as a target, and asks them
// everything an engine would, over a view without settings (every reading fails).
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzPlatform.h"
#include "framework/constraints/Constraint.h"
#include "framework/constraints/CstDMM.h"
#include "framework/constraints/Target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    Qvpf::CCstDMM view(nullptr);
    view.SetTentativeValue("PaperSize", "A4");

    Qvpf::CConstraint entry(&view, nullptr);
    if (entry.LoadText(text)) {
        entry.IsMatch(entry.GetFeature(), "A4");
        entry.IsMatchText(entry.GetFeature(), u"text");
        Qvpf::CCstOptionsInfo options;
        entry.GetAllowedOptions(&options);
        Qvpf::CWhyCstInfo why;
        entry.ApplyTo(&why);
        entry.DescribeTo(&why);
    }

    for (const char* feature : {"PaperSize", "OutputPaperSize"}) {
        auto target = Qvpf::CreateConstraintTarget(feature, text, nullptr, &view);
        Qvpf::OptionList list{"A4", "A3"};
        target->ApplyTo(&list);
        target->IsMatch("A4");
        target->IsMatch("12.5");
        target->IsMatchText(u"abc");
        std::string reference, value;
        target->FindSwitchReference(&reference, &value);
    }
    return 0;
}
