/*
 * Merges the papers of the printer description, the spooler's forms and the form database into
 * records, and answers option lists, attributes, the current paper and selections from them.
 * Lookups by name go through FindRecord, which builds the size records first and reads the form
 * records only if the name is still missing. A selection sets the paper first, then remembers the
 * form's name and store type, which later queries for the current paper weigh against the
 * DEVMODE's paper number. recordIndex_ points into both record vectors, so it is cleared whenever
 * either changes. Records hold thousandths of a millimetre; DEVMODE and custom page settings hold
 * tenths.
 */
#include "framework/features/Feature_PaperSize.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "framework/constraints/Target.h"
#include "framework/features/Form.h"
#include "framework/util/TextConversion.h"
#include "qvplatform/PaperUnits.h"
#include "win/error.h"
#include "win/spooler.h"
#include "win/sysinfo.h"

namespace Qvpf {

namespace {

// The option whose size the user sets. Its record carries no size of its own, so size and
// printable area are worked out at each request.
constexpr char kSpecifySize[] = "SpecifySize";
// The store types' names as "SelectedFormType" keeps them, in store-type order.
constexpr PCSTR kStoreTypeNames[] = {"Fixed", "Common", "Local", "Custom"};
// The most forms the spooler is asked for at once is bounded by what it reports; a list that grows
// between the size query and the read is asked for again, a few times at most.
constexpr int kFormReadTries = 3;

// Saturates instead of wrapping, so an oversized value keeps its sign: 3000000000 becomes
// 2147483647.
int32_t Clamp32(int64_t v)
{
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(v);
}

// The text of an attribute answer: narrow text up to its zero or its size, wide text converted from
// UTF-16. false for other types.
bool AnswerToUtf8(DWORD type, const BYTE* data, DWORD size, std::string* out)
{
    if (!data) return false;
    if (type == kADT_ASCII || type == kADT_BINARY) {
        // strnlen stops at size, so text without a terminator is taken whole and nothing behind
        // the buffer is read.
        const char* text = reinterpret_cast<const char*>(data);
        out->assign(text, strnlen(text, size));
        return true;
    }
    if (type == kADT_UNICODE) {
        // The division drops an odd last byte. The string is then cut at its first zero character,
        // because the size may count a terminator that must not end up in the UTF-8 text.
        std::u16string wide(reinterpret_cast<const char16_t*>(data), size / sizeof(char16_t));
        wide.resize(std::char_traits<char16_t>::length(wide.c_str()));
        *out = WideToUtf8(wide);
        return true;
    }
    return false;
}

// Compares place by place, so the same records in another order count as a change. The display
// name is checked besides FormRecordsEqual, so a form with only a new display name also replaces
// the old records.
bool SameRecords(const std::vector<FormRecord>& a, const std::vector<FormRecord>& b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!FormRecordsEqual(a[i], b[i]) || a[i].displayName != b[i].displayName) return false;
    return true;
}

// The forms of the printer's spooler (level 1) into buffer; the count, or 0 when there are none or they
// cannot be read.
DWORD ReadSpoolerForms(HANDLE printer, std::vector<BYTE>* buffer)
{
    if (!printer) return 0;
    for (int i = 0; i < kFormReadTries; ++i) {
        DWORD needed = 0, returned = 0;
        if (EnumFormsW(printer, 1, nullptr, 0, &needed, &returned)) return 0;  // no forms at all
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || needed == 0) return 0;
        // The name pointers inside the FORM_INFO_1W entries lead into this same buffer, so the
        // caller must keep it for as long as it uses the entries.
        buffer->assign(needed, 0);
        if (EnumFormsW(printer, 1, buffer->data(), needed, &needed, &returned)) return returned;
        // Only a buffer that has become too small is worth another try; other errors end the read
        // with no forms.
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return 0;
    }
    return 0;
}

// A null name becomes empty text, since building a string from a null pointer is undefined.
std::u16string FormName(const FORM_INFO_1W& form) { return form.pName ? std::u16string(form.pName) : u""; }

}  // namespace

// --- free helpers ------------------------------------------------------------------------------------------

bool UserCountryUsesLetter()
{
    DWORD country = 0;
    // LOCALE_RETURN_NUMBER makes the call store a binary DWORD instead of text, and the buffer
    // length is counted in characters, hence the division by sizeof(WCHAR). When the call fails
    // the answer is false, which leads to A4.
    if (GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_RETURN_NUMBER | LOCALE_ICOUNTRY,
                       reinterpret_cast<LPWSTR>(&country), sizeof(country) / sizeof(WCHAR)) == 0)
        return false;
    // The Americas that use US paper sizes (country codes 1, 2, 50 to 59 and 500 to 599), except
    // 55 (Brazil) and 593 (Ecuador), which use A4.
    return (country >= 1 && country <= 2) || (country >= 50 && country <= 54) || (country >= 56 && country <= 59) ||
           (country >= 500 && country <= 592) || (country >= 594 && country <= 599);
}

// Converts a length, given in units of which unitsPerMm make a millimetre, to points of 1/72 inch.
// The steps pass through tenths of a millimetre and tenths of a point: 297000 at 1000 units per mm
// is 2970 tenths, 2970 * 720 / 254 is 8418, and adding 5 before the division by 10 gives 842;
// without rounding it is 841. A unit of zero or less yields 0.
int32_t ToPoints(int64_t value, int32_t unitsPerMm, bool rounding)
{
    if (unitsPerMm <= 0) return 0;
    // Held far below the range where the products below could overflow.
    value = std::clamp<int64_t>(value, -(int64_t{1} << 40), int64_t{1} << 40);
    int64_t tenths = value * 10 / unitsPerMm;
    // Works on the magnitude and restores the sign afterwards, so that negative lengths round the
    // same way as positive ones.
    int64_t magnitude = ((tenths < 0 ? -tenths : tenths) * 720 / 254 + (rounding ? 5 : 0)) / 10;
    return Clamp32(tenths < 0 ? -magnitude : magnitude);
}

// The way back from points, rounded to tenths of a millimetre before scaling to the caller's unit.
// 595 points at 1000 units per mm give 595 * 2540 / 72 = 20990 hundredths, then 2099 tenths, then
// 209900. A 210 mm side turned into 595 points therefore does not come back as 210000, so the two
// functions are not exact inverses.
int32_t FromPoints(int64_t points, int32_t unitsPerMm, bool rounding)
{
    if (unitsPerMm <= 0) return 0;
    points = std::clamp<int64_t>(points, -(int64_t{1} << 32), int64_t{1} << 32);
    int64_t magnitude = ((points < 0 ? -points : points) * 2540 / 72 + (rounding ? 5 : 0)) / 10 * unitsPerMm / 10;
    return Clamp32(points < 0 ? -magnitude : magnitude);
}

