// The answer of an outside component read as a list of key and value pairs (the document events' authentication
// prompt) and as a plain list: every entry answered lies inside the list's own buffer, on every input, and a
// list that was refused stays empty.
#include <cstdint>
#include <cstring>
#include <string>

#include "ui/docevents/bindings/MultiSzA.h"

namespace {

void Inside(const Qvui::CMultiSzA& list, const char* entry)
{
    if (!entry) return;
    if (entry < list.Data() || entry >= list.Data() + Qvui::CMultiSzA::kBufferSize) __builtin_trap();
    if (!std::memchr(entry, 0, size_t(list.Data() + Qvui::CMultiSzA::kBufferSize - entry))) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    // The first byte chooses the layout; the rest is the list, closed here so that it always ends.
    const char separator = data[0] & 1 ? '=' : 0;
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    text.append(2, '\0');

    Qvui::CMultiSzPairA pairs(separator);
    pairs.Assign(text.c_str());
    if (separator && pairs.Count() % 2 != 0) __builtin_trap();
    for (int i = -1; i <= pairs.Count(); ++i) {
        const char* key = pairs.At(i);
        Inside(pairs, key);
        if (!key) continue;
        std::string name(key);
        if (separator) name = name.substr(0, name.find(separator));
        Inside(pairs, pairs.FindKey(name.c_str()));
        Inside(pairs, pairs.FindValue(name.c_str()));
    }
    for (int steps = 0; steps <= pairs.Count(); ++steps) {
        const char* next = pairs.Next();
        Inside(pairs, next);
        if (!next) break;
    }

    Qvui::CMultiSzA list;
    if (!list.AppendList(text.c_str()) && list.Count() != 0) __builtin_trap();
    for (int i = 0; i < list.Count(); ++i) Inside(list, list.At(i));
    Inside(list, list.Next());
    return 0;
}
