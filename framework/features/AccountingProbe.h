// Whether the outside accounting component is installed: a worker thread with its own COM apartment asks
// for an in-process object of the component's class and releases it at once.
#pragma once

#include "win/types.h"

namespace Qvpf {

// The accounting component's class and the interface it is asked for.
inline constexpr CLSID kClsidAccountingComponent = {0x4A6A722F,
                                                    0x9C32,
                                                    0x4234,
                                                    {0x93, 0x0E, 0xD0, 0xF9, 0x8D, 0x33, 0x46, 0x21}};
inline constexpr IID kIidAccountingComponent = {0xC31697E2,
                                                0x4528,
                                                0x4E49,
                                                {0xBA, 0x41, 0x4B, 0x39, 0x10, 0x03, 0xEB, 0x15}};

constexpr DWORD kAccountingProbeTimeoutMs = 60000;

// True when the component could be created. Blocks for up to timeoutMs while the worker asks; an absent
// component answers at once. When the worker gives no answer in time the component counts as not
// available and the worker is left to finish on its own: it keeps its answer in state it owns together
// with this function, never in the caller's memory. While one probe is still waiting for the component,
// later calls wait for that same worker instead of starting another, so a component that hangs holds at
// most one thread.
bool IsAccountingComponentAvailable(DWORD timeoutMs = kAccountingProbeTimeoutMs);

}  // namespace Qvpf