// Both ends of each range belong to it. Width and length are not interchangeable: a sheet that
// would fit only when turned is refused. The arguments must be in the limits' unit, thousandths of
// a millimetre.
bool FormSizeLimits::Contains(int64_t width, int64_t length) const
{
    return width >= minWidth && width <= maxWidth && length >= minLength && length <= maxLength;
}

// Reads the custom-size limits through the manager and scales them from tenths to the records'
// unit, so 2970 becomes 297000. On false the struct may be partly filled, because the members are
// written one after the other; callers must not use it then.
bool ReadFormSizeLimits(IDeviceModelMgr* manager, FormSizeLimits* limits)
{
    if (!manager || !limits) return false;
    // In the order of the struct's members; tenths in the description.
    const std::pair<const char*, const char*> keys[4] = {{"CustomPageWidth", "*MinValue:"},
                                                         {"CustomPageWidth", "*MaxValue:"},
                                                         {"CustomPageLength", "*MinValue:"},
                                                         {"CustomPageLength", "*MaxValue:"}};
    // Paired with keys by position, so a change to the order of one array must be made in the
    // other too.
    int64_t* const targets[4] = {&limits->minWidth, &limits->maxWidth, &limits->minLength, &limits->maxLength};
    for (int i = 0; i < 4; ++i) {
        std::vector<std::string> values;
        int32_t v = 0;
        // Only the first value of the attribute counts. An attribute that is absent, empty or not
        // a number fails the whole read, since a range with one end missing could not be tested.
        if (FAILED(manager->GetFeatureAttribute(std::string(keys[i].first), std::string(keys[i].second), &values)) ||
            values.empty() || !ParseSigned(values.front().c_str(), &v))
            return false;
        *targets[i] = int64_t{v} * 100;
    }
    return true;
}

// --- CFeature_PaperSize_Common -----------------------------------------------------------------------------

CFeature_PaperSize_Common::CFeature_PaperSize_Common(IDeviceModelMgr* owner, CDeviceModelContainer* models,
                                                     PCSTR name, DxdNode node, BYTE needOptionUpdate)
    : CFeature_PlugIn(owner, models, name, node, needOptionUpdate)
{
}

CFeature_PaperSize_Common::~CFeature_PaperSize_Common() = default;

HRESULT CFeature_PaperSize_Common::GetAttributeRaw(PCSTR attribute, DWORD* type, PBYTE* value, DWORD* size)
{
    if (attribute && std::strcmp(attribute, "DefaultOption") == 0) {
        // Without a place for the pointer there is no answer to give; type and size, in contrast,
        // may be left out.
        if (!value) return E_FAIL;
        PCSTR paper = GetLocaleDefaultPaper();
        *value = reinterpret_cast<PBYTE>(const_cast<char*>(paper));
        if (type) *type = kADT_ASCII;
        // The size counts the terminator here, unlike the wide text answers of AnswerText.
        if (size) *size = static_cast<DWORD>(std::strlen(paper) + 1);
        return S_OK;
    }
    return CFeature_PlugIn::GetAttributeRaw(attribute, type, value, size);
}

// The result is handed out as an attribute pointer without a copy, so an override must also return
// text that outlives the call, such as a literal.
PCSTR CFeature_PaperSize_Common::GetLocaleDefaultPaper() { return UserCountryUsesLetter() ? "Letter" : "A4"; }

// --- CFeature_PaperSize: construction and records ----------------------------------------------------------

CFeature_PaperSize::CFeature_PaperSize(IDeviceModelMgr* owner, CDeviceModelContainer* models, PCSTR name,
                                       DxdNode node, BYTE needOptionUpdate)
    : CFeature_PaperSize_Common(owner, models, name, node, needOptionUpdate)
{
}

CFeature_PaperSize::~CFeature_PaperSize() = default;

// Drops all record stores together. The index must go with them because it holds pointers into the
// two vectors, and the built flag must fall so that the next lookup builds the size records again.
void CFeature_PaperSize::InvalidateOptionLists()
{
    CFeature_PaperSize_Common::InvalidateOptionLists();
    // The records come from the models; new models may know other papers.
    sizeRecords_.clear();
    sizeRecordsBuilt_ = false;
    formRecords_.clear();
    remainingForms_.clear();
    recordIndex_.clear();
}

// Builds one record for each paper of the description that the spooler knows, plus one for the
// user size, in the description's order. When the options or the spooler's forms cannot be read,
// or no record results, the built flag stays false and the next call tries again.
void CFeature_PaperSize::EnsureSizeRecords()
{
    // A record operation reached again while the records are being built (through the manager) finds none.
    if (sizeRecordsBuilt_ || buildingRecords_ || !owner_) return;
    buildingRecords_ = true;
    // Lowers the flag on every way out, including the early returns; if it stayed up, no later
    // call could build the records.
    struct Reset {
        bool* flag;
        ~Reset() { *flag = false; }
    } reset{&buildingRecords_};

    PCSTR* list = nullptr;
    DWORD listCount = 0;
    if (GetAllOptions(&list, &listCount) != S_OK || !list) return;
    // The names are copied so that the loop below, which calls back into the manager, does not
    // depend on the array GetAllOptions handed out.
    std::vector<std::string> options;
    for (DWORD i = 0; i < listCount; ++i)
        if (list[i]) options.emplace_back(list[i]);

    std::vector<BYTE> buffer;
    DWORD count = ReadSpoolerForms(owner_->GetPrinter(), &buffer);
    if (count == 0) return;
    // These entries live in buffer, which therefore has to last until the loop is done.
    const auto* forms = reinterpret_cast<const FORM_INFO_1W*>(buffer.data());

    std::vector<FormRecord> records;
    for (const std::string& option : options) {
        DWORD i = FindSpoolerFormIndex(option.c_str(), forms, count);
        FormRecord record;
        if (i < count) {
            // The spooler's index plus one serves as paper number: index 8 becomes 9, the number
            // of A4. MatchDevmodeRecord compares this number with the DEVMODE's.
            record.id = i + 1;
            record.storeType = kPaperStoreFixed;
            record.internalName = option;
            record.formName = FormName(forms[i]);
            // The description's own dimension takes precedence; the spooler's size is used only
            // when the description gives none.
            int32_t dimension[2] = {0, 0};
            if (GetPaperDimension(option.c_str(), dimension) == S_OK) {
                record.width = dimension[0];
                record.length = dimension[1];
            } else {
                record.width = forms[i].Size.cx;
                record.length = forms[i].Size.cy;
            }
            record.area = {forms[i].ImageableArea.left, forms[i].ImageableArea.top, forms[i].ImageableArea.right,
                           forms[i].ImageableArea.bottom};
            SwapAreaTopBottom(&record.area);
        } else if (option == kSpecifySize) {
            // The user size is known by its own paper number. Width and length stay unset here
            // because they change with the settings; GetOptionAttribute fetches them when asked.
            record.id = GetCustomPaperId();
            record.storeType = kPaperStoreCustom;
            record.internalName = kSpecifySize;
            std::u16string name;
            if (GetOptionNameText(kSpecifySize, &name)) record.formName = name;
        } else {
            continue;  // a paper the spooler does not know is never offered
        }
        records.push_back(std::move(record));
    }
    // The members are replaced only by a finished, non-empty set, so a failed build leaves no
    // half-filled state behind.
    if (records.empty()) return;
    sizeRecords_ = std::move(records);
    sizeRecordsBuilt_ = true;
    recordIndex_.clear();
}

