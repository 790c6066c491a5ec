/*
 * Checks the semaphore's limits, timeouts and wake-up, and the critical section's scoped lock. In
 * these tests wait gives 0 when it takes a count, 1 on timeout and -1 before create.
 */
#include "devplugin/core/MgcCriticalSection.h"
#include "devplugin/core/MgcSemaphore.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

namespace {

TEST(MgcSemaphoreTest, WaitTimesOutPostRespectsTheMaximum)
{
    CMgcSemaphore semaphore;
    EXPECT_EQ(semaphore.wait(0), -1);
    EXPECT_FALSE(semaphore.post(1));
    ASSERT_TRUE(semaphore.create(0, 2));
    EXPECT_EQ(semaphore.wait(0), 1);
    EXPECT_FALSE(semaphore.post(0));
    // A post that would pass the maximum of 2 is refused whole, so the count stays 0 and the next
    // post of 2 still fits.
    EXPECT_FALSE(semaphore.post(3));
    EXPECT_TRUE(semaphore.post(2));
    EXPECT_FALSE(semaphore.post(1));
    EXPECT_EQ(semaphore.wait(0), 0);
    EXPECT_EQ(semaphore.wait(0), 0);
    EXPECT_EQ(semaphore.wait(10), 1);
    EXPECT_FALSE(semaphore.create(3, 2));
}

TEST(MgcSemaphoreTest, WakesAWaitingThread)
{
    CMgcSemaphore semaphore;
    ASSERT_TRUE(semaphore.create(0, 1));
    int result = 99;
    std::thread waiter([&] { result = semaphore.wait(CMgcSemaphore::kInfinite); });
    // The waiter may not have reached wait yet; the count is kept, so either order ends with 0.
    EXPECT_TRUE(semaphore.post(1));
    waiter.join();
    EXPECT_EQ(result, 0);
}

TEST(MgcCriticalSectionTest, AutoLockLeavesOnEveryPathAndNests)
{
    CMgcCriticalSection section;
    try {
        CMgcAutoLock outer(&section);
        CMgcAutoLock inner(&section);  // the holder may enter again
        throw std::runtime_error("leave by exception");
    } catch (const std::runtime_error&) {
    }
    bool entered = false;
    // Only another thread can show that both locks were left, since the holder could enter again
    // anyway.
    std::thread other([&] {
        CMgcAutoLock lock(&section);
        entered = true;
    });
    other.join();
    EXPECT_TRUE(entered);
}

}  // namespace
