/*
 * Turns the binary special-pages record of a job into the XML text of a QJTF job ticket.
 * MakeHeader reads the record from the model manager, and BuildSpecialPagesTicket parses it and
 * asks for the text. The record holds numeric codes; maps filled from the option attributes just
 * before writing turn them into option names or syntax and value pairs, so the writers depend on
 * that loading step. A code without a map entry leaves its element out, except for a cover type,
 * which fails the ticket. The writers append to one string, and each indent string begins with the
 * line break.
 */
#include "framework/jcl/QjtfTicket.h"

#include <vector>

#include "framework/model/IDeviceModelMgr.h"
#include "framework/util/Log.h"
#include "framework/util/TextConversion.h"

namespace Qvpf {

namespace {

constexpr size_t kCountSize = kSpecialPagesCountSize;

// The first value of an option attribute, when it can be read.
bool ReadOptionText(IDeviceModelMgr* manager, const std::string& feature, const std::string& option, const char* key,
                    std::string* text)
{
    std::vector<std::string> values;
    // An attribute that reads well but has no values counts as unreadable, because front() needs
    // at least one. On failure the text of the caller stays as it was.
    if (FAILED(manager->GetOptionAttribute(feature, option, key, &values)) || values.empty()) return false;
    *text = values.front();
    return true;
}

// The "*Value:" of the option as the key of a record field of the given width: its low 16 bits for the paper
// size, its low 8 bits for the other fields, read as the user interface reads it when it writes the record.
bool ReadOptionKey(IDeviceModelMgr* manager, const std::string& feature, const std::string& option, uint16_t* key,
                   bool paperSize = false)
{
    std::string text;
    if (!ReadOptionText(manager, feature, option, "*Value:", &text)) return false;
    *key = paperSize ? static_cast<uint16_t>(SpecialPagesPaperSizeCode(text)) : SpecialPagesOptionCode(text);
    return true;
}

std::vector<std::string> OptionsOf(IDeviceModelMgr* manager, const char* feature)
{
    std::vector<std::string> options;
    // A failed enumeration may have left part of a list, so it is dropped and the map built from
    // it ends up empty.
    if (FAILED(manager->EnumOptions(feature, &options, 0))) options.clear();
    return options;
}

// Options of the feature keyed by the "*Value:" of the option of the same name in keyFeature, with the
// feature's own "*QJTFSyntax:" and "*QJTFValue:". A later option with the same key replaces an earlier one.
size_t LoadSyntaxMap(IDeviceModelMgr* manager, const char* feature, const char* keyFeature,
                     std::map<uint16_t, QjtfSyntaxValue>* map)
{
    map->clear();
    for (const std::string& option : OptionsOf(manager, feature)) {
        uint16_t key = 0;
        QjtfSyntaxValue entry;
        // One missing attribute skips the whole option, so a map never holds half a pair. The
        // entry is declared inside the loop for the same reason: what a skipped option had filled
        // in does not reach the next one.
        if (!ReadOptionKey(manager, keyFeature, option, &key) ||
            !ReadOptionText(manager, feature, option, "*QJTFSyntax:", &entry.syntax) ||
            !ReadOptionText(manager, feature, option, "*QJTFValue:", &entry.value))
            continue;
        (*map)[key] = std::move(entry);
    }
    return map->size();
}

// Maps the key to the option's name instead of its ticket values, because the writers compare
// these names ("On", "Before", "SpecifySize") or use them to read further attributes.
size_t LoadNameMap(IDeviceModelMgr* manager, const char* feature, std::map<uint16_t, std::string>* map,
                   bool paperSize = false)
{
    map->clear();
    for (const std::string& option : OptionsOf(manager, feature)) {
        uint16_t key = 0;
        if (ReadOptionKey(manager, feature, option, &key, paperSize)) (*map)[key] = option;
    }
    return map->size();
}

// The pointer refers into the map and holds only until the map is loaded again; nullptr means that
// the code is unknown.
template <typename Map>
const typename Map::mapped_type* Find(const Map& map, uint16_t key)
{
    auto it = map.find(key);
    return it == map.end() ? nullptr : &it->second;
}

// Works because the indent ends in its tabs: "\r\n\t" becomes "\r\n\t\t", a new line one level
// further in.
std::string Deeper(const std::string& indent) { return indent + '\t'; }

void WriteValue(std::string* out, const char* name, const QjtfSyntaxValue& pair, const std::string& indent)
{
    WriteValueElement(out, name, pair.syntax, pair.value, indent);
}

void WriteInteger(std::string* out, const char* name, unsigned value, const std::string& indent)
{
    WriteValueElement(out, name, "integer", std::to_string(value), indent);
}

// A range container "value" of syntax "rangeOfInteger" inside a "1setOf" container of the name.
void WriteRange(std::string* out, const char* name, unsigned lower, unsigned upper, const std::string& indent)
{
    const std::string inner = Deeper(indent), bounds = Deeper(inner);
    WriteOpenTagWithSyntax(out, name, "1setOf", indent);
    WriteOpenTagWithSyntax(out, "value", "rangeOfInteger", inner);
    WriteInteger(out, "lower-bound", lower, bounds);
    WriteInteger(out, "upper-bound", upper, bounds);
    WriteCloseTag(out, "value", inner);
    WriteCloseTag(out, name, indent);
}

const char* ContainerOf(uint8_t kind)
{
    switch (kind) {
    case SpecialPage_FrontCover: return "cover-front";
    case SpecialPage_BackCover: return "cover-back";
    case SpecialPage_Insert: return "insert-sheet";
    // Kinds without a case of their own land here, and WriteEntry likewise treats them as page
    // ranges. A new kind needs a branch in both places.
    default: return "page-overrides";
    }
}

bool IsCover(uint8_t kind) { return kind == SpecialPage_FrontCover || kind == SpecialPage_BackCover; }

}  // namespace

// Goes over the input once, so the ampersands it inserts are not escaped again: "a<b&c" becomes
// "a&lt;b&amp;c". Apostrophes may stay as they are because the attributes are written in double
// quotes.
std::string XmlEscape(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c; break;
        }
    }
    return out;
}

