// The files a stand-in library keeps beside itself: the answers it is told to give, as an INI file there, and
// what it records of its calls.
#pragma once

#include <dlfcn.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace qvstandin {

// NAME in the folder of the library that holds ANCHOR (the address of any function of that library); "" when
// the library's path cannot be had.
inline std::string Beside(const void* anchor, const char* name)
{
    Dl_info info{};
    if (!dladdr(anchor, &info) || !info.dli_fname) return {};
    const std::string path = info.dli_fname;
    const size_t slash = path.rfind('/');
    return (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + name;
}

// The key=value lines of the section [SECTION] of the INI file at PATH, in the file's order (lines ended by
// CR LF too); nothing when the file cannot be read.
inline std::vector<std::pair<std::string, std::string>> ReadIniSection(const std::string& path,
                                                                       const std::string& section)
{
    std::vector<std::pair<std::string, std::string>> values;
    std::ifstream in(path);
    const std::string header = "[" + section + "]";
    bool inSection = false;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line[0] == '[') {
            inSection = line == header;
            continue;
        }
        const size_t eq = line.find('=');
        if (inSection && eq != std::string::npos) values.emplace_back(line.substr(0, eq), line.substr(eq + 1));
    }
    return values;
}

}  // namespace qvstandin
