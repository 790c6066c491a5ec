// The job-information comment lines at the end of a job: what kind of job it was, copies, duplex, colour,
// layout and finishing, page and sheet counts, and one line for every physical page. The render job gathers
// them in a QvJobInfoData record (a page record at each page set-up, the job values at EndJob) and writes
// them into the PJL trailer, as many whole lines per call as the caller's buffer holds.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "win/types.h"

namespace Qvrend {

// Line kinds in the order written, 1 to 33.
enum QvJobInfoLine : uint32_t {
    QvLine_Version = 1,
    QvLine_Begin,
    QvLine_PdlType,
    QvLine_JobType,
    QvLine_StoredJobType,
    QvLine_JobCopies,
    QvLine_PageCopies,
    QvLine_DuplexType,
    QvLine_ColorMode,
    QvLine_Nup,
    QvLine_NupEx,
    QvLine_Poster,
    QvLine_BookletType,
    QvLine_PageOrder,
    QvLine_Staple,
    QvLine_StapleEx,
    QvLine_SaddleStaple,
    QvLine_Punch,
    QvLine_PunchEx,
    QvLine_SlipSheet,
    QvLine_TonerSave,
    QvLine_Orientation,
    QvLine_MixedSizeType,
    QvLine_BindMargin,
    QvLine_Cud,
    QvLine_PhysicalPages,
    QvLine_LogicalPages,
    QvLine_EstimatedSheets,
    QvLine_PageInfoBegin,
    QvLine_PageInfo,
    QvLine_PageInfoEnd,
    QvLine_Wm,
    QvLine_End,
    // The parts of a PAGEINFO line.
    QvPart_Size,
    QvPart_Mode,
    QvPart_Colors,
    QvPart_InTray,
    QvPart_Duplex,
    QvFlag_Count
};

constexpr uint32_t kQvJobTypePrint = 0;
constexpr uint32_t kQvJobTypeDirectFax = 1;
constexpr uint32_t kQvJobTypeFormRegistration = 3;
constexpr uint32_t kQvPageColor = 1;
constexpr uint32_t kQvPageMonochrome = 2;
constexpr uint32_t kQvPageEmpty = 3;

struct QvJobInfoPage {
    uint32_t mode = 0;
    uint32_t colors = 0;
    uint32_t inputTray = 0;
    uint32_t duplex = 0;
    char sizeText[16] = {};
};

// Page records in chunks that grow by 100 records up to 1,600 each, so a long job never moves one large
// array; selecting the record already selected is free.
class QvJobInfoPageTable {
public:
    static constexpr size_t kGrowth = 100;
    static constexpr size_t kLargestChunk = 1600;

