// Critical sections, events, semaphores, mutexes, waits and threads.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "core/Handles.h"
#include "windows.h"

namespace {

using Clock = std::chrono::steady_clock;

// Closes its handle at the end of the scope, also when an ASSERT leaves the test early. A test
// that closes the handle itself must set h to null first, or it would be closed twice.
struct Handle {
    HANDLE h;
    explicit Handle(HANDLE handle) : h(handle) {}
    ~Handle()
    {
        if (h) CloseHandle(h);
    }
    operator HANDLE() const { return h; }
};

TEST(CriticalSection, IsReentrantAndExcludesOtherThreads)
{
    CRITICAL_SECTION cs;
    InitializeCriticalSection(&cs);
    EnterCriticalSection(&cs);
    EnterCriticalSection(&cs);  // the owner enters again without blocking
    EXPECT_TRUE(TryEnterCriticalSection(&cs));
    // Two enters and one successful try make three levels, and each needs its own leave before
    // another thread can get in.
    EXPECT_EQ(cs.RecursionCount, 3);

    BOOL otherGot = TRUE;
    // The try has to run on another thread, since on this one it would succeed as a further entry
    // by the owner. Joining at once makes the result readable without a lock.
    std::thread([&] { otherGot = TryEnterCriticalSection(&cs); }).join();
    EXPECT_FALSE(otherGot);

    LeaveCriticalSection(&cs);
    LeaveCriticalSection(&cs);
    std::thread([&] { otherGot = TryEnterCriticalSection(&cs); }).join();
    EXPECT_FALSE(otherGot) << "still held once";
    LeaveCriticalSection(&cs);

    std::thread([&] {
        otherGot = TryEnterCriticalSection(&cs);
        // Ownership belongs to the thread that entered, so this thread must leave before it ends;
        // otherwise the section would be deleted while held.
        if (otherGot) LeaveCriticalSection(&cs);
    }).join();
    EXPECT_TRUE(otherGot);
    DeleteCriticalSection(&cs);
}

TEST(CriticalSection, ProtectsACounterAcrossThreads)
{
    CRITICAL_SECTION cs;
    ASSERT_TRUE(InitializeCriticalSectionAndSpinCount(&cs, 4000));
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 10000; ++i) {
                EnterCriticalSection(&cs);
                // Entering twice checks that the inner leave does not let other threads in while
                // the outer level is still held.
                EnterCriticalSection(&cs);
                // Reading and writing in separate steps means that two threads inside at once
                // could lose an increment, and the total would fall below 4 * 10000.
                long v = counter;
                counter = v + 1;
                LeaveCriticalSection(&cs);
                LeaveCriticalSection(&cs);
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(counter, 40000);
    DeleteCriticalSection(&cs);
}

TEST(Event, AWaitTimesOut)
{
    Handle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    ASSERT_NE(event.h, nullptr);
    auto start = Clock::now();
    EXPECT_EQ(WaitForSingleObject(event, 50), static_cast<DWORD>(WAIT_TIMEOUT));
    // A steady clock is used so that a change of the system time cannot distort the measured wait.
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(50));
    EXPECT_EQ(WaitForSingleObject(event, 0), static_cast<DWORD>(WAIT_TIMEOUT));
}

