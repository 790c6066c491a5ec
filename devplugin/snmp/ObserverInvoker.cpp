/*
 * Queues trap requests from any thread and hands their packets to the attached observers on one
 * worker thread. Two semaphores bound the queue: m_freeSlots counts the free places and m_requests
 * the queued requests, so post waits when the queue is full and take when it is empty. The queue
 * and the observer list have separate locks, so a slow observer does not hold up posting while
 * places are free.
 */
#include "devplugin/snmp/ObserverInvoker.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "devplugin/core/MgcStatus.h"
#include "devplugin/snmp/MgsSnmpLog.h"
#include "devplugin/snmp/MgsSnmpPacket.h"

namespace {

// How long the worker waits for a request before it looks at the cancel flag again: a cancel alone
// posts nothing, and the worker must still end soon after it.
constexpr uint32_t kCancelCheckMs = 100;

// Keeps the low 32 bits of the address, enough to tell observers apart in the log.
unsigned AddressNumber(const void* p) { return static_cast<unsigned>(reinterpret_cast<uintptr_t>(p)); }

}  // namespace

ObserverInvoker::ObserverInvoker()
{
    m_requests.create(0, kQueueSize);
    m_freeSlots.create(kQueueSize, kQueueSize);
}

ObserverInvoker::~ObserverInvoker()
{
    // The worker must end first: run() uses the semaphores, the queue and the observers that are
    // taken down next. Requests it left behind are released here.
    stop_thread();
    m_requests.close();
    m_freeSlots.close();
    for (ObserverRequest* request : m_queue) release(request);
    m_queue.clear();
    m_observers.clear();
}

void ObserverInvoker::release(ObserverRequest* request)
{
    if (request == nullptr) return;
    if (request->packet != nullptr) request->packet->destroy();
    delete request;
}

int ObserverInvoker::create_thread() { return create(nullptr, 0) == MGC_OK ? MGC_OK : MGC_E_FAIL; }

int ObserverInvoker::attach(IMgsObserver* observer)
{
    if (observer == nullptr) return MGC_E_INVALIDARG;
    {
        CMgcAutoLock hold(&m_observerLock);
        try {
            m_observers.push_back(observer);
        } catch (...) {
            return MGC_E_OUTOFMEMORY;
        }
    }
    mgs_snmp_log(8, "[ObserverInvoker]: attach observer(0x%x).", AddressNumber(observer));
    return MGC_OK;
}

int ObserverInvoker::detach(IMgsObserver* observer)
{
    if (observer == nullptr) return MGC_E_INVALIDARG;
    {
        CMgcAutoLock hold(&m_observerLock);
        // Removes the observer however many times it was attached; one that was never attached is
        // no error.
        m_observers.erase(std::remove(m_observers.begin(), m_observers.end(), observer), m_observers.end());
    }
    mgs_snmp_log(8, "[ObserverInvoker]: detach observer(0x%x).", AddressNumber(observer));
    return MGC_OK;
}

int ObserverInvoker::post(ObserverRequest* request)
{
    if (request == nullptr) return MGC_E_INVALIDARG;
    if (m_freeSlots.wait(CMgcSemaphore::kInfinite) != 0) return MGC_E_FAIL;
    {
        CMgcAutoLock hold(&m_queueLock);
        try {
            m_queue.push_back(request);
        } catch (...) {
            // Nothing was queued, so the place goes back; otherwise each such failure would shrink
            // the queue by one.
            m_freeSlots.post(1);
            return MGC_E_OUTOFMEMORY;
        }
    }
    // Posted only after the push, so that a worker woken by it finds the request.
    return m_requests.post(1) ? MGC_OK : MGC_E_FAIL;
}

ObserverRequest* ObserverInvoker::take(uint32_t milliseconds)
{
    if (m_requests.wait(milliseconds) != 0) return nullptr;
    ObserverRequest* request = nullptr;
    {
        CMgcAutoLock hold(&m_queueLock);
        if (m_queue.empty()) return nullptr;
        request = m_queue.front();
        m_queue.pop_front();
    }
    // The place is freed only once the request is off the queue, which keeps the queue within
    // kQueueSize.
    m_freeSlots.post(1);
    return request;
}

void ObserverInvoker::notify_all(IMgsSnmpPacket* packet)
{
    // Held through all the calls: a detach on another thread waits for them, and its observer is
    // not called after it returns.
    CMgcAutoLock hold(&m_observerLock);
    for (IMgsObserver* observer : m_observers) observer->notify(packet);
}

int ObserverInvoker::run()
{
    CMgsSnmpTrace trace("ObserverInvoker::run");
    for (;;) {
        ObserverRequest* request = take(kCancelCheckMs);
        // Looked at before the request, so a cancel drops even a trap just taken; kDestroy instead
        // waits its turn behind the traps queued before it.
        if (is_cancelled()) {
            mgs_snmp_log(4, "[ObserverInvoker]: canceled.");
            release(request);
            return 0;
        }
        if (request == nullptr) continue;
        switch (request->kind) {
        case ObserverRequest::kDestroy:
            mgs_snmp_log(8, "[ObserverInvoker]: accept kDestroy.");
            release(request);
            return 0;
        case ObserverRequest::kFireTrap:
            mgs_snmp_log(8, "[ObserverInvoker]: accept kFireTrap.");
            notify_all(request->packet);
            release(request);
            break;
        default:
            // Only the two kinds above are ever posted; anything else is a broken invariant.
            mgs_snmp_log(8, "[ObserverInvoker]: unknown request.");
            std::abort();
        }
    }
}
