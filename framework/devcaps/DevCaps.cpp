/*
 * Answers DeviceCapabilities questions, first from the cache and then from the device model.
 * CDevCaps::GetCapability drives it: on the first pass, when there is a cache, it tries the
 * long-time entry and then the recent one; on the second pass the long-time step turns into
 * ComputeAndStore, with plain Compute as the fallback. The derived classes supply the computation,
 * the entry name and, for lists, the element size, and the base does the loading, storing and
 * stamping. A nonzero GetDataSize is what marks an index as a list. For lists, allowed_ carries
 * the count from a question without output to the later question with one, so the count question
 * has to come first for the limit to apply.
 */
#include "framework/devcaps/DevCaps.h"

#include <algorithm>
#include <cstring>

#include "framework/devcaps/PaperDimension.h"
#include "win/error.h"

namespace Qvpf {

namespace {

// Appended to the index's name, so the recent and the long-time entry of one index sit side by
// side, as DC_DUPLEX and DC_DUPLEX_LONGTIME.
constexpr char16_t kLongTime[] = u"_LONGTIME";

struct EntryName {
    WORD index;
    const char16_t* name;
};
// The names are the keys of stored entries: after a rename, entries written under the old name are
// no longer found.
constexpr EntryName kEntryNames[] = {
    {DC_PAPERS, u"DC_PAPERS"},       {DC_PAPERSIZE, u"DC_PAPERSIZE"}, {DC_PAPERNAMES, u"DC_PAPERNAMES"},
    {DC_MINEXTENT, u"DC_MINEXTENT"}, {DC_MAXEXTENT, u"DC_MAXEXTENT"}, {DC_BINS, u"DC_BINS"},
    {DC_BINNAMES, u"DC_BINNAMES"},   {DC_DUPLEX, u"DC_DUPLEX"},       {DC_ENUMRESOLUTIONS, u"DC_ENUMRESOLUTIONS"},
    {DC_COLLATE, u"DC_COLLATE"},     {DC_STAPLE, u"DC_STAPLE"},       {DC_COLORDEVICE, u"DC_COLORDEVICE"},
};

// "Resolution" keywords of the description family, in the order the table of the model lists them.
struct NamedResolution {
    const char* keyword;
    int32_t dpi;
};
// Here the letters come before the digits, so the numeric parser rejects these spellings at the
// first character; they have to be matched whole, and case counts.
constexpr NamedResolution kNamedResolutions[] = {{"DPI600", 600},
                                                 {"DPI1200", 1200},
                                                 {"DPI300", 300},
                                                 {"DPI200", 200}};

// Reads decimal digits at text[*at]; false without any, or beyond 100,000 (no printer has such a resolution).
bool ReadDpi(const std::string& text, size_t* at, int32_t* value)
{
    size_t i = *at;
    int32_t v = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        v = v * 10 + (text[i] - '0');
        // Checking after each digit also prevents overflow: the value is at most 100000 before the
        // next step, which makes at most 1000009. "100000" passes and "100001" fails.
        if (v > 100000) return false;
        ++i;
    }
    // Zero is refused like a missing number. The position and value are written only past this
    // point, so a failed read leaves both as they were.
    if (i == *at || v == 0) return false;
    *at = i;
    *value = v;
    return true;
}

bool EndsWithDpi(const std::string& text, size_t at)
{
    // Exactly three characters must remain, so trailing text such as "600dpi2" is refused as well
    // as a missing suffix.
    if (text.size() - at != 3) return false;
    std::string tail = text.substr(at);
    // The cast matters because tolower is undefined for negative char values, which characters
    // beyond ASCII can have.
    for (char& c : tail) c = char(std::tolower(static_cast<unsigned char>(c)));
    return tail == "dpi";
}

}  // namespace

std::u16string CapsEntryName(WORD index)
{
    // An index outside the table gets an empty string, not an error, so the GetEntryName overrides
    // check HandlesIndex before they call this.
    for (const auto& e : kEntryNames)
        if (e.index == index) return e.name;
    return {};
}

