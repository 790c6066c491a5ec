// How deep target evaluation may nest. A macro may name itself, directly or through other macros, and
// a logic text such as "A+" splits into itself again; both would otherwise recurse until the stack
// runs out. Past the limit an evaluation answers "no result" (no match, no options).
#pragma once

namespace Qvpf {

constexpr int kMaxTargetDepth = 64;

class TargetDepth {
public:
    TargetDepth()
    {
        if (++Current() > kMaxTargetDepth) Exhausted() = true;
    }
    ~TargetDepth()
    {
        if (--Current() == 0) Exhausted() = false;
    }
    TargetDepth(const TargetDepth&) = delete;
    TargetDepth& operator=(const TargetDepth&) = delete;

    // Once the limit was reached the whole evaluation gives up: a cycle that branches would otherwise
    // try every path up to the limit, which grows exponentially.
    bool Allowed() const { return !Exhausted(); }

private:
    // Per thread: each handler is used on its owner's thread only.
    static int& Current()
    {
        static thread_local int depth = 0;
        return depth;
    }
    static bool& Exhausted()
    {
        static thread_local bool exhausted = false;
        return exhausted;
    }
};

}  // namespace Qvpf
