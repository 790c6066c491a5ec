// The job-monitoring product installed from the built stand-in library, with its answers file under the
// test's control and its store read back entry by entry.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/model/JobMonitorProduct.h"
#include "qvplatform/Platform.h"
#include "support/TempRoot.h"

namespace qvtest {

// One job of the stand-in's store: the numbers it keeps and the bytes it was handed.
struct JobMonitorEntry {
    uint32_t job = 0;
    uint32_t state = 0;  // 1 handed over, 2 sent
    uint32_t client = 0;
    std::vector<uint8_t> record;     // 1,192 bytes
    std::vector<uint8_t> extension;  // 1,620 bytes

    static uint32_t U32(const std::vector<uint8_t>& bytes, size_t offset)
    {
        return bytes[offset] | (bytes[offset + 1] << 8) | (bytes[offset + 2] << 16) |
               (static_cast<uint32_t>(bytes[offset + 3]) << 24);
    }
    // The UTF-16 text of a field up to its zero; "<unterminated>" when the field holds none.
    static std::u16string Text(const std::vector<uint8_t>& bytes, size_t offset, size_t chars)
    {
        std::u16string text;
        for (size_t i = 0; i < chars; ++i) {
            const char16_t c = static_cast<char16_t>(bytes[offset + 2 * i] | (bytes[offset + 2 * i + 1] << 8));
            if (c == u'\0') return text;
            text += c;
        }
        return u"<unterminated>";
    }
};

struct JobMonitorProduct {
    static void Install(const std::string& library = "libqvjobmonitor.so")
    {
        std::string error;
        ASSERT_TRUE(qvhost::InstallJobMonitorProduct(BinDir() + "/" + library, &error)) << error;
    }
    // Replaces the stand-in's answers file by an [Answers] section of these lines ("KEY=VALUE\n" …).
    static void Answers(const std::string& lines)
    {
        const std::string path = qvp::MapPath(qvhost::kJobMonitorAnswersPath);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::trunc) << "[Answers]\n" << lines;
    }
    // The store's entries in order; the header's counter into *counter when asked.
    static std::vector<JobMonitorEntry> Entries(uint32_t* counter = nullptr)
    {
        std::ifstream in(qvp::MapPath(qvhost::kJobMonitorStorePath), std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<JobMonitorEntry> entries;
        if (bytes.size() < 16) return entries;
        EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "ZLJM");
        if (counter) *counter = JobMonitorEntry::U32(bytes, 8);
        const uint32_t count = JobMonitorEntry::U32(bytes, 12);
        constexpr size_t kEntry = 16 + 1192 + 1620;
        EXPECT_EQ(bytes.size(), 16 + count * kEntry);
        for (uint32_t i = 0; i < count && 16 + (i + 1) * kEntry <= bytes.size(); ++i) {
            const size_t at = 16 + i * kEntry;
            JobMonitorEntry e;
            e.job = JobMonitorEntry::U32(bytes, at);
            e.state = JobMonitorEntry::U32(bytes, at + 4);
            e.client = JobMonitorEntry::U32(bytes, at + 8);
            e.record.assign(bytes.begin() + at + 16, bytes.begin() + at + 16 + 1192);
            e.extension.assign(bytes.begin() + at + 16 + 1192, bytes.begin() + at + kEntry);
            entries.push_back(std::move(e));
        }
        return entries;
    }
};

}  // namespace qvtest
