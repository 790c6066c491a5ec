/*
 * Holds a printer driver's settings as named features with text options, and routes reads, writes
 * and attribute questions to the feature objects or, for names that are not features, to the core
 * model. Initialize attaches the device models and builds the features; until it succeeds, option
 * calls have no core to fall back on. Writes raise a change counter, either with the name of one
 * plainly stored feature or as a full change, so that readers can ask what moved since a count.
 * Loading, resetting and constraint solving are layered on those same reads and writes, with a
 * constraint handler created on first need.
 */
#include "framework/model/DeviceModelMgr.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <typeinfo>

#include "framework/constraints/ConstraintAction.h"
#include "framework/constraints/CstHandler.h"
#include "framework/constraints/CstHandler_OutputBin.h"
#include "framework/constraints/Target.h"
#include "framework/description/DXDSingleton.h"
#include "framework/description/ResourceAccess.h"
#include "framework/description/ResourceHandler.h"
#include "framework/facade/DataMgr.h"
#include "framework/facade/LayoutHandler.h"
#include "framework/features/Feature.h"
#include "framework/features/Form.h"
#include "framework/features/OptionStates.h"
#include "framework/model/DeviceModel_PlugIn.h"
#include "framework/settings/CustomizeInfo.h"
#include "framework/util/DriverInfo.h"
#include "framework/util/TextConversion.h"
#include "win/error.h"
#include "win/ini.h"

namespace Qvpf {

namespace {

// Appends every value of the key in the set: a resource reference as the string it loads, any other value
// (or a reference that does not load) as it is written, so that no limit of the block is lost.
void AppendSetValues(const CDDAttribute& set, const std::string& key, std::vector<std::string>* values)
{
    // A set without a description adds nothing, so the caller sees an unchanged vector rather than
    // an error.
    CDeviceDescription_PlugIn* description = set.GetDescription();
    if (!description) return;
    const char* const* texts = nullptr;
    DWORD count = 0;
    DxdNode node = set.GetNode();
    if (FAILED(description->EnumValues(&node, &texts, &count, key.c_str(), false)) || !texts) return;
    // The resource handler is created at the first reference found and reused for the rest, so a
    // block of plain values never needs one.
    std::unique_ptr<CResourceHandler> resources;
    // A null entry ends the walk even when the count says there is more.
    for (DWORD i = 0; i < count && texts[i]; ++i) {
        std::u16string dlls, loaded;
        DWORD id = 0;
        if (ResolveResDllReference(description, texts[i], &dlls, &id)) {
            if (!resources) resources = std::make_unique<CResourceHandler>(description->GetSourceFolder());
            if (resources->LoadResourceString(dlls, id, &loaded)) {
                values->push_back(WideToUtf8(loaded));
                continue;
            }
        }
        values->push_back(texts[i]);
    }
}

// Whether a UTF-16 text is well formed: every surrogate is one of a pair.
bool IsWellFormed(const std::u16string& text)
{
    // For example, D83D followed by DE00 passes as one pair, while D83D followed by 0041, or DE00
    // on its own, is refused.
    for (size_t i = 0; i < text.size(); ++i) {
        char16_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return false;
            // Steps over the low half just checked; otherwise the next turn would take it for a
            // lone one.
            ++i;
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            return false;
        }
    }
    return true;
}

// These two actions carry further values in their attribute set, which is why the attribute
// readers below treat them apart from other actions.
bool IsMenuAction(const std::string& action) { return action == "OpenMenu" || action == "OpenDialog"; }

// A narrow-text answer up to its zero or its size, whichever comes first.
std::string NarrowText(const BYTE* data, DWORD size)
{
    if (!data) return {};
    const char* text = reinterpret_cast<const char*>(data);
    // The length is bounded by size because an answer need not end in a zero: the bytes "A4",
    // zero, "xy" with size 5 give "A4", and "A4" with size 2 gives the same.
    return std::string(text, strnlen(text, size));
}

// An attribute answer as text: wide text converted to UTF-8, a DWORD in decimal, anything else as the
// narrow text it holds.
std::string AnswerText(DWORD type, const BYTE* data, DWORD size)
{
    if (!data) return {};
    if (type == kADT_UNICODE) {
        // The size counts bytes, so it is halved, and an odd last byte is dropped. Six bytes
        // holding "A4" and a zero give three units here, which the next step cuts to two.
        std::u16string text(reinterpret_cast<const char16_t*>(data), size / sizeof(char16_t));
        text.resize(std::char_traits<char16_t>::length(text.c_str()));
        return WideToUtf8(text);
    }
    // An answer too short for a DWORD falls through to the narrow-text reading instead of being
    // read past its end.
    if (type == kADT_DWORD && size >= sizeof(DWORD)) {
        DWORD value = 0;
        // Copied byte by byte because a BYTE pointer promises no alignment for a DWORD.
        std::memcpy(&value, data, sizeof value);
        return std::to_string(value);
    }
    // Kept apart from the DWORD case for the sign: the bytes FF FF FF FF read as -1 here and as
    // 4294967295 there.
    if (type == kADT_INT && size >= sizeof(int32_t)) {
        int32_t value = 0;
        std::memcpy(&value, data, sizeof value);
        return std::to_string(value);
    }
    return NarrowText(data, size);
}

// Appends copies of a counted array that fill gives; E_FAIL when fill fails.
template <class C, class Fill>
HRESULT AppendNames(C* out, Fill fill)
{
    // Names are added behind what the container already holds. It is not cleared, and null entries
    // of the array are left out, so fewer names than the count may arrive.
    if (!out) return E_INVALIDARG;
    PCSTR* items = nullptr;
    DWORD count = 0;
    if (FAILED(fill(&items, &count))) return E_FAIL;
    for (DWORD i = 0; i < count; ++i)
        if (items[i]) out->push_back(items[i]);
    return S_OK;
}

// The reset group of load kinds 7 and 8, with the storage area that keeps each feature.
struct AccountGroupEntry {
    // The area is used for load kind 8 only, where its state decides whether the feature is reset;
    // kind 7 resets the group without asking.
    PCSTR feature;
    int area;
};
constexpr AccountGroupEntry kAccountGroup[] = {
    {"AccountingSystem", 1}, {"wmLogfont", 5}, {"FormFolder", 5}, {"RegionalPaperSetting", 7}, {"SwitchPaperSize", 7},
};
// The reset group of load kinds 1 to 3 (or a forced reset).
constexpr PCSTR kSpecialPagesPaperGroup[] = {"SPPaperSize", "SPPaperSize2nd", "wmPreviewPaperSize", "Units"};

// The load and save kind that also moves the public and core values, under the name held in the
// feature "SettingName".
constexpr int kFavoriteKind = 5;

// The three paper sizes of perfect binding, in the order they are checked, and the tab that holds them.
constexpr PCSTR kPerfectBindingSizes[] = {"FinishingSize", "BodyPaperSize", "CoverPaperSize"};
constexpr char kPerfectBindingTab[] = "TAB_T018_PerfectBinding";
// The change that the constraints of the start of printing are asked about.
constexpr char kPrinting[] = "Printing";
constexpr char kPrintingStart[] = "START";

// Each manager counts its changes from a start of its own: 2^32 counts apart.
uint64_t NextChangeCountStart()
{
    // The first manager starts at 1 << 32, the second at 2 << 32. A count remembered from one
    // manager therefore falls outside the range another accepts, and so does 0, so a mixed-up
    // count is answered as "everything may have changed". Relaxed order is enough, since the
    // numbers only have to differ.
    static std::atomic<uint64_t> managers{0};
    return (managers.fetch_add(1, std::memory_order_relaxed) + 1) << 32;
}

}  // namespace

