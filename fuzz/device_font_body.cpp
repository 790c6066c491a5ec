// Device-font bodies made of arbitrary bytes: the body is checked and built into a font entry on a render
// record's heap, and the width lookup is asked for codes inside and outside the single-byte range, both on the
// entry's copy and on a cursor set up over the input itself. Whatever the bytes, nothing is read outside
// the body and a lookup that fell outside it answers "no width".
#include <cstdint>

#include "FuzzPlatform.h"
#include "render/fonts/DeviceFonts.h"
#include "render/pdev/RenderPdev.h"

namespace {

Qvrend::RenderPdev* Record()
{
    static Qvrend::RenderPdev* record = [] {
        qvfuzz::PrivateFolder();
        return Qvrend::CreateRenderPdev(nullptr, nullptr);
    }();
    return record;
}

// Codes the lookups are asked for: the single-byte range, the double-byte range and codes from the input.
void AskWidths(Qvrend::DeviceFontCursor* cursor, const uint8_t* data, size_t size)
{
    for (uint16_t code : {uint16_t{0}, uint16_t{0x41}, uint16_t{0xFF}, uint16_t{0x8140}, uint16_t{0xFFFF}}) {
        const uint16_t w = Qvrend::LookupCharWidth(cursor, code);
        if (!cursor->valid && w != Qvrend::kNoCharWidth) __builtin_trap();
    }
    for (size_t i = 0; i + 1 < size && i < 64; i += 2)
        Qvrend::LookupCharWidth(cursor, static_cast<uint16_t>(data[i] | data[i + 1] << 8));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Qvrend::RenderPdev* record = Record();
    if (!record || size > (1u << 20)) return 0;
    const auto length = static_cast<uint32_t>(size);
    if (Qvrend::DeviceFontEntry* entry = Qvrend::BuildDeviceFontEntry(record, data, length)) {
        if (entry->totalSize < sizeof(Qvrend::DeviceFontEntry) + length) __builtin_trap();
        if (entry->lookupValid) AskWidths(&entry->cursor, data, size);
        Qvrend::FreeFromRenderPdev(record, entry);
    }
    if (size > Qvrend::kFontBodyHeaderBase) {
        Qvrend::DeviceFontCursor cursor{};
        Qvrend::ParseDeviceFontHeader(&cursor, data + Qvrend::kFontBodyHeaderBase,
                                      length - Qvrend::kFontBodyHeaderBase);
        AskWidths(&cursor, data, size);
    }
    return 0;
}