// Reads the form database again and swaps the records in only if something changed. While DEVMODE
// emulation is active the common store's remaining forms are added, except those named like a
// paper of the description, which just pass their display name on to that size record. The size
// records should therefore be built before this runs.
void CFeature_PaperSize::RebuildFormRecords()
{
    std::vector<FormRecord> fresh, remaining;
    // Without an owner there is no database and fresh stays empty, so form records from an earlier
    // read are dropped below.
    CForm* database = owner_ ? CForm::GetInstance(owner_) : nullptr;
    if (database) database->EnumForms(&fresh, kEnumLocalForms | kEnumCommonForms, /*remaining=*/false);
    remainingForms_.clear();
    if (database && owner_->IsDevmodeEmulationActive()) {
        database->EnumForms(&remaining, kEnumCommonForms, /*remaining=*/true);
        // The spooler may hold any number of forms: its names are looked up, not searched for.
        std::map<std::u16string, FormRecord*> sizeByName;
        // emplace keeps the first record of a name, so of two size records with the same form name
        // only the earlier one receives the display name.
        for (FormRecord& r : sizeRecords_) sizeByName.emplace(r.formName, &r);
        for (FormRecord& form : remaining) {
            auto same = sizeByName.find(form.formName);
            if (same != sizeByName.end())
                same->second->displayName = form.displayName;  // a paper the description has: only its name
            else fresh.push_back(form);
            // This empties form, so the copy into fresh has to come before it. Forms matched to a
            // size record are entered here as well.
            remainingForms_.emplace(form.internalName, std::move(form));
        }
    }
    // Unchanged records keep their places, so answers handed out stay valid.
    if (!SameRecords(fresh, formRecords_)) {
        // The assignment replaces the storage the index points into; a stale index would hand out
        // dangling pointers.
        formRecords_ = std::move(fresh);
        recordIndex_.clear();
    }
}

void CFeature_PaperSize::EnsureFormRecords()
{
    // An empty list counts as not yet read, so with no forms at all each call asks the database
    // again. A filled list is not refreshed here; GetOptionList does that.
    if (formRecords_.empty()) RebuildFormRecords();
}

// Finds the record behind an option name, or null. The pointer leads into sizeRecords_ or
// formRecords_ and is good only until these are rebuilt, so callers that go on to use the manager
// take a copy.
const FormRecord* CFeature_PaperSize::FindRecord(PCSTR option)
{
    if (!option) return nullptr;
    EnsureSizeRecords();
    auto lookup = [&]() -> const FormRecord* {
        // An empty index means it was cleared after a change of the records, so it is filled again
        // on first use.
        if (recordIndex_.empty()) {
            // Size records first, then form records: the first record of a name wins.
            for (const FormRecord& r : sizeRecords_) recordIndex_.emplace(r.internalName, &r);
            for (const FormRecord& r : formRecords_) recordIndex_.emplace(r.internalName, &r);
        }
        auto found = recordIndex_.find(option);
        return found == recordIndex_.end() ? nullptr : found->second;
    };
    if (const FormRecord* record = lookup()) return record;
    // The forms are read only when a name is not among the records at hand.
    if (!formRecords_.empty()) return nullptr;
    EnsureFormRecords();
    // Reading new form records cleared the index, so this second lookup fills it from both
    // vectors.
    return lookup();
}

bool CFeature_PaperSize::IsRemainingForm(const FormRecord& record)
{
    // The common store's remaining forms count only while DEVMODE emulation is active.
    if (!owner_ || !owner_->IsDevmodeEmulationActive()) return false;
    // The name alone is not enough: a form from the ordinary enumeration may share it, so the
    // whole record has to agree.
    auto found = remainingForms_.find(record.internalName);
    return found != remainingForms_.end() && FormRecordsEqual(found->second, record);
}

// --- option list -------------------------------------------------------------------------------------------

