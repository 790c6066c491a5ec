/*
 * Holds the list of covers, inserts and exceptions and converts it to and from the binary special
 * pages record. LoadFromBlob first builds tables of option codes and names from the device model,
 * then decodes the record into elements; Serialize turns the names back into codes through indexes
 * made from the same tables. recordBuffer_ keeps the bytes last read or written, so loading the
 * same bytes again changes nothing. Deleting and moving put the previous list into snapshot_, from
 * which RevertToSnapshot restores it. After a change, the two sync methods pass the cover choice
 * to the data manager and pair the selection of the covers.
 */
#include "ui/specialpages/SP_ListViewDisplayInfo.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <iterator>
#include <tuple>
#include <typeinfo>
#include <utility>

#include "framework/description/DeviceDescription.h"
#include "framework/model/IDataMgr.h"
#include "framework/model/IDeviceModelMgr.h"
#include "framework/util/Log.h"
#include "ui/specialpages/SP_CoverElement.h"
#include "ui/specialpages/SP_ExceptionElement.h"
#include "ui/specialpages/SP_InsertElement.h"

namespace Qvui {

namespace {

constexpr char kSummaryFeature[] = "SpecialPagesSummary";

bool IsCoverKind(int kind) { return kind == kSPFrontCover || kind == kSPBackCover; }

}  // namespace

size_t ParseSPRecordBlob(std::vector<Qvpf::SpecialPageEntry>* decoded, const BYTE* blob, size_t size)
{
    // The vector is cleared before parsing, so a caller that uses it again finds no entries of an
    // earlier record. Without a vector the result is 0.
    if (!decoded) return 0;
    decoded->clear();
    return Qvpf::ParseSpecialPagesBlob(decoded, blob, size);
}

bool IsFirstPageLess(const std::unique_ptr<CSPElement>& a, const std::unique_ptr<CSPElement>& b)
{
    // An insert answers with its insert page, so one at page 0 comes ahead of an exception
    // starting at page 1. Equal pages are not less in either direction, which lets a stable sort
    // keep their order. Both pointers must be set.
    return a->GetFirstPage() < b->GetFirstPage();
}

CSP_ListViewDisplayInfo::~CSP_ListViewDisplayInfo() = default;

// Codec ---------------------------------------------------------------------------------------------------------

namespace {

// Descriptions that ended so far: a model read before one ended may be another one now at the same address.
std::atomic<uint64_t> g_descriptionsGone{0};

// The comma expression registers the callback during static initialisation and then yields true;
// the variable exists for that side effect. The counter above is initialised at compile time, so
// it is ready before the first callback.
const bool g_countsEndedDescriptions =
    (Qvpf::CDeviceDescription_PlugIn::OnDescriptionGone(
         [](const Qvpf::CDeviceDescription_PlugIn*) { g_descriptionsGone.fetch_add(1, std::memory_order_relaxed); }),
     true);

}  // namespace

void CSP_ListViewDisplayInfo::BuildOptionCodeMaps(Qvpf::IDataMgr* dataMgr)
{
    // The tables only grow, and a model's options and "*Value:"s never change: read again from the model read
    // last, they come out the same. A model without a description is read every time.
    Qvpf::IDeviceModelMgr* manager = dataMgr ? dataMgr->GetDeviceModelMgr() : nullptr;
    // The key joins both addresses with the count of ended descriptions. If a description ends and
    // another is made at the same address, the count has gone from, say, 2 to 3, so the keys
    // differ and the tables are read again.
    const ModelKey model{manager ? manager->GetDeviceDescription() : nullptr, manager,
                         g_descriptionsGone.load(std::memory_order_relaxed)};
    if (model.description && model == codesReadFrom_) return;
    codesReadFrom_ = ModelKey{};
    AddOptionCodes(dataMgr, "CoverOptions", &coverOptions_);
    AddPaperSizeCodes(dataMgr, "SPPaperSize", &paperSizes_);
    // The "2nd" features fill the same tables as the first ones and are read after them. Where
    // both use one code for different names, the name read later stays, so the order of these
    // calls decides what such a code decodes to.
    AddPaperSizeCodes(dataMgr, "SPPaperSize2nd", &paperSizes_);
    AddOptionCodes(dataMgr, "SPPaperColor", &paperColors_);
    AddOptionCodes(dataMgr, "SPPaperColor2nd", &paperColors_);
    AddOptionCodes(dataMgr, "SPPaperType", &paperTypes_);
    AddOptionCodes(dataMgr, "SPPaperType2nd", &paperTypes_);
    AddOptionCodes(dataMgr, "CoverPrintingOptions", &coverPrintingOptions_);
    AddOptionCodes(dataMgr, "BackCoverPrintingOptions", &coverPrintingOptions_);
    AddOptionCodes(dataMgr, "InsertOptions", &insertOptions_);
    AddOptionCodes(dataMgr, "ExceptionDuplex", &exceptionDuplexes_);
    AddOptionCodes(dataMgr, "SPTray8Inserter", &tray8Inserters_);
    AddOptionCodes(dataMgr, "SPTray8Inserter2nd", &tray8Inserters_);
    AddOptionCodes(dataMgr, "Units", &units_);
    // Set last, because each Add call above clears the key. The count in it was taken before
    // reading, so a description that ended meanwhile makes the next call read the tables again.
    codesReadFrom_ = model;
}

namespace {

// Calls add(option, value text) for each option of the feature whose "*Value:" can be read.
template <typename Add>
void ForEachOptionValue(Qvpf::IDataMgr* dataMgr, const std::string& feature, Add add)
{
    std::vector<std::string> options;
    if (!dataMgr || FAILED(dataMgr->EnumOptions(feature, &options, 0))) return;
    for (const std::string& option : options) {
        std::vector<std::string> values;
        if (FAILED(dataMgr->GetOptionAttribute(feature, option, "*Value:", &values))) continue;
        // An option whose attribute was read but holds no value is still passed on, with an empty
        // text; a failed read skips it. Of several values the first one counts.
        add(option, values.empty() ? std::string() : values.front());
    }
}

}  // namespace

namespace {

// Stores the option under the code; true when the table changed.
template <typename Table>
bool StoreCode(Table* table, typename Table::key_type code, const std::string& option)
{
    // try_emplace leaves an existing entry alone, so a known code needs the comparison below: the
    // same name is no change, and a different name replaces the old one.
    auto [it, inserted] = table->try_emplace(code, option);
    if (inserted) return true;
    if (it->second == option) return false;
    it->second = option;
    return true;
}

}  // namespace

void CSP_ListViewDisplayInfo::AddOptionCodes(Qvpf::IDataMgr* dataMgr, const std::string& feature,
                                             SPOptionCodeMap* table)
{
    codesReadFrom_ = ModelKey{};  // a table read on its own may come from any model
    ForEachOptionValue(dataMgr, feature, [this, table](const std::string& option, const std::string& value) {
        // Marked stale only on a real change, so reading the same options again keeps the indexes
        // and the codes already remembered in the names.
        if (StoreCode(table, Qvpf::SpecialPagesOptionCode(value), option)) indexesStale_ = true;
    });
}

void CSP_ListViewDisplayInfo::AddPaperSizeCodes(Qvpf::IDataMgr* dataMgr, const std::string& feature,
                                                SPPaperSizeCodeMap* table)
{
    codesReadFrom_ = ModelKey{};  // a table read on its own may come from any model
    ForEachOptionValue(dataMgr, feature, [this, table](const std::string& option, const std::string& value) {
        if (StoreCode(table, Qvpf::SpecialPagesPaperSizeCode(value), option)) indexesStale_ = true;
    });
}

const CSP_ListViewDisplayInfo::CodeIndex* CSP_ListViewDisplayInfo::IndexOf(const void* table) const
{
    // The table is recognised by its address, and its place in this array becomes the TableId. The
    // order must therefore match TableId and the array in RebuildIndexes; the static_assert checks
    // the count, not the order.
    const void* const tables[] = {&coverOptions_,         &paperColors_,   &paperTypes_,
                                  &coverPrintingOptions_, &insertOptions_, &exceptionDuplexes_,
                                  &tray8Inserters_,       &units_,         &paperSizes_};
    static_assert(std::size(tables) == kTableCount);
    for (size_t i = 0; i < kTableCount; ++i)
        if (table == tables[i]) return &Index(static_cast<TableId>(i));
    return nullptr;
}

// Derives both directions from the tables: codes sorted by name for encoding, and names by code
// for decoding. If codes 1 and 4 are both named "A", encoding "A" gives 1, while decoding 1 or 4
// gives "A".
void CSP_ListViewDisplayInfo::RebuildIndexes() const
{
    const auto add = [](CodeIndex* index, const std::string& name, int code) {
        index->codes.push_back({name, code});
    };
    const auto sortByName = [](CodeIndex* index) {
        // Stable, so that of the codes of one name the smallest (added first) stays.
        std::stable_sort(index->codes.begin(), index->codes.end(),
                         [](const auto& a, const auto& b) { return a.name < b.name; });
        index->codes.erase(std::unique(index->codes.begin(), index->codes.end(),
                                       [](const auto& a, const auto& b) { return a.name == b.name; }),
                           index->codes.end());
    };
    const SPOptionCodeMap* const optionTables[] = {&coverOptions_,         &paperColors_,   &paperTypes_,
                                                   &coverPrintingOptions_, &insertOptions_, &exceptionDuplexes_,
                                                   &tray8Inserters_,       &units_};
    static_assert(std::size(optionTables) == kPaperSizeTable);
    for (size_t i = 0; i < std::size(optionTables); ++i) {
        CodeIndex& index = indexes_[i];
        index.codes.clear();
        // A code without an option has to decode to an empty name, so whatever an earlier build
        // left in the slots is wiped first.
        index.names.fill(SPName());
        for (const auto& [code, name] : *optionTables[i]) {
            add(&index, name, code);
            index.names[code] = name;
        }
        sortByName(&index);
    }
    CodeIndex& sizes = indexes_[kPaperSizeTable];
    sizes.codes.clear();
    sizes.sizeNames.clear();
    for (const auto& [code, name] : paperSizes_) {
        add(&sizes, name, code);
        // Paper size codes are signed 16-bit values, so they are kept as pairs in table order
        // rather than in one slot per code. SetLoadedPaper searches them by code.
        sizes.sizeNames.emplace_back(code, name);
    }
    sortByName(&sizes);
    // A new generation outdates the answers kept in the name entries without visiting them:
    // FindNameCode sees the difference and searches again.
    generation_ = SPName::NewGeneration();
    indexesStale_ = false;
}

bool CSP_ListViewDisplayInfo::FindCode(const CodeIndex& index, const std::string& option, int* code)
{
    // A few names are compared one by one, by length and first letter before the rest; more are searched.
    constexpr size_t kFew = 16;
    const size_t length = option.size();
    auto it = index.codes.begin();
    if (index.codes.size() <= kFew) {
        for (; it != index.codes.end(); ++it) {
            const std::string& name = it->name;
            if (name.size() == length &&
                (length == 0 || (name[0] == option[0] && SPSameBytes(name.data(), option.data(), length))))
                break;
        }
    } else {
        // Relies on the order by name made in RebuildIndexes. lower_bound gives the first name not
        // less than the option, which may be a different name, so equality is tested afterwards.
        it = std::lower_bound(index.codes.begin(), index.codes.end(), option,
                              [](const CodeIndex::Entry& entry, const std::string& name) {
                                  return entry.name < name;
                              });
        if (it != index.codes.end() && it->name != option) it = index.codes.end();
    }
    // An absent name leaves *code as it was; the callers here start it at 0.
    if (it == index.codes.end()) return false;
    *code = it->code;
    return true;
}

uint8_t CSP_ListViewDisplayInfo::EncodeOptionCode(const SPOptionCodeMap& table, const std::string& option) const
{
    // The object's own tables are searched through their index, while any other table is walked
    // and its first matching name taken. An absent option gives 0, which the caller cannot tell
    // from a real code 0.
    if (const CodeIndex* index = IndexOf(&table)) {
        int code = 0;
        return FindCode(*index, option, &code) ? static_cast<uint8_t>(code) : 0;
    }
    for (const auto& [code, name] : table)
        if (name == option) return code;
    return 0;
}

int16_t CSP_ListViewDisplayInfo::EncodePaperSizeCode(const SPPaperSizeCodeMap& table, const std::string& option) const
{
    // The object's own table goes through SPName, so the answer is remembered with the name.
    // EncodePaperSize then also writes the message about a missing code.
    if (&table == &paperSizes_) return EncodePaperSize(SPName(option));
    for (const auto& [code, name] : table)
        if (name == option) return code;
    if (!option.empty()) Qvpf::CLog() << "special pages: paper size \"" << option << "\" has no code; written as 0";
    return 0;
}

bool CSP_ListViewDisplayInfo::FindNameCode(TableId table, const SPName& option, int* code) const
{
    constexpr uint64_t kFound = 1u << 16;
    constexpr unsigned kGenerationShift = 17;
    const CodeIndex& index = Index(table);  // first: a table made again takes a new generation
    // One 64-bit word holds the whole answer: the code in bits 0 to 15, the found flag in bit 16
    // and the generation from bit 17 up. Because the word is loaded and stored in one piece, a
    // relaxed read cannot pair a code with the generation of another answer.
    std::atomic<uint64_t>& kept = option.GetEntry().codes[table];
    uint64_t answer = kept.load(std::memory_order_relaxed);
    if ((answer >> kGenerationShift) != generation_) {
        int found = 0;
        const bool has = FindCode(index, option.Text(), &found);
        // A name without a code is remembered too, with the flag clear, so it is not searched
        // again in this generation. The cast to uint16_t keeps the sign bits of a negative code
        // out of the flag and the generation: -2 is stored as 0xFFFE, and the cast to int16_t
        // below makes it -2 again.
        answer = (generation_ << kGenerationShift) | (has ? kFound : 0) | static_cast<uint16_t>(found);
        kept.store(answer, std::memory_order_relaxed);
    }
    *code = static_cast<int16_t>(answer & 0xFFFF);
    return (answer & kFound) != 0;
}

int16_t CSP_ListViewDisplayInfo::EncodePaperSize(const SPName& option) const
{
    if (int code = 0; FindNameCode(kPaperSizeTable, option, &code)) return static_cast<int16_t>(code);
    // An empty name without a code becomes 0 silently; the message is for a name that gets lost in
    // the record.
    if (!option.Text().empty())
        Qvpf::CLog() << "special pages: paper size \"" << option.Text() << "\" has no code; written as 0";
    return 0;
}

std::string CSP_ListViewDisplayInfo::DecodeOptionCode(const SPOptionCodeMap& table, uint8_t code) const
{
    auto it = table.find(code);
    // An unknown code is no error; it decodes to an empty string.
    return it == table.end() ? std::string() : it->second;
}

std::string CSP_ListViewDisplayInfo::DecodePaperSizeCode(const SPPaperSizeCodeMap& table, int16_t code) const
{
    auto it = table.find(code);
    return it == table.end() ? std::string() : it->second;
}

uint8_t CSP_ListViewDisplayInfo::Encode(TableId table, const SPName& option, const char* feature) const
{
    // The table alone decides the code; the feature name serves the message below.
    if (int code = 0; FindNameCode(table, option, &code)) return static_cast<uint8_t>(code);
    if (!option.Text().empty())
        Qvpf::CLog() << "special pages: " << feature << " \"" << option.Text() << "\" has no code; written as 0";
    return 0;
}

uint16_t CSP_ListViewDisplayInfo::ClampOutOfRange(int value, const char* what)
{
    // Expects a value already known not to fit into 16 bits: -5 becomes 0 and 70000 becomes 65535,
    // but a fitting 5 would become 65535 as well.
    const int clamped = value < 0 ? 0 : 0xFFFF;
    Qvpf::CLog() << "special pages: " << what << " " << value << " written as " << clamped;
    return static_cast<uint16_t>(clamped);
}

void CSP_ListViewDisplayInfo::EnsureBuffer()
{
    // The buffer gets its full size on first use and keeps it until Clear. An empty buffer
    // therefore means that nothing has been loaded or serialised yet, which LoadFromBlob and
    // DeleteAllAndSync test for.
    if (recordBuffer_.empty()) recordBuffer_.assign(Qvpf::kSpecialPagesRecordSize, 0);
}

Qvpf::SpecialPageEntry CSP_ListViewDisplayInfo::PaperEntry(decltype(Qvpf::SpecialPageEntry::kind) kind,
                                                           const CSPElement& e)
{
    Qvpf::SpecialPageEntry r;
    r.kind = kind;
    // The unsigned field takes the bits of a negative size code, -1 as 65535, and SetLoadedPaper
    // casts them back to int16_t.
    r.paperSize = static_cast<uint16_t>(EncodePaperSize(e.Name(kSPPaperSizeName)));
    r.paperColor = Encode(kPaperColorTable, e.Name(kSPPaperColorName), "SPPaperColor");
    r.paperType = Encode(kPaperTypeTable, e.Name(kSPPaperTypeName), "SPPaperType");
    r.units = Encode(kUnitsTable, e.Name(kSPUnitsName), "Units");
    r.customLength = Clamp16(e.GetCustomLength(), "custom length");
    r.customWidth = Clamp16(e.GetCustomWidth(), "custom width");
    return r;
}

bool CSP_ListViewDisplayInfo::WriteCoverRecord(BYTE* destination, const CSPElement& e)
{
    // Every kind other than the front cover is written as a back cover, so the caller must pass
    // covers only, as Serialize does.
    Qvpf::SpecialPageEntry r =
        PaperEntry(e.GetKind() == kSPFrontCover ? Qvpf::SpecialPage_FrontCover : Qvpf::SpecialPage_BackCover, e);
    r.coverOption = Encode(kCoverOptionTable, e.Name(kSPCoverOptionName), "CoverOptions");
    r.coverPrinting = Encode(kCoverPrintingTable, e.Name(kSPCoverPrintingName), "CoverPrintingOptions");
    r.inserter = Encode(kTray8InserterTable, e.Name(kSPTray8InserterName), "SPTray8Inserter");
    return Qvpf::WriteSpecialPageRecord(destination, r) != 0;
}

bool CSP_ListViewDisplayInfo::WriteInsertRecord(BYTE* destination, const CSPElement& e)
{
    Qvpf::SpecialPageEntry r = PaperEntry(Qvpf::SpecialPage_Insert, e);
    r.insertPosition = Encode(kInsertOptionTable, e.Name(kSPInsertOptionName), "InsertOptions");
    r.inserter = Encode(kTray8InserterTable, e.Name(kSPTray8InserterName), "SPTray8Inserter");
    r.insertCount = Clamp16(e.GetQuantity(), "insert quantity");
    r.insertAfterPage = Clamp16(e.GetInsertPage(), "insert page");
    return Qvpf::WriteSpecialPageRecord(destination, r) != 0;
}

bool CSP_ListViewDisplayInfo::WriteExceptionRecord(BYTE* destination, const CSPElement& e)
{
    Qvpf::SpecialPageEntry r = PaperEntry(Qvpf::SpecialPage_Exception, e);
    r.sides = Encode(kExceptionDuplexTable, e.Name(kSPExceptionDuplexName), "ExceptionDuplex");
    // The pages are clamped one by one and their order is not checked, so a range from 9 to 4 is
    // written as it stands.
    r.firstPage = Clamp16(e.GetFirstPage(), "first page");
    r.lastPage = Clamp16(e.GetLastPage(), "last page");
    return Qvpf::WriteSpecialPageRecord(destination, r) != 0;
}

// Returns a pointer into recordBuffer_, which this object owns. A later Serialize, a load of
// different bytes or Clear overwrites or drops the content, so a caller that needs it longer must
// copy it. The reported size is the full record size however few elements there are; the unused
// tail is zero.
const BYTE* CSP_ListViewDisplayInfo::Serialize(DWORD* size)
{
    EnsureBuffer();
    std::fill(recordBuffer_.begin(), recordBuffer_.end(), BYTE{0});
    if (size) *size = static_cast<DWORD>(Qvpf::kSpecialPagesRecordSize);
    const uint32_t count = static_cast<uint32_t>(elements_.size());
    // Written lowest byte first whatever the byte order of the machine: 258 elements give the
    // bytes 2, 1, 0, 0.
    for (int i = 0; i < 4; ++i) recordBuffer_[static_cast<size_t>(i)] = static_cast<BYTE>((count >> (8 * i)) & 0xFF);
    size_t at = Qvpf::kSpecialPagesCountSize;
    // The record size of each kind, asked once.
    size_t recordSizes[Qvpf::SpecialPage_Exception + 1];
    for (size_t kind = 0; kind < std::size(recordSizes); ++kind)
        recordSizes[kind] = Qvpf::SpecialPageRecordSize(static_cast<uint8_t>(kind));
    // The list admits no more than the record holds; an element that would not fit (with the end mark after
    // it) is left out rather than written past the buffer.
    for (const auto& element : elements_) {
        const int kind = element->GetKind();
        // The element's kind indexes a table of record kinds, so both numberings must agree. A
        // kind outside the table gets size 0 and is passed over.
        const size_t need = kind >= 0 && kind < static_cast<int>(std::size(recordSizes)) ? recordSizes[kind] : 0;
        // The extra 1 reserves the byte for the end mark, which keeps the write after the loop
        // inside the buffer. In a buffer of 8283 bytes a 20-byte record still fits at 8262, since
        // 8262 + 20 + 1 = 8283, but not at 8263. The loop goes on afterwards, as a shorter record
        // may still fit.
        if (need == 0 || at + need + 1 > recordBuffer_.size()) continue;
        BYTE* destination = recordBuffer_.data() + at;
        const bool written = IsCoverKind(kind)      ? WriteCoverRecord(destination, *element)
                             : kind == kSPInsert    ? WriteInsertRecord(destination, *element)
                             : kind == kSPException ? WriteExceptionRecord(destination, *element)
                                                    : false;
        // After a failed write the position stays, and the next record goes over the same place.
        if (written) at += need;
    }
    recordBuffer_[at] = 0;  // the end mark
    // With the size recorded, LoadFromBlob recognises these bytes as already known when they come
    // back from the settings.
    recordSize_ = recordBuffer_.size();
    return recordBuffer_.data();
}

// Looks at the entry under the cursor without moving it. The result is null at the end of the
// entries or when the entry has neither kind; otherwise it points into decoded_ and holds until
// that is parsed again.
const Qvpf::SpecialPageEntry* CSP_ListViewDisplayInfo::CurrentRecord(uint8_t kindA, uint8_t kindB)
{
    if (cursor_ >= decoded_.size()) return nullptr;
    const Qvpf::SpecialPageEntry& r = decoded_[cursor_];
    return r.kind == kindA || r.kind == kindB ? &r : nullptr;
}

template <typename Element, typename Make>
Element* CSP_ListViewDisplayInfo::AppendLoaded(int kind, Make make)
{
    // An element of the list before the load is used again when it is of the same class and kind (the caller sets
    // every field), which spares freeing one element and allocating the next.
    const CSPElement* next = spare_.empty() ? nullptr : spare_.front().get();
    // typeid demands the exact class, which makes the static_cast below valid. The kind is
    // compared too, because front and back covers share a class and LoadCoverRecord sets no kind
    // on a reused element. Only the head of spare_ is considered: one that does not match stays
    // there, and new elements are made until a record matches it.
    if (next && typeid(*next) == typeid(Element) && next->GetKind() == kind)
        elements_.splice(elements_.end(), spare_, spare_.begin());
    else elements_.push_back(make());
    return static_cast<Element*>(elements_.back().get());
}

void CSP_ListViewDisplayInfo::SetLoadedPaper(CSPElement* e, const Qvpf::SpecialPageEntry& r) const
{
    const auto& sizes = Index(kPaperSizeTable).sizeNames;
    const auto code = static_cast<int16_t>(r.paperSize);
    // The binary search needs sizeNames in ascending order of code, as RebuildIndexes takes it
    // over from paperSizes_. A code that is not found gives an empty name.
    auto size = std::lower_bound(sizes.begin(), sizes.end(), code,
                                 [](const auto& entry, int16_t wanted) { return entry.first < wanted; });
    e->SetPaperSize(size == sizes.end() || size->first != code ? SPName() : size->second);
    e->SetPaperColor(DecodeName(kPaperColorTable, r.paperColor));
    e->SetPaperType(DecodeName(kPaperTypeTable, r.paperType));
    e->SetUnits(DecodeName(kUnitsTable, r.units));
    e->SetCustomLength(r.customLength);
    e->SetCustomWidth(r.customWidth);
    // A reused element may still be marked as selected, so the state is reset with the other
    // fields.
    e->SetItemState(0);
}

bool CSP_ListViewDisplayInfo::LoadCoverRecord()
{
    const Qvpf::SpecialPageEntry* r = CurrentRecord(Qvpf::SpecialPage_FrontCover, Qvpf::SpecialPage_BackCover);
    if (!r) return false;
    // The record's kind is used as the element's kind without translation, the reverse of what
    // Serialize assumes when it looks up record sizes.
    const int kind = r->kind;
    auto* e = AppendLoaded<CSP_CoverElement>(kind, [kind] {
        return std::make_unique<CSP_CoverElement>("", "", "", "", "", "", "", 0, 0, kind, 0);
    });
    e->SetCoverOption(DecodeName(kCoverOptionTable, r->coverOption));
    e->SetCoverPrintingOption(DecodeName(kCoverPrintingTable, r->coverPrinting));
    e->SetTray8Inserter(DecodeName(kTray8InserterTable, static_cast<uint8_t>(r->inserter)));
    SetLoadedPaper(e, *r);
    // The cursor moves once the entry is fully taken over; the loop in LoadFromBlob depends on
    // this step to get ahead.
    ++cursor_;
    return true;
}

bool CSP_ListViewDisplayInfo::LoadInsertRecord()
{
    // CurrentRecord accepts either of two kinds, so giving the same one twice narrows it to
    // inserts.
    const Qvpf::SpecialPageEntry* r = CurrentRecord(Qvpf::SpecialPage_Insert, Qvpf::SpecialPage_Insert);
    if (!r) return false;
    auto* e = AppendLoaded<CSP_InsertElement>(kSPInsert, [] {
        return std::make_unique<CSP_InsertElement>("", "", "", "", "", "", 0, 0, 0, 0, 0);
    });
    e->SetInsertOption(DecodeName(kInsertOptionTable, r->insertPosition));
    e->SetTray8Inserter(DecodeName(kTray8InserterTable, static_cast<uint8_t>(r->inserter)));
    e->SetQuantity(r->insertCount);
    e->SetInsertPage(r->insertAfterPage);
    SetLoadedPaper(e, *r);
    ++cursor_;
    return true;
}

bool CSP_ListViewDisplayInfo::LoadExceptionRecord()
{
    const Qvpf::SpecialPageEntry* r = CurrentRecord(Qvpf::SpecialPage_Exception, Qvpf::SpecialPage_Exception);
    if (!r) return false;
    auto* e = AppendLoaded<CSP_ExceptionElement>(kSPException, [] {
        return std::make_unique<CSP_ExceptionElement>("", "", "", "", 0, 0, 0, "", 0, 0);
    });
    e->SetExceptionDuplex(DecodeName(kExceptionDuplexTable, r->sides));
    e->SetFirstPage(r->firstPage);
    e->SetLastPage(r->lastPage);
    SetLoadedPaper(e, *r);
    ++cursor_;
    return true;
}

// Loading -------------------------------------------------------------------------------------------------------

bool CSP_ListViewDisplayInfo::LoadFromSettings(Qvpf::IDataMgr* dataMgr)
{
    std::vector<BYTE> blob(Qvpf::kSpecialPagesRecordSize, 0);
    DWORD size = static_cast<DWORD>(blob.size());
    // Without a data manager nothing is read and size keeps the buffer's length, so longer stays
    // empty below and the null pointer is not used. After a failed read, a size above the buffer's
    // length is taken as the length of the stored setting.
    if (!dataMgr || FAILED(dataMgr->GetOptionBinary(kSummaryFeature, blob.data(), &size))) {
        // A setting longer than the record is read whole and its first 8283 bytes taken, as the rendering side
        // takes them; any other failure reads as an empty list.
        DWORD whole = size;
        std::vector<BYTE> longer(size > blob.size() ? size : 0, 0);
        if (!longer.empty() && SUCCEEDED(dataMgr->GetOptionBinary(kSummaryFeature, longer.data(), &whole))) {
            std::copy_n(longer.begin(), blob.size(), blob.begin());
            size = static_cast<DWORD>(blob.size());
        } else {
            // A failed read may have left bytes in the buffer, so it is wiped; size 0 then makes
            // LoadFromBlob produce an empty list.
            std::fill(blob.begin(), blob.end(), BYTE{0});
            size = 0;
        }
    }
    size = std::min<DWORD>(size, static_cast<DWORD>(blob.size()));
    // Unchanged bytes end the load here, with the selection, the cover option and modified_ left
    // alone. The result is true in either case.
    if (!LoadFromBlob(dataMgr, blob.data(), size)) return true;
    if (decodedCount_ != 0 && !elements_.empty()) {
        // A newly loaded list starts with its first element selected. This has to precede
        // SyncCoverSelection, which then also selects a back cover paired with a selected front
        // cover.
        elements_.front()->SetItemState(kSPSelected);
        SyncCoverOptions(dataMgr);
        SyncCoverSelection();
        // Read into a local copy, so that a failed call leaves the member unchanged.
        int number = numberInSequence_;
        if (dataMgr && SUCCEEDED(dataMgr->GetOption("NumberInSequence", &number))) numberInSequence_ = number;
    }
    modified_ = true;
    return true;
}

bool CSP_ListViewDisplayInfo::LoadFromBlob(Qvpf::IDataMgr* dataMgr, const BYTE* blob, size_t size)
{
    // A longer blob is cut to the record size, which keeps the copy below inside recordBuffer_.
    size = std::min(size, Qvpf::kSpecialPagesRecordSize);
    if (!blob) size = 0;
    // The same bytes as the record last loaded or serialised: nothing changed.
    if (!recordBuffer_.empty() && size == recordSize_ &&
        (size == 0 || std::memcmp(recordBuffer_.data(), blob, size) == 0))
        return false;
    EnsureBuffer();
    // Wiped first, so that a shorter record leaves no bytes of a longer one behind it.
    std::fill(recordBuffer_.begin(), recordBuffer_.end(), BYTE{0});
    if (size) std::memcpy(recordBuffer_.data(), blob, size);
    recordSize_ = size;
    // Has to run before the elements are made, because the Load methods turn codes into names
    // through these tables.
    BuildOptionCodeMaps(dataMgr);
    // The elements of the list and of the snapshot go; the record's elements take their places where they can.
    spare_ = std::move(elements_);
    elements_.clear();
    spare_.splice(spare_.end(), snapshot_);
    // A record no longer than its count field cannot hold an element, so it counts as empty
    // without being parsed.
    if (size > Qvpf::kSpecialPagesCountSize) {
        decodedCount_ = static_cast<int>(ParseSPRecordBlob(&decoded_, recordBuffer_.data(), size));
    } else {
        decoded_.clear();
        decodedCount_ = 0;
    }
    cursor_ = 0;
    if (decodedCount_ != 0) {
        while (cursor_ < decoded_.size()) {
            const uint8_t kind = decoded_[cursor_].kind;
            bool loaded = false;
            if (kind == Qvpf::SpecialPage_End) break;
            if (kind == Qvpf::SpecialPage_FrontCover || kind == Qvpf::SpecialPage_BackCover)
                loaded = LoadCoverRecord();
            else if (kind == Qvpf::SpecialPage_Insert) loaded = LoadInsertRecord();
            else if (kind == Qvpf::SpecialPage_Exception) loaded = LoadExceptionRecord();
            // An entry of an unknown kind ends the load, and the elements before it stay. The
            // cursor has not moved in that case, so continuing would meet the same entry without
            // end.
            if (!loaded) break;
        }
    }
    // Old elements that no record could use are freed here.
    spare_.clear();
    return true;
}

// Queries -------------------------------------------------------------------------------------------------------

size_t CSP_ListViewDisplayInfo::CountKind(int kind) const
{
    return static_cast<size_t>(
        std::count_if(elements_.begin(), elements_.end(), [kind](const auto& e) { return e->GetKind() == kind; }));
}

bool CSP_ListViewDisplayInfo::HasFrontCover() const
{
    // Only the first element is looked at, so a front cover further down does not count.
    // HasBackCover treats the other end alike.
    return !elements_.empty() && elements_.front()->GetKind() == kSPFrontCover;
}

bool CSP_ListViewDisplayInfo::HasBackCover() const
{
    return !elements_.empty() && elements_.back()->GetKind() == kSPBackCover;
}

bool CSP_ListViewDisplayInfo::HasSelection() const
{
    return std::any_of(elements_.begin(), elements_.end(),
                       [](const auto& e) { return e->GetItemState() == kSPSelected; });
}

int CSP_ListViewDisplayInfo::GetSelectionKind(int* count) const
{
    int selected = 0;
    int kind = 0;
    bool mixed = false;
    for (const auto& e : elements_) {
        if (e->GetItemState() != kSPSelected) continue;
        ++selected;
        // Covers form one group: a front and a back cover selected together are not mixed, and the
        // kind of the first selected one is returned. A cover with an insert is mixed.
        if (selected == 1) kind = e->GetKind();
        else if (!(e->GetKind() == kind || (IsCoverKind(kind) && IsCoverKind(e->GetKind())))) mixed = true;
    }
    if (count) *count = selected;
    // No selection and a mixed one give the same result; a caller that has to tell them apart
    // needs the count.
    return selected == 0 || mixed ? kMixedSelection : kind;
}

bool CSP_ListViewDisplayInfo::HasUniformSelection()
{
    int count = 0;
    return GetSelectionKind(&count) != kMixedSelection && count > 0;
}

bool CSP_ListViewDisplayInfo::IsMultipleEdit() const
{
    int count = 0;
    const int kind = GetSelectionKind(&count);
    // Covers are left out, and a single selected insert or exception is not enough.
    return editMode_ == 4 && (kind == kSPInsert || kind == kSPException) && count > 1;
}

std::string CSP_ListViewDisplayInfo::GetExceptionPagesText(const CSPElement* element) const
{
    if (!element || element->GetKind() != kSPException) return {};
    // Only equal pages are shortened: 4 to 4 gives "4", 4 to 7 gives "4-7", and 7 to 4 would give
    // "7-4".
    if (element->GetFirstPage() == element->GetLastPage()) return std::to_string(element->GetFirstPage());
    return std::to_string(element->GetFirstPage()) + "-" + std::to_string(element->GetLastPage());
}

bool CSP_ListViewDisplayInfo::RefreshNumberInSequence(Qvpf::IDataMgr* dataMgr)
{
    int number = numberInSequence_;
    // A failed read reports no change and keeps the old number; true means that the value really
    // differs from the one held before.
    if (!dataMgr || FAILED(dataMgr->GetOption("NumberInSequence", &number))) return false;
    const bool changed = number != numberInSequence_;
    numberInSequence_ = number;
    return changed;
}

bool CSP_ListViewDisplayInfo::HasRestrictedElement(Qvpf::IDataMgr* dataMgr)
{
    constexpr int kDimmed = 9;
    if (!dataMgr) return false;
    // The snapshot is examined rather than the current list, because its elements are the ones a
    // revert would bring back. A single element whose feature is dimmed is enough.
    for (const auto& e : snapshot_) {
        const int kind = e->GetKind();
        if (IsCoverKind(kind) && dataMgr->GetFeatureState("OpenAddCovers") == kDimmed) return true;
        if (kind == kSPInsert && dataMgr->GetFeatureState("OpenAddInserts") == kDimmed) return true;
        if (kind == kSPException && dataMgr->GetFeatureState("OpenAddExceptions") == kDimmed) return true;
        // The special-pages rule manager's question about the element answers "not restricted" until it exists.
    }
    return false;
}

bool CSP_ListViewDisplayInfo::CanRevert(Qvpf::IDataMgr* dataMgr)
{
    // The two modes excluded here are the ones in which RevertToSnapshot does nothing.
    return mode_ != kModeNone && mode_ != kModeUndone && !HasRestrictedElement(dataMgr);
}

namespace {

// Whether every element of [from, to] (both inclusive, from before to) is an insert with the page text.
bool AllInsertsAt(SPElementList::const_iterator from, SPElementList::const_iterator to, const std::u16string& page,
                  Qvpf::IDataMgr* dataMgr)
{
    // The end is tested after the element, so the last one is checked as well. If from came after
    // to, the walk would miss its end and run off the list.
    for (auto it = from;; ++it) {
        if ((*it)->GetKind() != kSPInsert || (*it)->GetPageText(dataMgr) != page) return false;
        if (it == to) return true;
    }
}

}  // namespace

bool CSP_ListViewDisplayInfo::CanMoveSelectedUp(Qvpf::IDataMgr* dataMgr)
{
    // A selected first element has nowhere to go. Past this test the first selected element has a
    // predecessor, which std::prev(first) below requires.
    if (elements_.empty() || elements_.front()->GetItemState() == kSPSelected) return false;
    auto first = std::find_if(elements_.begin(), elements_.end(),
                              [](const auto& e) { return e->GetItemState() == kSPSelected; });
    if (first == elements_.end()) return false;
    auto last = std::find_if(elements_.rbegin(), elements_.rend(),
                             [](const auto& e) { return e->GetItemState() == kSPSelected; });
    // The range runs from the element that would be passed to the last selected one; last.base()
    // points one behind that, hence the std::prev. In A, B*, C*, with * for selected, all three
    // must be inserts with the same page text, so a move reorders sheets at one place of the job
    // and carries none to another page.
    return AllInsertsAt(std::prev(first), std::prev(last.base()), (*first)->GetPageText(dataMgr), dataMgr);
}

bool CSP_ListViewDisplayInfo::CanMoveSelectedDown(Qvpf::IDataMgr* dataMgr)
{
    if (elements_.empty() || elements_.back()->GetItemState() == kSPSelected) return false;
    auto first = std::find_if(elements_.begin(), elements_.end(),
                              [](const auto& e) { return e->GetItemState() == kSPSelected; });
    if (first == elements_.end()) return false;
    auto last = std::find_if(elements_.rbegin(), elements_.rend(),
                             [](const auto& e) { return e->GetItemState() == kSPSelected; });
    // Here last.base() is used as it is: it is the element after the last selected one, which the
    // block would pass. It exists because the last element of the list is not selected.
    return AllInsertsAt(first, last.base(), (*first)->GetPageText(dataMgr), dataMgr);
}

// Changes -------------------------------------------------------------------------------------------------------

SPElementList CSP_ListViewDisplayInfo::CloneList(const SPElementList& list)
{
    SPElementList copy;
    // Each element is cloned rather than shared, so later changes to the list or its selection do
    // not reach the copy.
    for (const auto& e : list) copy.emplace_back(e->Clone());
    return copy;
}

void CSP_ListViewDisplayInfo::TakeSnapshot() { snapshot_ = CloneList(elements_); }

void CSP_ListViewDisplayInfo::Clear()
{
    // With the buffer empty, the next LoadFromBlob decodes even the bytes it saw last. The code
    // tables are kept, as they depend on the model and not on the list.
    recordBuffer_.clear();
    recordSize_ = 0;
    elements_.clear();
    snapshot_.clear();
    mode_ = kModeNone;
    editMode_ = 0;
    modified_ = false;
}

bool CSP_ListViewDisplayInfo::DeleteSelected()
{
    if (elements_.empty() || !HasSelection()) return false;
    // Taken before the first element is erased, so it holds the whole list with the selection as
    // it was.
    TakeSnapshot();
    int position = 0;
    bool replaced = false;
    for (auto it = elements_.begin(); it != elements_.end();) {
        if ((*it)->GetItemState() == kSPSelected) it = elements_.erase(it);
        else ++it;
        // Selects an element to take the place of the deleted ones at the focus. In A, B*, C with
        // focus 1, B is erased and C gets selected. If the element found is itself due for
        // deletion, the focus moves on by one: A*, B*, C with focus 0 ends with C selected and
        // focus 1.
        if (it != elements_.end() && !replaced && position == focusIndex_) {
            if ((*it)->GetItemState() == kSPSelected) {
                ++focusIndex_;
            } else {
                (*it)->SetItemState(kSPSelected);
                // Steps over the replacement, which the next pass would otherwise erase as a
                // selected element.
                ++it;
                replaced = true;
            }
        }
        ++position;
    }
    // When the walk met no replacement at the focus, for instance because the end of the list was
    // deleted, the last remaining element is selected.
    if (!replaced && !elements_.empty()) elements_.back()->SetItemState(kSPSelected);
    modified_ = true;
    return true;
}

bool CSP_ListViewDisplayInfo::DeleteAll()
{
    if (elements_.empty()) return false;
    // The elements themselves move into the snapshot; copies are not needed because the list gives
    // them all up.
    snapshot_ = std::move(elements_);
    elements_.clear();
    modified_ = true;
    return true;
}

bool CSP_ListViewDisplayInfo::DeleteSelectedAndSync(Qvpf::IDataMgr* dataMgr)
{
    const bool deleted = DeleteSelected();
    // Both syncs follow the deletion, which may have removed a cover or selected one as the
    // replacement.
    SyncCoverOptions(dataMgr);
    SyncCoverSelection();
    return deleted;
}

bool CSP_ListViewDisplayInfo::DeleteAllAndSync(Qvpf::IDataMgr* dataMgr)
{
    // An empty buffer means that the settings have not been read yet. Reading them first lets the
    // deletion act on the stored elements and leaves them in the snapshot for a revert.
    if (recordBuffer_.empty()) LoadFromSettings(dataMgr);
    const bool deleted = DeleteAll();
    SyncCoverOptions(dataMgr);
    return deleted;
}

bool CSP_ListViewDisplayInfo::RevertToSnapshot(Qvpf::IDataMgr* dataMgr)
{
    if (mode_ == kModeNone || mode_ == kModeUndone) return false;
    if (mode_ == kModeCoversAdded || mode_ == kModeInsertsAdded || mode_ == kModeExceptionsAdded) {
        // After an addition the selection is chosen anew, so the states saved in the snapshot are
        // dropped.
        for (auto& s : snapshot_) s->SetItemState(0);
        CSPElement* choice = snapshot_.empty() ? nullptr : snapshot_.front().get();
        CSPElement* previousMatch = nullptr;
        bool first = true;
        for (const auto& e : elements_) {
            auto match = std::find_if(snapshot_.begin(), snapshot_.end(),
                                      [&e](const auto& s) { return !s->IsDifferent(e.get()); });
            if (match == snapshot_.end()) {
                // The first element without an equal in the snapshot is taken as the start of the
                // addition, and the selection goes to the element before it. With a snapshot A, B
                // and a list A, X, B, A is chosen. If X stands at the front, or every element has
                // an equal, the choice stays with the first of the snapshot.
                if (!first) choice = previousMatch;
                break;
            }
            previousMatch = match->get();
            first = false;
        }
        if (choice) choice->SetItemState(kSPSelected);
    }
    elements_ = std::move(snapshot_);
    snapshot_.clear();
    // Runs on the restored list, so that both covers of a "Both" pair are selected if one of them
    // is.
    SyncCoverSelection();
    modified_ = true;
    SyncCoverOptions(dataMgr);
    return true;
}

bool CSP_ListViewDisplayInfo::MoveSelectedUp()
{
    TakeSnapshot();
    for (auto it = elements_.begin(); it != elements_.end();) {
        // Taken before the splice, after which the successor of it would be the element just
        // passed.
        auto next = std::next(it);
        // Walking forwards keeps a selected block in order: A, B*, C* becomes B*, A, C* and then
        // B*, C*, A. The front element has no place to move to and stays. A caller should ask
        // CanMoveSelectedUp first, since the page rule is not checked here.
        if ((*it)->GetItemState() == kSPSelected && it != elements_.begin())
            elements_.splice(std::prev(it), elements_, it);
        it = next;
    }
    modified_ = true;
    return true;
}

bool CSP_ListViewDisplayInfo::MoveSelectedDown()
{
    TakeSnapshot();
    // Walks backwards, so the last element of a selected block moves first and makes room for the
    // others: A*, B*, C becomes A*, C, B* and then C, A*, B*. Walking forwards would meet the
    // moved element again and carry it on to the end.
    for (auto it = elements_.end(); it != elements_.begin();) {
        --it;
        if ((*it)->GetItemState() != kSPSelected) continue;
        auto after = std::next(it);
        if (after == elements_.end()) continue;
        auto moving = it;
        it = after;  // the walk goes on before the element that now follows the moved one
        elements_.splice(std::next(after), elements_, moving);
    }
    modified_ = true;
    return true;
}

void CSP_ListViewDisplayInfo::SyncCoverOptions(Qvpf::IDataMgr* dataMgr)
{
    if (!dataMgr) return;
    // The front cover when it leads; otherwise a back cover at the end, also behind inserts or exceptions.
    std::string option = "None";
    if (HasFrontCover()) option = elements_.front()->GetCoverOption();
    else if (HasBackCover()) option = elements_.back()->GetCoverOption();
    // Also runs when the list has no cover at either end, so that "None" replaces the choice of a
    // cover that was deleted.
    dataMgr->SetOption("CoverOptions", option);
}

void CSP_ListViewDisplayInfo::SyncCoverSelection()
{
    if (!HasBackCover() || !HasFrontCover() || elements_.size() < 2) return;
    CSPElement& back = *elements_.back();
    CSPElement& front = *elements_.front();
    // The back cover's option decides whether the covers belong together; with any other option
    // each keeps its own selection state.
    if (back.GetCoverOption() != "Both") return;
    // Selection is passed on in both directions but not cleared: one selected cover selects the
    // other, and with neither selected nothing changes.
    if (back.GetItemState() == kSPSelected) front.SetItemState(kSPSelected);
    else if (front.GetItemState() == kSPSelected) back.SetItemState(kSPSelected);
}

}  // namespace Qvui