// The keys whose values a "*CodeRange:" block of a feature or option may hold instead of the entry itself.
bool IsTextLimitKey(const std::string& key)
{
    // Asked for every attribute read: the lengths rule out most keys before any text is compared.
    static constexpr std::string_view kTextLimitKeys[] = {"*MinMaxSb:",       "*MinMaxDb:",      "*InhibitCharsSb:",
                                                          "*InhibitCharsDb:", "*MinMaxUnicode:", "*ErrMsgID:"};
    // The colon is part of the key: "*MinMaxSb" without it does not match.
    for (std::string_view k : kTextLimitKeys)
        if (key.size() == k.size() && key == k) return true;
    return false;
}

// The last full change starts equal to the count, so asking with the starting count is valid and
// yields no names. Members are initialised in the order of their declaration, so changeCount_ has
// to be declared before lastFullChange_.
CDeviceModelMgr::CDeviceModelMgr() : changeCount_(NextChangeCountStart()), lastFullChange_(changeCount_) {}

CDeviceModelMgr::~CDeviceModelMgr()
{
    // Features and the handler go first: they point into the container and at this manager.
    features_.clear();
    // Resetting here by hand keeps this order whatever the order in which the members are
    // declared.
    handler_.reset();
}

CFeature* CDeviceModelMgr::FindFeature(PCSTR feature)
{
    // Null is answered with null, so the callers that pass a name straight through need no check
    // of their own.
    if (!feature) return nullptr;
    auto it = features_.find(std::string_view(feature));
    // The map keeps ownership. The pointer is good only while the entry stays in features_.
    return it == features_.end() ? nullptr : it->second.get();
}

CFeature* CDeviceModelMgr::FindFeature(const std::string& feature)
{
    auto it = features_.find(feature);
    return it == features_.end() ? nullptr : it->second.get();
}

CDeviceModel* CDeviceModelMgr::CoreFallback()
{
    // Names that are not features reach the core model only once the manager is initialised, and
    // not at all when the container reports Unidrv. The attribute readers do not use this gate;
    // they ask the core model directly.
    if (!initialized_ || models_.IsUnidrv()) return nullptr;
    return models_.GetModel(DeviceModelKind_Core);
}

// Initialisation ----------------------------------------------------------------------------------------------

void CDeviceModelMgr::Reattach()
{
    // A helper that is not stored is not passed on, whereas both DEVMODE pointers are handed over
    // even when null.
    if (ps_) models_.UpdateCoreHelperPS(ps_);
    if (uni_) models_.UpdateCoreHelperUni(uni_);
    models_.UpdatePublicDevmode(publicDevmode_);
    // A manager first built without a public DEVMODE (the plug-in's default private part is asked for before the
    // core hands one over) gains the public DEVMODE's fields once one is attached: without them a paper, a form
    // or any other setting kept in the public part could never be written.
    if (publicDevmode_) AddPublicDevmodeFeatures();
    models_.UpdateOEMDevmode(privateDevmode_);
}

// The first successful call builds models and features; once built_ is set, a further call only
// attaches the current helpers and DEVMODEs to what exists. The full change comes first, so counts
// taken earlier are no longer answered with a list of names. When building fails, initialized_
// stays false and CoreFallback keeps answering null.
HRESULT CDeviceModelMgr::Initialize(BYTE mode)
{
    NoteSettingsChange(nullptr);
    initialized_ = false;
    mode_ = mode;
    if (built_) {
        Reattach();
        initialized_ = true;
        return S_OK;
    }

    // Models left from an attempt that did not finish are dropped, since a kind already filled
    // would keep its old model.
    models_.Clear();
    if (publicDevmode_) models_.CreatePublicModel(publicDevmode_);
    // With both helpers stored the core model is the PostScript one: the container fills a kind only once.
    if (ps_) models_.CreatePpdModel(ps_);
    if (uni_) models_.CreateGpdModel(uni_);
    if (description_) {
        if (store_) {
            // The model takes the store over; CreatePlugInModel below then only hands it the private DEVMODE.
            auto model =
                std::make_unique<CDeviceModel_PlugIn>(description_, privateDevmode_, printer_, std::move(store_));
            // The container takes ownership here; release() gives up the local one, so nothing
            // else deletes the model.
            models_.AddModel(DeviceModelKind_Description, model.release());
        }
        models_.CreatePlugInModel(description_, privateDevmode_, printer_);
    }

    // Asked while initialized_ is still false, so an option read made through this manager at this
    // point finds no core fallback.
    customized_ = CDriverCustomizeInfo(this, printer_).IsCustomized();
    if (!BuildFeatures()) return E_FAIL;
    if (!dmeMapLoaded_) LoadDmeMap();
    initialized_ = true;
    return S_OK;
}

// Unlike Initialize, this never builds: without features built before, it fails and leaves the
// manager uninitialised.
HRESULT CDeviceModelMgr::Reinitialize(BYTE mode)
{
    NoteSettingsChange(nullptr);
    initialized_ = false;
    mode_ = mode;
    if (!built_) return E_FAIL;
    Reattach();
    initialized_ = true;
    return S_OK;
}

// The flag is set before the file is looked for, so a driver without a printer or a ".cfg" file is
// not searched again at a later Initialize. Without a map, IsDevmodeEmulationActive answers false.
void CDeviceModelMgr::LoadDmeMap()
{
    // Read once: the map lives in the section "DME,1" of the driver's ".cfg" file.
    dmeMapLoaded_ = true;
    std::u16string path = printer_ ? FindDependentFile(printer_, u".cfg") : std::u16string();
    if (!path.empty()) dmeMap_ = Qvpf::LoadDmeMap(path.c_str());
}

// Options -----------------------------------------------------------------------------------------------------

HRESULT CDeviceModelMgr::GetOption(PCSTR feature, PCSTR* option)
{
    if (!feature || !option) return E_FAIL;
    // A known feature has the last word: when it fails, its failure is returned and the core is
    // not tried.
    if (CFeature* f = FindFeature(feature)) return f->GetCurrentOption(option);
    CDeviceModel* core = CoreFallback();
    return core ? core->GetOption(feature, option) : E_FAIL;
}

// The same routing as above, but the answer is for the DEVMODE passed in and not for the attached
// settings.
HRESULT CDeviceModelMgr::GetOption(const DEVMODEW* devmode, DWORD devmodeSize, PCSTR feature, PCSTR* option)
{
    if (!feature || !option) return E_FAIL;
    if (CFeature* f = FindFeature(feature)) return f->GetCurrentOptionFor(devmode, devmodeSize, option);
    CDeviceModel* core = CoreFallback();
    return core ? core->GetOption(devmode, devmodeSize, feature, option) : E_FAIL;
}