HRESULT CFeature_PaperSize::GetOptionList(PCSTR** options, DWORD* count, int flags)
{
    if (!options || !count || !owner_) return E_INVALIDARG;
    // No flags at all asks for the full list.
    if (flags == 0) flags = PaperList_All;
    // The size records come first because RebuildFormRecords compares the remaining forms with
    // them.
    EnsureSizeRecords();
    RebuildFormRecords();

    std::vector<std::string> names;
    if (flags & PaperList_Fixed) {
        for (const FormRecord& r : sizeRecords_)
            if (r.storeType == kPaperStoreFixed) names.push_back(r.internalName);
        // Applies only when "DisplayOversizedPaper" reads "Off".
        if (IsOversizedPaperHidden()) {
            // The macro names the papers the printer cannot output. When it names none (or the
            // description has no such macro) nothing is hidden: an empty answer must not take every
            // paper of the description off the list.
            OptionList hidden;
            if (EvaluateConstraintMacro(owner_->GetDeviceDescription(), owner_, "@CM_PaperSize_Fixed_CannotOutput",
                                        GetName(), &hidden))
                std::erase_if(names, [&](const std::string& n) {
                    return std::find(hidden.begin(), hidden.end(), n) != hidden.end();
                });
        }
        // The paper size's own macro touches the description's papers only; forms and the user
        // size are added after it. A caller that applies a macro of its own can switch this one
        // off by flag.
        if (!(flags & PaperList_NoOwnMacro)) RemoveMacroExcludedOptions(GetName(), &names);
    }

    FormSizeLimits limits;
    // The limits are read only when a group of forms is wanted. If that read fails, the forms are
    // left out but the list still succeeds with the other papers.
    bool limitsRead = (flags & (PaperList_CommonForms | PaperList_LocalForms | PaperList_ExtraForms)) &&
                      ReadFormSizeLimits(owner_, &limits);
    std::string displayUserSize;
    bool userSizesShown = ReadSetting("pfsst_DisplayUserSize", &displayUserSize) && displayUserSize == "On";
    bool emulation = owner_->IsDevmodeEmulationActive();

    // Adds the forms of one store that fit the custom-size limits. The remaining argument
    // separates the extra forms of DEVMODE emulation from the ordinary ones, so that a form does
    // not appear in both groups.
    auto addForms = [&](DWORD storeType, bool remaining) {
        if (!limitsRead) return;
        for (const FormRecord& r : formRecords_)
            if (r.storeType == storeType && IsRemainingForm(r) == remaining && limits.Contains(r.width, r.length))
                names.push_back(r.internalName);
    };
    // From here the order of the calls is the order shown: common forms, local forms, the user
    // size, then the extra forms. Local forms do not depend on "pfsst_DisplayUserSize", whereas
    // both common groups do.
    if ((flags & PaperList_CommonForms) && userSizesShown) addForms(FormStoreType_Common, false);
    if (flags & PaperList_LocalForms) addForms(FormStoreType_Local, false);
    if (flags & PaperList_Custom)
        for (const FormRecord& r : sizeRecords_)
            if (r.storeType == kPaperStoreCustom) names.push_back(r.internalName);
    if ((flags & PaperList_ExtraForms) && emulation && userSizesShown) addForms(FormStoreType_Common, true);

    // The caller gets pointers into list_, so they last only until the next call refills it.
    list_.Assign(names);
    *options = list_.Data();
    *count = list_.Count();
    return S_OK;
}

// --- attributes ----------------------------------------------------------------------------------------------

HRESULT CFeature_PaperSize::Answer(PCSTR option, PCSTR attribute, DWORD type, const void* data, DWORD size,
                                   DWORD* outType, PBYTE* outValue, DWORD* outSize, DWORD reportedSize)
{
    // Each pair of option and attribute has a buffer of its own, so an answer for one pair does
    // not overwrite another's. The line break keeps pairs apart whose joined text would be the
    // same, such as "ab" with "c" and "a" with "bc".
    std::vector<BYTE>& kept = answers_[std::string(option) + '\n' + attribute];
    const BYTE* bytes = static_cast<const BYTE*>(data);
    // The same answer keeps its buffer, so an earlier pointer to it stays good.
    if (kept.size() != size || !std::equal(kept.begin(), kept.end(), bytes)) kept.assign(bytes, bytes + size);
    *outValue = kept.data();
    if (outType) *outType = type;
    if (outSize) *outSize = reportedSize;
    return S_OK;
}

HRESULT CFeature_PaperSize::AnswerText(PCSTR option, PCSTR attribute, const std::u16string& text, DWORD* type,
                                       PBYTE* value, DWORD* size)
{
    // Kept with its terminator; the size reported counts the characters only.
    DWORD bytes = static_cast<DWORD>(text.size() * sizeof(char16_t));
    // For "A4", six bytes are kept and four are reported, so a caller that copies by the reported
    // size has to add the terminator itself.
    return Answer(option, attribute, kADT_UNICODE, text.c_str(), bytes + sizeof(char16_t), type, value, size, bytes);
}

// Answers the attributes that depend on the records and passes the others to the base class,
// including calls with a null option or attribute. For the listed attributes an option without a
// record fails, even if the description knows the paper.
HRESULT CFeature_PaperSize::GetOptionAttribute(PCSTR option, PCSTR attribute, DWORD* type, PBYTE* value, DWORD* size)
{
    static constexpr PCSTR kRecordAttributes[] = {"DisplayName",   "DisplayNameBase", "PaperDimension",
                                                  "ImageableArea", "FormID",          "FormType",
                                                  "FormName",      "FormPaperType"};
    const bool recordAttribute = option && attribute &&
                                 std::any_of(std::begin(kRecordAttributes), std::end(kRecordAttributes),
                                             [&](PCSTR a) { return std::strcmp(a, attribute) == 0; });
    if (!recordAttribute) return CFeature_PaperSize_Common::GetOptionAttribute(option, attribute, type, value, size);
    if (!value) return E_FAIL;

    const FormRecord* found = FindRecord(option);
    if (!found) return E_FAIL;
    // A copy: the steps below read settings through the manager and must not see the record move.
    const FormRecord record = *found;
    const std::string name = attribute;
    const bool custom = std::strcmp(option, kSpecifySize) == 0;

    // Under DEVMODE emulation a paper of the description or a common form shows the spooler's form
    // name. "DisplayNameBase" skips this step and so still gives the ordinary name.
    if (name == "DisplayName" && owner_->IsDevmodeEmulationActive() &&
        (record.storeType == kPaperStoreFixed || record.storeType == FormStoreType_Common))
        return AnswerText(option, attribute, record.formName, type, value, size);
    if (name == "DisplayName" || name == "DisplayNameBase") {
        if (record.storeType == FormStoreType_Common || record.storeType == FormStoreType_Local)
            return AnswerText(option, attribute, record.displayName, type, value, size);
        // "DisplayNameBase" is asked for as "DisplayName" here, as the base class takes over for
        // papers of the description and the user size.
        return CFeature_PaperSize_Common::GetOptionAttribute(option, "DisplayName", type, value, size);
    }
    if (name == "PaperDimension") {
        int32_t dimension[2] = {record.width, record.length};
        // The record of the user size holds no dimensions. IsCustomSizeActive loads them into
        // customWidth_ and customLength_ as a side effect, so it has to run before these are read.
        if (custom) {
            if (!IsCustomSizeActive(nullptr, 0)) return E_FAIL;
            dimension[0] = customWidth_;
            dimension[1] = customLength_;
        }
        return Answer(option, attribute, kADT_SIZE, dimension, sizeof dimension, type, value, size, sizeof dimension);
    }
    if (name == "ImageableArea") {
        FormArea area;
        if (custom) {
            // The same call also works out customArea_; if it fails, the area may stem from an
            // earlier size and must not be answered.
            if (!IsCustomSizeActive(nullptr, 0)) return E_FAIL;
            area = customArea_;
        } else {
            FormRecord work = record;
            if (work.storeType != kPaperStoreFixed) ApplyHardwareMargins(&work);
            else GetImageableArea(&work);
            ApplyMarginsNone(&work);
            ApplyUserMargins(&work);
            area = work.area;
        }
        const int32_t rect[4] = {area.left, area.top, area.right, area.bottom};
        return Answer(option, attribute, kADT_RECT, rect, sizeof rect, type, value, size, sizeof rect);
    }
    if (name == "FormID")
        return Answer(option, attribute, kADT_DWORD, &record.id, sizeof(DWORD), type, value, size, sizeof(DWORD));
    if (name == "FormType") {
        const int32_t storeType = static_cast<int32_t>(record.storeType);
        return Answer(option, attribute, kADT_INT, &storeType, sizeof storeType, type, value, size, sizeof storeType);
    }
    if (name == "FormName") return AnswerText(option, attribute, record.formName, type, value, size);
    // "FormPaperType"
    DWORD paperType = record.paperType;
    std::string envelope;
    // The setting overrides the paper type for the user size only, and only with the two envelope
    // values; other values leave the record's type as it is.
    if (custom && ReadSetting("PaperType_CustomForm", &envelope)) {
        if (envelope == "EndopeningEnvelope") paperType = 1;
        if (envelope == "SideopeningEnvelope") paperType = 2;
    }
    return Answer(option, attribute, kADT_DWORD, &paperType, sizeof paperType, type, value, size, sizeof paperType);
}

