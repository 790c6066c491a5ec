// Whether the root's font folder ("C:\Windows\Fonts") changed: a font added, removed or rewritten there, or the folder
// itself made, removed or renamed (the Windows path then maps to another host folder).
#pragma once

#include <cstdint>
#include <filesystem>

namespace qvp::gdi {

// The font folder's state as far as this process can tell: equal states mean nothing changed in between. The folders
// are watched through the kernel's file notifications, so that a look costs one read of its queue; where they cannot
// be watched, the state is the folder's modification time, read at each look.
struct FontFolderState {
    uint64_t watched = 0;  // the watch's count of changes; 0 when not watched
    std::filesystem::file_time_type time = std::filesystem::file_time_type::min();
    bool operator==(const FontFolderState&) const = default;
};

FontFolderState CurrentFontFolderState();

}  // namespace qvp::gdi