TEST(Event, AutoResetLetsOneWaiterThrough)
{
    Handle event(CreateEventW(nullptr, FALSE, TRUE, nullptr));
    EXPECT_EQ(WaitForSingleObject(event, 0), static_cast<DWORD>(WAIT_OBJECT_0));
    EXPECT_EQ(WaitForSingleObject(event, 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "the wait reset it";

    std::atomic<int> woken{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i)
        waiters.emplace_back([&] {
            // The wait is bounded, so a lost wake-up ends in a failed count and not in a join that
            // never returns.
            if (WaitForSingleObject(event, 2000) == WAIT_OBJECT_0) ++woken;
        });
    // Gives the three threads time to block, so that the set below meets waiters and not an empty
    // queue.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(SetEvent(event));
    // Polls for up to 400 * 5 ms = 2 s, so a slow machine passes and a quick one hardly waits.
    for (int i = 0; i < 400 && woken.load() < 1; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // time for a wrongly released second waiter
    EXPECT_EQ(woken.load(), 1);
    // Setting a signalled event again changes nothing, so give each set its own waiter.
    for (int expected = 2; expected <= 3; ++expected) {
        SetEvent(event);
        // The next set must come only after this one has released its waiter, or two sets would
        // merge into one and a thread would be left over.
        for (int i = 0; i < 200 && woken.load() < expected; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_EQ(woken.load(), expected);
    }
    for (auto& t : waiters) t.join();
    EXPECT_EQ(woken.load(), 3);
}

TEST(Event, ManualResetStaysSignalledUntilReset)
{
    Handle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    ASSERT_TRUE(SetEvent(event));
    EXPECT_EQ(WaitForSingleObject(event, 0), static_cast<DWORD>(WAIT_OBJECT_0));
    EXPECT_EQ(WaitForSingleObject(event, 0), static_cast<DWORD>(WAIT_OBJECT_0));
    ASSERT_TRUE(ResetEvent(event));
    EXPECT_EQ(WaitForSingleObject(event, 0), static_cast<DWORD>(WAIT_TIMEOUT));
}

TEST(Semaphore, CountsAndLimits)
{
    // A starting count of 3 above the maximum of 2 is refused, and so is a maximum of 0 below.
    EXPECT_EQ(CreateSemaphoreW(nullptr, 3, 2, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(CreateSemaphoreW(nullptr, 0, 0, nullptr), nullptr);

    Handle sem(CreateSemaphoreW(nullptr, 2, 3, nullptr));
    ASSERT_NE(sem.h, nullptr);
    EXPECT_EQ(WaitForSingleObject(sem, 0), static_cast<DWORD>(WAIT_OBJECT_0));
    EXPECT_EQ(WaitForSingleObject(sem, 0), static_cast<DWORD>(WAIT_OBJECT_0));
    EXPECT_EQ(WaitForSingleObject(sem, 0), static_cast<DWORD>(WAIT_TIMEOUT));

    LONG previous = -1;
    // The two waits brought the count from 2 to 0, so the count before this release is 0 and
    // afterwards it is 2.
    ASSERT_TRUE(ReleaseSemaphore(sem, 2, &previous));
    EXPECT_EQ(previous, 0);
    EXPECT_FALSE(ReleaseSemaphore(sem, 2, &previous)) << "2 + 2 passes the maximum of 3";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TOO_MANY_POSTS));
    // The previous count is still 2, so the refused release added nothing, not even the one that
    // would have fitted. This one fills the semaphore to 3, which the three waits further down
    // then take.
    ASSERT_TRUE(ReleaseSemaphore(sem, 1, &previous));
    EXPECT_EQ(previous, 2);
    EXPECT_FALSE(ReleaseSemaphore(sem, 0, nullptr));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(WaitForSingleObject(sem, 0), static_cast<DWORD>(WAIT_OBJECT_0));
    EXPECT_EQ(WaitForSingleObject(sem, 0), static_cast<DWORD>(WAIT_TIMEOUT));
}

TEST(Semaphore, ReleaseWakesABlockedWaiter)
{
    Handle sem(CreateSemaphoreW(nullptr, 0, 1, nullptr));
    DWORD result = 0;
    // This wait has no timeout, so the join below returns only once the release has let the thread
    // through.
    std::thread waiter([&] { result = WaitForSingleObject(sem, INFINITE); });
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    ASSERT_TRUE(ReleaseSemaphore(sem, 1, nullptr));
    waiter.join();
    EXPECT_EQ(result, static_cast<DWORD>(WAIT_OBJECT_0));
}

TEST(Mutex, OwnershipIsPerThreadAndNamesAreShared)
{
    // Created as owned by this thread, which is the first of its two levels of ownership.
    Handle mutex(CreateMutexA(nullptr, TRUE, "Local\\Mutex for QvTest"));
    ASSERT_NE(mutex.h, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    // The same name yields a second handle to the same mutex. Asking for no ownership leaves the
    // creating thread as the owner.
    Handle probe(CreateMutexA(nullptr, FALSE, "Local\\Mutex for QvTest"));
    ASSERT_NE(probe.h, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));

    EXPECT_EQ(WaitForSingleObject(mutex, 0), static_cast<DWORD>(WAIT_OBJECT_0)) << "the owner re-enters";
    DWORD other = 0;
    BOOL released = TRUE;
    std::thread([&] {
        // Through the second handle the other thread meets the mutex held here: its wait times
        // out, and its release is refused because it owns nothing.
        other = WaitForSingleObject(probe, 0);
        released = ReleaseMutex(probe);
    }).join();
    EXPECT_EQ(other, static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_FALSE(released);
    EXPECT_TRUE(ReleaseMutex(mutex));
    EXPECT_TRUE(ReleaseMutex(mutex));
    // Creation and the wait gave two levels and two releases used them up, so a third finds no
    // owner.
    EXPECT_FALSE(ReleaseMutex(mutex));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_OWNER));
    std::thread([&] {
        other = WaitForSingleObject(probe, 0);
        // Released before the thread ends, so that the mutex is not left behind by an owner that
        // no longer exists.
        ReleaseMutex(probe);
    }).join();
    EXPECT_EQ(other, static_cast<DWORD>(WAIT_OBJECT_0));

    // A name held by another kind of object is refused; a name whose handles are all closed is free again.
    EXPECT_EQ(CreateEventA(nullptr, TRUE, FALSE, "Local\\Mutex for QvTest"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    CloseHandle(mutex.h);
    CloseHandle(probe.h);
    // Cleared so that the destructors do not close the handles a second time.
    mutex.h = probe.h = nullptr;
    Handle fresh(CreateMutexA(nullptr, FALSE, "Local\\Mutex for QvTest"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
}

TEST(Wait, MultipleObjectsAnyAndAll)
{
    Handle a(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    Handle b(CreateSemaphoreW(nullptr, 1, 1, nullptr));
    HANDLE both[] = {a, b};
    // Only the semaphore is signalled, so the answer carries its index, 1. The wait also takes its
    // single count, which is why the next one times out.
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), static_cast<DWORD>(WAIT_OBJECT_0 + 1));
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 10), static_cast<DWORD>(WAIT_TIMEOUT));
    ReleaseSemaphore(b, 1, nullptr);
    EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 10), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_FALSE(ReleaseSemaphore(b, 1, nullptr)) << "a failed wait-all takes nothing: the count is still full";
    SetEvent(a);
    // A wait for all answers WAIT_OBJECT_0 without an index that tells anything, since no single
    // object ended it.
    EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 0), static_cast<DWORD>(WAIT_OBJECT_0));
    EXPECT_EQ(WaitForSingleObject(b, 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "the wait-all took the count";

    HANDLE twice[] = {a, a};
    // A wait for all refuses the same object listed twice, although the event is signalled by now.
    EXPECT_EQ(WaitForMultipleObjects(2, twice, TRUE, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    HANDLE bogus[] = {a, reinterpret_cast<HANDLE>(static_cast<uintptr_t>(0x7ffffff0))};
    // The first handle is signalled, yet the call fails: one bad handle fails the whole wait even
    // where any object would do.
    EXPECT_EQ(WaitForMultipleObjects(2, bogus, FALSE, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(WaitForMultipleObjects(0, both, FALSE, 0), WAIT_FAILED);
}

DWORD WINAPI ReturnParameter(LPVOID p)
{
    // The gate belongs to the test, which must keep it alive until this thread has ended. The
    // first value other than 0 lets the routine return and becomes its exit code.
    auto* gate = static_cast<std::atomic<int>*>(p);
    while (gate->load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return static_cast<DWORD>(gate->load());
}

TEST(Thread, ExitCodeIsStillActiveUntilTheRoutineReturns)
{
    std::atomic<int> gate{0};
    DWORD id = 0;
    Handle thread(CreateThread(nullptr, 0, &ReturnParameter, &gate, 0, &id));
    ASSERT_NE(thread.h, nullptr);
    EXPECT_NE(id, 0u);
    EXPECT_NE(id, GetCurrentThreadId());
    EXPECT_EQ(GetThreadId(thread), id);
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, static_cast<DWORD>(STILL_ACTIVE));
    // The gate is still 0, so the routine cannot have returned and the thread's handle must not be
    // signalled.
    EXPECT_EQ(WaitForSingleObject(thread, 20), static_cast<DWORD>(WAIT_TIMEOUT));
    gate = 42;
    EXPECT_EQ(WaitForSingleObject(thread, 5000), static_cast<DWORD>(WAIT_OBJECT_0));
    ASSERT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, 42u);
}

TEST(Thread, AForkedChildAnswersItsOwnThreadId)
{
    // Asked before the fork, so that an id remembered by the parent would be wrong in the child
    // and show up there.
    const DWORD parent = GetCurrentThreadId();
    EXPECT_EQ(parent, static_cast<DWORD>(syscall(SYS_gettid)));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const DWORD id = GetCurrentThreadId();
        // _exit leaves without running the exit handlers copied from the test process; the result
        // travels in the exit code, 0 for success.
        _exit(id == static_cast<DWORD>(syscall(SYS_gettid)) && id != parent ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(GetCurrentThreadId(), parent);
}

DWORD WINAPI RecordId(LPVOID p)
{
    *static_cast<DWORD*>(p) = GetCurrentThreadId();
    return 7;
}

// Ends the thread from a function called by the routine, so the exit code must come from
// ExitThread and not from the routine's return value.
DWORD WINAPI EndInsideNestedCall(LPVOID parameter)
{
    struct Nested {
        static void Call(DWORD code) { ExitThread(code); }
    };
    Nested::Call(*static_cast<DWORD*>(parameter));
    *static_cast<DWORD*>(parameter) = 0;  // never reached
    return 1;
}

TEST(Thread, ExitThreadEndsTheThreadWithItsCode)
{
    DWORD code = 77;
    Handle thread(CreateThread(nullptr, 0, &EndInsideNestedCall, &code, 0, nullptr));
    ASSERT_NE(thread.h, nullptr);
    EXPECT_EQ(WaitForSingleObject(thread, 5000), static_cast<DWORD>(WAIT_OBJECT_0));
    DWORD exitCode = 0;
    ASSERT_TRUE(GetExitCodeThread(thread, &exitCode));
    EXPECT_EQ(exitCode, 77u);
    // Still 77, so nothing after the nested call ran; the routine would have written 0 there.
    EXPECT_EQ(code, 77u);
}

TEST(Thread, CreatedSuspendedRunsOnlyAfterResume)
{
    DWORD seen = 0, id = 0;
    Handle thread(CreateThread(nullptr, 256 * 1024, &RecordId, &seen, CREATE_SUSPENDED, &id));
    ASSERT_NE(thread.h, nullptr);
    // Timing out is the expected result: a suspended thread has not run its routine, so the id is
    // still 0.
    EXPECT_EQ(WaitForSingleObject(thread, 30), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_EQ(seen, 0u);
    // The answer is the suspend count before the call, 1 for a thread created suspended. The later
    // call on the finished thread answers 0.
    EXPECT_EQ(ResumeThread(thread), 1u);
    EXPECT_EQ(WaitForSingleObject(thread, 5000), static_cast<DWORD>(WAIT_OBJECT_0));
    EXPECT_EQ(seen, id);
    EXPECT_EQ(ResumeThread(thread), 0u);
    EXPECT_EQ(CreateThread(nullptr, 0, nullptr, nullptr, 0, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

// A thread-local object whose destructor, run as the thread leaves, waits for a word from the test and
// then reports: it can report only if the process waits for the thread to be gone before it ends.
int g_farewellIn = -1;
int g_farewellOut = -1;
struct SlowFarewell {
    // Stays false in threads that do not run ArmFarewell, so that their destructor returns at once
    // instead of blocking on the pipe.
    bool armed = false;
    ~SlowFarewell()
    {
        if (!armed) return;
        char go = 0;
        // Reports only if a byte really arrived; when the other end is closed the read gives 0 and
        // nothing is written.
        if (read(g_farewellIn, &go, 1) == 1) (void)!write(g_farewellOut, "x", 1);
    }
};
thread_local SlowFarewell t_farewell;

DWORD WINAPI ArmFarewell(LPVOID)
{
    // Touching the object creates it for this thread, and so its destructor runs when the thread
    // leaves, after the routine has returned.
    t_farewell.armed = true;
    return 0;
}

TEST(Thread, TheProcessEndsOnlyAfterAFinishedThreadHasLeftCompletely)
{
    int toChild[2], fromChild[2];
    ASSERT_EQ(pipe(toChild), 0);
    ASSERT_EQ(pipe(fromChild), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Closing the child's copy of the write end lets the destructor's read come to an end if
        // the parent goes away.
        close(toChild[1]);
        close(fromChild[0]);
        g_farewellIn = toChild[0];
        g_farewellOut = fromChild[1];
        HANDLE thread = CreateThread(nullptr, 0, &ArmFarewell, nullptr, 0, nullptr);
        // The handle must be signalled when the routine returns, before the thread-local
        // destructors run. The destructor waits for a byte that the parent sends only after the
        // "e", so a later signal would time out here and end with code 3.
        if (!thread || WaitForSingleObject(thread, 5000) != WAIT_OBJECT_0) _exit(3);
        CloseHandle(thread);
        // The routine has returned; its thread is still leaving while the process ends.
        (void)!write(fromChild[1], "e", 1);
        // exit, unlike _exit, runs exit handlers and static destructors, and that is where the
        // process can wait for the leaving thread.
        exit(0);
    }
    close(toChild[0]);
    // Without this the parent would hold a write end itself, and its last read could block forever
    // instead of seeing the end of the pipe.
    close(fromChild[1]);
    char seen = 0;
    ASSERT_EQ(read(fromChild[0], &seen, 1), 1);
    EXPECT_EQ(seen, 'e');
    // The child is ending now; let it get well on its way before the leaving thread may go on.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // A child that did not wait has closed its end already: the write must not end the test.
    void (*previous)(int) = signal(SIGPIPE, SIG_IGN);
    (void)!write(toChild[1], "g", 1);
    signal(SIGPIPE, previous);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    seen = 0;
    // The child is gone, but what it wrote stays in the pipe. One byte means that the destructor
    // finished before the process ended; 0 means that the process did not wait for it.
    const ssize_t got = read(fromChild[0], &seen, 1);
    close(toChild[1]);
    close(fromChild[0]);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(got, 1);
    EXPECT_EQ(seen, 'x');
}

TEST(Interlocked, OperationsAnswerWhatWindowsAnswers)
{
    // Increment and decrement answer the new value, the other operations the old one. The value
    // goes 5, 6, 5, 9, 12, stays 12 when the comparand 0 does not match, and becomes 1 when 12
    // does.
    volatile LONG v = 5;
    EXPECT_EQ(InterlockedIncrement(&v), 6);
    EXPECT_EQ(InterlockedDecrement(&v), 5);
    EXPECT_EQ(InterlockedExchange(&v, 9), 5);
    EXPECT_EQ(InterlockedExchangeAdd(&v, 3), 9);
    EXPECT_EQ(v, 12);
    EXPECT_EQ(InterlockedCompareExchange(&v, 1, 0), 12) << "no match: unchanged";
    EXPECT_EQ(v, 12);
    EXPECT_EQ(InterlockedCompareExchange(&v, 1, 12), 12);
    EXPECT_EQ(v, 1);
}

}  // namespace

namespace {

// A waitable object of another area that only overrides KernelObject::WaitUntil.
class Flag : public qvp::KernelObject {
public:
    // Atomic because the test's setter thread writes it while a waiting thread polls it.
    std::atomic<bool> set{false};
    qvp::HandleKind Kind() const override { return qvp::HandleKind::Kernel; }
    bool IsWaitable() const override { return true; }
    // A null deadline waits without limit. The flag is tested before the time, so a set flag
    // succeeds even when the deadline has passed, and a wait does not reset it.
    bool WaitUntil(const std::chrono::steady_clock::time_point* deadline) override
    {
        while (!set) {
            if (deadline && Clock::now() >= *deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
};

TEST(Wait, ObjectsOfOtherAreasCanBeWaitedOnWithOurs)
{
    // The test keeps its own reference, since it has to set the flag while the object is also
    // reached through its handle.
    auto flag = std::make_shared<Flag>();
    Handle foreign(qvp::handles::Add(flag));
    Handle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    HANDLE both[] = {event, foreign};
    EXPECT_EQ(WaitForSingleObject(foreign, 10), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 10), static_cast<DWORD>(WAIT_TIMEOUT));
    std::thread setter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        flag->set = true;
    });
    // The event is still unset, so only the flag can end this wait, and the answer carries its
    // index, 1.
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 5000), static_cast<DWORD>(WAIT_OBJECT_0 + 1));
    setter.join();
    SetEvent(event);
    // The flag is still set from before and the event has just been set, so both are ready without
    // waiting.
    EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 100), static_cast<DWORD>(WAIT_OBJECT_0));
}

}  // namespace
