/*
 * Finds separators of the rule language outside nested parentheses, by counting brackets from the
 * start position.
 */
#include "framework/constraints/ConstraintText.h"

#include <cstring>

namespace Qvpf {

size_t FindTopLevel(const std::string& text, size_t start, const char* chars)
{
    if (text.empty() || start >= text.size()) return std::string::npos;
    size_t opens = 0, closes = 0;
    for (size_t i = start; i + 1 < text.size(); ++i) {
        char c = text[i];
        if (c == '(') ++opens;
        if (c == ')') ++closes;
        // The bracket is counted before this test, so "(a,b),c" searched for a comma from 0 gives
        // 5. strchr would also match a null character.
        if (c != '\0' && std::strchr(chars, c) && closes >= opens) return i;
    }
    return text.size() - 1;
}

bool FoundTopLevel(const std::string& text, size_t start, const char* chars, size_t* position)
{
    size_t p = FindTopLevel(text, start, chars);
    if (p == std::string::npos || p + 1 >= text.size()) return false;
    if (position) *position = p;
    return true;
}

}  // namespace Qvpf
