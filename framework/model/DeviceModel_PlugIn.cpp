/*
 * Answers questions about a printer's features, options, device fonts and attributes by walking a
 * description tree, while the chosen option values live in a separate settings store. Name-based
 * calls first turn a name into a tree node and then run the node-based variant; a null node stands
 * for the top of the tree. Text values that refer to a string in a resource DLL are loaded through
 * the resource handler. Answers are raw pointers, so text that is built here is kept in the cache
 * or in one of two text pools instead of being returned from locals.
 */
#include "framework/model/DeviceModel_PlugIn.h"

#include <cstring>
#include <stdexcept>

#include "framework/description/ResourceAccess.h"
#include "framework/util/TextConversion.h"

namespace Qvpf {

namespace {

// A value that contains this marker is a reference to a string in a resource DLL, not the text
// itself. Both text readers below test for it.
constexpr char kStringRes[] = "RESDLL.StringRes.";
constexpr char16_t kUnknown[] = u"unknown";
constexpr DWORD kUnknownSize = sizeof(kUnknown);  // 7 characters and the zero: 16 bytes

// GetColorDevice hands out the address of one of these two bytes, so they need static storage and
// must not be written or freed by the receiver.
constexpr BYTE kFalse = 0;
constexpr BYTE kTrue = 1;

// The fixed answers for the paper-size feature, in micrometres.
constexpr RECT kA4Area = {0, 0, 210000, 297000};
// The same sheet as the area above, as width and height: 210000 by 297000 micrometres is 210 by
// 297 mm.
constexpr SIZE kA4Size = {210000, 297000};
// 1116000 micrometres is 1116 mm; the width below is 840 mm.
constexpr DWORD kMaxMediaHeight = 1116000;
constexpr DWORD kMaxMediaWidth = 840000;

// A null text contains nothing, so callers need no check of their own.
bool Contains(PCSTR text, const char* part) { return text && std::strstr(text, part) != nullptr; }

// The last resort of the display and register names. It reports success, so a caller cannot tell
// from the HRESULT that no name was found. The text is static and never goes into the cache, so
// the next request searches again.
HRESULT AnswerUnknown(DWORD* type, PBYTE* data, DWORD* size)
{
    if (type) *type = kADT_UNICODE;
    *data = reinterpret_cast<PBYTE>(const_cast<char16_t*>(kUnknown));
    *size = kUnknownSize;
    return S_OK;
}

}  // namespace

// A null settings store is allowed: the option calls then fail, and the load and attach calls do
// nothing. A null description is not allowed.
CDeviceModel_PlugIn::CDeviceModel_PlugIn(CDeviceDescription_PlugIn* description, void* privateDevmode, HANDLE printer,
                                         std::unique_ptr<CPrinterDriverSettings> settings)
    : description_(description), settings_(std::move(settings))
{
    (void)printer;  // the store is made over the printer by its creator
    // This has to come before the resource handler is made, because that step dereferences the
    // description.
    if (!description) throw std::invalid_argument("CDeviceModel_PlugIn");
    // The store works on the private DEVMODE that is attached here; SetOEMDevmode attaches another
    // one later.
    if (settings_) settings_->AttachOEMDevmode(privateDevmode);
    resources_ = std::make_unique<CResourceHandler>(description->GetSourceFolder());
}

CDeviceModel_PlugIn::~CDeviceModel_PlugIn() { description_ = nullptr; }

// Lists ----------------------------------------------------------------------------------------------------

HRESULT CDeviceModel_PlugIn::EnumFeatureNodes(std::vector<DxdNode>* nodes)
{
    // Unlike EnumFeatures, this yields nodes, which the node-based calls take directly without a
    // second search by name.
    if (!nodes) return E_FAIL;
    description_->FindAllNodes(nullptr, "*Feature:", nodes);
    return S_OK;
}

// The const_cast only fits the list to the interface's type; the strings come from the description
// and must not be written through the result.
HRESULT CDeviceModel_PlugIn::EnumFeatures(PCSTR** features, DWORD* count)
{
    if (!features || !count) return E_INVALIDARG;
    const char* const* values = nullptr;
    // Whatever error the description reports becomes E_FAIL here, while EnumNodeOptions passes its
    // error on unchanged.
    if (FAILED(description_->EnumValues(nullptr, &values, count, "*Feature:", false))) return E_FAIL;
    *features = const_cast<PCSTR*>(values);
    return S_OK;
}

// The options pointer is written only on success, so after a failure it still holds whatever the
// caller put there.
HRESULT CDeviceModel_PlugIn::EnumNodeOptions(const DxdNode* feature, PCSTR** options, DWORD* count)
{
    if (!options || !count) return E_FAIL;
    const char* const* values = nullptr;
    HRESULT hr = description_->EnumValues(feature, &values, count, "*Option:", false);
    if (SUCCEEDED(hr)) *options = const_cast<PCSTR*>(values);
    return hr;
}

// An unknown feature gives E_FAIL. The node is a local that is needed only while the options are
// listed.
HRESULT CDeviceModel_PlugIn::EnumOptions(PCSTR feature, PCSTR** options, DWORD* count)
{
    DxdNode node;
    if (!feature || FAILED(FindFeature(feature, &node))) return E_FAIL;
    return EnumNodeOptions(&node, options, count);
}

// Device fonts are entries at the top level of the description, beside the features, so the search
// starts from a null node.
HRESULT CDeviceModel_PlugIn::EnumDeviceFonts(PCSTR** fonts, DWORD* count)
{
    if (!fonts || !count) return E_INVALIDARG;
    const char* const* values = nullptr;
    if (FAILED(description_->EnumValues(nullptr, &values, count, "*DeviceFont:", false))) return E_FAIL;
    *fonts = const_cast<PCSTR*>(values);
    return S_OK;
}

// Options: the settings store keeps them ------------------------------------------------------------------

HRESULT CDeviceModel_PlugIn::GetOptionBinary(PCSTR feature, BYTE* buffer, DWORD* length)
{
    // Without a store there is no value to give. The other option calls fail in the same way.
    if (!settings_) return E_FAIL;
    return settings_->GetValueBinary(feature, buffer, length);
}

// Passes a null DEVMODE of size 0 to the store; the overload below passes the caller's DEVMODE
// instead.
HRESULT CDeviceModel_PlugIn::GetOption(PCSTR feature, PCSTR* option)
{
    if (!settings_) return E_FAIL;
    return settings_->GetValue(nullptr, 0, feature, option);
}

HRESULT CDeviceModel_PlugIn::GetOption(const DEVMODEW* devmode, DWORD devmodeSize, PCSTR feature, PCSTR* option)
{
    if (!settings_) return E_FAIL;
    return settings_->GetValue(devmode, devmodeSize, feature, option);
}

HRESULT CDeviceModel_PlugIn::SetOptionBinary(PCSTR feature, const BYTE* bytes, DWORD count)
{
    if (!settings_) return E_FAIL;
    return settings_->SetValueBinary(feature, bytes, count);
}

// Shares the path of the DEVMODE overload, so the null checks on the pair and on the store are
// made there.
HRESULT CDeviceModel_PlugIn::SetOption(const PRINT_FEATURE_OPTION* pair, DWORD* result)
{
    return SetOption(nullptr, 0, pair, result);
}

HRESULT CDeviceModel_PlugIn::SetOption(PDEVMODEW devmode, DWORD devmodeSize, const PRINT_FEATURE_OPTION* pair,
                                       DWORD* result)
{
    if (!pair || !settings_) return E_FAIL;
    HRESULT hr = settings_->SetValue(devmode, devmodeSize, pair->pszFeature, pair->pszOption);
    // The result is cleared only after a successful write; on failure the caller's value stays as
    // it was.
    if (SUCCEEDED(hr) && result) *result = 0;
    return hr;
}

HRESULT CDeviceModel_PlugIn::SetOptions(PDEVMODEW devmode, DWORD devmodeSize, BOOL resolveConflicts,
                                        const PRINT_FEATURE_OPTION* pairs, DWORD pairCount, DWORD* pairsWritten,
                                        DWORD* result)
{
    // A call that asks for conflict resolution is accepted only with exactly one pair. An empty
    // list fails either way.
    if (resolveConflicts && pairCount != 1) return E_FAIL;
    if (!pairs || pairCount == 0) return E_FAIL;
    HRESULT hr = SetOption(devmode, devmodeSize, &pairs[0], nullptr);
    if (SUCCEEDED(hr)) {
        if (result) *result = 0;
        if (pairsWritten) *pairsWritten = 1;
    }
    return hr;
}

bool CDeviceModel_PlugIn::SaveSettings(HANDLE printer, int kind)
{
    // Also false when there is no store, so false does not by itself mean that the write failed.
    return settings_ && settings_->Save(printer, kind);
}

void CDeviceModel_PlugIn::LoadSettings(HANDLE printer, int kind)
{
    if (settings_) settings_->Load(printer, kind);
}

void CDeviceModel_PlugIn::SetOEMDevmode(void* privateDevmode)
{
    if (settings_) settings_->AttachOEMDevmode(privateDevmode);
}

int CDeviceModel_PlugIn::GetAreaState(int area, PCSTR feature)
{
    // Without a store the answer is 3 for every area and feature.
    return settings_ ? settings_->GetAreaState(area, feature) : 3;
}

// Lookups ----------------------------------------------------------------------------------------------------

HRESULT CDeviceModel_PlugIn::FindFeature(PCSTR feature, DxdNode* out)
{
    // The null parent makes this a search at the top level. The lookups by feature name come
    // through here, so a null name ends as E_FAIL for them too.
    if (!feature) return E_FAIL;
    return description_->FindNode(nullptr, out, "*Feature:", feature);
}

// Searches below the given feature, so the same option name may occur under several features
// without confusion.
HRESULT CDeviceModel_PlugIn::FindOption(const DxdNode* feature, PCSTR option, DxdNode* out)
{
    if (!option) return E_FAIL;
    return description_->FindNode(feature, out, "*Option:", option);
}

// Returns a copy, and an empty string for a null node or a node without a value, so the result can
// go straight into a cache key.
std::string CDeviceModel_PlugIn::FeatureName(const DxdNode* feature)
{
    if (!feature) return {};
    const char* name = description_->GetNodeValue(feature);
    return name ? name : "";
}

// Puts a bare name into the form in which the description's keys are written: "PageSize" becomes
// "*PageSize:". A null name gives an empty string.
std::string CDeviceModel_PlugIn::MakeAttributeKey(PCSTR name)
{
    if (!name) return {};
    return std::string("*") + name + ":";
}

// Joins the three parts with a separator, so that each keeps its place even when one is absent.
// PageSize, CustomPageSize and ImageableArea give
// "*%*PageSize*%*CustomPageSize*%*ImageableArea*%*"; a null option leaves two separators side by
// side. Null and empty parts give the same key.
std::string CDeviceModel_PlugIn::MakeCacheKey(PCSTR feature, PCSTR option, PCSTR key)
{
    std::string text = "*%*";
    if (feature) text += feature;
    text += "*%*";
    if (option) text += option;
    text += "*%*";
    if (key) text += key;
    text += "*%*";
    return text;
}

bool CDeviceModel_PlugIn::ResolveResDllReference(PCSTR text, std::u16string* dlls, DWORD* id)
{
    // The qualified name reaches the free function of the namespace; unqualified, the name would
    // find this member instead.
    return Qvpf::ResolveResDllReference(description_, text, dlls, id);
}

// Equal text yields the same pointer and does not grow the pool. Callers keep the raw pointer, so
// entries must not be moved or removed while an answer may still be in use.
PCWSTR CDeviceModel_PlugIn::InternWideText(PCSTR text)
{
    if (!text) return nullptr;
    return textPool_.insert(Utf8ToWide(text)).first->c_str();
}

// Allocates with new[] and counts the size in bytes with the terminating zero: a text of 7
// characters takes (7 + 1) * 2 = 16 bytes. The callers pass the block to the cache and then return
// the same pointer, so it must stay allocated after that.
PBYTE CDeviceModel_PlugIn::NewWideBlock(const std::u16string& text, DWORD* size)
{
    const size_t bytes = (text.size() + 1) * sizeof(char16_t);
    auto* block = new BYTE[bytes];
    std::memcpy(block, text.c_str(), bytes);
    *size = static_cast<DWORD>(bytes);
    return block;
}

// For answers that have no cache key: the text goes into a pool, where equal texts share one
// entry. The receiver gets a pointer into the pool and must not free it. The size is in bytes and
// includes the zero.
PBYTE CDeviceModel_PlugIn::KeepWide(const std::u16string& text, DWORD* size)
{
    const std::u16string& kept = *keptTexts_.insert(text).first;
    *size = static_cast<DWORD>((kept.size() + 1) * sizeof(char16_t));
    return reinterpret_cast<PBYTE>(const_cast<char16_t*>(kept.c_str()));
}

// Text lookups -------------------------------------------------------------------------------------------------

HRESULT CDeviceModel_PlugIn::GetAttributeText(const DxdNode* node, PCSTR key, DWORD* type, PBYTE* data, DWORD* size)
{
    // The type pointer is not checked, because callers that know the kind of answer pass null for
    // it.
    if (!key || !data || !size) return E_FAIL;
    // An empty key is told apart from a missing attribute: it gives E_INVALIDARG before the tree
    // is searched.
    if (!*key) return E_INVALIDARG;
    DxdNode child;
    HRESULT hr = description_->GetChildNode(node, &child, key, 0);
    // The description's own error is passed on, and GetDefaultOption relies on a failure here to
    // try its second key.
    if (FAILED(hr)) return hr;
    const char* value = nullptr;
    DWORD valueSize = 0;
    // A node can exist without a value, so the pointer is tested as well as the lookup result.
    description_->GetNodeValue(&child, &value, &valueSize);
    if (!value) return E_FAIL;
    if (type) *type = kADT_ASCII;
    *data = reinterpret_cast<PBYTE>(const_cast<char*>(value));
    *size = valueSize;
    // Plain text ends here, with the outputs already pointing at the description's value and no
    // copy made. For a reference they are overwritten below; if loading fails they still hold the
    // reference, so a caller must check the HRESULT before using them.
    if (!Contains(value, kStringRes)) return S_OK;

    DWORD cachedType = 0;
    // The key is the reference text itself, not feature and option, so attributes that refer to
    // the same string share one loaded copy.
    if (cache_.Lookup(value, &cachedType, data, size)) {
        if (type) *type = cachedType;
        return S_OK;
    }
    std::u16string dlls, text;
    DWORD id = 0;
    // The reference is first split into DLL names and a string id, then the string is loaded. If
    // either step fails nothing is cached, and the next request tries again.
    if (!ResolveResDllReference(value, &dlls, &id) || !resources_->LoadResourceString(dlls, id, &text)) return E_FAIL;
    std::string utf8 = WideToUtf8(text);
    // The extra byte is for the zero, which is copied and counted too: a string of 6 bytes gives a
    // block and a size of 7.
    auto* block = new BYTE[utf8.size() + 1];
    std::memcpy(block, utf8.c_str(), utf8.size() + 1);
    cache_.Store(value, kADT_ASCII, block, static_cast<DWORD>(utf8.size() + 1));
    *data = block;
    *size = static_cast<DWORD>(utf8.size() + 1);
    return S_OK;
}

// Reads the same values as GetAttributeText, but delivers them as UTF-16 in the caller's string
// and caches nothing. Callers decide how the text is kept, and they must pass a valid key and
// output string.
HRESULT CDeviceModel_PlugIn::ReadTextW(const DxdNode* node, PCSTR key, std::u16string* out)
{
    DxdNode child;
    HRESULT hr = description_->GetChildNode(node, &child, key, 0);
    if (FAILED(hr)) return hr;
    const char* value = nullptr;
    DWORD valueSize = 0;
    description_->GetNodeValue(&child, &value, &valueSize);
    if (!value) return E_FAIL;
    // Plain description text is taken as UTF-8 and widened.
    if (!Contains(value, kStringRes)) {
        *out = Utf8ToWide(value);
        return S_OK;
    }
    std::u16string dlls;
    DWORD id = 0;
    // The resource string is already UTF-16, so it goes directly into the output without the
    // detour through UTF-8 that the narrow reader makes.
    if (!ResolveResDllReference(value, &dlls, &id) || !resources_->LoadResourceString(dlls, id, out)) return E_FAIL;
    return S_OK;
}

HRESULT CDeviceModel_PlugIn::GetAttributeTextW(const DxdNode* node, PCSTR key, DWORD* type, PBYTE* data, DWORD* size)
{
    if (!key || !data || !size) return E_FAIL;
    if (!*key) return E_INVALIDARG;
    std::u16string text;
    // The text lands in a local string, so it has to be moved into the pool below before a pointer
    // to it can be returned.
    HRESULT hr = ReadTextW(node, key, &text);
    if (FAILED(hr)) return hr;
    if (type) *type = kADT_UNICODE;
    *data = KeepWide(text, size);
    return S_OK;
}

// The null node selects the global attributes at the top of the description; the null type says
// that the caller already expects narrow text.
HRESULT CDeviceModel_PlugIn::GetGlobalAttributeText(PCSTR key, PBYTE* data, DWORD* size)
{
    return GetAttributeText(nullptr, key, nullptr, data, size);
}

HRESULT CDeviceModel_PlugIn::GetNodeAttributeTextW(const DxdNode* node, PCSTR key, PBYTE* data, DWORD* size)
{
    return GetAttributeTextW(node, key, nullptr, data, size);
}

HRESULT CDeviceModel_PlugIn::GetNodeAttributeText(const DxdNode* node, PCSTR key, PBYTE* data, DWORD* size)
{
    return GetAttributeText(node, key, nullptr, data, size);
}

HRESULT CDeviceModel_PlugIn::GetNodeOptionAttributeTextW(const DxdNode* feature, PCSTR option, PCSTR key, PBYTE* data,
                                                         DWORD* size)
{
    // An option's attributes hang below its own node, so the option is found first and the read
    // starts from there.
    DxdNode entry;
    HRESULT hr = FindOption(feature, option, &entry);
    if (FAILED(hr)) return hr;
    return GetAttributeTextW(&entry, key, nullptr, data, size);
}

HRESULT CDeviceModel_PlugIn::GetNodeOptionAttributeText(const DxdNode* feature, PCSTR option, PCSTR key, PBYTE* data,
                                                        DWORD* size)
{
    DxdNode entry;
    HRESULT hr = FindOption(feature, option, &entry);
    if (FAILED(hr)) return hr;
    return GetAttributeText(&entry, key, nullptr, data, size);
}

// An unknown feature gives E_FAIL, whereas errors from the option or attribute lookup are passed
// on as they are. ResolveBitmap uses this to follow its references.
HRESULT CDeviceModel_PlugIn::GetOptionAttributeText(PCSTR feature, PCSTR option, PCSTR key, PBYTE* data, DWORD* size)
{
    DxdNode node;
    if (FAILED(FindFeature(feature, &node))) return E_FAIL;
    return GetNodeOptionAttributeText(&node, option, key, data, size);
}

HRESULT CDeviceModel_PlugIn::GetDeviceFontAttributeTextW(PCSTR font, PCSTR key, PBYTE* data, DWORD* size)
{
    if (!font) return E_FAIL;
    DxdNode entry;
    // Fonts are found by name at the top level, not below a feature.
    HRESULT hr = description_->FindNode(nullptr, &entry, "*DeviceFont:", font);
    if (FAILED(hr)) return hr;
    return GetAttributeTextW(&entry, key, nullptr, data, size);
}

// Display names -------------------------------------------------------------------------------------------------

HRESULT CDeviceModel_PlugIn::CachedNameW(const DxdNode* entry, const std::string& cacheKey, DWORD* type, PBYTE* data,
                                         DWORD* size, bool* found)
{
    *found = false;
    // Callers must look at the found flag, not at the HRESULT: the result is S_OK even when there
    // is no name.
    DWORD cachedType = 0;
    if (cache_.Lookup(cacheKey, &cachedType, data, size)) {
        if (type) *type = cachedType;
        *found = true;
        return S_OK;
    }
    std::u16string text;
    // The resource name is preferred and "*Name:" is the fallback. When both are missing, nothing
    // is stored and found stays false, so the caller can choose its own substitute.
    if (FAILED(ReadTextW(entry, "*rcNameID:", &text)) && FAILED(ReadTextW(entry, "*Name:", &text))) return S_OK;
    // This call also sets the size, which the store on the next line needs.
    PBYTE block = NewWideBlock(text, size);
    cache_.Store(cacheKey, kADT_UNICODE, block, *size);
    if (type) *type = kADT_UNICODE;
    *data = block;
    *found = true;
    return S_OK;
}

HRESULT CDeviceModel_PlugIn::LoadFeatureDisplayName(const DxdNode* feature, DWORD* type, PBYTE* data, DWORD* size)
{
    // The variants that begin with Load skip the cache and return the lookup error, where their
    // Get counterparts answer "unknown" with S_OK.
    if (!data || !size) return E_FAIL;
    std::u16string text;
    HRESULT hr = ReadTextW(feature, "*rcNameID:", &text);
    if (FAILED(hr)) hr = ReadTextW(feature, "*Name:", &text);
    if (FAILED(hr)) return hr;
    if (type) *type = kADT_UNICODE;
    *data = KeepWide(text, size);
    return S_OK;
}

HRESULT CDeviceModel_PlugIn::GetFeatureDisplayName(const DxdNode* feature, DWORD* type, PBYTE* data, DWORD* size)
{
    if (!data || !size) return E_FAIL;
    // The name is needed only for the cache key; the text itself is read from the node.
    std::string name = FeatureName(feature);
    bool found = false;
    CachedNameW(feature, MakeCacheKey(name.c_str(), nullptr, "DisplayName"), type, data, size, &found);
    return found ? S_OK : AnswerUnknown(type, data, size);
}

HRESULT CDeviceModel_PlugIn::LoadOptionDisplayName(const DxdNode* feature, PCSTR option, DWORD* type, PBYTE* data,
                                                   DWORD* size)
{
    if (!data || !size) return E_FAIL;
    DxdNode entry;
    HRESULT hr = FindOption(feature, option, &entry);
    if (FAILED(hr)) return hr;
    // The feature variant reads just the two name keys of whatever node it gets, so it serves
    // option nodes as well, and device fonts further down.
    return LoadFeatureDisplayName(&entry, type, data, size);
}

HRESULT CDeviceModel_PlugIn::GetOptionDisplayName(const DxdNode* feature, PCSTR option, DWORD* type, PBYTE* data,
                                                  DWORD* size)
{
    if (!option || !data || !size) return E_FAIL;
    std::string name = FeatureName(feature);
    DxdNode entry;
    bool found = false;
    // An option that the description does not list is no error yet, since the number features
    // below accept such options.
    if (SUCCEEDED(FindOption(feature, option, &entry)))
        CachedNameW(&entry, MakeCacheKey(name.c_str(), option, "DisplayName"), type, data, size, &found);
    if (found) return S_OK;
    // Options of a number feature are their own names.
    DxdNode input;
    // For a feature whose input type is Integer, an option such as "25" is answered as the text
    // "25", with a size of (2 + 1) * 2 = 6 bytes. Without this step it would be shown as
    // "unknown".
    if (SUCCEEDED(description_->GetChildNode(feature, &input, "*InputType:", 0))) {
        const char* kind = description_->GetNodeValue(&input);
        if (kind && std::strcmp(kind, "Integer") == 0) {
            PCWSTR text = InternWideText(option);
            if (type) *type = kADT_UNICODE;
            *data = reinterpret_cast<PBYTE>(const_cast<char16_t*>(text));
            *size = static_cast<DWORD>((std::char_traits<char16_t>::length(text) + 1) * sizeof(char16_t));
            return S_OK;
        }
    }
    return AnswerUnknown(type, data, size);
}

HRESULT CDeviceModel_PlugIn::LoadOptionRegisterName(const DxdNode* feature, PCSTR option, DWORD* type, PBYTE* data,
                                                    DWORD* size)
{
    // Gives the lookup error when the option or its register name is missing, so a caller can tell
    // that from a real name.
    if (!data || !size) return E_FAIL;
    DxdNode entry;
    HRESULT hr = FindOption(feature, option, &entry);
    if (FAILED(hr)) return hr;
    return GetAttributeTextW(&entry, "*rcRegisterNameID:", type, data, size);
}

HRESULT CDeviceModel_PlugIn::GetOptionRegisterName(const DxdNode* feature, PCSTR option, DWORD* type, PBYTE* data,
                                                   DWORD* size)
{
    if (!option || !data || !size) return E_FAIL;
    std::string name = FeatureName(feature);
    // The last part of the key differs from "DisplayName", so both names of one option can be
    // cached side by side.
    const std::string cacheKey = MakeCacheKey(name.c_str(), option, "*rcRegisterNameID:");
    DWORD cachedType = 0;
    if (cache_.Lookup(cacheKey, &cachedType, data, size)) {
        if (type) *type = cachedType;
        return S_OK;
    }
    DxdNode entry;
    std::u16string text;
    // There is no fallback to the display name: a missing register name is answered as "unknown",
    // and that answer is not cached.
    if (FAILED(FindOption(feature, option, &entry)) || FAILED(ReadTextW(&entry, "*rcRegisterNameID:", &text)))
        return AnswerUnknown(type, data, size);
    PBYTE block = NewWideBlock(text, size);
    cache_.Store(cacheKey, kADT_UNICODE, block, *size);
    if (type) *type = kADT_UNICODE;
    *data = block;
    return S_OK;
}

HRESULT CDeviceModel_PlugIn::LoadDeviceFontDisplayName(PCSTR font, DWORD* type, PBYTE* data, DWORD* size)
{
    if (!font || !data || !size) return E_FAIL;
    DxdNode entry;
    HRESULT hr = description_->FindNode(nullptr, &entry, "*DeviceFont:", font);
    if (FAILED(hr)) return hr;
    return LoadFeatureDisplayName(&entry, type, data, size);
}

HRESULT CDeviceModel_PlugIn::GetDeviceFontDisplayName(PCSTR font, DWORD* type, PBYTE* data, DWORD* size)
{
    if (!font || !data || !size) return E_FAIL;
    DxdNode entry;
    bool found = false;
    // The font name takes the feature's place in the cache key, and the option part stays empty.
    if (SUCCEEDED(description_->FindNode(nullptr, &entry, "*DeviceFont:", font)))
        CachedNameW(&entry, MakeCacheKey(font, nullptr, "DisplayName"), type, data, size, &found);
    return found ? S_OK : AnswerUnknown(type, data, size);
}

HRESULT CDeviceModel_PlugIn::GetDefaultOption(const DxdNode* feature, DWORD* type, PBYTE* data, DWORD* size)
{
    // When the feature has no readable "*DefaultOption:", the value found under "*Option:" serves
    // as the default. If that fails too, the caller gets the second error.
    HRESULT hr = GetAttributeText(feature, "*DefaultOption:", type, data, size);
    if (SUCCEEDED(hr)) return hr;
    return GetAttributeText(feature, "*Option:", type, data, size);
}

// Bitmaps ------------------------------------------------------------------------------------------------------

HRESULT CDeviceModel_PlugIn::ResolveBitmap(const DxdNode* entry, PCSTR key, DWORD* type, PBYTE* data, DWORD* size)
{
    if (!key || !data || !size) return E_FAIL;
    PBYTE text = nullptr;
    DWORD textSize = 0;
    HRESULT hr = GetAttributeText(entry, key, nullptr, &text, &textSize);
    if (FAILED(hr)) return hr;
    // Copied into a string first, because the reference is cut into parts while further lookups
    // run.
    std::string reference(reinterpret_cast<const char*>(text));
    // The reference has the form feature.option.rest. For "RESDLL.Images.12" the dots are at 6 and
    // 13, so the feature is "RESDLL", the option is the 13 - 6 - 1 = 6 characters "Images", and
    // the rest is "12".
    size_t first = reference.find('.');
    size_t second = first == std::string::npos ? std::string::npos : reference.find('.', first + 1);
    // Fewer than two dots cannot name a feature and an option. Dots after the second one stay in
    // the rest.
    if (second == std::string::npos) return E_FAIL;
    std::string feature = reference.substr(0, first);
    std::string option = reference.substr(first + 1, second - first - 1);
    PBYTE names = nullptr;
    DWORD namesSize = 0;
    // The option that the reference names supplies the first half of the answer through its
    // "*Name:". With "ui.dll" there, the example becomes "ui.dll=12", which takes 10 bytes with
    // its zero.
    if (FAILED(GetOptionAttributeText(feature.c_str(), option.c_str(), "*Name:", &names, &namesSize))) return E_FAIL;
    std::string answer = std::string(reinterpret_cast<const char*>(names)) + "=" + reference.substr(second + 1);
    // Each call allocates a new block that nothing here keeps. GetFeatureBitmap and
    // GetOptionBitmap pass it to the cache; a direct caller of the Resolve methods is left holding
    // it.
    auto* block = new BYTE[answer.size() + 1];
    std::memcpy(block, answer.c_str(), answer.size() + 1);
    if (type) *type = kADT_ASCII;
    *data = block;
    *size = static_cast<DWORD>(answer.size() + 1);
    return S_OK;
}

HRESULT CDeviceModel_PlugIn::ResolveFeatureBitmap(const DxdNode* feature, PCSTR key, DWORD* type, PBYTE* data,
                                                  DWORD* size)
{
    return ResolveBitmap(feature, key, type, data, size);
}

HRESULT CDeviceModel_PlugIn::ResolveOptionBitmap(const DxdNode* feature, PCSTR option, PCSTR key, DWORD* type,
                                                 PBYTE* data, DWORD* size)
{
    // The reference stands on the option's own node, while the feature and option that it names
    // are looked up from the top again.
    DxdNode entry;
    HRESULT hr = FindOption(feature, option, &entry);
    if (FAILED(hr)) return hr;
    return ResolveBitmap(&entry, key, type, data, size);
}

HRESULT CDeviceModel_PlugIn::GetFeatureBitmap(const DxdNode* feature, PCSTR key, DWORD* type, PBYTE* data,
                                              DWORD* size)
{
    if (!key || !data || !size) return E_FAIL;
    // The attribute key is part of the cache key, so "*Bitmap:" and "*Bitmap2:" of one feature do
    // not overwrite each other.
    const std::string cacheKey = MakeCacheKey(FeatureName(feature).c_str(), nullptr, key);
    DWORD cachedType = 0;
    if (cache_.Lookup(cacheKey, &cachedType, data, size)) {
        if (type) *type = cachedType;
        return S_OK;
    }
    // Received in a local, because the cache needs the type even when the caller passes a null
    // type pointer.
    DWORD newType = 0;
    HRESULT hr = ResolveFeatureBitmap(feature, key, &newType, data, size);
    if (FAILED(hr)) return hr;
    // The block that was just resolved goes into the cache and is also the caller's answer, so the
    // caller must not free it.
    cache_.Store(cacheKey, newType, *data, *size);
    if (type) *type = newType;
    return S_OK;
}

HRESULT CDeviceModel_PlugIn::GetOptionBitmap(const DxdNode* feature, PCSTR option, PCSTR key, DWORD* type,
                                             PBYTE* data, DWORD* size)
{
    if (!option || !key || !data || !size) return E_FAIL;
    // With the option in the key, the bitmaps of one feature's options stay apart.
    const std::string cacheKey = MakeCacheKey(FeatureName(feature).c_str(), option, key);
    DWORD cachedType = 0;
    if (cache_.Lookup(cacheKey, &cachedType, data, size)) {
        if (type) *type = cachedType;
        return S_OK;
    }
    DWORD newType = 0;
    HRESULT hr = ResolveOptionBitmap(feature, option, key, &newType, data, size);
    // A failed resolution is returned as it is and not cached, so it is tried again at the next
    // request.
    if (FAILED(hr)) return hr;
    cache_.Store(cacheKey, newType, *data, *size);
    if (type) *type = newType;
    return S_OK;
}

// Paper-size constants --------------------------------------------------------------------------------------

HRESULT CDeviceModel_PlugIn::CachedConstant(PCSTR feature, PCSTR option, PCSTR key, DWORD type, const void* value,
                                            DWORD valueSize, DWORD* outType, PBYTE* data, DWORD* size)
{
    // Gives a fixed value the same treatment as a looked-up one: the first request copies it into
    // a block for the cache, and later ones get that block. The constants themselves are never
    // handed out.
    if (!data || !size) return E_FAIL;
    const std::string cacheKey = MakeCacheKey(feature, option, key);
    DWORD cachedType = 0;
    if (!cache_.Lookup(cacheKey, &cachedType, data, size)) {
        auto* block = new BYTE[valueSize];
        std::memcpy(block, value, valueSize);
        cache_.Store(cacheKey, type, block, valueSize);
        cachedType = type;
        *data = block;
        *size = valueSize;
    }
    if (outType) *outType = cachedType;
    return S_OK;
}

HRESULT CDeviceModel_PlugIn::GetImageableArea(PCSTR feature, PCSTR option, DWORD* type, PBYTE* data, DWORD* size)
{
    // The feature and option serve only to form the cache key; the rectangle is the same for
    // whichever option is asked.
    return CachedConstant(feature, option, "ImageableArea", kADT_RECT, &kA4Area, sizeof(kA4Area), type, data, size);
}

HRESULT CDeviceModel_PlugIn::GetPaperDimension(PCSTR feature, PCSTR option, DWORD* type, PBYTE* data, DWORD* size)
{
    return CachedConstant(feature, option, "PaperDimension", kADT_SIZE, &kA4Size, sizeof(kA4Size), type, data, size);
}

HRESULT CDeviceModel_PlugIn::GetHWMargins(PCSTR feature, PCSTR option, DWORD* type, PBYTE* data, DWORD* size)
{
    return CachedConstant(feature, option, "HWMargins", kADT_RECT, &kA4Area, sizeof(kA4Area), type, data, size);
}

HRESULT CDeviceModel_PlugIn::GetMaxMediaHeight(PCSTR feature, PCSTR option, DWORD* type, PBYTE* data, DWORD* size)
{
    // The size passed is that of the DWORD itself, so the answer is 4 bytes of binary data and not
    // text.
    return CachedConstant(feature, option, "MaxMediaHeight", kADT_DWORD, &kMaxMediaHeight, sizeof(kMaxMediaHeight),
                          type, data, size);
}

HRESULT CDeviceModel_PlugIn::GetMaxMediaWidth(PCSTR feature, PCSTR option, DWORD* type, PBYTE* data, DWORD* size)
{
    return CachedConstant(feature, option, "MaxMediaWidth", kADT_DWORD, &kMaxMediaWidth, sizeof(kMaxMediaWidth), type,
                          data, size);
}

// Attributes -----------------------------------------------------------------------------------------------------

HRESULT CDeviceModel_PlugIn::GetNodeFeatureAttribute(const DxdNode* feature, PCSTR key, DWORD* type, PBYTE* data,
                                                     DWORD* size)
{
    // The type is required here, although the helpers below would accept null for it.
    if (!key || !type || !data || !size) return E_FAIL;
    // Asked for every feature attribute read: the first letters rule out the named keys for most.
    if (key[0] == 'D') {
        if (std::strcmp(key, "DisplayName") == 0) return GetFeatureDisplayName(feature, type, data, size);
        // The bare name "DefaultOption" gets the fallback to "*Option:"; the raw key
        // "*DefaultOption:" goes to the plain lookup and does not.
        if (std::strcmp(key, "DefaultOption") == 0) return GetDefaultOption(feature, type, data, size);
    } else if (key[0] == '*' && key[1] == 'B') {
        if (std::strcmp(key, "*Bitmap:") == 0 || std::strcmp(key, "*Bitmap2:") == 0)
            return GetFeatureBitmap(feature, key, type, data, size);
    }
    // Other keys go to the description exactly as given, so they must already be in its "*Name:"
    // form. An empty key also arrives here and gives E_INVALIDARG.
    return GetAttributeText(feature, key, type, data, size);
}

HRESULT CDeviceModel_PlugIn::GetFeatureAttribute(PCSTR feature, PCSTR key, DWORD* type, PBYTE* data, DWORD* size)
{
    DxdNode node;
    // Covers a null feature name as well, since FindFeature refuses it.
    if (FAILED(FindFeature(feature, &node))) return E_FAIL;
    return GetNodeFeatureAttribute(&node, key, type, data, size);
}

HRESULT CDeviceModel_PlugIn::GetWaterMarkOptionAttribute(const DxdNode* feature, PCSTR option, PCSTR key, DWORD* type,
                                                         PBYTE* data, DWORD* size)
{
    if (!option || !key || !data || !size) return E_FAIL;
    // The option is looked up before the cache, so an unknown option fails even for the keys that
    // are cached.
    DxdNode entry;
    HRESULT hr = FindOption(feature, option, &entry);
    if (FAILED(hr)) return hr;
    // These keys are answered in UTF-16, the rest as narrow text. "*Bitmap:" is in the list too,
    // so for these watermarks it is read as text and not resolved through ResolveBitmap.
    static constexpr const char* kWideKeys[] = {"*Name:", "*Text:", "*Bitmap:", "*FontFaceName:"};
    for (const char* wide : kWideKeys) {
        if (std::strcmp(key, wide) != 0) continue;
        const std::string cacheKey = MakeCacheKey(FeatureName(feature).c_str(), option, key);
        DWORD cachedType = 0;
        if (cache_.Lookup(cacheKey, &cachedType, data, size)) {
            if (type) *type = cachedType;
            return S_OK;
        }
        std::u16string text;
        hr = ReadTextW(&entry, key, &text);
        // A missing text is reported as an error here, not replaced by "unknown" as a display name
        // would be.
        if (FAILED(hr)) return hr;
        PBYTE block = NewWideBlock(text, size);
        cache_.Store(cacheKey, kADT_UNICODE, block, *size);
        if (type) *type = kADT_UNICODE;
        *data = block;
        return S_OK;
    }
    return GetAttributeText(&entry, key, type, data, size);
}

HRESULT CDeviceModel_PlugIn::GetNodeOptionAttribute(const DxdNode* feature, PCSTR option, PCSTR key, DWORD* type,
                                                    PBYTE* data, DWORD* size)
{
    if (!option || !key || !type || !data || !size) return E_FAIL;
    // The name as the description holds it: this runs for every option attribute asked.
    const char* const held = feature ? description_->GetNodeValue(feature) : nullptr;
    // An empty name stands in for a missing one, so the comparisons below never see a null pointer
    // and simply do not match.
    const char* const name = held ? held : "";
    // The display name first: the predefined watermarks' own attributes answer "*Name:" in UTF-16, never this.
    if (std::strcmp(key, "DisplayName") == 0) return GetOptionDisplayName(feature, option, type, data, size);
    // This comes before the general bitmap branch, which would otherwise take "*Bitmap:" and
    // resolve it as a reference.
    if (std::strcmp(name, "WaterMarkDefaultList") == 0)
        return GetWaterMarkOptionAttribute(feature, option, key, type, data, size);
    // PageSize options do not enter the bitmap and register-name branch further down; their
    // remaining keys go to the plain lookup at the end.
    if (std::strcmp(name, "PageSize") == 0) {
        // The custom size and the limits of the paper path are fixed answers, whatever the description says.
        if (std::strcmp(option, "CustomPageSize") == 0) {
            // These answers come before the option is searched for, so they are given even when
            // the description does not list the option.
            if (std::strcmp(key, "ImageableArea") == 0) return GetImageableArea(name, option, type, data, size);
            if (std::strcmp(key, "PaperDimension") == 0) return GetPaperDimension(name, option, type, data, size);
        } else {
            // The custom size does not get these three keys; for it they fall through to the
            // description like any other key.
            if (std::strcmp(key, "HWMargins") == 0) return GetHWMargins(name, option, type, data, size);
            if (std::strcmp(key, "MaxMediaHeight") == 0) return GetMaxMediaHeight(name, option, type, data, size);
            if (std::strcmp(key, "MaxMediaWidth") == 0) return GetMaxMediaWidth(name, option, type, data, size);
        }
    } else {
        // Unlike a feature, an option also has "*Icon:" resolved as a bitmap reference.
        if (std::strcmp(key, "*Bitmap:") == 0 || std::strcmp(key, "*Bitmap2:") == 0 ||
            std::strcmp(key, "*Icon:") == 0)
            return GetOptionBitmap(feature, option, key, type, data, size);
        if (std::strcmp(key, "*rcRegisterNameID:") == 0)
            return GetOptionRegisterName(feature, option, type, data, size);
    }
    // What no special case has taken is read from the option's own node, and only here does an
    // unknown option become an error for it.
    DxdNode entry;
    HRESULT hr = FindOption(feature, option, &entry);
    if (FAILED(hr)) return hr;
    return GetAttributeText(&entry, key, type, data, size);
}

HRESULT CDeviceModel_PlugIn::GetOptionAttribute(PCSTR feature, PCSTR option, PCSTR key, DWORD* type, PBYTE* data,
                                                DWORD* size)
{
    DxdNode node;
    // The feature name is resolved once here; the node variant then reads the name back from the
    // node to pick its special cases.
    if (FAILED(FindFeature(feature, &node))) return E_FAIL;
    return GetNodeOptionAttribute(&node, option, key, type, data, size);
}

HRESULT CDeviceModel_PlugIn::GetColorDevice(const DxdNode* node, PCSTR key, DWORD* type, PBYTE* data, DWORD* size)
{
    PBYTE text = nullptr;
    DWORD textSize = 0;
    HRESULT hr = GetAttributeText(node, key, nullptr, &text, &textSize);
    if (FAILED(hr)) return hr;
    const char* value = reinterpret_cast<const char*>(text);
    // Just these two spellings mean false, and any other text counts as true. A missing attribute
    // has already returned its error above, so it is not reported as false.
    const bool off = std::strcmp(value, "FALSE") == 0 || std::strcmp(value, "False") == 0;
    if (type) *type = kADT_BOOL;
    *data = const_cast<PBYTE>(off ? &kFalse : &kTrue);
    *size = 1;
    return S_OK;
}

HRESULT CDeviceModel_PlugIn::GetProduct(const DxdNode* node, PCSTR key, DWORD* type, PBYTE* data, DWORD* size)
{
    // The data still points at the shared text. Only the caller's size is shortened below, so 4
    // stored bytes are reported as 3, and the receiver must not rely on a terminating zero.
    HRESULT hr = GetAttributeText(node, key, nullptr, data, size);
    if (FAILED(hr)) return hr;
    if (type) *type = kADT_BINARY;
    *size -= 1;  // the text without its zero
    return S_OK;
}

HRESULT CDeviceModel_PlugIn::GetGlobalAttribute(PCSTR key, DWORD* type, PBYTE* data, DWORD* size)
{
    if (!key || !type || !data || !size) return E_FAIL;
    // The bare names select the converted answers. The raw keys "*ColorDevice:" and "*Product:"
    // miss both comparisons and return the plain text.
    if (std::strcmp(key, "ColorDevice") == 0) return GetColorDevice(nullptr, "*ColorDevice:", type, data, size);
    if (std::strcmp(key, "Product") == 0) return GetProduct(nullptr, "*Product:", type, data, size);
    return GetAttributeText(nullptr, key, type, data, size);
}

HRESULT CDeviceModel_PlugIn::GetDeviceFontAttribute(PCSTR font, PCSTR key, DWORD* type, PBYTE* data, DWORD* size)
{
    if (!font || !key || !type || !data || !size) return E_FAIL;
    // This answer falls back to "unknown", so asking for the display name of an unlisted font
    // succeeds, while other keys fail for it.
    if (std::strcmp(key, "DisplayName") == 0) return GetDeviceFontDisplayName(font, type, data, size);
    DxdNode entry;
    HRESULT hr = description_->FindNode(nullptr, &entry, "*DeviceFont:", font);
    if (FAILED(hr)) return hr;
    return GetAttributeText(&entry, key, type, data, size);
}

// Attribute sets ---------------------------------------------------------------------------------------------------

HRESULT CDeviceModel_PlugIn::GetAttributeSet(const DxdNode* node, PCSTR key, CDDAttribute* set)
{
    // Hands out the attribute's node instead of its text, so nothing is loaded from a resource DLL
    // and no cache is involved.
    if (!key || !set) return E_FAIL;
    if (!*key) return E_INVALIDARG;
    DxdNode child;
    HRESULT hr = description_->GetChildNode(node, &child, key, 0);
    // The set is bound to the description and the child node only on success; after a failure it
    // keeps its earlier content.
    if (SUCCEEDED(hr)) set->Assign(description_, child);
    return hr;
}

HRESULT CDeviceModel_PlugIn::GetGlobalAttributeSet(PCSTR key, CDDAttribute* set)
{
    // A null key is refused here; the null node then selects the top level.
    if (!key) return E_FAIL;
    return GetAttributeSet(nullptr, key, set);
}

HRESULT CDeviceModel_PlugIn::GetNodeAttributeSet(const DxdNode* node, PCSTR key, CDDAttribute* set)
{
    return GetAttributeSet(node, key, set);
}

HRESULT CDeviceModel_PlugIn::GetFeatureAttributeSet(PCSTR feature, PCSTR key, CDDAttribute* set)
{
    DxdNode node;
    // A failed feature lookup is reported as E_FAIL, whatever the description's own error was.
    if (FAILED(FindFeature(feature, &node))) return E_FAIL;
    return GetAttributeSet(&node, key, set);
}

HRESULT CDeviceModel_PlugIn::GetNodeOptionAttributeSet(const DxdNode* feature, PCSTR option, PCSTR key,
                                                       CDDAttribute* set)
{
    DxdNode entry;
    // The node variant keeps the description's error for an unknown option, and
    // GetOptionAttributeSet passes it on.
    HRESULT hr = FindOption(feature, option, &entry);
    if (FAILED(hr)) return hr;
    return GetAttributeSet(&entry, key, set);
}

HRESULT CDeviceModel_PlugIn::GetOptionAttributeSet(PCSTR feature, PCSTR option, PCSTR key, CDDAttribute* set)
{
    DxdNode node;
    if (FAILED(FindFeature(feature, &node))) return E_FAIL;
    return GetNodeOptionAttributeSet(&node, option, key, set);
}

HRESULT CDeviceModel_PlugIn::GetDeviceFontAttributeSet(PCSTR font, PCSTR key, CDDAttribute* set)
{
    // The font name is checked here, because this search goes straight to the description and not
    // through one of the Find helpers with their own null check.
    if (!font) return E_FAIL;
    DxdNode entry;
    HRESULT hr = description_->FindNode(nullptr, &entry, "*DeviceFont:", font);
    if (FAILED(hr)) return hr;
    return GetAttributeSet(&entry, key, set);
}

}  // namespace Qvpf
