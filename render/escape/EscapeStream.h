// The walk over an escape record stream that every reader of one shares (the 'QPDj' escape, the hand-over file
// and the fuzz target): DocumentInfoBase::ParseEscapeStream (render/pdev/OemPDEV.h) applies what it finds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "win/types.h"

namespace Qvrend {

struct EscapeStreamRecord {
    uint32_t id;
    uint32_t length;
    const BYTE* data;  // within the walked stream
};

// Checks the header (signature, a header length of at least 12 within the stream, version at least 0x10000, a
// record count that is not negative) and walks the records to the end record: every record with its padding
// must lie within the stream, and the end record must be there. True with the records in order (the end record
// not among them); false for a damaged stream. Linear in the size; null records only checks.
bool WalkEscapeStream(const BYTE* bytes, size_t size, std::vector<EscapeStreamRecord>* records);

}  // namespace Qvrend
