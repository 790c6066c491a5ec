// Escape record streams as the document events write them, for tests that hand one to "qvhost print".
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace qvtest {

// Four bytes of a number, little-endian.
inline std::string EscLe32(uint32_t v)
{
    std::string s;
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>(v >> (8 * i)));
    return s;
}

// A stream of {id, data} records: the header, each record zero-padded to 4 bytes, the end record.
inline std::string EscRecordStream(const std::vector<std::pair<uint32_t, std::string>>& records)
{
    std::string s =
        EscLe32(0xFFFFFFFE) + EscLe32(12) + EscLe32(0x10000) + EscLe32(uint32_t(records.size())) + EscLe32(0);
    for (const auto& [id, data] : records) {
        s += EscLe32(id) + EscLe32(static_cast<uint32_t>(data.size())) + data;
        while (s.size() % 4) s.push_back('\0');
    }
    return s + EscLe32(0xFFFFFFFF) + EscLe32(0);
}

}  // namespace qvtest
