/*
 * Runs a piece of work on its own std::thread, which first waits at a gate until it is started or
 * cancelled. The state and the cancel flag are changed under m_lock, and m_gate wakes the worker
 * when they change. The order is create, then start; a cancel before start also opens the gate,
 * but the work is skipped. Pausing and cancelling take effect only where the work itself calls
 * is_cancelled.
 */
#include "devplugin/core/MgcThread.h"

#include <chrono>
#include <new>

#include "devplugin/core/MgcAutoPtr.h"
#include "devplugin/core/MgcStatus.h"
#include "devplugin/core/MgcSystem.h"

int mgc_create_thread(IMgcRunnable* runnable, CMgcThread** out, int32_t autoDelete)
{
    if (out == nullptr) return MGC_E_INVALIDARG;
    *out = nullptr;
    CMgcReleasePtr<CMgcThread> thread(new (std::nothrow) CMgcThread);
    if (!thread) return MGC_E_OUTOFMEMORY;
    int status = thread->create(runnable, autoDelete);
    if (status != MGC_OK) return status;
    *out = thread.release();
    return MGC_OK;
}

int CMgcThread::create(IMgcRunnable* runnable, int32_t autoDelete)
{
    std::unique_lock<std::mutex> hold(m_lock);
    // The std::thread stays joinable after its function has returned, so a second create is
    // refused until join has been called.
    if (m_thread.joinable()) return MGC_E_INVALIDARG;
    m_runnable = runnable;
    m_autoDelete = autoDelete;
    m_state = STATE_CREATED;
    m_cancel = false;
    try {
        // The new thread needs m_lock first, which is held here, so it cannot go on before
        // m_thread is assigned; is_cancelled later compares against that id.
        m_thread = std::thread(thread_main, this);
    } catch (...) {
        m_state = STATE_NO_THREAD;
        // The destructor destroys whatever m_runnable holds; clearing it leaves the runnable with
        // the caller after a failure.
        m_runnable = nullptr;
        return MGC_E_OUTOFMEMORY;
    }
    return MGC_OK;
}

void CMgcThread::thread_main(CMgcThread* self)
{
    bool skip = false;
    {
        std::unique_lock<std::mutex> hold(self->m_lock);
        self->m_id = mgc_sys_thread_id();
        self->m_gate.wait(hold, [self] { return self->m_state != STATE_CREATED; });
        // Cancelled before it was ever started: the work never begins.
        skip = self->m_cancel;
    }
    if (!skip) {
        if (self->m_runnable != nullptr)
            self->m_runnable->run();
        else
            self->run();
    }
    bool autoDelete = false;
    {
        std::lock_guard<std::mutex> hold(self->m_lock);
        self->m_state = STATE_NO_THREAD;
        autoDelete = self->m_autoDelete == 1;
    }
    self->m_gate.notify_all();
    if (autoDelete) {
        // Once detached, m_thread is no longer joinable, so the destructor does not try to wait
        // for the very thread it runs on. Nothing may touch self after destroy.
        self->m_thread.detach();
        self->destroy();
    }
}

void CMgcThread::start()
{
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_state != STATE_CREATED) return;
    m_state = STATE_RUNNING;
    m_gate.notify_all();
}

void CMgcThread::suspend()
{
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_state == STATE_RUNNING) m_state = STATE_SUSPENDED;
}

void CMgcThread::resume()
{
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_state != STATE_SUSPENDED) return;
    m_state = STATE_RUNNING;
    m_gate.notify_all();
}

void CMgcThread::cancel()
{
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_cancel) return;
    // A held, running or suspended thread is let go so that it can see the request; a thread that has
    // already ended keeps its state.
    if (m_state != STATE_NO_THREAD) m_state = STATE_CANCEL;
    m_cancel = true;
    m_gate.notify_all();
}

// A thread still held at its gate does not end by itself: this call then blocks until another
// thread starts or cancels it.
void CMgcThread::join()
{
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id()) m_thread.join();
}

int32_t CMgcThread::get_state()
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_state;
}

bool CMgcThread::is_cancelled()
{
    std::unique_lock<std::mutex> hold(m_lock);
    // Only the worker pauses here; other callers get the flag at once. The wait gives up m_lock,
    // so resume and cancel can get in.
    if (m_thread.get_id() == std::this_thread::get_id())
        m_gate.wait(hold, [this] { return m_state != STATE_SUSPENDED; });
    return m_cancel;
}

void CMgcThread::sleep(uint32_t milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

void CMgcThread::stop_thread()
{
    if (!m_thread.joinable()) return;
    if (m_thread.get_id() == std::this_thread::get_id()) return;  // auto-delete from the thread itself
    // Cancel must come before the join, or a held or suspended thread would never finish. Work
    // that does not check the flag still delays the join until it returns.
    cancel();
    m_thread.join();
}

CMgcThread::~CMgcThread()
{
    stop_thread();
    // Still joinable here means the destructor runs on the worker itself; destroying a joinable
    // std::thread would end the program.
    if (m_thread.joinable()) m_thread.detach();
    if (m_runnable != nullptr) m_runnable->destroy();
}
