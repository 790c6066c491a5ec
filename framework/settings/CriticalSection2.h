// The framework's critical-section object: a critical section made with the object and deleted by
// its destructor. Callers enter and leave it directly; CLock does so for one scope.
#pragma once

#include "win/sync.h"

namespace Qvpf {

class CCriticalSection2 {
public:
    CCriticalSection2() { InitializeCriticalSection(&section_); }
    virtual ~CCriticalSection2() { DeleteCriticalSection(&section_); }
    CCriticalSection2(const CCriticalSection2&) = delete;
    CCriticalSection2& operator=(const CCriticalSection2&) = delete;

    void Enter() { EnterCriticalSection(&section_); }
    void Leave() { LeaveCriticalSection(&section_); }

    // Holds the section for one scope, so that every way out (an exception too) leaves it.
    class CLock {
    public:
        explicit CLock(CCriticalSection2& section) : section_(section) { section_.Enter(); }
        ~CLock() { section_.Leave(); }
        CLock(const CLock&) = delete;
        CLock& operator=(const CLock&) = delete;

    private:
        CCriticalSection2& section_;
    };

private:
    CRITICAL_SECTION section_;
};

}  // namespace Qvpf