// The name is written unescaped, which lets WriteDocument pass attributes along with it. The
// matching close tag must then get the bare name.
void WriteOpenTag(std::string* out, const std::string& name, const std::string& indent)
{
    *out += indent;
    *out += '<';
    *out += name;
    *out += '>';
}

void WriteOpenTagWithSyntax(std::string* out, const std::string& name, const std::string& syntax,
                            const std::string& indent)
{
    *out += indent;
    *out += '<';
    *out += name;
    *out += " syntax=\"";
    *out += XmlEscape(syntax);
    *out += "\">";
}

void WriteCloseTag(std::string* out, const std::string& name, const std::string& indent)
{
    *out += indent;
    *out += "</";
    *out += name;
    *out += '>';
}

void WriteValueElement(std::string* out, const std::string& name, const std::string& syntax, const std::string& value,
                       const std::string& indent)
{
    WriteOpenTagWithSyntax(out, name, syntax, indent);
    *out += XmlEscape(value);
    // The empty indent keeps the close tag on the same line, so that no line break or tab becomes
    // part of the value.
    WriteCloseTag(out, name, "");
}

// Must run before the text is requested. It clears the built flag, so text made from an earlier
// record is not taken for that of this one.
bool SpecialPagesTicket::LoadSpecialPages(const BYTE* blob, size_t length, const SpecialPagesOptions& options)
{
    built = false;
    entries_.clear();
    // A blob that holds no more than the count field cannot contain an entry and is not parsed.
    // WriteEntries indexes entries_ up to this count, so it must not exceed the size of the
    // vector.
    entryCount_ = length > kCountSize ? ParseSpecialPagesBlob(&entries_, blob, length) : 0;
    dropBackCover_ = options.version == 1 && options.dropBackCover;
    return options.version == 1 && entryCount_ > 0;
}

// Returns the number of distinct keys over the seven maps, or 0 without a manager. The order in
// which the operands of the sum run is not fixed, which is harmless because each call fills a
// different map.
size_t SpecialPagesTicket::LoadQJTFLookupMaps()
{
    if (!manager_) return 0;
    return LoadSyntaxMap(manager_, "PaperType", "SPPaperType", &mediaTypes_) +
           LoadSyntaxMap(manager_, "PaperColor", "SPPaperColor", &mediaColors_) +
           LoadSyntaxMap(manager_, "Duplex", "Duplex", &sides_) +
           LoadSyntaxMap(manager_, "CoverPrintingOptions", "CoverPrintingOptions", &coverTypes_) +
           LoadNameMap(manager_, "SPPaperSize", &paperSizeNames_, true) +
           LoadNameMap(manager_, "SPTray8Inserter", &inserterNames_) +
           LoadNameMap(manager_, "InsertOptions", &insertPositionNames_);
}

bool SpecialPagesTicket::GetTicketText(std::string* out)
{
    if (!out) return false;
    // No entries is a success with empty text, not a failure.
    if (entryCount_ == 0) {
        out->clear();
        return true;
    }
    LoadQJTFLookupMaps();
    // Built in a local string, so a failure halfway leaves the caller's text untouched.
    std::string document;
    if (!WriteDocument(&document)) return false;
    *out = std::move(document);
    return true;
}

