// The worker thread: the start gate, suspend and resume at the work's checks, cancel, join, and a
// destructor that never waits for ever, whatever state the thread is in.
#include <gtest/gtest.h>

#include "devplugin/core/MgcStatus.h"
#include "devplugin/core/MgcThread.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Counts its rounds until cancelled.
class Counter : public IMgcRunnable {
public:
    // Takes the address of the caller's thread pointer because the work must exist before
    // mgc_create_thread can fill that pointer in. The pointer is read first in run, after the
    // start gate has opened.
    explicit Counter(CMgcThread** owner, std::atomic<bool>* destroyed = nullptr) : m_owner(owner), m_destroyed(destroyed) {}
    int run() override
    {
        // This check also serves as the point where a suspend takes hold, so the loop must come
        // back to it often.
        while (!(*m_owner)->is_cancelled()) {
            ++rounds;
            std::this_thread::sleep_for(1ms);
        }
        return 0;
    }
    void destroy() override
    {
        // The flag lives outside the object, so it can still be read after the delete; it must be
        // set first, while the member exists.
        if (m_destroyed != nullptr) *m_destroyed = true;
        delete this;
    }
    std::atomic<int> rounds{0};

private:
    CMgcThread** m_owner;
    std::atomic<bool>* m_destroyed;
};

// Polls up to 500 times with 2 ms pauses, about a second in all, so a condition that is never met
// fails the test and doesn't hang it.
bool WaitFor(const std::function<bool()>& condition)
{
    for (int i = 0; i < 500; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(2ms);
    }
    return false;
}

TEST(MgcThreadTest, StateMachineOfStartSuspendResumeAndCancel)
{
    CMgcThread* thread = nullptr;
    std::atomic<bool> destroyed{false};
    auto* work = new Counter(&thread, &destroyed);
    ASSERT_EQ(mgc_create_thread(work, &thread, 0), MGC_OK);
    EXPECT_EQ(thread->get_state(), IMgcThread::STATE_CREATED);
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(work->rounds, 0);  // held at the gate
    thread->resume();            // not suspended: nothing
    EXPECT_EQ(thread->get_state(), IMgcThread::STATE_CREATED);
    thread->start();
    EXPECT_EQ(thread->get_state(), IMgcThread::STATE_RUNNING);
    thread->start();  // again: nothing
    EXPECT_EQ(thread->get_state(), IMgcThread::STATE_RUNNING);
    // The work must have begun before the suspend, or the pause measured below would prove
    // nothing.
    ASSERT_TRUE(WaitFor([&] { return work->rounds > 0; }));

    thread->suspend();
    EXPECT_EQ(thread->get_state(), IMgcThread::STATE_SUSPENDED);
    std::this_thread::sleep_for(20ms);
    // Read only after 20 ms, which gives the round under way time to finish.
    int paused = work->rounds;
    std::this_thread::sleep_for(30ms);
    EXPECT_LE(work->rounds - paused, 1);  // at most the round that was under way
    thread->resume();
    EXPECT_EQ(thread->get_state(), IMgcThread::STATE_RUNNING);
    // One more round could still come from before the pause; three more show that the loop is
    // running again.
    ASSERT_TRUE(WaitFor([&] { return work->rounds > paused + 2; }));

    thread->cancel();
    thread->cancel();
    thread->join();
    EXPECT_EQ(thread->get_state(), IMgcThread::STATE_NO_THREAD);
    // Joining ends the thread but keeps the runnable, so work stays valid until destroy.
    EXPECT_EQ(thread->get_runnable(), work);
    thread->destroy();
    EXPECT_TRUE(destroyed);  // the thread owns its runnable
}

// A thread never started, a suspended one and a running one without cancel: destroying each returns.
TEST(MgcThreadTest, DestroyingNeverHangs)
{
    for (int mode = 0; mode < 3; ++mode) {
        SCOPED_TRACE(mode);
        CMgcThread* thread = nullptr;
        auto* work = new Counter(&thread);
        ASSERT_EQ(mgc_create_thread(work, &thread, 0), MGC_OK);
        if (mode >= 1) {
            thread->start();
            ASSERT_TRUE(WaitFor([&] { return work->rounds > 0; }));
        }
        // Mode 1 leaves the work parked at its check, so destroy has to wake it as well as cancel
        // it.
        if (mode == 1) thread->suspend();
        auto start = std::chrono::steady_clock::now();
        thread->destroy();
        EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    }
}

TEST(MgcThreadTest, CancelBeforeStartSkipsTheWork)
{
    CMgcThread* thread = nullptr;
    auto* work = new Counter(&thread);
    ASSERT_EQ(mgc_create_thread(work, &thread, 0), MGC_OK);
    thread->cancel();
    EXPECT_EQ(thread->get_state(), IMgcThread::STATE_CANCEL);
    // The thread was never started, so join returns only if cancel also opens the start gate.
    thread->join();
    // Still readable here, because the runnable is released by the destroy that follows.
    EXPECT_EQ(work->rounds, 0);
    thread->destroy();
}

// Work that ends at once and reports its own release through a flag the test owns.
class Once : public IMgcRunnable {
public:
    explicit Once(std::atomic<bool>* gone) : m_gone(gone) {}
    int run() override { return 0; }
    void destroy() override
    {
        *m_gone = true;
        delete this;
    }

private:
    std::atomic<bool>* m_gone;
};

TEST(MgcThreadTest, AutoDeleteThreadReleasesItselfWhenItsWorkEnds)
{
    std::atomic<bool> gone{false};
    CMgcThread* thread = nullptr;
    ASSERT_EQ(mgc_create_thread(new Once(&gone), &thread, 1), MGC_OK);
    EXPECT_EQ(thread->is_auto_delete(), 1);
    // From here on the thread may delete itself at any moment, so the pointer must not be used
    // again; the test watches the flag.
    thread->start();
    EXPECT_TRUE(WaitFor([&] { return gone.load(); }));
}

}  // namespace
