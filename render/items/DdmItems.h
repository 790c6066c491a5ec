// The render side's item resolver: setting items by number, as the render code reads them. An item's
// value comes from the plug-in PDEV's data manager; when the manager cannot answer, from the model
// variant's default (the variant follows the render description's colour device kind), a fixed fallback or
// the zero of the item's kind. A few availability rules switch items off, two special rules adjust items 346
// and 8205, and the record keeps a cache of the 13 items the drawing code reads most.
//
// Threads: one record is used by one thread at a time.
#pragma once

#include <cstdint>

#include "render/items/DdmItemTable.h"
#include "win/types.h"

namespace Qvrend {

class COemPDEVUni;
struct RenderPdev;

// Statuses of QueryDdmItem and SetDdmValue.
inline constexpr int kDdmOk = 0;
inline constexpr int kDdmUnavailable = 16;
// What GetDdmValue answers for "not set".
inline constexpr uint64_t kDdmNotSet = 0xFFFFFFFF;

// What the table says of an id.
struct DdmItemInfo {
    bool known = false;
    uint16_t kind = 0;
    uint32_t size = 0;                      // bytes of the value: 2 for kinds 2 and 3, 1 for 8, 8 for 6 and 9, else 4
    uint32_t length = 0;                    // kinds 6 and 9: the text buffer's or structure's size in bytes
    const void* defaultLocation = nullptr;  // in the record's model variant
};

// The model variant of the record: the monochrome set for colour device kind 1, else the colour set.
DdmVariant GetDdmVariant(const RenderPdev* pdev);
// Sets the record's colour device kind from the model description ("*RMColorDevice:"), which chooses the
// variant; a missing or unknown value leaves the kind as it is. Runs before the cache is first filled.
void SetDdmVariantFromDescription(RenderPdev* pdev);

DdmItemInfo ResolveDdmItem(const RenderPdev* pdev, DdmId id);

// Reads one item into value, which holds at least the size used (8 bytes for texts and structures). kind
// and size are in/out: a caller's non-zero size puts its kind and size in place of the table's; on success
// they report what was used. Texts are pointers to UTF-16 texts the caller never frees, never null. Answers
// kDdmOk, or kDdmUnavailable when an availability rule switches off a text or structure item, or for a
// missing argument.
int QueryDdmItem(DdmId id, RenderPdev* pdev, uint32_t* kind, uint32_t* size, void* value);
// The item's value zero-extended from size bytes (a text pointer for kind 6), or kDdmNotSet when the query
// fails, the controlling item of an availability rule cannot be read, or size is above 8. 0 for an item an
// availability rule switches off. A cached item's rule is evaluated at its first read after a reset or a
// write through SetDdmValue and its answer kept until the next: code that changes settings in the data
// manager by another way resets the cache afterwards, as the document and page starts do.
uint64_t GetDdmValue(RenderPdev* pdev, DdmId id, uint32_t kind, uint32_t size);
// Writes a number item through the data manager: kDdmOk, also for texts and structures, which are not
// written; kDdmUnavailable for an id the table does not list, without a manager, or when the manager
// refuses. The cached values are not touched; the kept answers of the cached items' rules are dropped.
int SetDdmValue(DdmId id, RenderPdev* pdev, const int32_t* value);
// Puts the cache back to its default list and clears its valid bit; with fill, reads each entry in list
// order and sets the valid bit.
void ResetDdmCache(RenderPdev* pdev, bool fill);

// The render description record that describes the item's values.
struct DescriptionRecordRef {
    uint16_t type;
    uint32_t number;
};
DescriptionRecordRef MapItemToDescriptionRecord(DdmId id, const uint32_t* value);

// Whether the capability code is supported: some codes always, some never, the others when the model
// description's matching "*CapSupport_…:" key is exactly "True".
bool IsCapabilitySupported(RenderPdev* pdev, uint32_t code);
// The "*MinValue:" and "*MaxValue:" of the setting's current option as decimal numbers; false when either
// is missing.
bool GetSettingMinMax(COemPDEVUni* pdev, const char* setting, int32_t* minimum, int32_t* maximum);

// Readers of the render code. GetSettingItem16 and GetSettingItemU16 read the item as a 2-byte value of
// kind 2 or 3: the low 16 bits of the answer are the value (0 when it cannot be read), the bits above carry
// the query's status. GetSettingFlags reads item 6 as a 4-byte value of kind 5, 0 when it cannot be read.
uint32_t GetSettingItem16(RenderPdev* pdev, DdmId id);
uint32_t GetSettingItemU16(RenderPdev* pdev, DdmId id);
uint32_t GetSettingFlags(RenderPdev* pdev);
// GetDdmValue with "not set" read as 0: for the readers whose rules treat an unreadable item like a 0.
uint32_t GetSettingNumber(RenderPdev* pdev, DdmId id, uint32_t kind, uint32_t size);
// The description's device mode ("*RMDeviceMode:") as 1 "PRINTER", 2 "DIRECTFAX", 3 "PRINTER_WS", 4 "MF_WS";
// 0 without a record or when it cannot be read.
uint32_t GetRenderDeviceMode(RenderPdev* pdev);

}  // namespace Qvrend
