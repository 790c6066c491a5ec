// How deep target evaluation may nest. A logic text such as "A+" splits into itself again and would
// otherwise recurse until the stack runs out; macros that lead back to themselves are cut where a macro
// meets itself (CTarget_Macro), and the limit is their last guard. Past the limit an evaluation has no
// result (no match, no options); the operands beside it keep theirs.
#pragma once

#include "framework/util/PerThread.h"

namespace Qvpf {

constexpr int kMaxTargetDepth = 64;

class TargetDepth {
public:
    TargetDepth()
    {
        level_ = Depths().With([](int& depth) { return ++depth; });
    }
    ~TargetDepth()
    {
        if (level_ == 1) {
            Depths().Forget();
        } else {
            Depths().With([](int& depth) { --depth; });
        }
    }
    TargetDepth(const TargetDepth&) = delete;
    TargetDepth& operator=(const TargetDepth&) = delete;

    bool Allowed() const { return level_ <= kMaxTargetDepth; }
    // How deep the evaluation is nested now (1 inside the outermost guard).
    static int Level() { return Depths().Get(); }

private:
    // Per thread: each handler is used on its owner's thread only.
    static PerThread<int>& Depths()
    {
        static PerThread<int>* depths = new PerThread<int>();  // never destroyed: threads may evaluate at exit
        return *depths;
    }

    int level_ = 0;
};

}  // namespace Qvpf
