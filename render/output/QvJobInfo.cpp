/*
 * Builds a job's information lines, each a PJL comment, and writes them into buffers the caller
 * supplies. CreateQvJobInfo makes the record, AddQvJobInfoPage appends one entry per page to its
 * page table, and FinishQvJobInfo turns the job's facts into word indexes and presence flags.
 * WriteQvJobInfoComments then walks the line numbers in order, skips lines that are not present or
 * have no text, and can stop at a full buffer and resume on the next call. The position in the
 * record (nextLine, nextPage, firstPage) carries that state between calls, so pages and facts
 * belong in the record before the block that reports them is started.
 */
#include "render/output/QvJobInfo.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "render/support/RenderText.h"

namespace Qvrend {

namespace {

constexpr char kPrefix[] = "@PJL COMMENT QVJOBINFO ";
// The array's size counts its terminator, which must not reach the output; the prefix proper is 23
// bytes.
constexpr size_t kPrefixLength = sizeof(kPrefix) - 1;

// A vocabulary: index -> text, null where the index has none.
template <size_t N>
const char* Word(const char* const (&words)[N], uint32_t index)
{
    // An index past the table and a gap inside it both give null, which Item turns into an empty
    // text, so the line is left out instead of carrying a wrong word.
    return index < N ? words[index] : nullptr;
}

// The position of a word in these tables is the value kept in the record, so the order and the
// null gaps must stay in step with the numbers FinishQvJobInfo and AddQvJobInfoPage store. For
// example, colour mode 3 gives BICOLOR and 2 has no word.
const char* const kPdlNames[] = {nullptr, "KOLMI"};
const char* const kJobTypes[] = {"PRINT", "DIRECTFAX", nullptr, "FORMREGISTRATION"};
const char* const kStoredJobTypes[] = {"IMMEDIATE", "SECURITY", "PROOF", "DELAY", nullptr, "PERSONALBOX"};
const char* const kDuplex[] = {"SIMPLEX", "DUPLEX", "TUMBLE"};
const char* const kColorModes[] = {"GRAYSCALE", "COLOR", nullptr, "BICOLOR"};
const char* const kNupEx[] = {nullptr,         "RIGHTTODOWN",  "LEFTTOUP",    "RIGHTTHENDOWN",
                              "DOWNTHENRIGHT", "LEFTTHENDOWN", "DOWNTHENLEFT"};
const char* const kBooklet[] = {"NOBOOKLET", "NONEDIVIDE", "AUTODIVIDE", "MANUALDIVIDE"};
const char* const kPageOrder[] = {"1TON", "NTO1"};
// The two on/off tables run in opposite directions: staple and punch store 0 for ON, while saddle
// staple, toner save and CUD store 0 for OFF.
const char* const kOnOff[] = {"ON", "OFF"};
const char* const kOffOn[] = {"OFF", "ON"};
const char* const kStapleEx[] = {nullptr,       "TOPLEFT",    "TOPDUAL",    "TOPRIGHT", "RIGHTDUAL",
                                 "BOTTOMRIGHT", "BOTTOMDUAL", "BOTTOMLEFT", "LEFTDUAL", "TOPQUAD",
                                 "RIGHTQUAD",   "BOTTOMQUAD", "LEFTQUAD"};
const char* const kHoles[] = {nullptr, "TWO", "THREE", "FOUR", "COIL"};
const char* const kLocations[] = {nullptr, "TOP", "RIGHT", "BOTTOM", "LEFT"};
const char* const kSlipSheet[] = {"NOSLIPSHEET", "EMPTY", "COPY"};
const char* const kOrientation[] = {"UNKNOWN", "PORTRAIT", "ROTATEDPORTRAIT", "LANDSCAPE", "ROTATEDLANDSCAPE"};
const char* const kMixedSize[] = {nullptr, "NONE", "TYPE1", "TYPE2"};
const char* const kBindMargin[] = {nullptr, "OFF", "TOP", "RIGHT", "BOTTOM", "LEFT"};
const char* const kPageModes[] = {nullptr, "COLOR", "MONOCHROME", "EMPTY"};

// The lines a form-registration job has.
bool FormRegistrationLine(uint32_t line)
{
    // The filter works on top of the presence flags: FinishQvJobInfo still marks copies, staple or
    // WM as present for such a job, and WriteQvJobInfoComments drops them here. VERSION is dropped
    // too.
    switch (line) {
    case QvLine_Begin:
    case QvLine_PdlType:
    case QvLine_JobType:
    case QvLine_ColorMode:
    case QvLine_PhysicalPages:
    case QvLine_LogicalPages:
    case QvLine_EstimatedSheets:
    case QvLine_PageInfoBegin:
    case QvLine_PageInfo:
    case QvLine_PageInfoEnd:
    case QvLine_End: return true;
    default: return false;
    }
}

// Saturates instead of wrapping, so a huge product shows as the largest 32-bit number and not as a
// small, plausible one.
uint32_t Clamp32(uint64_t value) { return value > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(value); }

// Maps a paper source number to the tray number printed in INTRAY; several sources share a tray,
// and a source not listed gives 32768.
uint32_t InputTray(uint16_t bin)
{
    switch (bin) {
    case 7: return 0;
    case 1:
    case 272: return 1;
    case 3:
    case 271: return 2;
    case 2:
    case 261: return 3;
    case 257:
    case 262: return 4;
    case 4:
    case 260:
    case 277: return 5;
    case 273:
    case 274:
    case 275:
    case 283: return 6;
    case 268:
    case 276: return 7;
    case 264: return 8;
    case 265: return 201;
    case 266: return 202;
    case 267: return 203;
    default: return 32768;
    }
}

uint32_t StapleExIndex(uint16_t code)
{
    // The order follows kStapleEx, shifted by one because index 0 there means no staple: 0x0404 is
    // the fourth code, so it returns 4, RIGHTDUAL.
    static constexpr uint16_t kCodes[] = {0x0103, 0x0101, 0x0104, 0x0404, 0x0204, 0x0202,
                                          0x0203, 0x0303, 0x0909, 0x0C0C, 0x0A0A, 0x0B0B};
    for (size_t i = 0; i < std::size(kCodes); ++i)
        if (kCodes[i] == code) return static_cast<uint32_t>(i + 1);
    // An unknown code yields 0, on which FinishQvJobInfo leaves the STAPLEEX line unmarked.
    return 0;
}

// The text of a page part list for one record.
std::string PageInfoText(const QvJobInfoData& r, const QvJobInfoPage& page)
{
    // The label is there even when no part follows, so a page record always yields a line. With
    // size, tray and duplex alone the text is, for example,
    // PAGEINFO=SIZE[210.0X297.0]:INTRAY[1]:DUPLEX[SIMPLEX].
    std::string text = "PAGEINFO=";
    bool first = true;
    auto part = [&](const std::string& item) {
        if (!first) text += ':';
        text += item;
        first = false;
    };
    // The length is bounded by the field, so a text that fills it without a terminator is not read
    // past its end.
    const size_t sizeLength = strnlen(page.sizeText, sizeof(page.sizeText));
    if (r.present[QvPart_Size] && sizeLength) part("SIZE[" + std::string(page.sizeText, sizeLength) + "]");
    const char* mode = Word(kPageModes, page.mode);
    if (r.present[QvPart_Mode] && mode) {
        part(std::string("MODE[") + mode + "]");
        // COLORS depends on MODE: it appears just after a mode that was written, and then only for
        // a colour page.
        if (r.present[QvPart_Colors] && page.mode == kQvPageColor)
            part("COLORS[" + std::to_string(page.colors) + "]");
    }
    if (r.present[QvPart_InTray]) part("INTRAY[" + std::to_string(page.inputTray) + "]");
    const char* duplex = Word(kDuplex, page.duplex);
    if (r.present[QvPart_Duplex] && duplex) part(std::string("DUPLEX[") + duplex + "]");
    return text;
}

// Joins name and word as NAME=WORD; a null word gives an empty string, the sign to skip the line.
std::string Item(const char* name, const char* word) { return word ? std::string(name) + "=" + word : std::string(); }

// The item text of a job line; empty when the line has no text (its value has no word).
std::string LineText(const QvJobInfoData& r, uint32_t line)
{
    switch (line) {
    case QvLine_Version: return "VERSION=1.5.0";
    case QvLine_Begin: return "BEGIN";
    case QvLine_PdlType: {
        const char* pdl = Word(kPdlNames, r.pdlKind);
        if (!pdl) return {};
        return std::string("PDLTYPE=PDL[") + pdl + "]:VERSION[" +
               std::string(r.specVersionText, strnlen(r.specVersionText, sizeof(r.specVersionText))) + "]";
    }
    case QvLine_JobType: return Item("JOBTYPE", Word(kJobTypes, r.jobType));
    case QvLine_StoredJobType: return Item("STOREDJOBTYPE", Word(kStoredJobTypes, r.storedJobType));
    // A count of zero stands for no value here and in the page copies, N-up and poster lines, so
    // the line is dropped.
    case QvLine_JobCopies: return r.jobCopies ? "JOBCOPIES=" + std::to_string(r.jobCopies) : std::string();
    case QvLine_PageCopies: return r.pageCopies ? "PAGECOPIES=" + std::to_string(r.pageCopies) : std::string();
    case QvLine_DuplexType: return Item("DUPLEXTYPE", Word(kDuplex, r.duplexType));
    case QvLine_ColorMode: return Item("COLORMODE", Word(kColorModes, r.colorMode));
    case QvLine_Nup: return r.nupCount ? "NUP=" + std::to_string(r.nupCount) : std::string();
    case QvLine_NupEx: return Item("NUPEX", Word(kNupEx, r.nupOrder));
    case QvLine_Poster: return r.poster ? "POSTER=" + std::to_string(r.poster) : std::string();
    case QvLine_BookletType: {
        const char* type = Word(kBooklet, r.bookletType);
        if (!type) return {};
        if (r.bookletType < 2) return std::string("BOOKLETTYPE=TYPE[") + type + "]";
        // Types 2 and 3, the divided booklets, need a sheet threshold; without one the whole line
        // is left out. Types 0 and 1 were returned above without a threshold.
        if (r.bookletThreshold == 0) return {};
        return std::string("BOOKLETTYPE=TYPE[") + type + "]:THRESHOLD[" + std::to_string(r.bookletThreshold) + "]";
    }
    case QvLine_PageOrder: return Item("PAGEORDER", Word(kPageOrder, r.pageOrder));
    // Staple and punch are marked present for every finished job, but only a print job states
    // them.
    case QvLine_Staple: return r.jobType == kQvJobTypePrint ? Item("STAPLE", Word(kOnOff, r.staple)) : std::string();
    case QvLine_StapleEx: return Item("STAPLEEX", Word(kStapleEx, r.stapleEx));
    case QvLine_SaddleStaple: return Item("SADDLESTAPLE", Word(kOffOn, r.saddleStaple));
    case QvLine_Punch: return r.jobType == kQvJobTypePrint ? Item("PUNCH", Word(kOnOff, r.punch)) : std::string();
    case QvLine_PunchEx: {
        const char* holes = Word(kHoles, r.punchExHoles);
        if (!holes) return {};
        std::string text = std::string("PUNCHEX=HOLES[") + holes + "]";
        // The location is optional: an edge without a word still leaves a valid line with the
        // holes alone.
        if (const char* location = Word(kLocations, r.punchExLocation))
            text += std::string(":LOCATION[") + location + "]";
        return text;
    }
    case QvLine_SlipSheet: return Item("SLIPSHEET", Word(kSlipSheet, r.slipSheet));
    case QvLine_TonerSave: return Item("TONERSAVE", Word(kOffOn, r.tonerSave));
    case QvLine_Orientation: return Item("ORIENTATION", Word(kOrientation, r.orientation));
    case QvLine_MixedSizeType: return Item("MIXEDSIZETYPE", Word(kMixedSize, r.mixedSizeType));
    case QvLine_BindMargin: return Item("BINDMARGIN", Word(kBindMargin, r.bindMargin));
    case QvLine_Cud: return Item("CUD", Word(kOffOn, r.cud));
    case QvLine_PhysicalPages: return "PHYSICALPAGES=" + std::to_string(r.physicalPages);
    case QvLine_LogicalPages: return "LOGICALPAGES=" + std::to_string(r.logicalPages);
    case QvLine_EstimatedSheets: return "ESTIMATEDSHEETS=" + std::to_string(r.estimatedSheets);
    case QvLine_PageInfoBegin: return "PAGEINFOBEGIN";
    case QvLine_PageInfoEnd: return "PAGEINFOEND";
    case QvLine_Wm: return r.securityMarked ? "WM=ON" : "WM=OFF";
    case QvLine_End: return "END";
    // The page records come here too if asked for, as their text needs a page number;
    // WriteQvJobInfoComments sends them to PageInfoText instead.
    default: return {};
    }
}

// Starts a block: the page records since the block before, and the lines that depend on them.
void StartBlock(QvJobInfoData* r)
{
    const size_t total = r->pageTable.Count();
    // Record numbers count from 1. If 5 pages were written before and 2 have been added since,
    // firstPage is 6, the total 7 and the count 7 - 5 = 2. With nothing added, firstPage equals
    // total + 1 and the count is 0.
    r->firstPage = std::min(r->firstPage, total + 1);
    r->pageCount = total - (r->firstPage - 1);
    uint64_t marked = 0;
    for (size_t n = 0; n < r->pageCount; ++n) {
        const QvJobInfoPage* page = r->pageTable.Select(r->firstPage + n);
        // Empty pages still get their own PAGEINFO line but are not counted as physical pages.
        if (page && page->mode != kQvPageEmpty) ++marked;
    }
    r->physicalPages = Clamp32(marked);
    const bool pages = r->pageCount > 0;
    r->present[QvLine_PhysicalPages] = r->present[QvLine_PageInfoBegin] = r->present[QvLine_PageInfoEnd] = pages;
    // Only ever cleared here; AddQvJobInfoPage sets the flag again when a later page arrives.
    r->present[QvLine_PageInfo] = r->present[QvLine_PageInfo] && pages;
    r->nextLine = QvLine_Version;
    r->nextPage = 1;
}

}  // namespace

// Page table --------------------------------------------------------------------------------------------------

QvJobInfoPageTable::QvJobInfoPageTable()
{
    Chunk first;
    // The trailing parentheses zero or default-initialise the records, so a page handed out by Add
    // starts from defined values. This allocation throws on failure, unlike those in Add.
    first.records.reset(new QvJobInfoPage[kGrowth]());
    first.capacity = kGrowth;
    chunks_.push_back(std::move(first));
    capacity_ = kGrowth;
}

// Appends a record and returns it selected, or null when memory runs out, with the table then
// unchanged. The pointer holds only until the next Add, since growing the last chunk moves its
// records.
QvJobInfoPage* QvJobInfoPageTable::Add()
{
    if (chunks_.empty()) return nullptr;
    // Space is added only when every chunk is full, so the last chunk always has room for the new
    // record below.
    if (total_ >= capacity_) {
        Chunk& last = chunks_.back();
        // The last chunk grows by kGrowth at a time until it reaches kLargestChunk; after that a
        // new chunk is started, which limits how many records a single growth copies.
        if (last.capacity < kLargestChunk) {
            const size_t grown = std::min(last.capacity + kGrowth, kLargestChunk);
            std::unique_ptr<QvJobInfoPage[]> records(new (std::nothrow) QvJobInfoPage[grown]());
            if (!records) return nullptr;
            std::copy(last.records.get(), last.records.get() + last.used, records.get());
            last.records = std::move(records);
            // The copy is complete before any count changes, so a failed allocation above leaves
            // the old chunk in use.
            capacity_ += grown - last.capacity;
            last.capacity = grown;
        } else {
            Chunk next;
            next.records.reset(new (std::nothrow) QvJobInfoPage[kGrowth]());
            if (!next.records) return nullptr;
            next.capacity = kGrowth;
            chunks_.push_back(std::move(next));
            capacity_ += kGrowth;
        }
        selected_ = 0;  // a moved chunk invalidates the cursor
    }
    Chunk& chunk = chunks_.back();
    ++chunk.used;
    ++total_;
    return Select(total_);
}

QvJobInfoPage* QvJobInfoPageTable::Select(size_t n)
{
    // Numbers run from 1 to the total; 0 and anything beyond give null.
    if (n == 0 || n > total_) return nullptr;
    if (n != selected_) {
        // The walk starts at the selected record's chunk when n lies at or after that chunk's first record:
        // the writer selects the records in order, and a walk from the first chunk for each of them would
        // make a long job's lines take time in the square of its pages.
        size_t chunk = 0;
        size_t rest = n;
        // The records before the selected chunk number selected_ - selectedPlace_ - 1. With record
        // 12 selected at place 1, ten lie before the chunk, so a request for 15 starts there with
        // rest 5 and ends at place 4 if the chunk holds that many. A request for 10 or less walks
        // from the first chunk.
        if (selected_ != 0 && n > selected_ - selectedPlace_ - 1) {
            chunk = selectedChunk_;
            rest = n - (selected_ - selectedPlace_ - 1);
        }
        while (rest > chunks_[chunk].used) rest -= chunks_[chunk++].used;
        selected_ = n;
        selectedChunk_ = chunk;
        selectedPlace_ = rest - 1;
    }
    return &chunks_[selectedChunk_].records[selectedPlace_];
}

// Record ------------------------------------------------------------------------------------------------------

int CreateQvJobInfo(std::unique_ptr<QvJobInfoData>* record)
{
    // An existing record is kept with its pages and facts; only its line end is set back to a line
    // feed. A new one starts with VERSION, BEGIN and END present, the frame that needs no facts.
    if (!record) return -1;
    if (!*record) {
        std::unique_ptr<QvJobInfoData> made(new (std::nothrow) QvJobInfoData());
        if (!made) return -1;
        made->present[QvLine_Version] = made->present[QvLine_Begin] = made->present[QvLine_End] = true;
        *record = std::move(made);
    }
    (*record)->lineEnd[0] = '\n';
    (*record)->lineEndLength = 1;
    return 0;
}

int AddQvJobInfoPage(QvJobInfoData* record, const QvPageFacts& p, bool formRegistrationJob)
{
    if (!record) return -1;
    // A form-registration job keeps its first page only; later pages are ignored and reported as
    // success.
    if (formRegistrationJob && record->pageTable.Count() > 0) return 0;
    QvJobInfoPage* page = record->pageTable.Add();
    if (!page) return -1;
    // Sizes in tenths of a millimetre, held to 0 .. 10 m so that the text always fits its field.
    const int32_t s = std::clamp(std::min(p.paperWidth, p.paperLength), 0, 99999);
    // The shorter side goes first whatever the orientation: a width of 2970 and a length of 2100
    // become 210.0X297.0. A custom size gets a leading asterisk.
    const int32_t l = std::clamp(std::max(p.paperWidth, p.paperLength), 0, 99999);
    std::snprintf(page->sizeText, sizeof(page->sizeText), "%s%d.%dX%d.%d", p.customSize ? "*" : "", s / 10, s % 10,
                  l / 10, l % 10);
    // The order of the tests decides: a page without marks is empty whatever the colour setting,
    // then a fixed colour mode of 2 or 1 wins, and only an undecided mode looks at what the page
    // itself holds.
    if (p.pageMarkState == 0) page->mode = kQvPageEmpty;
    else if (p.colorMode == 2) page->mode = kQvPageColor;
    else if (p.colorMode == 1) page->mode = kQvPageMonochrome;
    else if (p.pageMarkState == 1) page->mode = kQvPageMonochrome;
    else page->mode = p.pageColorMode == 2 ? kQvPageColor : kQvPageMonochrome;
    // The colour count is kept for colour pages alone; otherwise it is 0.
    page->colors = p.pageColorCounting && page->mode == kQvPageColor ? p.pageColorCount : 0;
    page->inputTray = InputTray(p.pageInputBin);
    // The values index kDuplex, and the two sources number their kinds differently: tumble is kind
    // 3 for a page setting but kind 1 for the layout, while kind 2 is duplex in both. A booklet is
    // always tumble.
    if (p.bookletOn) page->duplex = 2;
    else if (p.perPageDuplex) page->duplex = p.pageDuplexKind == 2 ? 1 : p.pageDuplexKind == 3 ? 2 : 0;
    else page->duplex = p.layoutDuplexKind == 1 ? 2 : p.layoutDuplexKind == 2 ? 1 : 0;
    // The flags belong to the record, not to the page, so they apply to every page line of the
    // block.
    for (uint32_t flag : {QvLine_PageInfo, QvPart_Size, QvPart_Mode, QvPart_Colors, QvPart_InTray, QvPart_Duplex})
        record->present[flag] = true;
    return 0;
}

void FinishQvJobInfo(QvJobInfoData* r, const QvJobFacts& j)
{
    // Besides LogicalPages and Wm, flags are only set here and never cleared, so a line marked by
    // an earlier call on the same record stays marked.
    if (!r) return;
    auto set = [r](uint32_t line) { r->present[line] = true; };
    // Zero or negative copies count as one, which keeps the copy lines present and the sheet
    // estimate from vanishing.
    const uint64_t copies = j.copies < 1 ? 1 : static_cast<uint64_t>(j.copies);
    r->pdlKind = 1;
    // Takes one byte for each part: 0x00040001 becomes 4.0.1, and the top byte is ignored.
    std::snprintf(r->specVersionText, sizeof(r->specVersionText), "%u.%u.%u", (j.specVersion >> 16) & 0xFF,
                  (j.specVersion >> 8) & 0xFF, j.specVersion & 0xFF);
    set(QvLine_PdlType);
    const bool formRegistration = j.formRegistrationJob;
    // Form registration outranks direct fax, and a direct fax of kind 1 is reported as PRINT.
    r->jobType = formRegistration                ? kQvJobTypeFormRegistration
                 : j.directFax && j.faxKind != 1 ? kQvJobTypeDirectFax
                                                 : kQvJobTypePrint;
    set(QvLine_JobType);
    // A deferred fax is DELAY whatever the output type says. Below, output type 3 becomes
    // PERSONALBOX (5) and 5 becomes DELAY (3); the numbers are not the same scale.
    if (j.directFax && j.faxDeferred) r->storedJobType = 3;
    else {
        switch (j.jobOutputType) {
        case 1: r->storedJobType = 1; break;
        case 2: r->storedJobType = 2; break;
        case 3: r->storedJobType = 5; break;
        case 5: r->storedJobType = 3; break;
        default: r->storedJobType = 0; break;
        }
    }
    set(QvLine_StoredJobType);
    // Copies made by the host are already in the page data, so both counts are 1. Otherwise the
    // number goes to one of them: three collated copies give JOBCOPIES=3 and PAGECOPIES=1,
    // uncollated ones the reverse. A proof job counts as collated.
    if (j.hostCopies) r->jobCopies = r->pageCopies = 1;
    else if (j.collate || j.jobOutputType == 2) {
        r->jobCopies = Clamp32(copies);
        r->pageCopies = 1;
    } else {
        r->jobCopies = 1;
        r->pageCopies = Clamp32(copies);
    }
    set(QvLine_JobCopies);
    set(QvLine_PageCopies);
    r->duplexType = j.bookletOn ? 2 : j.layoutDuplexKind == 1 ? 2 : j.layoutDuplexKind == 2 ? 1 : 0;
    set(QvLine_DuplexType);
    // Any mode not decided as grayscale or two-colour falls back to COLOR.
    r->colorMode = j.colorMode == 1 ? 0 : j.colorMode == 2 ? 1 : j.colorMode == 0 && j.dualColor ? 3 : 1;
    set(QvLine_ColorMode);
    r->nupCount = j.nupCount;
    set(QvLine_Nup);
    // The tile count is multiplied in 64 bits before being limited; without a poster it is 1, so
    // POSTER=1 is written.
    r->poster = j.posterOn ? Clamp32(uint64_t{j.posterColumns} * j.posterRows) : 1;
    set(QvLine_Poster);
    // The division 0 to 2 is moved up by one because 0 in kBooklet means no booklet: division 1
    // gives 2, AUTODIVIDE. A larger value is treated as no booklet.
    r->bookletType = !j.bookletOn ? 0 : j.bookletDivision <= 2 ? j.bookletDivision + 1 : 0;
    r->bookletThreshold = r->bookletType >= 2 ? j.bookletDivisionSheets : 0;
    set(QvLine_BookletType);
    r->pageOrder = j.reverseOrder ? 1 : 0;
    set(QvLine_PageOrder);
    r->staple = j.stapleOn ? 0 : 1;
    r->punch = j.punchOn ? 0 : 1;
    set(QvLine_Staple);
    set(QvLine_Punch);
    r->slipSheet = j.slipSheet == 1 || j.slipSheet == 2 ? j.slipSheet : 0;
    set(QvLine_SlipSheet);
    r->tonerSave = j.tonerSave ? 1 : 0;
    set(QvLine_TonerSave);
    r->logicalPages = j.logicalPageCount;
    // The counter's field holds 16 bits: a larger count is no count.
    r->present[QvLine_LogicalPages] = j.logicalPageCountValid && j.logicalPageCount <= 0xFFFF;
    uint64_t sheets;
    // A booklet sheet holds four pages, rounded up: 5 pages with 2 copies need (5 + 3) / 4 = 2
    // sheets each, 4 in all. A poster multiplies by its tiles, so 3 sheets at 2 by 2 in 2 copies
    // make 24. The fax branch leaves copies out.
    if (j.bookletOn) sheets = (uint64_t{j.physicalPageCount} + 3) / 4 * copies;
    else if (j.posterOn) sheets = copies * j.posterRows * j.posterColumns * j.sheetsBegun;
    else if (formRegistration) sheets = 0;
    else if (j.directFax && j.faxCoverPage && j.faxKind != 1) sheets = uint64_t{j.sheetsBegun} + 1;  // the cover
    else sheets = copies * j.sheetsBegun;
    r->estimatedSheets = Clamp32(sheets);
    set(QvLine_EstimatedSheets);
    r->securityMarked = j.securityMarking != 0 ? 1 : 0;
    r->present[QvLine_Wm] = r->pdlKind == 1;
    // The flags for the lines below are touched only for extended job information.
    if (!j.jobInfoExtended) return;
    r->orientation = j.sheetOrientation <= 4 ? j.sheetOrientation : 0;
    set(QvLine_Orientation);
    // Two pages per sheet allow only orders 1 and 2, four or more only 3 to 6. Any other pairing,
    // three per sheet included, writes no NUPEX line.
    if ((j.nupCount == 2 && (j.nupOrder == 1 || j.nupOrder == 2)) ||
        (j.nupCount > 3 && j.nupOrder >= 3 && j.nupOrder <= 6)) {
        r->nupOrder = j.nupOrder;
        set(QvLine_NupEx);
    }
    r->saddleStaple = j.saddleStitch ? 1 : 0;
    set(QvLine_SaddleStaple);
    if ((r->stapleEx = StapleExIndex(j.stapleCode)) != 0) set(QvLine_StapleEx);
    if (j.punchOn) {
        static constexpr uint32_t kHoleOf[] = {1, 3, 2, 4};  // TWO, FOUR, THREE, COIL
        // The kind is checked against the table before indexing; an unknown kind writes no PUNCHEX
        // line, while an unknown edge only loses its location.
        if (j.punchHoleKind < std::size(kHoleOf)) {
            r->punchExHoles = kHoleOf[j.punchHoleKind];
            switch (j.punchEdgeCode) {
            case 0x0101: r->punchExLocation = 1; break;
            case 0x0404: r->punchExLocation = 2; break;
            case 0x0202: r->punchExLocation = 3; break;
            case 0x0303: r->punchExLocation = 4; break;
            default: r->punchExLocation = 0; break;
            }
            set(QvLine_PunchEx);
        }
    }
    if (j.mixedSizeKind >= 1 && j.mixedSizeKind <= 3) {
        r->mixedSizeType = j.mixedSizeKind;
        set(QvLine_MixedSizeType);
    }
    static constexpr uint32_t kMarginOf[] = {1, 5, 3, 2, 4};  // OFF, LEFT, RIGHT, TOP, BOTTOM
    // The edge is translated to kBindMargin's order: edge 1 becomes 5, LEFT. An edge past the
    // table leaves the line out.
    if (j.bindMarginEdge < std::size(kMarginOf)) {
        r->bindMargin = kMarginOf[j.bindMarginEdge];
        set(QvLine_BindMargin);
    }
    r->cud = j.redTextEmphasis != 0 ? 1 : 0;
    set(QvLine_Cud);
}

// Returns the bytes placed, with more set to 1 while lines remain, so the caller sends the buffer
// and calls again until more is 0. The bytes get no terminator. A return of -1 means bad arguments
// or a line larger than the whole buffer.
int WriteQvJobInfoComments(QvJobInfoData* r, char* buffer, size_t size, int* more, uint16_t* flags)
{
    if (!r || !buffer || !more) return -1;
    if (flags) *flags = 0;
    // Zero marks that no block is under way. The page count is fixed at this point, so pages added
    // between two calls of one block wait for the next block.
    if (r->nextLine == 0) StartBlock(r);
    const bool formRegistration = r->jobType == kQvJobTypeFormRegistration;
    const std::string lineEnd(r->lineEnd, std::min<size_t>(r->lineEndLength, sizeof(r->lineEnd)));
    size_t placed = 0;
    for (uint32_t line = r->nextLine; line <= QvLine_End; ++line) {
        if (!r->present[line] || (formRegistration && !FormRegistrationLine(line))) continue;
        // Ordinary lines pass through the inner loop once; the page line runs once per record,
        // starting at the page where the last call stopped.
        const size_t pages = line == QvLine_PageInfo ? r->pageCount : 1;
        for (size_t page = line == QvLine_PageInfo ? r->nextPage : 1; page <= pages; ++page) {
            std::string text;
            if (line == QvLine_PageInfo) {
                const QvJobInfoPage* record = r->pageTable.Select(r->firstPage + page - 1);
                if (record) text = PageInfoText(*r, *record);
            } else {
                text = LineText(*r, line);
            }
            if (text.empty()) continue;
            const size_t need = kPrefixLength + text.size() + lineEnd.size();
            // Lines are never split. BEGIN needs 23 + 5 + 1 = 29 bytes with a one-byte line end;
            // if fewer are left, its position is saved and the next call starts with it.
            if (placed + need > size) {
                r->nextLine = line;
                r->nextPage = page;
                *more = 1;
                // A line that does not fit an empty buffer never will: an error, not an endless stream of
                // empty calls.
                return placed == 0 ? -1 : static_cast<int>(placed);
            }
            std::memcpy(buffer + placed, kPrefix, kPrefixLength);
            std::memcpy(buffer + placed + kPrefixLength, text.data(), text.size());
            std::memcpy(buffer + placed + kPrefixLength + text.size(), lineEnd.data(), lineEnd.size());
            placed += need;
        }
        r->nextPage = 1;
    }
    // The block is complete: the next one starts afresh with the pages recorded after these.
    r->firstPage += r->pageCount;
    r->nextLine = 0;
    r->nextPage = 0;
    *more = 0;
    return static_cast<int>(placed);
}

// Writes the PJL exit sequence, nine characters after the conversion, with a terminator, so ten
// bytes are needed. Returns the length without the terminator, -340 when the conversion fails and
// -310 for a null or short buffer, which is left untouched.
int WriteUEL(char* buffer, size_t size)
{
    std::string text;
    if (!WideToAnsiDbcsAlloc(u"\x1B%-12345X", &text)) return -340;
    if (!buffer || size < text.size() + 1) return -310;
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return static_cast<int>(text.size());
}

}  // namespace Qvrend