// On failure the string is emptied, so a caller that ignores the result does not go on with an old
// value. A success without text counts as a failure; otherwise the success code is passed on
// unchanged.
HRESULT CDeviceModelMgr::GetOption(const std::string& feature, std::string* option)
{
    if (!option) return E_FAIL;
    PCSTR text = nullptr;
    HRESULT hr = GetOption(feature.c_str(), &text);
    if (FAILED(hr) || !text) {
        option->clear();
        return E_FAIL;
    }
    *option = text;
    return hr;
}

// Text that does not start with a number reads as 0 with a success code: "12" gives 12, "Off"
// gives 0. The result therefore cannot tell an option "0" from a word.
HRESULT CDeviceModelMgr::GetOption(const std::string& feature, int* option)
{
    if (!option) return E_FAIL;
    std::string text;
    HRESULT hr = GetOption(feature, &text);
    *option = SUCCEEDED(hr) ? std::atoi(text.c_str()) : 0;
    return hr;
}

// The output keeps its old value on failure, unlike in the narrow overload, which empties it.
HRESULT CDeviceModelMgr::GetOption(const std::string& feature, std::u16string* option)
{
    if (!option) return E_FAIL;
    std::string text;
    if (FAILED(GetOption(feature, &text))) return E_FAIL;
    std::u16string wide = Utf8ToWide(text);
    // An empty result of a text that was not empty is a text that is not UTF-8.
    if (wide.empty() && !text.empty()) return E_FAIL;
    *option = std::move(wide);
    return S_OK;
}

HRESULT CDeviceModelMgr::SetOption(PCSTR feature, PCSTR option, DWORD* result)
{
    if (!feature || !option) return E_FAIL;
    DWORD local = 0;
    // Features and the core model are thus given a valid result pointer even when the caller wants
    // no result.
    if (!result) result = &local;
    CFeature* f = FindFeature(feature);
    if (f) {
        // The write has to come before the note, because NoteWrite asks the store whether it now
        // holds a value for the feature. The change is noted whatever the write answers, so a
        // refused write may cost a reader one needless refresh.
        HRESULT hr = f->SetCurrentOption(option, result);
        NoteWrite(f);
        return hr;
    }
    CDeviceModel* core = CoreFallback();
    if (!core) return E_FAIL;
    PRINT_FEATURE_OPTION pair{feature, option};
    HRESULT hr = core->SetOption(&pair, result);
    // The core's name is not a feature of this manager, so the change cannot be logged by name and
    // counts as a full one.
    NoteSettingsChange(nullptr);
    return hr;
}

HRESULT CDeviceModelMgr::SetOption(const PRINT_FEATURE_OPTION* pair, DWORD* result)
{
    if (!pair) return E_FAIL;
    return SetOption(pair->pszFeature, pair->pszOption, result);
}

// The result value of the write is dropped; only the HRESULT reaches the caller.
HRESULT CDeviceModelMgr::SetOption(const std::string& feature, const std::string& option)
{
    DWORD result = 0;
    return SetOption(feature.c_str(), option.c_str(), &result);
}

HRESULT CDeviceModelMgr::SetOption(const std::string& feature, const std::u16string& option)
{
    // A lone surrogate has no UTF-8 form: it is refused rather than stored as a replacement character.
    if (!IsWellFormed(option)) return E_FAIL;
    return SetOption(feature, WideToUtf8(option));
}

HRESULT CDeviceModelMgr::SetOption(const std::string& feature, int option)
{
    return SetOption(feature, std::to_string(option));
}

// One pair without conflict resolution. A null DEVMODE means the current settings, as the note at
// the end of SetOptions shows.
HRESULT CDeviceModelMgr::SetOption(PDEVMODEW devmode, DWORD devmodeSize, PCSTR feature, PCSTR option)
{
    PRINT_FEATURE_OPTION pair{feature, option};
    DWORD written = 0, result = 0;
    return SetOptions(devmode, devmodeSize, FALSE, &pair, 1, &written, &result);
}

// The feature of the first pair handles the whole batch, and the names of the other pairs are
// passed to it unchecked. There is no core fallback: a first name that is not a feature fails. A
// write into a caller's own DEVMODE is also noted as a full change.
HRESULT CDeviceModelMgr::SetOptions(PDEVMODEW devmode, DWORD devmodeSize, BOOL resolveConflicts,
                                    const PRINT_FEATURE_OPTION* pairs, DWORD pairCount, DWORD* pairsWritten,
                                    DWORD* result)
{
    if (!pairs || pairCount == 0) return E_FAIL;
    CFeature* f = FindFeature(pairs[0].pszFeature);
    if (!f) return E_FAIL;
    DWORD written = 0, local = 0;
    HRESULT hr = f->SetCurrentOptionFor(devmode, devmodeSize, resolveConflicts, pairs, pairCount,
                                        pairsWritten ? pairsWritten : &written, result ? result : &local);
    // Only one pair written into the current settings without resolving is a write of one feature.
    if (!devmode && pairCount == 1 && !resolveConflicts) NoteWrite(f);
    else NoteSettingsChange(nullptr);
    return hr;
}

HRESULT CDeviceModelMgr::GetOptionBinary(const std::string& feature, BYTE* buffer, DWORD* length)
{
    CFeature* f = FindFeature(feature.c_str());
    return f ? f->GetOptionInfo(buffer, length) : E_FAIL;
}

// The byte form of SetOption: the write is noted in the same way, but an unknown feature fails
// without the core being asked.
HRESULT CDeviceModelMgr::SetOptionBinary(const std::string& feature, const BYTE* bytes, DWORD count)
{
    CFeature* f = FindFeature(feature.c_str());
    if (!f) return E_FAIL;
    HRESULT hr = f->SetCurrentOptionRecord(bytes, count);
    NoteWrite(f);
    return hr;
}

// Lists -------------------------------------------------------------------------------------------------------

HRESULT CDeviceModelMgr::EnumFeatures(PCSTR** features, DWORD* count)
{
    // The array handed out is the manager's own list: the caller must not free it, and it is valid
    // only while ordered_ is unchanged. An empty list gives null and 0 with success.
    if (!features || !count) return E_INVALIDARG;
    *features = ordered_.empty() ? nullptr : ordered_.data();
    *count = static_cast<DWORD>(ordered_.size());
    return S_OK;
}

HRESULT CDeviceModelMgr::EnumFeatures(std::vector<std::string>* features)
{
    return AppendNames(features, [this](PCSTR** items, DWORD* count) { return EnumFeatures(items, count); });
}

HRESULT CDeviceModelMgr::EnumFeatures(std::list<std::string>* features)
{
    return AppendNames(features, [this](PCSTR** items, DWORD* count) { return EnumFeatures(items, count); });
}

