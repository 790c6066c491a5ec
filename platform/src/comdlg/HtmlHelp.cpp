// HtmlHelpW as the built-in module "hhctrl.ocx": it records the file and topic asked for and shows them in a
// window of its own; no help file is read.
#include <sys/stat.h>

#include <mutex>
#include <string>
#include <vector>

#include "comdlg/CommonDialogs.h"
#include "file/FileInternal.h"
#include "qvplatform/Modules.h"
#include "qvplatform/Platform.h"
#include "qvplatform/Shell.h"
#include "win/htmlhelp.h"
#include "win/sync.h"
#include "win/winuser.h"
#include "window/WindowSystem.h"

namespace qvp {

namespace {

constexpr char16_t kHelpClass[] = u"HH Parent";
constexpr int kTextId = 1;

comdlg::RecordLog<HelpRecord>& Records()
{
    static auto* records = new comdlg::RecordLog<HelpRecord>;
    return *records;
}

LRESULT CALLBACK HelpWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_SIZE) MoveWindow(GetDlgItem(hwnd, kTextId), 0, 0, LOWORD(lParam), HIWORD(lParam), FALSE);
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

void EnsureHelpClass()
{
    static const bool done = [] {
        window::EnsureBuiltinClasses();
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = HelpWindowProc;
        wc.lpszClassName = kHelpClass;
        return window::RegisterBuiltinClass(wc) != 0;
    }();
    (void)done;
}

// The calling thread's help windows.
std::vector<HWND> ThreadHelpWindows()
{
    std::vector<HWND> found;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND hwnd, LPARAM list) {
            WCHAR name[16] = {};
            if (GetClassNameW(hwnd, name, 16) && std::u16string(name) == kHelpClass)
                reinterpret_cast<std::vector<HWND>*>(list)->push_back(hwnd);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

// The full path of a help file on the platform's paths, or empty.
std::u16string FindHelpFile(const std::u16string& name)
{
    auto existing = [](const std::u16string& path) -> std::u16string {
        const std::string host = MapPath(path);
        struct stat st;
        if (host.empty() || stat(host.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
        return comdlg::FullPathOf(path);
    };
    std::u16string found = existing(name);
    if (found.empty() && name.find_first_of(u"\\/:") == std::u16string::npos)
        found = existing(file::WindowsDir() + u"\\Help\\" + name);
    return found;
}

// A thread's help windows end with the thread, as every window of a thread does on Windows: a caller that asks
// for help on a worker thread (and lets it end) leaves no window behind.
struct HelpWindowsOfThread {
    ~HelpWindowsOfThread()
    {
        for (HWND help : ThreadHelpWindows()) DestroyWindow(help);
    }
};

void EndHelpWithThread()
{
    // Made after the thread's first window, so that it goes before the thread's queue does.
    static thread_local HelpWindowsOfThread windows;
    (void)windows;
}

HWND ShowHelp(HWND caller, const std::u16string& file, const std::u16string& topic)
{
    EnsureHelpClass();
    const std::u16string text = u"File: " + file + u"\r\nTopic: " + topic;
    std::vector<HWND> windows = ThreadHelpWindows();
    HWND help = windows.empty() ? nullptr : windows.front();
    if (!help) {
        HWND owner = caller && caller != GetDesktopWindow() && IsWindow(caller) ? caller : nullptr;
        help = CreateWindowExW(0, kHelpClass, topic.c_str(), WS_OVERLAPPEDWINDOW | WS_VISIBLE, CW_USEDEFAULT,
                               CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, owner, nullptr, nullptr, nullptr);
        if (!help) return nullptr;
        RECT r{};
        GetClientRect(help, &r);
        HWND edit = CreateWindowExW(0, u"Edit", u"", WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_READONLY, 0, 0,
                                    r.right, r.bottom, help, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kTextId)),
                                    nullptr, nullptr);
        if (!edit) {
            DestroyWindow(help);
            return nullptr;
        }
        EndHelpWithThread();
    }
    SetWindowTextW(help, topic.c_str());
    SetDlgItemTextW(help, kTextId, text.c_str());
    return help;
}

struct HelpModuleRegistrar {
    HelpModuleRegistrar()
    {
        RegisterBuiltinModule(u"hhctrl.ocx", {{"HtmlHelpW", reinterpret_cast<void*>(&HtmlHelpW)}});
    }
} g_helpModuleRegistrar;

}  // namespace

std::vector<HelpRecord> HelpLog() { return Records().Copy(); }

void ClearHelpLog() { Records().Clear(); }

}  // namespace qvp

HWND HtmlHelpW(HWND hwndCaller, LPCWSTR pszFile, UINT uCommand, DWORD_PTR dwData)
{
    using namespace qvp;
    if (uCommand == HH_CLOSE_ALL) {
        for (HWND help : ThreadHelpWindows()) DestroyWindow(help);
        return nullptr;
    }
    if (uCommand != HH_DISPLAY_TOPIC || !pszFile) return nullptr;
    std::u16string spec = pszFile;
    std::u16string topic;
    if (const std::size_t sep = spec.find(u"::"); sep != std::u16string::npos) {
        topic = spec.substr(sep + 2);
        spec.resize(sep);
    } else if (dwData) {
        topic = reinterpret_cast<LPCWSTR>(dwData);
    }
    if (const std::size_t window = spec.find(u'>'); window != std::u16string::npos) spec.resize(window);
    const std::u16string file = FindHelpFile(spec);
    if (file.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    Records().Add(HelpRecord{file, topic});
    return ShowHelp(hwndCaller, file, topic);
}
