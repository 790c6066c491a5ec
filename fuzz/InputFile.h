// For fuzz targets whose readers read files: a private folder per fuzz program, made on first use and
// holding the platform root, and one file in it that takes each input.
#pragma once

#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "qvplatform/Platform.h"

namespace qvfuzz {

// Writes head, then the input bytes, to the file of that name in the program's private folder; answers the
// file's path. An unwritable folder is a fault of the machine, not of the input: it aborts.
inline std::string WriteInputFile(const std::string& name, const uint8_t* data, size_t size,
                                  const std::string& head = {})
{
    static const std::string folder = [] {
        std::string path = (std::filesystem::temp_directory_path() / "qvfuzz-XXXXXX").string();
        if (!mkdtemp(path.data())) abort();
        qvp::SetRoot(path + "/root");
        return path;
    }();
    std::string path = folder + "/" + name;
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) abort();
    if ((!head.empty() && fwrite(head.data(), 1, head.size(), f) != head.size()) ||
        (size && fwrite(data, 1, size, f) != size))
        abort();
    fclose(f);
    return path;
}

}  // namespace qvfuzz