bool ParseResolutionKeyword(const std::string& keyword, int32_t* x, int32_t* y)
{
    // The fixed spellings are tried first; the outputs are written only on success, here and
    // below.
    for (const auto& r : kNamedResolutions)
        if (keyword == r.keyword) {
            *x = *y = r.dpi;
            return true;
        }
    // "<x>dpi" or "<x>x<y>dpi", as core descriptions name their resolutions.
    size_t at = 0;
    int32_t first = 0, second = 0;
    if (!ReadDpi(keyword, &at, &first)) return false;
    // The separator counts only when a digit follows. "600x1200dpi" gives 600, steps over the x,
    // then gives 1200 and leaves "dpi". "600xdpi" takes the other branch, still has "xdpi" left
    // and fails the suffix check.
    if (at < keyword.size() && (keyword[at] == 'x' || keyword[at] == 'X') && at + 1 < keyword.size() &&
        keyword[at + 1] >= '0' && keyword[at + 1] <= '9') {
        ++at;
        if (!ReadDpi(keyword, &at, &second)) return false;
    } else {
        // One number stands for both axes: "600dpi" gives 600 by 600.
        second = first;
    }
    if (!EndsWithDpi(keyword, at)) return false;
    *x = first;
    *y = second;
    return true;
}

// CDevCaps ---------------------------------------------------------------------------------------------------

CDevCaps::CDevCaps(IDeviceModelMgr* manager, CDevCapsCache* cache, HRESULT resultCode)
    : manager_(manager), cache_(cache), resultCode_(resultCode)
{
}

// The three sources are tried in order and the first that answers wins. On the second pass
// LoadLongTimeEntry normally computes and stores, so Compute below runs only for classes whose
// long-time step declines then, or when that step failed. The recent entry is written in that last
// branch alone.
bool CDevCaps::GetCapability(WORD index, bool pass, void* output, DWORD coreResult, DWORD* result)
{
    if (!result) return false;
    bool answered = false;
    if (LoadLongTimeEntry(index, output, coreResult, result, pass)) {
        answered = true;
    } else if (CanUseCache(pass)) {
        std::u16string name;
        // Freshness is checked before the entry is read, so a stale recent entry leaves the
        // question unanswered in the first pass and open for the second.
        answered = GetEntryName(index, &name) && cache_->IsUserEntryFresh(name) &&
                   LoadRecentEntry(index, output, coreResult, result);
    } else {
        answered = Compute(index, output, coreResult, result);
        if (answered && cache_) StoreRecentEntry(index, output, *result);
    }
    // The count a caller learns for a list is what its next buffer holds.
    if (answered && !output && GetDataSize(index, 1) > 0) allowed_ = *result;
    return answered;
}

// Clips a freshly computed list: after a count answer of 4, a model that now has 6 elements still
// writes 4. Without an earlier count question nothing is clipped.
DWORD CDevCaps::Writable(DWORD count) const { return allowed_ ? std::min(count, *allowed_) : count; }

// Unlike Writable this refuses rather than clips: a cached list longer than the remembered count
// counts as a miss, and the caller goes on to its next source. The exact length check also turns
// away an entry stored with a count but no elements, unless the count is 0.
bool CDevCaps::TakeCached(WORD index, const std::vector<BYTE>& data, DWORD value, void* output, DWORD* result)
{
    if (output && GetDataSize(index, 1) > 0) {
        if (allowed_ && value > *allowed_) return false;
        const DWORD needed = GetDataSize(index, value);
        if (data.size() != needed) return false;
        if (needed) std::memcpy(output, data.data(), needed);
    }
    *result = value;
    return true;
}

bool CDevCaps::Refresh(WORD index, int storeTarget, bool changedOnly)
{
    // Nothing to do counts as success, so true does not mean that an entry was written.
    if (changedOnly && !IsChanged(storeTarget)) return true;
    DWORD result = 0;
    // With a null output the class has to provide its own buffer if it wants to store elements.
    return ComputeAndStore(index, nullptr, 0, &result, storeTarget);
}

// Declining here is what sends GetCapability on to Compute for classes without long-time entries
// of their own.
bool CDevCaps::ComputeAndStore(WORD, void*, DWORD, DWORD*, int) { return false; }

bool CDevCaps::GetEntryName(WORD, std::u16string*) { return false; }

// A class that answers with a list must override this. With 0 its count is not remembered, its
// cached data is not copied and its elements are not stored.
DWORD CDevCaps::GetDataSize(WORD, DWORD) { return 0; }

bool CDevCaps::LoadRecentEntry(WORD index, void* output, DWORD, DWORD* result)
{
    std::u16string name;
    if (!cache_ || !GetEntryName(index, &name)) return false;
    // Elements are requested only when they will be copied out; a count or value question reads
    // the number alone.
    const bool withData = output && GetDataSize(index, 1) > 0;
    std::vector<BYTE> data;
    DWORD value = 0;
    if (!cache_->LoadUserEntry(name, withData ? &data : nullptr, &value)) return false;
    return TakeCached(index, data, value, output, result);
}

