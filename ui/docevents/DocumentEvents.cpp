#include "ui/docevents/DocumentEvents.h"

#include <map>
#include <memory>
#include <mutex>
#include <new>

#include "framework/util/Log.h"
#include "ui/controls/ModuleContext.h"
#include "ui/docevents/DocEvent.h"
#include "windows.h"

namespace Qvui {

namespace {

// The events each core's handler asks for, in ascending order; ESCAPE only while its core's mutex exists.
constexpr int kPostScriptEvents[] = {kEventCreateDcPre, kEventResetDcPost, kEventStartDoc,     kEventStartPage,
                                     kEventDeleteDc,    kEventEscape,      kEventStartDocPost, kEventQueryFilter};
constexpr int kUnidrvEvents[] = {kEventCreateDcPre, kEventResetDcPost,  kEventStartDoc,
                                 kEventEndPage,     kEventEndDoc,       kEventDeleteDc,
                                 kEventEscape,      kEventStartDocPost, kEventQueryFilter};
constexpr const char16_t* kPostScriptEscapeMutex = u"Local\\Mutex for DDM IF";
constexpr const char16_t* kUnidrvEscapeMutex = u"Local\\Mutex for UniDrv DDM IF";

struct Entry {
    std::unique_ptr<CDocEvent> handler;
    // The reference on the plug-in module the handler holds, so that it is not unloaded while its DC lives.
    HMODULE module = nullptr;
};

std::mutex& MapLock()
{
    static std::mutex lock;
    return lock;
}

std::map<HANDLE, Entry>& Map()
{
    static std::map<HANDLE, Entry> map;
    return map;
}

// Whether another program holds the core's mutex: it is created (asking for ownership) and closed again, and
// only an existing one counts. None is ever left behind.
bool IsEscapeMutexPresent(int kind)
{
    HANDLE mutex =
        CreateMutexW(nullptr, TRUE, kind == kDriverKindPostScript ? kPostScriptEscapeMutex : kUnidrvEscapeMutex);
    if (!mutex) return false;
    const bool existed = GetLastError() == ERROR_ALREADY_EXISTS;
    if (!existed) ReleaseMutex(mutex);
    CloseHandle(mutex);
    return existed;
}

int AnswerFilter(int kind, ULONG outSize, void* out)
{
    constexpr size_t kHead = offsetof(DocEventFilter, events);
    if (!out || outSize < kHead) return kEventFailure;
    auto* filter = static_cast<DocEventFilter*>(out);
    const int* events = kind == kDriverKindPostScript ? kPostScriptEvents : kUnidrvEvents;
    const size_t count = kind == kDriverKindPostScript ? std::size(kPostScriptEvents) : std::size(kUnidrvEvents);
    // The list is written only as far as both the caller's allocation and its buffer reach; the count needed
    // is the whole list's.
    const size_t room = std::min<size_t>(filter->elementsAllocated, (outSize - kHead) / sizeof(DWORD));
    DWORD needed = 0, returned = 0;
    for (size_t i = 0; i < count; ++i) {
        if (events[i] == kEventEscape && !IsEscapeMutexPresent(kind)) continue;
        ++needed;
        if (returned < room) filter->events[returned++] = static_cast<DWORD>(events[i]);
    }
    filter->elementsNeeded = needed;
    filter->elementsReturned = returned;
    return kEventSuccess;
}

// A reference on this module, loaded again by its own path in its own activation context; null when the
// module cannot be named.
HMODULE ReferenceModule()
{
    HMODULE self = ModuleHandle();
    WCHAR path[MAX_PATH] = {};
    const DWORD length = self ? GetModuleFileNameW(self, path, MAX_PATH) : 0;
    if (length == 0 || length >= MAX_PATH) return nullptr;
    CModuleActCtxScope scope;
    return LoadLibraryW(path);
}

// With the lock held: the entry goes, its handler is deleted and its module reference released.
bool RemoveDocEvent(HANDLE printer)
{
    auto found = Map().find(printer);
    if (found == Map().end()) return false;
    Entry entry = std::move(found->second);
    Map().erase(found);
    entry.handler.reset();
    if (entry.module) FreeLibrary(entry.module);
    return true;
}

CDocEvent* CreateDocEvent(HANDLE printer, int kind)
{
    std::unique_ptr<CDocEvent> handler;
    if (kind == kDriverKindPostScript) handler = std::make_unique<CDocEventPS>(printer);
    else if (kind == kDriverKindUnidrv) handler = std::make_unique<CDocEventPCLRKQ>(printer);
    else return nullptr;
    CDocEvent* made = handler.get();
    HMODULE module = ReferenceModule();
    std::lock_guard<std::mutex> lock(MapLock());
    RemoveDocEvent(printer);
    Map()[printer] = Entry{std::move(handler), module};
    return made;
}

int Dispatch(HANDLE printer, HDC dc, int event, ULONG inSize, void* in, ULONG outSize, void* out,
             IUnknown* coreHelper, int kind)
{
    if (event == kEventQueryFilter) return AnswerFilter(kind, outSize, out);
    CDocEvent* handler = nullptr;
    if (event == kEventCreateDcPre) {
        if (!in || inSize < sizeof(DocEventCreateDcPre)) return kEventUnsupported;
        if (static_cast<const DocEventCreateDcPre*>(in)->informationContext) return kEventSuccess;
        handler = CreateDocEvent(printer, kind);
    } else {
        std::lock_guard<std::mutex> lock(MapLock());
        auto found = Map().find(printer);
        if (found != Map().end()) handler = found->second.handler.get();
    }
    if (!handler) return kEventUnsupported;
    int result = handler->OnDocumentEvent(event, dc, inSize, in, outSize, out, coreHelper);
    if (event == kEventDeleteDc) {
        std::lock_guard<std::mutex> lock(MapLock());
        RemoveDocEvent(printer);
        if (result == kEventUnsupported) result = kEventSuccess;
    }
    return result;
}

}  // namespace

int DocumentEventDispatch(HANDLE printer, HDC dc, INT escape, ULONG inSize, PVOID in, ULONG outSize, PVOID out,
                          IUnknown* coreHelper, int driverKind)
{
    // An exception must not reach the core: the start events then fail the application's StartDoc, every
    // other event is left to the core.
    const int onError = escape == kEventStartDoc || escape == kEventStartDocPost ? kEventFailure : kEventUnsupported;
    try {
        return Dispatch(printer, dc, escape, inSize, in, outSize, out, coreHelper, driverKind);
    } catch (const std::exception& e) {
        Qvpf::CLog() << "document event " << escape << " failed: " << e.what() << "\n";
    } catch (...) {
        Qvpf::CLog() << "document event " << escape << " failed\n";
    }
    return onError;
}

CDocEvent* FindDocEvent(HANDLE printer)
{
    std::lock_guard<std::mutex> lock(MapLock());
    auto found = Map().find(printer);
    return found == Map().end() ? nullptr : found->second.handler.get();
}

size_t DocEventCount()
{
    std::lock_guard<std::mutex> lock(MapLock());
    return Map().size();
}

}  // namespace Qvui
