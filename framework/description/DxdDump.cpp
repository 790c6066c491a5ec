/*
 * Prints a parsed description by walking its sibling lists with an explicit stack, writing each
 * entry as one finished line; the string form runs the same walk into a memory stream.
 */
#include "framework/description/DxdDump.h"

#include <sstream>
#include <utility>
#include <vector>

namespace Qvpf {

namespace {

void AppendEscaped(std::string& out, const std::string& bytes)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    for (char ch : bytes) {
        // Where char is signed, a byte such as 0xE9 would be negative and index before kDigits;
        // unsigned, it gives \xe9.
        unsigned char c = static_cast<unsigned char>(ch);
        if (c >= 0x20 && c <= 0x7E && c != '\\') {
            out += static_cast<char>(c);
        } else {
            out += "\\x";
            out += kDigits[c >> 4];
            out += kDigits[c & 15];
        }
    }
}

}  // namespace

void DumpTree(const CParseNode* root, std::ostream& stream)
{
    std::string out;
    // Each open list keeps its next node to print; blocks can nest deeply, so no recursion.
    std::vector<std::pair<const CParseNode*, size_t>> lists;
    if (root) lists.emplace_back(root->GetNext(), 0);
    while (!lists.empty()) {
        const CParseNode* node = lists.back().first;
        size_t depth = lists.back().second;
        if (!node) {
            lists.pop_back();
            continue;
        }
        // Advance before the child list is pushed, since back() then names the child list; the
        // siblings resume once that list is popped.
        lists.back().first = node->GetNext();
        out.append(depth * 2, ' ');
        AppendEscaped(out, node->GetKeyword());
        out += ' ';
        AppendEscaped(out, node->GetValue());
        out += '\n';
        stream.write(out.data(), static_cast<std::streamsize>(out.size()));
        out.clear();
        // An empty block pushes a null node, which the next round pops without printing.
        if (const CParseNode* child = node->GetFirstChild()) lists.emplace_back(child->GetNext(), depth + 1);
    }
}

std::string DumpTree(const CParseNode* root)
{
    std::ostringstream out;
    DumpTree(root, out);
    return std::move(out).str();
}

}  // namespace Qvpf
