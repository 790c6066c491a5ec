// What the window tests set up: the screen font they measure with (the tests' own copy of DejaVu Sans in the
// root's font folder, the host's fonts left out) and their window classes.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>

#include "qvplatform/Platform.h"
#include "windows.h"

namespace qvtest {

// The font file kept with the tests (tests/fonts): widths and pictures do not follow the machine's version of
// the font.
inline std::string TestFontFile() { return std::string(QV_SOURCE_DIR) + "/tests/fonts/DejaVuSans.ttf"; }

// A font of that face with the given LOGFONTW height (negative: the em in pixels); the caller deletes it.
inline HFONT TestFont(LONG height)
{
    LOGFONTW lf{};
    lf.lfHeight = height;
    const std::u16string face = u"DejaVu Sans";
    std::copy(face.begin(), face.end(), lf.lfFaceName);
    return CreateFontIndirectW(&lf);
}

inline void InstallTestScreenFont()
{
    qvp::SetSetting("screen.systemfonts", "0");
    const std::string fonts = qvp::MapPath(u"C:\\Windows\\Fonts");
    std::filesystem::create_directories(fonts);
    std::filesystem::copy_file(TestFontFile(), fonts + "/DejaVuSans.ttf");
}

// Registers a window class of a test (double clicks on) once per process; true when it is registered.
inline bool RegisterTestClass(const char16_t* name, WNDPROC proc)
{
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = proc;
    wc.lpszClassName = name;
    return RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

}  // namespace qvtest
