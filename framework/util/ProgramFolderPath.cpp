/*
 * Judges a path by its text alone, for 8-bit and UTF-16 strings alike. Both public overloads run
 * one template, which first matches a fixed folder prefix without regard to case, then splits the
 * rest at backslashes and tests each part. A single refused part refuses the whole path.
 */
#include "framework/util/ProgramFolderPath.h"

namespace Qvpf {

namespace {

constexpr std::string_view kProgramFolders[] = {"C:\\Program Files\\", "C:\\Program Files (x86)\\"};

template <typename Char>
Char Upper(Char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<Char>(c - 'a' + 'A') : c;
}

template <typename Char>
bool StartsWithNoCase(std::basic_string_view<Char> text, std::string_view prefix)
{
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (Upper(text[i]) != static_cast<Char>(Upper(prefix[i]))) return false;
    return true;
}

template <typename Char>
bool IsPlainPart(std::basic_string_view<Char> part)
{
    if (part.empty()) return false;
    if (part.size() == 1 && part[0] == '.') return false;
    if (part.size() == 2 && part[0] == '.' && part[1] == '.') return false;
    // The slash is refused because Windows takes it as a separator too: "a/../b" would otherwise
    // count as one part and hide its "..".
    constexpr std::string_view kRefused = "/:*?\"<>|";
    for (Char c : part) {
        if (static_cast<uint32_t>(c) < 0x20) return false;
        if (static_cast<uint32_t>(c) < 0x80 && kRefused.find(static_cast<char>(c)) != std::string_view::npos)
            return false;
    }
    return true;
}

template <typename Char>
bool IsProgramFolderPathOf(std::basic_string_view<Char> path)
{
    std::basic_string_view<Char> rest;
    bool below = false;
    for (std::string_view folder : kProgramFolders) {
        if (path.size() > folder.size() && StartsWithNoCase(path, folder)) {
            rest = path.substr(folder.size());
            below = true;
            break;
        }
    }
    if (!below) return false;
    size_t start = 0;
    // The test is <= so that a trailing backslash gives one last empty part and is refused: for
    // "A\" start reaches 2, the size, and the part there is empty.
    while (start <= rest.size()) {
        size_t end = rest.find(static_cast<Char>('\\'), start);
        if (end == std::basic_string_view<Char>::npos) end = rest.size();
        if (!IsPlainPart(rest.substr(start, end - start))) return false;
        start = end + 1;
    }
    return true;
}

}  // namespace

bool IsProgramFolderPath(std::string_view path) { return IsProgramFolderPathOf(path); }
bool IsProgramFolderPath(std::u16string_view path) { return IsProgramFolderPathOf(path); }

}  // namespace Qvpf
