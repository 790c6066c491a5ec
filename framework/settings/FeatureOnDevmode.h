// The value objects of the storage areas: one per stored feature. Each knows its feature's 12-byte item
// (type, count, element size, offset in the area's values block, flags) and converts between the text form the
// rest of the system uses (an option name, "True", a decimal number, hexadecimal bytes, a text) and the bytes of
// the value inside a values block. The block is the caller's; every access stays inside the item's bytes, and
// the area makes sure the block holds its whole values size.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "framework/util/ValueLimits.h"
#include "win/types.h"

namespace Qvpf {

class CDeviceDescription_PlugIn;

// Type codes of the low six bits of an item's flags byte, in the order of the data-type table.
enum DataTypeCode : BYTE {
    DataType_Char = 0,
    DataType_Short = 1,
    DataType_Long = 2,
    DataType_Float = 3,
    DataType_Double = 4,
    DataType_Bool = 5,
    DataType_Bit = 6,
    DataType_Byte = 7,
    DataType_Word = 8,
    DataType_Dword = 9,
    DataType_Str = 10,
};

constexpr BYTE kItemTypeMask = 0x3F;
constexpr BYTE kItemEncrypt = 0x40;  // "*Security:" is "Encrypt"
constexpr BYTE kItemPickOne = 0x80;  // "*InputType:" is "PickOne"

// The largest "CHAR" value: its text is handled through a working buffer of this many bytes.
constexpr DWORD kMaxCharElements = 1024;

// One stored feature: also the record format of the item tables kept in printer data (little-endian).
struct PreservationItem {
    uint32_t featureEntry = 0;  // row of the feature's "*Feature:" entry in the loaded description
    uint16_t count = 0;         // element count
    uint16_t offset = 0;        // in the area's values block
    uint8_t defaultEntry = 0;   // "*DefaultOption:" (else first "*Option:") after the feature's first child
    uint8_t orderEntry = 0;     // "*DMOrder:" after the feature's first child; 0 when there is none
    uint8_t elementSize = 0;    // bytes per element
    uint8_t flags = 0;          // type code, kItemEncrypt, kItemPickOne

    BYTE TypeCode() const { return flags & kItemTypeMask; }
    DWORD ByteSize() const { return DWORD{count} * elementSize; }
};
static_assert(sizeof(PreservationItem) == 12);

constexpr DWORD kItemSize = 12;
// The item as stored, and back.
void EncodeItem(const PreservationItem& item, BYTE* out);
PreservationItem DecodeItem(const BYTE* in);

class CFeatureOnDevmode {
public:
    // Keeps a copy of the item; the description must outlive the object.
    CFeatureOnDevmode(const PreservationItem& item, CDeviceDescription_PlugIn* description);
    virtual ~CFeatureOnDevmode();
    CFeatureOnDevmode(const CFeatureOnDevmode&) = delete;
    CFeatureOnDevmode& operator=(const CFeatureOnDevmode&) = delete;

    virtual bool IsPickOne() = 0;
    // Text form -> bytes in the block; false (and the bytes as they were) for a text that does not fit the type.
    virtual bool SetValue(BYTE* block, const char* text) = 0;
    // Bytes -> text form. The text belongs to this object and stays valid while it lives.
    virtual bool GetValue(const BYTE* block, const char** text) = 0;
    // "STR" values only: the raw bytes of the value.
    virtual bool SetBinary(BYTE* block, const BYTE* bytes, DWORD length);
    // Count 1 only: "FLOAT" stores a 4-byte float (a value outside its range fails), "DOUBLE" 8 bytes.
    virtual bool SetReal(BYTE* block, double value);
    // Count 1 and the unsigned group ("BOOL", "BYTE", "WORD", "DWORD"); a number that does not fit the item's
    // byte size fails rather than being cut to another value.
    virtual bool SetUnsigned(BYTE* block, uint32_t value);
    // Count 1 and the signed group ("CHAR", "SHORT", "LONG"); a number outside the item's range fails.
    virtual bool SetSigned(BYTE* block, int32_t value);
    // Zeroes the value's bytes and copies min(byte size, length) bytes; false without a block or with length 0.
    virtual bool WriteBytes(BYTE* block, const BYTE* bytes, DWORD length);
    virtual bool GetBinary(const BYTE* block, BYTE* buffer, DWORD length);
    virtual bool GetReal(const BYTE* block, double* value);
    // Count 1 and the unsigned group; a shorter value is zero-extended.
    virtual bool GetUnsigned(const BYTE* block, uint32_t* value);
    // Count 1 and the signed group; "CHAR" and "SHORT" are sign-extended.
    virtual bool GetSigned(const BYTE* block, int32_t* value);
    // Zeroes length bytes of the buffer and copies min(byte size, length) bytes of the value.
    virtual bool ReadBytes(const BYTE* block, BYTE* buffer, DWORD length);
    virtual void SetDefaultText(const std::string& text);
    // The description's default, read once: the "*DefaultOption:" value, else the first option's name.
    virtual void GetDefaultText(std::string* text);
    virtual bool IsEncrypted() = 0;
    virtual bool IsByteArray() = 0;

