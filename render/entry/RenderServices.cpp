/*
 * Connects the PDEV code to the call trace and the device fonts by handing it one static trace
 * object and three font functions. The trace object widens the narrow text it receives and
 * forwards it to the trace functions. Installing and removing touch the same two registrations, in
 * opposite order.
 */
#include "render/entry/RenderServices.h"

#include <string>

#include "render/fonts/DeviceFonts.h"
#include "render/pdev/PdevLifecycle.h"
#include "render/pdev/RenderPdev.h"
#include "render/trace/CallTrace.h"
#include "render/trace/TraceSettings.h"

namespace Qvrend {
namespace {

// Widens char by char without a code page, so only ASCII comes out right; null gives an empty
// string.
std::u16string Wide(const char* text)
{
    return text ? std::u16string(text, text + std::char_traits<char>::length(text)) : u"";
}

// The PDEV code's lines go through the call trace; its names and titles are ASCII.
class PdevTrace final : public IPdevCallTrace {
public:
    void LoadSettings(HANDLE printer) override { LoadTraceSettings(printer); }
    // The text goes in as an argument of "%s", so a percent sign in it is not read as a format.
    void Enter(const char* call) override { TraceEnter(u"%s", Wide(call).c_str()); }
    void Leave(const char* line) override { TraceLeave(u"%s", Wide(line).c_str()); }
    void Elapsed(const char* call) override { TraceElapsed(Wide(call).c_str()); }
    void DumpSettings(uint32_t category, const char* title, RenderPdev* record) override
    {
        // Wide turns null into an empty string, so the title itself is tested to pass null on as
        // null.
        const std::u16string text = Wide(title);
        TraceDumpSettings(category, title ? text.c_str() : nullptr, record);
    }
};

// Registered by address, so it has static storage.
PdevTrace g_pdevTrace;

ULONG PublishedFontCount(const RenderPdev* record) { return record ? record->publishedFontCount : 0; }

BOOL DefaultDeviceLogfont(RenderPdev* record, LOGFONTW* font)
{
    return FillDefaultDeviceLogfont(record, font) ? TRUE : FALSE;
}

}  // namespace

void InstallRenderServices()
{
    SetPdevCallTrace(&g_pdevTrace);
    DeviceFontHooks fonts;
    fonts.load = &LoadDeviceFonts;
    fonts.publishedCount = &PublishedFontCount;
    fonts.defaultLogfont = &DefaultDeviceLogfont;
    SetDeviceFontHooks(fonts);
}

void RemoveRenderServices()
{
    SetDeviceFontHooks(DeviceFontHooks{});
    SetPdevCallTrace(nullptr);
}

}  // namespace Qvrend
