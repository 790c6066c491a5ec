// What the window tests set up: the screen font they measure with (DejaVu Sans in the root's font folder, the
// host's fonts left out) and their window classes.
#pragma once

#include <filesystem>
#include <string>

#include "qvplatform/Platform.h"
#include "windows.h"

namespace qvtest {

inline void InstallTestScreenFont()
{
    qvp::SetSetting("screen.systemfonts", "0");
    const std::string fonts = qvp::MapPath(u"C:\\Windows\\Fonts");
    std::filesystem::create_directories(fonts);
    std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", fonts + "/DejaVuSans.ttf");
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