bool CDevCaps::LoadLongTimeEntry(WORD index, void* output, DWORD coreResult, DWORD* result, bool pass)
{
    // On the second pass, or without a cache, this does not load at all: it computes the answer
    // and stores it as the user's copy.
    if (!CanUseCache(pass)) return ComputeAndStore(index, output, coreResult, result, kCapsStoreUser);
    std::u16string name;
    if (!GetEntryName(index, &name)) return false;
    name += kLongTime;
    const bool withData = output && GetDataSize(index, 1) > 0;
    std::vector<BYTE> data;
    DWORD value = 0;
    // The user's own copy first, while it carries the printer-data stamp of its name. A copy made before the
    // printer's last refresh, or none at all, leaves the question to the printer-data entry that refresh
    // wrote: a refresh exists so that the next question needs no model, whoever asks it.
    std::u16string userKey;
    if (cache_->GetUserKey(&userKey) && cache_->IsUserEntryCurrent(userKey, name, IsPaperIndex(index)) &&
        cache_->LoadUserEntry(name, withData ? &data : nullptr, &value) &&
        TakeCached(index, data, value, output, result))
        return true;
    // The attempt on the user's copy may have filled the buffer before it was rejected, and those
    // bytes must not mix with the printer's entry.
    data.clear();
    // Paper lists depend on the spooler's forms, so the printer's entry is used for them only
    // while its form time is current. The other indices skip this check.
    if (IsPaperIndex(index) && !cache_->IsPrinterFormTimeCurrent()) return false;
    if (!cache_->LoadPrinterEntry(name, withData ? &data : nullptr, &value)) return false;
    return TakeCached(index, data, value, output, result);
}

void CDevCaps::StoreRecentEntry(WORD index, const void* output, DWORD count)
{
    std::u16string name;
    if (!cache_ || !GetEntryName(index, &name)) return;
    const bool isList = GetDataSize(index, 1) > 0;
    const DWORD size = GetDataSize(index, count);
    // A list answer with a buffer but no elements is not stored; a count question with null output
    // still is, as a number without data.
    if (isList && output && size == 0) return;
    // A value answer never has elements: the caller's buffer is not data then.
    const BYTE* data = isList ? static_cast<const BYTE*>(output) : nullptr;
    // A count question under the full-replacement result code is the one case stored without an
    // immediate stamp.
    const bool stampNow = !(resultCode_ == S_DEVCAP_OUTPUT_FULL_REPLACEMENT && !output);
    cache_->StoreUserEntry(name, data, data ? size : 0, count, stampNow);
}

// Writes the entry first and the stamp second, so a failed write never puts a new stamp on old
// content. For the printer a failed stamp makes the call fail; for the user the stamp's outcome is
// not looked at. An unknown target stores nothing and returns false.
bool CDevCaps::StoreLongTimeEntry(WORD index, const void* data, DWORD count, int storeTarget)
{
    const DWORD size = GetDataSize(index, count);
    if (data && size == 0) return false;
    std::u16string name;
    if (!cache_ || !GetEntryName(index, &name)) return false;
    name += kLongTime;
    const BYTE* bytes = static_cast<const BYTE*>(data);
    if (storeTarget == kCapsStorePrinter) {
        if (!cache_->StorePrinterEntry(name, bytes, bytes ? size : 0, count)) return false;
        return cache_->StampPrinterEntry(name);
    }
    if (storeTarget == kCapsStoreUser) {
        if (!cache_->StoreUserEntry(name, bytes, bytes ? size : 0, count, /*stampNow=*/false)) return false;
        cache_->StampUserEntry(name);
        return true;
    }
    return false;
}

// The default test looks at one flag for both store targets; classes with a flag of their own
// override it.
bool CDevCaps::IsChanged(int) { return IsFlagOn("CapsOtherChanged"); }

bool CDevCaps::ReadOption(const char* feature, std::string* option)
{
    return manager_ && SUCCEEDED(manager_->GetOption(std::string(feature), option));
}

bool CDevCaps::IsFlagOn(const char* feature)
{
    std::string option;
    // An option that cannot be read counts as off, so a changed-only refresh then skips its work.
    return ReadOption(feature, &option) && option == "On";
}

