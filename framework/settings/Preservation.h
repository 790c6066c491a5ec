// The storage area base: the set of plug-in features whose values are stored in the same place. An area turns
// the model description into an item table (one 12-byte item per feature: where its value lies in the area's
// values block, how many bytes it has, how they are read), caches that table in printer data so that it is
// built only when the description changes, keeps one value object per feature, and moves values between its
// values block and its store (printer data, the current user's per-printer key, a favourite, the
// document-property file). Subclasses decide which stores they serve by overriding StoreValue and LoadValue.
//
// Values are loaded lazily: a load only chooses the store and marks the values unset; each value is read from
// the store the first time it is asked for. An area takes no lock and is used on its owner's thread.
//
// Values of features marked "*Security:" "Encrypt" are secrets: they are written to every store sealed with
// CryptProtectData (the machine's key in printer data, which every user of the printer reads; the user's key
// elsewhere) and bound to the feature's name; an empty value is stored empty, as it holds nothing to hide (and needs
// no cipher to write or read). A sealed value that cannot be opened reads as empty. Values an
// earlier version stored in the secure text codec's scrambled form are still read.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/description/DeviceDescription.h"
#include "framework/settings/FeatureOnDevmode.h"
#include "framework/util/CoreKind.h"
#include "win/types.h"

namespace Qvpf {

// Store kinds: where SaveToStore, LoadFromStore, StoreValue and LoadValue move the values.
enum StoreKind : int {
    StoreKind_PrinterData = 0,     // REG_SZ under "PrinterDriverData\<area sub-key>"
    StoreKind_CurrentUser = 1,     // REG_SZ under "<per-printer user key>\<area sub-key>"
    StoreKind_Favorite = 2,        // REG_SZ under the favourite key named by the property "SettingName"
    StoreKind_DocPropFile = 4,     // the INI file named by the property "DocPropFileName"
    StoreKind_DeviceSettings = 6,  // the device-settings store of the device-settings areas
    StoreKind_None = 7,
    StoreKind_Default = 8,  // the description default of each value (load only)
    StoreKind_Keep = 9,     // keep the values in memory (load only; nothing is reset)
};

// Area states: at least one value came from its description default; every value loaded so far came from the
// store; no value loaded.
constexpr int kAreaStateDefault = 0;
constexpr int kAreaStateStored = 1;
constexpr int kAreaStateEmpty = 3;

// The size of the values of a layout that has not been read yet, and the end no item may pass: offsets are
// 16-bit numbers.
constexpr DWORD kMaxValuesSize = 65536;
// The largest stored value a save keeps a copy of to put back: a values block, its secrets, the account list.
constexpr DWORD kMaxStoredImage = 4 * kMaxValuesSize;

// One row of the data-type table: name, type code, element size.
struct DataTypeInfo {
    const char* name;
    BYTE code;
    BYTE elementSize;
};
// The row of a "*DataType:" name (exact match), or null.
const DataTypeInfo* FindDataType(const char* name);
// The row of a type code, or null.
const DataTypeInfo* FindDataTypeByCode(BYTE code);

// The item-table value names of an area, chosen by its data-type word and its feature-type or
// feature-property word; none for any other combination. GetCacheNameEx names the blob the area keeps.
std::optional<std::u16string> CacheNameFor(const char* dataType, const char* featureType,
                                           const char* featureProperty);
std::optional<std::u16string> CacheNameExFor(const char* dataType, const char* featureType,
                                             const char* featureProperty);

// Checks an item table read back from a store against the description it is to describe: every item names a
// "*Feature:" entry, has a known type with that type's element size and a count the type may have (an item
// marked Encrypt may also have the count of a sealed slot, up to SealedSlotCount of the largest plain count), and lies
// inside the values block right after the one before it (offsets dense from 0, the end within kMaxValuesSize).
// The values size of the table in *valuesSize.
bool CheckStoredItems(CDeviceDescription_PlugIn* description, const std::vector<PreservationItem>& items,
                      DWORD* valuesSize);
// Secrets inside a values block that travels (the private DEVMODE part): the slot of a value of a feature marked
// "*Security:" "Encrypt" (and not "PickOne", whose option numbers are never secret) holds the sealed form
// "QvSealed1:" + Base64 of the CryptProtectData output, ended by a null, instead of the value's bytes; an empty
// value leaves the slot all zeros (it reads empty like a slot never written).
// The byte size of that text, null included, for a plain text of plainBytes bytes.
DWORD SealedTextSize(DWORD plainBytes);
// The longest text form (UTF-8 bytes) a value of this type and element count can have.
DWORD MaxPlainTextBytes(BYTE typeCode, DWORD count);
// The element count of a slot of this type that holds the sealed form of the longest text a value of the plain
// count can have; 0 when that count would pass 65535 or the type has no element size.
DWORD SealedSlotCount(BYTE typeCode, DWORD plainCount);
// Whether an item of an area that seals its secrets is kept in a sealed slot.
inline bool IsSealedSlotItem(const PreservationItem& item)
{
    return (item.flags & kItemEncrypt) && !(item.flags & kItemPickOne);
}

// Parses an item-table blob (u32 0, u16 version 1, u8 header length, u8 0, then 12-byte items) without judging
// its items; false when the header is not that or the items do not fill the rest exactly.
bool ParseItemBlob(const BYTE* data, DWORD size, std::vector<PreservationItem>* items);

// Where a value that a save writes as a whole lies: printer data ("PrinterDriverData\<subKey>") or the current
// user's per-printer key ("<per-printer user key>\<subKey>").
struct StoredLocation {
    bool userKey = false;
    std::u16string subKey;
    std::u16string name;
};
// A stored value as it was before a save: missing, or its registry type and bytes.
struct StoredImage {
    StoredLocation where;
    bool present = false;
    DWORD type = 0;
    std::vector<BYTE> data;
};
// The value at the location as the printer's stores hold it now.
StoredImage CaptureStored(HANDLE printer, const StoredLocation& where);
// Writes the image back, deleting a value that was missing; false when that fails.
bool RestoreStored(HANDLE printer, const StoredImage& image);

class CPreservation {
public:
    CPreservation();
    // Clear, then the maps go.
    virtual ~CPreservation();
    CPreservation(const CPreservation&) = delete;
    CPreservation& operator=(const CPreservation&) = delete;

