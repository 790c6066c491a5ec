// Reading a platform setting from a Windows function that cannot report a failure of the state
// database: such a failure reads as "not set", so the function answers its default.
#pragma once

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

// The platform's user, or nothing when the state cannot be read.
inline std::optional<std::string> TryUserName()
{
    try {
        return UserName();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace qvp
