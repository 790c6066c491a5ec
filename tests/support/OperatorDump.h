// Operator bytes as the print-file reader lists them, read inside a job of a given stream version.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "host/rkq/Dump.h"
#include "qvplatform/Platform.h"

namespace qvtest {

// The bytes of the file at a Windows path; empty when it cannot be read.
inline std::string ReadWholeFile(const std::u16string& path)
{
    std::ifstream in(qvp::MapPath(path), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The print-file reader's dump of a whole file; a file it refuses fails the test with the reader's reason.
// `data` lists the data bytes of images too.
inline std::string DumpFile(const std::string& bytes, bool data = false)
{
    std::ostringstream out;
    std::string error;
    qvrkq::DumpOptions options;
    options.data = data;
    EXPECT_TRUE(qvrkq::DumpStream(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), options, out, &error))
        << error << "\n"
        << out.str();
    return out.str();
}

// The dump lines of `ops` between the job's "EA" and "EB", without the two identification lines; `data` lists
// the data bytes of images too.
inline std::vector<std::string> DumpOperators(const std::string& ops, uint32_t version, bool data = false)
{
    std::string file = "%QVRKQ-" + std::to_string(version >> 16 & 0xFF) + "." + std::to_string(version >> 8 & 0xFF) +
                       "." + std::to_string(version & 0xFF) + "%\n%WINNT-6.2,RKQDRV-6906.1%\nEA\x90" + ops + "EB";
    std::vector<std::string> lines;
    std::istringstream in(DumpFile(file, data));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    if (lines.size() < 4) return {};
    return std::vector<std::string>(lines.begin() + 3, lines.end() - 1);
}

}  // namespace qvtest