    virtual void SetPrinter(HANDLE printer);
    // Reads the area's item table from printer data when it is current for this description and passes the
    // checks of CheckStoredItems; otherwise builds it from the description and, with writeBack, stores it. The
    // words select the area's features; featureType and featureProperty may be null. False when the table can
    // be neither read nor built (the area then stays without values).
    virtual bool LoadLayout(CDeviceDescription_PlugIn* description, HANDLE printer, const char* dataType,
                            const char* featureType, const char* featureProperty, bool writeBack);
    // One value object per item; a name already present keeps its first object.
    virtual void CreateValueObjects(const PreservationItem* items, size_t count);
    // Nothing in the base.
    virtual void WriteKeywordCache(HANDLE printer, const PreservationItem* items, size_t count);
    // Builds value objects for a layout stored by an earlier description: names[i] (the feature name in the
    // secure text codec's protected form) goes with item or record i of data, which is an item-table blob or a
    // table of 32-byte earlier records. False when the counts differ or the data does not hold whole records
    // inside the values size limit; names the description does not know are skipped.
    virtual bool BuildPreviousLayout(CDeviceDescription_PlugIn* description, const std::vector<std::u16string>& names,
                                     const BYTE* data, DWORD length);
    // The "*Feature:" entries of the area, in description order.
    virtual bool CollectAreaFeatures(CDeviceDescription_PlugIn* description, const char* dataType,
                                     const char* featureType, const char* featureProperty,
                                     std::vector<DxdNode>* features);
    // The item of a feature entry; false when the feature cannot be stored (see the Read* parts).
    virtual bool BuildItem(const DxdNode& feature, PreservationItem* item);
    // "*DataType:": a name of the table and an optional count (1 to 65535; a "CHAR" at most kMaxCharElements).
    virtual bool ReadDataType(const DxdNode& feature, PreservationItem* item);
    virtual bool ReadInputType(const DxdNode& feature, PreservationItem* item);
    virtual bool ReadSecurity(const DxdNode& feature, PreservationItem* item);
    // The position of "*DefaultOption:", else of the first "*Option:"; false without either, or when it lies
    // 256 or more entries after the feature's first child.
    virtual bool ReadDefaultOption(const DxdNode& feature, PreservationItem* item);
    // The position of "*DMOrder:", 0 without one; false when it lies too far to be kept in a byte.
    virtual bool ReadDMOrder(const DxdNode& feature, PreservationItem* item);
    virtual std::optional<std::u16string> GetCacheName(const char* dataType, const char* featureType,
                                                       const char* featureProperty);
    virtual std::optional<std::u16string> GetCacheNameEx(const char* dataType, const char* featureType,
                                                         const char* featureProperty);
    virtual bool BuildItems(CDeviceDescription_PlugIn* description, const char* dataType, const char* featureType,
                            const char* featureProperty, std::vector<PreservationItem>* items);
    // Resets the values when the kind changes, and for every favourite (each may name another setting set);
    // kind 9 changes nothing.
    virtual void SelectStoreKind(int kind);
    // Back to the empty area; true when a description had been set.
    virtual bool Clear();
    virtual bool ClearPreviousLayout();
    virtual DWORD GetValuesSize();
    virtual DWORD GetPreviousValuesSize();
    // Refused for a null block or one smaller than the values size.
    virtual bool AttachValues(BYTE* block, DWORD size);
    // A null block means the attached one. E_FAIL for a feature the area does not store, a missing block or a
    // text the value does not take.
    virtual HRESULT SetValue(BYTE* block, const char* name, const char* text);
    // Loads an unset value from the last store kind first. The text belongs to the value object.
    virtual HRESULT GetValue(BYTE* block, const char* name, const char** text);
    // Every value (loaded first when unset) in name order to the store; what the store refuses is not written.
    virtual void SaveToStore(HANDLE printer, int storeKind);
    // Chooses the store the next reads load from; settings kind 8 resets the area to "no value loaded" first.
    virtual void LoadFromStore(HANDLE printer, int storeKind, int settingsKind);
    virtual void SetSettingsKind(int kind);
    virtual int GetSettingsKind();
    // The value's state; 3 when the area does not store the feature.
    virtual int GetFeatureState(const char* name);
    virtual int GetAreaState();
    // Nothing in the base.
    virtual void ApplyCarriedValues();
    // The "*DataType:" name and count (DWORD and 1 without the attribute).
    virtual bool GetDataType(const DxdNode& feature, std::string* type, DWORD* count);
    // The first value of the feature's attribute through the process-wide attribute cache; null when absent.
    virtual const char* GetFeatureAttribute(const DxdNode& feature, const char* keyword);
    virtual HRESULT WriteValue(BYTE* block, CFeatureOnDevmode* value, const char* text);
    virtual void ResetValues();
    virtual void SetValueStates(int state);
    // Single values to and from a store: false in the base; each subclass serves its own stores. Names and
    // texts are UTF-8; secrets arrive sealed and are returned as read.
    virtual bool StoreValue(int storeKind, const char* name, const char* text);
    virtual bool LoadValue(int storeKind, const char* name, std::string* text);
    // An item for the feature entry: default and order positions from the description, the rest from item or
    // earlier record (32 bytes) of a previous layout.
    virtual bool FillItemFromRecord(const DxdNode& feature, const BYTE* record, PreservationItem* item,
                                    bool earlierRecord);

