// What "qvhost settings" and "qvhost constraints" both decide about one change of a printer's settings: they
// must give the same answer, so they ask the same questions here. A settings sheet never changes a feature it
// shows disabled or hidden, nor one the administrator locked, so such a change is refused before any rule is
// asked about it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "framework/model/IDataMgr.h"
#include "host/CommandLine.h"

namespace Qvpf {
class CDeviceDescription_PlugIn;
}

namespace qvhost {

// The rule language's word for a state or action kind ("NOTALLOW"), or its number when it has none.
std::string KindWord(int kind);

// Why a settings sheet would not make the change feature = option: the administrator locked the feature to
// another option, or the rules (whole-feature entries, forced ones included) show it refused, dimmed or hidden.
// Empty when the sheet makes the change, and for the feature's present option, which changes nothing.
std::string SheetRefusal(Qvpf::IDataMgr& data, const std::string& feature, const std::string& option);

// Why the rules leave the change without a solution, when the engine knows more than that they refuse it (a
// follow-up onto a feature the printer lacks, a search cut off); empty otherwise.
std::string ResolutionFailure(Qvpf::IDataMgr& data, const std::string& feature, const std::string& option);

class BoundManager;

// Makes the changes in order as a settings sheet makes them, on the bound manager: each pair is first checked
// against the printer's features and options, then refused where the sheet would not make it (SheetRefusal),
// else made through the constraint action that governs it, with its messages answered as the process's message
// boxes are (UseMessageBoxAnswers). A change that is refused, that the settings store cannot hold, or for whose
// feature `notKept` gives a reason, puts every setting back to `putBack` (AllSettings of the manager before the
// call): the reason goes to stderr and the answer is false. A caller that drops the bound manager on a refusal
// passes null, and nothing is put back.
bool MakeSheetChanges(BoundManager& bound, Qvpf::CDeviceDescription_PlugIn* description,
                      const std::vector<FeaturePair>& pairs,
                      const std::function<std::string(const std::string& feature)>& notKept,
                      const Qvpf::SettingsSnapshot* putBack);

}  // namespace qvhost