    QvJobInfoPageTable();
    // A zero-filled record appended and selected; null when it cannot be made (the others stay).
    QvJobInfoPage* Add();
    // Record n (1-based); null beyond the total.
    QvJobInfoPage* Select(size_t n);
    size_t Count() const { return total_; }
    size_t Capacity() const { return capacity_; }
    size_t ChunkCount() const { return chunks_.size(); }

private:
    struct Chunk {
        std::unique_ptr<QvJobInfoPage[]> records;
        size_t used = 0;
        size_t capacity = 0;
    };
    std::vector<Chunk> chunks_;
    size_t total_ = 0;
    size_t capacity_ = 0;
    size_t selected_ = 0;  // 1-based; 0 for none
    size_t selectedChunk_ = 0;
    size_t selectedPlace_ = 0;
};

// What the job gathered by EndJob: the job options, the page layout and the page counters.
struct QvJobFacts {
    uint32_t specVersion = 0;
    bool formRegistrationJob = false;
    bool directFax = false;
    uint32_t faxKind = 0;
    bool faxDeferred = false;
    bool faxCoverPage = false;
    uint32_t jobOutputType = 0;
    bool hostCopies = false;
    bool collate = false;
    int32_t copies = 1;  // below 1 counts as 1
    bool bookletOn = false;
    uint32_t bookletDivision = 0;
    uint32_t bookletDivisionSheets = 0;
    uint32_t layoutDuplexKind = 0;
    uint32_t colorMode = 0;
    uint32_t dualColor = 0;
    uint32_t nupCount = 1;
    uint32_t nupOrder = 0;
    bool posterOn = false;
    uint32_t posterColumns = 1;
    uint32_t posterRows = 1;
    bool reverseOrder = false;
    bool stapleOn = false;
    bool punchOn = false;
    uint32_t slipSheet = 0;
    bool tonerSave = false;
    uint32_t logicalPageCount = 0;
    bool logicalPageCountValid = false;
    uint32_t physicalPageCount = 0;
    // Sheets begun in the job (the current sheet's index plus one once a sheet was begun; 0 without pages).
    uint32_t sheetsBegun = 0;
    uint32_t securityMarking = 0;
    bool jobInfoExtended = false;
    uint32_t sheetOrientation = 0;
    bool saddleStitch = false;
    uint16_t stapleCode = 0;
    uint32_t punchHoleKind = 0;
    uint16_t punchEdgeCode = 0;
    uint32_t mixedSizeKind = 0;
    uint32_t bindMarginEdge = 0;
    uint32_t redTextEmphasis = 0;
};

// What the page set-up knows of one physical page.
struct QvPageFacts {
    int32_t paperWidth = 0;  // tenths of a millimetre
    int32_t paperLength = 0;
    bool customSize = false;
    uint32_t pageMarkState = 0;  // 0 nothing drawn, 1 black only, else colour may be present
    uint32_t colorMode = 0;
    uint32_t pageColorMode = 0;
    bool pageColorCounting = false;
    uint32_t pageColorCount = 0;
    uint16_t pageInputBin = 0;
    bool bookletOn = false;
    bool perPageDuplex = false;
    uint32_t pageDuplexKind = 0;
    uint32_t layoutDuplexKind = 0;
};

struct QvJobInfoData {
    QvJobInfoPageTable pageTable;
    uint32_t pdlKind = 0;
    char specVersionText[64] = {};
    uint32_t jobType = 0, storedJobType = 0, jobCopies = 0, pageCopies = 0, duplexType = 0, colorMode = 0;
    uint32_t nupCount = 0, nupOrder = 0, poster = 0, bookletType = 0, bookletThreshold = 0;
    uint32_t pageOrder = 0, staple = 0, stapleEx = 0, saddleStaple = 0, punch = 0, punchExHoles = 0,
             punchExLocation = 0, slipSheet = 0, tonerSave = 0, orientation = 0, mixedSizeType = 0, bindMargin = 0,
             cud = 0;
    uint32_t logicalPages = 0, physicalPages = 0, estimatedSheets = 0;
    uint32_t securityMarked = 0;
    char lineEnd[4] = {};
    uint32_t lineEndLength = 0;
    std::array<bool, QvFlag_Count> present{};
    // Writer state: the line kind to write next (0 before a block starts), the page record to write next,
    // the page records of the block (those after firstPage - 1).
    uint32_t nextLine = 0;
    size_t nextPage = 0;
    size_t pageCount = 0;
    // The first page record of the block being written: the block of each job set lists only the pages
    // recorded since the block before it.
    size_t firstPage = 1;
};

// Makes the record when there is none (presence of VERSION, BEGIN and END), then sets the line feed as line
// end; 0, or -1 when it cannot be made (nothing is kept).
int CreateQvJobInfo(std::unique_ptr<QvJobInfoData>* record);
// Records one physical page; -1 without a record or when the page cannot be recorded. A form-registration
// job records only its first page.
int AddQvJobInfoPage(QvJobInfoData* record, const QvPageFacts& page, bool formRegistrationJob);
// The job-level values; nothing without a record.
void FinishQvJobInfo(QvJobInfoData* record, const QvJobFacts& job);
// Whole lines into the buffer from where the last call stopped: the bytes placed, more 1 while lines remain
// and 0 once END was placed (the next call starts a new block). -1 when a line cannot fit even an empty
// buffer, or for a missing record or buffer.
int WriteQvJobInfoComments(QvJobInfoData* record, char* buffer, size_t size, int* more, uint16_t* flags);
// The universal exit and its NUL into the buffer (at least 10 bytes); 9, or -340 when it cannot be
// converted, -310 when it cannot be copied.
int WriteUEL(char* buffer, size_t size);

}  // namespace Qvrend