    // Read chains. Section and sub-key names, value names and texts are UTF-16. Each falls through to the next
    // link when its own store has no value.
    virtual bool ReadDocPropValue(const std::u16string& section, const std::u16string& name, std::u16string* text);
    // The document-property file, else ReadUserOrPrinterValue.
    virtual bool ReadDocPropFileValue(const std::u16string& section, const std::u16string& name,
                                      std::u16string* text);
    // The current user's value, else ReadPrinterDataValue.
    virtual bool ReadUserOrPrinterValue(const std::u16string& subKey, const std::u16string& name,
                                        std::u16string* text);
    // The current user's value, else ReadDefaultValue.
    virtual bool ReadUserValue(const std::u16string& subKey, const std::u16string& name, std::u16string* text);
    // The printer-data value, else ReadDefaultValue.
    virtual bool ReadPrinterDataValue(const std::u16string& subKey, const std::u16string& name, std::u16string* text);
    // The value object's default text; the area state becomes 0. False for a feature the area does not store.
    virtual bool ReadDefaultValue(const std::u16string& name, std::u16string* text);
    // Reports failure in every area.
    virtual bool ReadReserved();
    // Only into the file that the property "DocPropFileName" names, when it is one the user's own temporary folder
    // holds (ResolveDocPropFile); any other name fails the write, and a read falls through to the user's value.
    virtual bool WriteDocPropValue(const std::u16string& section, const std::u16string& name,
                                   const std::u16string& value);
    // The file the property "DocPropFileName" names, as ResolveDocPropFile takes it; empty for none or a refused one.
    std::u16string DocPropFilePath();
    virtual bool WriteUserValue(const std::u16string& subKey, const std::u16string& name,
                                const std::u16string& value);
    // A REG_BINARY under "PrinterDriverData\<subKey>" with every byte passed through the area's fixed one-byte
    // scramble (a format of the device-settings blocks, not a protection). Nothing is written for length 0.
    virtual bool WriteScrambledBinary(const std::u16string& subKey, const std::u16string& name, const BYTE* bytes,
                                      DWORD length);
    // Reads exactly *length bytes back into the buffer; fails when the stored size is 0 or differs.
    virtual bool ReadScrambledBinary(const std::u16string& subKey, const std::u16string& name, DWORD* length,
                                     BYTE* buffer);
    virtual bool WritePrinterDataValue(const std::u16string& subKey, const std::u16string& name,
                                       const std::u16string& value);
    // Nothing in the base; the DEVMODE area orders its items with SortItemsByOrder.
    virtual void SortItems(std::vector<PreservationItem>* items);
    // Offsets in vector order from *size on; false when the values would pass kMaxValuesSize.
    virtual bool AssignOffsets(DWORD* size, std::vector<PreservationItem>* items);
    // A stored text the value does not take leaves the value at its description default.
    virtual bool LoadValueOnDemand(int storeKind, const char* name, CFeatureOnDevmode* value);
    // The value's description default into the attached block; false when the value does not take it.
    bool WriteDefault(CFeatureOnDevmode* value);
    // Every value from the map (feature name -> stored text, UTF-16) or else its default, into the attached
    // block; a stored text the value does not take gives way to the default too. The map is emptied.
    virtual void ApplyValues(std::map<std::u16string, std::u16string>* values);
    // Reports failure in the base.
    virtual bool DeleteOldCaches(HANDLE printer, int source);