// --- current option and selection --------------------------------------------------------------------------

HRESULT CFeature_PaperSize::GetCurrentOptionRaw(PCSTR* option) { return GetCurrentOptionForRaw(nullptr, 0, option); }

// Names the current paper from two sources: the form remembered at selection and the paper number
// in the DEVMODE. If neither leads to a record, or no settings are loaded, the base class answers.
// The name handed out belongs to the record and lasts only as long as it does.
HRESULT CFeature_PaperSize::GetCurrentOptionForRaw(const DEVMODEW* devmode, DWORD devmodeSize, PCSTR* option)
{
    if (!option) return E_FAIL;
    const int kind = owner_ ? owner_->GetLoadedSettingsKind() : 0;
    // Kind 0 (the printer's own settings) is a load like any other: after it the remembered form still counts.
    if (kind == kNoSettingsLoaded) return GetCurrentOptionPlain(devmode, devmodeSize, option);

    const FormRecord* record = nullptr;
    // A DEVMODE passed in is judged by its own paper fields, not by the remembered form. The same
    // holds for settings kinds 3 and 4 until formSet_ is set, which a successful selection does.
    if (devmode || (!formSet_ && (kind == 3 || kind == 4))) {
        record = MatchDevmodeRecord(devmode, devmodeSize);
    } else {
        record = GetSelectedFormRecord(devmode, devmodeSize);
        // The remembered name may no longer match any record; then the DEVMODE's paper number
        // decides.
        if (!record) record = MatchDevmodeRecord(devmode, devmodeSize);
    }
    if (!record) return GetCurrentOptionPlain(devmode, devmodeSize, option);
    *option = record->internalName.c_str();
    return S_OK;
}

HRESULT CFeature_PaperSize::GetCurrentOptionPlain(const DEVMODEW* devmode, DWORD devmodeSize, PCSTR* option)
{
    // Calls the base class directly, so no record is consulted and the query cannot come back to
    // the method above.
    return CFeature_PaperSize_Common::GetCurrentOptionForRaw(devmode, devmodeSize, option);
}

// Finds the record for the DEVMODE's paper number, or null when the DEVMODE does not mark its
// paper size as valid. Papers of the description are tried first, then forms, then the user size.
const FormRecord* CFeature_PaperSize::MatchDevmodeRecord(const DEVMODEW* devmode, DWORD devmodeSize)
{
    if (!HasDMField(devmode, devmodeSize, DM_PAPERSIZE)) return nullptr;
    const DWORD paper = GetDmPaperSize(devmode, devmodeSize);
    int32_t length = 0, width = 0;
    const bool sized = GetDmPaperLength(devmode, devmodeSize, &length) == S_OK &&
                       GetDmPaperWidth(devmode, devmodeSize, &width) == S_OK;
    // These two numbers do not identify a sheet by themselves, so the size has to agree as well. A
    // form of 100000 by 150000 matches only a DEVMODE with width 1000 and length 1500.
    const bool userNumber = paper == GetCustomPaperId() || paper == GetUserPaperIdBase();
    auto matches = [&](const FormRecord& r, bool isCustom) {
        if (r.id != paper) return false;
        // Without a readable width and length the number alone decides.
        if (!userNumber || isCustom || !sized) return true;
        return qvp::MicronsToTenths(r.length) == length && qvp::MicronsToTenths(r.width) == width;
    };

    EnsureSizeRecords();
    EnsureFormRecords();
    // Held back until all other records have failed, because it matches by number alone and would
    // otherwise hide a form with exactly the right size.
    const FormRecord* custom = nullptr;
    for (const FormRecord& r : sizeRecords_) {
        if (r.storeType == kPaperStoreCustom) {
            custom = &r;
            continue;
        }
        if (matches(r, false)) return &r;
    }
    for (const FormRecord& r : formRecords_)
        if (matches(r, false)) return &r;
    return custom && matches(*custom, true) ? custom : nullptr;
}

// Looks the remembered form up by name; null when none is remembered or none of that name exists.
// The store type is needed too, because a local form may have the same name as another paper.
const FormRecord* CFeature_PaperSize::GetSelectedFormRecord(const DEVMODEW* devmode, DWORD devmodeSize)
{
    std::u16string name;
    GetSelectedFormName(&name, devmode, devmodeSize);
    if (name.empty()) return nullptr;
    const bool local = IsLocalFormSelected(devmode, devmodeSize);
    EnsureSizeRecords();
    // A local form is never one of the description's papers, so these are skipped for it.
    if (!local)
        for (const FormRecord& r : sizeRecords_)
            if (r.formName == name) return &r;
    EnsureFormRecords();
    for (const FormRecord& r : formRecords_)
        if (r.formName == name && (r.id == GetUserPaperIdBase()) == local) return &r;
    return nullptr;
}

