// A private platform root for the life of a benchmark program, removed at its end.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include "qvplatform/Platform.h"

namespace qvbench {

class BenchRoot {
public:
    BenchRoot()
    {
        char templ[] = "/tmp/qvbench-XXXXXX";
        if (!mkdtemp(templ)) std::abort();
        path_ = templ;
        qvp::SetRoot(path_);
    }
    ~BenchRoot()
    {
        qvp::SetRoot("");
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    BenchRoot(const BenchRoot&) = delete;
    BenchRoot& operator=(const BenchRoot&) = delete;

private:
    std::string path_;
};

// Makes the program's root on first use.
inline void UseRoot() { static BenchRoot root; }

}  // namespace qvbench
