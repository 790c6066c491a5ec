// Critical sections and semaphores over the platform's Windows synchronisation functions.
#include <new>

#include "devplugin/core/MgcCriticalSection.h"
#include "devplugin/core/MgcSemaphore.h"
#include "win/handle.h"
#include "win/sync.h"

struct CMgcCriticalSection::Impl {
    CRITICAL_SECTION section;
};

// This plain new throws when memory runs out, unlike the semaphore's create, which answers false.
CMgcCriticalSection::CMgcCriticalSection() : m_impl(new Impl)
{
    InitializeCriticalSection(&m_impl->section);
}

CMgcCriticalSection::~CMgcCriticalSection()
{
    // No thread may still hold or wait for the section here.
    DeleteCriticalSection(&m_impl->section);
    delete m_impl;
}

// The owning thread may enter again without blocking; each enter needs its own leave.
void CMgcCriticalSection::enter()
{
    EnterCriticalSection(&m_impl->section);
}

void CMgcCriticalSection::leave()
{
    LeaveCriticalSection(&m_impl->section);
}

struct CMgcSemaphore::Impl {
    HANDLE handle;
};

CMgcSemaphore::~CMgcSemaphore()
{
    close();
}

bool CMgcSemaphore::create(int32_t initial, int32_t maximum)
{
    // The old semaphore goes first, so a failed create leaves none open.
    close();
    Impl* impl = new (std::nothrow) Impl;
    if (impl == nullptr) {
        return false;
    }
    // Windows itself checks the counts and answers a null handle for a bad pair.
    impl->handle = CreateSemaphoreW(nullptr, initial, maximum, nullptr);
    if (impl->handle == nullptr) {
        delete impl;
        return false;
    }
    m_impl = impl;
    return true;
}

void CMgcSemaphore::close()
{
    if (m_impl != nullptr) {
        CloseHandle(m_impl->handle);
        delete m_impl;
        m_impl = nullptr;
    }
}

int CMgcSemaphore::wait(uint32_t milliseconds)
{
    if (m_impl == nullptr) {
        return -1;
    }
    // kInfinite has the value of the Windows INFINITE constant, so it waits without a limit.
    const DWORD result = WaitForSingleObject(m_impl->handle, milliseconds);
    if (result == WAIT_OBJECT_0) {
        return 0;
    }
    // A failed wait also answers -1, the same as having no semaphore.
    return result == WAIT_TIMEOUT ? 1 : -1;
}

bool CMgcSemaphore::post(int32_t count)
{
    if (m_impl == nullptr || count <= 0) {
        return false;
    }
    return ReleaseSemaphore(m_impl->handle, count, nullptr) != FALSE;
}
