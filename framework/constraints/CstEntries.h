// The entries of the constraint records: feature and option state levels, feature-value pairs and the
// changes a constraint entry names. Levels are ConstraintActionKind values; higher outranks lower.
#pragma once

#include <string>

namespace Qvpf {

struct FeatureStateEntry {
    std::string feature;
    int level = 0;
    // The administrator locked the feature: a sheet shows it disabled whatever its level.
    bool locked = false;
};

struct OptionStateEntry {
    std::string option;
    int level = 0;
    std::string messageKey;
};

struct FeatureValueEntry {
    std::string feature;
    std::string value;  // an option or another value
    int level = 0;
};

struct SolutionEntry {
    std::string feature;
    std::string option;
};

inline SolutionEntry InitSolutionEntry() { return SolutionEntry{}; }

// The level from which a state refuses a change (NOTALLOW); a forced level this high always wins a
// merge, and a normal one this high is kept against a lower forced level.
constexpr int kRefusingLevel = 6;

}  // namespace Qvpf
