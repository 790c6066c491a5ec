// Windows' subclassing helpers of the common controls: a chain of procedures per window, run newest first, each
// passing on with DefSubclassProc, the window's own procedure last. The chain lives behind a window property and
// goes with the window.
#include <algorithm>
#include <vector>

#include "commctl/CommonControls.h"
#include "win/sync.h"

namespace qvp::commctl {

namespace {

constexpr const char16_t* kChainProperty = u"qvp.SubclassChain";

struct Entry {
    SUBCLASSPROC proc;
    UINT_PTR id;
    DWORD_PTR data;
    bool removed;
};

struct Chain {
    WNDPROC original = nullptr;
    std::vector<Entry> entries;  // oldest first
    int active = 0;              // calls running through the chain
};

// The calls running through chains on this thread, newest first. Each frame lives on the stack of the call it
// stands for, so the list needs no storage that thread or process exit could destroy while a window goes (a
// window destroyed by an object torn down at exit still runs its chain).
struct Frame {
    HWND hwnd;
    Chain* chain;
    std::size_t next;  // entries below this index are still to run
    Frame* outer;
};
thread_local Frame* t_innermost = nullptr;

Chain* ChainOf(HWND h) { return static_cast<Chain*>(GetPropW(h, kChainProperty)); }

LRESULT CALLBACK Dispatch(HWND h, UINT msg, WPARAM wParam, LPARAM lParam);

LRESULT CallFrom(HWND h, Chain* chain, std::size_t index, UINT msg, WPARAM wParam, LPARAM lParam)
{
    while (index > 0 && chain->entries[index - 1].removed) --index;
    if (index == 0) return CallWindowProcW(chain->original, h, msg, wParam, lParam);
    const Entry e = chain->entries[index - 1];
    struct Scope {
        Frame frame;
        explicit Scope(const Frame& f) : frame(f) { t_innermost = &frame; }
        ~Scope() { t_innermost = frame.outer; }  // also when a procedure throws
    } scope(Frame{h, chain, index - 1, t_innermost});
    return e.proc(h, msg, wParam, lParam, e.id, e.data);
}

// Drops the removed entries, and the whole chain when none is left and no call runs through it.
void Tidy(HWND h, Chain* chain, bool windowGone)
{
    if (chain->active > 0) return;
    windowGone = windowGone || !IsWindow(h);
    auto& v = chain->entries;
    v.erase(std::remove_if(v.begin(), v.end(), [](const Entry& e) { return e.removed; }), v.end());
    if (!v.empty() && !windowGone) return;
    if (!windowGone && GetWindowLongPtrW(h, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(Dispatch))
        SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(chain->original));
    else if (!windowGone) return;  // someone replaced the procedure after us: the chain stays to pass messages on
    RemovePropW(h, kChainProperty);
    delete chain;
}

LRESULT CALLBACK Dispatch(HWND h, UINT msg, WPARAM wParam, LPARAM lParam)
{
    Chain* chain = ChainOf(h);
    if (!chain) return DefWindowProcW(h, msg, wParam, lParam);
    ++chain->active;
    const LRESULT r = CallFrom(h, chain, chain->entries.size(), msg, wParam, lParam);
    --chain->active;
    if (msg == WM_NCDESTROY) {
        for (auto& e : chain->entries) e.removed = true;
        Tidy(h, chain, true);
    } else {
        Tidy(h, chain, false);
    }
    return r;
}

bool OwnWindow(HWND h)
{
    if (!IsWindow(h)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    if (GetWindowThreadProcessId(h, nullptr) != GetCurrentThreadId()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    return true;
}

Entry* FindEntry(Chain* chain, SUBCLASSPROC proc, UINT_PTR id)
{
    if (!chain) return nullptr;
    for (auto& e : chain->entries)
        if (!e.removed && e.proc == proc && e.id == id) return &e;
    return nullptr;
}

}  // namespace

}  // namespace qvp::commctl

using namespace qvp::commctl;

BOOL SetWindowSubclass(HWND hWnd, SUBCLASSPROC pfnSubclass, UINT_PTR uIdSubclass, DWORD_PTR dwRefData)
{
    if (!pfnSubclass) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!OwnWindow(hWnd)) return FALSE;
    Chain* chain = ChainOf(hWnd);
    if (Entry* e = FindEntry(chain, pfnSubclass, uIdSubclass)) {
        e->data = dwRefData;
        return TRUE;
    }
    if (!chain) {
        chain = new Chain;
        chain->original = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(hWnd, GWLP_WNDPROC));
        SetPropW(hWnd, kChainProperty, chain);
        SetWindowLongPtrW(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(Dispatch));
    }
    chain->entries.push_back(Entry{pfnSubclass, uIdSubclass, dwRefData, false});
    return TRUE;
}

BOOL GetWindowSubclass(HWND hWnd, SUBCLASSPROC pfnSubclass, UINT_PTR uIdSubclass, DWORD_PTR* pdwRefData)
{
    Entry* e = IsWindow(hWnd) ? FindEntry(ChainOf(hWnd), pfnSubclass, uIdSubclass) : nullptr;
    if (pdwRefData) *pdwRefData = e ? e->data : 0;
    return e ? TRUE : FALSE;
}

BOOL RemoveWindowSubclass(HWND hWnd, SUBCLASSPROC pfnSubclass, UINT_PTR uIdSubclass)
{
    if (!OwnWindow(hWnd)) return FALSE;
    Chain* chain = ChainOf(hWnd);
    Entry* e = FindEntry(chain, pfnSubclass, uIdSubclass);
    if (!e) return FALSE;
    e->removed = true;
    Tidy(hWnd, chain, false);
    return TRUE;
}

LRESULT DefSubclassProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    for (const Frame* f = t_innermost; f; f = f->outer)
        if (f->hwnd == hWnd) return CallFrom(hWnd, f->chain, f->next, uMsg, wParam, lParam);
    return DefWindowProcW(hWnd, uMsg, wParam, lParam);
}
