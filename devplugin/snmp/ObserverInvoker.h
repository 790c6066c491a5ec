// Delivers received traps to the observers that asked for them, on a worker thread of its own, so the
// thread that receives traps never waits for an observer.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "devplugin/core/MgcCriticalSection.h"
#include "devplugin/core/MgcSemaphore.h"
#include "devplugin/core/MgcThread.h"

class IMgsSnmpPacket;

class IMgsObserver {
public:
    // The packet stays the invoker's; an observer that keeps it clones it.
    virtual void notify(IMgsSnmpPacket* packet) = 0;

protected:
    virtual ~IMgsObserver() = default;
};

struct ObserverRequest {
    enum EKind : int32_t { kDestroy = 0, kFireTrap = 1 };
    int32_t kind;
    IMgsSnmpPacket* packet;  // owned; null for kDestroy
};

class ObserverInvoker : public CMgcThread {
public:
    static constexpr int32_t kQueueSize = 200;

    ObserverInvoker();
    ~ObserverInvoker() override;

    // Creates the worker held at its start gate; -1 when it cannot be made.
    int create_thread();
    int attach(IMgsObserver* observer);
    int detach(IMgsObserver* observer);
    // Queues the request (the invoker owns it from then on), waiting for a free place; 0 or -1.
    int post(ObserverRequest* request);
    // The first queued request within the wait, or null.
    ObserverRequest* take(uint32_t milliseconds);
    void notify_all(IMgsSnmpPacket* packet);
    int run() override;

private:
    static void release(ObserverRequest* request);

    CMgcCriticalSection m_observerLock;
    std::vector<IMgsObserver*> m_observers;
    CMgcCriticalSection m_queueLock;
    std::deque<ObserverRequest*> m_queue;
    CMgcSemaphore m_requests;
    CMgcSemaphore m_freeSlots;
};
