// Scoped holders of the handles and COM objects the platform gives out. Every handle the system opens
// lives in one of these from the moment it is opened, so no path closes by hand and none forgets to:
//   qvp::ScopedKey key;
//   if (RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_READ, qvp::Out(key)) != ERROR_SUCCESS) return false;
// A holder owns what it holds and closes it when it goes out of scope or is reset; release() hands
// the handle (and its closing) back to the caller. Holders test non-null with operator bool: a holder
// given INVALID_HANDLE_VALUE is non-null but holds nothing to close, so keep the failure value out of
// it (check the call's result first) or test it with IsOpen().
// Windows, icons and device contexts have holders here too; menus get theirs with the menu functions.
#pragma once

#include <cstddef>
#include <memory>
#include <utility>

#include "win/file.h"
#include "win/gdi.h"
#include "win/handle.h"
#include "win/mapping.h"
#include "win/module.h"
#include "win/registry.h"
#include "win/resource.h"
#include "win/spooler.h"
#include "win/window.h"

namespace qvp {

// True for a handle a call answered successfully: neither null nor INVALID_HANDLE_VALUE.
inline bool IsOpen(HANDLE h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }

struct HandleCloser {
    using pointer = HANDLE;
    void operator()(HANDLE h) const
    {
        if (IsOpen(h)) CloseHandle(h);
    }
};
struct KeyCloser {
    using pointer = HKEY;
    void operator()(HKEY key) const
    {
        if (key && key != reinterpret_cast<HKEY>(INVALID_HANDLE_VALUE)) RegCloseKey(key);
    }
};
struct PrinterCloser {
    using pointer = HANDLE;
    void operator()(HANDLE printer) const
    {
        if (IsOpen(printer)) ClosePrinter(printer);
    }
};
struct ModuleFreer {
    using pointer = HMODULE;
    void operator()(HMODULE module) const
    {
        if (module && module != reinterpret_cast<HMODULE>(INVALID_HANDLE_VALUE)) FreeLibrary(module);
    }
};
struct ViewUnmapper {
    void operator()(void* view) const
    {
        if (view) UnmapViewOfFile(view);
    }
};
struct FindCloser {
    using pointer = HANDLE;
    void operator()(HANDLE find) const
    {
        if (IsOpen(find)) FindClose(find);
    }
};

struct WindowDestroyer {
    using pointer = HWND;
    void operator()(HWND window) const
    {
        if (window) DestroyWindow(window);
    }
};
struct IconDestroyer {
    using pointer = HICON;
    void operator()(HICON icon) const
    {
        if (icon) DestroyIcon(icon);
    }
};
struct DeviceContextDeleter {
    using pointer = HDC;
    void operator()(HDC dc) const
    {
        if (dc) DeleteDC(dc);
    }
};

// Kernel objects: files, events, threads, mutexes, semaphores … (CloseHandle).
using ScopedHandle = std::unique_ptr<void, HandleCloser>;
// Registry keys from RegOpenKeyEx / RegCreateKeyEx (RegCloseKey; the predefined roots need none).
using ScopedKey = std::unique_ptr<HKEY__, KeyCloser>;
// Printer handles from OpenPrinter / AddPrinter (ClosePrinter, which also ends an open document).
using ScopedPrinter = std::unique_ptr<void, PrinterCloser>;
// One reference to a module from LoadLibrary* (FreeLibrary).
using ScopedModule = std::unique_ptr<HINSTANCE__, ModuleFreer>;
// A search from FindFirstFile (FindClose).
using ScopedFind = std::unique_ptr<void, FindCloser>;
// A view of a file mapping from MapViewOfFile (UnmapViewOfFile).
using ScopedView = std::unique_ptr<void, ViewUnmapper>;
// A window from CreateWindowExW or CreateDialog* (DestroyWindow, which also destroys its children and owned
// windows; a window already destroyed by then is left alone).
using ScopedWindow = std::unique_ptr<HWND__, WindowDestroyer>;
// An icon from LoadImageW/LoadIconW that is not shared (DestroyIcon).
using ScopedIcon = std::unique_ptr<HICON__, IconDestroyer>;
// A device or information context from CreateDCW / CreateICW (DeleteDC).
using ScopedDC = std::unique_ptr<HDC__, DeviceContextDeleter>;

// A device context from GetDC, released with ReleaseDC for the window it came from.
class ScopedWindowDC {
public:
    explicit ScopedWindowDC(HWND window) : window_(window), dc_(GetDC(window)) {}
    ~ScopedWindowDC()
    {
        if (dc_) ReleaseDC(window_, dc_);
    }
    ScopedWindowDC(const ScopedWindowDC&) = delete;
    ScopedWindowDC& operator=(const ScopedWindowDC&) = delete;
    HDC get() const { return dc_; }
    explicit operator bool() const { return dc_ != nullptr; }

private:
    HWND window_;
    HDC dc_;
};

inline bool IsOpen(const ScopedHandle& h) { return IsOpen(h.get()); }
inline bool IsOpen(const ScopedFind& h) { return IsOpen(h.get()); }

// The out-parameter of a call that opens a handle (OpenPrinterW's LPHANDLE, RegOpenKeyExW's PHKEY):
// what the call writes is given to the holder when the statement ends; a call that writes nothing
// leaves the holder empty. The holder's previous handle is closed then.
template <typename Holder>
class OutHandle {
public:
    using pointer = typename Holder::pointer;
    explicit OutHandle(Holder& holder) : holder_(holder) {}
    ~OutHandle() { holder_.reset(raw_); }
    OutHandle(const OutHandle&) = delete;
    OutHandle& operator=(const OutHandle&) = delete;
    operator pointer*() { return &raw_; }

private:
    Holder& holder_;
    pointer raw_{};
};

template <typename Holder>
OutHandle<Holder> Out(Holder& holder)
{
    return OutHandle<Holder>(holder);
}

// One counted reference to a COM object. The holder owns its reference: it calls Release when it is
// destroyed, reset or assigned, and AddRef when it is copied; a move hands the reference over.
//   ComPtr<IPrintCoreHelperUni> helper;
//   if (FAILED(unknown->QueryInterface(IID_IPrintCoreHelperUni, helper.PutVoid()))) return;
template <typename T>
class ComPtr {
public:
    ComPtr() = default;
    ComPtr(std::nullptr_t) {}
    // Takes a reference of its own to p (AddRef); the caller keeps its reference. Attach adopts one.
    explicit ComPtr(T* p) : p_(p)
    {
        if (p_) p_->AddRef();
    }
    ComPtr(const ComPtr& other) : ComPtr(other.p_) {}
    ComPtr(ComPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    ~ComPtr() { Reset(); }

    ComPtr& operator=(ComPtr other) noexcept
    {
        std::swap(p_, other.p_);
        return *this;
    }

    T* get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }

    // Releases the reference held, if any.
    void Reset()
    {
        if (T* old = std::exchange(p_, nullptr)) old->Release();
    }
    // Releases the reference held and answers where a call may write a new one, which this holder
    // then owns (QueryInterface, CreateInstance and other factories).
    T** Put()
    {
        Reset();
        return &p_;
    }
    void** PutVoid() { return reinterpret_cast<void**>(Put()); }
    // Adopts a reference the caller owned (no AddRef); the reference held before is released.
    void Attach(T* p)
    {
        Reset();
        p_ = p;
    }
    // Gives the reference to the caller, who must Release it.
    [[nodiscard]] T* Detach() { return std::exchange(p_, nullptr); }

private:
    T* p_ = nullptr;
};

}  // namespace qvp
