// The job options of a render record: at the start of a job the settings become one block of fields of the
// RenderPdev (colour, copies and collation, duplex, N-up, poster, booklet, covers and inserted sheets, headers
// and footers, stamps, the output type, the finishing codes, mixed paper sizes, two-colour printing and a few
// device switches), which the page control, the data-stream writer and the job-information lines read instead
// of the settings. Also the small record fillers of the direct-fax output: the separator paper, the fax cover
// text record and the record of one destination.
//
// Settings are read by number through the item resolver (render/items/DdmItems.h); a setting that cannot be
// read counts as 0 (off), and a named setting that cannot be read as an empty text. Everything lives in the
// record: two records of different printers in one process never share a value.
// Threads: one record is used by one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "render/job/PaperGeometry.h"
#include "win/types.h"

namespace Qvrend {

struct RenderPdev;

// Fills the job options from the settings. The version is the job's data-stream version (GetSpecVersion).
// Host copies are possible only when both the settings record and the DEVMODE are given; neither is read.
// Every field is filled in every case; the answer is 0, or -1 when the duplex setting is not 1, 2 or 3.
// Running it again gives the same block for the same settings.
int LoadJobOptions(RenderPdev* pdev, uint32_t specVersion, const void* settings, const DEVMODEW* devmode);

// Steps of LoadJobOptions, each 0.
int LoadPosterOptions(RenderPdev* pdev);
int LoadBookletOptions(RenderPdev* pdev);
int LoadCoverOptions(RenderPdev* pdev);
int LoadHeaderFooterOptions(RenderPdev* pdev);
int LoadDualColorOptions(RenderPdev* pdev);
int ComputeStapleCode(RenderPdev* pdev);
int ComputePunchCode(RenderPdev* pdev);
int ComputeMixedSizeKind(RenderPdev* pdev);

// The paper of separator and fax cover sheets: paper record 9 of the job's render description. With both
// optional outputs the device paper code (the low byte of the record's first code) and a size of 0 x 0. 0, or
// -1 when the record cannot be read or lacks its margins.
int GetSeparatorPaper(RenderPdev* pdev, PaperGeometry* paper, BYTE* deviceCode, int32_t* size);

// The fax cover text record: texts in UTF-16, each cut to its field with its terminator, the rest zero.
struct CoverSheetSettings {
    uint16_t layoutVariant;          // setting item 1804
    WCHAR headerText[5];             // 1805
    uint16_t recipientFromSettings;  // 379 when the job has two or more destinations, else 0
    WCHAR recipientName[29];         // 1806
    uint16_t nameSuffix;             // 1807
    uint16_t secondTextSuffix;       // 1808
    uint16_t usePrefix;              // 1809
    WCHAR senderText1[41];           // 1820
    WCHAR senderText2[209];          // 1821
    WCHAR senderText3[31];           // 1822
    WCHAR senderText4[31];           // 1823
};
int FillFaxCoverRecord(RenderPdev* pdev, CoverSheetSettings* record);

// The direct-fax destination list: a header with the destination count (u16 at byte 16), the subject (UTF-16
// at byte 18) and the comment (UTF-16 at byte 100), then one entry per destination.
inline constexpr size_t kFaxListHeaderSize = 1442;
inline constexpr size_t kFaxListEntrySize = 742;
inline constexpr size_t kFaxListCountOffset = 16;
inline constexpr size_t kFaxListSubjectOffset = 18;
inline constexpr size_t kFaxListCommentOffset = 100;
inline constexpr size_t kFaxSubjectChars = (kFaxListCommentOffset - kFaxListSubjectOffset) / 2;
inline constexpr size_t kFaxCommentChars = (kFaxListHeaderSize - kFaxListCommentOffset) / 2;

// One destination with the list's subject and comment, each text terminated within its field.
struct JobSetRecord {
    BYTE entry[kFaxListEntrySize];
    WCHAR subject[kFaxSubjectChars];
    WCHAR comment[kFaxCommentChars];
};

// Entry index (0-based) of the list of size bytes into the 742-byte entry: 1, or 0 when the index is not below
// the list's count or the entry does not lie wholly within the size (the list comes from the application).
int GetHeaderFooterItem(const BYTE* list, size_t size, size_t index, BYTE* entry);
// Destination index of the record's list: 0, or -1 without a list or when GetHeaderFooterItem has no entry.
int GetJobSetRecord(RenderPdev* pdev, size_t index, JobSetRecord* record);

}  // namespace Qvrend