// Extents -----------------------------------------------------------------------------------------------------

bool CDevCap_xxxExtentCaps::CollectSizes()
{
    // The sizes are read once per object. An empty list is not remembered as read, so a model
    // without usable papers is enumerated again at each call.
    if (!sizes_.empty()) return true;
    PCSTR* options = nullptr;
    DWORD count = 0;
    if (!manager_ || FAILED(manager_->EnumOptions("PaperSize", &options, &count, 1))) return false;
    for (DWORD i = 0; i < count; ++i) {
        int32_t width = 0, length = 0;
        // A paper whose dimensions cannot be read is left out and does not fail the whole list.
        if (options[i] && ReadPaperDimension(manager_, options[i], &width, &length))
            sizes_.emplace_back(width, length);
    }
    return true;
}

// Width and length are maximised separately, so the result may match no single paper: 2100 x 2970
// and 2159 x 2794 give 2159 and 2970. Without sizes the result is 0.
DWORD CDevCap_xxxExtentCaps::GetMaxExtent()
{
    WORD width = 0, length = 0;
    for (const auto& [w, l] : sizes_) {
        if (int32_t(WORD(w)) > int32_t(width)) width = WORD(w);
        if (int32_t(WORD(l)) > int32_t(length)) length = WORD(l);
    }
    // The unsigned factor keeps lengths of 32768 and more from overflowing a signed int. A width
    // of 2100 and a length of 2970 pack to 194644020.
    return DWORD(width) + 65536u * length;
}

DWORD CDevCap_xxxExtentCaps::GetMinExtent()
{
    // Starting at the largest WORD lets the first paper replace both values; without sizes they
    // stay and the result is 0xFFFFFFFF.
    WORD width = 0xFFFF, length = 0xFFFF;
    for (const auto& [w, l] : sizes_) {
        if (int32_t(WORD(w)) < int32_t(width)) width = WORD(w);
        if (int32_t(WORD(l)) < int32_t(length)) length = WORD(l);
    }
    return DWORD(width) + 65536u * length;
}

bool CDevCap_xxxExtentCaps::Compute(WORD index, void*, DWORD, DWORD* result)
{
    if (!CollectSizes()) return false;
    *result = index == DC_MAXEXTENT ? GetMaxExtent() : GetMinExtent();
    return true;
}

bool CDevCap_xxxExtentCaps::ComputeAndStore(WORD index, void* output, DWORD coreResult, DWORD* result,
                                            int storeTarget)
{
    // Compute must come first, because it fills the sizes that both extents below are taken from.
    // A question for either index stores the pair, so the two entries come from the same paper
    // list.
    if (!Compute(index, output, coreResult, result)) return false;
    // The extents have no elements: the results alone are stored, never the caller's buffer.
    if (StoreLongTimeEntry(DC_MAXEXTENT, nullptr, GetMaxExtent(), storeTarget))
        StoreLongTimeEntry(DC_MINEXTENT, nullptr, GetMinExtent(), storeTarget);
    return true;
}

bool CDevCap_xxxExtentCaps::GetEntryName(WORD index, std::u16string* name)
{
    if (!HandlesIndex(index)) return false;
    *name = CapsEntryName(index);
    return true;
}

// Duplex and staple ------------------------------------------------------------------------------------------

bool CDevCap_Duplex::Compute(WORD, void*, DWORD, DWORD* result)
{
    std::string option;
    // Unlike the staple and colour answers, an unreadable option leaves this question unanswered.
    if (!ReadOption("DuplexOption", &option)) return false;
    *result = option == "True" ? 1 : 0;
    return true;
}

bool CDevCap_Duplex::ComputeAndStore(WORD index, void* output, DWORD coreResult, DWORD* result, int storeTarget)
{
    if (!Compute(index, output, coreResult, result)) return false;
    // The store's outcome is ignored: the answer is valid even when the cache cannot be written.
    // CDevCap_Staple inherits this method, and the virtual Compute and the passed index make it
    // store under its own name.
    StoreLongTimeEntry(index, nullptr, *result, storeTarget);
    return true;
}

bool CDevCap_Duplex::GetEntryName(WORD index, std::u16string* name)
{
    if (!HandlesIndex(index)) return false;
    *name = CapsEntryName(index);
    return true;
}

