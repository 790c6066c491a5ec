/*
 * Answers option lists, current options and attributes for features that choose among the sizes of
 * "PaperSize", and supplies the limits of custom page sizes. A list starts from the manager's
 * "PaperSize" options and is narrowed by macros or size limits, while most attribute queries are
 * passed on to "PaperSize" itself. Computed answers are copied into the feature through Keep,
 * because callers receive a bare pointer. Paper dimensions are in thousandths of a millimetre,
 * while custom and finishing limits are in tenths, hence the factors of 100. Choices of forms
 * leave a checksum in the settings, by which a later read finds the form again or notices that it
 * changed.
 */
#include "framework/features/Feature_PaperDerived.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "framework/constraints/Target.h"
#include "framework/description/ResourceHandler.h"
#include "framework/features/PaperInfo.h"
#include "framework/features/PaperTexts.h"
#include "framework/util/TextConversion.h"
#include "qvplatform/PaperUnits.h"
#include "win/error.h"

namespace Qvpf {

namespace {

constexpr char kPaperSize[] = "PaperSize";
constexpr char kSameAsPaperSize[] = "SameAsPaperSize";
constexpr char kNotDefined[] = "NotDefined";
constexpr char kSpecifySize[] = "SpecifySize";
// Stored margin paper numbers below this are "*DdmMap:" numbers of fixed sizes; those from here up
// are codes made from a form's display name. Writing and reading must split at the same value,
// since the numbers stay in the settings.
constexpr uint32_t kFormCodeBase = 20000;

// A null text equals nothing, so callers may pass an option or attribute on before checking it for
// null.
bool Is(PCSTR text, const char* value) { return text && std::strcmp(text, value) == 0; }
// Searching backwards from position 0 can match only at the start, so the rest of the text is
// never scanned.
bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// A missing manager and a failed read both give the empty string, which callers take as "no
// option".
std::string OptionText(IDeviceModelMgr* manager, const char* feature)
{
    std::string value;
    return manager && SUCCEEDED(manager->GetOption(feature, &value)) ? value : std::string();
}

// When the setting cannot be read, *value keeps what the caller put there; SpecifySize relies on
// this and presets zero.
bool ReadInt(IDeviceModelMgr* manager, const char* feature, int32_t* value)
{
    std::string text;
    return manager && SUCCEEDED(manager->GetOption(feature, &text)) && ParseSigned(text.c_str(), value);
}

// The "PaperSize" option list of the selection flags.
bool PaperOptions(IDeviceModelMgr* manager, int flags, std::vector<std::string>* options)
{
    return manager && SUCCEEDED(manager->EnumOptions(kPaperSize, options, flags));
}

// The options a macro yields; false when it cannot be evaluated.
bool MacroOptions(IDeviceModelMgr* manager, const char* macro, const std::string& feature,
                  std::vector<std::string>* options)
{
    return manager && EvaluateConstraintMacro(manager->GetDeviceDescription(), manager, macro, feature, options);
}

bool Contains(const std::vector<std::string>& list, const std::string& item)
{
    return std::find(list.begin(), list.end(), item) != list.end();
}

// The custom-size limits in thousandths of a millimetre: width min, width max, length min, length max.
bool CustomSizeLimits(IDeviceModelMgr* manager, int64_t limits[4])
{
    // The order of the reads fixes the meaning of limits[0] to limits[3], which FormsWithin uses
    // by index.
    const std::pair<const char*, const char*> reads[4] = {{"CustomPageWidth", "*MinValue:"},
                                                          {"CustomPageWidth", "*MaxValue:"},
                                                          {"CustomPageLength", "*MinValue:"},
                                                          {"CustomPageLength", "*MaxValue:"}};
    for (int i = 0; i < 4; ++i) {
        std::vector<std::string> values;
        int32_t v = 0;
        // One missing or unreadable limit fails the whole set; a maximum left at 0 would shut out
        // all real forms.
        if (FAILED(manager->GetFeatureAttribute(reads[i].first, reads[i].second, &values)) || values.empty() ||
            !ParseSigned(values.front().c_str(), &v))
            return false;
        // Limits are given in tenths of a millimetre and compared with dimensions in thousandths:
        // 2970 becomes 297000. Widening before the multiplication keeps a large limit from
        // overflowing.
        limits[i] = int64_t{v} * 100;
    }
    return true;
}

// Gives the width and length of a "PaperSize" option in thousandths of a millimetre. Both are
// written only when both numbers parse, so a failure leaves the caller's values as they were.
bool PaperDimension(IDeviceModelMgr* manager, const std::string& option, int64_t* width, int64_t* length)
{
    std::vector<std::string> values;
    int32_t w = 0, l = 0;
    if (FAILED(manager->GetOptionAttribute(kPaperSize, option, "PaperDimension", &values)) || values.size() < 2 ||
        !ParseSigned(values[0].c_str(), &w) || !ParseSigned(values[1].c_str(), &l))
        return false;
    *width = w;
    *length = l;
    return true;
}

// The forms of the selection flags whose size lies within the limits, bounds included.
bool FormsWithin(IDeviceModelMgr* manager, int flags, const int64_t limits[4], std::vector<std::string>* out)
{
    std::vector<std::string> forms;
    if (!PaperOptions(manager, flags, &forms)) return false;
    // Matching forms are appended, so what the caller already collected in out stays. Width and
    // length are compared as they stand, without trying the form turned round, and a form whose
    // size cannot be read is left out rather than failing the list.
    for (const std::string& form : forms) {
        int64_t w = 0, l = 0;
        if (PaperDimension(manager, form, &w, &l) && w >= limits[0] && w <= limits[1] && l >= limits[2] &&
            l <= limits[3])
            out->push_back(form);
    }
    return true;
}

// "PaperSize"'s attribute of the option, "DisplayName" asked as "DisplayNameBase" (the form's own name,
// not the spooler's) when rename is set.
HRESULT PaperAttribute(IDeviceModelMgr* manager, PCSTR option, PCSTR attribute, DWORD* type, PBYTE* value,
                       DWORD* size, bool rename)
{
    if (!manager || !option || !attribute) return E_FAIL;
    PCSTR asked = rename && Is(attribute, "DisplayName") ? "DisplayNameBase" : attribute;
    return manager->GetOptionAttribute(kPaperSize, option, asked, type, value, size);
}

// A description string, loaded once into cache.
const std::u16string& DescriptionString(IDeviceModelMgr* manager, DWORD id, std::u16string* cache)
{
    // A load that yields nothing leaves the cache empty and is tried again at the next call, so
    // callers must check for an empty name. The reference returned is to the cache itself, which
    // therefore has to outlive its use.
    if (cache->empty() && manager) {
        if (CDeviceDescription_PlugIn* description = manager->GetDeviceDescription()) {
            CResourceHandler resources(description->GetSourceFolder());
            resources.LoadDescriptionString(description, id, cache);
        }
    }
    return *cache;
}

// The pointers handed out come from the feature's own list and not from the caller's local vector,
// which is gone after the return. Either output may be null, so a caller can ask for the count
// alone.
HRESULT AnswerList(CFeatureOptionList* list, const std::vector<std::string>& options, PCSTR** out, DWORD* count)
{
    list->Assign(options);
    if (out) *out = list->Data();
    if (count) *count = list->Count();
    return S_OK;
}

// Checksum of the text as UTF-16 bytes, low byte first: "A" is fed in as 41 00, followed by 00 00
// when withZero is set. Form codes built on it are stored in the settings, so a change of byte
// order or terminator would orphan saved choices.
uint16_t TextChecksum(const std::u16string& text, bool withZero)
{
    std::vector<BYTE> bytes;
    bytes.reserve((text.size() + 1) * 2);
    for (char16_t c : text) {
        bytes.push_back(static_cast<BYTE>(c & 0xFF));
        bytes.push_back(static_cast<BYTE>(c >> 8));
    }
    if (withZero) bytes.insert(bytes.end(), {0, 0});
    return ComputeFormNameCrc16(bytes.data(), bytes.size());
}

}  // namespace

// Copies the data into a buffer of its own for each key and returns a pointer to it. The pointer
// holds until the same key is kept again, so answers that must be valid side by side need
// different keys.
HRESULT CPaperFeatureAnswers::Keep(const std::string& key, DWORD type, const void* data, DWORD size, DWORD* outType,
                                   PBYTE* value, DWORD* outSize, bool setType)
{
    if (!value) return E_FAIL;
    auto& bytes = kept_[key];
    const BYTE* p = static_cast<const BYTE*>(data);
    bytes.assign(p, p + size);
    bytes.push_back(0);  // texts handed out stay terminated
    bytes.push_back(0);
    *value = bytes.data();
    // With setType false the caller's type variable is left untouched. The size reported is that
    // of the data, without the two zero bytes added above.
    if (setType && outType) *outType = type;
    if (outSize) *outSize = size;
    return S_OK;
}

// --- OutputPaperSize ------------------------------------------------------------------------------------------

HRESULT CFeature_OutputPaperSize::GetOptionList(PCSTR** options, DWORD* count, int)
{
    // The list is "SameAsPaperSize", then the fixed sizes that can be output, then common and
    // local forms within the custom-size limits. The selection flags passed in are ignored.
    std::vector<std::string> sizes;
    if (!PaperOptions(owner_, PaperList_Fixed | PaperList_NoOwnMacro, &sizes)) return E_FAIL;
    std::vector<std::string> cannotOutput;
    // The result is not checked: if the macro puts no names in the list, no fixed size is taken
    // out.
    MacroOptions(owner_, "@CM_PaperSize_Fixed_CannotOutput", kPaperSize, &cannotOutput);
    std::vector<std::string> list = {kSameAsPaperSize};
    for (const std::string& s : sizes)
        if (!Contains(cannotOutput, s)) list.push_back(s);
    // Applied before the forms are added, so this feature's macro can remove "SameAsPaperSize" and
    // fixed sizes, but the forms below are subject only to the size limits.
    RemoveMacroExcludedOptions(GetName(), &list);
    int64_t limits[4] = {};
    if (!CustomSizeLimits(owner_, limits) ||
        !FormsWithin(owner_, PaperList_CommonForms | PaperList_LocalForms, limits, &list))
        return E_FAIL;
    return AnswerList(&list_, list, options, count);
}

HRESULT CFeature_OutputPaperSize::GetAttributeRaw(PCSTR attribute, DWORD* type, PBYTE* value, DWORD* size)
{
    // "SameAsPaperSize" is the default only while the macro allows it; otherwise, or when the
    // macro cannot be evaluated, the common paper-size default applies.
    if (Is(attribute, "DefaultOption")) {
        std::vector<std::string> allowed;
        if (MacroOptions(owner_, "@CM_OutputPaperSize", "", &allowed) && Contains(allowed, kSameAsPaperSize)) {
            if (!value) return E_FAIL;
            *value = reinterpret_cast<PBYTE>(const_cast<char*>(kSameAsPaperSize));
            if (type) *type = kADT_ASCII;
            // The size counts the terminating zero: 15 characters give 16.
            if (size) *size = sizeof kSameAsPaperSize;
            return S_OK;
        }
    }
    return CFeature_PaperSize_Common::GetAttributeRaw(attribute, type, value, size);
}

// Checksum of the option's "FormName", used both when a choice is remembered and when it is
// checked, so the two agree as long as the name does. It is false when there is no Unicode name.
// An odd trailing byte is dropped: a size of 9 is read as 8.
bool CFeature_OutputPaperSize::FormChecksum(PCSTR option, uint16_t* checksum)
{
    DWORD type = 0, size = 0;
    PBYTE value = nullptr;
    if (FAILED(GetOptionAttribute(option, "FormName", &type, &value, &size)) || !value || type != kADT_UNICODE)
        return false;
    *checksum = ComputeFormNameCrc16(value, size & ~1u);
    return true;
}

HRESULT CFeature_OutputPaperSize::GetCurrentOptionRaw(PCSTR* option)
{
    if (!option) return E_FAIL;
    // A feature named by "*InheritFrom:" hands its choice over once, then reads "INITIAL" again.
    DWORD type = 0, size = 0;
    PBYTE from = nullptr;
    if (SUCCEEDED(CFeature_PlugIn::GetAttributeRaw("*InheritFrom:", &type, &from, &size)) && from &&
        type == kADT_ASCII) {
        // The attribute's size bounds the copy, so the text need not end in a zero.
        std::string source(reinterpret_cast<const char*>(from), strnlen(reinterpret_cast<const char*>(from), size));
        std::string inherited;
        // A feature that named itself as source would ask for its own option from within its own
        // read, so that case is skipped.
        if (!source.empty() && source != GetName() && SUCCEEDED(owner_->GetOption(source, &inherited)) &&
            inherited != "INITIAL") {
            DWORD result = 0;
            // A read that writes: counted as this feature's change.
            owner_->NoteSettingsChange(GetName());
            // The source is reset only after this feature has taken the choice over. If the write
            // fails, the source keeps its choice and the next read tries again.
            if (SUCCEEDED(SetCurrentOptionRaw(inherited.c_str(), &result)))
                owner_->SetOption(source, std::string("INITIAL"));
        }
    }

    // Read after the handover, so an inherited choice is already what the caller gets.
    HRESULT hr = CFeature_PlugIn::GetCurrentOptionRaw(option);
    if (FAILED(hr)) return hr;
    if (owner_->GetInitMode() == 0 && StartsWith(*option, "QVL_")) {
        // The rendering side knows no local forms: their size travels in the settings.
        *option = kSpecifySize;
        // Leaves before the checksum test, which would otherwise look up the form name of an
        // option no longer reported here. GetOptionAttribute supplies the stored size for
        // "SpecifySize" in this mode.
        return hr;
    }

    int32_t stored = 0;
    uint16_t checksum = 0;
    // A stored 0 means that no checksum was remembered, so there is nothing to compare and the
    // option stands.
    if (!ReadInt(owner_, "SelectedOutputFormCRC", &stored) || stored == 0) return hr;
    // A form that no longer yields a name counts as 0, which cannot match the stored value unless
    // its low 16 bits are zero, so the option is treated as changed.
    if (!FormChecksum(*option, &checksum)) checksum = 0;
    // RememberForm stores the checksum as a signed 16-bit number, so only the low 16 bits are
    // compared: 40000 is stored as -25536, and masking gives 40000 again.
    if (static_cast<uint16_t>(stored & 0xFFFF) == checksum) return hr;
    // The form behind the option changed since it was chosen.
    PBYTE factory = nullptr;
    // Without a factory default in text form there is nothing to fall back to, and the option is
    // returned as stored.
    if (FAILED(CFeature_PlugIn::GetAttributeRaw("*FactoryDefault:", &type, &factory, &size)) || !factory ||
        type != kADT_ASCII)
        return hr;
    std::string fallback(reinterpret_cast<const char*>(factory),
                         strnlen(reinterpret_cast<const char*>(factory), size));
    DWORD result = 0;
    owner_->NoteSettingsChange(GetName());
    // Written through this class's own setter, so that the fallback's checksum, where it has one,
    // replaces the old one and the next read does not reset the option again.
    if (FAILED(SetCurrentOptionRaw(fallback.c_str(), &result))) return hr;
    // Read again, since *option still refers to the choice from before the fallback was written.
    return CFeature_PlugIn::GetCurrentOptionRaw(option);
}

// Records what later reads need to recognise the chosen form: its name checksum and, for form type
// 2, its size. Both setters call it after a successful write.
void CFeature_OutputPaperSize::RememberForm(PCSTR option)
{
    uint16_t checksum = 0;
    if (FormChecksum(option, &checksum))
        owner_->SetOption("SelectedOutputFormCRC", static_cast<int>(static_cast<int16_t>(checksum)));
    DWORD type = 0, size = 0;
    PBYTE value = nullptr;
    int32_t formType = 0;
    if (SUCCEEDED(PaperAttribute(owner_, option, "FormType", &type, &value, &size, false)) && value &&
        size >= sizeof formType) {
        // Copied rather than cast, because a byte pointer promises no alignment for a 32-bit read.
        std::memcpy(&formType, value, sizeof formType);
        int64_t w = 0, l = 0;
        // These two settings, in thousandths of a millimetre, are what GetOptionAttribute reads
        // back in init mode 0, where the form itself is not available.
        if (formType == 2 && PaperDimension(owner_, option, &w, &l)) {
            owner_->SetOption("SelectedLocalFormWidth", static_cast<int>(w));
            owner_->SetOption("SelectedLocalFormLength", static_cast<int>(l));
        }
    }
}

HRESULT CFeature_OutputPaperSize::SetCurrentOptionForRaw(PDEVMODEW devmode, DWORD devmodeSize, BOOL resolveConflicts,
                                                         const PRINT_FEATURE_OPTION* pairs, DWORD pairCount,
                                                         DWORD* pairsWritten, DWORD* result)
{
    HRESULT hr = CFeature_PlugIn::SetCurrentOptionForRaw(devmode, devmodeSize, resolveConflicts, pairs, pairCount,
                                                         pairsWritten, result);
    // Only after success, so a refused option does not disturb the remembered form. The first pair
    // is taken as this feature's choice; further pairs are not looked at.
    if (SUCCEEDED(hr) && pairs && pairCount > 0) RememberForm(pairs[0].pszOption);
    return hr;
}

HRESULT CFeature_OutputPaperSize::SetCurrentOptionRaw(PCSTR option, DWORD* result)
{
    HRESULT hr = CFeature_PlugIn::SetCurrentOptionRaw(option, result);
    if (SUCCEEDED(hr)) RememberForm(option);
    return hr;
}

HRESULT CFeature_OutputPaperSize::GetOptionAttribute(PCSTR option, PCSTR attribute, DWORD* type, PBYTE* value,
                                                     DWORD* size)
{
    if (!option || !attribute) return E_FAIL;
    // "SameAsPaperSize" has a display name and form name of its own; for other attributes it
    // answers as the current "PaperSize" option does, so with A4 chosen there its dimension is
    // that of A4.
    if (Is(option, kSameAsPaperSize)) {
        if (Is(attribute, "DisplayName")) {
            const std::u16string& name = DescriptionString(owner_, 23052, &sameAsName_);
            if (name.empty()) return E_FAIL;
            return Keep("SameAs.DisplayName", kADT_UNICODE, name.data(), static_cast<DWORD>(name.size() * 2), type,
                        value, size);
        }
        // A constant name keeps this option's checksum the same whichever paper is current, so
        // changing "PaperSize" does not look like a changed form. The size of 2 covers the one
        // character without a terminator.
        if (Is(attribute, "FormName")) return Keep("SameAs.FormName", kADT_UNICODE, u"\\", 2, type, value, size);
        std::string current = OptionText(owner_, kPaperSize);
        if (current.empty()) return E_FAIL;
        return PaperAttribute(owner_, current.c_str(), attribute, type, value, size, false);
    }
    if (Is(option, kSpecifySize) && Is(attribute, "PaperDimension") && owner_->GetInitMode() == 0) {
        // Asks the base class because this class's own read would already have turned a "QVL_"
        // option into "SpecifySize".
        PCSTR stored = nullptr;
        if (SUCCEEDED(CFeature_PlugIn::GetCurrentOptionRaw(&stored)) && stored && StartsWith(stored, "QVL_")) {
            if (!ReadInt(owner_, "SelectedLocalFormWidth", &localFormSize_[0]) ||
                !ReadInt(owner_, "SelectedLocalFormLength", &localFormSize_[1]))
                return E_FAIL;
            return Keep("LocalForm.PaperDimension", kADT_SIZE, localFormSize_, sizeof localFormSize_, type, value,
                        size, false);
        }
    }
    return PaperAttribute(owner_, option, attribute, type, value, size, true);
}

// --- CustomSize -----------------------------------------------------------------------------------------------

bool CFeature_CustomSize::UsesDescriptionLimits()
{
    // Decides which of the two limit sources GetAttributeRaw uses. Under Unidrv the version is not
    // consulted; elsewhere an unreadable version means the core's limits.
    if (models_ && models_->IsUnidrv()) return true;
    std::string version;
    if (FAILED(owner_->GetGlobalAttribute("*DXDSpecVersion:", &version))) return false;
    // Version 1.2 and later carry the limits in the description.
    char* end = nullptr;
    double v = std::strtod(version.c_str(), &end);
    // Text without a leading number, infinities and NaN are refused. The small tolerance absorbs
    // rounding: 1.2 and 1.1996 pass, 1.1 does not.
    return end != version.c_str() && std::isfinite(v) && 1.2 - v < 0.0005;
}

bool CFeature_CustomSize::LimitsFromDescription()
{
    auto fill = [this](PCSTR key, std::string* text) {
        // A limit once read is kept and not read again, which also keeps pointers to its text
        // valid.
        if (!text->empty()) return;
        DWORD type = 0, size = 0;
        PBYTE value = nullptr;
        if (SUCCEEDED(CFeature_PlugIn::GetAttributeRaw(key, &type, &value, &size)) && value && type == kADT_ASCII)
            *text = std::string(reinterpret_cast<const char*>(value),
                                strnlen(reinterpret_cast<const char*>(value), size));
    };
    fill("*MaxValue:", &max_);
    fill("*MinValue:", &min_);
    // Both limits are required even if only one was asked for: without a maximum, a query for the
    // minimum fails too.
    return !min_.empty() && !max_.empty();
}

bool CFeature_CustomSize::LimitsFromCore()
{
    // The feature's name selects the entry of the core's parameter array; a feature with another
    // name gets no limits from here.
    int index = Is(GetName(), "CustomPageWidth")    ? CUSTOMPARAM_WIDTH
                : Is(GetName(), "CustomPageLength") ? CUSTOMPARAM_HEIGHT
                                                    : -1;
    CDeviceModel* core = GetModel(1);
    if (index < 0 || !core) return false;
    DWORD type = 0, size = 0;
    PBYTE value = nullptr;
    // The answer must hold the whole parameter array, since the entry is then picked by index.
    if (FAILED(core->GetOptionAttribute("PageSize", "CustomPageSize", "ParamCustomPageSize", &type, &value, &size)) ||
        !value || size < CUSTOMPARAM_MAX * sizeof(CUSTOMSIZEPARAM))
        return false;
    CUSTOMSIZEPARAM param{};
    std::memcpy(&param, value + index * sizeof(CUSTOMSIZEPARAM), sizeof param);
    // Limits stay within the core's: a field that admits them admits only sizes the core takes.
    if (min_.empty()) min_ = std::to_string(qvp::MinimumToTenths(param.lMinVal));
    if (max_.empty()) max_ = std::to_string(qvp::MaximumToTenths(param.lMaxVal));
    return true;
}

HRESULT CFeature_CustomSize::GetAttributeRaw(PCSTR attribute, DWORD* type, PBYTE* value, DWORD* size)
{
    const bool min = Is(attribute, "*MinValue:"), max = Is(attribute, "*MaxValue:");
    if (!min && !max) return CFeature_PlugIn::GetAttributeRaw(attribute, type, value, size);
    if (!value) return E_FAIL;
    // There is no fallback from one source to the other: if the chosen one lacks limits, the query
    // fails.
    if (!(UsesDescriptionLimits() ? LimitsFromDescription() : LimitsFromCore())) return E_FAIL;
    // The pointer returned is to the member's text, which is filled only while empty, so it stays
    // good for as long as the feature exists.
    const std::string& text = min ? min_ : max_;
    *value = reinterpret_cast<PBYTE>(const_cast<char*>(text.c_str()));
    if (size) *size = static_cast<DWORD>(text.size());
    return S_OK;
}

// --- MarginsPaperSize -----------------------------------------------------------------------------------------

uint32_t CFeature_MarginsPaperSize::DisplayNameCode(const std::string& option)
{
    std::u16string name;
    if (!owner_->GetOptionDisplayName(kPaperSize, option, &name)) return 0;
    // Only the text before the last bracket counts, trailing space included: "Letter (8.5 x 11)"
    // is coded from "Letter ". A changed size text in the brackets therefore keeps the code. A
    // name with no bracket, or with its only one at the start, gives 0, meaning no form.
    size_t open = name.rfind(u'(');
    if (open == std::u16string::npos || open == 0) return 0;
    uint32_t checksum = TextChecksum(name.substr(0, open), /*withZero=*/true);
    // Lifts low checksums out of the range of fixed sizes: 5 becomes 20005, while 30000 stays.
    // Form codes thus run from 20000 to 65535.
    return checksum >= kFormCodeBase ? checksum : checksum + kFormCodeBase;
}

// The list, the read and the write all take their fixed sizes from here, so a size that is not
// offered is not matched either.
bool CFeature_MarginsPaperSize::FixedSizes(std::vector<std::string>* sizes)
{
    if (!PaperOptions(owner_, PaperList_Fixed | PaperList_NoOwnMacro, sizes)) return false;
    RemoveMacroExcludedOptions(GetName(), sizes);
    return true;
}

bool CFeature_MarginsPaperSize::FormsWithinLimits(std::vector<std::string>* forms)
{
    int64_t limits[4] = {};
    return CustomSizeLimits(owner_, limits) && FormsWithin(owner_, PaperList_CommonForms, limits, forms);
}

HRESULT CFeature_MarginsPaperSize::GetOptionList(PCSTR** options, DWORD* count, int)
{
    std::vector<std::string> list;
    // The forms are appended behind the fixed sizes; if either source fails, there is no list at
    // all.
    if (!FixedSizes(&list) || !FormsWithinLimits(&list)) return E_FAIL;
    // Inserted after the macro exclusions, so "NotDefined" is present in each list that succeeds.
    list.insert(list.begin(), kNotDefined);
    return AnswerList(&list_, list, options, count);
}

HRESULT CFeature_MarginsPaperSize::GetCurrentOptionRaw(PCSTR* option)
{
    if (!option) return E_FAIL;
    // What is stored is a number, not an option name. The steps below turn it back into a name.
    PCSTR stored = nullptr;
    HRESULT hr = CFeature_PlugIn::GetCurrentOptionRaw(&stored);
    *option = kNotDefined;
    if (FAILED(hr) || !stored) return FAILED(hr) ? hr : E_FAIL;
    uint32_t n = 0;
    // Zero, or text that is not a number, reads as "NotDefined" and still succeeds.
    if (!ParseUnsigned(stored, &n) || n == 0) return hr;
    // The member holds the name behind the returned pointer, so the next read of a nonzero number
    // overwrites it. It stays "NotDefined" when nothing matches, for instance after a form was
    // renamed; the stored number is left alone.
    current_ = kNotDefined;
    if (n < kFormCodeBase) {
        std::vector<std::string> sizes;
        if (FixedSizes(&sizes)) {
            for (const std::string& s : sizes) {
                std::vector<std::string> values;
                uint32_t mapped = 0;
                // A stored 9 selects the first fixed size whose "*DdmMap:" is 9; sizes without
                // that attribute are passed over.
                if (SUCCEEDED(owner_->GetOptionAttribute(kPaperSize, s, "*DdmMap:", &values)) && !values.empty() &&
                    ParseNumber(values.front().c_str(), &mapped) && mapped == n) {
                    current_ = s;
                    break;
                }
            }
        }
    } else {
        std::vector<std::string> forms;
        if (FormsWithinLimits(&forms)) {
            for (const std::string& f : forms) {
                // The first form in list order with this code wins, should two names share one.
                if (DisplayNameCode(f) == n) {
                    current_ = f;
                    break;
                }
            }
        }
    }
    *option = current_.c_str();
    return hr;
}

// The reverse of GetCurrentOptionRaw: fixed sizes become their "*DdmMap:" number, other names
// their form code. "0" stands for "NotDefined" and for anything that yields no number.
std::string CFeature_MarginsPaperSize::ToStoredNumber(PCSTR option)
{
    if (!option || Is(option, kNotDefined)) return "0";
    std::vector<std::string> sizes;
    if (FixedSizes(&sizes) && Contains(sizes, option)) {
        std::vector<std::string> values;
        if (FAILED(owner_->GetOptionAttribute(kPaperSize, option, "*DdmMap:", &values)) || values.empty()) return "0";
        return std::to_string(StringToUInt(values.front()));
    }
    return std::to_string(DisplayNameCode(option));
}

HRESULT CFeature_MarginsPaperSize::SetCurrentOptionForRaw(PDEVMODEW devmode, DWORD devmodeSize, BOOL resolveConflicts,
                                                          const PRINT_FEATURE_OPTION* pairs, DWORD pairCount,
                                                          DWORD* pairsWritten, DWORD* result)
{
    CDeviceModel* own = GetModel(0);
    if (!own || !pairs || pairCount == 0) return E_FAIL;
    std::string number = ToStoredNumber(pairs[0].pszOption);
    // The caller's option name is replaced by its number under this feature's own name. The pair
    // only points at the text, so number must live until SetOptions returns.
    PRINT_FEATURE_OPTION pair{GetName(), number.c_str()};
    return own->SetOptions(devmode, devmodeSize, resolveConflicts, &pair, 1, pairsWritten, result);
}

HRESULT CFeature_MarginsPaperSize::SetCurrentOptionRaw(PCSTR option, DWORD* result)
{
    std::string number = ToStoredNumber(option);
    return CFeature_PlugIn::SetCurrentOptionRaw(number.c_str(), result);
}

HRESULT CFeature_MarginsPaperSize::GetAttributeRaw(PCSTR attribute, DWORD* type, PBYTE* value, DWORD* size)
{
    // Just "MarginsEntry1_PaperSize" takes the common paper-size default; the other entries start
    // as "NotDefined".
    if (Is(attribute, "DefaultOption") && !Is(GetName(), "MarginsEntry1_PaperSize")) {
        if (!value) return E_FAIL;
        *value = reinterpret_cast<PBYTE>(const_cast<char*>(kNotDefined));
        if (type) *type = kADT_ASCII;
        if (size) *size = sizeof kNotDefined;
        return S_OK;
    }
    return CFeature_PaperSize_Common::GetAttributeRaw(attribute, type, value, size);
}

HRESULT CFeature_MarginsPaperSize::GetOptionAttribute(PCSTR option, PCSTR attribute, DWORD* type, PBYTE* value,
                                                      DWORD* size)
{
    if (Is(option, kNotDefined) && Is(attribute, "DisplayName")) {
        const std::u16string& name = DescriptionString(owner_, 35409, &notDefinedName_);
        if (name.empty()) return E_FAIL;
        return Keep("NotDefined.DisplayName", kADT_UNICODE, name.data(), static_cast<DWORD>(name.size() * 2), type,
                    value, size);
    }
    return PaperAttribute(owner_, option, attribute, type, value, size, true);
}

// --- wmPreviewPaperSize ---------------------------------------------------------------------------------------

HRESULT CFeature_wmPreviewPaperSize::GetOptionList(PCSTR** options, DWORD* count, int)
{
    std::vector<std::string> list;
    if (!PaperOptions(owner_, PaperList_All & ~PaperList_ExtraForms, &list)) return E_FAIL;
    std::vector<std::string> longPapers;
    // If the macro cannot be evaluated, the long papers stay in the list.
    if (MacroOptions(owner_, "@CM_PaperSize_LONGX", "", &longPapers))
        list.erase(std::remove_if(list.begin(), list.end(),
                                  [&](const std::string& o) { return Contains(longPapers, o); }),
                   list.end());
    auto custom = std::find(list.begin(), list.end(), kSpecifySize);
    if (custom != list.end()) list.erase(custom);
    return AnswerList(&list_, list, options, count);
}

HRESULT CFeature_wmPreviewPaperSize::GetOptionAttribute(PCSTR option, PCSTR attribute, DWORD* type, PBYTE* value,
                                                        DWORD* size)
{
    return PaperAttribute(owner_, option, attribute, type, value, size, true);
}

// --- Perfect binding ------------------------------------------------------------------------------------------

HRESULT CFeature_PaperSize_PerfectBinding::GetOptionList(PCSTR** options, DWORD* count, int)
{
    std::vector<std::string> list;
    if (!PaperOptions(owner_, PaperList_All & ~PaperList_ExtraForms, &list)) return E_FAIL;
    // Applied to the complete list, so the macro can exclude forms as well as fixed sizes; no size
    // limits are tested here.
    RemoveMacroExcludedOptions(GetName(), &list);
    return AnswerList(&list_, list, options, count);
}

void CFeature_PaperSize_PerfectBinding::BuildDimensionMap()
{
    std::vector<std::string> sizes;
    if (!PaperOptions(owner_, PaperList_Fixed, &sizes)) return;
    for (const std::string& s : sizes) {
        std::vector<std::string> values;
        // A size without this attribute gets no entry, and its dimension is then asked from
        // "PaperSize" instead.
        if (FAILED(owner_->GetOptionAttribute(kPaperSize, s, "*MMDimensions:", &values)) || values.empty()) continue;
        std::string text;
        // Joins the values into one text for ReadNumberPair: "2100" and "2970" become "2100,2970",
        // which is kept as 210000 by 297000.
        for (size_t i = 0; i < values.size(); ++i) text += (i ? "," : "") + values[i];
        int32_t w = 0, l = 0;
        ReadNumberPair(text, &w, &l);
        // Tenths of a millimetre; a pair beyond the range of a length is held at the largest one.
        dimensions_[s] = {static_cast<int32_t>(std::min<int64_t>(int64_t{w} * 100, INT32_MAX)),
                          static_cast<int32_t>(std::min<int64_t>(int64_t{l} * 100, INT32_MAX))};
    }
}

HRESULT CFeature_PaperSize_PerfectBinding::GetOptionAttribute(PCSTR option, PCSTR attribute, DWORD* type,
                                                              PBYTE* value, DWORD* size)
{
    if (option && Is(attribute, "PaperDimension")) {
        // Built at the first dimension query. A map that comes out empty is tried again at the
        // next one.
        if (dimensions_.empty()) BuildDimensionMap();
        auto it = dimensions_.find(option);
        if (it != dimensions_.end()) {
            int32_t pair[2] = {it->second.first, it->second.second};
            // All papers share this key, so a dimension pointer lasts only until the next one
            // answered from the map; callers comparing two papers must copy the first.
            return Keep("PaperDimension", kADT_SIZE, pair, sizeof pair, type, value, size);
        }
    }
    return PaperAttribute(owner_, option, attribute, type, value, size, false);
}

PCSTR CFeature_PaperSize_PerfectBinding_CoverPaperSize::GetLocaleDefaultPaper()
{
    // These sheets hold two facing pages: Tabloid two of Letter, A3 two of A4.
    return UserCountryUsesLetter() ? "Tabloid" : "A3";
}

CFeature_PaperSize_PerfectBinding_FinishingSize::CFeature_PaperSize_PerfectBinding_FinishingSize(
    IDeviceModelMgr* owner, CDeviceModelContainer* models, PCSTR name, DxdNode node, BYTE needOptionUpdate)
    : CFeature_PaperSize_PerfectBinding(owner, models, name, node, needOptionUpdate)
{
    // Read into locals first, so that the four members are set together or, if one limit is
    // missing, keep their initial values. The order here is maximum before minimum.
    int32_t limits[4] = {};
    const std::pair<const char*, const char*> reads[4] = {{"FinishingSizeLength", "*MaxValue:"},
                                                          {"FinishingSizeLength", "*MinValue:"},
                                                          {"FinishingSizeWidth", "*MaxValue:"},
                                                          {"FinishingSizeWidth", "*MinValue:"}};
    for (int i = 0; i < 4; ++i) {
        std::vector<std::string> values;
        if (!owner || FAILED(owner->GetFeatureAttribute(reads[i].first, reads[i].second, &values)) ||
            values.empty() || !ParseSigned(values.front().c_str(), &limits[i]))
            return;
    }
    maxLength_ = limits[0];
    minLength_ = limits[1];
    maxWidth_ = limits[2];
    minWidth_ = limits[3];
}

// Works out the finished size in tenths of a millimetre: the entered size for "Auto", the body
// paper less the trim for the two minimum cuts, and 0 by 0 for other cut methods.
void CFeature_PaperSize_PerfectBinding_FinishingSize::SpecifySize(int32_t* width, int32_t* length)
{
    *width = *length = 0;
    std::string method = OptionText(owner_, "CutMethod");
    if (method == "Auto") {
        // A setting that cannot be read leaves its side at 0. These values are not held to the
        // finishing limits.
        ReadInt(owner_, "FinishingSizeWidth", width);
        ReadInt(owner_, "FinishingSizeLength", length);
        return;
    }
    if (method != "CutMinForeEdge" && method != "CutMinThreeEdges") return;
    auto trim = [&](const char* key) {
        std::vector<std::string> values;
        int32_t v = 0;
        // A missing attribute counts as no trim.
        if (SUCCEEDED(owner_->GetOptionAttribute("CutMethod", method, key, &values)) && !values.empty())
            ParseSigned(values.front().c_str(), &v);
        return qvp::MicronsToTenths(v);
    };
    // For these cut methods "*MinLength:" holds the trim of the width and "*MaxLength:" that of
    // the length. With 3000 and 6000 microns, an A4 body of 2100 by 2970 becomes 2070 by 2910.
    const int64_t widthTrim = trim("*MinLength:"), lengthTrim = trim("*MaxLength:");
    // The body paper in tenths of a millimetre, the shorter side as its width.
    int64_t bodyWidth = 0, bodyLength = 0;
    std::string body = OptionText(owner_, "BodyPaperSize");
    if (!body.empty() && PaperDimension(owner_, body, &bodyWidth, &bodyLength)) {
        bodyWidth = qvp::MicronsToTenths(bodyWidth);
        bodyLength = qvp::MicronsToTenths(bodyLength);
        if (bodyWidth > bodyLength) std::swap(bodyWidth, bodyLength);
    } else {
        // Without a known body size the subtraction starts from zero, and the limits below then
        // decide the result.
        bodyWidth = bodyLength = 0;
    }
    // Takes 64-bit input because the difference may be negative or large. Unlike std::clamp, it is
    // defined even when the lower limit exceeds the upper one.
    auto clamp = [](int64_t v, int32_t lo, int32_t hi) -> int32_t {
        if (v > hi) return hi;
        if (v < lo) return lo;
        return static_cast<int32_t>(v);
    };
    *width = clamp(bodyWidth - widthTrim, minWidth_, maxWidth_);
    *length = clamp(bodyLength - lengthTrim, minLength_, maxLength_);
}

HRESULT CFeature_PaperSize_PerfectBinding_FinishingSize::GetOptionAttribute(PCSTR option, PCSTR attribute,
                                                                            DWORD* type, PBYTE* value, DWORD* size)
{
    if (Is(option, kSpecifySize) && Is(attribute, "PaperDimension")) {
        int32_t w = 0, l = 0;
        SpecifySize(&w, &l);
        // Back to thousandths of a millimetre: 2070 becomes 207000. The product is formed in 64
        // bits and held within the range of a 32-bit length.
        const int32_t pair[2] = {static_cast<int32_t>(std::clamp<int64_t>(int64_t{w} * 100, INT32_MIN, INT32_MAX)),
                                 static_cast<int32_t>(std::clamp<int64_t>(int64_t{l} * 100, INT32_MIN, INT32_MAX))};
        return Keep("SpecifySize.PaperDimension", kADT_SIZE, pair, sizeof pair, type, value, size);
    }
    if (Is(option, kSpecifySize) && Is(attribute, "DisplayName")) {
        const std::u16string& name = DescriptionString(owner_, 28710, &specifySizeName_);
        if (name.empty()) return E_FAIL;
        // The size includes the terminating zero here: a name of 6 characters is reported as 14
        // bytes.
        return Keep("SpecifySize.DisplayName", kADT_UNICODE, name.c_str(), static_cast<DWORD>((name.size() + 1) * 2),
                    type, value, size);
    }
    // "SpecifySize" needs its own answers only for dimension and name; other queries use the base
    // class, with its map of fixed sizes.
    return CFeature_PaperSize_PerfectBinding::GetOptionAttribute(option, attribute, type, value, size);
}

}  // namespace Qvpf
