// The limits a model description sets on a setting that is not a choice among options: "*MinValue:" and
// "*MaxValue:" bound a number, "*MaxLength:" bounds a text. Every place that writes or reads such a value asks
// the same question here, so that a value the settings refuse is never kept by another path.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace Qvpf {

inline constexpr char kMinValueAttribute[] = "*MinValue:";
inline constexpr char kMaxValueAttribute[] = "*MaxValue:";
inline constexpr char kMaxLengthAttribute[] = "*MaxLength:";

class ValueLimits {
public:
    // From the attribute texts as the description gives them (null when absent). A limit whose text is not a
    // whole decimal number limits nothing: a broken description must not lock a setting.
    static ValueLimits FromTexts(const char* minimum, const char* maximum, const char* maxLength);

    // Whether the value text lies within the limits. With a number limit the text must be a whole decimal
    // number (an optional '-' and digits only) inside [minimum, maximum]; with a length limit it may have at
    // most that many characters (UTF-16 units, as a text box counts them). Without limits every text passes.
    bool Admits(const char* text) const;
    bool Empty() const { return !minimum_ && !maximum_ && !maxLength_; }
    // The limits in words for a message: "a whole number from 6 to 72", "at most 5 characters", both joined
    // by ", "; empty without limits.
    std::string Describe() const;

private:
    std::optional<int64_t> minimum_;
    std::optional<int64_t> maximum_;
    std::optional<uint32_t> maxLength_;
};

}  // namespace Qvpf