// A printer whose finisher cannot be read is taken as one without a stapler: the question is then answered
// with a result, never left with an unset one.
bool CDevCap_Staple::Compute(WORD, void*, DWORD, DWORD* result)
{
    std::string option;
    *result = ReadOption("Finisher", &option) && option != "None" ? 1 : 0;
    return true;
}

bool CDevCap_Staple::GetEntryName(WORD index, std::u16string* name)
{
    if (!HandlesIndex(index)) return false;
    *name = CapsEntryName(index);
    return true;
}

// Colour device ----------------------------------------------------------------------------------------------

// An imager type that cannot be read counts as colour, the description family's default; the answer always
// carries a result.
bool CDevCap_ColorDevice::Compute(WORD, void*, DWORD, DWORD* result)
{
    // Only a readable "Mono" gives 0.
    std::string option;
    *result = ReadOption("pfsst_ImagerType", &option) && option == "Mono" ? 0 : 1;
    return true;
}

bool CDevCap_ColorDevice::GetEntryName(WORD index, std::u16string* name)
{
    if (!HandlesIndex(index)) return false;
    *name = CapsEntryName(index);
    return true;
}

// The target and the changed-only flag are ignored: a refresh recomputes and writes the printer's
// entry each time, without a stamp.
bool CDevCap_ColorDevice::Refresh(WORD index, int, bool)
{
    DWORD result = 0;
    if (!cache_ || !Compute(index, nullptr, 0, &result)) return false;
    return cache_->StorePrinterEntry(CapsEntryName(DC_COLORDEVICE) + kLongTime, nullptr, 0, result);
}

bool CDevCap_ColorDevice::LoadLongTimeEntry(WORD index, void* output, DWORD, DWORD* result, bool pass)
{
    // Declining on the second pass lets GetCapability compute the answer and keep it as a recent
    // entry.
    if (!CanUseCache(pass)) return false;
    DWORD value = 0;
    if (!cache_->LoadPrinterEntry(CapsEntryName(DC_COLORDEVICE) + kLongTime, nullptr, &value)) return false;
    // The empty data is acceptable because the index has no element size, so TakeCached looks at
    // the value alone.
    return TakeCached(index, {}, value, output, result);
}

// Resolutions ------------------------------------------------------------------------------------------------

bool CDevCap_EnumResolutions::CollectResolutions()
{
    // As with the paper sizes, only a list that is not empty is reused.
    if (!pairs_.empty()) return true;
    PCSTR* options = nullptr;
    DWORD count = 0;
    if (!manager_ || FAILED(manager_->EnumOptions("Resolution", &options, &count, 0))) return false;
    for (DWORD i = 0; i < count; ++i) {
        int32_t x = 0, y = 0;
        // A keyword that names no resolution contributes no pair rather than a made-up one.
        if (options[i] && ParseResolutionKeyword(options[i], &x, &y)) pairs_.emplace_back(x, y);
    }
    return true;
}

void CDevCap_EnumResolutions::WriteResolutions(void* output, DWORD count)
{
    auto* out = static_cast<BYTE*>(output);
    // The second bound protects against a count larger than the list; the elements beyond it are
    // then left unwritten.
    for (DWORD i = 0; i < count && i < pairs_.size(); ++i) {
        const int32_t pair[2] = {pairs_[i].first, pairs_[i].second};
        // Each pair takes the 8 bytes GetDataSize counts, x before y, so the second pair fills
        // bytes 8 to 15. Copying bytes makes no demand on the alignment of the buffer.
        std::memcpy(out + 8 * i, pair, sizeof pair);
    }
}

bool CDevCap_EnumResolutions::Compute(WORD, void* output, DWORD, DWORD* result)
{
    if (!CollectResolutions()) return false;
    DWORD count = DWORD(pairs_.size());
    if (output) {
        // The clipped number is also the one returned, so the caller learns how many elements were
        // really written.
        count = Writable(count);
        WriteResolutions(output, count);
    }
    *result = count;
    return true;
}

bool CDevCap_EnumResolutions::GetEntryName(WORD index, std::u16string* name)
{
    if (!HandlesIndex(index)) return false;
    *name = CapsEntryName(index);
    return true;
}

bool CDevCap_EnumResolutions::Refresh(WORD, int, bool)
{
    if (!cache_ || !CollectResolutions()) return false;
    const DWORD count = DWORD(pairs_.size());
    // The refresh has no caller's buffer, so it builds the full list itself, without the limit of
    // the last count question.
    std::vector<BYTE> buffer(8 * count);
    WriteResolutions(buffer.data(), count);
    return cache_->StorePrinterEntry(CapsEntryName(DC_ENUMRESOLUTIONS) + kLongTime, count ? buffer.data() : nullptr,
                                     DWORD(buffer.size()), count);
}

