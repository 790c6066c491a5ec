#include "framework/features/AccountingProbe.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "qvplatform/Scoped.h"
#include "win/error.h"
#include "win/objbase.h"
#include "win/sync.h"

namespace Qvpf {

namespace {

// One probe's answer, owned jointly by the worker and every caller waiting for it.
struct ProbeState {
    std::mutex lock;
    std::condition_variable answered;
    bool done = false;
    bool available = false;
};

std::mutex gInFlightLock;
// The probe whose worker has not answered yet; null when none runs.
std::shared_ptr<ProbeState> gInFlight;

DWORD WINAPI ProbeWorker(LPVOID parameter)
{
    // The worker's own reference to the state; the callers may have given up theirs long ago.
    std::unique_ptr<std::shared_ptr<ProbeState>> owned(static_cast<std::shared_ptr<ProbeState>*>(parameter));
    std::shared_ptr<ProbeState> state = *owned;
    bool available = false;
    if (SUCCEEDED(CoInitialize(nullptr))) {
        IUnknown* object = nullptr;
        if (SUCCEEDED(CoCreateInstance(kClsidAccountingComponent, nullptr, CLSCTX_INPROC_SERVER,
                                       kIidAccountingComponent, reinterpret_cast<void**>(&object))) &&
            object) {
            object->Release();
            available = true;
        }
        CoUninitialize();
    }
    {
        std::lock_guard<std::mutex> guard(gInFlightLock);
        if (gInFlight == state) gInFlight.reset();
    }
    {
        std::lock_guard<std::mutex> guard(state->lock);
        state->available = available;
        state->done = true;
    }
    state->answered.notify_all();
    return 0;
}

// The probe to wait for: the one still running, or a new one with its worker started; null when no
// worker can be started.
std::shared_ptr<ProbeState> JoinOrStartProbe()
{
    std::lock_guard<std::mutex> guard(gInFlightLock);
    if (gInFlight) return gInFlight;
    auto state = std::make_shared<ProbeState>();
    auto* parameter = new std::shared_ptr<ProbeState>(state);
    qvp::ScopedHandle thread(CreateThread(nullptr, 0, ProbeWorker, parameter, 0, nullptr));
    if (!qvp::IsOpen(thread)) {
        delete parameter;
        return nullptr;
    }
    gInFlight = state;
    return state;
}

}  // namespace

bool IsAccountingComponentAvailable(DWORD timeoutMs)
{
    std::shared_ptr<ProbeState> state = JoinOrStartProbe();
    if (!state) return false;
    std::unique_lock<std::mutex> guard(state->lock);
    state->answered.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] { return state->done; });
    return state->done && state->available;
}

}  // namespace Qvpf
