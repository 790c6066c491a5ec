// A text picture of a parsed description, one entry per line, for people and for tests.
#pragma once

#include <ostream>
#include <string>

#include "framework/description/DxdTree.h"

namespace Qvpf {

// Depth first from the given list, skipping the placeholder that starts every list: two spaces per
// level, the keyword, one space, the value. Bytes outside 0x20-0x7E and '\' are written as \xHH.
// The picture is written line by line as it is made, so that its size (which grows with the square
// of the nesting depth) never has to fit in memory.
void DumpTree(const CParseNode* root, std::ostream& out);
// The same picture as one string, for small trees.
std::string DumpTree(const CParseNode* root);

}  // namespace Qvpf
