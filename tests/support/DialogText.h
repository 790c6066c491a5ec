// For the tests of the window system's dialogs: pinned screen fonts, and reading what the dialogs show (a window's
// text, the rows of list and combo boxes).
#pragma once

#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "qvplatform/Platform.h"
#include "support/ScreenFont.h"
#include "windows.h"

namespace qvtest {

// The screen's fonts become these files of the DejaVu family alone, copied into the root's font folder, so that
// dialog units and font lists do not depend on the machine's fonts: DejaVu Sans is the tests' own copy, the
// other faces the host's.
inline void PinScreenFonts(std::initializer_list<const char*> files)
{
    qvp::SetSetting("screen.systemfonts", "0");
    const std::string fonts = qvp::MapPath(u"C:\\Windows\\Fonts");
    std::filesystem::create_directories(fonts);
    for (const std::string file : files)
        std::filesystem::copy_file(file == "DejaVuSans.ttf" ? TestFontFile()
                                                            : "/usr/share/fonts/truetype/dejavu/" + file,
                                   fonts + "/" + file);
}

inline std::u16string WindowTextOf(HWND window)
{
    std::u16string text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, u'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

// The rows of a list box, or of a combo box's list.
inline std::vector<std::u16string> BoxRows(HWND box, bool combo)
{
    std::vector<std::u16string> rows;
    const int n = static_cast<int>(SendMessageW(box, combo ? CB_GETCOUNT : LB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
        const LRESULT len = SendMessageW(box, combo ? CB_GETLBTEXTLEN : LB_GETTEXTLEN, i, 0);
        std::u16string row(static_cast<std::size_t>(len > 0 ? len : 0) + 1, u'\0');
        const LRESULT got =
            SendMessageW(box, combo ? CB_GETLBTEXT : LB_GETTEXT, i, reinterpret_cast<LPARAM>(row.data()));
        row.resize(static_cast<std::size_t>(got > 0 ? got : 0));
        rows.push_back(row);
    }
    return rows;
}

}  // namespace qvtest
