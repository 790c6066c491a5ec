// The DEVMODE emulation map of the driver's ".cfg" file (section "DME,1"): how the standard Windows values
// that applications put into the public DEVMODE (DMBIN bins, DMMEDIA media types, the collate flag, dmFields
// bits) are turned into this driver's own values, and which public fields are taken over from an
// application's DEVMODE.
//
// A map is built once by LoadDmeMap and only read afterwards; it belongs to whoever loaded it. The functions
// answer DME_OK (1) or one of the negative codes below; values come back through out-parameters, so that no
// value a field may legally hold is mistaken for a failure.
//
// Cost: a load reads at most kDmeMaxSectionChars characters of the section and keeps at most
// kDmeMaxMappings mappings per entry, whatever the file holds.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "win/types.h"

namespace Qvpf {

// Results of the map's functions.
enum DmeResult : int {
    DME_OK = 1,
    DME_E_ARGUMENT = -1,    // a missing argument, or an entry without a mapping list
    DME_E_INDEX = -2,       // an entry index other than 1 to 4
    DME_E_MEMORY = -3,      // out of memory
    DME_E_NOTFOUND = -4,    // not found
    DME_E_UNEXPECTED = -5,  // an unexpected entry
};

// The entries, by their index in the map.
enum DmeEntryIndex : int {
    DmeEntry_Fields = 0,
    DmeEntry_Collate = 1,
    DmeEntry_Resolution = 2,
    DmeEntry_Bin = 3,
    DmeEntry_Media = 4,
    DmeEntry_Color = 5,
};
inline constexpr int kDmeEntryCount = 6;

// Upper bounds on what a file can make a load read and keep.
inline constexpr DWORD kDmeMaxSectionChars = 1u << 20;
inline constexpr size_t kDmeMaxMappings = 1024;

// A DEVMODE holding windowsValue is to hold driverValue.
struct DmeMapping {
    uint32_t driverValue = 0;
    uint32_t windowsValue = 0;
    uint8_t differs = 0;  // 1 when the two differ (bin and media lines, built-in pairs); 0 for fields and collate
};

struct DmeEntry {
    uint16_t id = 0;
    uint16_t changed = 0;       // 1 when a line of the file set something of this entry
    int16_t merge = -1;         // how the public field is taken over (DmeComputeFields)
    int16_t defaultValue = -1;  // driver value for a DEVMODE value no mapping knows; 0 means none
    int16_t mode = -1;
    int16_t windowsValue = -1;  // 1 replaces the mappings by the entry's built-in Windows-value pairs
    bool hasMappings = false;   // the resolution and colour entries have no mapping list
    std::vector<DmeMapping> mappings;
};

struct DmeMap {
    uint32_t sectionFound = 0;    // 1 when the file has a section "DME,1"
    uint8_t emulationSwitch = 0;  // low byte of "formdb.mode=", 0 when absent
    uint16_t entryCount = kDmeEntryCount;
    std::array<DmeEntry, kDmeEntryCount> entries;
};

// Frees a map and everything it owns; a null map is ignored.
void FreeDmeMap(DmeMap* map);

struct DmeMapDeleter {
    void operator()(DmeMap* map) const { FreeDmeMap(map); }
};
using ScopedDmeMap = std::unique_ptr<DmeMap, DmeMapDeleter>;

// The map of the configuration file at path (a Windows path), owned by the caller; null when the path is
// null or empty, the file does not exist or memory runs out. A file without the section, or whose section
// cannot be read whole, gives the map with its initial values.
ScopedDmeMap LoadDmeMap(PCWSTR path);

// The merge value of entry index 1 to 4: DME_E_ARGUMENT without a map or output, DME_E_INDEX for another
// index.
int DmeGetMerge(const DmeMap* map, int index, int16_t* merge);

// The driver value for a DEVMODE value: the first mapping for it that differs, else the first mapping for it,
// else the entry's default when it is not 0, else the value itself. DME_E_ARGUMENT without an entry, an
// output or a mapping list.
int DmeMapValue(const DmeEntry* entry, uint32_t value, uint32_t* mapped);

// The dmFields after the map's field and merge rules, from dmFields and dmCollate. The output is set only on
// success.
int DmeComputeFields(const DmeMap* map, DWORD fields, uint16_t collate, DWORD* newFields);

// Maps dmCollate, dmDefaultSource and dmMediaType of the DEVMODE in place, in that order, each in its own
// width; a field that does not lie inside the DEVMODE's dmSize is left alone. The first failure stops and is
// returned.
int DmeMapDevmodeFields(const DmeMap* map, DEVMODEW* devmode);

// A {driver value, Windows value} pair of the bin entry.
struct DmeBinPair {
    uint32_t driverValue;
    uint32_t windowsValue;
};

// Replaces *pairs by the bin entry's mappings whose differs flag is 1, in map order.
int DmeGetChangedBinMappings(const DmeMap* map, std::vector<DmeBinPair>* pairs);

}  // namespace Qvpf
