// UTF-8 <-> UTF-16 with Windows' answers, shared by the platform's own conversions (ToUtf8, ToUtf16)
// and by MultiByteToWideChar/WideCharToMultiByte for CP_UTF8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace qvp::utf {

// Each maximal invalid subsequence becomes U+FFFD; with `strict` the first one fails the call instead.
bool Decode(const uint8_t* s, size_t n, bool strict, std::u16string& out);
// An unpaired surrogate becomes U+FFFD; with `strict` it fails the call instead.
bool Encode(const char16_t* s, size_t n, bool strict, std::string& out);

}  // namespace qvp::utf
