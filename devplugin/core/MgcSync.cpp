// Critical sections and semaphores over the C++ standard library's mutexes and condition variables.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>

#include "devplugin/core/MgcCriticalSection.h"
#include "devplugin/core/MgcSemaphore.h"

struct CMgcCriticalSection::Impl {
    std::recursive_mutex mutex;
};

CMgcCriticalSection::CMgcCriticalSection() : m_impl(new Impl) {}

CMgcCriticalSection::~CMgcCriticalSection()
{
    delete m_impl;
}

void CMgcCriticalSection::enter()
{
    m_impl->mutex.lock();
}

void CMgcCriticalSection::leave()
{
    m_impl->mutex.unlock();
}

struct CMgcSemaphore::Impl {
    std::mutex mutex;
    std::condition_variable signal;
    int32_t count = 0;
    int32_t maximum = 0;
};

CMgcSemaphore::~CMgcSemaphore()
{
    close();
}

bool CMgcSemaphore::create(int32_t initial, int32_t maximum)
{
    close();
    if (maximum <= 0 || initial < 0 || initial > maximum) {
        return false;
    }
    Impl* impl = new (std::nothrow) Impl;
    if (impl == nullptr) {
        return false;
    }
    impl->count = initial;
    impl->maximum = maximum;
    m_impl = impl;
    return true;
}

void CMgcSemaphore::close()
{
    delete m_impl;
    m_impl = nullptr;
}

int CMgcSemaphore::wait(uint32_t milliseconds)
{
    if (m_impl == nullptr) {
        return -1;
    }
    std::unique_lock<std::mutex> lock(m_impl->mutex);
    auto ready = [this] { return m_impl->count > 0; };
    if (milliseconds == kInfinite) {
        m_impl->signal.wait(lock, ready);
    } else if (!m_impl->signal.wait_for(lock, std::chrono::milliseconds(milliseconds), ready)) {
        return 1;
    }
    --m_impl->count;
    return 0;
}

bool CMgcSemaphore::post(int32_t count)
{
    if (m_impl == nullptr || count <= 0) {
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(m_impl->mutex);
        if (count > m_impl->maximum - m_impl->count) {
            return false;
        }
        m_impl->count += count;
    }
    m_impl->signal.notify_all();
    return true;
}
