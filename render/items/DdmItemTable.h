// The render side's table of setting items by number (DDMID): each known id with the kind of its value, the
// length of its text buffer or structure, and its default for each of the two built-in model variants (the
// colour model and the monochrome model). The table and the defaults are constant data.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Qvrend {

using DdmId = uint16_t;

// Kinds of item values.
enum DdmKind : uint16_t {
    kDdmSwitch = 1,     // 32-bit value of a switch item
    kDdmInt16 = 2,      // signed 16-bit number
    kDdmUInt16 = 3,     // unsigned 16-bit number
    kDdmInt32 = 4,      // signed 32-bit number
    kDdmUInt32 = 5,     // unsigned 32-bit number
    kDdmText = 6,       // pointer to a zero-terminated UTF-16 text
    kDdmUInt8 = 8,      // 8-bit number
    kDdmStruct = 9,     // structure of the item's length
    kDdmFontInt32 = 10  // signed 32-bit field of a font description
};

// Consecutive ids of one kind; length is the text buffer's or structure's size in bytes (kinds 6 and 9).
struct DdmItemRun {
    DdmId first;
    DdmId last;
    uint16_t kind;
    uint16_t length;
};

// One range of ids with its runs in ascending order.
struct DdmItemRange {
    DdmId first;
    DdmId last;
    const DdmItemRun* runs;
    size_t count;
};

// The 13 ranges in the order they are searched.
const DdmItemRange* GetDdmItemRanges(size_t* count);
// The run that lists the id, or null when the table does not list it.
const DdmItemRun* FindDdmItemRun(DdmId id);
// The number of ids the table lists.
size_t CountDdmItems();

// The model variant whose defaults answer.
enum class DdmVariant { Color, Monochrome };

// Where an item's default lies in its variant's set: a 32-bit little-endian number for number kinds (read
// with the kind's size), or a pointer to the default text for kind 6. Null when the item has no default.
const void* GetDdmDefaultLocation(DdmId id, uint16_t kind, DdmVariant variant);

}  // namespace Qvrend
