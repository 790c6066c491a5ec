// A counting semaphore with a maximum count, unnamed.
#pragma once

#include <cstdint>

class CMgcSemaphore {
public:
    static constexpr uint32_t kInfinite = 0xFFFFFFFFu;

    CMgcSemaphore() = default;
    ~CMgcSemaphore();
    CMgcSemaphore(const CMgcSemaphore&) = delete;
    CMgcSemaphore& operator=(const CMgcSemaphore&) = delete;

    // Makes the semaphore with its initial and maximum counts; false when the counts are refused
    // (maximum not positive, initial above maximum or negative) or no memory is left. An existing
    // semaphore is closed first.
    bool create(int32_t initial, int32_t maximum);
    // Closes the semaphore; nothing happens when there is none.
    void close();
    bool is_open() const { return m_impl != nullptr; }
    // 0 when a count was taken, 1 when the time ran out, -1 when there is no semaphore.
    int wait(uint32_t milliseconds);
    // Releases count units; false for 0, without a semaphore, or when the maximum would be passed
    // (then nothing is released).
    bool post(int32_t count);

private:
    struct Impl;
    Impl* m_impl = nullptr;
};
