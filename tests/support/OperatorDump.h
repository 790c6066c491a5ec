// Operator bytes as the print-file reader lists them, read inside a job of a given stream version.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "host/rkq/Dump.h"

namespace qvtest {

// The dump lines of `ops` between the job's "EA" and "EB", without the two identification lines; `data` lists
// the data bytes of images too.
inline std::vector<std::string> DumpOperators(const std::string& ops, uint32_t version, bool data = false)
{
    std::string file = "%QVRKQ-" + std::to_string(version >> 16 & 0xFF) + "." + std::to_string(version >> 8 & 0xFF) +
                       "." + std::to_string(version & 0xFF) + "%\n%WINNT-6.2,RKQDRV-6906.1%\nEA\x90" + ops + "EB";
    std::ostringstream out;
    std::string error;
    qvrkq::DumpOptions options;
    options.data = data;
    bool whole = qvrkq::DumpStream(reinterpret_cast<const uint8_t*>(file.data()), file.size(), options, out, &error);
    EXPECT_TRUE(whole) << error;
    std::vector<std::string> lines;
    std::istringstream in(out.str());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    if (lines.size() < 4) return {};
    return std::vector<std::string>(lines.begin() + 3, lines.end() - 1);
}

}  // namespace qvtest
