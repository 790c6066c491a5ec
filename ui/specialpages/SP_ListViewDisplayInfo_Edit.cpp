// The special-pages list's editing operations: the add and edit dialogs' settings turned into covers, inserts
// and exception ranges.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <unordered_map>

#include "framework/model/IDataMgr.h"
#include "ui/specialpages/PageList.h"
#include "ui/specialpages/SP_CoverElement.h"
#include "ui/specialpages/SP_ExceptionElement.h"
#include "ui/specialpages/SP_InsertElement.h"
#include "ui/specialpages/SP_ListViewDisplayInfo.h"

namespace Qvui {

namespace {

// Turns the dialogs' settings into covers, inserts and exception ranges of the shared list. Each
// operation reads its settings through the data manager, refuses or finds nothing to do before it
// alters the list where it can, and otherwise takes a snapshot, edits elements_ and sets
// modified_. The edits keep one order: front cover first, back cover last, and between them
// inserts and exceptions by page, with inserts before the first page at the head when there is no
// front cover. Exceptions are lifted out, merged where their details texts agree, trimmed where
// they do not, and put back; the texts come from a cache that lives for one operation.
constexpr int kNothingToDo = 7;

// A text setting, empty when there is no data manager or the read fails. Callers therefore cannot
// tell an unreadable setting from an empty one.
std::string Text(Qvpf::IDataMgr* dataMgr, const std::string& feature)
{
    std::string value;
    // The value is cleared again on failure so that nothing a failed call may have written reaches
    // the caller.
    if (!dataMgr || FAILED(dataMgr->GetOption(feature, &value))) value.clear();
    return value;
}

// An int setting; -1 when it cannot be read.
int Number(Qvpf::IDataMgr* dataMgr, const std::string& feature)
{
    int value = -1;
    if (!dataMgr || FAILED(dataMgr->GetOption(feature, &value))) value = -1;
    return value;
}

// An unreadable setting counts as not "Off". For the "NoChange" switches this means that the paper
// field in question is left as it is.
bool IsOff(Qvpf::IDataMgr* dataMgr, const std::string& feature) { return Text(dataMgr, feature) == "Off"; }

// The "*MaxValue:" of a page-list feature; 0 when absent, saturated into an int.
int MaxPage(Qvpf::IDataMgr* dataMgr, const std::string& feature)
{
    std::vector<std::string> values;
    if (!dataMgr || FAILED(dataMgr->GetFeatureAttribute(feature, "*MaxValue:", &values)) || values.empty()) return 0;
    // Text without a leading number gives 0. A value such as 5000000000 becomes 2147483647, and a
    // negative one stays negative, which the add operations answer with result 1.
    const long long value = std::strtoll(values.front().c_str(), nullptr, 10);
    return static_cast<int>(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
}

// Open ends stay in the ranges as kOpenFirstPage and kOpenLastPage. The caller has to replace them
// with page 1 and the feature's maximum before it counts or compares pages.
std::vector<SPPageRange> PageRanges(Qvpf::IDataMgr* dataMgr, const std::string& feature)
{
    std::vector<SPPageRange> ranges;
    ParsePageList(Text(dataMgr, feature), &ranges);
    return ranges;
}

// The fields of an element that its details text is made of (besides the settings, which an operation does not
// change while it compares).
struct DetailsKey {
    // Pages and selection state are left out on purpose: exceptions for 3-5 and 9-12 with the same
    // paper, units, size and duplex share one key, and so one text.
    explicit DetailsKey(const CSPElement& e)
        : kind(e.GetKind()),
          paperSize(e.Name(kSPPaperSizeName)),
          paperColor(e.Name(kSPPaperColorName)),
          paperType(e.Name(kSPPaperTypeName)),
          exceptionDuplex(e.Name(kSPExceptionDuplexName)),
          units(e.Name(kSPUnitsName)),
          coverPrintingOption(e.Name(kSPCoverPrintingName)),
          tray8Inserter(e.Name(kSPTray8InserterName)),
          customLength(e.GetCustomLength()),
          customWidth(e.GetCustomWidth()),
          quantity(e.GetQuantity())
    {
    }
    bool operator==(const DetailsKey&) const = default;
    // Whether the element has these fields, read without copying them.
    bool Matches(const CSPElement& e) const
    {
        // Must compare the same fields as the constructor copies. A field missing here would let
        // the cache return the text of an element that differs in it. The numbers come first, so
        // that many mismatches end before a name is compared.
        return kind == e.GetKind() && customLength == e.GetCustomLength() && customWidth == e.GetCustomWidth() &&
               quantity == e.GetQuantity() && paperSize == e.Name(kSPPaperSizeName) &&
               paperColor == e.Name(kSPPaperColorName) && paperType == e.Name(kSPPaperTypeName) &&
               exceptionDuplex == e.Name(kSPExceptionDuplexName) && units == e.Name(kSPUnitsName) &&
               coverPrintingOption == e.Name(kSPCoverPrintingName) && tray8Inserter == e.Name(kSPTray8InserterName);
    }

    int kind;
    SPName paperSize, paperColor, paperType, exceptionDuplex, units, coverPrintingOption, tray8Inserter;
    int customLength, customWidth, quantity;
};

// Hashes the fields that the key's equality compares, so equal keys get equal hashes. The mixing
// depends on the order of the fields, so a name that moves from paper color to paper type
// generally changes the hash.
struct DetailsKeyHash {
    size_t operator()(const DetailsKey& k) const
    {
        size_t hash = std::hash<int>()(k.kind);
        const auto mix = [&hash](size_t value) { hash ^= value + 0x9e3779b97f4a7c15ULL + (hash << 6) + (hash >> 2); };
        for (const SPName* field : {&k.paperSize, &k.paperColor, &k.paperType, &k.exceptionDuplex, &k.units,
                                    &k.coverPrintingOption, &k.tray8Inserter})
            mix(field->Hash());
        for (int number : {k.customLength, k.customWidth, k.quantity}) mix(std::hash<int>()(number));
        return hash;
    }
};

// Details texts, each built once per operation: comparing exceptions builds them again and again otherwise.
// The text depends only on the element's own fields and on the settings, which an operation does not change
// while it compares, so it is kept by those fields (never by address: elements come and go meanwhile). The
// elements compared in a row mostly share their fields, so the entry found last is tried first.
class DetailsCache {
public:
    explicit DetailsCache(Qvpf::IDataMgr* dataMgr) : dataMgr_(dataMgr) {}
    // Gives the element's details text, built on the first request for its combination of fields.
    // The reference stays valid for the life of the cache, even after the element is deleted,
    // because the map neither erases entries nor moves its nodes.
    const std::u16string& operator()(const CSPElement* e)
    {
        if (last_ && last_->first.Matches(*e)) return last_->second;
        DetailsKey key(*e);
        auto it = texts_.find(key);
        if (it == texts_.end()) it = texts_.emplace(std::move(key), e->GetDetailsText(dataMgr_)).first;
        // Points at the map's node rather than at the element, so it outlives the element that was
        // looked up.
        last_ = &*it;
        return it->second;
    }
    // Whether the element's details text is the text, one of this cache's: the same entry is the same text.
    bool IsText(const CSPElement* e, const std::u16string& text)
    {
        const std::u16string& own = (*this)(e);
        // Equal addresses settle the usual case without comparing characters. Two different keys
        // may still produce the same text, so the contents are compared when the addresses differ.
        return &own == &text || own == text;
    }

private:
    using Texts = std::unordered_map<DetailsKey, std::u16string, DetailsKeyHash>;
    Qvpf::IDataMgr* dataMgr_;
    Texts texts_;
    const Texts::value_type* last_ = nullptr;  // nodes stay where they are while the map grows
};

// Null while no operation runs on this thread. DetailsScope sets it, and MergeExceptionRanges uses
// it to share the texts of its caller.
thread_local DetailsCache* t_details = nullptr;

// The cache of the running operation, for the helpers the operation calls.
class DetailsScope {
public:
    // Remembers the cache that was current before installing its own. Scopes nest when
    // ApplyExceptionSettings reaches AddExceptionsFromSettings through ReplaceSelected, and the
    // destructor then gives the outer operation its cache back.
    explicit DetailsScope(Qvpf::IDataMgr* dataMgr) : cache_(dataMgr), outer_(t_details) { t_details = &cache_; }
    ~DetailsScope() { t_details = outer_; }
    // Not copyable, because t_details holds the address of this object's own cache_.
    DetailsScope(const DetailsScope&) = delete;
    DetailsScope& operator=(const DetailsScope&) = delete;
    DetailsCache& Cache() { return cache_; }

private:
    DetailsCache cache_;
    DetailsCache* outer_;
};

}  // namespace

// One reading of the dialog's values that serves a whole operation, so that all elements made for
// a page list get the same values. The -1 defaults match what Number returns for a setting it
// cannot read.
struct CSP_ListViewDisplayInfo::Settings {
    SPName paperSize, paperColor, paperType, tray8Inserter, units, exceptionDuplex;
    int quantity = -1;
    int customLength = -1;
    int customWidth = -1;