// Only features of this manager are listed; a name known to the core alone fails here, although
// GetOption may answer for it.
HRESULT CDeviceModelMgr::EnumOptions(PCSTR feature, PCSTR** options, DWORD* count, int flag)
{
    if (!feature || !options || !count) return E_INVALIDARG;
    CFeature* f = FindFeature(feature);
    return f ? f->GetOptionList(options, count, flag) : E_FAIL;
}

HRESULT CDeviceModelMgr::EnumOptions(const std::string& feature, std::vector<std::string>* options, int flag)
{
    return AppendNames(options,
                       [&](PCSTR** items, DWORD* count) { return EnumOptions(feature.c_str(), items, count, flag); });
}

HRESULT CDeviceModelMgr::EnumOptions(const std::string& feature, std::list<std::string>* options, int flag)
{
    return AppendNames(options,
                       [&](PCSTR** items, DWORD* count) { return EnumOptions(feature.c_str(), items, count, flag); });
}

// Attributes --------------------------------------------------------------------------------------------------

HRESULT CDeviceModelMgr::GetGlobalAttribute(PCSTR key, DWORD* type, PBYTE* data, DWORD* size)
{
    HRESULT hr = E_FAIL;
    // The description is asked first, then the core, then the public model, and only S_OK ends the
    // search. If the description answers S_FALSE and the core fails, the core's failure is kept
    // unless the public model answers. With no model attached the result is E_FAIL.
    for (int kind : {DeviceModelKind_Description, DeviceModelKind_Core, DeviceModelKind_Public}) {
        CDeviceModel* model = models_.GetModel(kind);
        if (!model) continue;
        hr = model->GetGlobalAttribute(key, type, data, size);
        if (hr == S_OK) break;
    }
    return hr;
}

HRESULT CDeviceModelMgr::GetGlobalAttribute(const std::string& key, std::string* value)
{
    DWORD type = 0, size = 0;
    PBYTE data = nullptr;
    HRESULT hr = GetGlobalAttribute(key.c_str(), &type, &data, &size);
    if (FAILED(hr)) return hr;
    // Only narrow text is accepted; a number or wide text is reported as an invalid argument
    // instead of being converted.
    if (type != kADT_ASCII || !value) return E_INVALIDARG;
    *value = NarrowText(data, size);
    // The outcome is not checked: a macro that cannot be evaluated is returned as it is written.
    ExpandMacroText(value);
    return S_OK;
}

HRESULT CDeviceModelMgr::GetGlobalAttributeSet(PCSTR key, CDDAttribute* set)
{
    CDeviceModel* model = models_.GetModel(DeviceModelKind_Description);
    return model ? model->GetGlobalAttributeSet(key, set) : E_FAIL;
}

// A null feature object means the name is not a feature, and the question goes to the core model.
// This does not wait for initialized_, so core attributes can be read while the manager is still
// being built.
HRESULT CDeviceModelMgr::FeatureAttribute(CFeature* f, PCSTR feature, PCSTR key, DWORD* type, PBYTE* data,
                                          DWORD* size)
{
    if (f) return f->GetAttribute(key, type, data, size);
    CDeviceModel* core = models_.GetModel(DeviceModelKind_Core);
    return core ? core->GetFeatureAttribute(feature, key, type, data, size) : E_FAIL;
}

// The option counterpart of FeatureAttribute. The caller passes the looked-up feature in, so one
// lookup serves several reads.
HRESULT CDeviceModelMgr::OptionAttribute(CFeature* f, PCSTR feature, PCSTR option, PCSTR key, DWORD* type,
                                         PBYTE* data, DWORD* size)
{
    if (f) return f->GetOptionAttribute(option, key, type, data, size);
    CDeviceModel* core = models_.GetModel(DeviceModelKind_Core);
    return core ? core->GetOptionAttribute(feature, option, key, type, data, size) : E_FAIL;
}

HRESULT CDeviceModelMgr::GetFeatureAttribute(PCSTR feature, PCSTR key, DWORD* type, PBYTE* data, DWORD* size)
{
    return FeatureAttribute(FindFeature(feature), feature, key, type, data, size);
}

HRESULT CDeviceModelMgr::GetOptionAttribute(PCSTR feature, PCSTR option, PCSTR key, DWORD* type, PBYTE* data,
                                            DWORD* size)
{
    return OptionAttribute(FindFeature(feature), feature, option, key, type, data, size);
}

// Only the first value counts, and it must be exactly "Encrypt". An unknown feature or an
// attribute that cannot be read gives false.
bool IsProtectedFeature(IDeviceModelMgr& manager, const std::string& feature)
{
    std::vector<std::string> security;
    return SUCCEEDED(manager.GetFeatureAttribute(feature, "*Security:", &security)) && !security.empty() &&
           security.front() == "Encrypt";
}

// The number of values appended depends on the key: one to three for "*Action:", two for the
// bitmap keys, as many as the block holds for a text limit, otherwise one. The vector is not
// cleared first.
HRESULT CDeviceModelMgr::GetFeatureAttribute(const std::string& feature, const std::string& key,
                                             std::vector<std::string>* values)
{
    if (!values) return E_INVALIDARG;
    DWORD type = 0, size = 0;
    PBYTE data = nullptr;
    CFeature* f = FindFeature(feature);
    // The core's answer is appended as plain text, without the splitting and macro expansion that
    // follow for features.
    if (!f) {
        CDeviceModel* core = models_.GetModel(DeviceModelKind_Core);
        if (!core) return E_FAIL;
        HRESULT hr = core->GetFeatureAttribute(feature.c_str(), key.c_str(), &type, &data, &size);
        if (FAILED(hr)) return hr;
        values->push_back(AnswerText(type, data, size));
        return S_OK;
    }

    if (IsTextLimitKey(key)) {
        CDDAttribute codeRange;
        // A code-range block replaces the attribute of the same key. If the block lacks the key,
        // the call still succeeds and adds nothing; the plain attribute is read only when there is
        // no block.
        if (SUCCEEDED(f->GetAttributeSet("*CodeRange:", &codeRange))) {
            AppendSetValues(codeRange, key, values);
            return S_OK;
        }
    }
    HRESULT hr = f->GetAttribute(key.c_str(), &type, &data, &size);
    if (FAILED(hr)) return hr;
    std::string value = AnswerText(type, data, size);

    if (key == "*Action:") {
        if (!IsMenuAction(value)) {
            values->push_back(value);
            return S_OK;
        }
        CDDAttribute action;
        // Read before anything is appended, so a failure here leaves the caller's vector as it
        // was.
        if (HRESULT set = f->GetAttributeSet("*Action:", &action); FAILED(set)) return set;
        std::string target, page;
        action.GetValue("*Target:", &target);
        action.GetValue("*ActivePage:", &page);
        ExpandMacroText(&target);
        ExpandMacroText(&page);
        values->push_back(value);
        // The target is appended even when empty, so that a page, if there is one, is the third
        // value.
        values->push_back(target);
        if (!page.empty()) values->push_back(page);
        return S_OK;
    }
    if (key == "*Bitmap:" || key == "*Bitmap2:") {
        // Split at the first "=": "icons.dll=101" gives "icons.dll" and "101". Without "=", the
        // second value is empty, so two values come back either way.
        size_t at = value.find('=');
        values->push_back(value.substr(0, at));
        values->push_back(at == std::string::npos ? std::string() : value.substr(at + 1));
        return S_OK;
    }
    if (key == "DefaultOption" && description_) {
        // A default of a byte-string feature is shown as the hexadecimal text of its bytes.
        DWORD dataTypeType = 0, dataTypeSize = 0;
        PBYTE dataType = nullptr;
        std::vector<std::string> words;
        // The data type goes into variables of its own, because data and size must still describe
        // the default here. The hexadecimal text is made from those raw bytes and not from value,
        // since a narrow text ends at its first zero byte. It applies only when the type list has
        // at least two words and starts with "BYTE".
        if (SUCCEEDED(f->GetAttribute("*DataType:", &dataTypeType, &dataType, &dataTypeSize)) &&
            description_->SplitValueList(AnswerText(dataTypeType, dataType, dataTypeSize).c_str(), &words) &&
            words.size() >= 2 && words[0] == "BYTE" && data)
            value = BytesToHexText(data, size);
    }
    ExpandMacroText(&value);
    values->push_back(value);
    return S_OK;
}

