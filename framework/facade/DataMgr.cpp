/*
 * Puts one object in front of the device model manager, the layout handler, the constraint
 * handler, the resource handler and the core's user interface, and passes each call to the one
 * that answers it. Where that one is absent the call fails quietly, with E_FAIL, false, 0, null or
 * an empty string. Some calls do more than pass on: PostScript memory is written to the core,
 * interface state may be kept in a map here, bitmap and icon attributes are turned into a pair of
 * texts, and feature states gain the administrator's locks. A constraint action is made by the
 * constraint handler and then works on the manager.
 */
#include "framework/facade/DataMgr.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "framework/constraints/ConstraintAction.h"
#include "framework/constraints/CstHandler.h"
#include "framework/constraints/CstMessageCreator.h"
#include "framework/constraints/FollowUps.h"
#include "framework/description/ResourceAccess.h"
#include "framework/description/ResourceHandler.h"
#include "framework/facade/ILayoutHandler.h"
#include "framework/settings/CustomizeInfo.h"
#include "framework/util/Log.h"
#include "framework/util/TextConversion.h"
#include "win/error.h"

namespace Qvpf {

namespace {

// The setting that the user interface keeps in the PostScript core rather than in the settings.
constexpr char kUsedPSMemory[] = "UsedPSMemory";
// The core's feature that receives it.
constexpr char kPSMemoryFeature[] = "%PSMemory";

// Accepts null because a caller's pair may come without a feature name; null is simply not this
// setting.
bool IsUsedPSMemory(PCSTR feature) { return feature && std::strcmp(feature, kUsedPSMemory) == 0; }

// The keys whose answers go through the text forms below, which append exactly two strings.
// "*Icon:" is treated that way for options only, so it is tested there and not here.
bool IsBitmapKey(const std::string& key) { return key == "*Bitmap:" || key == "*Bitmap2:"; }

// The user interface's own state that the facade keeps where the model has no feature of that name: the layout
// name of the page or dialog on display, which decides whether a page's self-checking fields are checked once
// more when the page is left or applied. Lost, a page would take none of the numbers typed into its fields.
constexpr std::array<std::string_view, 1> kInterfaceStates = {"CurrentDisplay"};

// Tells only that the name is on the list. Whether the state is really kept here also depends on
// the model, which KeepsInterfaceState asks.
bool IsInterfaceState(const std::string& name)
{
    return std::find(kInterfaceStates.begin(), kInterfaceStates.end(), name) != kInterfaceStates.end();
}

}  // namespace

// Wiring --------------------------------------------------------------------------------------------------

void CDataMgr::SetCoreHelperPS(IPrintCoreHelperPS* helper)
{
    // Nothing is remembered here: a helper that arrives while there is no manager is dropped. The
    // manager must therefore be in place before this and the other wiring calls.
    if (manager_) manager_->SetCoreHelperPS(helper);
}

void CDataMgr::SetCoreHelperUni(IPrintCoreHelperUni* helper)
{
    if (manager_) manager_->SetCoreHelperUni(helper);
}

void CDataMgr::SetDeviceDescription(CDeviceDescription_PlugIn* description)
{
    if (manager_) manager_->SetDeviceDescription(description);
}

void CDataMgr::SetPublicDevmode(PDEVMODEW devmode)
{
    if (manager_) manager_->SetPublicDevmode(devmode);
}

void CDataMgr::SetOEMDevmode(void* privateDevmode)
{
    if (manager_) manager_->SetOEMDevmode(privateDevmode);
}

// Options -------------------------------------------------------------------------------------------------

HRESULT CDataMgr::GetOptionBinary(const std::string& feature, BYTE* buffer, DWORD* length)
{
    return manager_ ? manager_->GetOptionBinary(feature, buffer, length) : E_FAIL;
}

HRESULT CDataMgr::GetOption(const std::string& feature, std::u16string* option)
{
    // A null option is not handled here; it goes on to the manager, whose result is returned.
    if (option && KeepsInterfaceState(feature)) {
        std::string text;
        // Goes through the narrow form, the single place where the map is read, so both forms
        // agree on the answer. The map holds UTF-8 text, which is widened only on the way out.
        if (FAILED(GetOption(feature, &text))) return E_FAIL;
        *option = Utf8ToWide(text);
        return S_OK;
    }
    return manager_ ? manager_->GetOption(feature, option) : E_FAIL;
}

HRESULT CDataMgr::GetOption(const std::string& feature, int* option)
{
    return manager_ ? manager_->GetOption(feature, option) : E_FAIL;
}

HRESULT CDataMgr::GetOption(const std::string& feature, std::string* option)
{
    if (option && KeepsInterfaceState(feature)) {
        const auto kept = interfaceStates_.find(feature);
        // A state that was not set yet fails like an unknown feature, so a caller can tell it from
        // a state set to an empty text.
        if (kept == interfaceStates_.end()) return E_FAIL;
        *option = kept->second;
        return S_OK;
    }
    return manager_ ? manager_->GetOption(feature, option) : E_FAIL;
}

HRESULT CDataMgr::GetOption(const DEVMODEW* devmode, DWORD devmodeSize, PCSTR feature, PCSTR* option)
{
    return manager_ ? manager_->GetOption(devmode, devmodeSize, feature, option) : E_FAIL;
}

HRESULT CDataMgr::SetOptions(PDEVMODEW devmode, DWORD devmodeSize, BOOL resolveConflicts,
                             const PRINT_FEATURE_OPTION* pairs, DWORD pairCount, DWORD* pairsWritten, DWORD* result)
{
    // The test for null pairs comes first, since any_of would read through the pointer. A null or
    // empty list counts as having no PostScript memory pair and goes to the manager unchanged.
    const bool anyPSMemory = pairs && std::any_of(pairs, pairs + pairCount,
                                                  [](const auto& pair) { return IsUsedPSMemory(pair.pszFeature); });
    if (!anyPSMemory) {
        if (!manager_) return E_FAIL;
        // The whole batch goes over in one call, so the manager sees all pairs together; the loop
        // below shows it one pair at a time.
        return manager_->SetOptions(devmode, devmodeSize, resolveConflicts, pairs, pairCount, pairsWritten, result);
    }
    // "UsedPSMemory" goes to the core and the rest to the manager, so the pairs are set one by one; the
    // first that is not set ends the call, which then fails with the pairs before it counted as written.
    DWORD written = 0;
    // With three pairs of which the second fails, the first stays set, the third is not tried and
    // pairsWritten receives 1. Nothing is rolled back, so a caller that needs all or nothing must
    // restore the settings itself.
    for (DWORD i = 0; i < pairCount; ++i) {
        const PRINT_FEATURE_OPTION& pair = pairs[i];
        DWORD pairResult = 0, pairWritten = 0;
        HRESULT hr = E_FAIL;
        // A null option becomes an empty text, which SetPSMemory refuses instead of reading
        // through the pointer.
        if (IsUsedPSMemory(pair.pszFeature)) hr = SetPSMemory(pair.pszOption ? pair.pszOption : "", &pairResult);
        else if (manager_)
            hr = manager_->SetOptions(devmode, devmodeSize, resolveConflicts, &pair, 1, &pairWritten, &pairResult);
        // Overwritten for each pair, so after the call it holds the code of the last pair tried
        // and not a sum over all of them.
        if (result) *result = pairResult;
        // Compares with S_OK and does not use FAILED, because S_FALSE would pass as a success
        // there and the pair would be counted as written.
        if (hr != S_OK) {
            CLog() << "SetOptions: " << (pair.pszFeature ? pair.pszFeature : "(no feature)") << "="
                   << (pair.pszOption ? pair.pszOption : "(no option)") << " (pair " << i + 1 << " of " << pairCount
                   << ") was not set; the pairs after it were not tried\n";
            if (pairsWritten) *pairsWritten = written;
            // A lock's S_FALSE set nothing either.
            return FAILED(hr) ? hr : E_FAIL;
        }
        ++written;
    }
    // Reached only when each pair returned S_OK, so written equals pairCount here.
    if (pairsWritten) *pairsWritten = written;
    return S_OK;
}

HRESULT CDataMgr::SetOptionBinary(const std::string& feature, const BYTE* bytes, DWORD count)
{
    return manager_ ? manager_->SetOptionBinary(feature, bytes, count) : E_FAIL;
}

HRESULT CDataMgr::SetOption(const std::string& feature, const std::u16string& value)
{
    // Converted and passed to the narrow form, so the map has one writer and one encoding.
    if (KeepsInterfaceState(feature)) return SetOption(feature, WideToUtf8(value));
    return manager_ ? manager_->SetOption(feature, value) : E_FAIL;
}

HRESULT CDataMgr::SetOption(const std::string& feature, int value)
{
    return manager_ ? manager_->SetOption(feature, value) : E_FAIL;
}

HRESULT CDataMgr::SetOption(const std::string& feature, const std::string& value)
{
    if (feature == kUsedPSMemory) {
        // The core's result code has no place in this form; the HRESULT says whether the core took it.
        DWORD result = 0;
        // Tested before the interface states and the manager, so this name reaches the core
        // whether or not the model knows a feature of that name.
        return SetPSMemory(value, &result);
    }
    if (KeepsInterfaceState(feature)) {
        // Adds the state or replaces the earlier one. The manager is not told, since this is no
        // setting of the model.
        interfaceStates_[feature] = value;
        return S_OK;
    }
    return manager_ ? manager_->SetOption(feature, value) : E_FAIL;
}

CDataMgr::CDataMgr() = default;
CDataMgr::~CDataMgr() = default;

// Decides for both reading and writing where a state lives, so the two must go on using the same
// test; a state written to the map but read from the manager would seem lost.
bool CDataMgr::KeepsInterfaceState(const std::string& name)
{
    // The name is tested before the model is asked, so an ordinary feature costs no extra query.
    // Without a manager the answer is false, and the calls then end in E_FAIL instead of using the
    // map.
    if (!manager_ || !IsInterfaceState(name)) return false;
    // A model that declares the name as a feature keeps it there; asking does not change anything.
    std::string probe;
    // Any failure to read the option counts as the model not having the feature. The result is not
    // stored, so it follows the manager if its answer changes.
    return FAILED(manager_->GetOption(name, &probe));
}

HRESULT CDataMgr::SetOption(const PRINT_FEATURE_OPTION* pair, DWORD* result)
{
    // A null pair is left to the manager; a pair without an option turns into an empty value,
    // which SetPSMemory refuses.
    if (pair && IsUsedPSMemory(pair->pszFeature)) return SetPSMemory(pair->pszOption ? pair->pszOption : "", result);
    return manager_ ? manager_->SetOption(pair, result) : E_FAIL;
}

HRESULT CDataMgr::SetOption(PCSTR feature, PCSTR option, DWORD* result)
{
    if (IsUsedPSMemory(feature)) return SetPSMemory(option ? option : "", result);
    return manager_ ? manager_->SetOption(feature, option, result) : E_FAIL;
}

// Writes the value straight to the core as a list of one feature and one option. For "4096" the
// name and its zero fill bytes 0 to 9, the value bytes 10 to 13 and the two zeros bytes 14 and 15,
// so the count passed is 10 + 4 + 2 = 16. The manager is told of a change even when the core
// reports a failure.
HRESULT CDataMgr::SetPSMemory(const std::string& value, DWORD* result)
{
    // Tested before the value, so without the core's interface even a malformed value gives E_FAIL
    // and not E_INVALIDARG.
    if (!coreUI_) return E_FAIL;
    // An empty value would end the core's pair list after the feature name; a zero inside would cut it.
    if (value.empty() || value.size() > kMaxPSMemoryValue || value.find('\0') != std::string::npos)
        return E_INVALIDARG;
    // The core's pair list: "%PSMemory", its zero, the value, its zero and the zero that ends the list.
    std::array<char, 64> buffer{};
    constexpr size_t kValueAt = sizeof kPSMemoryFeature;  // 10: the feature name with its zero
    std::memcpy(buffer.data(), kPSMemoryFeature, kValueAt);
    // The length test above keeps this copy inside the buffer: 10 + length + 2 must not pass 64,
    // so a limit above 52 needs a larger array. The two closing zeros are not written, because the
    // array starts out filled with zeros.
    std::memcpy(buffer.data() + kValueAt, value.data(), value.size());
    // Takes the core's result code when the caller passes no place for it, so the core gets a
    // valid pointer either way.
    DWORD local = 0;
    HRESULT hr = coreUI_->SetOptions(uiObject_, SETOPTIONS_FLAG_KEEP_CONFLICT, buffer.data(),
                                     static_cast<DWORD>(kValueAt + value.size() + 2), result ? result : &local);
    // The core resolves its own conflicts: any of its features may have moved.
    if (manager_) manager_->NoteSettingsChange(nullptr);
    return hr;
}

// Constraint actions --------------------------------------------------------------------------------------

bool CDataMgr::ApplyConstraintAction(const std::string& feature, int option, ICstHandler* handler, HWND owner)
{
    // The number is passed on as its decimal text, so 3 becomes the option "3"; it is not an index
    // into the feature's options.
    return ApplyConstraintAction(feature, std::to_string(option), handler, owner);
}

bool CDataMgr::ApplyConstraintAction(const std::string& feature, int option, ICstHandler* handler,
                                     CCstMessageCreator* creator)
{
    return ApplyConstraintAction(feature, std::to_string(option), handler, creator);
}

bool CDataMgr::ApplyConstraintAction(const std::string& feature, const std::string& option, ICstHandler* handler,
                                     HWND owner)
{
    // The messages of this one change come from a factory made for it; without a known string DLL list the
    // messages load their texts from an empty one.
    std::u16string strings;
    // A failed lookup may have left something in the string, so it is emptied before the creator
    // gets it.
    if (!GetDefaultResourceDll("String", &strings)) strings.clear();
    // Lives on the stack of this call, so an action must not hold on to it after Apply returns.
    CCstMessageCreator creator(this, strings, owner);
    return ApplyConstraintAction(feature, option, handler, &creator);
}

bool CDataMgr::ApplyConstraintAction(const std::string& feature, const std::string& option, ICstHandler* handler,
                                     CCstMessageCreator* creator)
{
    // A handler given by the caller takes precedence; null means the facade's own. The chosen one
    // both makes the action and is passed on to it, so the two steps work with the same
    // constraints.
    if (!handler) handler = cst_;
    if (!handler || !manager_) return false;
    CWhyCstInfo why;
    std::unique_ptr<CConstraintAction> action = handler->CreateActionFor(feature, option, &why);
    // False has two sources that the caller cannot tell apart: the handler made no action, or the
    // action itself answered false. The same why object that was passed when the action was made
    // goes on to Apply.
    return action && action->Apply(feature, option, manager_, &why, handler, creator);
}

// Chooses the handler and makes the action just as ApplyConstraintAction does, but calls Solve,
// which gets neither the reason nor a message creator.
bool CDataMgr::SolveConstraintAction(const std::string& feature, const std::string& option, ICstHandler* handler)
{
    if (!handler) handler = cst_;
    if (!handler || !manager_) return false;
    CWhyCstInfo why;
    std::unique_ptr<CConstraintAction> action = handler->CreateActionFor(feature, option, &why);
    return action && action->Solve(feature, option, manager_, handler);
}

// Lists ---------------------------------------------------------------------------------------------------

HRESULT CDataMgr::EnumFeatures(std::vector<std::string>* features)
{
    return manager_ ? manager_->EnumFeatures(features) : E_FAIL;
}

HRESULT CDataMgr::EnumFeatures(std::list<std::string>* features)
{
    return manager_ ? manager_->EnumFeatures(features) : E_FAIL;
}

HRESULT CDataMgr::EnumFeatures(PCSTR** features, DWORD* count)
{
    return manager_ ? manager_->EnumFeatures(features, count) : E_FAIL;
}

HRESULT CDataMgr::EnumOptions(const std::string& feature, std::vector<std::string>* options, int flag)
{
    return manager_ ? manager_->EnumOptions(feature, options, flag) : E_FAIL;
}

HRESULT CDataMgr::EnumOptions(const std::string& feature, std::list<std::string>* options, int flag)
{
    return manager_ ? manager_->EnumOptions(feature, options, flag) : E_FAIL;
}

// Attributes ----------------------------------------------------------------------------------------------

HRESULT CDataMgr::GetGlobalAttribute(const std::string& key, std::string* value)
{
    return manager_ ? manager_->GetGlobalAttribute(key, value) : E_FAIL;
}

HRESULT CDataMgr::GetGlobalAttribute(PCSTR key, DWORD* type, PBYTE* data, DWORD* size)
{
    return manager_ ? manager_->GetGlobalAttribute(key, type, data, size) : E_FAIL;
}

HRESULT CDataMgr::GetGlobalAttributeSet(PCSTR key, CDDAttribute* set)
{
    return manager_ ? manager_->GetGlobalAttributeSet(key, set) : E_FAIL;
}

HRESULT CDataMgr::GetFeatureAttribute(const std::string& feature, const std::string& key,
                                      std::vector<std::string>* values)
{
    // Bitmap keys take the text form, which resolves a macro in the id. The overload with type,
    // data and size has no such step and hands on what the manager returns.
    if (IsBitmapKey(key)) return GetFeatureAttributeText(feature, key, values);
    return manager_ ? manager_->GetFeatureAttribute(feature, key, values) : E_FAIL;
}

HRESULT CDataMgr::GetFeatureAttribute(PCSTR feature, PCSTR key, DWORD* type, PBYTE* data, DWORD* size)
{
    return manager_ ? manager_->GetFeatureAttribute(feature, key, type, data, size) : E_FAIL;
}

HRESULT CDataMgr::GetOptionAttribute(const std::string& feature, const std::string& option, const std::string& key,
                                     std::vector<std::string>* values)
{
    // The icon key joins the bitmap keys here, so an option's icon also comes back as two strings
    // instead of the single text the manager gives.
    if (IsBitmapKey(key) || key == "*Icon:") return GetOptionAttributeText(feature, option, key, values);
    return manager_ ? manager_->GetOptionAttribute(feature, option, key, values) : E_FAIL;
}

HRESULT CDataMgr::GetOptionAttribute(PCSTR feature, PCSTR option, PCSTR key, DWORD* type, PBYTE* data, DWORD* size)
{
    return manager_ ? manager_->GetOptionAttribute(feature, option, key, type, data, size) : E_FAIL;
}

// Replaces a text that starts with '@' by the first option its macro yields. Other texts, the
// empty one included, stay as they are and count as resolved. The pointer must not be null, and on
// failure the text is unchanged.
bool CDataMgr::ResolveMacro(std::string* text)
{
    if (text->empty() || (*text)[0] != '@') return true;
    OptionList options;
    // No feature is named for the evaluation, hence the empty string. An empty option list is a
    // failure too, because front() below needs at least one element.
    if (!cst_ || !cst_->EvaluateMacro(*text, std::string(), &options) || options.empty()) return false;
    *text = options.front();
    return true;
}

HRESULT CDataMgr::GetFeatureAttributeText(const std::string& feature, const std::string& key,
                                          std::vector<std::string>* values)
{
    if (!values) return E_INVALIDARG;
    if (!manager_) return E_FAIL;
    // Collected in a list of its own, so a failure further down leaves the caller's list as it
    // was.
    std::vector<std::string> answer;
    if (HRESULT hr = manager_->GetFeatureAttribute(feature, key, &answer); FAILED(hr)) return hr;
    // A bitmap is a DLL list and an id; an answer without both names no bitmap.
    if (answer.size() < 2) return E_FAIL;
    // Only the id may be a macro; the DLL list in answer[0] is passed on as it stands. Values
    // after the second are dropped.
    std::string id = answer[1];
    if (!ResolveMacro(&id)) return E_FAIL;
    // Both strings are appended only now that nothing can fail any more, so a caller never finds a
    // DLL list without its id.
    values->push_back(answer[0]);
    values->push_back(id);
    return S_OK;
}

// Differs from the feature form in what it expects: the manager gives one text that holds both
// parts, and this method splits it.
HRESULT CDataMgr::GetOptionAttributeText(const std::string& feature, const std::string& option,
                                         const std::string& key, std::vector<std::string>* values)
{
    if (!values) return E_INVALIDARG;
    if (!manager_) return E_FAIL;
    std::vector<std::string> answer;
    if (HRESULT hr = manager_->GetOptionAttribute(feature, option, key, &answer); FAILED(hr)) return hr;
    // Exactly one text is accepted; none or several would leave it open which one to split.
    if (answer.size() != 1) return E_FAIL;
    const std::string& text = answer.front();
    // Split at the first '=', so a later one stays in the value: "Main=120" gives "Main" and
    // "120". A text without '=' serves as both parts, so "120" gives "120" twice.
    const size_t at = text.find('=');
    std::string name = at == std::string::npos ? text : text.substr(0, at);
    std::string value = at == std::string::npos ? text : text.substr(at + 1);
    // Only the part after the '=' is resolved. Where the text has no '=' and is a macro, the name
    // keeps the macro text and the value gets its result.
    if (!ResolveMacro(&value)) return E_FAIL;
    values->push_back(std::move(name));
    values->push_back(std::move(value));
    return S_OK;
}

// Feature facts -------------------------------------------------------------------------------------------

int CDataMgr::GetFeatureType(const std::string& feature) { return manager_ ? manager_->GetFeatureType(feature) : 0; }

int CDataMgr::GetFeatureType(PCSTR feature) { return manager_ ? manager_->GetFeatureType(feature) : 0; }

FeatureInputType CDataMgr::GetInputType(const std::string& feature)
{
    return manager_ ? manager_->GetInputType(feature) : FeatureInputType_None;
}

FeatureInputType CDataMgr::GetInputType(PCSTR feature)
{
    return manager_ ? manager_->GetInputType(feature) : FeatureInputType_None;
}

int CDataMgr::GetOptionIndex(const std::string& feature, const std::string& option)
{
    return manager_ ? manager_->GetOptionIndex(feature, option) : 0;
}

int CDataMgr::GetOptionIndex(PCSTR feature, PCSTR option)
{
    return manager_ ? manager_->GetOptionIndex(feature, option) : 0;
}

bool CDataMgr::GetFeatureDisplayName(const std::string& feature, std::u16string* name)
{
    return manager_ && manager_->GetFeatureDisplayName(feature, name);
}

HRESULT CDataMgr::GetFeatureDisplayName(PCSTR feature, PCWSTR* name)
{
    return manager_ ? manager_->GetFeatureDisplayName(feature, name) : E_FAIL;
}

bool CDataMgr::GetOptionDisplayName(const std::string& feature, const std::string& option, std::u16string* name)
{
    return manager_ && manager_->GetOptionDisplayName(feature, option, name);
}

HRESULT CDataMgr::GetOptionDisplayName(PCSTR feature, PCSTR option, PCWSTR* name)
{
    return manager_ ? manager_->GetOptionDisplayName(feature, option, name) : E_FAIL;
}

// Settings ------------------------------------------------------------------------------------------------

SettingsSnapshot* CDataMgr::CreateSettingsSnapshot()
{
    // Null when there is no manager, so test the pointer before passing the snapshot to
    // ApplySettingsSnapshot, which takes a reference.
    return manager_ ? manager_->CreateSettingsSnapshot() : nullptr;
}

bool CDataMgr::ApplySettingsSnapshot(const SettingsSnapshot& snapshot)
{
    return manager_ && manager_->ApplySettingsSnapshot(snapshot);
}

bool CDataMgr::SaveSettings(HANDLE printer, int kind) { return manager_ && manager_->SaveSettings(printer, kind); }

void CDataMgr::LoadSettings(HANDLE printer, int kind, bool markLoaded, bool force)
{
    // Returns nothing, so a call made without a manager passes unnoticed and loads no settings.
    if (manager_) manager_->LoadSettings(printer, kind, markLoaded, force);
}

void CDataMgr::SetPrinter(HANDLE printer)
{
    if (manager_) manager_->SetPrinter(printer);
}

HANDLE CDataMgr::GetPrinter() { return manager_ ? manager_->GetPrinter() : nullptr; }

bool CDataMgr::IsSettingsLoaded() { return manager_ && manager_->IsSettingsLoaded(); }

// Fonts ---------------------------------------------------------------------------------------------------

HRESULT CDataMgr::GetFontSubstitution(PCWSTR trueTypeFace, PCWSTR* deviceFont)
{
    return manager_ ? manager_->GetFontSubstitution(trueTypeFace, deviceFont) : E_FAIL;
}

HRESULT CDataMgr::SetFontSubstitution(PCWSTR trueTypeFace, PCWSTR deviceFont)
{
    return manager_ ? manager_->SetFontSubstitution(trueTypeFace, deviceFont) : E_FAIL;
}

PDEVMODEW CDataMgr::GetPublicDevmode() { return manager_ ? manager_->GetPublicDevmode() : nullptr; }

HRESULT CDataMgr::EnumDeviceFonts(std::vector<std::string>* fonts)
{
    return manager_ ? manager_->EnumDeviceFonts(fonts) : E_FAIL;
}

HRESULT CDataMgr::GetSubstFontNames(const std::string& deviceFont, std::vector<std::u16string>* names)
{
    return manager_ ? manager_->GetSubstFontNames(deviceFont, names) : E_FAIL;
}

HRESULT CDataMgr::GetDeviceFontAttribute(const std::string& font, const std::string& key,
                                         std::vector<std::string>* values)
{
    return manager_ ? manager_->GetDeviceFontAttribute(font, key, values) : E_FAIL;
}

HRESULT CDataMgr::GetDeviceFontAttribute(PCSTR font, PCSTR key, DWORD* type, PBYTE* data, DWORD* size)
{
    return manager_ ? manager_->GetDeviceFontAttribute(font, key, type, data, size) : E_FAIL;
}

// Layout --------------------------------------------------------------------------------------------------

bool CDataMgr::EnumLayoutResourceDlls(std::list<std::string>* dlls)
{
    return layout_ && layout_->EnumResourceDlls(dlls);
}

bool CDataMgr::GetDefaultResourceDll(const std::string& kind, std::u16string* dlls)
{
    // The layout has the first word; its failure is no failure of this call. ApplyConstraintAction
    // relies on this order to find the DLLs for its message texts.
    if (layout_ && layout_->GetDefaultResourceDll(kind, dlls)) return true;
    // The description names its default DLLs itself: without a usable layout (one the layout handler
    // refused, or none at all) the messages still find their texts there.
    CDeviceDescription_PlugIn* description = manager_ ? manager_->GetDeviceDescription() : nullptr;
    return description && GetDefaultDllName(description, kind.c_str(), dlls);
}

bool CDataMgr::EnumTopLevels(const std::string& root, std::list<std::string>* names)
{
    return layout_ && layout_->EnumTopLevels(root, names);
}

bool CDataMgr::EnumTabs(const std::string& root, std::list<std::string>* names)
{
    return layout_ && layout_->EnumTabs(root, names);
}

bool CDataMgr::EnumLayoutHierarchy(const std::string& element, std::list<std::string>* names, bool sort)
{
    return layout_ && layout_->EnumLayoutHierarchy(element, names, sort);
}

bool CDataMgr::EnumLayout(const std::string& element, std::list<std::string>* names, bool descriptionOrder)
{
    return layout_ && layout_->EnumLayout(element, names, descriptionOrder);
}

bool CDataMgr::GetResource(const std::string& element, const std::string& resource, std::u16string* dlls, DWORD* id)
{
    return layout_ && layout_->GetResource(element, resource, dlls, id);
}

bool CDataMgr::GetFeature(const std::string& element, std::string* feature)
{
    return layout_ && layout_->GetFeature(element, feature);
}

bool CDataMgr::GetFeatures(const std::string& element, std::vector<std::string>* features)
{
    return layout_ && layout_->GetFeatures(element, features);
}

// Without a layout handler the answer is 0, which is also the type id that marks the root in
// CRootInterpreter::CanInterpret, so 0 alone does not prove that a layout is present.
int CDataMgr::GetLayoutTypeID(const std::string& element) { return layout_ ? layout_->GetLayoutTypeID(element) : 0; }

std::string CDataMgr::GetLayoutAttrID(const std::string& keyword, const std::string& element)
{
    return layout_ ? layout_->GetLayoutAttrID(keyword, element) : std::string();
}

int CDataMgr::GetLayoutLevel(const std::string& element) { return layout_ ? layout_->GetLayoutLevel(element) : 0; }

// Constraints ---------------------------------------------------------------------------------------------

bool CDataMgr::CollectFeatureStates(void* context, int contextValue, CCstFeaturesInfo* states)
{
    // The constraint handler fills the states first and the locks are then put on top; in the
    // other order the handler could overwrite them.
    if (!cst_ || !cst_->CollectFeatureStates(context, contextValue, states)) return false;
    // The administrator's locks belong to the states a sheet dims its controls by.
    PCSTR* features = nullptr;
    DWORD count = 0;
    // Failing to list the features does not fail the call: the states from the constraint handler
    // stand, only without locks.
    if (!manager_ || FAILED(manager_->EnumFeatures(&features, &count)) || !features) return true;
    // Made anew from the manager at each call, so no lock information is kept in the facade
    // between two calls.
    CCustomizeInfo customize(manager_);
    for (DWORD i = 0; i < count; ++i)
        if (features[i] && customize.IsNotChange(features[i])) states->SetLocked(features[i]);
    return true;
}

bool CDataMgr::GetForcedFeatureStates(CCstFeaturesInfo** states)
{
    return cst_ && cst_->GetForcedFeatureStates(states);
}

bool CDataMgr::CollectOptionStates(void* context, int contextValue, const std::string& feature,
                                   CCstOptionsInfo* states)
{
    return cst_ && cst_->CollectOptionStates(context, contextValue, feature, states);
}

bool CDataMgr::GetConstraintDefault(void* context, int contextValue, const std::string& feature,
                                    const std::string& option, CWhyCstInfo* why)
{
    return cst_ && cst_->GetConstraintDefault(context, contextValue, feature, option, why);
}

bool CDataMgr::GetConstraintWithSwitches(void* context, int contextValue, const std::string& feature,
                                         const std::string& option, CWhyCstInfo* why)
{
    return cst_ && cst_->GetConstraintWithSwitches(context, contextValue, feature, option, why);
}

bool CDataMgr::ResolveWithFollowUps(void* context, int contextValue, const std::string& feature,
                                    const std::string& option, CFinalSolutionsInfo* solutions)
{
    // The qualifier is needed: inside this class the plain name finds the member, which hides the
    // free function and takes one argument fewer, so the call would not compile.
    return cst_ && Qvpf::ResolveWithFollowUps(cst_, context, contextValue, feature, option, solutions);
}

bool CDataMgr::RefreshFeatureStates() { return cst_ && cst_->RefreshFeatureStates(); }

int CDataMgr::GetFeatureState(const std::string& feature) { return cst_ ? cst_->GetFeatureState(feature) : 0; }

bool CDataMgr::EvaluateMacro(const std::string& macroText, const std::string& feature, OptionList* options)
{
    // Hands out the whole list of options for the named feature, whereas ResolveMacro keeps only
    // the first and names no feature.
    return cst_ && cst_->EvaluateMacro(macroText, feature, options);
}

// Resources -----------------------------------------------------------------------------------------------

HMODULE CDataMgr::FindResourceModule(const std::u16string& dlls, DWORD id, LPCWSTR type)
{
    return resources_ ? resources_->FindResourceModule(dlls, id, type) : nullptr;
}

void CDataMgr::SetResourceFolder(const std::u16string& folder)
{
    if (resources_) resources_->SetResourceFolder(folder);
}

bool CDataMgr::LoadDescriptionString(DWORD id, std::u16string* text)
{
    // The short form takes the description from the manager and then calls the overload below, so
    // it needs both a manager and a resource handler.
    CDeviceDescription_PlugIn* description = manager_ ? manager_->GetDeviceDescription() : nullptr;
    return description && LoadDescriptionString(description, id, text);
}

bool CDataMgr::LoadDescriptionString(CDeviceDescription_PlugIn* description, DWORD id, std::u16string* text)
{
    // Works without a manager, because the caller supplies the description; only the resource
    // handler is needed.
    return resources_ && resources_->LoadDescriptionString(description, id, text);
}

bool CDataMgr::LoadResourceString(const std::u16string& dlls, DWORD id, std::u16string* text)
{
    return resources_ && resources_->LoadResourceString(dlls, id, text);
}

}  // namespace Qvpf