    void SetProperty(const std::u16string& name, const std::u16string& text);
    bool GetProperty(const std::u16string& name, std::u16string* text) const;
    CFeatureOnDevmode* FindValueObject(const char* name);
    // The names of the features the area stores, in name order.
    virtual std::vector<std::string> GetFeatureNames() const;
    // Before a save (under CSettingsSaveLock): the values this area did not set are read again from their
    // stores on first use, so that the save writes back what another process stored since this one loaded
    // instead of the older copy; the values it set are kept.
    virtual void RereadUnchanged();
    // The values a save to the store kind writes as a whole (values blocks with the stamps, secrets and account
    // values beside them), so that a save failing later can put back what they held; none in the base, whose
    // stores take one value per feature.
    virtual std::vector<StoredLocation> GetWholeValueLocations(int storeKind) const;
    // Whether a write to a store failed since the last call; the record is cleared.
    bool TakeWriteFailure();
    CFeatureOnDevmode* FindPreviousValueObject(const char* name);

    // The running core decides which keyword-map attribute keeps a feature in the core's own DEVMODE part
    // ("*GPDKeywordMap:" under Unidrv, "*PPDKeywordMap:" otherwise). Not known until set.
    void SetCoreKind(CoreKind kind) { coreKind_ = kind; }
    CoreKind GetCoreKind() const { return coreKind_; }
    CDeviceDescription_PlugIn* GetDescription() const { return description_; }
    HANDLE GetPrinter() const { return printer_; }
    int GetLastStoreKind() const { return storeKind_; }
    BYTE* GetAttachedValues() const { return values_; }

