// Binary description images from outside: the reader's checks, then every navigation that the
// description access and the parser do over an image that passed them. The bytes are also written
// to a file in the private root and read as a description file, as the loader and parser read them.
#include <stdlib.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "FuzzPlatform.h"
#include "framework/description/DeviceDescription.h"
#include "framework/description/DxdBinaryImage.h"
#include "framework/description/DxdDump.h"
#include "framework/description/DxdTree.h"
#include "qvplatform/Platform.h"

namespace {

// Every list, breadth first, through the access operations.
void Navigate(Qvpf::CDeviceDescription_PlugIn_bin& description)
{
    std::vector<Qvpf::DxdNode> work;
    bool top = true;
    while (top || !work.empty()) {
        Qvpf::DxdNode parent{};
        if (!top) {
            parent = work.back();
            work.pop_back();
        }
        const Qvpf::DxdNode* p = top ? nullptr : &parent;
        top = false;
        Qvpf::DxdNode first;
        if (!description.GetFirstChild(p, &first) || description.GetImage()->GetRowCount() < 2) continue;
        for (uint32_t row = first.row; description.GetImage()->KeywordIndex(row) != 0; ++row) {
            Qvpf::DxdNode node{row};
            const char* value = nullptr;
            DWORD length = 0;
            description.GetNodeValue(&node, &value, &length);
            if (description.IsValidNode(&node)) work.push_back(node);
        }
        const char* const* values = nullptr;
        DWORD count = 0;
        description.EnumValues(p, &values, &count, "*", true);
        std::vector<std::string> list;
        description.EnumValueList(p, &list, "*Option:", false);
        Qvpf::DxdNode found;
        description.FindNode(p, &found, "*Feature:", "A");
        description.FindNode(p, &found, "*Option:", "A");
        description.GetChildNode(p, &found, "*Option:", 1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto* image = new Qvpf::DxdBinaryImage;
    Qvpf::ParseBinaryImage(data, size, image);
    Qvpf::CDeviceDescription_PlugIn_bin description(image);
    Navigate(description);

    const std::u16string path = qvfuzz::WriteInputFile("input.dxdc", data, size);
    try {
        Qvpf::CDxdTree tree(path);
        Qvpf::DumpTree(tree.GetRoot());
    } catch (const std::invalid_argument&) {
        // Text that the parser refuses is an answer, not a fault.
    }
    return 0;
}
