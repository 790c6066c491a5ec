/*
 * Answers the paper number, size and name queries from one list, papers_, so that entry i means
 * the same paper in all three. The list is built from the model's options and from the spooler's
 * forms, where a form's number is its position in the enumeration counted from 1. A list is reused
 * only while the spooler's forms time matches the one noted before it was built, so ListIsCurrent
 * has to run ahead of BuildPapers. The Unidrv class adds the form selected in the DEVMODE; the
 * PostScript class adds form twins of options and a custom size entry.
 */
#include "framework/devcaps/DevCap_PaperCaps.h"

#include <cstring>

#include "framework/devcaps/PaperDimension.h"
#include "framework/features/Form.h"
#include "framework/util/TextConversion.h"
#include "qvplatform/PaperUnits.h"
#include "win/error.h"
#include "win/spooler.h"
#include "win/sync.h"

namespace Qvpf {

namespace {

constexpr char kPaperSize[] = "PaperSize";
// The option groups of the paper list: the description's papers, the common and local forms (0x17).
constexpr int kPaperListMask = 0x17;

// The decimal number at the start of a description value: blanks skipped, an optional sign, digits up to the
// first other character; 0 without digits. Saturates instead of overflowing.
long LeadingNumber(const std::string& text)
{
    size_t i = text.find_first_not_of(" \t");
    if (i == std::string::npos) return 0;
    bool negative = false;
    if (text[i] == '+' || text[i] == '-') negative = text[i++] == '-';
    long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        if (value < 1000000000L) value = value * 10 + (text[i] - '0');
    return negative ? -value : value;
}

}  // namespace

// Succeeds only for an answer of the size type that holds two 32-bit values, and leaves the
// outputs untouched otherwise. The values are converted from microns to tenths of a millimetre:
// 210000 by 297000 becomes 2100 by 2970.
bool ReadPaperDimension(IDeviceModelMgr* manager, const char* option, int32_t* width, int32_t* length)
{
    DWORD type = 0, size = 0;
    PBYTE data = nullptr;
    if (!manager || FAILED(manager->GetOptionAttribute(kPaperSize, option, "PaperDimension", &type, &data, &size)) ||
        type != kADT_SIZE || !data || size < 2 * sizeof(int32_t))
        return false;
    int32_t pair[2];
    // Copied bytewise because a byte pointer promises no alignment for 32-bit reads.
    std::memcpy(pair, data, sizeof pair);
    *width = qvp::MicronsToTenths(pair[0]);
    *length = qvp::MicronsToTenths(pair[1]);
    return true;
}

void CopyNameField(const std::u16string& name, char16_t* field, size_t fieldUnits)
{
    if (fieldUnits == 0) return;
    // One unit is reserved for the terminator, so a 64-unit field takes at most 63 units of the
    // name.
    size_t n = std::min(name.size(), fieldUnits - 1);
    // A high surrogate whose low half did not fit is left out with it.
    if (n > 0 && n < name.size() && name[n - 1] >= 0xD800 && name[n - 1] <= 0xDBFF) --n;
    std::memcpy(field, name.data(), n * sizeof(char16_t));
    // Zeroing the whole tail terminates the text and keeps leftover bytes out of the caller's
    // buffer; WriteOutput passes an uninitialised local field and then copies all of it.
    std::memset(field + n, 0, (fieldUnits - n) * sizeof(char16_t));
}

std::vector<SpoolerForm> ReadSpoolerForms(HANDLE printer)
{
    std::vector<SpoolerForm> forms;
    DWORD needed = 0, count = 0;
    // The first call has no buffer and serves only to learn the size needed. A size of 0 gives an
    // empty list.
    EnumFormsW(printer, 1, nullptr, 0, &needed, &count);
    if (needed == 0) return forms;
    std::vector<BYTE> buffer(needed);
    // If the forms grow between the two calls, the buffer can be too small and the call fails; the
    // list is then empty rather than partial.
    if (!EnumFormsW(printer, 1, buffer.data(), needed, &needed, &count)) return forms;
    const auto* info = reinterpret_cast<const FORM_INFO_1W*>(buffer.data());
    count = std::min<DWORD>(count, needed / sizeof(FORM_INFO_1W));
    // The order must be kept, since later code takes entry i as form number i + 1. Names are
    // copied because the pointers lead into the buffer, which is freed on return.
    for (DWORD i = 0; i < count; ++i)
        forms.push_back(
            {info[i].pName ? std::u16string(info[i].pName) : std::u16string(), {info[i].Size.cx, info[i].Size.cy}});
    return forms;
}

CDevCap_PaperCaps::CDevCap_PaperCaps(IDeviceModelMgr* manager, CDevCapsCache* cache, HRESULT resultCode,
                                     HANDLE printer, bool isPostScript)
    : CDevCaps(manager, cache, resultCode), printer_(printer), isPostScript_(isPostScript)
{
}

bool CDevCap_PaperCaps::GetEntryName(WORD index, std::u16string* name)
{
    if (!HandlesIndex(index)) return false;
    *name = CapsEntryName(index);
    return true;
}

DWORD CDevCap_PaperCaps::GetDataSize(WORD index, DWORD count)
{
    // For three papers this gives 6 bytes of numbers, 24 bytes of sizes (two 32-bit values each)
    // or 384 bytes of names (64 two-byte units each). An unknown index needs 0 bytes.
    switch (index) {
    case DC_PAPERS: return 2 * count;
    case DC_PAPERSIZE: return 8 * count;
    case DC_PAPERNAMES: return 2 * CCHPAPERNAME * count;
    default: return 0;
    }
}

bool CDevCap_PaperCaps::GetFormName(const std::string& keyword, std::u16string* name)
{
    DWORD type = 0, size = 0;
    PBYTE data = nullptr;
    if (FAILED(manager_->GetOptionAttribute(kPaperSize, keyword.c_str(), "FormName", &type, &data, &size)) || !data)
        return false;
    // The text ends at its terminator or at the answer's end, whichever comes first.
    const auto* text = reinterpret_cast<const char16_t*>(data);
    // The size is in bytes; an odd last byte is dropped by the division.
    const size_t units = size / sizeof(char16_t);
    size_t n = 0;
    while (n < units && text[n]) ++n;
    name->assign(text, n);
    return true;
}

bool CDevCap_PaperCaps::GetDisplayName(const std::string& keyword, std::u16string* name)
{
    return manager_->GetOptionDisplayName(kPaperSize, keyword, name);
}

bool CDevCap_PaperCaps::GetFormId(const std::string& keyword, uint32_t* id)
{
    std::vector<std::string> values;
    if (FAILED(manager_->GetOptionAttribute(kPaperSize, keyword, "FormID", &values)) || values.empty()) return false;
    // The emptiness test refuses an empty value whatever ParseUnsigned makes of it.
    return ParseUnsigned(values.front().c_str(), id) && !values.front().empty();
}

bool CDevCap_PaperCaps::GetFormType(const std::string& keyword, uint32_t* value)
{
    DWORD type = 0, size = 0;
    PBYTE data = nullptr;
    if (FAILED(manager_->GetOptionAttribute(kPaperSize, keyword.c_str(), "FormType", &type, &data, &size)) || !data ||
        size < sizeof(uint32_t))
        return false;
    std::memcpy(value, data, sizeof(uint32_t));
    return true;
}

// Adds a complete record or nothing: number, display name, form name and dimensions are all
// required, while a missing form type counts as 0. The record is appended last, so after success
// it is the back of papers_, which the PostScript class relies on.
bool CDevCap_PaperCaps::AddPaperOption(const std::string& keyword)
{
    PaperRecord r;
    r.keyword = keyword;
    if (!GetFormId(keyword, &r.id) || !GetDisplayName(keyword, &r.displayName) ||
        !GetFormName(keyword, &r.formName) || !ReadPaperDimension(manager_, keyword.c_str(), &r.width, &r.length))
        return false;
    if (!GetFormType(keyword, &r.formType)) r.formType = 0;
    papers_.push_back(std::move(r));
    return true;
}

void CDevCap_PaperCaps::AddPaperOptions(const std::vector<std::string>& keywords)
{
    for (const auto& k : keywords) AddPaperOption(k);
}

// Tells whether papers_ can be reused, and if not, prepares the rebuild: it drops the outdated
// data and notes the forms time. The time is noted before the new list is built, so a form written
// during the build shows up as a difference at the next query.
bool CDevCap_PaperCaps::ListIsCurrent()
{
    FILETIME forms{0, 0};
    const bool known = ReadSpoolerFormsTime(&forms);
    if (!papers_.empty()) {
        // When the forms time cannot be read, an existing list is kept, as there is nothing to
        // compare it with.
        if (!known || CompareFileTime(&forms, &listFormsTime_) == 0) return true;
        // Forms were added or deleted since the list was built, by this process or another.
        papers_.clear();
        // Clearing the papers alone would rebuild them from the old form list; this makes
        // BuildPapers enumerate the spooler again.
        formsRead_ = false;
        if (CForm* database = CForm::GetInstance(manager_)) database->Reload();
    }
    // An unknown time is noted as zero, so the first nonzero time read later differs from it and
    // causes a rebuild.
    listFormsTime_ = known ? forms : FILETIME{0, 0};
    return false;
}

bool CDevCap_PaperCaps::CollectPapers()
{
    if (ListIsCurrent()) return true;
    return BuildPapers();
}

bool CDevCap_PaperCaps::BuildPapers()
{
    papers_.clear();
    if (!manager_) return false;
    if (!formsRead_) {
        forms_ = ReadSpoolerForms(printer_);
        // Set even when no form was found, so an empty result is not enumerated again until the
        // forms time changes.
        formsRead_ = true;
    }
    PCSTR* options = nullptr;
    DWORD count = 0;
    if (FAILED(manager_->EnumOptions(kPaperSize, &options, &count, kPaperListMask))) return false;
    std::vector<std::string> keywords;
    for (DWORD i = 0; i < count; ++i)
        if (options[i]) keywords.emplace_back(options[i]);
    AddPaperOptions(keywords);
    // Has to follow the options, because the DEVMODE's form is added only if no paper in the list
    // has its number yet.
    AddDevmodeForm();
    // No paper of the model qualifies: the core's own papers stand rather than an empty replacement.
    return !papers_.empty();
}

// True for a Unidrv DEVMODE whose paper number is above 118 and is not the user-defined one. So
// 120 qualifies, while 9 and DMPAPER_USER do not. The field is a signed 16-bit value, so numbers
// from 0x8000 up read as negative and do not qualify either.
bool CDevCap_PaperCaps::IsDevmodeFormPaper(bool pass)
{
    if (isPostScript_ || !pass || !manager_) return false;
    const DEVMODEW* dm = manager_->GetPublicDevmode();
    if (!dm) return false;
    const SHORT paper = dm->dmPaperSize;
    return paper != 0 && paper != DMPAPER_USER && paper > 118;
}

void CDevCap_PaperCaps::WriteOutput(WORD index, void* output, DWORD count)
{
    if (!output) return;
    auto* out = static_cast<BYTE*>(output);
    count = std::min<DWORD>(count, DWORD(papers_.size()));
    for (DWORD i = 0; i < count; ++i) {
        const PaperRecord& r = papers_[i];
        if (index == DC_PAPERS) {
            // Only the low 16 bits of the number fit the answer, whose entries are 2 bytes wide.
            const WORD id = WORD(r.id);
            std::memcpy(out + 2 * i, &id, sizeof id);
        } else if (index == DC_PAPERNAMES) {
            char16_t field[CCHPAPERNAME];
            CopyNameField(GetRecordName(r), field, CCHPAPERNAME);
            std::memcpy(out + sizeof field * i, field, sizeof field);
        } else {
            // This branch takes any remaining index as the size query, so the index must be one of
            // the three this class handles.
            const int32_t size[2] = {r.width, r.length};
            std::memcpy(out + 8 * i, size, sizeof size);
        }
    }
}

bool CDevCap_PaperCaps::Compute(WORD index, void* output, DWORD, DWORD* result)
{
    if (!CollectPapers()) return false;
    // A query without a buffer gets the full count; with a buffer, Writable limits both what is
    // written and the count returned.
    DWORD count = DWORD(papers_.size());
    if (output) {
        count = Writable(count);
        WriteOutput(index, output, count);
    }
    *result = count;
    return true;
}

bool CDevCap_PaperCaps::FillAndStore(WORD index, std::vector<BYTE>* buffer, DWORD count, int storeTarget)
{
    if (!buffer) return false;
    // Resizes the shared buffer to exactly what WriteOutput fills for this index; it is reused
    // across the three lists.
    buffer->assign(GetDataSize(index, count), 0);
    WriteOutput(index, buffer->data(), count);
    return StoreLongTimeEntry(index, buffer->empty() ? nullptr : buffer->data(), count, storeTarget);
}

bool CDevCap_PaperCaps::StoreAllLists(DWORD count, int storeTarget)
{
    std::vector<BYTE> buffer;
    // Stops at the first list that fails to store; lists stored before it stay stored.
    for (WORD index : {WORD(DC_PAPERS), WORD(DC_PAPERSIZE), WORD(DC_PAPERNAMES)})
        if (!FillAndStore(index, &buffer, count, storeTarget)) return false;
    return true;
}

bool CDevCap_PaperCaps::ComputeAndStore(WORD index, void* output, DWORD coreResult, DWORD* result, int storeTarget)
{
    // The forms time is read before anything is computed: a form written while the lists are built leaves
    // them stamped with the older time, so the next question rebuilds them rather than trusting them.
    FILETIME before{0, 0};
    const bool formsKnown = ReadSpoolerFormsTime(&before);
    // Forms added or deleted since the model was loaded are in the paper list only after a reload.
    if (CForm* forms = CForm::GetInstance(manager_)) forms->Reload();
    if (!Compute(index, output, coreResult, result)) return false;
    if (cache_) {
        // The stored lists are whole, whatever a caller's buffer allowed for this answer.
        StoreAllLists(DWORD(papers_.size()), storeTarget);
        // The stamp is given only if papers_ belongs to the forms time read at the start. If a
        // form was written in between, ListIsCurrent noted a later time, the two differ, and the
        // stored lists get no new stamp.
        if (formsKnown && CompareFileTime(&before, &listFormsTime_) == 0) {
            if (storeTarget == kCapsStorePrinter) cache_->StampPrinterFormTimeAt(before);
            else if (storeTarget == kCapsStoreUser) cache_->StampUserFormTimeAt(before);
        }
    }
    return true;
}

// Uses the stored lists only when the cache reports a local printer and a verified form time.
// Without a cache the base class decides alone.
bool CDevCap_PaperCaps::LoadLongTimeEntry(WORD index, void* output, DWORD coreResult, DWORD* result, bool pass)
{
    if (!cache_) return CDevCaps::LoadLongTimeEntry(index, output, coreResult, result, pass);
    if (!cache_->IsLocalPrinter() || cache_->IsFormTimeUnverified()) return false;
    if (!CDevCaps::LoadLongTimeEntry(index, output, coreResult, result, pass)) return false;
    // The list can depend on the form selected in the current DEVMODE, which the stored lists may
    // not contain, so such a paper refuses the stored answer. The output may already be filled at
    // this point; only the return value tells whether it counts.
    return !IsDevmodeFormPaper(pass);
}

bool CDevCap_PaperCaps::IsChanged(int storeTarget)
{
    // The forms time is compared for the printer's store only; for any other target the flag alone
    // decides.
    if (storeTarget == kCapsStorePrinter && cache_ && !cache_->IsPrinterFormTimeCurrent()) return true;
    return IsFlagOn("CapsPapersChanged");
}

// Unidrv ------------------------------------------------------------------------------------------------------

CDevCap_PaperCaps_Uni::CDevCap_PaperCaps_Uni(IDeviceModelMgr* manager, CDevCapsCache* cache, HRESULT resultCode,
                                             HANDLE printer)
    : CDevCap_PaperCaps(manager, cache, resultCode, printer, /*isPostScript=*/false)
{
}

// Treats the DEVMODE's paper number as a position in the spooler's forms, counted from 1. With 130
// forms, paper 120 reads forms_[119]; with 119 forms it is out of range and nothing is added.
void CDevCap_PaperCaps_Uni::AddDevmodeForm()
{
    const DEVMODEW* dm = manager_->GetPublicDevmode();
    const long id = dm ? dm->dmPaperSize : 0;
    if (id == 0 || id == DMPAPER_USER || id < 1 || id > long(forms_.size())) return;
    // A paper already listed under this number wins, so the number does not appear twice.
    for (const auto& r : papers_)
        if (r.id == uint32_t(id)) return;
    std::string current;
    if (FAILED(manager_->GetOption(std::string(kPaperSize), &current))) return;
    const SpoolerForm& form = forms_[size_t(id - 1)];
    PaperRecord r;
    r.id = uint32_t(id);
    r.width = qvp::MicronsToTenths(form.size.cx);
    r.length = qvp::MicronsToTenths(form.size.cy);
    // The record has no option of its own, so it carries the keyword currently selected for the
    // paper size, while its size and both names come from the form.
    r.keyword = current;
    r.formName = form.name;
    r.displayName = form.name;
    papers_.push_back(std::move(r));
}

// PostScript --------------------------------------------------------------------------------------------------

CDevCap_PaperCaps_PS::CDevCap_PaperCaps_PS(IDeviceModelMgr* manager, CDevCapsCache* cache, HRESULT resultCode,
                                           HANDLE printer)
    : CDevCap_PaperCaps(manager, cache, resultCode, printer, /*isPostScript=*/true)
{
    // The forms are read at construction, so the first build uses them as they are; they are read
    // again only after ListIsCurrent finds a changed forms time.
    forms_ = ReadSpoolerForms(printer);
    formsRead_ = true;
}

// Adds the option and, if its form type is 0 and its "*dmPaperSize:" number differs from its form
// id, a second record for that form. With form id 9, a value of 9 adds nothing more, while 120
// adds a twin numbered 120. Failures past the first record still return true, because the option
// itself is already in the list.
bool CDevCap_PaperCaps_PS::AddPaperOption(const std::string& keyword)
{
    if (!CDevCap_PaperCaps::AddPaperOption(keyword)) return false;
    // A copy stays valid when AddFormRecord appends to papers_ and the vector moves its elements.
    const PaperRecord record = papers_.back();
    if (record.formType != 0) return true;
    std::vector<std::string> values;
    if (FAILED(manager_->GetOptionAttribute(kPaperSize, keyword, "*dmPaperSize:", &values)) || values.empty())
        return true;
    const long n = LeadingNumber(values.front());
    if (n != long(record.id)) AddFormRecord(n, record);
    return true;
}

void CDevCap_PaperCaps_PS::AddFormRecord(long formIndex, const PaperRecord& record)
{
    if (formIndex < 1 || formIndex > long(forms_.size())) return;
    const SpoolerForm& form = forms_[size_t(formIndex - 1)];
    // Starting from the option's record keeps its keyword and display name; only the number, size
    // and form name are taken from the spooler's form.
    PaperRecord r = record;
    r.id = uint32_t(formIndex);
    r.width = qvp::MicronsToTenths(form.size.cx);
    r.length = qvp::MicronsToTenths(form.size.cy);
    r.formName = form.name;
    papers_.push_back(std::move(r));
}

// Adds the user-defined size as an entry of its own. Its dimensions are those of the default paper
// and its name is that of "SpecifySize"; if either cannot be read, no entry is added.
void CDevCap_PaperCaps_PS::BuildCustomSizeRecord()
{
    std::vector<std::string> defaults;
    if (FAILED(manager_->GetFeatureAttribute(kPaperSize, "DefaultOption", &defaults)) || defaults.empty()) return;
    PaperRecord r;
    std::u16string name;
    if (!ReadPaperDimension(manager_, defaults.front().c_str(), &r.width, &r.length) ||
        !GetDisplayName("SpecifySize", &name))
        return;
    r.id = DMPAPER_USER;
    r.keyword = "SpecifySize";
    r.formName = name;
    r.displayName = name;
    papers_.push_back(std::move(r));
}

bool CDevCap_PaperCaps_PS::CollectPapers()
{
    // A reused list already holds the custom size entry, so returning here keeps it from being
    // appended a second time.
    if (ListIsCurrent()) return true;
    // An empty paper list fails before the custom entry is added, so that entry never stands
    // alone.
    if (!BuildPapers()) return false;
    BuildCustomSizeRecord();
    return true;
}

}  // namespace Qvpf
