// UTF-16 <-> narrow text of a Windows code page (the ANSI one unless told otherwise), for the narrow
// forms of the functions; the conversion itself is MultiByteToWideChar/WideCharToMultiByte's.
#pragma once

#include <string>
#include <string_view>

#include "win/text.h"

namespace qvp {

// Text that cannot be converted comes out empty; unmappable characters become the code page's default.
inline std::string ToAnsi(std::u16string_view text, UINT codePage = CP_ACP)
{
    if (text.empty()) return {};
    int len = static_cast<int>(text.size());
    int n = WideCharToMultiByte(codePage, 0, text.data(), len, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return {};
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(codePage, 0, text.data(), len, out.data(), n, nullptr, nullptr);
    return out;
}

inline std::u16string FromAnsi(std::string_view text, UINT codePage = CP_ACP)
{
    if (text.empty()) return {};
    int len = static_cast<int>(text.size());
    int n = MultiByteToWideChar(codePage, 0, text.data(), len, nullptr, 0);
    if (n <= 0) return {};
    std::u16string out(static_cast<size_t>(n), u'\0');
    MultiByteToWideChar(codePage, 0, text.data(), len, out.data(), n);
    return out;
}

}  // namespace qvp