HRESULT CDeviceModelMgr::GetOptionAttribute(const std::string& feature, const std::string& option,
                                            const std::string& key, std::vector<std::string>* values)
{
    if (!values) return E_INVALIDARG;
    DWORD type = 0, size = 0;
    PBYTE data = nullptr;
    // The feature is looked up once for the whole answer.
    CFeature* f = FindFeature(feature);
    // These two keys answer with packed 32-bit numbers, which AnswerText would misread, so they
    // are unpacked here, and a block that is too short fails.
    if (key == "PaperDimension" || key == "ImageableArea") {
        if (FAILED(OptionAttribute(f, feature.c_str(), option.c_str(), key.c_str(), &type, &data, &size)) || !data)
            return E_FAIL;
        if (key == "PaperDimension") {
            int32_t pair[2] = {};  // width, height
            if (size < sizeof pair) return E_FAIL;
            std::memcpy(pair, data, sizeof pair);
            values->push_back(std::to_string(pair[0]));
            values->push_back(std::to_string(pair[1]));
        } else {
            int32_t rect[4] = {};  // left, top, right, bottom
            if (size < sizeof rect) return E_FAIL;
            std::memcpy(rect, data, sizeof rect);
            // The order handed out is top, bottom, right, left, not that of the rectangle. With
            // left 10, top 20, right 200 and bottom 300 the values are "20", "300", "200", "10".
            for (int i : {1, 3, 2, 0}) values->push_back(std::to_string(rect[i]));
        }
        return S_OK;
    }

    if (key == "*Action:") {
        // A name that is not a feature succeeds with nothing appended; the core is not asked about
        // actions.
        if (!f) return S_OK;
        if (HRESULT hr = f->GetOptionAttribute(option.c_str(), key.c_str(), &type, &data, &size); FAILED(hr))
            return hr;
        std::string value = AnswerText(type, data, size);
        if (!IsMenuAction(value)) {
            values->push_back(value);
            return S_OK;
        }
        CDDAttribute action;
        if (HRESULT hr = f->GetOptionAttributeSet(option.c_str(), "*Action:", &action); FAILED(hr)) return hr;
        std::string target;
        // Stricter than the feature version: a target that cannot be read fails the call, and no
        // page is looked for.
        if (HRESULT hr = action.GetValue("*Target:", &target); FAILED(hr)) return hr;
        ExpandMacroText(&target);
        values->push_back(value);
        values->push_back(target);
        return S_OK;
    }
    if (IsTextLimitKey(key)) {
        if (!f) return S_OK;
        CDDAttribute codeRange;
        // Here a missing block is returned as a failure; there is no second try with the plain
        // attribute, as there is for a feature.
        HRESULT hr = f->GetOptionAttributeSet(option.c_str(), "*CodeRange:", &codeRange);
        if (SUCCEEDED(hr)) AppendSetValues(codeRange, key, values);
        return hr;
    }
    if (FAILED(OptionAttribute(f, feature.c_str(), option.c_str(), key.c_str(), &type, &data, &size))) return E_FAIL;
    std::string value = AnswerText(type, data, size);
    // A number in decimal can never start with "@", so it needs no expansion.
    if (type != kADT_DWORD) ExpandMacroText(&value);
    values->push_back(value);
    return S_OK;
}

// Feature facts -----------------------------------------------------------------------------------------------

int CDeviceModelMgr::GetFeatureType(PCSTR feature)
{
    CFeature* f = FindFeature(feature);
    return f ? f->GetPropertyType() : 0;
}

FeatureInputType CDeviceModelMgr::GetInputType(PCSTR feature)
{
    CFeature* f = FindFeature(feature);
    return f ? f->GetInputType() : FeatureInputType_None;
}

int CDeviceModelMgr::GetOptionIndex(PCSTR feature, PCSTR option)
{
    CFeature* f = FindFeature(feature);
    PCSTR* options = nullptr;
    DWORD count = 0;
    // An unknown feature, a null option or a list that cannot be read gives 0, the same number as
    // the first option. An option that is not in the list gives the count: 3 for a list of three.
    if (!f || !option || FAILED(f->GetOptionList(&options, &count, 0))) return 0;
    DWORD i = 0;
    while (i < count && std::strcmp(options[i], option) != 0) ++i;
    return static_cast<int>(i);
}

int CDeviceModelMgr::GetOptionIndex(const std::string& feature, const std::string& option)
{
    return GetOptionIndex(feature.c_str(), option.c_str());
}

// The pointer handed out leads into the feature's own answer and is not a copy. A name held in
// another form than wide text is refused, since the caller reads it as wide characters.
HRESULT CDeviceModelMgr::GetFeatureDisplayName(PCSTR feature, PCWSTR* name)
{
    if (!feature || !name) return E_INVALIDARG;
    CFeature* f = FindFeature(feature);
    if (!f) return E_FAIL;
    DWORD type = 0, size = 0;
    PBYTE data = nullptr;
    HRESULT hr = f->GetAttribute("DisplayName", &type, &data, &size);
    if (FAILED(hr)) return hr;
    if (type != kADT_UNICODE || !data) return E_FAIL;
    *name = reinterpret_cast<PCWSTR>(data);
    return S_OK;
}

// Works like GetFeatureDisplayName, with the option's attribute; the string overload below makes a
// copy for callers that keep the name.
HRESULT CDeviceModelMgr::GetOptionDisplayName(PCSTR feature, PCSTR option, PCWSTR* name)
{
    if (!feature || !option || !name) return E_INVALIDARG;
    CFeature* f = FindFeature(feature);
    if (!f) return E_FAIL;
    DWORD type = 0, size = 0;
    PBYTE data = nullptr;
    HRESULT hr = f->GetOptionAttribute(option, "DisplayName", &type, &data, &size);
    if (FAILED(hr)) return hr;
    if (type != kADT_UNICODE || !data) return E_FAIL;
    *name = reinterpret_cast<PCWSTR>(data);
    return S_OK;
}

