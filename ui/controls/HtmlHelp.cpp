#include "ui/controls/HtmlHelp.h"

#include <atomic>
#include <new>

#include "win/handle.h"
#include "win/htmlhelp.h"
#include "win/module.h"
#include "win/objbase.h"
#include "win/sync.h"
#include "win/window.h"

namespace Qvui {
namespace {

constexpr DWORD kHelpWaitMs = 10000;

using HtmlHelpProc = HWND(WINAPI*)(HWND, LPCWSTR, UINT, DWORD_PTR);

// What the worker gets. A caller that stops waiting leaves it to the worker, so it lives on the heap, with the
// path copied, and goes with whichever of the two lets it go last.
struct HelpRequest {
    std::u16string path;
    UINT command = HH_DISPLAY_TOPIC;
    DWORD_PTR data = 0;
    std::atomic<HWND> result{nullptr};
    std::atomic<int> holders{2};

    void Release()
    {
        if (holders.fetch_sub(1) == 1) delete this;
    }
};

HtmlHelpProc LoadHtmlHelp()
{
    // The help control is loaded on first use and kept for the process.
    static HtmlHelpProc proc = [] {
        HMODULE module = LoadLibraryW(u"hhctrl.ocx");
        if (!module) return HtmlHelpProc{};
        return reinterpret_cast<HtmlHelpProc>(reinterpret_cast<void*>(GetProcAddress(module, "HtmlHelpW")));
    }();
    return proc;
}

DWORD WINAPI HelpWorker(LPVOID parameter)
{
    auto* request = static_cast<HelpRequest*>(parameter);
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (HtmlHelpProc help = LoadHtmlHelp())
        request->result = help(GetDesktopWindow(), request->path.c_str(), request->command, request->data);
    if (SUCCEEDED(com)) CoUninitialize();
    request->Release();
    return 0;
}

}  // namespace

HWND ShowHtmlHelp(HWND /*owner*/, const std::u16string& helpPath)
{
    auto* request = new (std::nothrow) HelpRequest;
    if (!request) return nullptr;
    request->path = helpPath;
    HANDLE thread = CreateThread(nullptr, 0, &HelpWorker, request, 0, nullptr);
    if (!thread) {
        delete request;
        return nullptr;
    }
    WaitForSingleObject(thread, kHelpWaitMs);
    CloseHandle(thread);
    // A worker that has not finished stores its window into its own request, which it then frees.
    HWND window = request->result;
    request->Release();
    return window;
}

}  // namespace Qvui
