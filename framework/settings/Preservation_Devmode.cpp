#include "framework/settings/Preservation_Devmode.h"

#include <cstring>
#include <vector>

#include "framework/settings/PrinterUserKey.h"
#include "framework/util/TextConversion.h"

namespace Qvpf {

namespace {

// The values that tell the settings store where to find other settings: a favourite must not carry them, or
// recalling it would point the store at another user's file or preference.
bool IsStorePointer(const char* name)
{
    return std::strcmp(name, "DocPropFileName") == 0 || std::strcmp(name, "PrinterPreference") == 0;
}

}  // namespace

bool CPreservation_Devmode::StoreValue(int storeKind, const char* name, const char* text)
{
    if (storeKind != StoreKind_Favorite || !name || !text || IsStorePointer(name)) return false;
    std::u16string setting;
    if (!GetProperty(u"SettingName", &setting) || setting.empty()) return false;
    return WriteUserValue(MakeFavoriteKeyPath(setting), Utf8ToWide(name), Utf8ToWide(text));
}

bool CPreservation_Devmode::LoadValue(int storeKind, const char* name, std::string* text)
{
    if (storeKind != StoreKind_Favorite || !name || !text || IsStorePointer(name)) return false;
    std::u16string setting;
    if (!GetProperty(u"SettingName", &setting) || setting.empty()) return false;
    std::u16string value;
    if (!ReadUserValue(MakeFavoriteKeyPath(setting), Utf8ToWide(name), &value)) return false;
    *text = WideToUtf8(value);
    return true;
}

void CPreservation_Devmode::SortItems(std::vector<PreservationItem>* items) { SortItemsByOrder(items); }

bool CPreservation_Devmode::BuildItem(const DxdNode& feature, PreservationItem* item)
{
    if (!CPreservation::BuildItem(feature, item)) return false;
    if (!IsSealedSlotItem(*item)) return true;
    const DWORD count = SealedSlotCount(item->TypeCode(), item->count);
    if (count == 0) return false;
    item->count = static_cast<uint16_t>(count);
    return true;
}

bool CPreservation_Devmode::DeclaredItem(const CFeatureOnDevmode& value, PreservationItem* item)
{
    // The description gives the declared count; the base builds the item without enlarging it.
    if (!GetDescription() || !CPreservation::BuildItem(DxdNode{value.GetItem().featureEntry}, item)) return false;
    item->offset = 0;
    return item->ByteSize() != 0;
}

bool CPreservation_Devmode::NormalText(const PreservationItem& declared, const std::string& text, std::string* normal)
{
    CFeatureOnDevmode_any scratch(declared, GetDescription());
    std::vector<BYTE> bytes(declared.ByteSize(), 0);
    const char* kept = nullptr;
    if (!scratch.SetValue(bytes.data(), text.c_str()) || !scratch.GetValue(bytes.data(), &kept) || !kept)
        return false;
    *normal = kept;
    return true;
}

HRESULT CPreservation_Devmode::WriteValue(BYTE* block, CFeatureOnDevmode* value, const char* text)
{
    if (!value || !value->IsEncrypted()) return CPreservation::WriteValue(block, value, text);
    BYTE* target = block ? block : GetAttachedValues();
    PreservationItem declared;
    std::string normal;
    if (!target || !text || !DeclaredItem(*value, &declared) || !NormalText(declared, text, &normal)) return E_FAIL;
    const char* name = GetDescription()->GetValueByIndex(value->GetItem().featureEntry);
    if (!name || !*name) return E_FAIL;
    // An empty value holds no secret and reads back empty from a slot of zeros, as a never-written slot does:
    // it is not sealed (a default part of a description with secrets is made without the cipher's set-up, and
    // the same for every process).
    if (normal.empty()) return value->WriteBytes(target, reinterpret_cast<const BYTE*>(""), 1) ? S_OK : E_FAIL;
    const std::string sealed = SealSecret(StoreKind_CurrentUser, name, normal);
    // Never the plain text in place of a sealed one, and never a sealed text cut short.
    if (sealed.empty() || sealed.size() + 1 > value->GetByteSize()) return E_FAIL;
    return value->WriteBytes(target, reinterpret_cast<const BYTE*>(sealed.c_str()),
                             static_cast<DWORD>(sealed.size() + 1))
               ? S_OK
               : E_FAIL;
}

HRESULT CPreservation_Devmode::GetValue(BYTE* block, const char* name, const char** text)
{
    CFeatureOnDevmode* value = FindValueObject(name);
    if (!value || !value->IsEncrypted()) return CPreservation::GetValue(block, name, text);
    BYTE* source = block ? block : GetAttachedValues();
    if (!text || !source) return E_FAIL;
    if (value->GetState() == CFeatureOnDevmode::kStateUnset) LoadValueOnDemand(GetLastStoreKind(), name, value);

    const char* slot = reinterpret_cast<const char*>(source + value->GetOffset());
    const void* end = std::memchr(slot, 0, value->GetByteSize());
    const size_t length = end ? static_cast<size_t>(static_cast<const char*>(end) - slot) : value->GetByteSize();
    std::string plain;
    PreservationItem declared;
    // A slot without its null, or not in the sealed form, is damaged or foreign: never handed out as a value.
    if (length < value->GetByteSize()) {
        const std::string stored(slot, length);
        if (IsSealed(stored)) plain = OpenSecret(GetPrinter(), name, stored);
    }
    // What opens must still be a value of the declared type and count.
    if (!plain.empty() && (!DeclaredItem(*value, &declared) || !NormalText(declared, plain, &plain))) plain.clear();
    *text = openedTexts_.insert(plain).first->c_str();
    return S_OK;
}

bool CPreservation_Devmode::LocateValues(DEVMODEW* devmode, size_t bufferSize, CoreKind core, BYTE** values)
{
    if (!values) return false;
    auto part = FindOEMDevmode(devmode, bufferSize, core);
    // The item table of this area is the layout of the values block; a part too short for it would put some
    // items outside the DEVMODE.
    if (!part || part->ValuesSize() < GetValuesSize()) return false;
    *values = part->Values();
    return true;
}

BYTE* CPreservation_Devmode::ValueBlock(DEVMODEW* devmode, size_t bufferSize, CoreKind core, const char* name)
{
    BYTE* block = nullptr;
    if (!name || !LocateValues(devmode, bufferSize, core, &block)) return nullptr;
    // Every item of a checked table lies inside the values size; each value is checked once more against the
    // part it is about to be read from, so that no table, however it was made, reaches past the DEVMODE.
    CFeatureOnDevmode* value = FindValueObject(name);
    if (value &&
        (value->GetOffset() > GetValuesSize() || value->GetByteSize() > GetValuesSize() - value->GetOffset()))
        return nullptr;
    return block;
}

HRESULT CPreservation_Devmode::GetDevmodeValue(const DEVMODEW* devmode, size_t bufferSize, CoreKind core,
                                               const char* name, const char** text)
{
    // Reading never writes the DEVMODE; the locator takes a writable pointer because writers share it.
    BYTE* block = ValueBlock(const_cast<DEVMODEW*>(devmode), bufferSize, core, name);
    if (!block) return E_INVALIDARG;
    return GetValue(block, name, text);
}

HRESULT CPreservation_Devmode::SetDevmodeValue(DEVMODEW* devmode, size_t bufferSize, CoreKind core, const char* name,
                                               const char* text)
{
    BYTE* block = ValueBlock(devmode, bufferSize, core, name);
    if (!block) return E_INVALIDARG;
    return SetValue(block, name, text);
}

}  // namespace Qvpf
