// The library's worker thread: created held at a start gate, started, paused and resumed, and ended
// cooperatively: cancel sets a flag that the work checks, and join waits for the end.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

// Work given to a plain worker thread: run is its first operation, destroy its second.
class IMgcRunnable {
public:
    virtual int run() = 0;
    virtual void destroy() = 0;

protected:
    virtual ~IMgcRunnable() = default;
};

class IMgcThread {
public:
    enum EState : int32_t {
        STATE_CREATED = 0,    // created, held at the start gate
        STATE_NO_THREAD = 1,  // constructed, or the thread function has returned
        STATE_CANCEL = 2,     // cancel requested
        STATE_RUNNING = 3,
        STATE_SUSPENDED = 4,
    };

    virtual void destroy() = 0;
    virtual int run() = 0;
    virtual void start() = 0;
    virtual void suspend() = 0;
    virtual void resume() = 0;
    virtual void cancel() = 0;
    virtual void join() = 0;
    virtual int32_t get_state() = 0;
    virtual IMgcRunnable* get_runnable() const = 0;
    virtual int32_t is_auto_delete() const = 0;

protected:
    virtual ~IMgcThread() = default;
};

class CMgcThread : public IMgcThread {
public:
    CMgcThread() = default;
    CMgcThread(const CMgcThread&) = delete;
    CMgcThread& operator=(const CMgcThread&) = delete;

    // Creates the thread held at its start gate (state 0); -3 when it cannot be made, -2 when one
    // exists already.
    int create(IMgcRunnable* runnable, int32_t autoDelete);

    void destroy() override { delete this; }
    int run() override { return 0; }
    void start() override;
    // This system cannot stop another thread from outside: a suspended thread pauses at its next
    // check of the cancel flag (is_cancelled) until it is resumed or cancelled.
    void suspend() override;
    void resume() override;
    void cancel() override;
    // Waits for the thread function to end; nothing when there is no thread or from the thread itself.
    void join() override;
    int32_t get_state() override;
    IMgcRunnable* get_runnable() const override { return m_runnable; }
    int32_t is_auto_delete() const override { return m_autoDelete; }

    // The cancel flag under the lock; a suspended caller (the worker itself) waits here first.
    bool is_cancelled();
    bool is_cancelled_unlocked() const { return m_cancel; }
    void lock() { m_lock.lock(); }
    void unlock() { m_lock.unlock(); }
    uint32_t get_thread_id() const { return m_id; }
    static void sleep(uint32_t milliseconds);

protected:
    // Cancels, lets a held or suspended thread go, and waits for it: a thread that was never started or
    // is suspended would otherwise keep its owner's destructor waiting for ever. Derived classes call it
    // first in their destructor, since the work uses their members.
    ~CMgcThread() override;
    void stop_thread();

private:
    static void thread_main(CMgcThread* self);

    std::thread m_thread;
    uint32_t m_id = 0;
    IMgcRunnable* m_runnable = nullptr;
    int32_t m_state = STATE_NO_THREAD;
    int32_t m_autoDelete = 0;
    std::mutex m_lock;
    std::condition_variable m_gate;
    bool m_cancel = false;
};

// A plain worker thread for a runnable, held at its start gate; 0, or -3 with null.
int mgc_create_thread(IMgcRunnable* runnable, CMgcThread** out, int32_t autoDelete);
