// Fuzz target of the description text parser: the input bytes are one description file, parsed and
// printed as the host's "dxd dump" does. The parser reads files, so the bytes go to a file in a
// private folder (an include can then only name that file itself or a missing one).
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "framework/description/DxdDump.h"
#include "framework/description/DxdTree.h"
#include "qvplatform/Platform.h"

namespace {

const std::string& InputPath()
{
    static const std::string path = [] {
        std::string folder = (std::filesystem::temp_directory_path() / "qvfuzz-dxd-XXXXXX").string();
        if (!mkdtemp(folder.data())) abort();
        qvp::SetRoot(folder + "/root");
        return folder + "/input.dxd";
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& path = InputPath();
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) abort();
    if (size && fwrite(data, 1, size, f) != size) abort();
    fclose(f);
    try {
        Qvpf::CDxdTree tree(qvp::ToUtf16(path));
        std::string dump = Qvpf::DumpTree(tree.GetRoot());
        if (!dump.empty() && dump.back() != '\n') abort();
    } catch (const std::invalid_argument&) {
        // A description the parser refuses is an answer, not a fault.
    }
    return 0;
}
