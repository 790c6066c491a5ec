// The host's TrueType faces of the font benchmarks: the root's own font folder with one small face per family
// ("Bench Face 000" …), the machine's fonts left out, and the change of that folder that makes the platform read
// the faces from their files again.
#pragma once

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "qvplatform/Platform.h"
#include "support/TinyTrueType.h"

namespace qvbench {

inline void InstallHostFaces(int count)
{
    qvp::SetSetting("screen.systemfonts", "0");
    const std::string fonts = qvp::MapPath(u"C:\\Windows\\Fonts");
    std::filesystem::create_directories(fonts);
    for (int i = 0; i < count; ++i) {
        char family[32];
        std::snprintf(family, sizeof family, "Bench Face %03d", i);
        const std::vector<BYTE> file = qvtest::TinyTrueType(family);
        std::ofstream(fonts + "/" + family + ".ttf", std::ios::binary)
            .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    }
}

// Adds and removes a file, so that the folder's modification time moves on.
inline void ChangeFontFolder()
{
    const std::string probe = qvp::MapPath(u"C:\\Windows\\Fonts") + "/probe.txt";
    std::ofstream(probe) << "x";
    std::filesystem::remove(probe);
}

}  // namespace qvbench
