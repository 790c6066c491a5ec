// A value for each thread, kept in a table by thread id rather than in thread-local storage. The plug-in
// modules that carry this code are loaded and unloaded at run time, and the thread-local storage of such a
// module confuses the sanitizers' exit-time scan of every thread (it reads the unloaded module's block as
// garbage and crashes). A thread's entry goes when its holder says it is back at its start value.
#pragma once

#include <mutex>
#include <unordered_map>

#include "win/sync.h"

namespace Qvpf {

template <typename T>
class PerThread {
public:
    // Calls fn with the calling thread's value, made with T{} on first use.
    template <typename Fn>
    decltype(auto) With(Fn&& fn)
    {
        std::lock_guard<std::mutex> guard(lock_);
        return fn(byThread_[GetCurrentThreadId()]);
    }
    // The calling thread's value, or T{} when it has none (nothing is added).
    T Get()
    {
        std::lock_guard<std::mutex> guard(lock_);
        const auto found = byThread_.find(GetCurrentThreadId());
        return found == byThread_.end() ? T{} : found->second;
    }
    // Drops the calling thread's value; the next use starts again from T{}.
    void Forget()
    {
        std::lock_guard<std::mutex> guard(lock_);
        byThread_.erase(GetCurrentThreadId());
    }
    // Drops every thread's value.
    void Clear()
    {
        std::lock_guard<std::mutex> guard(lock_);
        byThread_.clear();
    }

private:
    std::mutex lock_;
    std::unordered_map<DWORD, T> byThread_;
};

}  // namespace Qvpf