    static Settings Read(Qvpf::IDataMgr* dataMgr)
    {
        Settings s;
        s.paperSize = Text(dataMgr, "SPPaperSize");
        s.paperColor = Text(dataMgr, "SPPaperColor");
        s.paperType = Text(dataMgr, "SPPaperType");
        s.tray8Inserter = Text(dataMgr, "SPTray8Inserter");
        s.units = Text(dataMgr, "Units");
        s.exceptionDuplex = Text(dataMgr, "ExceptionDuplex");
        s.quantity = Number(dataMgr, "InsertQuantity");
        s.customLength = Number(dataMgr, "SPCustomPageLength");
        s.customWidth = Number(dataMgr, "SPCustomPageWidth");
        return s;
    }
    // Makes an exception for the pages first to last, both included. AddExceptionsFromSettings
    // also calls it with pages 0 and 0 for a pattern that never enters the list: only its details
    // text is used.
    std::unique_ptr<CSPElement> Exception(int first, int last) const
    {
        return std::make_unique<CSP_ExceptionElement>(paperSize, paperColor, paperType, units, customLength,
                                                      customWidth, 0, exceptionDuplex, first, last);
    }
};

// Puts both cover printing options back to their default. A feature that reports no default keeps
// its value, and the other one is still handled.
void CSP_ListViewDisplayInfo::ResetCoverPrintingOptions(Qvpf::IDataMgr* dataMgr)
{
    if (!dataMgr) return;
    for (const char* feature : {"CoverPrintingOptions", "BackCoverPrintingOptions"}) {
        std::vector<std::string> values;
        if (SUCCEEDED(dataMgr->GetFeatureAttribute(feature, "DefaultOption", &values)) && !values.empty())
            dataMgr->SetOption(feature, values.front());
    }
}

// Covers --------------------------------------------------------------------------------------------------------

namespace {

std::unique_ptr<CSPElement> FrontCoverFromSettings(Qvpf::IDataMgr* dataMgr, const std::string& coverOption)
{
    return std::make_unique<CSP_CoverElement>(coverOption, Text(dataMgr, "SPPaperSize"),
                                              Text(dataMgr, "SPPaperColor"), Text(dataMgr, "SPPaperType"),
                                              Text(dataMgr, "CoverPrintingOptions"), Text(dataMgr, "SPTray8Inserter"),
                                              Text(dataMgr, "Units"), Number(dataMgr, "SPCustomPageLength"),
                                              Number(dataMgr, "SPCustomPageWidth"), kSPFrontCover, 0);
}

// Reads the "2nd" settings of the back cover, except for "Units", which both covers share.
std::unique_ptr<CSPElement> BackCoverFromSettings(Qvpf::IDataMgr* dataMgr, const std::string& coverOption)
{
    return std::make_unique<CSP_CoverElement>(coverOption, Text(dataMgr, "SPPaperSize2nd"),
                                              Text(dataMgr, "SPPaperColor2nd"), Text(dataMgr, "SPPaperType2nd"),
                                              Text(dataMgr, "BackCoverPrintingOptions"),
                                              Text(dataMgr, "SPTray8Inserter2nd"), Text(dataMgr, "Units"),
                                              Number(dataMgr, "SPCustomPageLength2nd"),
                                              Number(dataMgr, "SPCustomPageWidth2nd"), kSPBackCover, 0);
}

}  // namespace

// Any option other than the three tested goes to ApplyBothCovers, which checks it again. An
// unreadable option therefore changes nothing. The result is 0 even when the cover operation
// answers kNothingToDo.
int CSP_ListViewDisplayInfo::ApplyCoverSettings(Qvpf::IDataMgr* dataMgr)
{
    const std::string option = Text(dataMgr, "CoverOptions");
    if (option == "None") RemoveCovers();
    else if (option == "FrontOnly") ApplyFrontCover(dataMgr);
    else if (option == "BackOnly") ApplyBackCover(dataMgr);
    else ApplyBothCovers(dataMgr);
    return 0;
}

// Makes the list hold a front cover and no back cover. A back cover left from an earlier setting
// is dropped in the same step, so one undo restores both.
int CSP_ListViewDisplayInfo::ApplyFrontCover(Qvpf::IDataMgr* dataMgr)
{
    const std::string option = Text(dataMgr, "CoverOptions");
    if (option != "FrontOnly") return kNothingToDo;
    std::unique_ptr<CSPElement> front = FrontCoverFromSettings(dataMgr, option);
    const bool hasFront = HasFrontCover(), hasBack = HasBackCover();
    // Applying the same cover again returns before the snapshot is taken, so the previous undo
    // state survives. The test needs hasBack to be false, as a leftover back cover is a change in
    // itself.
    if (hasFront && !hasBack && !front->IsDifferent(elements_.front().get())) return kNothingToDo;
    TakeSnapshot();
    if (hasFront) elements_.pop_front();
    if (hasBack) elements_.pop_back();
    // Without a front cover before, inserts before the first page would stand behind the new one: they go.
    if (!hasFront) RemoveBeforeInserts();
    elements_.push_front(std::move(front));
    modified_ = true;
    return 0;
}

// The counterpart of ApplyFrontCover for the other end of the list. Inserts before the first page
// can stay, since no front cover is added ahead of them.
int CSP_ListViewDisplayInfo::ApplyBackCover(Qvpf::IDataMgr* dataMgr)
{
    const std::string option = Text(dataMgr, "CoverOptions");
    if (option != "BackOnly") return kNothingToDo;
    std::unique_ptr<CSPElement> back = BackCoverFromSettings(dataMgr, option);
    const bool hasFront = HasFrontCover(), hasBack = HasBackCover();
    if (!hasFront && hasBack && !back->IsDifferent(elements_.back().get())) return kNothingToDo;
    TakeSnapshot();
    if (hasFront) elements_.pop_front();
    if (hasBack) elements_.pop_back();
    elements_.push_back(std::move(back));
    modified_ = true;
    return 0;
}

int CSP_ListViewDisplayInfo::ApplyBothCovers(Qvpf::IDataMgr* dataMgr)
{
    const std::string option = Text(dataMgr, "CoverOptions");
    if (option != "Both" && option != "BothDifferent") return kNothingToDo;
    std::unique_ptr<CSPElement> front = FrontCoverFromSettings(dataMgr, option);
    std::unique_ptr<CSPElement> back = BackCoverFromSettings(dataMgr, option);
    const bool hasFront = HasFrontCover(), hasBack = HasBackCover();
    // Both covers have to be present and unchanged to skip the work. If only one differs, both are
    // replaced under a single snapshot.
    if (hasFront && hasBack && !front->IsDifferent(elements_.front().get()) &&
        !back->IsDifferent(elements_.back().get()))
        return kNothingToDo;
    TakeSnapshot();
    if (hasFront) elements_.pop_front();
    if (hasBack) elements_.pop_back();
    // Has to run before the new front cover is pushed: RemoveBeforeInserts looks at the head of
    // the list and would stop at the cover.
    if (!hasFront) RemoveBeforeInserts();
    elements_.push_front(std::move(front));
    elements_.push_back(std::move(back));
    modified_ = true;
    return 0;
}

// False, with the snapshot and the modified flag untouched, when the list has no cover.
bool CSP_ListViewDisplayInfo::RemoveCovers()
{
    if (elements_.empty() || (!HasFrontCover() && !HasBackCover())) return false;
    TakeSnapshot();
    if (HasFrontCover()) elements_.pop_front();
    if (HasBackCover()) elements_.pop_back();
    modified_ = true;
    return true;
}

// Unlike RemoveCovers, this takes no snapshot and leaves modified_ alone. A front cover that
// belongs to a pair has another cover option and stays.
bool CSP_ListViewDisplayInfo::RemoveFrontOnlyCover()
{
    if (!HasFrontCover() || elements_.front()->GetCoverOption() != "FrontOnly") return false;
    elements_.pop_front();
    return true;
}

// Page 0 marks an insert before the first page. These stand together at the head of a list without
// a front cover, so the loop can end at the first element of another sort.
void CSP_ListViewDisplayInfo::RemoveBeforeInserts()
{
    while (!elements_.empty() && elements_.front()->GetKind() == kSPInsert && elements_.front()->GetInsertPage() == 0)
        elements_.pop_front();
}

// Inserts -------------------------------------------------------------------------------------------------------

namespace {

std::unique_ptr<CSPElement> NewInsert(const char* option, int page, int quantity, const SPName& paperSize,
                                      const SPName& paperColor, const SPName& paperType, const SPName& inserter,
                                      const SPName& units, int length, int width)
{
    return std::make_unique<CSP_InsertElement>(option, paperSize, paperColor, paperType, inserter, units, quantity,
                                               page, length, width, 0);
}

}  // namespace

// Places the insert ahead of the first "After" insert or exception that starts on a later page, or
// ahead of the back cover. An insert for the same page that is already there keeps its place in
// front. With an exception 5-8 in the list, an insert after page 4 goes before it and one after
// page 5 goes behind it.
void CSP_ListViewDisplayInfo::AddInsertAfterPage(int page, const Settings& s)
{
    auto at = std::find_if(elements_.begin(), elements_.end(), [page](const auto& e) {
        const int kind = e->GetKind();
        return (kind == kSPInsert && e->GetInsertOption() == "After" && e->GetInsertPage() > page) ||
               (kind == kSPException && e->GetFirstPage() > page) || kind == kSPBackCover;
    });
    elements_.insert(at, NewInsert("After", page, s.quantity, s.paperSize, s.paperColor, s.paperType, s.tray8Inserter,
                                   s.units, s.customLength, s.customWidth));
}

// Adds nothing when there is a front cover, which keeps the rule that inserts with page 0 and a
// front cover do not occur together. Otherwise the new insert follows the page-0 inserts already
// at the head.
void CSP_ListViewDisplayInfo::AddInsertBeforeFirstPage(const Settings& s)
{
    auto insert = NewInsert("Before", 0, s.quantity, s.paperSize, s.paperColor, s.paperType, s.tray8Inserter, s.units,
                            s.customLength, s.customWidth);
    if (elements_.empty()) {
        elements_.push_back(std::move(insert));
        return;
    }
    if (HasFrontCover()) return;
    auto at = elements_.begin();
    while (at != elements_.end() && (*at)->GetKind() == kSPInsert && (*at)->GetInsertPage() == 0) ++at;
    elements_.insert(at, std::move(insert));
}

// Checks the whole page list against the limit before it changes anything, so a refusal (1) leaves
// list and snapshot as they were.
int CSP_ListViewDisplayInfo::AddInserts(Qvpf::IDataMgr* dataMgr, const Settings& s)
{
    std::vector<SPPageRange> ranges = PageRanges(dataMgr, "InsertPages");
    const int maximum = MaxPage(dataMgr, "InsertPages");
    if (maximum < 0) return 1;
    // Counted in 64 bits: an open range up to a maximum near the int's largest value must not wrap.
    int64_t total = static_cast<int64_t>(CountKind(kSPInsert));
    // Resolves the open ends in place, since the loops below use the same ranges. With a maximum
    // of 0, "5-" becomes 5 to 0, which counts no page and adds no insert.
    for (SPPageRange& r : ranges) {
        if (r.first == kOpenFirstPage) r.first = 1;
        if (r.last == kOpenLastPage) r.last = maximum;
        if (r.last >= r.first) total += static_cast<int64_t>(r.last) - r.first + 1;
    }
    // With 248 inserts in the list, pages 5-7 make 251 and are refused, while 5-6 make exactly 250
    // and are accepted.
    if (total > static_cast<int64_t>(kMaxInserts)) return 1;
    TakeSnapshot();
    // Page 0 is left to the next loop, because it means before the first page. A range 0-3 gives
    // inserts after pages 1, 2 and 3 here and one before the first page there, the four that were
    // counted. The 64-bit counter can step past a range that ends at the largest int.
    for (const SPPageRange& r : ranges)
        for (int64_t page = std::max(r.first, 1); page <= r.last; ++page)
            AddInsertAfterPage(static_cast<int>(page), s);
    for (const SPPageRange& r : ranges)
        if (r.first == 0) AddInsertBeforeFirstPage(s);
    modified_ = true;
    return 0;
}

int CSP_ListViewDisplayInfo::AddInsertsFromSettings(Qvpf::IDataMgr* dataMgr)
{
    const Settings s = Settings::Read(dataMgr);
    ResetCoverPrintingOptions(dataMgr);
    // "InsertPages" is not read for this option: the request is for one insert ahead of the first
    // page.
    if (Text(dataMgr, "InsertOptions") == "Before") {
        TakeSnapshot();
        AddInsertBeforeFirstPage(s);
        modified_ = true;
        return 0;
    }
    return AddInserts(dataMgr, s);
}

bool CSP_ListViewDisplayInfo::IsInsertPageChanged(Qvpf::IDataMgr* dataMgr, const CSPElement* element)
{
    const std::vector<SPPageRange> ranges = PageRanges(dataMgr, "InsertPages");
    // A null element or an open first page counts as changed. For an insert after page 7, "7" is
    // unchanged, while "8" and "7-8" are changed.
    return !(element && ranges.size() == 1 && ranges[0].first == ranges[0].last &&
             ranges[0].first != kOpenFirstPage && ranges[0].first == element->GetInsertPage());
}

int CSP_ListViewDisplayInfo::ReplaceSelected(SPElementList::iterator selected,
                                             int (CSP_ListViewDisplayInfo::*add)(Qvpf::IDataMgr*),
                                             Qvpf::IDataMgr* dataMgr)
{
    // Copied before the erase so that the copy still holds the selected element. CloneList leaves
    // elements_ alone, so the iterator stays valid for the erase.
    SPElementList copy = CloneList(elements_);
    elements_.erase(selected);
    const int result = (this->*add)(dataMgr);
    if (result != 0) {
        // The list now consists of the clones. Pointers and iterators to its elements from before
        // the call no longer hold.
        elements_ = std::move(copy);
    } else {
        // The add operation took its own snapshot when the selected element was already gone. Undo
        // would then lose that element, so the full copy replaces it.
        snapshot_ = std::move(copy);
        modified_ = true;
    }
    return result;
}

int CSP_ListViewDisplayInfo::ApplyInsertSettings(Qvpf::IDataMgr* dataMgr)
{
    const Settings s = Settings::Read(dataMgr);
    // "Off" means that the dialog's value is to be applied; otherwise each selected insert keeps
    // its own. This lets inserts with different papers be edited together.
    const bool size = IsOff(dataMgr, "SPPaperSizeNoChange");
    const bool color = IsOff(dataMgr, "SPPaperColorNoChange");
    const bool type = IsOff(dataMgr, "SPPaperTypeNoChange");
    ResetCoverPrintingOptions(dataMgr);
    int count = 0;
    if (GetSelectionKind(&count) != kSPInsert) return kMixedSelection;
    auto selected = std::find_if(elements_.begin(), elements_.end(),
                                 [](const auto& e) { return e->GetItemState() == kSPSelected; });
    // A new page or several pages change the position or number of inserts, so the insert is taken
    // out and added anew. With its page unchanged, it is edited in place below like a multiple
    // selection.
    if (count == 1 && IsInsertPageChanged(dataMgr, selected->get())) {
        return ReplaceSelected(selected, &CSP_ListViewDisplayInfo::AddInsertsFromSettings, dataMgr);
    }
    TakeSnapshot();
    for (auto& e : elements_) {
        if (e->GetItemState() != kSPSelected) continue;
        if (size) e->SetPaperSize(s.paperSize);
        if (color) e->SetPaperColor(s.paperColor);
        if (type) e->SetPaperType(s.paperType);
        e->SetQuantity(s.quantity);
        e->SetTray8Inserter(s.tray8Inserter);
        e->SetCustomLength(s.customLength);
        e->SetCustomWidth(s.customWidth);
    }
    modified_ = true;
    return 0;
}

// Exceptions ----------------------------------------------------------------------------------------------------

int CSP_ListViewDisplayInfo::MergeExceptionRanges(SPElementList* list, Qvpf::IDataMgr* dataMgr)
{
    if (list->empty()) return 0;
    std::optional<DetailsScope> local;
    // A direct call has no running operation, so it makes its own cache. The scope sets t_details,
    // which the next line relies on.
    if (!t_details) local.emplace(dataMgr);
    DetailsCache& details = *t_details;
    const std::u16string& first = details(list->front().get());
    // Answers 2 with the list untouched when an element is no exception or has other settings.
    // Joining such ranges would give pages the wrong paper.
    for (const auto& e : *list)
        if (e->GetKind() != kSPException || !details.IsText(e.get(), first)) return 2;
    MergeSameSettings(list);
    return 0;
}

void CSP_ListViewDisplayInfo::MergeSameSettings(SPElementList* list)
{
    if (list->empty()) return;
    // std::list::sort is stable, so a list already in order (the usual case: the list keeps its exceptions in
    // page order) stays as it is.
    if (!std::is_sorted(list->begin(), list->end(), IsFirstPageLess)) list->sort(IsFirstPageLess);
    // Joins ranges that overlap or touch, and drops those that lie inside the kept one. From 1-5,
    // 2-3, 6-8 and 12-12, the second is dropped, 6-8 extends the first to 1-8 as 6 is not above 5
    // + 1, and 12-12 stays on its own.
    auto kept = list->begin();
    for (auto it = std::next(kept); it != list->end();) {
        const int64_t keptLast = (*kept)->GetLastPage();
        if ((*it)->GetLastPage() <= keptLast) {
            it = list->erase(it);
        } else if ((*it)->GetFirstPage() > keptLast + 1) {
            kept = it++;
        } else {
            (*kept)->SetLastPage((*it)->GetLastPage());
            it = list->erase(it);
        }
    }
}

// Cuts the pages of ranges out of others and moves what is left into ranges, in page order. The
// ranges have to be sorted and disjoint, as MergeSameSettings leaves them, because the binary
// search relies on ascending last pages. Others is empty afterwards.
void CSP_ListViewDisplayInfo::TrimExceptionRanges(SPElementList* others, SPElementList* ranges)
{
    // The ranges' pages as they stand before any piece joins them: only they take precedence.
    std::vector<std::pair<int64_t, int64_t>> bounds;
    for (const auto& r : *ranges) bounds.emplace_back(r->GetFirstPage(), r->GetLastPage());
    auto place = ranges->begin();  // moves forward only, as the others come in page order
    for (auto& element : *others) {
        std::vector<std::pair<int64_t, int64_t>> pieces;
        int64_t from = element->GetFirstPage();
        const int64_t to = element->GetLastPage();
        // Starts at the first range that does not end before this element. An element 1-10 against
        // ranges 3-4 and 8-12 gives the piece 1-2, goes on from 5, gives 5-7 and goes on from 13,
        // which is past 10, so no end piece follows.
        auto r = std::lower_bound(bounds.begin(), bounds.end(), from,
                                  [](const auto& b, int64_t page) { return b.second < page; });
        for (; r != bounds.end() && r->first <= to && from <= to; ++r) {
            if (r->first > from) pieces.emplace_back(from, r->first - 1);
            from = std::max(from, r->second + 1);
        }
        if (from <= to) pieces.emplace_back(from, to);
        for (size_t i = 0; i < pieces.size(); ++i) {
            // The last piece takes over the element itself and the earlier ones are clones. The
            // order matters: after release() there is nothing left to clone.
            std::unique_ptr<CSPElement> piece(i + 1 == pieces.size() ? element.release() : element->Clone());
            piece->SetFirstPage(static_cast<int>(pieces[i].first));
            piece->SetLastPage(static_cast<int>(pieces[i].second));
            const int64_t first = pieces[i].first;
            // Starts again from the front when the element before the insertion point begins after
            // this piece, so the page order also holds if the others overlap or come out of order.
            if (place != ranges->begin() && (*std::prev(place))->GetFirstPage() > first) place = ranges->begin();
            while (place != ranges->end() && (*place)->GetFirstPage() <= first) ++place;
            ranges->insert(place, std::move(piece));
        }
    }
    others->clear();  // every piece now belongs to the ranges; the elements left were covered completely
}

// Expects exceptions sorted by first page and an elements_ that holds none, since the search looks
// only at inserts and the back cover. An exception goes before an insert whose page is its first
// page or later: 5-8 stands before an insert after page 5 and behind one after page 4. The
// position only moves forward, which the sorted input permits.
void CSP_ListViewDisplayInfo::InsertExceptionsInOrder(SPElementList* exceptions)
{
    if (elements_.empty()) {
        elements_ = std::move(*exceptions);
        exceptions->clear();
        return;
    }
    auto at = elements_.begin();
    if ((*at)->GetKind() == kSPFrontCover) ++at;
    while (!exceptions->empty()) {
        const int first = exceptions->front()->GetFirstPage();
        while (at != elements_.end() && !(((*at)->GetKind() == kSPInsert && (*at)->GetInsertPage() >= first) ||
                                          (*at)->GetKind() == kSPBackCover))
            ++at;
        elements_.splice(at, *exceptions, exceptions->begin());
    }
}

// Gives the named pages the dialog's settings. Existing exceptions with the same settings are
// merged with the new ranges, and those with other settings give up the pages they share with
// them.
int CSP_ListViewDisplayInfo::AddExceptionsFromSettings(Qvpf::IDataMgr* dataMgr)
{
    DetailsScope scope(dataMgr);
    DetailsCache& details = scope.Cache();
    const Settings s = Settings::Read(dataMgr);
    // Writes settings, so it comes before the first details text is built: the cache counts on
    // settings that stay the same from then on.
    ResetCoverPrintingOptions(dataMgr);
    const int maximum = MaxPage(dataMgr, "ExceptionPages");
    if (maximum < 0) return 1;  // nothing changed yet, so there is nothing to put back
    // Keeps the earlier undo state until the outcome is known, so that a refusal can put it back.
    SPElementList saved = std::move(snapshot_);
    TakeSnapshot();
    const std::unique_ptr<CSPElement> pattern = s.Exception(0, 0);
    const std::u16string& patternText = details(pattern.get());
    SPElementList same, others;
    for (auto it = elements_.begin(); it != elements_.end();) {
        // Fetched before the splice, after which the iterator belongs to the other list and would
        // lead on from there.
        auto next = std::next(it);
        if ((*it)->GetKind() == kSPException) {
            SPElementList& to = details.IsText(it->get(), patternText) ? same : others;
            to.splice(to.end(), elements_, it);
        }
        it = next;
    }
    for (SPPageRange r : PageRanges(dataMgr, "ExceptionPages")) {
        if (r.first == kOpenFirstPage) r.first = 1;
        if (r.last == kOpenLastPage) r.last = maximum;
        if (r.last < r.first) continue;  // a reversed range names no page
        same.push_back(s.Exception(r.first, r.last));
    }
    // Cannot answer 2 here: the old elements in same were chosen by the pattern's text, and the
    // new ones are made from the same settings.
    MergeExceptionRanges(&same, dataMgr);
    TrimExceptionRanges(&others, &same);
    // Tested only now because same holds all exceptions and trimming can add some: a new exception
    // for page 5 splits another one for 1-10 into 1-4 and 6-10, so one element becomes three.
    if (same.size() > kMaxExceptions) {
        elements_ = std::move(snapshot_);
        snapshot_ = std::move(saved);
        return 3;
    }
    InsertExceptionsInOrder(&same);
    modified_ = true;
    return 0;
}

// One selected exception is replaced, so its pages can change too. Several keep their pages, and
// only their settings are edited before all exceptions are merged again.
int CSP_ListViewDisplayInfo::ApplyExceptionSettings(Qvpf::IDataMgr* dataMgr)
{
    DetailsScope scope(dataMgr);
    DetailsCache& details = scope.Cache();
    const Settings s = Settings::Read(dataMgr);
    const bool size = IsOff(dataMgr, "SPPaperSizeNoChange");
    const bool color = IsOff(dataMgr, "SPPaperColorNoChange");
    const bool type = IsOff(dataMgr, "SPPaperTypeNoChange");
    const bool duplex = IsOff(dataMgr, "ExceptionDuplexNoChange");
    ResetCoverPrintingOptions(dataMgr);
    int count = 0;
    if (GetSelectionKind(&count) != kSPException) return kMixedSelection;
    if (count == 1) {
        TakeSnapshot();
        auto selected = std::find_if(elements_.begin(), elements_.end(),
                                     [](const auto& e) { return e->GetItemState() == kSPSelected; });
        if (selected == elements_.end()) return 6;
        return ReplaceSelected(selected, &CSP_ListViewDisplayInfo::AddExceptionsFromSettings, dataMgr);
    }
    SPElementList saved = std::move(snapshot_);
    TakeSnapshot();
    SPElementList changed, all;
    for (auto it = elements_.begin(); it != elements_.end();) {
        auto next = std::next(it);
        if ((*it)->GetKind() == kSPException) {
            CSPElement& e = **it;
            if (e.GetItemState() == kSPSelected) {
                if (size) e.SetPaperSize(s.paperSize);
                if (color) e.SetPaperColor(s.paperColor);
                if (type) e.SetPaperType(s.paperType);
                if (duplex) e.SetExceptionDuplex(s.exceptionDuplex);
                e.SetCustomLength(s.customLength);
                e.SetCustomWidth(s.customWidth);
                changed.splice(changed.end(), elements_, it);
            } else {
                all.splice(all.end(), elements_, it);
            }
        }
        it = next;
    }
    // Each turn takes the settings of the first changed exception, gathers everything that shares
    // them, and trims the rest around it. If 1-4 is edited to the settings of an unselected 5-8,
    // the two become 1-8. At least that first exception leaves changed in each turn, so the loop
    // ends.
    while (!changed.empty()) {
        // The cache's own text: its entries stay where they are while it grows.
        const std::u16string& text = details(changed.front().get());
        SPElementList same, others;
        while (!all.empty()) {
            SPElementList& to = details.IsText(all.front().get(), text) ? same : others;
            to.splice(to.end(), all, all.begin());
        }
        // The changed exceptions that follow with the same settings join at once: merging and trimming them one
        // by one gives the same ranges, since each step only adds pages to the ones that take precedence.
        while (!changed.empty() && details.IsText(changed.front().get(), text))
            same.splice(same.end(), changed, changed.begin());
        // Every exception gathered here has the details text: the check of MergeExceptionRanges would pass.
        MergeSameSettings(&same);
        TrimExceptionRanges(&others, &same);
        // The trimmed others are in same by now, so all again holds every exception handled so
        // far, in page order, for the next turn.
        all = std::move(same);
    }
    if (all.size() > kMaxExceptions) {
        // The selected elements were edited directly, so only the snapshot still has their old
        // values. It becomes the list again, and the earlier undo state returns.
        elements_ = std::move(snapshot_);
        snapshot_ = std::move(saved);
        return 3;
    }
    InsertExceptionsInOrder(&all);
    modified_ = true;
    return 0;
}

}  // namespace Qvui
