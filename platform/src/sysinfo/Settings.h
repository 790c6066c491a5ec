// Reading a platform setting from a Windows function that cannot report a failure of the state
// database: such a failure reads as "not set", so the function answers its default.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "qvplatform/Platform.h"

namespace qvp {

inline std::optional<std::string> TrySetting(const std::string& name)
{
    try {
        return GetSetting(name);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// A numeric setting (decimal, or hexadecimal after "0x") that fits 32 bits, or nothing when it is not set or
// not such a number.
inline std::optional<uint32_t> TryNumberSetting(const std::string& name)
{
    auto setting = TrySetting(name);
    if (!setting || setting->empty()) return std::nullopt;
    try {
        size_t used = 0;
        unsigned long value = std::stoul(*setting, &used, 0);
        if (used == setting->size() && value <= 0xFFFFFFFF) return static_cast<uint32_t>(value);
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

// The platform's user, or nothing when the state cannot be read.
inline std::optional<std::string> TryUserName()
{
    try {
        return UserName();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The computer's name as GetComputerNameW answers it: QVPLATFORM_COMPUTER (a process that stands for another
// computer of the same root, as a client printing to a shared printer does), else the setting "computer.name",
// else the host name up to its first dot, in capitals, as a NetBIOS name of at most 15 characters.
std::u16string ComputerName();

}  // namespace qvp
