// That a secret lies in no file under a folder, neither in UTF-8 nor in UTF-16LE.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace qvtest {

inline void ExpectNowhereOnDisk(const std::string& folder, const std::string& plain)
{
    std::string wide;
    for (char c : plain) wide += std::string{c, '\0'};
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        EXPECT_EQ(bytes.find(plain), std::string::npos) << entry.path();
        EXPECT_EQ(bytes.find(wide), std::string::npos) << entry.path();
    }
}

}  // namespace qvtest
