#include "render/support/RenderText.h"

#include <algorithm>
#include <vector>

#include "framework/util/TextConversion.h"
#include "render/description/DescriptionData.h"
#include "windows.h"

namespace Qvrend {

bool WideToAnsiAlloc(const WCHAR* text, std::string* out)
{
    if (!text || !out) return false;
    std::string converted = Qvpf::WideToAnsi(text);
    // The shared converter answers an empty text on failure: only an empty source may give one.
    if (converted.empty() && *text) return false;
    *out = std::move(converted);
    return true;
}

bool AnsiToWideAlloc(const char* text, std::u16string* out)
{
    if (!text || !out) return false;
    std::u16string converted = Qvpf::AnsiToWide(text);
    if (converted.empty() && *text) return false;
    *out = std::move(converted);
    return true;
}

WCHAR* AnsiToWide(WCHAR* buffer, const char* text, int size)
{
    // Without a size there is no bound to write within: nothing is written.
    if (!buffer || !text || size < 1) return buffer;
    std::u16string converted = Qvpf::AnsiToWide(text);
    size_t count = std::min(converted.size(), static_cast<size_t>(size - 1));
    std::copy_n(converted.data(), count, buffer);
    buffer[count] = 0;
    return buffer;
}

int AnsiToWideDbcs(UINT codePage, WCHAR* buffer, const char* text, int size)
{
    if (!text || size < 0) return 0;
    codePage = ::GetDriverCodePage(codePage);
    int characters = 0;
    size_t bytes = 0;
    while (text[bytes]) {
        // A lead byte takes the byte after it, unless the text ends there.
        bool pair = IsDBCSLeadByteEx(codePage, static_cast<BYTE>(text[bytes])) && text[bytes + 1];
        bytes += pair ? 2 : 1;
        ++characters;
    }
    if (size == 0) return characters;
    if (!buffer || characters + 1 > size) return 0;
    int written = bytes == 0 ? 0 : MultiByteToWideChar(codePage, 0, text, static_cast<int>(bytes), buffer, size - 1);
    if (written < 0) written = 0;
    buffer[written] = 0;
    return written;
}

int WideToAnsiDbcs(UINT codePage, const WCHAR* text, char* buffer, int size)
{
    if (!text || size < 0) return 0;
    codePage = ::GetDriverCodePage(codePage);
    int length = 0;
    for (const WCHAR* c = text; *c; ++c) {
        char bytes[8];
        int n = WideCharToMultiByte(codePage, 0, c, 1, bytes, sizeof bytes, nullptr, nullptr);
        length += n == 2 ? 2 : 1;
    }
    if (size == 0) return length + 1;
    if (!buffer || length + 1 > size) return 0;
    // A character counted as one byte may convert to more (up to four in UTF-8): room for the longest.
    std::vector<char> converted((static_cast<size_t>(length) + 1) * 4, '\0');
    int n = WideCharToMultiByte(codePage, 0, text, -1, converted.data(), static_cast<int>(converted.size()), nullptr,
                                nullptr);
    if (n <= 0) return 0;
    std::copy_n(converted.data(), length, buffer);
    buffer[length] = '\0';
    return length;
}

bool WideToAnsiDbcsAlloc(const WCHAR* text, std::string* out)
{
    if (!text || !out) return false;
    int needed = WideToAnsiDbcs(0, text, nullptr, 0);
    if (needed <= 0) return false;
    std::string converted(static_cast<size_t>(needed), '\0');
    if (needed > 1 && WideToAnsiDbcs(0, text, converted.data(), needed) <= 0) return false;
    converted.resize(static_cast<size_t>(needed - 1));
    *out = std::move(converted);
    return true;
}

}  // namespace Qvrend
