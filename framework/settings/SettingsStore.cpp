/*
 * Keeps a printer's settings in nine preservation areas over in-memory value blocks, and moves
 * them between those blocks and the stores that two tables pick by settings kind and area. The
 * public constructor creates the areas, builds their layouts from the device description, binds
 * the blocks and last attaches the caller's private DEVMODE values to area 0. GetValue and
 * SetValue work on these values in memory, while Save and Load exchange them with the stores. Save
 * holds the printer's lock while it rereads, captures and writes, and puts earlier contents back
 * when an area fails.
 */
#include "framework/settings/SettingsStore.h"

#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "framework/description/DXDAccess.h"
#include "framework/model/DeviceModel_PlugIn.h"
#include "framework/model/FeatureDataCache.h"
#include "framework/settings/DevmodeHandler.h"
#include "framework/settings/OemDevmode.h"
#include "framework/settings/Preservation_Devmode.h"
#include "framework/settings/Preservation_NonDev.h"
#include "framework/settings/Preservation_PrinterData.h"
#include "framework/settings/Preservation_Temp.h"
#include "framework/settings/Preservation_UserDriverSettings.h"
#include "framework/settings/Preservation_UserInfo.h"
#include "framework/settings/SettingsSaveLock.h"
#include "framework/util/Log.h"
#include "framework/util/TextConversion.h"

