// Fuzz target of the description text parser: the input bytes are one description file, parsed from
// memory as the file C:\Fuzz\input.dxd and printed as the host's "dxd dump" does. The input folder holds
// one fixed file besides, made once, so that an include can name a file that is read (through the
// platform's file calls, as every include is), the input itself (refused) or a missing one.
#define QVFUZZ_OWN_INITIALIZE
#include <stdlib.h>

#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "FuzzPlatform.h"
#include "framework/description/DxdDump.h"
#include "framework/description/DxdTree.h"
#include "qvplatform/Platform.h"

namespace {

// An included file that defines a name, nests a block and leaves the including file's depth as it was.
const char kIncluded[] = "*Included: yes\n#DEFINE INC one\n*Feature: Inc\n{\n*Option: INC.two\n}\n";

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qvfuzz::SetUpPlatform();
    std::ofstream out(qvfuzz::InputFolder() + "/inc.dxdt", std::ios::binary);
    out << kIncluded;
    if (!out) abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::u16string path = std::u16string(qvfuzz::kInputFolder) + u"\\input.dxd";
    try {
        Qvpf::CDxdTree tree(path, std::string_view(reinterpret_cast<const char*>(data), size));
        std::string dump = Qvpf::DumpTree(tree.GetRoot());
        if (!dump.empty() && dump.back() != '\n') abort();
    } catch (const std::invalid_argument&) {
        // A description the parser refuses is an answer, not a fault.
    }
    return 0;
}
