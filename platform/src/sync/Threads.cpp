// Threads, thread and process ids, sleeping.
#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <csetjmp>
#include <cstdlib>
#include <thread>
#include <vector>

#include "core/Handles.h"
#include "sync/Waitable.h"
#include "win/module.h"
#include "win/sync.h"

namespace qvp::sync {
namespace {

class Thread : public Waitable {
public:
    Thread(LPTHREAD_START_ROUTINE start, LPVOID parameter, DWORD suspendCount)
        : start_(start), parameter_(parameter), suspendCount_(suspendCount)
    {
    }
    bool IsSignaledFor(DWORD) const override { return finished_; }
    bool HasFinished() const { return finished_; }

    // Runs on the new thread; self keeps the object alive until the routine has returned.
    static void* Main(void* arg)
    {
        std::shared_ptr<Thread> self(std::move(*static_cast<std::shared_ptr<Thread>*>(arg)));
        delete static_cast<std::shared_ptr<Thread>*>(arg);
        {
            std::unique_lock<std::mutex> lock(DispatchLock());
            self->id_ = GetCurrentThreadId();
        }
        WakeWaiters();
        self->WaitUntilResumed();
        // ExitThread comes back here, past the frames of the routine, some of which may belong to a module
        // that is gone by then (FreeLibraryAndExitThread).
        t_current = self.get();
        DWORD code = RunRoutine();
        t_current = nullptr;
        {
            std::lock_guard<std::mutex> lock(DispatchLock());
            self->exitCode_ = code;
            self->finished_ = true;
        }
        WakeWaiters();
        return nullptr;
    }

    // The thread CreateThread made that runs on the calling thread, or null.
    static Thread* Current() { return t_current; }
    [[noreturn]] void Exit(DWORD code)
    {
        exitRequested_ = code;
        longjmp(exit_, 1);
    }

    // The following are called with DispatchLock() held.
    DWORD Id() const { return id_; }
    DWORD ExitCode() const { return finished_ ? exitCode_ : static_cast<DWORD>(STILL_ACTIVE); }
    DWORD Resume()
    {
        DWORD previous = suspendCount_;
        if (suspendCount_ > 0) --suspendCount_;
        return previous;
    }

private:
    // A suspended thread is one that has not yet entered its start routine; it waits here for ResumeThread.
    class Gate : public Waitable {
    public:
        explicit Gate(const Thread* t) : thread_(t) {}
        bool IsSignaledFor(DWORD) const override { return thread_->suspendCount_ == 0; }

    private:
        const Thread* thread_;
    };
    void WaitUntilResumed()
    {
        Gate gate(this);
        WaitObjects({&gate}, false, nullptr);
    }

    static thread_local Thread* t_current;

    // The routine of the calling thread's t_current, or the code ExitThread gave; it keeps no local across the
    // jump back.
    static DWORD RunRoutine()
    {
        if (setjmp(t_current->exit_) != 0) return t_current->exitRequested_;
        return t_current->start_(t_current->parameter_);
    }

    LPTHREAD_START_ROUTINE start_;
    LPVOID parameter_;
    std::jmp_buf exit_;
    DWORD exitRequested_ = 0;
    DWORD suspendCount_;
    DWORD id_ = 0;
    DWORD exitCode_ = 0;
    bool finished_ = false;
};

thread_local Thread* Thread::t_current = nullptr;

// Threads are joinable so that the process can wait for them to be truly gone. A thread whose routine has
// returned is still running its exit (its thread-local objects, the C library's clean-up) until it is
// joined; a process that ends meanwhile tears down under it, and tools that stop every thread at exit
// (the leak checker) can trip over a thread caught half-way. Finished threads are joined at the next
// CreateThread and at exit; one still in its routine at exit is left running, as Windows ends it there.
class Reaper {
public:
    void Add(pthread_t tid, std::shared_ptr<Thread> thread)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        live_.push_back({tid, std::move(thread)});
    }

    // Joins the threads whose routine has returned; with a deadline, waits until then for the others.
    void JoinFinished(const std::chrono::steady_clock::time_point* deadline)
    {
        std::vector<Entry> done;
        for (;;) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                for (auto it = live_.begin(); it != live_.end();) {
                    if (pthread_equal(it->tid, pthread_self()) == 0 && Finished(*it->thread)) {
                        done.push_back(std::move(*it));
                        it = live_.erase(it);
                    } else {
                        ++it;
                    }
                }
            }
            for (Entry& entry : done) pthread_join(entry.tid, nullptr);
            done.clear();
            if (!deadline || std::chrono::steady_clock::now() >= *deadline || Empty()) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    // At exit: a bounded wait, then the threads still in their routine are let go.
    void JoinAtExit()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        JoinFinished(&deadline);
        std::lock_guard<std::mutex> lock(mutex_);
        for (Entry& entry : live_) {
            if (pthread_equal(entry.tid, pthread_self()) == 0) pthread_detach(entry.tid);
        }
        live_.clear();
    }

    // Held across fork, so the child gets the list whole; a forked child has none of the parent's
    // threads, and their ids must never be joined there.
    void BeforeFork() { mutex_.lock(); }
    void AfterForkInParent() { mutex_.unlock(); }
    void AfterForkInChild()
    {
        live_.clear();
        mutex_.unlock();
    }

private:
    struct Entry {
        pthread_t tid;
        std::shared_ptr<Thread> thread;
    };
    static bool Finished(const Thread& thread)
    {
        std::lock_guard<std::mutex> lock(DispatchLock());
        return thread.HasFinished();
    }
    bool Empty()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return live_.empty();
    }

    std::mutex mutex_;
    std::vector<Entry> live_;
};

