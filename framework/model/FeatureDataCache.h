// The reader and writer of the feature-data cache blobs that the storage areas keep in printer data
// (values beginning "FeatureDataCache_", valid while "FeatureDataCache_ID" matches the description). Its
// operations belong to the settings storage, the only code that makes one; it holds no state.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "win/types.h"

namespace Qvpf {

struct PreservationItem;

class CFeatureDataCache {
public:
    CFeatureDataCache() = default;
    virtual ~CFeatureDataCache() = default;

    // "FeatureDataCache_ID" (REG_BINARY, 4 bytes, directly under "PrinterDriverData") equals the identity; a
    // missing value counts as identity 0, a value of another size as no identity at all.
    static bool IsIdCurrent(HANDLE printer, uint32_t identity);
    // The blob's bytes when the identity is current; false otherwise or when the value cannot be read. The
    // bytes are not judged here (see CheckStoredItems).
    static bool Read(HANDLE printer, const std::u16string& name, uint32_t identity, std::vector<BYTE>* blob);
    // "FeatureDataCache_ID" (missing: 0) equals "FeatureDataCache_ID_Check"; a missing check value counts as
    // equal only when the identity is 0.
    static bool IsIdChecked(HANDLE printer);
    // The 8-byte header (u32 0, u16 version 1, u8 header length 8, u8 0) and the items, as one REG_BINARY value
    // directly under "PrinterDriverData".
    static bool Write(HANDLE printer, const std::u16string& name, const PreservationItem* items, size_t count);
    // Writes "FeatureDataCache_ID_Check" and then "FeatureDataCache_ID"; the second write decides.
    static bool WriteId(HANDLE printer, uint32_t identity);
    // Another record of which description something stored belongs to, kept in the same 4-byte form under
    // its own name: current only when the value is there and equals the identity (a record that is missing,
    // of another size or unreadable names no description).
    static bool IsRecordCurrent(HANDLE printer, const char16_t* name, uint32_t identity);
    static bool WriteRecord(HANDLE printer, const char16_t* name, uint32_t identity);

    static constexpr DWORD kHeaderSize = 8;
    static constexpr uint16_t kVersion = 1;
};

}  // namespace Qvpf
