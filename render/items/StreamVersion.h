// The job's data-stream specification version, from setting item 8205, as the job control and the private
// escapes read it: packed 0x01MMmmrr, between kMinSpecVersion and kMaxSpecVersion.
#pragma once

#include <cstdint>

namespace Qvrend {

struct RenderPdev;

inline constexpr uint32_t kMinSpecVersion = 0x01010501;
inline constexpr uint32_t kMaxSpecVersion = 0x01020018;

// Setting item 8205 (kind 5, 4 bytes) compared as unsigned: above kMaxSpecVersion gives kMaxSpecVersion, below
// kMinSpecVersion gives kMinSpecVersion. When the item is not available (the item reader's "not set") the model
// variant's built-in default of the item stands instead (0x01020008 colour, 0x01010904 monochrome), so an
// unreadable setting never passes for the newest version. kMinSpecVersion without a record.
uint32_t GetSpecVersion(RenderPdev* record);

}  // namespace Qvrend
