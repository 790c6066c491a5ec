/*
 * Reads and writes feature settings through up to three device models and lays rules over them: a
 * customized default can lock a feature, value limits can refuse a number or text, and a
 * constraint macro can shorten the option list. The public calls apply these rules and then hand
 * over to virtual Raw methods that subclasses replace. A plug-in feature with a keyword keeps its
 * setting in the core model and translates option names both ways; a system feature refuses most
 * raw calls. Limits and option lists are cached until InvalidateOptionLists, the filtered list
 * only while the macro's inputs stay the same.
 */
#include "framework/features/Feature.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "framework/constraints/CstDMM.h"
#include "framework/constraints/MacroSwitchMap.h"
#include "framework/constraints/Target.h"
#include "framework/util/SecureText.h"
#include "framework/util/TextConversion.h"
#include "win/error.h"

namespace Qvpf {

namespace {

// Type codes that travel beside an attribute's value. AnswerText accepts kTypeText alone, so flags
// and wide texts never pass as narrow text.
constexpr DWORD kTypeFlag = 1;
constexpr DWORD kTypeText = 5;
constexpr DWORD kTypeWideText = 6;

constexpr char kCustomizeFlag[] = "*CustomizeFlag:";
constexpr char kCustomizedDefault[] = "*CustomizedDefault:";
constexpr char kDefaultOption[] = "DefaultOption";
constexpr char kFactoryDefault[] = "*FactoryDefault:";
constexpr char kNeedOptionUpdate[] = "NeedOptionUpdate";

// Asked several times for every attribute read; most names differ in their first two letters.
bool Same(PCSTR a, PCSTR b)
{
    // A null name matches nothing, not even another null.
    if (!a || !b || a[0] != b[0]) return false;
    if (a[0] == '\0') return true;
    // The compare from the third character runs only when the second characters are equal and not
    // zero, so both pointers still lie within their strings.
    return a[1] == b[1] && (a[1] == '\0' || std::strcmp(a + 2, b + 2) == 0);
}

// A narrow text answer as a string: the bytes up to the first zero, within the reported size.
bool AnswerText(DWORD type, PBYTE value, DWORD size, std::string* text)
{
    // On false the caller's text stays as it was, so callers that ignore the result depend on
    // having started with an empty string. The size may count the closing zero: "None" reported
    // with 5 gives four characters, and with 3 it gives "Non".
    if (type != kTypeText || !value) return false;
    const char* chars = reinterpret_cast<const char*>(value);
    *text = std::string(chars, strnlen(chars, size));
    return true;
}

std::string MacroName(const std::string& feature) { return "@CM_" + feature; }

// A macro may yield the same option twice; membership is what counts.
std::set<std::string> AsSet(const OptionList& list) { return {list.begin(), list.end()}; }

}  // namespace

// CFeatureOptionList ----------------------------------------------------------------------------------------

void CFeatureOptionList::Assign(const PCSTR* options, DWORD count)
{
    // Null entries are skipped, so the list may end up shorter than count. The options must not
    // point into this same list, because its names are cleared before they are read.
    names_.clear();
    for (DWORD i = 0; options && i < count; ++i)
        if (options[i]) names_.emplace_back(options[i]);
    Point();
}

void CFeatureOptionList::Assign(const std::vector<std::string>& options)
{
    names_ = options;
    Point();
}

void CFeatureOptionList::Clear()
{
    names_.clear();
    pointers_.clear();
}

bool CFeatureOptionList::Contains(const std::string& option) const
{
    return std::find(names_.begin(), names_.end(), option) != names_.end();
}

// Rebuilds the array of C strings from names_. It has to run after every change of names_, because
// the old pointers refer to strings that may be gone. For the same reason an array handed out
// earlier is void after the next Assign or Clear.
void CFeatureOptionList::Point()
{
    pointers_.clear();
    pointers_.reserve(names_.size());
    for (const auto& name : names_) pointers_.push_back(name.c_str());
}

// CFeature: construction and customization ------------------------------------------------------------------

CFeature::CFeature(IDeviceModelMgr* owner, CDeviceModelContainer* models, PCSTR name, int sourceKind,
                   BYTE needOptionUpdate)
    : owner_(owner),
      models_(models),
      name_(name ? name : ""),
      sourceKind_(sourceKind),
      needOptionUpdate_(needOptionUpdate)
{
    // Runs in the body because the read needs the members set above: name_, models_ and
    // sourceKind_ lead to the attribute, and owner_ decides whether the models are asked for the
    // flag at all.
    LoadCustomization();
}

CFeature::~CFeature() = default;

// Runs while the object is still a plain CFeature: the customization comes from the source model under
// the feature name, whatever a subclass would answer later.
void CFeature::LoadCustomization()
{
    DWORD type = 0, size = 0;
    PBYTE value = nullptr;
    std::string flag;
    if (FAILED(BaseGetAttribute(kCustomizeFlag, &type, &value, &size)) || !AnswerText(type, value, size, &flag))
        return;
    customize_.SetFlagText(flag);
    // Only flags containing the bit of value 2 lead on to a stored default: 3 does (3 & 2 is 2), 1
    // does not (1 & 2 is 0). The flag text has already been kept either way.
    if ((customize_.GetFlags() & 2) == 0) return;

    std::string stored;
    if (FAILED(BaseGetAttribute(kCustomizedDefault, &type, &value, &size)) || !AnswerText(type, value, size, &stored))
        return;
    std::string text = stored;
    DWORD securityType = 0, securitySize = 0;
    PBYTE security = nullptr;
    std::string securityText;
    // Only the exact text "Encrypt" leads to decoding. With another answer, or none, the stored
    // text is used as it stands.
    if (SUCCEEDED(BaseGetAttributeRaw("*Security:", &securityType, &security, &securitySize)) &&
        AnswerText(securityType, security, securitySize, &securityText) && securityText == "Encrypt") {
        text = DecodePrinterSecureText(owner_ ? owner_->GetPrinter() : nullptr, stored);
        // A protected default that does not decode is no default: holding the feature at an empty or
        // garbled option would refuse every real one.
        if (text.empty()) return;
    }
    // The size describes the text handed out, which is the decoded one.
    customize_.SetDefault(text, type, static_cast<DWORD>(text.size() + 1));
}

// CFeature: attributes --------------------------------------------------------------------------------------

HRESULT CFeature::GetAttribute(PCSTR attribute, DWORD* type, PBYTE* value, DWORD* size)
{
    if (!attribute || !type || !value || !size) return E_POINTER;
    // A customized default hides the models' "DefaultOption". "*FactoryDefault:" still reaches the
    // description's own default, because it is turned into "DefaultOption" only later, in
    // AttributeFromModels, past this test.
    if (customize_.HasCustomizedDefault() && Same(attribute, kDefaultOption)) {
        *type = customize_.GetDefaultType();
        *value = reinterpret_cast<PBYTE>(const_cast<char*>(customize_.GetDefault().c_str()));
        *size = customize_.GetDefaultSize();
        return S_OK;
    }
    if (Same(attribute, kCustomizeFlag)) {
        // Three cases: set flags answer with their own text, a driver that is not customized
        // answers noneText_, and a customized driver without flags on this feature goes on to the
        // models.
        const std::string* text = nullptr;
        if (customize_.GetFlags() != 0) text = &customize_.GetFlagText();
        else if (!owner_ || !owner_->IsCustomizedDriver()) text = &noneText_;
        if (text) return AnswerOwnText(*text, type, value, size);
    }
    return AttributeFromModels(attribute, /*base=*/false, type, value, size);
}

// The CFeature answer of GetAttribute, used while the customization is loaded.
HRESULT CFeature::BaseGetAttribute(PCSTR attribute, DWORD* type, PBYTE* value, DWORD* size)
{
    // customize_ is not consulted here, since this call is what fills it.
    if (Same(attribute, kCustomizeFlag) && (!owner_ || !owner_->IsCustomizedDriver()))
        return AnswerOwnText(noneText_, type, value, size);
    return AttributeFromModels(attribute, /*base=*/true, type, value, size);
}

// The answer points into text, so the string has to outlive the caller's use of it: pass a member,
// not a temporary. The size counts the closing zero, so a text of four characters reports 5.
HRESULT CFeature::AnswerOwnText(const std::string& text, DWORD* type, PBYTE* value, DWORD* size)
{
    *type = kTypeText;
    *value = reinterpret_cast<PBYTE>(const_cast<char*>(text.c_str()));
    *size = static_cast<DWORD>(text.size() + 1);
    return S_OK;
}

// The models' answer of an attribute, with its customization names mapped: "*FactoryDefault:" is the
// description's default, a missing "*CustomizeFlag:" is "None" and a missing "*CustomizedDefault:" the
// default. base reads through the CFeature raw answer whatever a subclass answers.
HRESULT CFeature::AttributeFromModels(PCSTR attribute, bool base, DWORD* type, PBYTE* value, DWORD* size)
{
    auto raw = [&](PCSTR name) {
        return base ? BaseGetAttributeRaw(name, type, value, size) : GetAttributeRaw(name, type, value, size);
    };
    HRESULT hr = raw(Same(attribute, kFactoryDefault) ? kDefaultOption : attribute);
    // The flag is taken from the models on exactly S_OK. For the other attributes any success code
    // is passed on as it is, and only a failure gets as far as the fallback below.
    if (hr != S_OK && Same(attribute, kCustomizeFlag)) return AnswerOwnText(noneText_, type, value, size);
    if (hr >= 0) return hr;
    if (Same(attribute, kCustomizedDefault)) return raw(kDefaultOption);
    return hr;
}

HRESULT CFeature::GetAttributeRaw(PCSTR attribute, DWORD* type, PBYTE* value, DWORD* size)
{
    return BaseGetAttributeRaw(attribute, type, value, size);
}

HRESULT CFeature::BaseGetAttributeRaw(PCSTR attribute, DWORD* type, PBYTE* value, DWORD* size)
{
    if (!attribute || !type || !value || !size) return E_POINTER;
    // Answered from the feature's own byte, so it works without a model.
    if (Same(attribute, kNeedOptionUpdate)) return GetNeedOptionUpdate(type, value, size);
    // Attributes come from the source model alone. The search through models 0 to 2 is used for
    // current options, not here.
    CDeviceModel* model = GetModel(sourceKind_);
    if (!model) return E_FAIL;
    return model->GetFeatureAttribute(name_.c_str(), attribute, type, value, size);
}

// Type and size are dropped, so the caller has to know from the attribute what the pointer refers
// to.
HRESULT CFeature::GetAttributeRawValue(PCSTR attribute, PBYTE* value)
{
    if (!value) return E_POINTER;
    DWORD type = 0, size = 0;
    return GetAttributeRaw(attribute, &type, value, &size);
}

// The value is a single byte inside this object and not text: the pointer lasts as long as the
// feature, and AnswerText refuses it by its type.
HRESULT CFeature::GetNeedOptionUpdate(DWORD* type, PBYTE* value, DWORD* size)
{
    if (!type || !value || !size) return E_POINTER;
    *type = kTypeFlag;
    *value = &needOptionUpdate_;
    *size = 1;
    return S_OK;
}

HRESULT CFeature::GetAttributeSet(PCSTR, CDDAttribute*) { return E_FAIL; }

HRESULT CFeature::GetOptionAttributeSet(PCSTR, PCSTR, CDDAttribute*) { return E_FAIL; }

HRESULT CFeature::GetOptionAttribute(PCSTR option, PCSTR attribute, DWORD* type, PBYTE* value, DWORD* size)
{
    if (!option || !attribute || !type || !value || !size) return E_POINTER;
    CDeviceModel* model = GetModel(sourceKind_);
    if (!model) return E_FAIL;
    return model->GetOptionAttribute(name_.c_str(), option, attribute, type, value, size);
}

int CFeature::GetPropertyType() { return 0; }

// With this answer GetValueLimits reads no limit attributes; subclasses give the real input type.
FeatureInputType CFeature::GetInputType() { return FeatureInputType_None; }

PCSTR CFeature::GetName() { return name_.c_str(); }

// CFeature: current option with the lock rule ---------------------------------------------------------------

HRESULT CFeature::GetCurrentOption(PCSTR* option)
{
    if (!option) return E_POINTER;
    // The models are asked even when the feature is locked. A failed read therefore still fails,
    // and only a successful one is replaced by the locked option.
    HRESULT hr = GetCurrentOptionRaw(option);
    if (hr < 0) return hr;
    if (customize_.IsLocked()) {
        *option = customize_.GetDefault().c_str();
        return S_OK;
    }
    return hr;
}

HRESULT CFeature::GetCurrentOptionFor(const DEVMODEW* devmode, DWORD devmodeSize, PCSTR* option)
{
    if (!option) return E_POINTER;
    // The lock rule of GetCurrentOption, applied to the given DEVMODE.
    HRESULT hr = GetCurrentOptionForRaw(devmode, devmodeSize, option);
    if (hr < 0) return hr;
    if (customize_.IsLocked()) {
        *option = customize_.GetDefault().c_str();
        return S_OK;
    }
    return hr;
}

HRESULT CFeature::SetCurrentOption(PCSTR option, DWORD* result)
{
    if (!option) return E_POINTER;
    // Setting the locked option itself goes through to the models; a different one returns
    // S_FALSE. FAILED() does not catch that code, so a caller who needs to know whether the option
    // was set has to compare with S_OK.
    if (customize_.IsLocked() && customize_.GetDefault() != option) return S_FALSE;
    if (HRESULT hr = CheckValueLimits(option); FAILED(hr)) return hr;
    return SetCurrentOptionRaw(option, result);
}

HRESULT CFeature::CheckValueLimits(PCSTR option) { return GetValueLimits().Admits(option) ? S_OK : E_INVALIDARG; }

const ValueLimits& CFeature::GetValueLimits()
{
    // Read on first use and not in the constructor, where the virtual GetInputType would still
    // give the CFeature answer and no limits would be read.
    if (!limitsRead_) {
        // Set before the reading starts, so a call that comes back here meanwhile gets the fresh
        // default limits instead of starting over.
        limitsRead_ = true;
        limits_ = ValueLimits();
        const FeatureInputType type = GetInputType();
        if (type != FeatureInputType_Integer && type != FeatureInputType_Text) return limits_;
        // The custom-size features answer their limits without a data type: the text type is assumed.
        auto read = [this](PCSTR attribute, std::string* text) -> const char* {
            DWORD answerType = kTypeText, size = 0;
            PBYTE value = nullptr;
            // A missing or non-text attribute becomes a null pointer, which tells FromTexts that
            // this limit is not given.
            if (FAILED(GetAttribute(attribute, &answerType, &value, &size)) ||
                !AnswerText(answerType, value, size, text))
                return nullptr;
            return text->c_str();
        };
        // These strings hold the characters that read returns pointers to, so they have to live
        // until FromTexts is done.
        std::string minimum, maximum, length;
        // A text's "*MinValue:" and "*MaxValue:" bound the numbers written in it (the pages of a page list),
        // which the text's own checks test; the setting bounds only its length.
        const bool text = type == FeatureInputType_Text;
        limits_ = ValueLimits::FromTexts(text ? nullptr : read(kMinValueAttribute, &minimum),
                                         text ? nullptr : read(kMaxValueAttribute, &maximum),
                                         read(kMaxLengthAttribute, &length));
    }
    return limits_;
}

HRESULT CFeature::SetCurrentOptionFor(PDEVMODEW devmode, DWORD devmodeSize, BOOL resolveConflicts,
                                      const PRINT_FEATURE_OPTION* pairs, DWORD pairCount, DWORD* pairsWritten,
                                      DWORD* result)
{
    if (!pairs || pairCount == 0) return E_INVALIDARG;
    if (customize_.IsLocked()) {
        // The first pair is this feature's; a later pair naming the feature is held to the lock as well,
        // so that no order of pairs gets round it.
        for (DWORD i = 0; i < pairCount; ++i) {
            // The first pair is held to the lock whatever name it carries; later ones only when
            // they name this feature.
            if (i > 0 && !Same(pairs[i].pszFeature, name_.c_str())) continue;
            if (!pairs[i].pszOption || customize_.GetDefault() != pairs[i].pszOption) return S_FALSE;
        }
    }
    // All pairs for this feature are tested before anything is written, so a bad late pair stops
    // the whole call. With a maximum of 99, the pairs X=5, Y=a, X=500 given to feature X are
    // refused at the third. Pairs of other features are passed on without a limit test.
    for (DWORD i = 0; i < pairCount; ++i) {
        if (i > 0 && !Same(pairs[i].pszFeature, name_.c_str())) continue;
        if (!pairs[i].pszOption) return E_INVALIDARG;
        if (HRESULT hr = CheckValueLimits(pairs[i].pszOption); FAILED(hr)) return hr;
    }
    return SetCurrentOptionForRaw(devmode, devmodeSize, resolveConflicts, pairs, pairCount, pairsWritten, result);
}

HRESULT CFeature::SetCurrentOptionRecord(const BYTE* buffer, DWORD size)
{
    // A record is an opaque buffer that is not compared with the locked option, so a lock refuses
    // it outright, with E_FAIL instead of S_FALSE.
    if (customize_.IsLocked()) return E_FAIL;
    return SetCurrentOptionRecordRaw(buffer, size);
}

HRESULT CFeature::GetOptionInfo(BYTE* buffer, DWORD* size) { return GetOptionInfoRaw(buffer, size); }

HRESULT CFeature::GetOptionInfoRaw(BYTE*, DWORD*) { return E_FAIL; }

HRESULT CFeature::SetCurrentOptionRecordRaw(const BYTE*, DWORD) { return E_FAIL; }

// CFeature: reading and writing through the models 0, 1, 2 --------------------------------------------------

HRESULT CFeature::GetCurrentOptionRaw(PCSTR* option)
{
    if (!option) return E_POINTER;
    // E_FAIL stands when no model exists. Otherwise a search that finds nothing returns the code
    // of the last model asked; kinds without a model do not change it.
    HRESULT hr = E_FAIL;
    for (int kind = 0; kind <= 2; ++kind) {
        CDeviceModel* model = GetModel(kind);
        if (!model) continue;
        PCSTR answer = nullptr;
        hr = model->GetOption(name_.c_str(), &answer);
        // A model that reports success without naming an option has not answered.
        if (hr == S_OK && !answer) hr = E_FAIL;
        // The first model with an option wins and later ones are not asked. Until then *option
        // stays untouched, since each answer goes to a local first.
        if (hr == S_OK) {
            *option = answer;
            return hr;
        }
    }
    return hr;
}

HRESULT CFeature::GetCurrentOptionForRaw(const DEVMODEW* devmode, DWORD devmodeSize, PCSTR* option)
{
    if (!option) return E_POINTER;
    // The same search as in GetCurrentOptionRaw, reading from the given DEVMODE.
    HRESULT hr = E_FAIL;
    for (int kind = 0; kind <= 2; ++kind) {
        CDeviceModel* model = GetModel(kind);
        if (!model) continue;
        PCSTR answer = nullptr;
        hr = model->GetOption(devmode, devmodeSize, name_.c_str(), &answer);
        if (hr == S_OK && !answer) hr = E_FAIL;
        if (hr == S_OK) {
            *option = answer;
            return hr;
        }
    }
    return hr;
}

HRESULT CFeature::SetCurrentOptionRaw(PCSTR option, DWORD* result)
{
    if (!option) return E_POINTER;
    PRINT_FEATURE_OPTION pair = {name_.c_str(), option};
    HRESULT hr = E_FAIL;
    for (int kind = 0; kind <= 2; ++kind) {
        CDeviceModel* model = GetModel(kind);
        if (!model) continue;
        hr = model->SetOption(&pair, result);
        // The write stops at the first model that returns S_OK. Another success code does not end
        // the search, and the caller sees it only if it came from the last model asked.
        if (hr == S_OK) return hr;
    }
    return hr;
}

HRESULT CFeature::SetCurrentOptionForRaw(PDEVMODEW devmode, DWORD devmodeSize, BOOL resolveConflicts,
                                         const PRINT_FEATURE_OPTION* pairs, DWORD pairCount, DWORD* pairsWritten,
                                         DWORD* result)
{
    HRESULT hr = E_FAIL;
    for (int kind = 0; kind <= 2; ++kind) {
        CDeviceModel* model = GetModel(kind);
        if (!model) continue;
        // Each model tried receives the whole list of pairs, those of other features included.
        hr = model->SetOptions(devmode, devmodeSize, resolveConflicts, pairs, pairCount, pairsWritten, result);
        if (hr == S_OK) return hr;
    }
    return hr;
}

// The list before the constraint macro is applied. GetOptionList filters it, and also falls back
// on it while a filtered list is being built.
HRESULT CFeature::GetAllOptions(PCSTR** options, DWORD* count)
{
    if (!options || !count) return E_POINTER;
    CDeviceModel* model = GetModel(sourceKind_);
    if (!model) return E_FAIL;
    return model->EnumOptions(name_.c_str(), options, count);
}

// Reads the public model's field mask as number text and tests it. With the text "6", a mask of 4
// gives true (6 & 4 is 4) and a mask of 1 gives false; a mask of several bits needs only one of
// them set. Each failure on the way reads as false, so it looks the same as an unset field.
bool CFeature::HasDMField(const DEVMODEW* devmode, DWORD devmodeSize, DWORD mask)
{
    CDeviceModel* model = GetModel(DeviceModelKind_Public);
    if (!model) return false;
    PCSTR text = nullptr;
    if (model->GetOption(devmode, devmodeSize, "DMFields", &text) != S_OK || !text) return false;
    uint32_t fields = 0;
    if (!ParseUnsigned(text, &fields)) return false;
    return (fields & mask) != 0;
}

// CFeature: option lists and the constraint macro -----------------------------------------------------------

bool CFeature::EvaluateOptionMacro(const std::string& feature, std::vector<std::string>* allowed,
                                   std::map<std::string, std::string>* inputs)
{
    if (!owner_) return false;
    CDeviceDescription_PlugIn* description = owner_->GetDeviceDescription();
    if (!description) return false;
    CMacroSwitchMap map;
    OptionList list;
    bool reported =
        EvaluateConstraintMacro(description, owner_, MacroName(feature), "", &list, inputs ? &map : nullptr);
    // Copied even when the macro reported no list: a changed input may make it report one later,
    // so the cache has to watch these values too.
    if (inputs) *inputs = map.GetMap();
    // Callers tell two cases apart by the result. False means no restriction and leaves allowed as
    // it was; true with an empty list excludes every option.
    if (reported) *allowed = std::move(list);
    return reported;
}

// Reads again every value the macro looked at, as the macro reads them.
bool CFeature::MacroInputsUnchanged()
{
    // Without recorded inputs there is nothing to compare, so the list stands until
    // InvalidateOptionLists.
    if (optionListInputs_.empty()) return true;
    if (!owner_) return false;
    CCstDMM view(owner_);
    for (const auto& [reference, value] : optionListInputs_) {
        std::string now;
        if (FAILED(view.GetCurrentValue(reference, &now))) {
            // A value that cannot be read is compared as the text "E_FAIL", so staying unreadable
            // counts as unchanged. A reference starting with "$" is looked up as a global
            // attribute instead: "$Name" is read as "*Name:".
            if (reference.empty() || reference.front() != '$') now = "E_FAIL";
            else if (FAILED(view.GetGlobalAttribute("*" + reference.substr(1) + ":", &now))) return false;
        }
        if (now != value) return false;
    }
    return true;
}

HRESULT CFeature::FilterOptionsByMacro(const PCSTR* options, DWORD count, std::vector<std::string>* filtered)
{
    return FilterOptions(options, count, filtered, nullptr);
}

// The macro filter; inputs, when given, receives what the macro read.
HRESULT CFeature::FilterOptions(const PCSTR* options, DWORD count, std::vector<std::string>* filtered,
                                std::map<std::string, std::string>* inputs)
{
    if (!filtered) return E_POINTER;
    filtered->clear();
    std::vector<std::string> allowed;
    const bool reported = EvaluateOptionMacro(name_, &allowed, inputs);
    const std::set<std::string> keep = AsSet(allowed);
    for (DWORD i = 0; options && i < count; ++i) {
        if (!options[i]) continue;
        // The order of the given options is kept, not the macro's: A, B, C with a macro answer of
        // C, A gives A, C. A name that only the macro lists does not appear.
        if (!reported || keep.count(options[i])) filtered->emplace_back(options[i]);
    }
    return S_OK;
}

// Applies the macro of the named feature, which need not be this one, to the caller's list in
// place. If that macro reports nothing, the list stays whole and the call still succeeds.
HRESULT CFeature::RemoveMacroExcludedOptions(PCSTR feature, std::vector<std::string>* options)
{
    if (!options) return E_POINTER;
    std::vector<std::string> allowed;
    if (!EvaluateOptionMacro(feature ? feature : "", &allowed, nullptr)) return S_OK;
    const std::set<std::string> keep = AsSet(allowed);
    options->erase(std::remove_if(options->begin(), options->end(),
                                  [&keep](const std::string& option) { return keep.count(option) == 0; }),
                   options->end());
    return S_OK;
}

// The filtered list is kept, also when it is empty, for as long as every value the macro read still reads
// the same: a macro whose answer depends on other settings is evaluated again once one of them changes.
HRESULT CFeature::GetOptionList(PCSTR** options, DWORD* count, int)
{
    if (!options || !count) return E_POINTER;
    if (!optionListValid_ || !MacroInputsUnchanged()) {
        // A macro's case may ask for this feature's own option list; that inner question gets the
        // unfiltered list instead of starting the evaluation again.
        if (buildingOptionList_) return GetAllOptions(options, count);
        // Dropped before the rebuild, so a failure below leaves no stale list behind and the next
        // call tries again. Arrays handed out earlier end here.
        optionListValid_ = false;
        optionList_.Clear();
        buildingOptionList_ = true;
        PCSTR* all = nullptr;
        DWORD allCount = 0;
        std::vector<std::string> filtered;
        // A virtual call, so a subclass decides which options the filter starts from.
        HRESULT hr = GetAllOptions(&all, &allCount);
        // The filter of this class, not an override: the inputs it records must be those of the list kept.
        if (hr == S_OK) hr = FilterOptions(all, allCount, &filtered, &optionListInputs_);
        // Has to be reset before the failure return below. Left set, it would make later calls
        // return the unfiltered list.
        buildingOptionList_ = false;
        if (hr != S_OK) return E_FAIL;
        optionList_.Assign(filtered);
        optionListValid_ = true;
    }
    *options = optionList_.Data();
    *count = optionList_.Count();
    return S_OK;
}

// Also voids the arrays that GetOptionList handed out earlier, since clearing the list frees the
// strings they point to.
void CFeature::InvalidateOptionLists()
{
    // The limits may come from a model that is being made again.
    limitsRead_ = false;
    optionListValid_ = false;
    optionList_.Clear();
    optionListInputs_.clear();
}

// CFeature_PlugIn -------------------------------------------------------------------------------------------

CFeature_PlugIn::CFeature_PlugIn(IDeviceModelMgr* owner, CDeviceModelContainer* models, PCSTR name, DxdNode node,
                                 BYTE needOptionUpdate)
    : CFeature(owner, models, name, DeviceModelKind_Description, needOptionUpdate), node_(node)
{
    // Looks for a keyword on the feature's own node. If there is one, the setting lives in the
    // core model under that keyword and options need translating; if not, keyword_ stays empty and
    // the option calls take the CFeature path.
    CDeviceModel* description = GetModel(DeviceModelKind_Description);
    DWORD type = 0, size = 0;
    PBYTE value = nullptr;
    if (description &&
        description->GetNodeFeatureAttribute(&node_, KeywordMapAttribute(), &type, &value, &size) == S_OK)
        AnswerText(type, value, size, &keyword_);
    if (!keyword_.empty()) BuildKeywordMap(models);
}

CFeature_PlugIn::~CFeature_PlugIn() = default;

PCSTR CFeature_PlugIn::KeywordMapAttribute()
{
    // Without a model container the PPD name is used.
    return models_ && models_->IsUnidrv() ? "*GPDKeywordMap:" : "*PPDKeywordMap:";
}

PCSTR CFeature_PlugIn::GetKeyword() { return keyword_.c_str(); }

void CFeature_PlugIn::BuildKeywordMap(CDeviceModelContainer* models)
{
    CDeviceModel* description = models ? models->GetModel(DeviceModelKind_Description) : nullptr;
    if (!description) return;
    PCSTR* options = nullptr;
    DWORD count = 0;
    if (description->EnumNodeOptions(&node_, &options, &count) != S_OK || !options) return;
    PCSTR attribute = models->IsUnidrv() ? "*GPDKeywordMap:" : "*PPDKeywordMap:";
    for (DWORD i = 0; i < count; ++i) {
        if (!options[i]) continue;
        DWORD type = 0, size = 0;
        PBYTE value = nullptr;
        // Options without a keyword text stay out of the map, and MapOptionToKeyword then passes
        // them on under their own names.
        std::string keyword;
        if (description->GetNodeOptionAttribute(&node_, options[i], attribute, &type, &value, &size) == S_OK &&
            AnswerText(type, value, size, &keyword))
            keywordMap_.emplace(options[i], keyword);
    }
    // Finds keywords that several options map to. If Thick1 and Thick2 both map to Heavy, the
    // second insert into seen fails and Heavy is marked as shared. The core model's answer alone
    // cannot tell such options apart.
    std::set<std::string> seen;
    for (const auto& entry : keywordMap_)
        if (!seen.insert(entry.second).second) sharedKeywords_.insert(entry.second);
}

// Uses the option stored in the description model only while it still maps to the keyword the core
// reports. With Thick2 stored and Heavy reported, the answer is Thick2; once the core reports
// something else, the stored name is out of date and *option is left alone. The pointer given out
// belongs to keywordMap_, not to the model.
void CFeature_PlugIn::PreferStoredOption(PCSTR stored, PCSTR keyword, PCSTR* option)
{
    if (!stored || !keyword || !sharedKeywords_.count(keyword)) return;
    auto it = keywordMap_.find(stored);
    if (it != keywordMap_.end() && it->second == keyword) *option = it->first.c_str();
}

// *keyword is set even on false, to the option itself. Callers can therefore ignore the result and
// pass on whatever comes out.
bool CFeature_PlugIn::MapOptionToKeyword(PCSTR option, PCSTR* keyword)
{
    if (!keyword) return false;
    *keyword = option;
    if (!option) return false;
    auto it = keywordMap_.find(option);
    if (it == keywordMap_.end()) return false;
    *keyword = it->second.c_str();
    return true;
}

bool CFeature_PlugIn::MapKeywordToOption(PCSTR* option)
{
    if (!option || !*option) return false;
    // The first entry with the keyword wins, so for a shared keyword this may not be the option
    // the user chose; PreferStoredOption settles that afterwards. An unmapped keyword leaves
    // *option as it was and so passes as its own option name.
    for (const auto& [name, keyword] : keywordMap_) {
        if (keyword == *option) {
            *option = name.c_str();
            return true;
        }
    }
    return false;
}

HRESULT CFeature_PlugIn::GetAttributeRaw(PCSTR attribute, DWORD* type, PBYTE* value, DWORD* size)
{
    if (!attribute || !type || !value || !size) return E_POINTER;
    if (Same(attribute, kNeedOptionUpdate)) return GetNeedOptionUpdate(type, value, size);
    CDeviceModel* description = GetModel(DeviceModelKind_Description);
    if (!description) return E_FAIL;
    HRESULT hr = description->GetNodeFeatureAttribute(&node_, attribute, type, value, size);
    // An S_OK answer is final. The core model is asked only for "DisplayName", only when the
    // feature has a keyword, and only when the value left by the description is the placeholder
    // tested below.
    if (hr == S_OK || keyword_.empty() || !Same(attribute, "DisplayName")) return hr;
    CDeviceModel* core = GetModel(DeviceModelKind_Core);
    if (!core) return hr;
    static const char16_t kUnknown[] = u"unknown";
    // The compared size includes the closing zero: seven letters and the zero are eight char16_t,
    // 16 bytes. A longer name that merely starts with "unknown" therefore does not match.
    const bool unknown = *type == kTypeWideText && *value && *size >= sizeof(kUnknown) &&
                         std::memcmp(*value, kUnknown, sizeof(kUnknown)) == 0;
    if (!unknown) return hr;
    return core->GetFeatureAttribute(keyword_.c_str(), "DisplayName", type, value, size);
}

HRESULT CFeature_PlugIn::GetOptionAttribute(PCSTR option, PCSTR attribute, DWORD* type, PBYTE* value, DWORD* size)
{
    if (!option || !attribute || !type || !value || !size) return E_POINTER;
    CDeviceModel* description = GetModel(DeviceModelKind_Description);
    if (!description) return E_FAIL;
    HRESULT hr = description->GetNodeOptionAttribute(&node_, option, attribute, type, value, size);
    // Unlike feature attributes, where only the display name falls back, any option attribute the
    // description lacks is asked of the core model.
    if (hr == S_OK || keyword_.empty()) return hr;
    CDeviceModel* core = GetModel(DeviceModelKind_Core);
    if (!core) return hr;
    PCSTR mapped = option;
    // The core model knows the option by its keyword, so the name is translated first; an unmapped
    // one goes through unchanged.
    MapOptionToKeyword(option, &mapped);
    return core->GetOptionAttribute(keyword_.c_str(), mapped, attribute, type, value, size);
}

HRESULT CFeature_PlugIn::GetAttributeSet(PCSTR keyword, CDDAttribute* set)
{
    CDeviceModel* description = GetModel(DeviceModelKind_Description);
    if (!description) return E_FAIL;
    return description->GetNodeAttributeSet(&node_, keyword, set);
}

HRESULT CFeature_PlugIn::GetOptionAttributeSet(PCSTR option, PCSTR keyword, CDDAttribute* set)
{
    CDeviceModel* description = GetModel(DeviceModelKind_Description);
    if (!description) return E_FAIL;
    return description->GetNodeOptionAttributeSet(&node_, option, keyword, set);
}

// Binary option data is kept by the description model under the feature's name, even when the
// feature has a keyword.
HRESULT CFeature_PlugIn::GetOptionInfoRaw(BYTE* buffer, DWORD* size)
{
    CDeviceModel* description = GetModel(DeviceModelKind_Description);
    if (!description) return E_FAIL;
    return description->GetOptionBinary(GetName(), buffer, size);
}

HRESULT CFeature_PlugIn::SetCurrentOptionRecordRaw(const BYTE* buffer, DWORD size)
{
    CDeviceModel* description = GetModel(DeviceModelKind_Description);
    if (!description) return E_FAIL;
    return description->SetOptionBinary(GetName(), buffer, size);
}

HRESULT CFeature_PlugIn::GetCurrentOptionRaw(PCSTR* option)
{
    // Without a keyword the models 0 to 2 are searched. With one, the core model alone answers and
    // its failure is final.
    if (keyword_.empty()) return CFeature::GetCurrentOptionRaw(option);
    if (!option) return E_POINTER;
    CDeviceModel* core = GetModel(DeviceModelKind_Core);
    if (!core) return E_FAIL;
    PCSTR answer = nullptr;
    HRESULT hr = core->GetOption(keyword_.c_str(), &answer);
    if (hr != S_OK) return hr;
    if (!answer) return E_FAIL;
    // Kept because the next call may overwrite answer with an option name, while the test for
    // sharing needs the keyword.
    PCSTR coreKeyword = answer;
    MapKeywordToOption(&answer);
    if (sharedKeywords_.count(coreKeyword)) {
        PCSTR stored = nullptr;
        CDeviceModel* description = GetModel(DeviceModelKind_Description);
        if (description && description->GetOption(GetName(), &stored) == S_OK)
            PreferStoredOption(stored, coreKeyword, &answer);
    }
    *option = answer;
    return S_OK;
}

HRESULT CFeature_PlugIn::GetCurrentOptionForRaw(const DEVMODEW* devmode, DWORD devmodeSize, PCSTR* option)
{
    if (keyword_.empty()) return CFeature::GetCurrentOptionForRaw(devmode, devmodeSize, option);
    if (!option) return E_POINTER;
    CDeviceModel* core = GetModel(DeviceModelKind_Core);
    if (!core) return E_FAIL;
    PCSTR answer = nullptr;
    HRESULT hr = core->GetOption(devmode, devmodeSize, keyword_.c_str(), &answer);
    if (hr != S_OK) return hr;
    if (!answer) return E_FAIL;
    PCSTR coreKeyword = answer;
    MapKeywordToOption(&answer);
    // The same choice between options of one keyword as above, with the stored name read from the
    // same DEVMODE as the keyword.
    if (sharedKeywords_.count(coreKeyword)) {
        PCSTR stored = nullptr;
        CDeviceModel* description = GetModel(DeviceModelKind_Description);
        if (description && description->GetOption(devmode, devmodeSize, GetName(), &stored) == S_OK)
            PreferStoredOption(stored, coreKeyword, &answer);
    }
    *option = answer;
    return S_OK;
}

HRESULT CFeature_PlugIn::SetCurrentOptionRaw(PCSTR option, DWORD* result)
{
    if (!option) return E_POINTER;
    const bool unidrv = models_ && models_->IsUnidrv();
    if (keyword_.empty()) return CFeature::SetCurrentOptionRaw(option, result);
    CDeviceModel* core = GetModel(DeviceModelKind_Core);
    HRESULT hr = E_FAIL;
    if (core) {
        PCSTR mapped = option;
        MapOptionToKeyword(option, &mapped);
        PRINT_FEATURE_OPTION pair = {keyword_.c_str(), mapped};
        hr = core->SetOption(&pair, result);
        // The core model holds only the keyword, so for a shared one the description model also
        // stores which option was meant; GetCurrentOptionRaw reads it back. The outcome of this
        // second write is ignored, since the core has already taken the setting, and the caller's
        // result stays the core's.
        if (hr == S_OK && sharedKeywords_.count(mapped)) {
            CDeviceModel* description = GetModel(DeviceModelKind_Description);
            PRINT_FEATURE_OPTION own = {GetName(), option};
            DWORD ignored = 0;
            if (description) description->SetOption(&own, &ignored);
        }
    }
    // For Unidrv, a write the core did not take is tried again on models 0 to 2 under the
    // feature's own name. Otherwise the core's answer stands, or E_FAIL without a core model.
    if (!unidrv || hr == S_OK) return hr;
    return CFeature::SetCurrentOptionRaw(option, result);
}

HRESULT CFeature_PlugIn::SetCurrentOptionForRaw(PDEVMODEW devmode, DWORD devmodeSize, BOOL resolveConflicts,
                                                const PRINT_FEATURE_OPTION* pairs, DWORD pairCount,
                                                DWORD* pairsWritten, DWORD* result)
{
    if (keyword_.empty())
        return CFeature::SetCurrentOptionForRaw(devmode, devmodeSize, resolveConflicts, pairs, pairCount,
                                                pairsWritten, result);
    // Checked here because the code below reads the first pair directly.
    if (!pairs || pairCount == 0 || !pairs[0].pszOption) return E_INVALIDARG;
    const bool unidrv = models_ && models_->IsUnidrv();
    CDeviceModel* core = GetModel(DeviceModelKind_Core);
    HRESULT hr = E_FAIL;
    if (core) {
        PCSTR mapped = pairs[0].pszOption;
        MapOptionToKeyword(pairs[0].pszOption, &mapped);
        // One pair under the keyword replaces the caller's list, so the core model gets the first
        // pair only. The Unidrv fallback at the end passes the whole list.
        PRINT_FEATURE_OPTION pair = {keyword_.c_str(), mapped};
        hr = core->SetOptions(devmode, devmodeSize, resolveConflicts, &pair, 1, pairsWritten, result);
        if (hr == S_OK && sharedKeywords_.count(mapped)) {
            CDeviceModel* description = GetModel(DeviceModelKind_Description);
            PRINT_FEATURE_OPTION own = {GetName(), pairs[0].pszOption};
            DWORD ignored = 0;
            if (description) description->SetOption(devmode, devmodeSize, &own, &ignored);
        }
    }
    if (!unidrv || hr == S_OK) return hr;
    return CFeature::SetCurrentOptionForRaw(devmode, devmodeSize, resolveConflicts, pairs, pairCount, pairsWritten,
                                            result);
}

HRESULT CFeature_PlugIn::GetAllOptions(PCSTR** options, DWORD* count)
{
    return keyword_.empty() ? GetDescriptionOptionList(options, count) : GetKeywordOptionList(options, count);
}

HRESULT CFeature_PlugIn::GetKeywordOptionList(PCSTR** options, DWORD* count)
{
    if (!options || !count) return E_POINTER;
    if (!allOptionsValid_) {
        CDeviceModel* description = GetModel(DeviceModelKind_Description);
        CDeviceModel* core = GetModel(DeviceModelKind_Core);
        // The failure returns here leave allOptionsValid_ false, so a later call asks the models
        // again.
        if (!description || !core) return E_FAIL;
        PCSTR* coreOptions = nullptr;
        DWORD coreCount = 0;
        if (core->EnumOptions(keyword_.c_str(), &coreOptions, &coreCount) != S_OK) return E_FAIL;
        PCSTR* ownOptions = nullptr;
        DWORD ownCount = 0;
        // When the description names no options of its own, the core's list is taken whole, under
        // the core's names.
        if (description->EnumNodeOptions(&node_, &ownOptions, &ownCount) != S_OK || !ownOptions || ownCount == 0) {
            allOptions_.Assign(coreOptions, coreCount);
        } else {
            // Keeps the description's options that the core model also offers, in the
            // description's order and under its names. If Thick1 and Thick2 map to Heavy, Plain
            // has no mapping and the core lists Heavy and Normal, the result is Thick1 and Thick2.
            // Plain is looked up under its own name and dropped.
            std::set<std::string> coreNames;
            for (DWORD i = 0; coreOptions && i < coreCount; ++i)
                if (coreOptions[i]) coreNames.insert(coreOptions[i]);
            std::vector<std::string> shared;
            for (DWORD i = 0; i < ownCount; ++i) {
                if (!ownOptions[i]) continue;
                PCSTR coreName = ownOptions[i];
                auto it = keywordMap_.find(ownOptions[i]);
                if (it != keywordMap_.end()) coreName = it->second.c_str();
                if (coreNames.count(coreName)) shared.emplace_back(ownOptions[i]);
            }
            allOptions_.Assign(shared);
        }
        allOptionsValid_ = true;
    }
    *options = allOptions_.Data();
    *count = allOptions_.Count();
    return S_OK;
}

HRESULT CFeature_PlugIn::GetDescriptionOptionList(PCSTR** options, DWORD* count)
{
    if (!options || !count) return E_POINTER;
    if (!allOptionsValid_) {
        CDeviceModel* description = GetModel(DeviceModelKind_Description);
        if (!description) return E_FAIL;
        PCSTR* own = nullptr;
        DWORD ownCount = 0;
        if (description->EnumNodeOptions(&node_, &own, &ownCount) != S_OK) return E_FAIL;
        // Assign copies the names, so the cached list does not depend on the model's array
        // afterwards.
        allOptions_.Assign(own, ownCount);
        allOptionsValid_ = true;
    }
    *options = allOptions_.Data();
    *count = allOptions_.Count();
    return S_OK;
}

// Both layers have to go together: the filtered list in the base is made from allOptions_, and
// clearing only the base would build it again from the old options.
void CFeature_PlugIn::InvalidateOptionLists()
{
    CFeature::InvalidateOptionLists();
    allOptionsValid_ = false;
    allOptions_.Clear();
}

namespace {

// The text answer of an attribute read through GetAttributeRawValue; empty when missing.
std::string RawText(CFeature* feature, PCSTR attribute)
{
    DWORD type = 0, size = 0;
    PBYTE value = nullptr;
    std::string text;
    // Asks the virtual raw read, which brings the type and size that AnswerText needs and bypasses
    // the customization rules of GetAttribute.
    if (feature->GetAttributeRaw(attribute, &type, &value, &size) == S_OK) AnswerText(type, value, size, &text);
    return text;
}

}  // namespace

// A missing or different feature type counts as 1.
int CFeature_PlugIn::GetPropertyType() { return RawText(this, "*Featuretype:") == "PRINTER_PROPERTY" ? 2 : 1; }

FeatureInputType CFeature_PlugIn::GetInputType()
{
    struct InputTypeName {
        const char* text;
        FeatureInputType type;
    };
    static constexpr InputTypeName kInputTypes[] = {
        {"PickOne", FeatureInputType_PickOne},
        {"Integer", FeatureInputType_Integer},
        {"Text", FeatureInputType_Text},
    };
    DWORD type = 0, size = 0;
    PBYTE value = nullptr;
    if (GetAttributeRaw("*InputType:", &type, &value, &size) == S_OK) {
        std::string text;
        AnswerText(type, value, size, &text);
        for (const auto& entry : kInputTypes)
            if (text == entry.text) return entry.type;
        // An input type that is present but not in the table, or not a text, counts as a pick
        // list. "*Action:" is consulted only when "*InputType:" could not be read.
        return FeatureInputType_PickOne;
    }
    if (GetAttributeRaw("*Action:", &type, &value, &size) == S_OK) return FeatureInputType_ActionOnly;
    return FeatureInputType_PickOne;
}

// CFeature_GpdPpd -------------------------------------------------------------------------------------------

CFeature_GpdPpd::CFeature_GpdPpd(IDeviceModelMgr* owner, CDeviceModelContainer* models, PCSTR name,
                                 BYTE needOptionUpdate)
    : CFeature(owner, models, name, DeviceModelKind_Core, needOptionUpdate)
{
}

// The same codes as for plug-in features, decided by the option group: "InstallableOptions" gives
// 2, anything else or no answer gives 1.
int CFeature_GpdPpd::GetPropertyType() { return RawText(this, "OpenGroupType") == "InstallableOptions" ? 2 : 1; }

// Fixed without reading an attribute, so GetValueLimits looks up no limits for these features.
FeatureInputType CFeature_GpdPpd::GetInputType() { return FeatureInputType_PickOne; }

// CFeature_System -------------------------------------------------------------------------------------------

CFeature_System::CFeature_System(IDeviceModelMgr* owner, CDeviceModelContainer* models, PCSTR name,
                                 BYTE needOptionUpdate)
    : CFeature(owner, models, name, DeviceModelKind_Description, needOptionUpdate)
{
}

HRESULT CFeature_System::GetOptionAttribute(PCSTR, PCSTR, DWORD*, PBYTE*, DWORD*) { return E_FAIL; }

// Fails for every name, "NeedOptionUpdate" included. GetAttribute can still answer
// "*CustomizeFlag:", because AttributeFromModels turns a failed flag read into noneText_. The
// customization read in the constructor does not pass through here, so a system feature can still
// be locked.
HRESULT CFeature_System::GetAttributeRaw(PCSTR, DWORD*, PBYTE*, DWORD*) { return E_FAIL; }

// Turns the plain question into the DEVMODE one with a null DEVMODE of size 0, so a subclass
// serves both by replacing GetCurrentOptionForRaw alone.
HRESULT CFeature_System::GetCurrentOptionRaw(PCSTR* option) { return GetCurrentOptionForRaw(nullptr, 0, option); }

HRESULT CFeature_System::SetCurrentOptionForRaw(PDEVMODEW, DWORD, BOOL, const PRINT_FEATURE_OPTION*, DWORD, DWORD*,
                                                DWORD*)
{
    return E_FAIL;
}

// SetCurrentOption tests the lock and the limits before it gets here, so a locked feature still
// answers S_FALSE for a different option, and E_FAIL comes only after those tests.
HRESULT CFeature_System::SetCurrentOptionRaw(PCSTR, DWORD*) { return E_FAIL; }

}  // namespace Qvpf
