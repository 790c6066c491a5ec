// Shared pieces of the constraint rule language: the search for a character outside parentheses that
// the entry splitter and the targets both use.
#pragma once

#include <cstddef>
#include <string>

namespace Qvpf {

// What a constraint entry does, and the state level of a feature or option: a higher level outranks a
// lower one. 1 to 4 are the change actions, 6, 9 and 10 refuse a change.
enum ConstraintActionKind : int {
    NORMAL = 0,
    SILENTCHANGE = 1,
    CHANGE = 2,
    SELECTIONCHANGE = 3,
    SELECTION = 4,
    MARKED = 5,
    NOTALLOW = 6,
    SHOW = 7,
    CHECKED = 8,
    DIMOUT = 9,
    HIDE = 10,
};

struct ActionWord {
    const char* word;
    int kind;  // -1: decided by "*DimoutNotAllowPolicy:"
};

// The action words of an entry, tested in this order; the text must match exactly.
constexpr ActionWord kActionWords[] = {
    {"NORMAL", NORMAL},         {"SILENTCHANGE", SILENTCHANGE}, {"SELECTIONCHANGE", SELECTIONCHANGE},
    {"CHANGE", CHANGE},         {"SELECTION", SELECTION},       {"NOTALLOW", NOTALLOW},
    {"SHOW", SHOW},             {"CHECKED", CHECKED},           {"DIMOUTNOTALLOW", -1},
    {"DIMOUT", DIMOUT},         {"HIDE", HIDE},                 {"MARKED", MARKED},
};

// Description keywords of the rule language.
constexpr char kConstraintsArrayKey[] = "*ConstraintsArray:";
constexpr char kForcedConstraintsArrayKey[] = "*ForcedConstraintsArray:";
constexpr char kConstraintKey[] = "*Constraint:";
constexpr char kDimoutNotAllowPolicyKey[] = "*DimoutNotAllowPolicy:";
constexpr char kFactoryDefaultKey[] = "*FactoryDefault:";

// The first position from start up to the second-to-last character that holds one of chars while the
// ")" counted so far from start (that position included) are at least the "(" counted. When none
// qualifies, the index of the last character; std::string::npos for an empty text or a start beyond it.
size_t FindTopLevel(const std::string& text, size_t start, const char* chars);

// Whether FindTopLevel found a character of the set: the last position is never a hit.
bool FoundTopLevel(const std::string& text, size_t start, const char* chars, size_t* position = nullptr);

}  // namespace Qvpf
