// Small readers the paper and extent capabilities share.
#pragma once

#include <cstdint>
#include <string>

#include "framework/model/IDeviceModelMgr.h"

namespace Qvpf {

// The "PaperDimension" of a "PaperSize" option in tenths of a millimetre (the attribute, of type kADT_SIZE, is
// in thousandths; the remainder is dropped). False when absent or of another type.
bool ReadPaperDimension(IDeviceModelMgr* manager, const char* option, int32_t* width, int32_t* length);

// Copies a name into a field of `field` UTF-16 units with its terminator. A longer name is cut to the field,
// never emptied, and never between the two halves of a surrogate pair.
void CopyNameField(const std::u16string& name, char16_t* field, size_t fieldUnits);

}  // namespace Qvpf