    void SetState(int state) { state_ = state; }
    int GetState() const { return state_; }
    bool IsSet() const { return state_ != kStateUnset; }
    void Reset() { state_ = kStateUnset; }
    DWORD GetCount() const { return item_.count; }
    DWORD GetByteSize() const { return item_.ByteSize(); }
    DWORD GetOffset() const { return item_.offset; }
    BYTE GetTypeCode() const { return item_.TypeCode(); }
    const PreservationItem& GetItem() const { return item_; }

    // Value states: loaded from the description default, loaded from the store, set through a text, unset.
    static constexpr int kStateDefault = 0;
    static constexpr int kStateStored = 1;
    static constexpr int kStateSet = 2;
    static constexpr int kStateUnset = 3;

protected:
    bool IsSignedGroup() const;
    bool IsUnsignedGroup() const;
    bool IsRealGroup() const;

    PreservationItem item_;
    CDeviceDescription_PlugIn* description_;
    int state_ = kStateUnset;
    std::string defaultText_;
};

// A feature whose "*InputType:" is "PickOne": the bytes hold the number of the selected option.
class CFeatureOnDevmode_pickOne : public CFeatureOnDevmode {
public:
    CFeatureOnDevmode_pickOne(const PreservationItem& item, CDeviceDescription_PlugIn* description);

    bool IsPickOne() override { return true; }
    // Stores the number of the first option (in number order) named exactly so.
    bool SetValue(BYTE* block, const char* text) override;
    // The name of the option whose number the bytes hold; false for a number no option has.
    bool GetValue(const BYTE* block, const char** text) override;
    bool IsEncrypted() override { return false; }  // option numbers are never secrets
    bool IsByteArray() override { return false; }

    // Option number -> option name. The options are numbered from 1 in description order; an option with a
    // "*Value:" takes that number and the count goes on from it. A number given twice keeps its first option.
    const std::map<int32_t, std::string>& GetOptionNumbers();

private:
    std::map<int32_t, std::string> options_;
    bool optionsBuilt_ = false;
};

// Every other feature: numbers, truth values, texts and byte arrays. A whole number or a text is also held to
// the limits its description sets ("*MinValue:", "*MaxValue:", "*MaxLength:"): such a value outside them is
// neither written nor read, as an option number that names no option is not.
class CFeatureOnDevmode_any : public CFeatureOnDevmode {
public:
    CFeatureOnDevmode_any(const PreservationItem& item, CDeviceDescription_PlugIn* description);

    bool IsPickOne() override { return false; }
    bool SetValue(BYTE* block, const char* text) override;
    bool GetValue(const BYTE* block, const char** text) override;
    bool IsEncrypted() override { return (item_.flags & kItemEncrypt) != 0; }
    bool IsByteArray() override { return GetTypeCode() == DataType_Byte && GetCount() > 1; }

private:
    // Keeps the text so that the pointer handed out stays valid; an equal text is kept once.
    const char* Keep(const std::string& text);
    // The bytes as text, limits not applied; a truth value that cannot be read still gives "False".
    bool ReadText(const BYTE* block, const char** text);
    // Whether the value text lies within the description's limits, read once. Truth values, real numbers and
    // byte arrays have none.
    bool WithinLimits(const char* text);

    std::set<std::string> texts_;
    ValueLimits limits_;
    bool limitsRead_ = false;
    std::string byteArrayText_;
};

}  // namespace Qvpf