Reaper& Threads()
{
    // Never destroyed: a thread may still be registered while static objects go away.
    static Reaper* reaper = [] {
        DispatchLock();  // made before the exit hook, so it outlives it
        auto* r = new Reaper();
        std::atexit([] { Threads().JoinAtExit(); });
        pthread_atfork([] { Threads().BeforeFork(); }, [] { Threads().AfterForkInParent(); },
                       [] { Threads().AfterForkInChild(); });
        return r;
    }();
    return *reaper;
}

}  // namespace
}  // namespace qvp::sync

using namespace qvp::sync;

void ExitThread(DWORD dwExitCode)
{
    if (Thread* current = Thread::Current()) current->Exit(dwExitCode);
    pthread_exit(nullptr);
}

void FreeLibraryAndExitThread(HMODULE hLibModule, DWORD dwExitCode)
{
    FreeLibrary(hLibModule);
    ExitThread(dwExitCode);
}

// CreateThread: the handle is signalled when the routine returns, whose value becomes the exit code.
// CREATE_SUSPENDED holds the thread before its routine until ResumeThread.
HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T dwStackSize, LPTHREAD_START_ROUTINE lpStartAddress,
                    LPVOID lpParameter, DWORD dwCreationFlags, LPDWORD lpThreadId)
{
    if (!lpStartAddress || (dwCreationFlags & ~(CREATE_SUSPENDED | STACK_SIZE_PARAM_IS_A_RESERVATION))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto thread = std::make_shared<Thread>(lpStartAddress, lpParameter, (dwCreationFlags & CREATE_SUSPENDED) ? 1 : 0);
    Reaper& reaper = Threads();
    reaper.JoinFinished(nullptr);
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    if (dwStackSize) {
        // Rounded up to what the host needs at least; Windows rounds to its allocation granularity.
        size_t size = std::max<size_t>(dwStackSize, PTHREAD_STACK_MIN);
        pthread_attr_setstacksize(&attr, (size + 65535) & ~size_t(65535));
    }
    auto* arg = new std::shared_ptr<Thread>(thread);
    pthread_t tid;
    int rc = pthread_create(&tid, &attr, &Thread::Main, arg);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        delete arg;
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    reaper.Add(tid, thread);
    // The id is the new thread's own; wait the moment it takes to learn it.
    struct IdKnown : Waitable {
        explicit IdKnown(const Thread* t) : t_(t) {}
        bool IsSignaledFor(DWORD) const override { return t_->Id() != 0; }
        const Thread* t_;
    } known(thread.get());
    WaitObjects({&known}, false, nullptr);
    if (lpThreadId) {
        std::lock_guard<std::mutex> lock(DispatchLock());
        *lpThreadId = thread->Id();
    }
    return qvp::handles::Add(std::move(thread));
}

// ResumeThread: answers the suspend count before the call; only a thread created suspended can be held.
DWORD ResumeThread(HANDLE hThread)
{
    auto thread = qvp::handles::GetAs<Thread>(hThread);
    if (!thread) {
        SetLastError(ERROR_INVALID_HANDLE);
        return static_cast<DWORD>(-1);
    }
    DWORD previous;
    {
        std::lock_guard<std::mutex> lock(DispatchLock());
        previous = thread->Resume();
    }
    WakeWaiters();
    return previous;
}

// GetExitCodeThread: STILL_ACTIVE while the thread runs, as on Windows.
BOOL GetExitCodeThread(HANDLE hThread, LPDWORD lpExitCode)
{
    auto thread = qvp::handles::GetAs<Thread>(hThread);
    if (!thread || !lpExitCode) {
        SetLastError(thread ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return FALSE;
    }
    std::lock_guard<std::mutex> lock(DispatchLock());
    *lpExitCode = thread->ExitCode();
    return TRUE;
}

// GetThreadId: the id CreateThread reported; 0 with ERROR_INVALID_HANDLE for anything else.
DWORD GetThreadId(HANDLE Thread)
{
    if (Thread == GetCurrentThread()) return GetCurrentThreadId();
    auto thread = qvp::handles::GetAs<qvp::sync::Thread>(Thread);
    if (!thread) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    std::lock_guard<std::mutex> lock(DispatchLock());
    return thread->Id();
}

namespace {

// The calling thread's kernel id, asked once per thread: every critical section asks for it on each enter
// and leave, and a system call there costs more than the rest of the lock. A forked child's only thread
// is the one that called fork, under an id of its own, so the child forgets the id it inherited.
thread_local DWORD t_threadId = 0;

void ForgetThreadId() { t_threadId = 0; }

const int g_forgetInChild = pthread_atfork(nullptr, nullptr, &ForgetThreadId);

}  // namespace

// GetCurrentThreadId: the kernel's thread id, unique among live threads of the system as on Windows.
DWORD GetCurrentThreadId()
{
    (void)g_forgetInChild;
    if (t_threadId == 0) t_threadId = static_cast<DWORD>(syscall(SYS_gettid));
    return t_threadId;
}

// GetCurrentProcessId: the process id.
DWORD GetCurrentProcessId() { return static_cast<DWORD>(getpid()); }

// GetCurrentThread / GetCurrentProcess: Windows' pseudo-handles; CloseHandle of them is not needed.
HANDLE GetCurrentThread() { return reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-2)); }
HANDLE GetCurrentProcess() { return reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1)); }

// Sleep: Sleep(0) gives up the rest of the time slice; INFINITE never returns, as on Windows.
void Sleep(DWORD dwMilliseconds)
{
    if (dwMilliseconds == 0) {
        sched_yield();
        return;
    }
    if (dwMilliseconds == INFINITE) {
        for (;;) pause();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(dwMilliseconds));
}

// SwitchToThread: yields; the host does not say whether another thread ran, so it always answers TRUE.
BOOL SwitchToThread()
{
    sched_yield();
    return TRUE;
}