bool SpecialPagesTicket::WriteDocument(std::string* out)
{
    const std::string root = "\r\n", one = Deeper(root);
    *out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    WriteOpenTag(out, "qjtf version=\"1.0\" cpss-version=\"2.06\" xml:lang=\"en-US\"", root);
    WriteOpenTag(out, "job-template-attributes", one);
    if (!WriteEntries(out)) return false;
    WriteCloseTag(out, "job-template-attributes", one);
    WriteCloseTag(out, "qjtf", root);
    return true;
}

// Neighbouring entries of one kind share a container, while a cover gets its own. For front cover,
// insert, insert, page range it writes a closed "cover-front", one "insert-sheet" around two
// values, and a "page-overrides" that is closed after the loop.
bool SpecialPagesTicket::WriteEntries(std::string* out)
{
    const std::string container = "\r\n\t\t", content = Deeper(container);
    uint8_t open = SpecialPage_End;  // the kind whose shared container is open
    size_t i = 0;
    while (i < entryCount_) {
        const SpecialPageEntry& entry = entries_[i];
        if (open != SpecialPage_End && open != entry.kind) {
            WriteCloseTag(out, ContainerOf(open), container);
            open = SpecialPage_End;
        }
        if (open == SpecialPage_End) {
            WriteOpenTagWithSyntax(out, ContainerOf(entry.kind), IsCover(entry.kind) ? "collection" : "1setOf",
                                   container);
            open = entry.kind;
        }
        if (!WriteEntry(out, entry, content)) return false;
        if (IsCover(entry.kind)) {
            WriteCloseTag(out, ContainerOf(entry.kind), container);
            open = SpecialPage_End;
        }
        // Skipping a back cover does not touch the open container, so inserts on both sides of a
        // dropped one still share a single "insert-sheet".
        ++i;
        // Booklet output has no back cover of its own: one that follows another entry is left out.
        if (dropBackCover_ && i < entryCount_ && entries_[i].kind == SpecialPage_BackCover) ++i;
    }
    if (open != SpecialPage_End) WriteCloseTag(out, ContainerOf(open), container);
    return true;
}

// A cover writes its elements straight into its container, which is itself a collection. The other
// kinds sit in a "1setOf" and therefore wrap each entry in a "value" collection.
bool SpecialPagesTicket::WriteEntry(std::string* out, const SpecialPageEntry& entry, const std::string& indent)
{
    if (IsCover(entry.kind)) {
        const QjtfSyntaxValue* cover = Find(coverTypes_, entry.coverPrinting);
        // Fails the whole ticket; the container tag is already written by then, so the caller has
        // to discard the text.
        if (!cover) return false;
        WriteValue(out, "cover-type", *cover, indent);
        WriteMediaCol(out, entry, indent);
        return true;
    }
    const std::string inner = Deeper(indent);
    WriteOpenTagWithSyntax(out, "value", "collection", indent);
    if (entry.kind == SpecialPage_Insert) {
        // With position "Before" the page number is ignored: insertAfterPage 4 gives 0, ahead of
        // page 1. Another position, or an unknown code, gives 4.
        const std::string* position = Find(insertPositionNames_, entry.insertPosition);
        WriteInteger(out, "insert-after-page-number", position && *position == "Before" ? 0 : entry.insertAfterPage,
                     inner);
        WriteInteger(out, "insert-count", entry.insertCount, inner);
    } else {
        WriteRange(out, "input-documents", 1, 1, inner);
        WriteRange(out, "pages", entry.firstPage, entry.lastPage, inner);
        if (const QjtfSyntaxValue* sides = Find(sides_, entry.sides)) WriteValue(out, "sides", *sides, inner);
    }
    WriteMediaCol(out, entry, inner);
    WriteCloseTag(out, "value", indent);
    return true;
}

void SpecialPagesTicket::WriteMediaCol(std::string* out, const SpecialPageEntry& entry, const std::string& indent)
{
    const std::string inner = Deeper(indent);
    WriteOpenTagWithSyntax(out, "media-col", "collection", indent);
    // Codes from kNoInserter upwards are not looked up, and like an unknown code they lead to the
    // ordinary media elements below.
    const std::string* inserter = entry.inserter < kNoInserter ? Find(inserterNames_, entry.inserter) : nullptr;
    if (inserter && *inserter == "On") {
        // The sheet comes from the interposer: its size, colour and type are the tray's.
        WriteValueElement(out, "media-type", "name", "interposer", inner);
    } else {
        if (const QjtfSyntaxValue* type = Find(mediaTypes_, entry.paperType))
            WriteValue(out, "media-type", *type, inner);
        if (const QjtfSyntaxValue* color = Find(mediaColors_, entry.paperColor))
            WriteValue(out, "media-color", *color, inner);
        WriteMediaSize(out, entry, inner);
    }
    WriteCloseTag(out, "media-col", indent);
}

