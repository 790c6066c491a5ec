// Shared pieces of the constraint rule language: the search for a character outside parentheses that
// the entry splitter and the targets both use.
#pragma once

#include <cstddef>
#include <string>

namespace Qvpf {

// The first position from start up to the second-to-last character that holds one of chars while the
// ")" counted so far from start (that position included) are at least the "(" counted. When none
// qualifies, the index of the last character; std::string::npos for an empty text or a start beyond it.
size_t FindTopLevel(const std::string& text, size_t start, const char* chars);

// Whether FindTopLevel found a character of the set: the last position is never a hit.
bool FoundTopLevel(const std::string& text, size_t start, const char* chars, size_t* position = nullptr);

}  // namespace Qvpf
