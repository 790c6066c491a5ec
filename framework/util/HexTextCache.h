// The bytes of the hexadecimal texts that a settings store decoded last, by feature. Binary settings are kept as
// hexadecimal text and some are long (the special-pages record is 16 KB of text); the same unchanged text is
// read again on every activation of the page that shows it. A text equal to the one remembered for its feature
// is answered from the bytes kept; any other text is decoded. Texts are compared whole, never by address, so a
// text changed in place is decoded again.
#pragma once

#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "win/types.h"

namespace Qvpf {

class CHexTextCache {
public:
    // HexTextToBytes of the zero-terminated text, with its answers; the bytes of a good text are remembered
    // under the feature. E_FAIL for a null text.
    HRESULT Decode(const char* feature, const char* text, BYTE* buffer, DWORD* count);

    // Texts shorter than this decode about as fast as they compare, and are not kept.
    static constexpr size_t kMinLength = 256;
    // The most features kept; one more empties the cache first.
    static constexpr size_t kMaxEntries = 8;

private:
    struct Entry {
        std::string text;
        std::vector<BYTE> bytes;
    };

    std::mutex lock_;
    std::map<std::string, Entry, std::less<>> entries_;
};

}  // namespace Qvpf
