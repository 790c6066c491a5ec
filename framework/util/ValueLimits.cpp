#include "framework/util/ValueLimits.h"

#include <cstring>
#include <string>

#include "framework/util/TextConversion.h"

namespace Qvpf {

namespace {

// A whole decimal number of at most 32 bits, signed or not; the shared readers take an empty text as 0,
// which no limit may mistake for a number.
std::optional<int64_t> ReadWhole(const char* text)
{
    if (!text || !*text || std::strcmp(text, "-") == 0) return std::nullopt;
    if (*text == '-') {
        int32_t value = 0;
        if (!ParseSigned(text, &value)) return std::nullopt;
        return value;
    }
    uint32_t value = 0;
    if (!ParseUnsigned(text, &value)) return std::nullopt;
    return value;
}

}  // namespace

ValueLimits ValueLimits::FromTexts(const char* minimum, const char* maximum, const char* maxLength)
{
    ValueLimits limits;
    limits.minimum_ = ReadWhole(minimum);
    limits.maximum_ = ReadWhole(maximum);
    if (std::optional<int64_t> length = ReadWhole(maxLength); length && *length >= 0)
        limits.maxLength_ = static_cast<uint32_t>(*length);
    return limits;
}

bool ValueLimits::Admits(const char* text) const
{
    if (!text) return false;
    if (minimum_ || maximum_) {
        const std::optional<int64_t> number = ReadWhole(text);
        if (!number || (minimum_ && *number < *minimum_) || (maximum_ && *number > *maximum_)) return false;
    }
    if (maxLength_) {
        const size_t bytes = std::strlen(text);
        // Every character takes at least one byte: only a text with more bytes than the limit needs counting.
        if (bytes > *maxLength_) {
            const std::u16string wide = Utf8ToWide(text);
            // A text that is not UTF-8 is counted by its bytes.
            const size_t characters = wide.empty() ? bytes : wide.size();
            if (characters > *maxLength_) return false;
        }
    }
    return true;
}

std::string ValueLimits::Describe() const
{
    std::string text;
    if (minimum_ && maximum_)
        text = "a whole number from " + std::to_string(*minimum_) + " to " + std::to_string(*maximum_);
    else if (minimum_) text = "a whole number of at least " + std::to_string(*minimum_);
    else if (maximum_) text = "a whole number of at most " + std::to_string(*maximum_);
    if (maxLength_) text += (text.empty() ? "" : ", ") + ("at most " + std::to_string(*maxLength_) + " characters");
    return text;
}

}  // namespace Qvpf
