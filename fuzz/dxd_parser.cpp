// Fuzz target of the description text parser: the input bytes are one description file, parsed and
// printed as the host's "dxd dump" does. The parser reads files, so the bytes go to a file in the
// private root (an include can then only name that file itself or a missing one).
#include <stdlib.h>

#include <cstdint>
#include <stdexcept>
#include <string>

#include "FuzzPlatform.h"
#include "framework/description/DxdDump.h"
#include "framework/description/DxdTree.h"
#include "qvplatform/Platform.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::u16string path = qvfuzz::WriteInputFile("input.dxd", data, size);
    try {
        Qvpf::CDxdTree tree(path);
        std::string dump = Qvpf::DumpTree(tree.GetRoot());
        if (!dump.empty() && dump.back() != '\n') abort();
    } catch (const std::invalid_argument&) {
        // A description the parser refuses is an answer, not a fault.
    }
    return 0;
}