    // The stored form of a secret for a store kind: sealed under the machine's key for printer data, the
    // user's key elsewhere, bound to the feature name. Empty when sealing fails (nothing readable is written).
    static std::string SealSecret(int storeKind, const std::string& name, const std::string& text);
    // The plain text of a stored secret: a sealed value is opened (empty when that fails); a value in the
    // earlier scrambled form is descrambled with the printer's key.
    static std::string OpenSecret(HANDLE printer, const std::string& name, const std::string& stored);
    // Whether a stored text is in the sealed form.
    static bool IsSealed(const std::string& stored);

protected:
    // The DEVMODE area's order: by the texts of the items' "*DMOrder:" values compared as unsigned bytes (so
    // "10" comes before "9"); items with equal texts, and items without the entry (the empty text), keep the
    // description's order, so the layout of a description never depends on the sort.
    void SortItemsByOrder(std::vector<PreservationItem>* items);
    // The value of the description entry at a position after the feature's first child; "" when out of reach.
    const char* ValueAtPosition(uint32_t featureEntry, uint8_t position);
    // Passes the bytes through the fixed one-byte scramble of the binary values blocks (its own inverse).
    static void ScrambleBlock(BYTE* bytes, DWORD length);
    // The values size of a new layout; an attached block smaller than it is let go.
    void SetValuesSize(DWORD size);
    // The items of a blob read back from printer data, when they pass the checks.
    bool ReadStoredItems(const std::u16string& name, std::vector<PreservationItem>* items, DWORD* valuesSize);

    // The description the item parts read: the one a layout is being built from, else the area's own.
    CDeviceDescription_PlugIn* Source() const { return building_ ? building_ : description_; }
    // Names the description being built from for one scope.
    class BuildingFrom {
    public:
        BuildingFrom(CPreservation* area, CDeviceDescription_PlugIn* description)
            : area_(area), saved_(area->building_)
        {
            area_->building_ = description;
        }
        ~BuildingFrom() { area_->building_ = saved_; }
        BuildingFrom(const BuildingFrom&) = delete;
        BuildingFrom& operator=(const BuildingFrom&) = delete;

    private:
        CPreservation* area_;
        CDeviceDescription_PlugIn* saved_;
    };

    using ValueMap = std::map<std::string, std::unique_ptr<CFeatureOnDevmode>>;

    int storeKind_ = StoreKind_None;
    ValueMap features_;
    ValueMap previous_;
    HANDLE printer_ = nullptr;
    CDeviceDescription_PlugIn* description_ = nullptr;
    CDeviceDescription_PlugIn* building_ = nullptr;
    int areaState_ = kAreaStateEmpty;
    BYTE* values_ = nullptr;
    DWORD valuesBlockSize_ = 0;
    DWORD previousValuesSize_ = kMaxValuesSize;
    DWORD valuesSize_ = kMaxValuesSize;
    std::map<std::u16string, std::u16string> properties_;
    int settingsKind_ = 10;
    CoreKind coreKind_ = CoreKind::None;
    // Notes a write to a store that did not succeed, for TakeWriteFailure.
    bool NoteWrite(bool written)
    {
        if (!written) writeFailed_ = true;
        return written;
    }
    bool writeFailed_ = false;
    // Set by ReadDefaultValue: the text just read is the description's own, not a stored one.
    bool readDefault_ = false;
};

std::unique_ptr<CFeatureOnDevmode> MakeValueObject(const PreservationItem& item,
                                                   CDeviceDescription_PlugIn* description);

// The stamp of a values layout that a private DEVMODE part carries at byte 30 of its header: FNV-1a over each
// stored feature's name, offset, count, element size and type, in name order, folded to 16 bits. Two layouts that
// place any value differently get different stamps (but for a collision in 16 bits); never 0, which stands for
// "no stamp".
WORD ComputeValuesLayoutStamp(CPreservation& layout);

}  // namespace Qvpf