bool CDeviceModelMgr::GetFeatureDisplayName(const std::string& feature, std::u16string* name)
{
    PCWSTR text = nullptr;
    if (!name || FAILED(GetFeatureDisplayName(feature.c_str(), &text))) return false;
    *name = text;
    return true;
}

bool CDeviceModelMgr::GetOptionDisplayName(const std::string& feature, const std::string& option,
                                           std::u16string* name)
{
    PCWSTR text = nullptr;
    if (!name || FAILED(GetOptionDisplayName(feature.c_str(), option.c_str(), &text))) return false;
    *name = text;
    return true;
}

// Fonts -------------------------------------------------------------------------------------------------------

HRESULT CDeviceModelMgr::GetFontSubstitution(PCWSTR trueTypeFace, PCWSTR* deviceFont)
{
    // Font substitutions are read and written in the core model only, while the list of device
    // fonts and their attributes comes from the description.
    CDeviceModel* core = models_.GetModel(DeviceModelKind_Core);
    return core ? core->GetFontSubstitution(trueTypeFace, deviceFont) : E_FAIL;
}

HRESULT CDeviceModelMgr::SetFontSubstitution(PCWSTR trueTypeFace, PCWSTR deviceFont)
{
    CDeviceModel* core = models_.GetModel(DeviceModelKind_Core);
    return core ? core->SetFontSubstitution(trueTypeFace, deviceFont) : E_FAIL;
}

HRESULT CDeviceModelMgr::EnumDeviceFonts(std::vector<std::string>* fonts)
{
    CDeviceModel* model = models_.GetModel(DeviceModelKind_Description);
    if (!model) return E_FAIL;
    return AppendNames(fonts, [model](PCSTR** items, DWORD* count) { return model->EnumDeviceFonts(items, count); });
}

HRESULT CDeviceModelMgr::GetSubstFontNames(const std::string& deviceFont, std::vector<std::u16string>* names)
{
    CDeviceModel* model = models_.GetModel(DeviceModelKind_Description);
    if (!model || !names) return E_FAIL;
    CDDAttribute set;
    // Two steps: the font's "*SubstFont:" block is fetched first, then its "*rcNameID:" strings
    // are the names. A font without that block fails.
    if (FAILED(model->GetDeviceFontAttributeSet(deviceFont.c_str(), "*SubstFont:", &set))) return E_FAIL;
    return set.GetStrings("*rcNameID:", names);
}

HRESULT CDeviceModelMgr::GetDeviceFontAttribute(PCSTR font, PCSTR key, DWORD* type, PBYTE* data, DWORD* size)
{
    CDeviceModel* model = models_.GetModel(DeviceModelKind_Description);
    return model ? model->GetDeviceFontAttribute(font, key, type, data, size) : E_FAIL;
}

HRESULT CDeviceModelMgr::GetDeviceFontAttribute(const std::string& font, const std::string& key,
                                                std::vector<std::string>* values)
{
    if (!values) return E_INVALIDARG;
    DWORD type = 0, size = 0;
    PBYTE data = nullptr;
    HRESULT hr = GetDeviceFontAttribute(font.c_str(), key.c_str(), &type, &data, &size);
    if (FAILED(hr)) return hr;
    values->push_back(AnswerText(type, data, size));
    return S_OK;
}

// Macro text --------------------------------------------------------------------------------------------------

bool CDeviceModelMgr::ExpandMacroText(std::string* text)
{
    if (!text) return false;
    // Only a text that starts with "@" is a macro; other text, even an empty one, is already final
    // and counts as expanded.
    if (text->empty() || (*text)[0] != '@') return true;
    OptionList values;
    // The macro is evaluated against the current settings through this manager, and only the first
    // value is used. On failure the text stays as it was, which lets callers ignore the answer.
    if (!description_ || !EvaluateConstraintMacro(description_, this, *text, std::string(), &values) ||
        values.empty())
        return false;
    *text = values.front();
    return true;
}

// Settings ----------------------------------------------------------------------------------------------------

SettingsSnapshot* CDeviceModelMgr::CreateSettingsSnapshot()
{
    // The caller owns the snapshot and has to delete it.
    auto* snapshot = new SettingsSnapshot;
    for (PCSTR name : ordered_) {
        std::string option;
        // A feature whose option cannot be read is left out, so applying the snapshot later does
        // not touch it.
        if (SUCCEEDED(GetOption(name, &option))) (*snapshot)[name] = option;
    }
    return snapshot;
}

bool CDeviceModelMgr::ApplySettingsSnapshot(const SettingsSnapshot& snapshot)
{
    // Setting one feature can move another one that was put back before it (a feature that follows the
    // paper size, say); a second pass sets those once more. Two passes bound the work: a pair of features
    // that keep moving each other is reported rather than chased.
    constexpr int kPasses = 2;
    bool holds = false;
    for (int pass = 0; pass < kPasses && !holds; ++pass) {
        // Turns false at the first value that differs, even if the write that follows succeeds.
        // Say A is put back, then writing B moves A: pass one writes both, pass two writes A again
        // and still ends with false, so the comparison after the loop decides.
        holds = true;
        for (const auto& [feature, option] : snapshot) {
            std::string current;
            // A value that is already right is not written again, which avoids setting off further
            // moves and change notes.
            if (SUCCEEDED(GetOption(feature, &current)) && current == option) continue;
            holds = false;
            SetOption(feature, option);
        }
    }
    if (holds) return true;
    // The answers of SetOption alone do not tell: a locked feature refuses with a success code (S_FALSE).
    for (const auto& [feature, option] : snapshot) {
        std::string current;
        if (FAILED(GetOption(feature, &current)) || current != option) return false;
    }
    return true;
}

bool CDeviceModelMgr::SaveSettings(HANDLE printer, int kind)
{
    // For a favorite, the public and core values are saved under the setting name first. The
    // return value tells only of the description model's own save.
    if (kind == kFavoriteKind) {
        std::u16string name;
        if (SUCCEEDED(GetOption(std::string("SettingName"), &name)))
            for (int k : {DeviceModelKind_Public, DeviceModelKind_Core})
                if (CDeviceModel* model = models_.GetModel(k)) model->SaveFavoriteValues(printer, name.c_str());
    }
    CDeviceModel* model = models_.GetModel(DeviceModelKind_Description);
    return model && model->SaveSettings(printer, kind);
}

void CDeviceModelMgr::LoadSettings(HANDLE printer, int kind, bool markLoaded, bool force)
{
    if (kind == kFavoriteKind) {
        // The name is read before the description's settings are loaded below, which may replace
        // it.
        std::u16string name;
        if (SUCCEEDED(GetOption(std::string("SettingName"), &name)))
            for (int k : {DeviceModelKind_Public, DeviceModelKind_Core})
                if (CDeviceModel* model = models_.GetModel(k)) model->LoadFavoriteValues(printer, name.c_str());
    }
    if (CDeviceModel* model = models_.GetModel(DeviceModelKind_Description)) model->LoadSettings(printer, kind);
    // The models have just been filled without going through SetOption, so no single feature can
    // be named as changed.
    NoteSettingsChange(nullptr);
    // Runs after the load, so that the defaults written here are not overwritten by loaded values.
    ResetToDefaults(kind, force);
    if (markLoaded) settingsLoaded_ = true;
    SetLoadedSettingsKind(kind);
}