void CFeature_PaperSize::GetSelectedFormName(std::u16string* name, const DEVMODEW* devmode, DWORD devmodeSize)
{
    if (!name) return;
    // Cleared before the read, so empty text means that no form is remembered; the selection code
    // relies on that.
    name->clear();
    std::string text;
    if (ReadSetting("SelectedFormName", &text, devmode, devmodeSize)) *name = Utf8ToWide(text);
}

bool CFeature_PaperSize::IsLocalFormSelected(const DEVMODEW* devmode, DWORD devmodeSize)
{
    std::string type;
    return ReadSetting("SelectedFormType", &type, devmode, devmodeSize) && type == "Local";
}

// Sets the paper in the way its store requires, then remembers the form. Only the first pair names
// the paper; the rest matter just for the description's papers, where the base class receives them
// all. Nothing is remembered unless the paper was set.
HRESULT CFeature_PaperSize::SetCurrentOptionForRaw(PDEVMODEW devmode, DWORD devmodeSize, BOOL resolveConflicts,
                                                   const PRINT_FEATURE_OPTION* pairs, DWORD pairCount,
                                                   DWORD* pairsWritten, DWORD* result)
{
    if (!pairs || pairCount == 0 || !pairs[0].pszOption) return E_INVALIDARG;
    const FormRecord* found = FindRecord(pairs[0].pszOption);
    if (!found) return E_FAIL;
    // The writes below go through the manager and may rebuild the records, so the work is done on
    // a copy.
    const FormRecord record = *found;
    // The paper the DEVMODE already shows, set again while no form is remembered (a sheet does so when its
    // settings are applied, so that the public paper fields are written again), remembers none: the DEVMODE's
    // paper answers as it did, and no setting changes where the user changed nothing.
    std::u16string remembered;
    GetSelectedFormName(&remembered, devmode, devmodeSize);
    // Has to be asked before the first write, since afterwards the DEVMODE would show the new
    // paper.
    const FormRecord* shown = remembered.empty() ? MatchDevmodeRecord(devmode, devmodeSize) : nullptr;
    const bool alreadyShown = shown && FormRecordsEqual(*shown, record);

    HRESULT hr = E_FAIL;
    DWORD written = 0, outcome = SETOPTIONS_RESULT_NO_CONFLICT;
    switch (record.storeType) {
    case kPaperStoreFixed:
        hr = CFeature_PaperSize_Common::SetCurrentOptionForRaw(devmode, devmodeSize, resolveConflicts, pairs,
                                                               pairCount, &written, &outcome);
        break;
    case kPaperStoreCustom: {
        int32_t width = 0, length = 0;
        // The size comes from the two custom page settings, which must therefore be stored before
        // "SpecifySize" is selected.
        if (!ReadIntSetting("CustomPageWidth", &width, devmode, devmodeSize) ||
            !ReadIntSetting("CustomPageLength", &length, devmode, devmodeSize))
            return E_FAIL;
        // A user size is a real sheet: positive, and in thousandths still a 32-bit number.
        if (width <= 0 || length <= 0 || width > INT32_MAX / 100 || length > INT32_MAX / 100) return E_FAIL;
        // Tenths become thousandths, 2100 becoming 210000. The check above keeps both factors at
        // or below 21474836, so the products fit into 32 bits.
        hr = ApplyCustomSize(devmode, devmodeSize, width * 100, length * 100, &written, &outcome);
        written = 1;
        break;
    }
    case FormStoreType_Common:
        // A common form has a paper number of its own, so the number is enough and no size is
        // written.
        if (!WriteSetting("dmPaperSize", std::to_string(record.id), devmode, devmodeSize)) return E_FAIL;
        // The paper number now names the form; the size fields and the form name no longer do.
        ChangeDmFields(devmode, devmodeSize, DM_PAPERSIZE, DM_FORMNAME | DM_PAPERLENGTH | DM_PAPERWIDTH);
        hr = S_OK;
        written = 1;
        break;
    case FormStoreType_Local:
        // Local forms share the user paper number, so it takes the written width and length to
        // tell them apart.
        hr = SetDevmodePaperFields(devmode, devmodeSize, record.width, record.length, &written, &outcome);
        written = 1;
        break;
    default: return E_FAIL;
    }
    if (FAILED(hr)) return hr;

    // Remembered only once the paper is set, so that a failed selection leaves the old form in place.
    if (!alreadyShown) {
        WriteSetting("SelectedFormName", WideToUtf8(record.formName), devmode, devmodeSize);
        // The name is picked by the store type's number, so the order of kStoreTypeNames must
        // follow the enumeration; IsLocalFormSelected later compares the stored text with "Local".
        WriteSetting("SelectedFormType", kStoreTypeNames[record.storeType], devmode, devmodeSize);
    }
    // Set even when nothing new was remembered. From now on GetCurrentOptionForRaw consults the
    // remembered form for settings kinds 3 and 4 too.
    formSet_ = true;
    if (pairsWritten) *pairsWritten = written;
    if (result) *result = outcome;
    return hr;
}

// A null DEVMODE directs the selection at the settings already loaded. A null option is refused by
// the check at the start of the called method.
HRESULT CFeature_PaperSize::SetCurrentOptionRaw(PCSTR option, DWORD* result)
{
    const PRINT_FEATURE_OPTION pair{GetName(), option};
    DWORD written = 0;
    return SetCurrentOptionForRaw(nullptr, 0, TRUE, &pair, 1, &written, result);
}

// --- DEVMODE paper fields ------------------------------------------------------------------------------------

namespace {

// A field of the public DEVMODE as text: the caller's DEVMODE, else the model's own.
bool ReadPublicField(CDeviceModel* model, const DEVMODEW* devmode, DWORD devmodeSize, PCSTR field, std::string* text)
{
    if (!model) return false;
    PCSTR option = nullptr;
    HRESULT hr = devmode ? model->GetOption(devmode, devmodeSize, field, &option) : model->GetOption(field, &option);
    // Anything but S_OK counts as unread, other success codes included.
    if (hr != S_OK || !option) return false;
    *text = option;
    return true;
}

bool WritePublicField(CDeviceModel* model, PDEVMODEW devmode, DWORD devmodeSize, PCSTR field, const std::string& text)
{
    if (!model) return false;
    // The pair only borrows the pointer from text, which stays alive for the length of the call.
    const PRINT_FEATURE_OPTION pair{field, text.c_str()};
    return model->SetOption(devmode, devmodeSize, &pair, nullptr) == S_OK;
}

}  // namespace

