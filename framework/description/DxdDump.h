// A text picture of a parsed description, one entry per line, for people and for tests.
#pragma once

#include <string>

#include "framework/description/DxdTree.h"

namespace Qvpf {

// Depth first from the given list, skipping the placeholder that starts every list: two spaces per
// level, the keyword, one space, the value. Bytes outside 0x20-0x7E and '\' are written as \xHH.
std::string DumpTree(const CParseNode* root);

}  // namespace Qvpf
