// Test helpers: a model folder under the test's platform root with description text and resource
// bundles, and a loaded description built from that text the way the loader builds it.
#pragma once

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "framework/description/DeviceDescription.h"
#include "framework/description/DxdBinaryImage.h"
#include "framework/description/DxdTree.h"
#include "qvplatform/Platform.h"
#include "support/TempRoot.h"

namespace qvtest {

class ModelFolder {
public:
    // folder: a Windows folder such as "C:\\Model\\".
    explicit ModelFolder(std::u16string folder) : folder_(std::move(folder))
    {
        std::filesystem::create_directories(qvp::MapPath(folder_));
    }

    const std::u16string& Folder() const { return folder_; }

    void Write(const std::string& name, const std::string& text) const
    {
        std::ofstream(qvp::MapPath(folder_ + qvp::ToUtf16(name)), std::ios::binary | std::ios::trunc) << text;
    }

    // A bundle with one string table.
    void WriteStrings(const std::string& name, const std::string& strings) const
    {
        Write(name, "{\"format\": \"qvresources/1\", \"strings\": {" + strings + "}}");
    }

    // Parses the text as the model's description file and builds its loaded description.
    std::unique_ptr<Qvpf::CDeviceDescription_PlugIn_bin> Load(const std::string& text,
                                                               const std::string& name = "model.dxd") const
    {
        Write(name, text);
        std::u16string path = folder_ + qvp::ToUtf16(name);
        Qvpf::CDxdTree tree(path);
        auto description = std::make_unique<Qvpf::CDeviceDescription_PlugIn_bin>(Qvpf::BuildBinaryImage(tree.GetRoot()));
        description->SetSourcePath(path);
        return description;
    }

private:
    std::u16string folder_;
};

}  // namespace qvtest