// Reads the DEVMODE's field mask, changes it and writes it back, leaving unnamed bits alone. A bit
// in both arguments ends up cleared. Example: a mask of 65537, with DM_PAPERSIZE set and form
// name, length and width cleared, becomes 3.
bool CFeature_PaperSize::ChangeDmFields(PDEVMODEW devmode, DWORD devmodeSize, DWORD set, DWORD clear)
{
    CDeviceModel* model = GetModel(DeviceModelKind_Public);
    std::string text;
    int32_t fields = 0;
    if (!ReadPublicField(model, devmode, devmodeSize, "DMFields", &text) || !ParseSigned(text.c_str(), &fields))
        return false;
    DWORD value = (static_cast<DWORD>(fields) | set) & ~clear;
    // The model keeps the mask as signed decimal text, so it is converted back; a mask with its
    // top bit set is written as a negative number and read the same way.
    return WritePublicField(model, devmode, devmodeSize, "DMFields", std::to_string(static_cast<int32_t>(value)));
}

DWORD CFeature_PaperSize::GetDmPaperSize(const DEVMODEW* devmode, DWORD devmodeSize)
{
    std::string text;
    int32_t paper = 0;
    // 0 stands for no usable paper number, be it absent, malformed or negative.
    if (!ReadPublicField(GetModel(DeviceModelKind_Public), devmode, devmodeSize, "dmPaperSize", &text) ||
        !ParseSigned(text.c_str(), &paper) || paper < 0)
        return 0;
    return static_cast<DWORD>(paper);
}

// Gives tenths of a millimetre, as the DEVMODE holds them; callers scale by 100 before comparing
// with records.
HRESULT CFeature_PaperSize::GetDmPaperLength(const DEVMODEW* devmode, DWORD devmodeSize, int32_t* length)
{
    std::string text;
    if (!length || !ReadPublicField(GetModel(DeviceModelKind_Public), devmode, devmodeSize, "PaperLength", &text) ||
        !ParseSigned(text.c_str(), length))
        return E_FAIL;
    return S_OK;
}

// Counterpart of GetDmPaperLength, with the same unit and the same failures.
HRESULT CFeature_PaperSize::GetDmPaperWidth(const DEVMODEW* devmode, DWORD devmodeSize, int32_t* width)
{
    std::string text;
    if (!width || !ReadPublicField(GetModel(DeviceModelKind_Public), devmode, devmodeSize, "PaperWidth", &text) ||
        !ParseSigned(text.c_str(), width))
        return E_FAIL;
    return S_OK;
}

HRESULT CFeature_PaperSize::GetDmFormName(std::u16string* name)
{
    if (!name) return E_FAIL;
    name->clear();
    std::string text;
    // An empty form name is a failure too, and leaves the caller with empty text.
    if (!ReadPublicField(GetModel(DeviceModelKind_Public), nullptr, 0, "dmFormName", &text) || text.empty())
        return E_FAIL;
    // The public model hands the form name out one byte per character.
    constexpr size_t kMaxFormName = 255;
    // The step through unsigned char prevents sign extension: byte 0xE9 becomes U+00E9 and not
    // U+FFE9. Characters after the 255th are dropped.
    for (size_t i = 0; i < text.size() && i < kMaxFormName; ++i)
        name->push_back(static_cast<char16_t>(static_cast<unsigned char>(text[i])));
    return S_OK;
}

// Describes a sheet by the user paper number plus its size, for papers without a number of their
// own. Takes thousandths of a millimetre: 210000 by 297000 is stored as width 2100 and length
// 2970.
HRESULT CFeature_PaperSize::SetDevmodePaperFields(PDEVMODEW devmode, DWORD devmodeSize, int32_t width, int32_t length,
                                                  DWORD* pairsWritten, DWORD* result)
{
    CDeviceModel* model = GetModel(DeviceModelKind_Public);
    if (!model) return E_FAIL;
    // The DEVMODE keeps tenths of a millimetre in 16-bit fields: a size outside 0.1 mm to 3.2767 m cannot be
    // written and is refused before anything changes.
    const int32_t widthTenths = qvp::MicronsToTenths(width), lengthTenths = qvp::MicronsToTenths(length);
    if (widthTenths <= 0 || lengthTenths <= 0 || widthTenths > SHRT_MAX || lengthTenths > SHRT_MAX) return E_FAIL;
    if (!WritePublicField(model, devmode, devmodeSize, "dmPaperSize", std::to_string(GetUserPaperIdBase())) ||
        !WritePublicField(model, devmode, devmodeSize, "PaperLength", std::to_string(lengthTenths)) ||
        !WritePublicField(model, devmode, devmodeSize, "PaperWidth", std::to_string(widthTenths)))
        return E_FAIL;
    // The three fields now count as valid and the form name does not, so a reader of the DEVMODE
    // goes by number and size.
    ChangeDmFields(devmode, devmodeSize, DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH, DM_FORMNAME);
    if (pairsWritten) *pairsWritten = 1;
    if (result) *result = SETOPTIONS_RESULT_NO_CONFLICT;
    return S_OK;
}

// --- custom size ----------------------------------------------------------------------------------------------

bool CFeature_PaperSize::IsCustomSizeActive(const DEVMODEW* devmode, DWORD devmodeSize)
{
    // The order matters: the printable area is computed from the size just loaded, and is not
    // attempted when no size could be read.
    return LoadCustomSize(devmode, devmodeSize) && ComputeCustomPrintableArea();
}

// Picks the source of the user size: the custom page settings in an initialisation mode other than
// 0, else the caller's DEVMODE, else the loaded one. The mode comes first, so a DEVMODE passed in
// is ignored then.
bool CFeature_PaperSize::LoadCustomSize(const DEVMODEW* devmode, DWORD devmodeSize)
{
    int32_t width = 0, length = 0;
    bool read = false;
    if (owner_ && owner_->GetInitMode() != 0) {
        read = GetCustomPageSize(&width, &length);
    } else if (devmode) {
        read = GetDmPaperWidth(devmode, devmodeSize, &width) == S_OK &&
               GetDmPaperLength(devmode, devmodeSize, &length) == S_OK;
        // Multiplied in 64 bits and clamped, as the text may hold a number whose hundredfold
        // exceeds 32 bits. After a failed read the value is not used.
        width = Clamp32(int64_t{width} * 100);
        length = Clamp32(int64_t{length} * 100);
    } else {
        read = GetDevmodePaperSize(&width, &length);
    }
    // A sheet without an extent is no size.
    if (!read || width <= 0 || length <= 0) return false;
    // Stored only once both sides have passed, so a failed load keeps the previous size.
    customWidth_ = width;
    customLength_ = length;
    return true;
}