namespace Qvpf {

namespace {

// The words that select each area's features: data type, then feature type or feature property.
struct AreaRow {
    const char* dataType;
    const char* featureType;
    const char* featureProperty;
};
// The row index is the area number, so the order must match MakeArea, kCreationOrder and the
// columns of the kind tables. Areas 2, 3 and 4 differ only in feature type, areas 7 and 8 only in
// feature property.
constexpr AreaRow kRows[CPrinterDriverSettingsStore::kAreaCount] = {
    {"OEMDM_MUST", nullptr, nullptr},
    {"PRINTERDATA", nullptr, nullptr},
    {"EXTERNAL", "DOC_PROPERTY", nullptr},
    {"EXTERNAL", "PRINTER_PROPERTY", nullptr},
    {"EXTERNAL", "POPUP", nullptr},
    {"OEMDM", nullptr, nullptr},
    {"TEMPORARY", nullptr, nullptr},
    {"EXTERNAL_PRINTERDATA", nullptr, "DEVICE_OPTIONS"},
    {"EXTERNAL_PRINTERDATA", nullptr, "DEVICE_COMMUNICATION"},
};

// Store kinds by settings kind (rows) and area (columns); areas 7 and 8 share the last column.
constexpr int kSaveKinds[10][8] = {
    {7, 0, 7, 1, 7, 7, 7, 6}, {7, 7, 0, 7, 7, 0, 7, 6}, {7, 7, 1, 7, 7, 1, 7, 6}, {7, 7, 1, 7, 7, 4, 7, 6},
    {7, 7, 7, 7, 1, 7, 7, 6}, {2, 7, 7, 7, 7, 2, 7, 7}, {7, 7, 7, 7, 7, 4, 7, 7}, {7, 0, 0, 0, 0, 0, 7, 0},
    {7, 0, 0, 0, 0, 0, 7, 0}, {7, 7, 7, 7, 7, 7, 7, 0},
};
// One row fewer than kSaveKinds: settings kind 9 has save kinds but no load kinds.
constexpr int kLoadKinds[9][8] = {
    {7, 0, 1, 1, 1, 7, 7, 6}, {7, 0, 0, 1, 1, 0, 7, 6}, {7, 0, 1, 1, 1, 1, 7, 6},
    {7, 0, 1, 1, 1, 4, 7, 6}, {7, 0, 1, 1, 1, 4, 7, 6}, {2, 7, 7, 7, 7, 2, 7, 7},
    {9, 9, 9, 9, 9, 4, 9, 9}, {7, 8, 8, 8, 8, 8, 7, 8}, {7, 0, 0, 0, 0, 0, 7, 0},
};

// The order the constructor creates the areas in.
constexpr int kCreationOrder[CPrinterDriverSettingsStore::kAreaCount] = {6, 0, 5, 1, 2, 3, 4, 7, 8};

// Distance from the start of a private part to its first value byte. CurrentPartSize counts
// kOemHeaderSize instead, so the two must agree for a part of that size to hold the values placed
// here.
constexpr DWORD kPrivateHeaderSize = 32;

// A value read from a single-value store before a save replaced it.
struct PreviousValue {
    std::string name;
    // Absent when the store gave no value for the name, which is kept apart from a stored empty
    // text: that one is written back.
    std::optional<std::string> text;
};

}  // namespace

// Memory taken by Refer is only forgotten, because owned_ is null then; just a block from Allocate
// is released.
void CPreservingMemory::Free()
{
    owned_.reset();
    data_ = nullptr;
    size_ = 0;
}

// The old block goes first, so an area attached to it must be attached again afterwards. A size of
// 0 leaves the object empty and returns false.
bool CPreservingMemory::Allocate(DWORD size)
{
    Free();
    if (size == 0) return false;
    owned_ = std::make_unique<BYTE[]>(size);  // value-initialised: zeros
    data_ = owned_.get();
    size_ = size;
    return true;
}

// Ownership stays with the caller, who must keep the data alive while it is referred to. A null
// pointer is recorded with size 0 whatever size was passed.
void CPreservingMemory::Refer(BYTE* data, DWORD size)
{
    Free();
    data_ = data;
    size_ = data ? size : 0;
}

// Areas 7 and 8 are folded into the last column: settings kind 1 with area 8 reads row 1, column
// 7, which is 6. Numbers out of range give StoreKind_None instead of reading past the table.
int CPrinterDriverSettingsStore::SaveStoreKind(int settingsKind, int area)
{
    if (settingsKind < 0 || settingsKind > 9 || area < 0 || area >= kAreaCount) return StoreKind_None;
    return kSaveKinds[settingsKind][area < 7 ? area : 7];
}

int CPrinterDriverSettingsStore::LoadStoreKind(int settingsKind, int area)
{
    // The limit is 8, not 9 as for saving, because the load table has nine rows.
    if (settingsKind < 0 || settingsKind > 8 || area < 0 || area >= kAreaCount) return StoreKind_None;
    return kLoadKinds[settingsKind][area < 7 ? area : 7];
}

// Since the delegated constructor has finished by the time Build runs, the object counts as
// constructed, and its destructor runs even if Build throws.
CPrinterDriverSettingsStore::CPrinterDriverSettingsStore(CDeviceDescription_PlugIn* description, HANDLE printer,
                                                         void* privateDevmode, CoreKind core)
    : CPrinterDriverSettingsStore(Deferred{}, description, printer, core)
{
    Build(privateDevmode);
}

// Creates no areas. Build must follow before values are used or anything is saved or loaded,
// because those methods dereference the areas unchecked.
CPrinterDriverSettingsStore::CPrinterDriverSettingsStore(Deferred, CDeviceDescription_PlugIn* description,
                                                         HANDLE printer, CoreKind core)
    : description_(description), printer_(printer), core_(core)
{
}

// Areas go before the blocks, as they were given pointers into them. Block 0 merely refers to the
// caller's DEVMODE, so freeing it leaves that memory alone.
CPrinterDriverSettingsStore::~CPrinterDriverSettingsStore()
{
    for (auto& area : areas_) {
        if (area) area->Clear();
        area.reset();
    }
    for (auto& block : blocks_) block.Free();
}

// Areas 3 and 4 share a class and are told apart by their kRows entries; 7 and 8 differ by the
// constructor flag. Build uses the result unchecked, so kCreationOrder may hold only 0 to 8.
std::unique_ptr<CPreservation> CPrinterDriverSettingsStore::MakeArea(int index)
{
    switch (index) {
    case 0: return std::make_unique<CPreservation_Devmode>();
    case 1: return std::make_unique<CPreservation_PrinterData_PS>();
    case 2: return std::make_unique<CPreservation_UserInfo_DocProp>();
    case 3:
    case 4: return std::make_unique<CPreservation_UserInfo_UserOnly>();
    case 5: return std::make_unique<CPreservation_NonDev>();
    case 6: return std::make_unique<CPreservation_Temp>();
    case 7: return std::make_unique<CPreservation_UserDriverSettings>(true);
    case 8: return std::make_unique<CPreservation_UserDriverSettings>(false);
    default: return nullptr;
    }
}

void CPrinterDriverSettingsStore::Build(void* privateDevmode)
{
    for (int index : kCreationOrder) {
        areas_[index] = MakeArea(index);
        areas_[index]->SetCoreKind(core_);
        areas_[index]->SetPrinter(printer_);
    }
    // Layouts come before the attach, which asks area 0 for its values size. Without a description
    // no layout is loaded here.
    if (description_) initialized_ = Init();
    AttachOEMDevmode(privateDevmode);
}

// The result says only whether the printer's stored identity is, or could be made, that of this
// description; a layout that fails to load does not make it false.
bool CPrinterDriverSettingsStore::Init()
{
    for (int index = 0; index < kAreaCount; ++index) {
        const AreaRow& row = kRows[index];
        // One area that cannot build its table stays empty; the others still load.
        areas_[index]->LoadLayout(description_, printer_, row.dataType, row.featureType, row.featureProperty,
                                  /*writeBack=*/true);
        // Area 0 gets no block of its own: its values lie in the caller's private DEVMODE,
        // attached by AttachOEMDevmode.
        if (index == 0) continue;
        const DWORD size = areas_[index]->GetValuesSize();
        // An area without values, or with a size at or above the limit, stays without a block and
        // is not attached.
        if (size == 0 || size >= kMaxValuesSize) {
            blocks_[index].Free();
            continue;
        }
        blocks_[index].Allocate(size);
        areas_[index]->AttachValues(blocks_[index].Data(), size);
    }
    const uint32_t identity = description_->GetHash();
    // Carried values are applied only once the identity matches or has been written; if the write
    // fails they are left unapplied and Init returns false.
    bool current = CFeatureDataCache::IsIdCurrent(printer_, identity);
    if (!current) current = CFeatureDataCache::WriteId(printer_, identity);
    if (current) {
        for (int index : {1, 7, 8}) areas_[index]->ApplyCarriedValues();
    }
    return current;
}

// The store keeps ownership. Null comes back for an index out of range, and also before Build has
// run.
CPreservation* CPrinterDriverSettingsStore::GetArea(int index) const
{
    return index >= 0 && index < kAreaCount ? areas_[index].get() : nullptr;
}

DWORD CPrinterDriverSettingsStore::CurrentPartSize() const
{
    CPreservation* area = areas_[0].get();
    if (!area || area->GetFeatureNames().empty()) return 0;
    const DWORD values = area->GetValuesSize();
    if (values == 0 || values >= kMaxValuesSize) return 0;
    // The values are rounded up to a multiple of 4: 10 bytes take (10 + 3) / 4 * 4 = 12 after the
    // header. A result of 0 means that there is no part to make.
    return kOemHeaderSize + (values + 3) / 4 * 4;
}

// The buffer may be larger than needed: all of it is zeroed and the header records the full size.
// Area 0 stays attached to the part after the return, so the buffer must outlive that use.
bool CPrinterDriverSettingsStore::InitDefaultPart(BYTE* part, DWORD size)
{
    const DWORD needed = CurrentPartSize();
    if (!part || needed == 0 || size < needed) return false;
    std::memset(part, 0, size);
    OemDevmodeHeader header{};
    header.size = header.size2 = size;
    header.signature = header.signature2 = kOemSignature;
    header.version = header.version2 = kOemVersionCurrent;
    std::string model;
    if (description_ && CDXDAccess(description_).GetAttribute(nullptr, "*ModelID:", 0, &model))
        header.modelId = StringToUInt(model);
    header.localePaperIsLetter = IsLocalePaperLetter() ? 1 : 0;
    std::memcpy(part, &header, sizeof header);
    // The part names the layout of its values, as the DEVMODE handler's parts do: a part without the stamp is
    // taken for one of another description, whose values are not read.
    if (areas_[0]) {
        const WORD stamp = ComputeValuesLayoutStamp(*areas_[0]);
        std::memcpy(part + kLayoutStampOffset, &stamp, sizeof stamp);
    }
    // Replaces whatever area 0 was attached to, and must come before ApplyValues so that the area
    // works on the new part.
    AttachOEMDevmode(part);
    std::map<std::u16string, std::u16string> none;
    areas_[0]->ApplyValues(&none);
    return true;
}

// No length is passed, so the caller must guarantee 32 bytes plus the values size: with 100 bytes
// of values, offsets 32 to 131. Null keeps the earlier attachment.
void CPrinterDriverSettingsStore::AttachOEMDevmode(void* privateDevmode)
{
    if (!privateDevmode) return;
    const DWORD size = areas_[0]->GetValuesSize();
    BYTE* values = static_cast<BYTE*>(privateDevmode) + kPrivateHeaderSize;
    blocks_[0].Refer(values, size);
    areas_[0]->AttachValues(values, size);
}

// True with *values untouched means that the area's attached values are to be used; this holds for
// a null DEVMODE and for areas other than 0. Callers therefore set the pointer to null first.
bool CPrinterDriverSettingsStore::GetAreaData(const DEVMODEW* devmode, DWORD devmodeSize, int area, BYTE** values)
{
    if (!devmode || area != 0) return true;
    const DWORD needed = areas_[0]->GetValuesSize();
    // The comparison is strict: with 100 bytes of values a DEVMODE of 132 bytes is refused and one
    // of 133 goes on to the search.
    if (needed >= kMaxValuesSize || devmodeSize <= needed + kPrivateHeaderSize) return false;
    auto part = FindOEMDevmode(const_cast<DEVMODEW*>(devmode), devmodeSize, core_);
    if (!part) return false;
    if (values) *values = part->data + kPrivateHeaderSize;
    return true;
}

HRESULT CPrinterDriverSettingsStore::GetValue(const DEVMODEW* devmode, DWORD devmodeSize, PCSTR feature, PCSTR* value)
{
    if (!feature || !value) return E_FAIL;
    // The lowest area that knows the feature answers. If the DEVMODE has no usable private part,
    // only area 0 is passed over and the others are still asked.
    for (int index = 0; index < kAreaCount; ++index) {
        BYTE* block = nullptr;
        if (!GetAreaData(devmode, devmodeSize, index, &block)) continue;
        const char* text = nullptr;
        if (SUCCEEDED(areas_[index]->GetValue(block, feature, &text)) && text) {
            *value = text;
            return S_OK;
        }
    }
    return E_FAIL;
}

// Stops at the first area that accepts the value. With a DEVMODE, a feature of area 0 is written
// into that DEVMODE itself; stores change only through Save.
HRESULT CPrinterDriverSettingsStore::SetValue(PDEVMODEW devmode, DWORD devmodeSize, PCSTR feature, PCSTR value)
{
    if (!feature || !value) return E_FAIL;
    for (int index = 0; index < kAreaCount; ++index) {
        BYTE* block = nullptr;
        if (!GetAreaData(devmode, devmodeSize, index, &block)) continue;
        if (SUCCEEDED(areas_[index]->SetValue(block, feature, value))) return S_OK;
    }
    return E_FAIL;
}

HRESULT CPrinterDriverSettingsStore::GetValueBinary(PCSTR feature, BYTE* buffer, DWORD* size)
{
    if (!size) return E_FAIL;
    const char* text = nullptr;
    // No DEVMODE is given, so area 0 answers from its attached part. A null feature is caught by
    // GetValue.
    if (FAILED(GetValue(nullptr, 0, feature, &text))) return E_FAIL;
    return binaryTexts_.Decode(feature, text, buffer, size);
}

HRESULT CPrinterDriverSettingsStore::SetValueBinary(PCSTR feature, const BYTE* bytes, DWORD count)
{
    // Null bytes are accepted only together with a count of 0.
    if (!bytes && count != 0) return E_FAIL;
    const std::string text = BytesToHexText(bytes, count);
    return SetValue(nullptr, 0, feature, text.c_str());
}

// Hands areas 0 and 5 the names that some stores are addressed by. It must run before Reachable,
// which looks for them as properties; a value that is not found leaves the earlier property in
// place.
void CPrinterDriverSettingsStore::PassProperties(bool load)
{
    const char* text = nullptr;
    if (SUCCEEDED(areas_[6]->GetValue(nullptr, "SettingName", &text)) && text) {
        const std::u16string name = Utf8ToWide(text);
        areas_[0]->SetProperty(u"SettingName", name);
        areas_[5]->SetProperty(u"SettingName", name);
    }
    text = nullptr;
    if (SUCCEEDED(areas_[0]->GetValue(nullptr, "DocPropFileName", &text)) && text)
        areas_[5]->SetProperty(u"DocPropFileName", Utf8ToWide(text));
    text = nullptr;
    if (load && SUCCEEDED(areas_[0]->GetValue(nullptr, "PrinterPreference", &text)) && text)
        areas_[5]->SetProperty(u"PrinterPreference", Utf8ToWide(text));
}

namespace {

// Whether an area's store can be reached at all for this store kind.
bool Reachable(CPreservation* area, HANDLE printer, int storeKind)
{
    std::u16string text;
    switch (storeKind) {
    case StoreKind_PrinterData:
    case StoreKind_CurrentUser:
    case StoreKind_DeviceSettings: return printer != nullptr;
    // These two stores are addressed by name, so a missing or empty name makes them unreachable.
    case StoreKind_Favorite: return area->GetProperty(u"SettingName", &text) && !text.empty();
    case StoreKind_DocPropFile: return area->GetProperty(u"DocPropFileName", &text) && !text.empty();
    // StoreKind_None lands here too, so an area without a store does not turn the result of Load
    // false.
    default: return true;
    }
}

// Stores that keep one value per feature, which a failed save can write back.
bool SingleValueStore(int storeKind)
{
    return storeKind == StoreKind_PrinterData || storeKind == StoreKind_CurrentUser ||
           storeKind == StoreKind_Favorite || storeKind == StoreKind_DocPropFile;
}

}  // namespace

// Works in phases: reread the stores, capture what they hold, write area by area, and on a failure
// put the captured contents back. Capturing everything before the first write is what makes the
// roll-back possible.
bool CPrinterDriverSettingsStore::Save(HANDLE printer, int kind)
{
    PassProperties(/*load=*/false);
    // Another process may be saving this printer's settings: one save after the other, each writing what the
    // stores hold by then with its own changes on top, so that neither takes back the other's changes.
    CSettingsSaveLock lock(printer);
    if (lock.Failed()) return false;  // another save holds the printer past the wait: nothing is written
    for (int index = 1; index < kAreaCount; ++index) {
        const int storeKind = SaveStoreKind(kind, index);
        // Runs under the lock and before the capture, so the values written rest on what the
        // stores hold now. Areas 0 and 6 are not reread.
        if (index != 6 && storeKind != StoreKind_None && Reachable(areas_[index].get(), printer, storeKind))
            areas_[index]->RereadUnchanged();
    }
    bool ok = true;
    // What the single-value stores held before, for the areas that write to one, and what the values written
    // as a whole (blocks, stamps, account values) held.
    std::array<std::vector<PreviousValue>, kAreaCount> previous;
    std::array<std::vector<StoredImage>, kAreaCount> images;
    for (int index = 0; index < kAreaCount; ++index) {
        const int storeKind = SaveStoreKind(kind, index);
        if (storeKind == StoreKind_None) continue;
        if (!Reachable(areas_[index].get(), printer, storeKind)) {
            ok = false;
            continue;
        }
        // Locations written as a whole are captured for each kind of store; the value-by-value
        // copy below is added only for single-value stores.
        for (const StoredLocation& place : areas_[index]->GetWholeValueLocations(storeKind))
            images[index].push_back(CaptureStored(printer, place));
        if (!SingleValueStore(storeKind)) continue;
        for (const std::string& name : areas_[index]->GetFeatureNames()) {
            std::string text;
            PreviousValue entry{name, std::nullopt};
            if (areas_[index]->LoadValue(storeKind, name.c_str(), &text)) entry.text = std::move(text);
            previous[index].push_back(std::move(entry));
        }
    }
    if (!ok) return false;  // nothing written: a store that cannot be reached fails the save as a whole

    int saved = 0;
    // The counter outlives the loop because the roll-back needs to know which area failed.
    for (; saved < kAreaCount; ++saved) {
        CPreservation* area = areas_[saved].get();
        // Takes away a failure left from earlier work, so that the check after SaveToStore sees
        // only this write.
        area->TakeWriteFailure();
        // SaveToStore is not given the settings kind, so areas 7 and 8 are told it beforehand.
        if (saved >= 7) area->SetSettingsKind(kind);
        area->SaveToStore(printer, SaveStoreKind(kind, saved));
        if (area->TakeWriteFailure()) {
            ok = false;
            break;
        }
    }
    if (ok) return true;
    // Put back what the areas written so far (the failing one included) replaced.
    for (int index = 0; index <= saved && index < kAreaCount; ++index) {
        // If area 3 fails, saved is 3 and areas 0 to 3 are put back; areas 4 to 8 were never
        // written. The failing area is included because it may have written part of its values.
        const int storeKind = SaveStoreKind(kind, index);
        for (const PreviousValue& entry : previous[index]) {
            if (entry.text) areas_[index]->StoreValue(storeKind, entry.name.c_str(), entry.text->c_str());
        }
        for (const StoredImage& image : images[index]) RestoreStored(printer, image);
        // Drops failures raised while putting values back; the save already reports false.
        areas_[index]->TakeWriteFailure();
    }
    return false;
}

// Unlike Save, it takes no lock and does not stop at an unreachable store: the result turns false,
// but LoadFromStore is still called for each area. Store names come from the values in memory
// before the load.
bool CPrinterDriverSettingsStore::Load(HANDLE printer, int kind)
{
    PassProperties(/*load=*/true);
    bool ok = true;
    for (int index = 0; index < kAreaCount; ++index) {
        CPreservation* area = areas_[index].get();
        const int storeKind = LoadStoreKind(kind, index);
        if (!Reachable(area, printer, storeKind)) ok = false;
        if (index >= 7) area->SetSettingsKind(kind);
        area->LoadFromStore(printer, storeKind, kind);
    }
    return ok;
}

// A bad area number or a null feature reads as unset rather than as an error.
int CPrinterDriverSettingsStore::GetAreaState(int area, PCSTR feature)
{
    if (area < 0 || area >= kAreaCount || !feature) return CFeatureOnDevmode::kStateUnset;
    return areas_[area]->GetFeatureState(feature);
}

void DumpPrivatePart(std::ostream& log, CDeviceDescription_PlugIn* description, HANDLE printer, const void* part,
                     CoreKind core)
{
    if (!description) return;
    // This store is built without a DEVMODE, just to learn the layout and its part size. Building
    // it runs Init, so a dump may also write the printer's identity.
    auto store = std::make_unique<CPrinterDriverSettingsStore>(description, printer, nullptr, core);
    const DWORD size = store->CurrentPartSize();
    if (!part || !IsCurrentOemPart(part, size)) {
        log << "<PrivateDevmode> not of this plug-in's layout\n";
        return;
    }
    // The dump works on a copy, so the caller's const part is not touched. The copy is declared
    // before the model and thus outlives the store that points into it.
    std::vector<BYTE> copy(static_cast<const BYTE*>(part), static_cast<const BYTE*>(part) + size);
    store->AttachOEMDevmode(copy.data());
    CDeviceModel_PlugIn model(description, copy.data(), printer, std::move(store));
    DumpPrivateDevmode(log, &model);
}

}  // namespace Qvpf
