// A setting item read with the size that belongs to its kind, as the render description's callers read
// settings: kinds 1, 4 and 5 four bytes, kinds 2 and 3 two, kind 8 one, kind 6 (a text) the text's pointer.
// It lives in the render core library (qvrendcore), above the item resolver it asks.
#pragma once

#include <cstdint>

namespace Qvrend {
struct RenderPdev;
}

// The value of the item zero-extended from its size, the text's pointer for kind 6 (owned by the resolver,
// never freed by the caller); 0 for another kind, a null record or a query that fails. The second record is
// not read.
uintptr_t GetDdmValueOfType(Qvrend::RenderPdev* pdev, Qvrend::RenderPdev* unused, uint16_t id, uint32_t kind);
