// Whether an option may be chosen under the administrator's locks and the constraints, how the constraint
// handler marks options, and resetting a layout group to its defaults. All read through the data-manager
// facade, on the caller's thread, and keep no state between calls.
#pragma once

#include <string>

namespace Qvpf {

class IDataMgr;

// False when choosing the option would move a feature that the administrator locked to another value:
// the feature itself, a feature whose value refuses, dims or hides the option, or a feature that the
// change's solutions would move. True on a driver without customization and for the current option.
bool IsOptionSelectable(IDataMgr* data, const std::string& feature, const std::string& option);
// True when the constraint handler reports the option in state MARKED.
bool IsOptionMarked(IDataMgr* data, const std::string& feature, const std::string& option);
// IsOptionMarked for the current option; false when it cannot be read.
bool IsCurrentOptionMarked(IDataMgr* data, const std::string& feature);
// True when the current option is in the feature's option list.
bool IsCurrentOptionListed(IDataMgr* data, const std::string& feature);
// Resolves the change with its follow-ups and, when the engine finds a resolution, sets each of its pairs in
// order; false when it finds none (nothing is set then).
bool ApplyFollowUps(IDataMgr* data, const std::string& feature, const std::string& option);
// Sets every feature below the layout node, depth first, to the first value of its "DefaultOption";
// failed sets are skipped. Always true. A layout that names a node again below itself is walked once.
bool ResetGroupToDefaults(IDataMgr* data, const std::string& node);

}  // namespace Qvpf
