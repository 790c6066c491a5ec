// How deep target evaluation may nest. A logic text such as "A+" splits into itself again and would
// otherwise recurse until the stack runs out; macros that lead back to themselves are cut where a macro
// meets itself (CTarget_Macro), and the limit is their last guard. Past the limit an evaluation has no
// result (no match, no options); the operands beside it keep theirs.
#pragma once

namespace Qvpf {

constexpr int kMaxTargetDepth = 64;

class TargetDepth {
public:
    TargetDepth() { ++Current(); }
    ~TargetDepth() { --Current(); }
    TargetDepth(const TargetDepth&) = delete;
    TargetDepth& operator=(const TargetDepth&) = delete;

    bool Allowed() const { return Current() <= kMaxTargetDepth; }
    // How deep the evaluation is nested now (1 inside the outermost guard).
    static int Level() { return Current(); }

private:
    // Per thread: each handler is used on its owner's thread only.
    static int& Current()
    {
        static thread_local int depth = 0;
        return depth;
    }
};

}  // namespace Qvpf
