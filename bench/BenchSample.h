// The sample printer of the benchmarks that drive the print core: installed by the qvhost next to the benchmark
// program into the program's root, from a copy of the source tree's model (QV_SOURCE_DIR).
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "BenchRoot.h"
#include "qvplatform/Platform.h"

namespace qvbench {

// The folder of the running program.
inline std::string ProgramFolder()
{
    char path[4096] = {};
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) std::abort();
    return std::filesystem::path(std::string(path, static_cast<size_t>(length))).parent_path().string();
}

// Installs "QV Sample" once.
inline void InstallSamplePrinter()
{
    static bool installed = false;
    if (installed) return;
    UseRoot();
    // The root is the folder of drive C's folder.
    const std::string root = std::filesystem::path(qvp::MapPath(u"C:\\probe")).parent_path().parent_path().string();
    const std::string model = root + "/model";
    std::filesystem::copy(std::string(QV_SOURCE_DIR) + "/models/qvsample", model,
                          std::filesystem::copy_options::recursive);
    const std::string command = "QVPLATFORM_ROOT='" + root + "' '" + ProgramFolder() +
                                "/qvhost' printer add 'QV Sample' --model '" + model + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) std::abort();
    installed = true;
}

}  // namespace qvbench