bool CDevCap_EnumResolutions::LoadLongTimeEntry(WORD index, void* output, DWORD, DWORD* result, bool pass)
{
    if (!CanUseCache(pass)) return false;
    std::vector<BYTE> data;
    DWORD value = 0;
    if (!cache_->LoadPrinterEntry(CapsEntryName(DC_ENUMRESOLUTIONS) + kLongTime, output ? &data : nullptr, &value))
        return false;
    return TakeCached(index, data, value, output, result);
}

// Collate ----------------------------------------------------------------------------------------------------

std::string CDevCap_CollateCaps_PS::OptionOr(const char* feature, const char* fallback)
{
    std::string option;
    return ReadOption(feature, &option) ? option : fallback;
}

// Since the first pass is refused, the base runs only with pass true and recomputes; the stored
// collate entries are not read back through this path.
bool CDevCap_CollateCaps_PS::GetCapability(WORD index, bool pass, void* output, DWORD coreResult, DWORD* result)
{
    // The answer follows the current settings of the call, which the first pass does not have.
    if (!pass) return false;
    return CDevCaps::GetCapability(index, pass, output, coreResult, result);
}

bool CDevCap_CollateCaps_PS::Compute(WORD, void*, DWORD, DWORD* result)
{
    // The answer is 0 only if all three read "False". The hard disk defaults to "True", so an
    // unreadable "HardDisk" alone makes it 1.
    const bool none = OptionOr("%MetafileSpooling", "False") == "False" && OptionOr("HardDisk", "True") == "False" &&
                      OptionOr("RamDisk", "False") == "False";
    *result = none ? 0 : 1;
    return true;
}

// Leaves spooling out of the test: with spooling "True" and both disks "False", Compute gives 1
// and this gives 0.
bool CDevCap_CollateCaps_PS::HasJobStorage(DWORD* value)
{
    *value = OptionOr("HardDisk", "True") == "False" && OptionOr("RamDisk", "False") == "False" ? 0 : 1;
    return true;
}

bool CDevCap_CollateCaps_PS::StoreLocalMachineEntry(WORD, const void* output, DWORD value)
{
    // A question with a buffer writes nothing here; Refresh passes null and so gets through.
    if (output || !cache_) return false;
    const std::u16string name = u"DC_COLLATE_LOCALMACHINE";
    return cache_->StorePrinterEntry(name, nullptr, 0, value) && cache_->StampPrinterEntry(name);
}

bool CDevCap_CollateCaps_PS::ComputeAndStore(WORD index, void* output, DWORD coreResult, DWORD* result,
                                             int storeTarget)
{
    // The storage entry is an extra of printer refreshes; its failure does not affect the collate
    // answer that follows.
    if (storeTarget == kCapsStorePrinter) {
        DWORD storage = 0;
        if (HasJobStorage(&storage)) StoreLocalMachineEntry(index, output, storage);
    }
    if (!Compute(index, output, coreResult, result)) return false;
    StoreLongTimeEntry(index, nullptr, *result, storeTarget);
    return true;
}

bool CDevCap_CollateCaps_PS::GetEntryName(WORD index, std::u16string* name)
{
    if (!HandlesIndex(index)) return false;
    *name = CapsEntryName(index);
    return true;
}

bool CDevCap_CollateCaps::Compute(WORD, void*, DWORD, DWORD* result)
{
    *result = 1;
    return true;
}

bool CDevCap_OrientationCaps::Compute(WORD, void*, DWORD, DWORD* result)
{
    *result = 90;
    return true;
}

bool CDevCap_TrueType::Compute(WORD, void*, DWORD, DWORD* result)
{
    *result = DCTT_BITMAP | DCTT_DOWNLOAD | DCTT_SUBDEV;
    return true;
}

bool CDevCap_NupCaps::Compute(WORD, void* output, DWORD, DWORD* result)
{
    // The list always has one element, the value 1, matching the count returned. No element size
    // is declared, so the count limit does not apply and a buffer must have room for one DWORD.
    if (output) {
        const DWORD one = 1;
        std::memcpy(output, &one, sizeof one);
    }
    *result = 1;
    return true;
}

}  // namespace Qvpf