void SpecialPagesTicket::WriteMediaSize(std::string* out, const SpecialPageEntry& entry, const std::string& indent)
{
    const std::string* name = Find(paperSizeNames_, entry.paperSize);
    // Each early return comes before "media-size" is opened, so an unusable size leaves no
    // unclosed tag behind.
    if (!name) return;
    std::string syntax, x, y;
    if (*name == "SpecifySize") {
        // Tenths of a millimetre to hundredths.
        syntax = "integer";
        // A width of 2100 (210 mm) becomes 21000.
        x = std::to_string(entry.customWidth * 10u);
        y = std::to_string(entry.customLength * 10u);
    } else {
        std::string value;
        if (!manager_ || !ReadOptionText(manager_, "SPPaperSize", *name, "*QJTFSyntax:", &syntax) ||
            !ReadOptionText(manager_, "SPPaperSize", *name, "*QJTFValue:", &value))
            return;
        // "(x,y)"; a value of another form names no size.
        const size_t open = value.find('(');
        // A failed search passes npos on, so one test of close covers all three. In
        // "(21000,29700)" the positions are 0, 6 and 12, which gives x "21000" and y "29700". The
        // parts are taken as they stand, blanks included.
        const size_t comma = open == std::string::npos ? open : value.find(',', open + 1);
        const size_t close = comma == std::string::npos ? comma : value.find(')', comma + 1);
        if (close == std::string::npos) return;
        x = value.substr(open + 1, comma - open - 1);
        y = value.substr(comma + 1, close - comma - 1);
    }
    const std::string inner = Deeper(indent);
    WriteOpenTagWithSyntax(out, "media-size", "collection", indent);
    WriteValueElement(out, "x-dimension", syntax, x, inner);
    WriteValueElement(out, "y-dimension", syntax, y, inner);
    WriteCloseTag(out, "media-size", indent);
}

// The comparison is exact and case-sensitive; a missing manager or an unreadable option counts as
// off.
bool IsQJTFSpecialPagesOn(IDeviceModelMgr* manager)
{
    std::string option;
    return manager && SUCCEEDED(manager->GetOption("pfsst_QJTF_SpecialPages", &option)) && option == "ON";
}

bool BuildSpecialPagesTicket(SpecialPagesTicketHolder* holder, std::string* out, size_t size, const BYTE* blob)
{
    if (!holder || !out) return false;
    // Replaces a ticket the holder already had. The new one stays with the holder, while the
    // caller gets a copy of its text, and only on success.
    holder->ticket = std::make_unique<SpecialPagesTicket>(holder->manager);
    SpecialPagesOptions options;
    std::string layout, finishing;
    IDeviceModelMgr* manager = holder->manager;
    if (manager) {
        if (FAILED(manager->GetOption("BookletLayout", &layout))) layout.clear();
        if (FAILED(manager->GetOption("BookletFinishing", &finishing))) finishing.clear();
    }
    options.dropBackCover = layout == "On" || finishing == "FoldAndStaple" || finishing == "Fold";
    SpecialPagesTicket& ticket = *holder->ticket;
    if (!ticket.LoadSpecialPages(blob, size, options)) {
        CLog() << "special pages: the record of " << size << " bytes is not valid; no job ticket\n";
        return false;
    }
    // The output pointer is valid here, so the one way left for GetTicketText to fail is a cover
    // type without a map entry, which is what the message below reports.
    if (!ticket.built && ticket.GetTicketText(&ticket.text)) ticket.built = true;
    if (!ticket.built) {
        CLog() << "special pages: a cover has no job-ticket cover type; no job ticket\n";
        return false;
    }
    *out = ticket.text;
    return true;
}

// Returns true on every path: without a usable record the header simply gets no ticket. The ticket
// is appended, so text already in the header is kept.
bool CQJTFMaker::MakeHeader(std::string* out)
{
    if (!out || !manager_) return true;
    DWORD size = 0;
    // A read with no buffer asks for the size.
    const HRESULT hr = manager_->GetOptionBinary("SpecialPagesSummary", nullptr, &size);
    // E_OUTOFMEMORY is accepted as the answer to a size query as long as a size came back with it.
    if (size == 0 || (FAILED(hr) && hr != E_OUTOFMEMORY)) return true;
    std::vector<BYTE> blob(size);
    // The second read may change this count, and the parser is given the result instead of the
    // size of the buffer.
    DWORD read = size;
    if (FAILED(manager_->GetOptionBinary("SpecialPagesSummary", blob.data(), &read))) return true;
    SpecialPagesTicketHolder holder{nullptr, manager_};
    std::string ticket;
    if (BuildSpecialPagesTicket(&holder, &ticket, read, blob.data())) *out += ticket;
    return true;
}

}  // namespace Qvpf