void CDeviceModelMgr::ResetFeatureGroup(int kind, bool force)
{
    // Kinds 7 and 8 return early, so force has no effect on them and the paper group is left
    // alone.
    if (kind == 7) {
        for (const auto& entry : kAccountGroup) ResetFeature(entry.feature);
        return;
    }
    if (kind == 8) {
        CDeviceModel* model = models_.GetModel(DeviceModelKind_Description);
        for (const auto& entry : kAccountGroup) {
            // Without a description model the state is taken as 3, which leads to a reset. For
            // example, "FormFolder" is reset when area 5 reports 0 or 3 for it and keeps its value
            // otherwise.
            int state = model ? model->GetAreaState(entry.area, entry.feature) : 3;
            if (state == 0 || state == 3) ResetFeature(entry.feature);
        }
        return;
    }
    if (force || (kind >= 1 && kind <= 3))
        for (PCSTR feature : kSpecialPagesPaperGroup) ResetFeature(feature);
}

void CDeviceModelMgr::ResetToDefaults(int kind, bool force)
{
    // The group is reset for each driver; the wider reset below is for customised drivers only.
    // Kinds 7 and 8 consider the whole feature map, other kinds just the temporary features, and
    // both paths touch only features with a customised default.
    ResetFeatureGroup(kind, force);
    if (!IsCustomizedDriver()) return;
    if (kind == 7 || kind == 8) ResetAllFeatures();
    else ResetStoredFeatures();
}

void CDeviceModelMgr::ResetAllFeatures()
{
    // The names are copied first: a reset may not change the map, but the walk must not depend on it.
    std::vector<std::string> names;
    names.reserve(features_.size());
    for (const auto& [name, feature] : features_) names.push_back(name);
    for (const auto& name : names) ResetFeatureIfCustomized(name);
}

void CDeviceModelMgr::ResetStoredFeatures()
{
    // Despite the method's name, these are the features whose first "*OEMDataType:" value is
    // "TEMPORARY", not the ones IsStored accepts. "WarningDisplaying" is left out and keeps its
    // value. The names are gathered before the first reset, as in ResetAllFeatures.
    std::vector<std::string> names;
    for (const auto& [name, feature] : features_) {
        std::vector<std::string> values;
        if (name != "WarningDisplaying" && SUCCEEDED(GetFeatureAttribute(name, "*OEMDataType:", &values)) &&
            !values.empty() && values.front() == "TEMPORARY")
            names.push_back(name);
    }
    for (const auto& name : names) ResetFeatureIfCustomized(name);
}

void CDeviceModelMgr::ResetFeatureIfCustomized(const std::string& feature)
{
    if (CCustomizeInfo(this).HasCustomizedDefault(feature)) ResetFeature(feature.c_str());
}

void CDeviceModelMgr::ResetFeature(PCSTR feature)
{
    CFeature* f = FindFeature(feature);
    // The reset groups are fixed lists, so a name this printer does not have is simply passed
    // over.
    if (!f) return;
    DWORD type = 0, size = 0;
    PBYTE data = nullptr;
    if (FAILED(f->GetAttribute("DefaultOption", &type, &data, &size)) || !data) return;
    // Written through SetOption, so the reset is noted as a change like other writes; whether it
    // was refused is not reported.
    SetOption(std::string(feature), AnswerText(type, data, size));
}

bool CDeviceModelMgr::IsDevmodeEmulationActive()
{
    std::string option;
    // A missing option counts as not "Off", so the map's switch alone then decides.
    if (FAILED(GetOption(std::string("DevmodeEmulation"), &option))) option.clear();
    return option != "Off" && dmeMap_ && dmeMap_->emulationSwitch == 1;
}

// Changes ------------------------------------------------------------------------------------------------------

void CDeviceModelMgr::NoteSettingsChange(PCSTR feature)
{
    // The count goes up before the name is stored, so change number n lies in slot n %
    // kChangeLogSize. A full change writes no name; moving lastFullChange_ up keeps readers from
    // reaching the stale slot.
    ++changeCount_;
    if (!feature) {
        lastFullChange_ = changeCount_;
        return;
    }
    changeLog_[changeCount_ % kChangeLogSize].assign(feature);
}

// Lists the features changed after the given count, or returns false when the caller has to read
// everything again. With the last full change at 100 and the count at 103, asking with 101 gives
// the names of 102 and 103, asking with 103 gives none, and asking with 99 gives false. A feature
// written twice is listed twice.
bool CDeviceModelMgr::GetSettingsChangesSince(uint64_t count, std::vector<std::string>* features)
{
    // The upper bound is tested before the subtraction, which would otherwise wrap round. Beyond
    // kChangeLogSize changes the oldest names have been overwritten.
    if (!features || count < lastFullChange_ || count > changeCount_ || changeCount_ - count > kChangeLogSize)
        return false;
    for (uint64_t c = count + 1; c <= changeCount_; ++c) features->push_back(changeLog_[c % kChangeLogSize]);
    return true;
}

// Tells whether a write of this feature can be logged by its name alone. Only then may a reader
// refresh that one feature and keep the others; whatever fails a test here is noted as a full
// change.
bool CDeviceModelMgr::IsStored(CFeature* feature)
{
    // Exactly the plain description feature: every subclass has rules of its own (values computed from other
    // features, writes of other features, reads that write).
    if (!feature || typeid(*feature) != typeid(CFeature_PlugIn)) return false;
    // The cast is sound because the type test above requires exactly this class.
    PCSTR keyword = static_cast<CFeature_PlugIn*>(feature)->GetKeyword();
    if (keyword && *keyword) return false;
    // A value the store does not hold comes from the core.
    CDeviceModel* description = models_.GetModel(DeviceModelKind_Description);
    PCSTR answer = nullptr;
    // Only S_OK together with a text counts; another success code is treated as not stored.
    return description && description->GetOption(feature->GetName(), &answer) == S_OK && answer;
}

bool CDeviceModelMgr::IsStoredFeature(const std::string& feature) { return IsStored(FindFeature(feature)); }

void CDeviceModelMgr::NoteWrite(CFeature* feature)
{
    NoteSettingsChange(IsStored(feature) ? feature->GetName() : nullptr);
}

CDeviceDescription_PlugIn* CDeviceModelMgr::ConstraintDescription()
{
    // The manager's own description first: a process serves printers of several models, and the process-wide
    // lookup is by printer only.
    if (description_) return description_;
    return printer_ ? CDXDSingleton::GetInstance()->GetDescription(printer_) : nullptr;
}

// Leaves the manager without a handler, so the next call that needs one creates a new one unless
// AdoptConstraintHandler puts one back. Adopting destroys a handler that is still held.
std::unique_ptr<ICstHandler> CDeviceModelMgr::TakeConstraintHandler() { return std::move(handler_); }

void CDeviceModelMgr::AdoptConstraintHandler(std::unique_ptr<ICstHandler> handler) { handler_ = std::move(handler); }

