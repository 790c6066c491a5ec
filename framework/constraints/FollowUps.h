// Follow-up resolution: on a customized driver the administrator can lock features to a value, and a
// solution found by the engine must not change a locked feature behind the administrator's back. Every
// action and the facade resolve a change through ResolveWithFollowUps.
#pragma once

#include <string>
#include <vector>

#include "framework/constraints/CstEntries.h"
#include "framework/constraints/FinalSolutionsInfo.h"

namespace Qvpf {

class ICstHandler;

// ResolveChange, then on a customized driver the lock checks; callers pass null and 0 as context.
bool ResolveWithFollowUps(ICstHandler* handler, void* context, int contextValue, const std::string& feature,
                          const std::string& option, CFinalSolutionsInfo* solutions);
bool FollowUpResolution(ICstHandler* handler, void* context, int contextValue, const std::string& feature,
                        CFinalSolutionsInfo* solutions);
// Moves every entry whose feature is locked to another value out of the entries; true when any moved.
bool SplitLockedSolutions(ICstHandler* handler, std::vector<FeatureValueEntry>* entries,
                          std::vector<std::string>* lockedFeatures);
bool CheckOptionState(ICstHandler* handler, void* context, int contextValue, const std::string& feature,
                      const std::string& option);
bool CheckSolutionAllowed(ICstHandler* handler, void* context, int contextValue, const std::string& feature,
                          const std::string& option, bool restore);
// The paper size to put in place of a paper-size change that a lock blocks: none while the present one
// is allowed; else the default paper size, or the first of the list, that stands in for it (the locked
// paper when the paper size itself is locked, allowed with what it brings, and resolvable with its own
// follow-ups without changing a locked setting).
bool FindAlternativePaperSize(ICstHandler* handler, std::string* paperSize);
// The first paper size of the list that stands in for a blocked change, as above.
bool FirstAllowedPaperSize(ICstHandler* handler, std::string* paperSize);
bool ResolveImageOrderLock(ICstHandler* handler, void* context, int contextValue,
                           const std::vector<std::string>& lockedFeatures,
                           const std::vector<FeatureValueEntry>& remaining);
void FlagInstallableOptionLocks(ICstHandler* handler, CFinalSolutionsInfo* solutions,
                                const std::vector<std::string>& lockedFeatures);

}  // namespace Qvpf
