// Arbitrary document events through the dispatcher: event numbers, sizes and buffers of any content, and a
// rendering side whose escape answers (sizes and bytes) come from the input too. Nothing is read or written
// outside the buffers handed over, no exception leaves, and every handler goes with its DELETEDC.
#include <cstdint>
#include <cstring>
#include <vector>

#include "FuzzPlatform.h"
#include "ui/docevents/DocEvent.h"
#include "ui/docevents/DocumentEvents.h"

namespace {

// Answers each escape from the input: a size word, then up to that many bytes copied into the output.
class InputRenderSide : public Qvui::IDocEventDc {
public:
    const uint8_t* at = nullptr;
    const uint8_t* end = nullptr;

    int Take(void* out, uint32_t outSize)
    {
        int32_t answer = 0;
        if (end - at >= 4) {
            std::memcpy(&answer, at, 4);
            at += 4;
        }
        if (out && outSize) {
            const size_t n = std::min<size_t>(outSize, static_cast<size_t>(end - at));
            std::memcpy(out, at, n);
            at += n;
        }
        return answer;
    }
    int Escape(HDC, uint32_t, uint32_t inSize, const void* in, uint32_t outSize, void* out) override
    {
        // The sender's input must be readable as whole.
        if (in && inSize) {
            volatile uint8_t sink = static_cast<const uint8_t*>(in)[inSize - 1];
            (void)sink;
        }
        return Take(out, outSize);
    }
    BOOL GetJob(HANDLE, DWORD, DWORD, BYTE*, DWORD, DWORD*) override { return FALSE; }
    int StartPage(HDC) override { return Take(nullptr, 0); }
    int EndPage(HDC) override { return Take(nullptr, 0); }
    int EndDoc(HDC) override { return Take(nullptr, 0); }
    HDC CreatePrinterDc(const char16_t*, const DEVMODEW*) override { return nullptr; }
    int StartDoc(HDC, const DOCINFOW*) override { return 0; }
    BOOL DeleteDc(HDC) override { return TRUE; }
    BOOL SetJob(HANDLE, DWORD, DWORD, BYTE*, DWORD) override { return FALSE; }
    BOOL GetPrinter(HANDLE, DWORD, BYTE*, DWORD, DWORD*) override { return FALSE; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    qvfuzz::PrivateFolder();
    static InputRenderSide side;
    Qvui::SetDocEventDc(&side);
    side.at = data;
    side.end = data + size;
    HANDLE printer = reinterpret_cast<HANDLE>(0x1234);
    HDC dc = reinterpret_cast<HDC>(0x5678);
    // Events of at most 4 KiB of input each: {u8 event, u8 kind, u16 in size, then that many bytes}; the same
    // bytes follow as the output buffer.
    while (side.end - side.at >= 4) {
        const int event = side.at[0] % 16;
        const int kind = side.at[1] & 1 ? 1 : 3;
        uint16_t inSize = 0;
        std::memcpy(&inSize, side.at + 2, 2);
        side.at += 4;
        inSize = static_cast<uint16_t>(std::min<size_t>(inSize % 4096, static_cast<size_t>(side.end - side.at)));
        std::vector<uint8_t> in(side.at, side.at + inSize);
        side.at += inSize;
        // A CREATEDCPRE's DEVMODE pointer must be a real one: it points into the event's own bytes.
        if (event == Qvui::kEventCreateDcPre && in.size() >= sizeof(Qvui::DocEventCreateDcPre)) {
            auto* pre = reinterpret_cast<Qvui::DocEventCreateDcPre*>(in.data());
            pre->driver = pre->device = nullptr;
            pre->devmode = nullptr;
        }
        if (event == Qvui::kEventStartDoc || event == Qvui::kEventEscape) in.clear();
        std::vector<uint8_t> out(in.size());
        Qvui::DocumentEventDispatch(printer, dc, event, static_cast<ULONG>(in.size()),
                                    in.empty() ? nullptr : in.data(), static_cast<ULONG>(out.size()),
                                    out.empty() ? nullptr : out.data(), nullptr, kind);
    }
    Qvui::DocumentEventDispatch(printer, dc, Qvui::kEventDeleteDc, 0, nullptr, 0, nullptr, nullptr, 3);
    if (Qvui::DocEventCount() != 0) __builtin_trap();
    Qvui::SetDocEventDc(nullptr);
    return 0;
}