// The handler is created at first need, bound to this manager, and kept until it is taken or the
// manager goes. Without a description there is none, and callers have to cope with false.
bool CDeviceModelMgr::EnsureConstraintHandler()
{
    if (handler_) return true;
    CDeviceDescription_PlugIn* description = ConstraintDescription();
    if (!description) return false;
    handler_ = CCstHandler::Create(description, this);
    return handler_ != nullptr;
}

bool CDeviceModelMgr::RefreshConstraintStates()
{
    if (!EnsureConstraintHandler()) return false;
    handler_->RefreshFeatureStates();
    return true;
}

bool CDeviceModelMgr::ReloadSettingsAndResolve()
{
    // Kind 4 with force off matches none of the reset groups, so only a customised driver's
    // temporary features go back to their defaults. The mark for loaded settings is left as it
    // was.
    LoadSettings(printer_, 4, /*markLoaded=*/false, /*force=*/false);
    if (CheckBeforeResolve() != 0) return false;
    // The solutions are gathered first and written together at the end. The loaded settings and
    // the writes made inside CheckPerfectBindingSizes stay in place even if a later step fails.
    CFinalSolutionsInfo solutions;
    if (!CheckPerfectBindingSizes(&solutions)) return false;
    return ApplySolutionOptions(solutions);
}

// Gets the settings ready for printing in three steps: the output bin, the perfect-binding sizes,
// then the rules for the start of printing. The first two write at once; only the third fills
// solutions, for the caller to commit.
bool CDeviceModelMgr::CheckPerfectBindingSizes(CFinalSolutionsInfo* solutions)
{
    if (!solutions) return false;
    CDeviceDescription_PlugIn* description = ConstraintDescription();
    if (!description || !EnsureConstraintHandler()) return false;

    // The output bin that suits the finisher and the finishing, whatever changed.
    {
        CCstHandler_OutputBin outputBin(handler_.get(), this);
        CFinalSolutionsInfo bins;
        outputBin.ResolveChange(nullptr, 0, std::string(), std::string(), &bins);
        // Several proposed changes are refused as a whole; one is written straight away, so the
        // later steps see it, and none leaves the bin as it is.
        if (bins.GetList().size() > 1) return false;
        if (bins.GetList().size() == 1) SetOption(bins.GetList().front().feature, bins.GetList().front().value);
    }

    std::string binding;
    if (SUCCEEDED(GetOption(std::string("EnablePerfectBinding"), &binding)) && binding == "True") {
        // Both helpers live only for this block. The layout is declared before the data manager
        // that points to it, so it is destroyed after it.
        CLayoutHandler layout;
        CDataMgr data;
        data.SetDeviceModelMgr(this);
        data.SetCstHandler(handler_.get());
        data.SetLayoutHandler(&layout);
        try {
            // The layout has to be initialised before the checks, which reach it through the data
            // manager; an invalid_argument thrown from here on ends in the catch below.
            layout.Initialize(description, this);
            if (CForm* forms = CForm::GetInstance(this)) forms->Reload();
            bool valid = true;
            // The sizes must first be found in their lists; only if all three are does the second
            // loop ask whether one of them is marked. One listed but marked size is enough to make
            // the set invalid.
            for (PCSTR size : kPerfectBindingSizes)
                if (!IsCurrentOptionListed(&data, size)) valid = false;
            for (PCSTR size : kPerfectBindingSizes)
                if (valid && IsCurrentOptionMarked(&data, size)) valid = false;
            if (!valid) {
                std::list<std::string> elements;
                data.EnumLayoutHierarchy(kPerfectBindingTab, &elements, /*sort=*/false);
                // The whole tab is reset, not just the failing size: if only "CoverPaperSize" is
                // wrong, the tab's other elements go back to their defaults too.
                for (const std::string& element : elements) ResetGroupToDefaults(&data, element);
            }
        } catch (const std::invalid_argument&) {
            // A layout that cannot be read (or has no perfect-binding tab) leaves sizes that cannot be put
            // right: the settings are not ready for printing.
            return false;
        }
    }

    CFinalSolutionsInfo start;
    // Comes last so that the rules see the bin and the sizes as corrected above.
    if (!handler_->ResolveChange(nullptr, 0, kPrinting, kPrintingStart, &start)) return false;
    // "Printing" is the event the rules look at, not a setting; committing it would fail on every printer
    // that has no feature of that name.
    const bool printingIsFeature = FindFeature(kPrinting) != nullptr;
    for (const auto& entry : start.GetList())
        if (entry.feature != kPrinting || printingIsFeature) solutions->SetSolution(entry.feature, entry.value);
    return true;
}

bool CDeviceModelMgr::IsFeatureSelectable(const std::string& feature)
{
    // The states are computed here only when there is no handler yet; with one present, its last
    // states are used, so callers run RefreshConstraintStates after changes. If no handler can be
    // made, the feature counts as selectable.
    if (!handler_ && !RefreshConstraintStates()) return true;
    // States 0 to 8 leave the feature selectable, 9 and above do not.
    return handler_->GetFeatureState(feature) < 9;
}

bool CDeviceModelMgr::ApplySolutionOptions(const CFinalSolutionsInfo& solutions)
{
    // All or nothing, as a constraint action commits: a refused pair must not leave half a solution.
    return CommitAllOrNone(this, solutions);
}

// Numbered values ---------------------------------------------------------------------------------------------

HRESULT CDeviceModelMgr::SetDdmValue(PDEVMODEW, DWORD, DDMID, int) { return E_FAIL; }
// The refusals in this group leave their output parameters untouched, so a caller has to check the
// result before reading them.
HRESULT CDeviceModelMgr::GetDdmValue(PDEVMODEW, DWORD, DDMID, int*) { return E_FAIL; }
HRESULT CDeviceModelMgr::SetDdmString(PDEVMODEW, DWORD, DDMID, PCSTR, int) { return E_FAIL; }
HRESULT CDeviceModelMgr::GetDdmStringPtr(PDEVMODEW, DWORD, DDMID, PCWSTR*) { return E_FAIL; }
HRESULT CDeviceModelMgr::GetDdmString(PDEVMODEW, DWORD, DDMID, PSTR, DWORD*) { return E_FAIL; }
HRESULT CDeviceModelMgr::SetDdmLogfontW(DDMID, LOGFONTW) { return E_FAIL; }
HRESULT CDeviceModelMgr::SetDdmLogfontA(DDMID, LOGFONTA) { return E_FAIL; }
HRESULT CDeviceModelMgr::GetDdmLogfontW(DDMID, LOGFONTW*) { return E_FAIL; }
HRESULT CDeviceModelMgr::GetDdmLogfontA(DDMID, LOGFONTA*) { return E_FAIL; }
// Adds nothing, so the vector stays as the caller passed it.
void CDeviceModelMgr::GetDdmIds(std::vector<DDMID>*) {}
DWORD CDeviceModelMgr::GetDdmValueType(DDMID, int*) { return 0; }
bool CDeviceModelMgr::GetDdmValueList(DDMID, std::vector<int>*) { return false; }

}  // namespace Qvpf
