/*
 * Keeps blobs of feature data as binary values of a printer and decides by a stored 4-byte
 * identity whether they still apply. Read hands out a blob only after IsIdCurrent accepts the
 * caller's identity. Write stores a blob but leaves the identity alone, so blobs for a new
 * identity become readable only once WriteId has run. All state lives in the printer's data; every
 * call goes back to it.
 */
#include "framework/model/FeatureDataCache.h"

#include "framework/settings/FeatureOnDevmode.h"
#include "framework/util/DriverInfo.h"

namespace Qvpf {

namespace {

constexpr char16_t kIdName[] = u"FeatureDataCache_ID";
constexpr char16_t kIdCheckName[] = u"FeatureDataCache_ID_Check";

// The largest blob read back: more items than a values block of 16-bit offsets can place.
constexpr DWORD kMaxBlobSize = CFeatureDataCache::kHeaderSize + kItemSize * 65536;

// Missing and Unreadable stay apart because a missing identity counts as 0, while an unreadable
// one matches nothing, not even 0.
enum class IdRead { Missing, Value, Unreadable };

// A 4-byte REG_BINARY identity directly under "PrinterDriverData".
IdRead ReadId(HANDLE printer, const char16_t* name, uint32_t* id)
{
    DWORD size = 0;
    // The size query may report failure for a value that exists, so only failure together with
    // size 0 means missing.
    if (!GetPrinterDataBuffer(printer, u"", name, &size, nullptr) && size == 0) return IdRead::Missing;
    BYTE bytes[4];
    // The size is tested before the second call, so a longer value never reaches the 4-byte array.
    if (size != 4 || !GetPrinterDataBuffer(printer, u"", name, &size, bytes)) return IdRead::Unreadable;
    *id = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24;
    return IdRead::Value;
}

bool WriteIdValue(HANDLE printer, const char16_t* name, uint32_t id)
{
    // Low byte first, as ReadId assembles it: 0x12345678 is stored as 78 56 34 12.
    const BYTE bytes[4] = {static_cast<BYTE>(id), static_cast<BYTE>(id >> 8), static_cast<BYTE>(id >> 16),
                           static_cast<BYTE>(id >> 24)};
    return SetDriverDataBinary(printer, name, bytes, 4);
}

}  // namespace

bool CFeatureDataCache::IsIdCurrent(HANDLE printer, uint32_t identity)
{
    uint32_t stored = 0;
    switch (ReadId(printer, kIdName, &stored)) {
    case IdRead::Missing: return identity == 0;
    case IdRead::Value: return stored == identity;
    default: return false;
    }
}

bool CFeatureDataCache::Read(HANDLE printer, const std::u16string& name, uint32_t identity, std::vector<BYTE>* blob)
{
    if (!blob || !IsIdCurrent(printer, identity)) return false;
    DWORD size = 0;
    GetPrinterDataBuffer(printer, u"", name, &size, nullptr);  // size query
    if (size == 0 || size > kMaxBlobSize) return false;
    blob->assign(size, 0);
    // A value whose size changed since the query is rejected, and the caller gets an empty vector
    // rather than a partial blob.
    if (!GetPrinterDataBuffer(printer, u"", name, &size, blob->data()) || size != blob->size()) {
        blob->clear();
        return false;
    }
    return true;
}

bool CFeatureDataCache::IsIdChecked(HANDLE printer)
{
    uint32_t id = 0, check = 0;
    if (ReadId(printer, kIdName, &id) == IdRead::Unreadable) return false;
    switch (ReadId(printer, kIdCheckName, &check)) {
    case IdRead::Missing: return id == 0;
    case IdRead::Value: return id == check;
    default: return false;
    }
}

bool CFeatureDataCache::Write(HANDLE printer, const std::u16string& name, const PreservationItem* items, size_t count)
{
    if (!items && count) return false;
    std::vector<BYTE> blob(kHeaderSize + kItemSize * count, 0);
    blob[4] = static_cast<BYTE>(kVersion);
    blob[5] = static_cast<BYTE>(kVersion >> 8);
    blob[6] = static_cast<BYTE>(kHeaderSize);
    for (size_t i = 0; i < count; ++i) EncodeItem(items[i], blob.data() + kHeaderSize + kItemSize * i);
    return SetDriverDataBinary(printer, name.c_str(), blob.data(), static_cast<DWORD>(blob.size()));
}

bool CFeatureDataCache::WriteId(HANDLE printer, uint32_t identity)
{
    // The check value goes first: if the second write fails while replacing 5 by 9, the ID stays 5
    // beside check 9, and both IsIdCurrent(9) and IsIdChecked answer false.
    WriteIdValue(printer, kIdCheckName, identity);
    return WriteIdValue(printer, kIdName, identity);
}

bool CFeatureDataCache::IsRecordCurrent(HANDLE printer, const char16_t* name, uint32_t identity)
{
    uint32_t stored = 0;
    return ReadId(printer, name, &stored) == IdRead::Value && stored == identity;
}

bool CFeatureDataCache::WriteRecord(HANDLE printer, const char16_t* name, uint32_t identity)
{
    return WriteIdValue(printer, name, identity);
}

}  // namespace Qvpf