bool CFeature_PaperSize::GetDevmodePaperSize(int32_t* width, int32_t* length)
{
    // Local variables take the values first, so the caller's are untouched unless both reads
    // succeed.
    int32_t w = 0, l = 0;
    if (!width || !length || GetDmPaperWidth(nullptr, 0, &w) != S_OK || GetDmPaperLength(nullptr, 0, &l) != S_OK)
        return false;
    *width = Clamp32(int64_t{w} * 100);
    *length = Clamp32(int64_t{l} * 100);
    return true;
}

// Reads the settings as the user entered them, whatever paper the DEVMODE shows, and scales them
// from tenths to thousandths.
bool CFeature_PaperSize::GetCustomPageSize(int32_t* width, int32_t* length)
{
    int32_t w = 0, l = 0;
    if (!width || !length || !ReadIntSetting("CustomPageWidth", &w) || !ReadIntSetting("CustomPageLength", &l))
        return false;
    *width = Clamp32(int64_t{w} * 100);
    *length = Clamp32(int64_t{l} * 100);
    return true;
}

bool CFeature_PaperSize::ApplyHardwareMargins(FormRecord*) { return true; }
bool CFeature_PaperSize::GetImageableArea(FormRecord*) { return true; }
bool CFeature_PaperSize::ApplyMarginsNone(FormRecord*) { return true; }
bool CFeature_PaperSize::ApplyUserMargins(FormRecord*) { return true; }

// --- small operations ----------------------------------------------------------------------------------------

DWORD CFeature_PaperSize::GetOptionDmPaperSize(PCSTR option)
{
    // The description may answer in narrow or wide text, and AnswerToUtf8 accepts both. 0 means
    // the option has no paper number, which sends FindSpoolerFormIndex to its search by name.
    DWORD type = 0, size = 0;
    PBYTE data = nullptr;
    std::string text;
    uint32_t paper = 0;
    if (!owner_ || !option ||
        owner_->GetOptionAttribute(GetName(), option, "*dmPaperSize:", &type, &data, &size) != S_OK ||
        !AnswerToUtf8(type, data, size, &text) || !ParseUnsigned(text.c_str(), &paper))
        return 0;
    return paper;
}

// Returns the spooler's index for an option, or count when there is none, so callers test for
// index < count. A paper number gives the index directly: 9 leads to 8, and 300 in a list of 120
// forms leads to 120, not found. Without a number the forms are compared by name.
DWORD CFeature_PaperSize::FindSpoolerFormIndex(PCSTR option, const FORM_INFO_1W* forms, DWORD count)
{
    if (!forms) return count;
    // The spooler lists its standard papers in paper-number order.
    if (DWORD paper = GetOptionDmPaperSize(option); paper != 0) return std::min(paper - 1, count);
    std::u16string name;
    if (!GetOptionNameText(option, &name)) return count;
    // The forms after the standard papers first (the user's and the printer's own), then the standard ones.
    constexpr DWORD kStandardForms = 118;
    // Starting behind the standard papers lets a form added to the spooler win over a standard one
    // of the same name.
    for (DWORD i = kStandardForms; i < count; ++i)
        if (FormName(forms[i]) == name) return i;
    // Bounded by count as well, since the spooler may report fewer forms than the standard ones.
    for (DWORD i = 0; i < kStandardForms && i < count; ++i)
        if (FormName(forms[i]) == name) return i;
    return count;
}

// Exchanges the two edges, so a second call on the same area undoes the first; EnsureSizeRecords
// applies it once to each area taken from the spooler.
void CFeature_PaperSize::SwapAreaTopBottom(FormArea* area)
{
    if (area) std::swap(area->top, area->bottom);
}

bool CFeature_PaperSize::IsOversizedPaperHidden()
{
    std::string value;
    // A setting that cannot be read counts as not hidden, so papers disappear only on an explicit
    // "Off".
    return ReadSetting("DisplayOversizedPaper", &value) && value == "Off";
}

int32_t CFeature_PaperSize::LengthToPoints(int32_t value, int32_t unitsPerMm, bool rounding)
{
    return ToPoints(value, unitsPerMm, rounding);
}

int32_t CFeature_PaperSize::PointsToLength(int32_t points, int32_t unitsPerMm, bool rounding)
{
    return FromPoints(points, unitsPerMm, rounding);
}

// The number Windows sets aside as the start of user-defined papers. Local forms are recognised by
// it, so records and DEVMODE writes must use the same value.
DWORD CFeature_PaperSize::GetUserPaperIdBase() { return DMPAPER_USER; }

// Reads from the caller's DEVMODE if there is one, else from the manager's current settings. The
// text is copied, so it does not depend on the manager's pointer, and value stays as it was on
// failure.
bool CFeature_PaperSize::ReadSetting(const char* feature, std::string* value, const DEVMODEW* devmode,
                                     DWORD devmodeSize)
{
    if (!owner_ || !value) return false;
    PCSTR option = nullptr;
    HRESULT hr = devmode ? owner_->GetOption(devmode, devmodeSize, feature, &option)
                         : owner_->GetOption(feature, &option);
    if (hr != S_OK || !option) return false;
    *value = option;
    return true;
}

bool CFeature_PaperSize::ReadIntSetting(const char* feature, int32_t* value, const DEVMODEW* devmode,
                                        DWORD devmodeSize)
{
    std::string text;
    // Text that is not a number fails just like a missing setting, so callers need only one check.
    return ReadSetting(feature, &text, devmode, devmodeSize) && ParseSigned(text.c_str(), value);
}

bool CFeature_PaperSize::WriteSetting(const char* feature, const std::string& value, PDEVMODEW devmode,
                                      DWORD devmodeSize)
{
    if (!owner_) return false;
    // The two targets mirror ReadSetting: a value written with a DEVMODE is found again only by a
    // read with that DEVMODE.
    if (devmode) return owner_->SetOption(devmode, devmodeSize, feature, value.c_str()) == S_OK;
    DWORD result = 0;
    return owner_->SetOption(feature, value.c_str(), &result) == S_OK;
}

}  // namespace Qvpf
