/*
 * Stores watermarks as registry sub-keys and moves their values to and from the current settings.
 * One table drives Save, Load and IsModified, so the three agree on value names, order and types;
 * "wmName" is not in it, because the sub-key's own name carries it. List positions live in each
 * entry's "Order": EnumNames sorts by it, Save gives a new entry the next one and Delete closes
 * the hole it makes. The object holds just the store's path, so the registry is the shared state
 * between calls.
 */
#include "ui/watermark/WaterMarkUserDef.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "framework/description/DXDSingleton.h"
#include "framework/model/IDataMgr.h"
#include "framework/settings/CurrentUserRegAccess.h"
#include "framework/util/TextConversion.h"
#include "ui/watermark/WatermarkStores.h"
#include "win/registry.h"

namespace Qvui {
namespace {

using Qvpf::CCurrentUserRegAccess;

// How each stored value is held: a keyword, a text, a number or the font.
enum class Kind { Keyword, Text, Number, Font };
// The kind selects both the registry type and the form used with the data manager. Keyword and
// Text are both strings in the registry, but a keyword is a narrow string in the settings and is
// converted on the way, while a text stays UTF-16.
struct StoredValue {
    const char16_t* name;  // the registry value, named as its setting
    Kind kind;
};
// In the order of writing and loading.
constexpr StoredValue kValues[] = {
    {u"wmType", Kind::Keyword},
    {u"wmText", Kind::Text},
    {u"wmBitmap", Kind::Text},
    {u"wmTimeFormat", Kind::Keyword},
    {u"wmLogfont", Kind::Font},
    {u"wmColor", Kind::Number},
    {u"wmAngle", Kind::Number},
    {u"wmDensity", Kind::Number},
    {u"wmScale", Kind::Number},
    {u"wmPosition", Kind::Keyword},
    {u"wmHorizontal", Kind::Number},
    {u"wmVertical", Kind::Number},
    {u"wmRepeatOnWholePage", Kind::Keyword},
    {u"wmBorder", Kind::Keyword},
};
// Kept out of the table above so that saving over a stored name leaves its place alone and
// IsModified does not compare it.
constexpr char16_t kOrder[] = u"Order";

// A REG_DWORD value; anything else reads as missing.
std::optional<DWORD> ReadDword(CCurrentUserRegAccess& key, const std::u16string& name)
{
    DWORD type = 0;
    std::vector<BYTE> bytes;
    // Both type and size are checked, so the copy below reads exactly four bytes.
    if (!key.Read(name, &type, &bytes, sizeof(DWORD)) || type != REG_DWORD || bytes.size() != sizeof(DWORD))
        return std::nullopt;
    DWORD value = 0;
    std::memcpy(&value, bytes.data(), sizeof value);
    return value;
}

// A REG_SZ value; anything else reads as missing.
std::optional<std::u16string> ReadText(CCurrentUserRegAccess& key, const std::u16string& name)
{
    std::u16string text;
    if (!key.GetString(name, &text)) return std::nullopt;
    return text;
}

// A REG_BINARY value of exactly one LOGFONTW; a value of another size is no font.
std::optional<LOGFONTW> ReadFont(CCurrentUserRegAccess& key, const std::u16string& name)
{
    DWORD type = 0;
    std::vector<BYTE> bytes;
    // The size test comes before the copy, so a shorter or longer value never reaches the
    // structure.
    if (!key.Read(name, &type, &bytes, sizeof(LOGFONTW)) || type != REG_BINARY || bytes.size() != sizeof(LOGFONTW))
        return std::nullopt;
    LOGFONTW font;
    std::memcpy(&font, bytes.data(), sizeof font);
    return font;
}

// The table's UTF-16 name serves the registry as it is; the data manager takes the same name as a
// narrow string.
std::string Setting(const StoredValue& value) { return Qvpf::WideToUtf8(value.name); }

}  // namespace

// The result is borrowed from WatermarkStores and can be null, so callers must test it.
CWaterMarkUserDef* CWaterMarkUserDef::Instance(Qvpf::IDataMgr* data) { return WatermarkStores::UserDefFor(data); }

bool CWaterMarkUserDef::StoreKeyFor(Qvpf::IDataMgr* data, const std::u16string& subKey, std::u16string* path)
{
    std::u16string root;
    // On failure the caller's path is left as it was.
    if (!data || !path || !Qvpf::GetUserRegistryRoot(data->GetPrinter(), &root)) return false;
    *path = root + u"\\" + subKey;
    return true;
}

CWaterMarkUserDef::CWaterMarkUserDef(std::u16string storeKey) : storeKey_(std::move(storeKey)) {}

CWaterMarkUserDef::~CWaterMarkUserDef() = default;

// The hexadecimal form lets a name contain a backslash, which would otherwise split the path. It
// also keeps "Draft" and "draft" apart, since registry key names ignore case and the names here do
// not.
std::u16string CWaterMarkUserDef::SubKeyPath(const std::u16string& name) const
{
    return storeKey_ + u"\\" + Qvpf::WideToHexText(name);
}

HRESULT CWaterMarkUserDef::EnumNames(std::vector<std::u16string>* names)
{
    if (!names) return E_FAIL;
    names->clear();
    CCurrentUserRegAccess store(storeKey_);
    // A store key that does not exist is a normal empty list, not an error.
    if (!store.KeyExists()) return S_OK;
    std::vector<std::u16string> subKeys;
    // An enumeration that stops early does not end the method: the names already found are still
    // sorted and handed back, and the result reports the failure at the end.
    const bool whole = store.EnumSubKeys(&subKeys);
    // Each place is given once; what cannot take its place follows the ordered names, in registry order.
    const size_t n = subKeys.size();
    std::vector<std::optional<std::u16string>> places(n);
    std::vector<std::u16string> after;
    for (const std::u16string& subKey : subKeys) {
        const std::u16string name = Qvpf::HexTextToWide(subKey);
        if (name.empty()) continue;  // not a name this store wrote
        CCurrentUserRegAccess entry(storeKey_ + u"\\" + subKey);
        // A missing or mistyped "Order" counts as 0, so that entry competes for the first place.
        const DWORD order = ReadDword(entry, kOrder).value_or(0);
        // Suppose A, B and C are read in that order with 2, 0 and 0: A takes place 2, B takes
        // place 0, and C finds its place taken. Place 1 stays empty, and the list becomes B, A, C.
        if (order < n && !places[order]) places[order] = name;
        else after.push_back(name);
    }
    for (auto& place : places)
        if (place) names->push_back(std::move(*place));
    names->insert(names->end(), after.begin(), after.end());
    return whole ? S_OK : E_FAIL;
}

bool CWaterMarkUserDef::Exists(const std::u16string& name)
{
    std::vector<std::u16string> names;
    EnumNames(&names);
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Sub-keys are counted without decoding their names, so one that EnumNames skips is still included
// and uses up capacity in Save.
unsigned CWaterMarkUserDef::Count()
{
    CCurrentUserRegAccess store(storeKey_);
    std::vector<std::u16string> subKeys;
    if (!store.KeyExists()) return 0;
    store.EnumSubKeys(&subKeys);
    return static_cast<unsigned>(subKeys.size());
}

unsigned CWaterMarkUserDef::Capacity(Qvpf::IDataMgr* data)
{
    std::vector<std::string> options;
    // The test for an empty list also protects the unsigned subtraction below from wrapping round.
    if (!data || FAILED(data->EnumOptions("Watermark", &options, 0)) || options.empty()) return 0;
    return static_cast<unsigned>(options.size() - 1);
}

HRESULT CWaterMarkUserDef::Save(Qvpf::IDataMgr* data, const std::u16string& name)
{
    if (!data) return E_FAIL;
    CCurrentUserRegAccess entry(SubKeyPath(name));
    // The limit concerns new names alone; a stored watermark can be saved again even when the
    // store is full.
    if (!Exists(name)) {
        // Counted before the new sub-key is made, so the number is also the next free place: three
        // entries at 0 to 2 give the new one 3.
        const unsigned count = Count();
        if (count >= Capacity(data)) return E_FAIL;
        // The place is written first, and if that fails the settings are not written either.
        if (!entry.SetDword(kOrder, count)) return E_FAIL;
    }
    // A setting that cannot be read is passed over, so when saving over a stored name its earlier
    // value stays.
    for (const StoredValue& value : kValues) {
        const std::string setting = Setting(value);
        switch (value.kind) {
        case Kind::Keyword: {
            std::string keyword;
            if (SUCCEEDED(data->GetOption(setting, &keyword))) entry.SetString(value.name, Qvpf::Utf8ToWide(keyword));
            break;
        }
        case Kind::Text: {
            std::u16string text;
            if (SUCCEEDED(data->GetOption(setting, &text))) entry.SetString(value.name, text);
            break;
        }
        case Kind::Number: {
            int number = 0;
            // A negative number keeps its bits: -45 is stored as 4294967251, and the cast in Load
            // turns it back into -45.
            if (SUCCEEDED(data->GetOption(setting, &number))) entry.SetDword(value.name, static_cast<DWORD>(number));
            break;
        }
        case Kind::Font: {
            LOGFONTW font{};
            // The length goes in as the room available and comes back as the size delivered; a
            // font of any other size is not stored.
            DWORD length = sizeof font;
            if (SUCCEEDED(data->GetOptionBinary(setting, reinterpret_cast<BYTE*>(&font), &length)) &&
                length == sizeof font)
                entry.SetBinary(value.name, reinterpret_cast<const BYTE*>(&font), sizeof font);
            break;
        }
        }
    }
    return S_OK;
}

HRESULT CWaterMarkUserDef::Load(Qvpf::IDataMgr* data, const std::u16string& name)
{
    if (!data || !Exists(name)) return E_FAIL;
    std::string typeBefore;
    // Read before the loop below overwrites it, because the last step must know which kind was
    // replaced. If the read fails, the empty text counts as another kind.
    data->GetOption("wmType", &typeBefore);
    // Set by hand because the table has no entry for the name.
    data->SetOption("wmName", name);
    CCurrentUserRegAccess entry(SubKeyPath(name));
    for (const StoredValue& value : kValues) {
        const std::string setting = Setting(value);
        switch (value.kind) {
        case Kind::Keyword:
            if (auto text = ReadText(entry, value.name)) data->SetOption(setting, Qvpf::WideToUtf8(*text));
            break;
        case Kind::Text:
            if (auto text = ReadText(entry, value.name)) data->SetOption(setting, *text);
            break;
        case Kind::Number:
            if (auto number = ReadDword(entry, value.name)) data->SetOption(setting, static_cast<int>(*number));
            break;
        case Kind::Font:
            if (auto font = ReadFont(entry, value.name))
                data->SetOptionBinary(setting, reinterpret_cast<const BYTE*>(&*font), sizeof *font);
            break;
        }
    }
    // A PostScript printer cannot print a picture transparently: a picture replacing another kind goes behind.
    std::string pdl, options, typeAfter;
    // The new type is read back from the settings, not from the registry, since the stored value
    // may be missing or may not have been accepted. Going from a text to "Bitmap" triggers the
    // change; going from one "Bitmap" to another leaves the option alone.
    if (SUCCEEDED(data->GetOption("PDLKind", &pdl)) && pdl == "PS" &&
        SUCCEEDED(data->GetOption("WatermarkOptions", &options)) && options == "Transparency" &&
        SUCCEEDED(data->GetOption("wmType", &typeAfter)) && typeAfter != typeBefore && typeAfter == "Bitmap")
        data->SetOption("WatermarkOptions", std::string("Background"));
    return S_OK;
}

HRESULT CWaterMarkUserDef::Delete(const std::u16string& name)
{
    std::vector<std::u16string> names;
    // A partial list is refused, because places worked out from it could collide with those of
    // entries that were not read.
    if (FAILED(EnumNames(&names))) return E_FAIL;
    auto found = std::find(names.begin(), names.end(), name);
    if (found == names.end()) return E_FAIL;
    // Those after it take the places from its own on, which also closes any gap a damaged store had.
    for (auto it = found + 1; it != names.end(); ++it) {
        // Removing B from A, B, C, D moves C from index 2 to place 1 and D from index 3 to place
        // 2.
        const DWORD place = static_cast<DWORD>(it - names.begin() - 1);
        CCurrentUserRegAccess entry(SubKeyPath(*it));
        // An entry without a readable "Order" differs from any number and so gets one; an entry
        // already in its place is not written again.
        if (ReadDword(entry, kOrder) != place) entry.SetDword(kOrder, place);
    }
    // The sub-key goes last. Until then two entries may share a place, which EnumNames tolerates
    // without losing a name.
    return DeleteKey(name);
}

// The other entries keep their numbers, so a gap can remain; Delete is the method that renumbers.
// The sub-key is named relative to the store, hence the bare hexadecimal text and not SubKeyPath.
HRESULT CWaterMarkUserDef::DeleteKey(const std::u16string& name)
{
    CCurrentUserRegAccess store(storeKey_);
    return store.DeleteSubKey(Qvpf::WideToHexText(name)) ? S_OK : E_FAIL;
}

bool CWaterMarkUserDef::IsModified(Qvpf::IDataMgr* data)
{
    if (!data) return false;
    std::u16string name;
    if (FAILED(data->GetOption("wmName", &name))) return false;
    // The name is not checked for existence. If it is not stored, the first value already reads as
    // missing and the answer is true.
    CCurrentUserRegAccess entry(SubKeyPath(name));
    for (const StoredValue& value : kValues) {
        const std::string setting = Setting(value);
        switch (value.kind) {
        case Kind::Keyword: {
            std::string current;
            auto stored = ReadText(entry, value.name);
            // A setting that cannot be read also counts as a difference, here and for the other
            // kinds.
            if (!stored || FAILED(data->GetOption(setting, &current)) || current != Qvpf::WideToUtf8(*stored))
                return true;
            break;
        }
        case Kind::Text: {
            std::u16string current;
            auto stored = ReadText(entry, value.name);
            if (!stored || FAILED(data->GetOption(setting, &current)) || current != *stored) return true;
            break;
        }
        case Kind::Number: {
            int current = 0;
            auto stored = ReadDword(entry, value.name);
            // Compared as a DWORD, the form in which Save wrote it, so negative numbers match.
            if (!stored || FAILED(data->GetOption(setting, &current)) || static_cast<DWORD>(current) != *stored)
                return true;
            break;
        }
        case Kind::Font: {
            LOGFONTW current{};
            DWORD length = sizeof current;
            auto stored = ReadFont(entry, value.name);
            // The whole structure is compared byte by byte, including the units behind the face
            // name's terminator, so two fonts that would look alike can still count as different.
            if (!stored || FAILED(data->GetOptionBinary(setting, reinterpret_cast<BYTE*>(&current), &length)) ||
                length != sizeof current || std::memcmp(&current, &*stored, sizeof current) != 0)
                return true;
            break;
        }
        }
    }
    return false;
}

HRESULT CWaterMarkUserDef::SaveOrReloadCurrent(Qvpf::IDataMgr* data, bool reload)
{
    if (!data) return E_FAIL;
    std::u16string name;
    if (FAILED(data->GetOption("wmName", &name))) return E_FAIL;
    // The rules of the two methods apply unchanged: reloading a name that is not stored fails, and
    // saving one adds it if there is room.
    return reload ? Load(data, name) : Save(data, name);
}

}  // namespace Qvui
