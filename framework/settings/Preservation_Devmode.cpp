#include "framework/settings/Preservation_Devmode.h"

#include <cstring>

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
